// Flate decoding through the filter chain against zlib's own inflate into a buffer of the
// right size, on the same data in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "karvel/platform/pdf/filters.hpp"

namespace {

// About 8 MiB of content-stream-like text: operators, coordinates, short strings.
const std::string& content_text() {
    static const std::string text = [] {
        std::string out;
        std::uint32_t state = 1;
        while (out.size() < (8u << 20)) {
            state = state * 1103515245u + 12345u;
            out += "BT /F" + std::to_string(state % 7) + " 11 Tf " + std::to_string(state % 600) +
                   " " + std::to_string((state >> 10) % 800) + " Td (word" +
                   std::to_string((state >> 3) % 5000) + ") Tj ET\n";
        }
        return out;
    }();
    return text;
}

// compressBound gives the largest size compress2 may need; at level 6, the buffer is then cut down
// to the size actually written.
const std::string& deflated() {
    static const std::string data = [] {
        const std::string& text = content_text();
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 6);
        out.resize(size);
        return out;
    }();
    return data;
}

void BM_ZlibInflate(benchmark::State& state) {
    const std::string& data = deflated();
    // Allocated once and sized exactly to the original text, so the timed loop does no allocation.
    std::string out(content_text().size(), '\0');
    for (auto _ : state) {
        // Reset on every pass, because uncompress overwrites it with the number of bytes it wrote.
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// The same with a fresh output buffer each time, as a decoder that returns its output has.
void BM_ZlibInflateFreshBuffer(benchmark::State& state) {
    const std::string& data = deflated();
    const std::size_t size_out = content_text().size();
    for (auto _ : state) {
        // The allocation and zero fill of 8 MiB are inside the timed loop here, unlike in
        // BM_ZlibInflate.
        std::string out(size_out, '\0');
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size_out));
}
BENCHMARK(BM_ZlibInflateFreshBuffer)->Unit(benchmark::kMillisecond);

void BM_FlateChain(benchmark::State& state) {
    const std::string& data = deflated();
    // A one-step chain with FlateDecode and no decode parameters; the 64 MiB cap is well above the
    // 8 MiB output.
    const karvel::pdf::FilterStep steps[] = {
        {karvel::pdf::FilterKind::Flate, "FlateDecode", {}}};
    for (auto _ : state) {
        auto result = karvel::pdf::decode_filter_chain(steps, data, std::size_t{64} << 20);
        benchmark::DoNotOptimize(result);
    }
    // Bytes are counted as decoded size, as in both zlib benchmarks, so the three throughputs
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content_text().size()));
}
BENCHMARK(BM_FlateChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
