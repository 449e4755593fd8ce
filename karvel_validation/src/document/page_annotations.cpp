/*
 * Walks the annotations of a list of pages, and the appearance streams of an annotation's
 * appearance dictionary, calling a visitor for each. for_each_annotated_page resolves each page
 * and its /Annots array. for_each_page_annotation builds on it: it resolves each array element and
 * skips references already in the caller's visited set. for_each_appearance_stream reads /N, /R
 * and /D in that order and descends through state dictionaries, building a context string such as
 * prefix/N/On for each stream. An error from resolution or from a visitor stops the walk and is
 * returned.
 */
#include "karvel/document/page_annotations.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// One /AP entry, or one state of a state dictionary; `context` is this entry's own.
Result<void, PdfError> visit_appearance_entry(const pdf::ParsedDocument& document,
                                              const pdf::PdfObject& entry, std::string& context,
                                              std::size_t depth, const SafetyLimits& limits,
                                              const AppearanceStreamVisit& visit) {
    // The depth counts state dictionaries nested inside one another and shares the reference-depth
    // limit, so nesting deeper than max_reference_depth fails instead of recursing further.
    if (depth > limits.max_reference_depth) {
        return fail(PdfError::ReferenceDepth{limits.max_reference_depth});
    }
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, entry, limits.max_reference_depth));
    // An entry that resolves to nothing is skipped without error.
    if (!resolved) return {};
    if (const pdf::PdfStream* stream = resolved->as_stream()) {
        return visit(AppearanceStream{entry, *stream, context});
    }
    const pdf::PdfDictionary* states = resolved->as_dictionary();
    // Any value that is neither a stream nor a dictionary is skipped in the same way.
    if (states == nullptr) return {};
    // States run in key order, whatever order the file wrote them in.
    std::vector<const pdf::PdfDictionaryEntry*> ordered;
    ordered.reserve(states->size());
    for (const pdf::PdfDictionaryEntry& state : *states) ordered.push_back(&state);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        return a->key() < b->key();
    });
    // Each state appends "/key" to the shared context and is cut back to this length afterwards,
    // so siblings see the same prefix; for example, base "/N" gives "/N/Off" and then "/N/On".
    const std::size_t base = context.size();
    for (const pdf::PdfDictionaryEntry* state : ordered) {
        context.push_back('/');
        append_utf8_lossy(context, state->key());
        Result<void, PdfError> done =
            visit_appearance_entry(document, state->value(), context, depth + 1, limits, visit);
        // The context is restored before the error check, so even a failing state leaves it as the
        // caller passed it.
        context.resize(base);
        KARVEL_TRY(std::move(done));
    }
    return {};
}

}  // namespace

Result<void, PdfError> for_each_annotated_page(const pdf::ParsedDocument& document,
                                               std::span<const PageEntry> pages,
                                               const SafetyLimits& limits,
                                               const AnnotatedPageVisit& visit) {
    // Numbers are one-based and advance for every entry, including pages that fail to resolve, so
    // a number always matches the page's position in the list.
    std::uint32_t page_number = 0;
    for (const PageEntry& entry : pages) {
        ++page_number;
        const pdf::PdfDictionary* page = entry.resolve(document);
        if (page == nullptr) continue;
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* annots,
                          resolved_entry(document, *page, "Annots", limits.max_reference_depth));
        // A page without /Annots, or whose /Annots is not an array, produces no call.
        if (annots == nullptr || !annots->is_array()) continue;
        KARVEL_TRY(visit(AnnotatedPage{page_number, entry, *page, annots->array_items()}));
    }
    return {};
}

Result<void, PdfError> for_each_page_annotation(const pdf::ParsedDocument& document,
                                                std::span<const PageEntry> pages,
                                                const SafetyLimits& limits,
                                                std::set<PdfObjectId>& visited,
                                                const PageAnnotationVisit& visit) {
    return for_each_annotated_page(
        document, pages, limits, [&](const AnnotatedPage& at) -> Result<void, PdfError> {
            for (std::size_t index = 0; index < at.annots.size(); ++index) {
                const pdf::PdfObject& element = at.annots[index];
                // Direct elements have no id and are never deduplicated.
                std::optional<PdfObjectId> id;
                if (element.is_reference()) {
                    id = to_object_id(element.reference_value());
                    // The visited set belongs to the caller and persists across calls, so an
                    // annotation object listed twice, or reached from two pages, is visited only
                    // at its first occurrence.
                    if (!visited.insert(*id).second) continue;
                }
                KARVEL_TRY_ASSIGN(
                    const std::optional<pdf::PdfObject> resolved,
                    resolve_optional(document, element, limits.max_reference_depth));
                if (!resolved || !resolved->is_dictionary()) continue;
                // The index is the element's position in /Annots and counts elements that were
                // skipped.
                KARVEL_TRY(visit(PageAnnotation{at.page_number, at.page, index, id,
                                                resolved->dictionary_value()}));
            }
            return {};
        });
}

Result<void, PdfError> for_each_appearance_stream(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& appearance,
                                                  const std::string& prefix,
                                                  const SafetyLimits& limits,
                                                  const AppearanceStreamVisit& visit) {
    static constexpr std::array<std::string_view, 3> ENTRIES = {"N", "R", "D"};
    // One string is reused: each present key rewrites it to the prefix plus "/N", "/R" or "/D"
    // before descending.
    std::string context;
    for (const std::string_view key : ENTRIES) {
        const pdf::PdfObject* entry = appearance.get(key);
        if (entry == nullptr) continue;
        context.assign(prefix).append("/").append(key);
        KARVEL_TRY(visit_appearance_entry(document, *entry, context, 0, limits, visit));
    }
    return {};
}

}  // namespace karvel
