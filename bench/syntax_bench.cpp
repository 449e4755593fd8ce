// The syntax inspection and the stream-safety inspection of loaded documents: time per object
// for a generated file of one million small objects (every tenth a stream) and for a real
// multi-hundred-page file from an independent writer. The baseline is one pass over the bytes
// that finds every "obj" keyword.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "karvel/document/raw_scan.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace {

namespace fs = std::filesystem;
using namespace karvel;

struct Input {
    std::string name;
    std::string bytes;
    RawScanIndex raw_scan;
    pdf::ParsedDocument document;
    SyntaxSummary syntax;
    std::size_t objects = 0;
};

SafetyLimits bench_limits() {
    SafetyLimits limits;
    limits.max_object_count = 4000000;
    return limits;
}

// Small objects of the kinds documents are made of, with a classic cross-reference table.
std::string generated_document(std::size_t count) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets(count + 1);
    char body[192];
    for (std::size_t n = 1; n <= count; ++n) {
        offsets[n] = out.size();
        switch (n <= 2 ? n + 10 : n % 10) {
            case 11:
                std::snprintf(body, sizeof body, "<< /Type /Catalog /Pages 2 0 R >>");
                break;
            case 12:
                std::snprintf(body, sizeof body, "<< /Type /Pages /Kids [] /Count 0 >>");
                break;
            case 0:
                std::snprintf(body, sizeof body,
                              "<< /Length 23 /Filter /FlateDecode >>\nstream\n"
                              "0 0 m %06zu 10 l S Q q\nendstream",
                              n % 1000000);
                break;
            case 1: case 4: case 7:
                std::snprintf(body, sizeof body,
                              "<< /Type /Annot /Subtype /Link /Rect [0 0 %zu 10.5] /Border [0 0 0] "
                              "/P 3 0 R >>",
                              n % 600);
                break;
            case 2: case 5: case 8:
                std::snprintf(body, sizeof body, "[%zu 2 3 4.5 /Name (string %zu) <48656C6C6F>]", n, n);
                break;
            default:
                std::snprintf(body, sizeof body,
                              "<< /Kids [%zu 0 R %zu 0 R] /Count 2 /Title (Item %zu) >>",
                              n % count + 1, (n + 1) % count + 1, n);
        }
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (std::size_t n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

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
        if (!summary) state.SkipWithError("stream safety failed");
        benchmark::DoNotOptimize(summary);
    }
    per_object(state, *input);
}

void baseline(benchmark::State& state, const Input* input) {
    const std::string_view bytes = input->bytes;
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t at = bytes.find("obj"); at != std::string_view::npos;
             at = bytes.find("obj", at + 3))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    per_object(state, *input);
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "karvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path directory = pattern;

    std::vector<std::unique_ptr<Input>> inputs;
    const auto add = [&](std::string name, std::string bytes) {
        auto input = std::make_unique<Input>();
        input->name = std::move(name);
        input->bytes = std::move(bytes);
        if (prepare(*input)) inputs.push_back(std::move(input));
    };

    add("generated_1M", generated_document(1000000));
    const fs::path real = directory / "real.pdf";
    if (run(std::string(KARVEL_SOURCE_DIR) + "/tools/make_bench_pdf.sh " + real.string() + " 800")) {
        add("real_800_pages", read(real));
        if (run("qpdf --object-streams=generate " + real.string() + " " +
                (directory / "real_objstm.pdf").string()))
            add("real_800_pages_object_streams", read(directory / "real_objstm.pdf"));
    } else {
        std::fprintf(stderr, "Ghostscript is missing: no real document measured\n");
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);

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
