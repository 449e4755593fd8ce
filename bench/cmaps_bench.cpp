// Reading the largest carried CMap with its base, and decoding shown text with it, beside a
// baseline in the same run: a bare pass that only tokenizes the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "karvel/fonts/cmap_syntax.hpp"
#include "karvel/fonts/cmaps.hpp"
#include "karvel/fonts/predefined_cmaps.hpp"

namespace {

std::string_view largest_text() { return *karvel::predefined_cmaps::get("UniCNS-UCS2-H"); }

void BM_TokenizeOnly(benchmark::State& state) {
    const std::string_view text = largest_text();
    for (auto _ : state) benchmark::DoNotOptimize(karvel::count_cmap_tokens(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMicrosecond);

void BM_ParseWithBases(benchmark::State& state) {
    // The vertical CMap reads its horizontal twin as its base.
    const std::string_view text = *karvel::predefined_cmaps::get("UniCNS-UCS2-V");
    for (auto _ : state) benchmark::DoNotOptimize(karvel::parse_cmap_with_predefined_bases(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (text.size() + largest_text().size())));
}
BENCHMARK(BM_ParseWithBases)->Unit(benchmark::kMicrosecond);

// 1 MiB of UCS-2 text over the CJK block (code units that the CMap maps), decoded to CIDs.
void BM_DecodeShownText(benchmark::State& state) {
    const auto decoder = karvel::cmap_decoder_for_name("UniCNS-UCS2-H");
    std::string shown;
    std::uint32_t seed = 1;
    while (shown.size() < (1u << 20)) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t unit = 0x4E00 + (seed >> 8) % 0x5000;
        const char code[2] = {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
        if (decoder.decode(std::string_view(code, 2))) shown.append(code, 2);
    }
    if (!decoder.decode(shown)) state.SkipWithError("the shown text does not decode");
    for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(shown));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shown.size()));
    state.counters["codes"] = static_cast<double>(shown.size() / 2);
}
BENCHMARK(BM_DecodeShownText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
