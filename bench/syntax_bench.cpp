// The syntax inspection and the stream-safety inspection of loaded documents: time per object
// for a generated file of one million small objects (every tenth a stream) and for a real
// 800-page file from an independent writer, also with object streams. The baseline is one pass
// over the bytes that finds every "obj" keyword.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_documents.hpp"

#include "karvel/document/raw_scan.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace {

using namespace karvel;

// Everything the inspections read, built once and untimed by prepare: the raw index, the parsed
// model, and the syntax summary that the stream-safety inspection takes as input.
struct Input {
    std::string name;
    std::string bytes;
    RawScanIndex raw_scan;
    pdf::ParsedDocument document;
    SyntaxSummary syntax;
    std::size_t objects = 0;
};

// The same raised object limit is used for preparing and for every timed run, so the timed
// inspections see the same limits as the prepared summary.
SafetyLimits bench_limits() {
    SafetyLimits limits;
    limits.max_object_count = 4000000;
    return limits;
}

// The order matters: syntax::inspect needs both the raw index and the parsed document, and its
// summary later feeds stream_safety::inspect; false leaves the input out of the benchmarks.
bool prepare(Input& input) {
    const SafetyLimits limits = bench_limits();
    auto scan = scan_raw_index(input.bytes, limits);
    auto document = pdf::ParsedDocument::load_from_memory(std::string_view(input.bytes), {});
    if (!scan || !document) {
        std::fprintf(stderr, "%s does not load\n", input.name.c_str());
        return false;
    }
    input.raw_scan = std::move(*scan);
    input.document = std::move(*document);
    input.objects = input.document.object_count();
    input.syntax = syntax::inspect(input.bytes, input.document, limits, input.raw_scan);
    return true;
}

// Shared by all three rows of an input, so each row's time_per_object divides by the same loader
// object count; kInvert turns the rate into time per object.
void per_object(benchmark::State& state, const Input& input) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.bytes.size()));
    state.counters["objects"] = static_cast<double>(input.objects);
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(input.objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void syntax_inspection(benchmark::State& state, const Input* input) {
    const SafetyLimits limits = bench_limits();
    for (auto _ : state) {
        SyntaxSummary summary = syntax::inspect(input->bytes, input->document, limits, input->raw_scan);
        benchmark::DoNotOptimize(summary);
    }
    per_object(state, *input);
}

void stream_safety_inspection(benchmark::State& state, const Input* input) {
    const SafetyLimits limits = bench_limits();
    for (auto _ : state) {
        auto summary = stream_safety::inspect(input->document, limits, input->bytes, input->syntax,
                                              input->raw_scan);
        // Marks the run as errored instead of reporting a time for a failed inspection.
        if (!summary) state.SkipWithError("stream safety failed");
        benchmark::DoNotOptimize(summary);
    }
    per_object(state, *input);
}

// Counts "obj" keywords over the raw bytes; the result is kept only through DoNotOptimize.
void baseline(benchmark::State& state, const Input* input) {
    const std::string_view bytes = input->bytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(karvel::bench::count_obj_keywords(bytes));
    }
    per_object(state, *input);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::unique_ptr<Input>> inputs;
    const auto add = [&](std::string name, std::string bytes) {
        auto input = std::make_unique<Input>();
        input->name = std::move(name);
        input->bytes = std::move(bytes);
        // An input that fails to prepare is dropped here and never registered.
        if (prepare(*input)) inputs.push_back(std::move(input));
    };

    add("generated_1M", karvel::bench::generated_document(1000000, 10));
    {
        const karvel::bench::TemporaryFolder folder;
        // If the folder could not be made, real stays empty and the Ghostscript message below is
        // printed as well.
        const auto real = folder.made() ? karvel::bench::make_real_document(folder.path(), 800)
                                        : std::nullopt;
        if (real) {
            add("real_800_pages", karvel::bench::read_file(*real));
            if (const auto packed = karvel::bench::with_object_streams(*real)) {
                add("real_800_pages_object_streams", karvel::bench::read_file(*packed));
            }
        } else {
            std::fprintf(stderr, "Ghostscript is missing: no real document measured\n");
        }
    }

    // Three rows per input: syntax, stream_safety and baseline_scan.
    for (const auto& input : inputs) {
        benchmark::RegisterBenchmark(("syntax/" + input->name).c_str(), syntax_inspection, input.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stream_safety/" + input->name).c_str(),
                                     stream_safety_inspection, input.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("baseline_scan/" + input->name).c_str(), baseline, input.get())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& input : inputs) {
        std::printf("%-32s %10zu bytes %8zu objects\n", input->name.c_str(), input->bytes.size(),
                    input->objects);
    }
    return 0;
}
