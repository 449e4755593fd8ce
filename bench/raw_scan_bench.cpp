// Throughput of the raw scan of a ~100 MB document next to a plain memchr pass
// over the same buffer. The document is made by tools/make_large_pdf.py into the
// benchmark's own directory on first use (or read from $KARVEL_BENCH_PDF).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "karvel/document/raw_scan.hpp"
#include "karvel/document/repair.hpp"

namespace {

// readlink does not NUL-terminate, so only the n bytes it reports are used; a path without any
// slash is returned whole, because rfind gives npos and substr then keeps everything.
std::string executable_directory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string full(path, static_cast<std::size_t>(n));
    return full.substr(0, full.rfind('/'));
}

// The environment variable, when set, wins over the file next to the executable.
std::string input_path() {
    if (const char* path = std::getenv("KARVEL_BENCH_PDF")) return path;
    return executable_directory() + "/large.pdf";
}

bool load(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // An empty file counts as missing, so it is regenerated rather than benchmarked.
    return !out.empty();
}

// A function-local static, built on the first call and shared by every benchmark and by main;
// generating or reading the file is never inside a timed loop.
const std::string& document() {
    static const std::string data = [] {
        const std::string path = input_path();
        std::string bytes;
        if (!load(path, bytes)) {
            // KARVEL_SOURCE_DIR is a string literal joined with its neighbours at compile time;
            // only the path is appended at run time, between single quotes.
            const std::string command = "python3 '" KARVEL_SOURCE_DIR "/tools/make_large_pdf.py' '" + path + "'";
            if (std::system(command.c_str()) != 0 || !load(path, bytes)) {
                std::fprintf(stderr, "cannot make or read %s\n", path.c_str());
                std::exit(1);
            }
        }
        return bytes;
    }();
    return data;
}

// Counts newlines, restarting one byte past each hit until memchr finds no more; returning the
// count keeps the pass from being optimised away.
std::size_t memchr_pass(const std::string& bytes) {
    std::size_t lines = 0;
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (const void* hit = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
        ++lines;
        at = static_cast<const char*>(hit) + 1;
    }
    return lines;
}

void BM_MemchrPass(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) benchmark::DoNotOptimize(memchr_pass(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_RawScan(benchmark::State& state) {
    const std::string& bytes = document();
    std::size_t objects = 0;
    std::size_t streams = 0;
    for (auto _ : state) {
        auto index = karvel::scan_raw_index(bytes, karvel::SafetyLimits{});
        objects = index->objects.size();
        streams = index->streams.locations.size();
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    // Counters record the object and stream counts from the last iteration.
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["streams"] = static_cast<double>(streams);
}

void BM_KeywordIndex(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) benchmark::DoNotOptimize(karvel::index_raw_keyword_positions(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_RepairForParser(benchmark::State& state) {
    const std::string& bytes = document();
    for (auto _ : state) benchmark::DoNotOptimize(karvel::repair_for_parser(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Registered during static initialisation, before main runs.
BENCHMARK(BM_MemchrPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairForParser)->Unit(benchmark::kMillisecond);

// The best of a few runs, in milliseconds.
template <class F>
double best_ms(F&& f) {
    // Starts far above any real time, so the first of the seven runs always sets the best.
    double best = 1e300;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Extra arguments the library did not recognise end the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Reading or generating the document happens here, before any run starts.
    const std::string& bytes = document();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The scan builds the index; dropping it (at the end of a run) is timed apart.
    const double memchr_ms = best_ms([&] { benchmark::DoNotOptimize(memchr_pass(bytes)); });
    double drop_ms = 1e300;
    const double scan_ms = best_ms([&] {
        auto index = karvel::scan_raw_index(bytes, karvel::SafetyLimits{});
        benchmark::DoNotOptimize(index);
        const auto start = std::chrono::steady_clock::now();
        { auto dropped = std::move(index); }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        drop_ms = std::min(drop_ms, took.count());
    }) - drop_ms;
    // Decimal megabytes; throughput is megabytes divided by milliseconds times 1000, so 100 MB in
    // 50 ms prints 2000 MB/s.
    const double megabytes = static_cast<double>(bytes.size()) / 1e6;
    std::printf("\n%.1f MB: memchr pass %.1f ms (%.0f MB/s); raw scan %.1f ms (%.0f MB/s), %.2f times the "
                "memchr pass; dropping the index %.1f ms\n",
                megabytes, memchr_ms, megabytes / memchr_ms * 1e3, scan_ms, megabytes / scan_ms * 1e3,
                scan_ms / memchr_ms, drop_ms);
    return 0;
}
