// The structure tree walk on a generated tree of 100,000 elements: a Document of 1,000
// sections of 99 paragraphs each, every element its own object with /P, /Pg and marked
// content, half the paragraphs of a type mapped through the RoleMap, every section with /Lang.
// Each figure is per element. The baseline reads /S and /K of every element by a plain walk
// that judges nothing.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "karvel/document/catalog.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/structure/document_features.hpp"
#include "karvel/structure/structure_tree.hpp"

namespace {

namespace pdf = karvel::pdf;

constexpr std::size_t SECTIONS = 1000;
constexpr std::size_t PARAGRAPHS = 99;
constexpr std::size_t ELEMENTS = 1 + SECTIONS * (1 + PARAGRAPHS);

// Catalog 1, pages 2, page 3, root 4, the Document 5, then each section followed by its
// paragraphs.
std::string generated_document() {
    std::vector<std::string> bodies = {
        "", "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /Lang (en) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /StructTreeRoot /RoleMap << /Para /P /Body /Sect >> /K [5 0 R] >>"};
    std::string document_kids;
    std::size_t next = 6;
    std::vector<std::string> sections;
    for (std::size_t s = 0; s < SECTIONS; ++s) {
        const std::size_t section = next++;
        document_kids += std::to_string(section) + " 0 R ";
        std::string kids;
        std::vector<std::string> paragraphs;
        for (std::size_t p = 0; p < PARAGRAPHS; ++p) {
            const std::size_t number = next++;
            kids += std::to_string(number) + " 0 R ";
            paragraphs.push_back(std::string("<< /Type /StructElem /S /") +
                                 (p % 2 == 0 ? "P" : "Para") + " /P " + std::to_string(section) +
                                 " 0 R /K [" + std::to_string(p) + "] >>");
        }
        sections.push_back("<< /Type /StructElem /S /Body /P 5 0 R /Pg 3 0 R /Lang (en-GB) /K [" +
                           kids + "] >>");
        sections.insert(sections.end(), paragraphs.begin(), paragraphs.end());
    }
    bodies.push_back("<< /Type /StructElem /S /Document /P 4 0 R /K [" + document_kids + "] >>");
    bodies.insert(bodies.end(), sections.begin(), sections.end());

    return karvel::bench::file_of_objects(bodies);
}

struct Fixture {
    pdf::ParsedDocument document;
    karvel::SafetyLimits limits;
    pdf::PdfDictionary catalog;
};

const Fixture& fixture() {
    static const Fixture loaded = [] {
        Fixture f;
        f.document = std::move(pdf::ParsedDocument::load_from_memory(generated_document(), {}))
                         .value();
        const auto catalog = karvel::resolve_catalog(f.document, f.limits).value();
        if (!catalog) std::abort();
        f.catalog = catalog->dictionary;
        return f;
    }();
    return loaded;
}

void per_element(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ELEMENTS));
}

// Every element's /S and /K, following /K references with an explicit stack.
void BM_Baseline_PlainWalk(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<pdf::PdfObject> stack;
    for (auto _ : state) {
        std::size_t met = 0;
        stack.assign(1, pdf::PdfObject::reference({5, 0}));
        while (!stack.empty()) {
            const pdf::PdfObject value = stack.back();
            stack.pop_back();
            const pdf::PdfObject* object =
                value.is_reference() ? f.document.object(value.reference_value()) : &value;
            if (object == nullptr) continue;
            if (const auto items = object->as_array()) {
                stack.insert(stack.end(), items->begin(), items->end());
            } else if (const pdf::PdfDictionary* element = object->as_dictionary()) {
                benchmark::DoNotOptimize(element->get("S"));
                ++met;
                if (const pdf::PdfObject* kids = element->get("K")) stack.push_back(*kids);
            }
        }
        if (met != ELEMENTS) std::abort();
    }
    per_element(state);
}

// The whole walk of one profile's demand.
void walk_under(benchmark::State& state, karvel::ValidationProfile profile) {
    const Fixture& f = fixture();
    const karvel::FeatureDemand demand = karvel::FeatureDemand::for_profile(profile);
    for (auto _ : state) {
        karvel::DocumentFeatureSummary summary;
        if (!karvel::inspect_structure_tree(f.document, f.catalog, f.limits, demand, summary)) {
            std::abort();
        }
        benchmark::DoNotOptimize(summary.tagged_text_language.size());
    }
    per_element(state);
}

void BM_StructureWalk_PdfUa1(benchmark::State& state) {
    walk_under(state, karvel::ValidationProfile::PdfUa1);
}

void BM_StructureWalk_PdfA2b(benchmark::State& state) {
    walk_under(state, karvel::ValidationProfile::PdfA2b);
}

BENCHMARK(BM_Baseline_PlainWalk);
BENCHMARK(BM_StructureWalk_PdfUa1);
BENCHMARK(BM_StructureWalk_PdfA2b);

}  // namespace

BENCHMARK_MAIN();
