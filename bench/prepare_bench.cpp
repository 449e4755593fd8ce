// Preparing a real multi-hundred-page document for validation: raw scan, load attempts, page
// list and normalised model, with and without the font summary, in the classic layout and with
// object streams. The baseline is the parser's strict load of the same bytes alone. After the
// runs it prints the peak resident memory that one preparation adds.
//
// The document is written by tools/make_bench_pdf.sh (Ghostscript) into a temporary folder.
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
#include "karvel/document/model.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int PAGES = 500;

struct Input {
    std::string name;
    std::string bytes;
    std::size_t pages = 0;
    std::size_t objects = 0;
    double peak_added_mib = 0;
};

// A figure of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::size_t memory_status(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

// Starts the peak resident figure afresh (the kernel allows it since 4.0).
void reset_memory_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void measure(Input& input) {
    // Freed memory of earlier work goes back to the system, so that it is not reused unseen.
    malloc_trim(0);
    reset_memory_peak();
    const std::size_t before = memory_status("VmRSS");
    auto prepared = karvel::PdfDocument::prepare_for_validation(input.bytes, karvel::SafetyLimits{});
    const std::size_t peak = memory_status("VmHWM");
    if (!prepared) {
        std::fprintf(stderr, "%s is refused: %s\n", input.name.c_str(), prepared.error().display().c_str());
        std::exit(1);
    }
    input.pages = prepared->normalized.page_count;
    input.objects = prepared->normalized.object_count;
    input.peak_added_mib = static_cast<double>(peak - std::min(peak, before)) / (1 << 20);
}

void prepare(benchmark::State& state, const Input* input, bool with_font_summary) {
    const karvel::SafetyLimits limits;
    for (auto _ : state) {
        auto prepared = karvel::PdfDocument::prepare_for_validation_with_font_summary(
            std::string_view(input->bytes), limits, with_font_summary);
        if (!prepared) state.SkipWithError("refused");
        benchmark::DoNotOptimize(prepared);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes.size()));
    state.counters["pages"] = static_cast<double>(input->pages);
    state.counters["time_per_page"] = benchmark::Counter(
        static_cast<double>(input->pages),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void parser_only(benchmark::State& state, const Input* input) {
    const auto shared = std::make_shared<const std::string>(input->bytes);
    karvel::pdf::PdfLoadOptions options;
    options.max_decoded_size = karvel::DEFAULT_MAX_DECODED_STREAM_SIZE;
    for (auto _ : state) {
        auto document = karvel::pdf::ParsedDocument::load_from_memory(shared, options);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input->bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const karvel::bench::TemporaryFolder folder;
    if (!folder.made()) return 1;

    std::vector<std::unique_ptr<Input>> inputs;
    const auto add = [&](std::string name, const fs::path& path) {
        auto input = std::make_unique<Input>();
        input->name = std::move(name);
        input->bytes = karvel::bench::read_file(path);
        measure(*input);
        inputs.push_back(std::move(input));
    };
    const auto real = karvel::bench::make_real_document(folder.path(), PAGES);
    if (!real) {
        std::fprintf(stderr, "Ghostscript is missing: no document to prepare\n");
        return 0;
    }
    add("real_" + std::to_string(PAGES) + "_pages", *real);
    if (const auto packed = karvel::bench::with_object_streams(*real))
        add("real_" + std::to_string(PAGES) + "_pages_object_streams", *packed);

    for (const auto& input : inputs) {
        benchmark::RegisterBenchmark(("prepare/" + input->name).c_str(), prepare, input.get(), true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("prepare_without_fonts/" + input->name).c_str(), prepare,
                                     input.get(), false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("baseline_parser_only/" + input->name).c_str(), parser_only,
                                     input.get())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& input : inputs) {
        std::printf("%-40s %10zu bytes %5zu pages %7zu objects, peak memory added %.1f MiB\n",
                    input->name.c_str(), input->bytes.size(), input->pages, input->objects,
                    input->peak_added_mib);
    }
    return 0;
}
