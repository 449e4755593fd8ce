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
#include <sstream>
#include <string>
#include <vector>

#include "karvel/platform/pdf/document.hpp"

namespace {

using karvel::pdf::ParsedDocument;
using karvel::pdf::PdfLoadOptions;

namespace fs = std::filesystem;

struct Input {
    std::string name;
    std::shared_ptr<const std::string> bytes;
    std::size_t objects = 0;
    double model_bytes_per_object = 0;
};

// Small objects of the kinds documents are made of, with a classic cross-reference table.
std::string generated_document(std::size_t count) {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets(count + 1);
    char body[160];
    for (std::size_t n = 1; n <= count; ++n) {
        offsets[n] = out.size();
        switch (n <= 2 ? n + 3 : n % 4) {
            case 4:
                std::snprintf(body, sizeof body, "<< /Type /Catalog /Pages 2 0 R >>");
                break;
            case 5:
                std::snprintf(body, sizeof body, "<< /Type /Pages /Kids [] /Count 0 >>");
                break;
            case 0:
                std::snprintf(body, sizeof body,
                              "<< /Type /Annot /Subtype /Link /Rect [0 0 %zu 10] /Border [0 0 0] "
                              "/P 3 0 R >>",
                              n % 600);
                break;
            case 1:
                std::snprintf(body, sizeof body, "[%zu 2 3 4.5 /Name (string %zu)]", n, n);
                break;
            case 2:
                std::snprintf(body, sizeof body, "<< /Kids [%zu 0 R %zu 0 R] /Count 2 /Title (Item %zu) >>",
                              n % count + 1, (n + 1) % count + 1, n);
                break;
            default:
                std::snprintf(body, sizeof body, "%zu", n);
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

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void measure(Input& input) {
    const std::size_t before = heap_in_use();
    auto document = ParsedDocument::load_from_memory(input.bytes, PdfLoadOptions{});
    const std::size_t after = heap_in_use();
    if (!document) {
        std::fprintf(stderr, "%s does not load: %s\n", input.name.c_str(), document.error().message().c_str());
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
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(input->objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["model_bytes_per_object"] = input->model_bytes_per_object;
}

void baseline(benchmark::State& state, const Input* input) {
    const std::string_view bytes = *input->bytes;
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t at = bytes.find("obj"); at != std::string_view::npos;
             at = bytes.find("obj", at + 3))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["time_per_object"] = benchmark::Counter(
        static_cast<double>(input->objects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
        input->bytes = std::make_shared<const std::string>(std::move(bytes));
        measure(*input);
        inputs.push_back(std::move(input));
    };

    const fs::path generated = directory / "generated.pdf";
    { std::ofstream(generated, std::ios::binary) << generated_document(200000); }
    add("generated_200k", read(generated));
    if (run("qpdf --preserve-unreferenced --object-streams=generate " + generated.string() + " " + (directory / "generated_objstm.pdf").string()))
        add("generated_200k_object_streams", read(directory / "generated_objstm.pdf"));

    const fs::path real = directory / "real.pdf";
    if (run(std::string(KARVEL_SOURCE_DIR) + "/tools/make_bench_pdf.sh " + real.string() + " 800")) {
        add("real_" + std::to_string(fs::file_size(real) >> 20) + "MiB", read(real));
        if (run("qpdf --object-streams=generate " + real.string() + " " + (directory / "real_objstm.pdf").string()))
            add("real_object_streams", read(directory / "real_objstm.pdf"));
    } else {
        std::fprintf(stderr, "Ghostscript is missing: no real document measured\n");
    }

    for (const auto& input : inputs) {
        benchmark::RegisterBenchmark(("load/" + input->name).c_str(), load, input.get())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("baseline_scan/" + input->name).c_str(), baseline, input.get())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& input : inputs) {
        std::printf("%-32s %9zu bytes %8zu objects %7.1f model bytes per object\n", input->name.c_str(),
                    input->bytes->size(), input->objects, input->model_bytes_per_object);
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    return 0;
}
