// The page list and the per-page look-ups that every inspector makes, on a generated document
// of 20,000 pages in a page tree ten kids wide. Each figure is per page; the counter
// "allocations" is per page as well. The baseline is the plain dictionary look-up of /Type,
// which follows nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench_documents.hpp"
#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"

// Every allocation of the program is counted; GCC cannot see that the replaced new and delete
// belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

namespace pdf = karvel::pdf;

constexpr std::size_t PAGES = 20000;
constexpr std::size_t FAN_OUT = 10;

// Catalog 1; Pages nodes level by level, the root holding /Resources by reference and the
// nodes below it /MediaBox; every page has its /Tabs by reference to object 2.
std::string generated_document() {
    std::vector<std::string> bodies = {"", "<< /Type /Catalog /Pages 4 0 R >>", "/S",
                                       "<< /Font << >> >>"};
    // Numbers of the nodes of each level, built top-down: count the nodes per level first.
    std::vector<std::size_t> widths = {PAGES};
    while (widths.back() > 1) widths.push_back((widths.back() + FAN_OUT - 1) / FAN_OUT);
    std::vector<std::size_t> first(widths.size());
    std::size_t next = 4;
    for (std::size_t l = widths.size(); l-- > 0;) {
        first[l] = next;
        next += widths[l];
    }
    bodies.resize(next);
    for (std::size_t l = 0; l < widths.size(); ++l) {
        for (std::size_t i = 0; i < widths[l]; ++i) {
            std::string body;
            const std::size_t parent = l + 1 < widths.size() ? first[l + 1] + i / FAN_OUT : 0;
            if (l == 0) {
                body = "<< /Type /Page /Tabs 2 0 R /Parent " + std::to_string(parent) + " 0 R >>";
            } else {
                body = "<< /Type /Pages /Kids [";
                for (std::size_t k = i * FAN_OUT; k < std::min((i + 1) * FAN_OUT, widths[l - 1]);
                     ++k) {
                    body += std::to_string(first[l - 1] + k) + " 0 R ";
                }
                body += "]";
                if (parent != 0) body += " /Parent " + std::to_string(parent) + " 0 R";
                body += l + 1 == widths.size() ? " /Resources 3 0 R" : " /MediaBox [0 0 612 792]";
                body += " >>";
            }
            bodies[first[l] + i] = body;
        }
    }
    return karvel::bench::file_of_objects(bodies);
}

struct Fixture {
    pdf::ParsedDocument document;
    karvel::SafetyLimits limits;
    std::vector<karvel::PageEntry> pages;
    std::vector<const pdf::PdfDictionary*> page_dictionaries;
};

const Fixture& fixture() {
    static const Fixture loaded = [] {
        Fixture f;
        f.document = std::move(pdf::ParsedDocument::load_from_memory(generated_document(), {}))
                         .value();
        const auto catalog = karvel::resolve_catalog(f.document, f.limits).value();
        f.pages = karvel::collect_pages(f.document, catalog->dictionary, f.limits).value();
        if (f.pages.size() != PAGES) std::abort();
        for (const auto& page : f.pages) f.page_dictionaries.push_back(page.resolve(f.document));
        return f;
    }();
    return loaded;
}

// Runs `per_page` on every page and reports time and allocations per page.
template <class PerPage>
void per_page(benchmark::State& state, PerPage&& body) {
    const Fixture& f = fixture();
    std::size_t before = 0;
    std::size_t allocated = 0;
    for (auto _ : state) {
        before = allocations.load(std::memory_order_relaxed);
        for (const pdf::PdfDictionary* page : f.page_dictionaries) body(f, *page);
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    const double pages = static_cast<double>(state.iterations() * f.page_dictionaries.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(pages));
    state.counters["allocations"] = static_cast<double>(allocated) / pages;
}

void BM_Baseline_TypeLookup(benchmark::State& state) {
    per_page(state, [](const Fixture&, const pdf::PdfDictionary& page) {
        benchmark::DoNotOptimize(page.get("Type"));
    });
}

void BM_ResolvedName_TabsByReference(benchmark::State& state) {
    per_page(state, [](const Fixture& f, const pdf::PdfDictionary& page) {
        benchmark::DoNotOptimize(
            karvel::resolved_name(f.document, page, "Tabs", f.limits.max_reference_depth));
    });
}

// /MediaBox one level up, /Resources at the root and resolved.
void BM_WalkInherited_MediaBoxAndResources(benchmark::State& state) {
    using Found = karvel::Result<std::optional<pdf::PdfObject>, karvel::PdfError>;
    per_page(state, [](const Fixture& f, const pdf::PdfDictionary& page) {
        for (const char* key : {"MediaBox", "Resources"}) {
            benchmark::DoNotOptimize(karvel::walk_inherited(
                f.document, page, f.limits, key, [&](const pdf::PdfObject& value) -> Found {
                    return karvel::resolve_optional(f.document, value,
                                                    f.limits.max_reference_depth);
                }));
        }
    });
}

void BM_CollectPages(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto catalog = karvel::resolve_catalog(f.document, f.limits).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(karvel::collect_pages(f.document, catalog->dictionary, f.limits));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * PAGES));
}

BENCHMARK(BM_Baseline_TypeLookup);
BENCHMARK(BM_ResolvedName_TabsByReference);
BENCHMARK(BM_WalkInherited_MediaBoxAndResources);
BENCHMARK(BM_CollectPages);

}  // namespace

BENCHMARK_MAIN();
