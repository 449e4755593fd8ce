// Content-stream tokens and execution against a plain byte scan of the same buffer: a
// Ghostscript page stream and a generated 100 MB stream. Figures are bytes per second of
// decoded content, and nanoseconds per operator for execution.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "karvel/content/content_execution.hpp"
#include "karvel/content/content_tokens.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/pdf/content.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace {

namespace pdf = karvel::pdf;
namespace execution = karvel::content_execution;
using karvel::bench::TemporaryFolder;

// A real document and the decoded content of its first page.
struct RealPage {
    std::shared_ptr<const std::string> file;
    std::optional<pdf::ParsedDocument> document;
    const pdf::PdfDictionary* resources = nullptr;
    std::shared_ptr<const std::string> content;
};

// Built once per process, on first call, and kept for all benchmarks. It asks for a two-page real
// document in a temporary folder, reads the whole file into memory so it outlives the folder, and
// loads it. It keeps the first object with /Type /Page in the order objects() yields them. On any
// failure it returns what it has so far, which leaves content null, and have_page then skips.
const RealPage& ghostscript_page() {
    static const RealPage page = [] {
        RealPage out;
        TemporaryFolder folder;
        if (!folder.made()) return out;
        const auto path = karvel::bench::make_real_document(folder.path(), 2);
        if (!path) return out;
        out.file = std::make_shared<const std::string>(karvel::bench::read_file(*path));
        auto loaded = pdf::ParsedDocument::load_from_memory(out.file, pdf::PdfLoadOptions{});
        if (!loaded) return out;
        // The loaded document is moved into the optional so that resources can point into it for
        // as long as the static lives.
        out.document.emplace(std::move(loaded).value());
        for (const pdf::PdfIndirectObject& object : out.document->objects()) {
            const pdf::PdfDictionary* page = object.value.as_dictionary();
            // Objects that are not dictionaries, or that lack /Type or have another /Type, are
            // passed over.
            if (page == nullptr || page->get("Type") == nullptr ||
                page->get("Type")->as_name() != std::optional<std::string_view>("Page")) {
                continue;
            }
            // References are followed to a depth of at most 32, for /Resources as for /Contents
            // below.
            const auto resources = karvel::resolve_optional_or_none(
                *out.document, *page->get("Resources"), 32);
            out.resources = resources ? resources->as_dictionary() : nullptr;
            const auto contents = karvel::resolve_optional_or_none(
                *out.document, *page->get("Contents"), 32);
            if (contents && contents->as_stream()) {
                // Decoding is capped at 64 MiB; if it fails or the contents are not a single
                // stream, content stays null and the page-based benchmarks are skipped.
                auto decoded = contents->as_stream()->decode_with_limit(std::size_t{64} << 20);
                if (decoded) out.content = std::make_shared<const std::string>(std::move(*decoded));
            }
            // Only the first page found is used, whether or not its contents decoded.
            break;
        }
        return out;
    }();
    return page;
}

// About 100 MB of the operators pages are made of: text blocks, paths, saved states, colours,
// graphics states and marked content.
const std::shared_ptr<const std::string>& generated_content() {
    // A fixed linear congruential seed makes the same bytes on every run. Each pass appends one
    // three-line chunk. Each chunk balances q/Q, BT/ET, BDC/EMC and BMC/EMC, so the executor never
    // sees unbalanced nesting. For example, the first step gives state 1103527590, so a is 390 and
    // the colour operand is 0.0.
    static const std::shared_ptr<const std::string> text = [] {
        std::string out;
        // The 4096 bytes of slack take the last chunk, which is at most 511 bytes, past the 100
        // MiB mark without a reallocation.
        out.reserve((100u << 20) + 4096);
        std::uint32_t state = 1;
        char line[512];
        while (out.size() < (100u << 20)) {
            state = state * 1103515245u + 12345u;
            const unsigned a = state % 600, b = (state >> 8) % 800, c = (state >> 16) % 5000;
            std::snprintf(line, sizeof line,
                          "q 0.%u 0 0 RG 1 0 0 1 %u %u cm %u.5 %u m %u %u l S Q\n"
                          "/P <</MCID %u>> BDC BT /R7 9 Tf 1 0 0 1 %u.25 %u Tm [(word%u) -250 "
                          "(more)] TJ 0 -12.5 Td (line %u) Tj ET EMC\n"
                          "/Artifact BMC 0 0 0 1 k %u %u 20 10 re f EMC\n",
                          a % 10, a, b, b, c, a, c, state % 1000, a, b, c, c, a, b);
            out += line;
        }
        return std::make_shared<const std::string>(std::move(out));
    }();
    return text;
}

// 2.2 million nested /Artifact sequences (about 31 MB), each level painting and showing text,
// as a stream that a per-operator walk of the marked-content stack would make quadratic.
const std::shared_ptr<const std::string>& nested_marked_content() {
    static const std::shared_ptr<const std::string> text = [] {
        std::string out;
        out.reserve(32u << 20);
        // No EMC closes any level, so the marked-content stack grows by one entry with each of the
        // 2,200,000 sequences.
        for (int level = 0; level < 2200000; ++level) out += "/Artifact BMC f ";
        return std::make_shared<const std::string>(std::move(out));
    }();
    return text;
}

// Counted once, outside any timing; the sink returns true so that parsing goes on to the end of
// the stream.
std::size_t operator_count(const std::shared_ptr<const std::string>& bytes) {
    struct Count final : pdf::ContentOperationSink {
        std::size_t operators = 0;
        bool operation(const pdf::ContentOperation&) override {
            ++operators;
            return true;
        }
    } count;
    (void)pdf::for_each_content_operation(*bytes, count);
    return count.operators;
}

// The baseline: one look at every byte's class, as the least a tokeniser must do.
void byte_scan(benchmark::State& state, const std::shared_ptr<const std::string>& bytes) {
    for (auto _ : state) {
        std::size_t white = 0;
        // The sum feeds DoNotOptimize, so the per-byte classification cannot be dropped as unused.
        for (const char byte : *bytes) white += pdf::is_white(static_cast<unsigned char>(byte));
        benchmark::DoNotOptimize(white);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

void tokens(benchmark::State& state, const std::shared_ptr<const std::string>& bytes) {
    // One scratch buffer serves every token of every iteration, so the loop measures tokenising
    // and not buffer allocation.
    std::string scratch;
    for (auto _ : state) {
        std::size_t count = 0;
        std::size_t cursor = 0;
        // Each token starts where the previous one ended; the loop stops when no token is
        // returned.
        while (const auto token = karvel::content_tokens::next_content_token(*bytes, cursor, scratch)) {
            cursor = token->end;
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

// The platform parser alone, one operation at a time, for comparison with execution.
void parse(benchmark::State& state, const std::shared_ptr<const std::string>& bytes) {
    struct Nothing final : pdf::ContentOperationSink {
        bool operation(const pdf::ContentOperation&) override { return true; }
    } nothing;
    for (auto _ : state) {
        auto result = pdf::for_each_content_operation(*bytes, nothing);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

// Even generated content runs against the real page's document and resources, which is why the
// generated and nested execute benchmarks also call have_page.
void execute(benchmark::State& state, const std::shared_ptr<const std::string>& bytes) {
    const RealPage& page = ghostscript_page();
    // ns_per_operator: kIsRate divides iterations times operators by elapsed seconds, and kInvert
    // turns that into seconds per operator. For example, 3 iterations of 1,000,000 operators in
    // 0.06 s give 2e-8 s, printed as 20n.
    const std::size_t operators = operator_count(bytes);
    karvel::SafetyLimits limits;
    const execution::TaggedTextLanguage tagged;
    for (auto _ : state) {
        // The cache, executor, graphics state, saved states and marked-content stack are all made
        // fresh on each iteration, so no run starts with state left over from the previous one.
        karvel::content_support::DecodedStreamCache cache;
        execution::ContentExecutor executor(*page.document, limits, cache, tagged);
        executor.current_page = 1;
        const execution::ResourceContext context{page.resources, page.resources, false, true,
                                                 false};
        execution::GraphicsState graphics;
        std::vector<execution::GraphicsState> saved;
        execution::MarkedContentStack marked;
        auto result = executor.execute_stream(bytes, karvel::PdfObjectId{5, 0}, context, graphics,
                                              saved, marked, "page 1", 0);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
    state.counters["ns_per_operator"] = benchmark::Counter(
        static_cast<double>(state.iterations() * operators),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["operators"] = static_cast<double>(operators);
}

bool have_page(benchmark::State& state) {
    if (ghostscript_page().content) return true;
    state.SkipWithError("Ghostscript is not available");
    return false;
}

void BM_PageByteScan(benchmark::State& state) {
    if (have_page(state)) byte_scan(state, ghostscript_page().content);
}
void BM_PageTokens(benchmark::State& state) {
    if (have_page(state)) tokens(state, ghostscript_page().content);
}
void BM_PageParse(benchmark::State& state) {
    if (have_page(state)) parse(state, ghostscript_page().content);
}
void BM_PageExecute(benchmark::State& state) {
    if (have_page(state)) execute(state, ghostscript_page().content);
}
void BM_GeneratedByteScan(benchmark::State& state) { byte_scan(state, generated_content()); }
void BM_GeneratedTokens(benchmark::State& state) { tokens(state, generated_content()); }
void BM_GeneratedParse(benchmark::State& state) { parse(state, generated_content()); }
void BM_GeneratedExecute(benchmark::State& state) {
    if (have_page(state)) execute(state, generated_content());
}

void BM_NestedMarkedContentExecute(benchmark::State& state) {
    if (have_page(state)) execute(state, nested_marked_content());
}

BENCHMARK(BM_PageByteScan);
BENCHMARK(BM_PageTokens);
BENCHMARK(BM_PageParse);
BENCHMARK(BM_PageExecute);
BENCHMARK(BM_GeneratedByteScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedTokens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedParse)->Unit(benchmark::kMillisecond);
// Fixed at three iterations, because each one executes the whole 100 MiB stream.
BENCHMARK(BM_GeneratedExecute)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NestedMarkedContentExecute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
