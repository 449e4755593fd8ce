// Loading whole documents: time and model memory per object, for a generated file of 200,000
// small objects and for a real multi-megabyte file from an independent writer, each also with
// object streams. The baseline is one pass over the bytes that finds every "obj" keyword.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_documents.hpp"

#include "karvel/platform/pdf/document.hpp"

namespace {

using karvel::pdf::ParsedDocument;
using karvel::pdf::PdfLoadOptions;

using karvel::bench::generated_document;
using karvel::bench::read_file;
using karvel::bench::with_object_streams;

// One input's bytes and the figures that measure fills in once before any benchmark is registered;
// load and baseline later read objects and model_bytes_per_object only as counters.
struct Input {
    std::string name;
    std::shared_ptr<const std::string> bytes;
    std::size_t objects = 0;
    double model_bytes_per_object = 0;
};

// glibc's mallinfo2: uordblks counts bytes handed out from the malloc arenas and hblkhd those in
// separately mmapped blocks, so large allocations served by mmap are counted too.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One untimed load whose heap growth is divided by the loader's object count; for example
// 20,000,000 bytes of growth over 200,000 objects gives 100 model bytes per object.
void measure(Input& input) {
    const std::size_t before = heap_in_use();
    auto document = ParsedDocument::load_from_memory(input.bytes, PdfLoadOptions{});
    // Read while the document is still alive, so its whole model is inside the difference; it is
    // freed only when measure returns.
    const std::size_t after = heap_in_use();
    if (!document) {
        std::fprintf(stderr, "%s does not load: %s\n", input.name.c_str(), document.error().message().c_str());
        // Exits instead of skipping, so no benchmark is ever registered for an input that does not
        // load.
        std::exit(1);
    }
    input.objects = document->object_count();
    input.model_bytes_per_object =
        static_cast<double>(after - before) / static_cast<double>(input.objects);
}

void load(benchmark::State& state, const Input* input) {
    const PdfLoadOptions options;
    for (auto _ : state) {
        auto document = ParsedDocument::load_from_memory(input->bytes, options);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes->size()));
    state.counters["objects"] = static_cast<double>(input->objects);
    // kIsIterationInvariantRate turns the object count into objects per second over all iterations
    // and kInvert into seconds per object: 200,000 objects at 50 ms an iteration give 250 ns per
    // object.
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(input->objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["model_bytes_per_object"] = input->model_bytes_per_object;
}

// The scan's own count is discarded; time_per_object divides by the loader's object count, so this
// row and the load row use the same divisor.
void baseline(benchmark::State& state, const Input* input) {
    const std::string_view bytes = *input->bytes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(karvel::bench::count_obj_keywords(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(input->objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    const karvel::bench::TemporaryFolder folder;
    if (!folder.made()) return 1;
    const std::filesystem::path& directory = folder.path();

    // Held through unique_ptr because each benchmark keeps a raw pointer to its Input, and the
    // vector's growth must not move the Input objects it points at.
    std::vector<std::unique_ptr<Input>> inputs;
    const auto add = [&](std::string name, std::string bytes) {
        auto input = std::make_unique<Input>();
        input->name = std::move(name);
        input->bytes = std::make_shared<const std::string>(std::move(bytes));
        measure(*input);
        inputs.push_back(std::move(input));
    };

    const std::filesystem::path generated = directory / "generated.pdf";
    { std::ofstream(generated, std::ios::binary) << generated_document(200000); }
    add("generated_200k", read_file(generated));
    if (const auto packed = with_object_streams(generated, true))
        add("generated_200k_object_streams", read_file(*packed));

    if (const auto real = karvel::bench::make_real_document(directory, 800)) {
        // The shift floors the size to whole MiB: a file of 5,500,000 bytes is named real_5MiB.
        add("real_" + std::to_string(std::filesystem::file_size(*real) >> 20) + "MiB", read_file(*real));
        if (const auto packed = with_object_streams(*real)) add("real_object_streams", read_file(*packed));
    } else {
        std::fprintf(stderr, "Ghostscript is missing: no real document measured\n");
    }

    // Each input gets a load row and a baseline_scan row, both in milliseconds.
    for (const auto& input : inputs) {
        benchmark::RegisterBenchmark(("load/" + input->name).c_str(), load, input.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("baseline_scan/" + input->name).c_str(), baseline, input.get())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after the benchmark output, so the memory figures sit at the end of the report.
    for (const auto& input : inputs) {
        std::printf("%-32s %9zu bytes %8zu objects %7.1f model bytes per object\n", input->name.c_str(),
                    input->bytes->size(), input->objects, input->model_bytes_per_object);
    }
    return 0;
}
