// Loads arbitrary bytes leniently, then finds the catalog, lists the pages, looks up their
// inherited attributes and resolves every entry of every dictionary under small bounds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"

namespace {

using karvel::PdfError;
using karvel::Result;
namespace pdf = karvel::pdf;

// First resolves every indirect object's value under max_reference_depth and, for each
// dictionary-based value, reads each of its keys through resolved_name and
// has_non_empty_string_entry; then walks the page tree from the catalog.
void exercise(const pdf::ParsedDocument& document, const karvel::SafetyLimits& limits) {
    const std::size_t depth = limits.max_reference_depth;
    for (const pdf::PdfIndirectObject& object : document.objects()) {
        (void)karvel::resolve_optional(document, object.value, depth);
        const pdf::PdfDictionary* dictionary = karvel::dictionary_based(object.value);
        // dictionary_based yields null for values that are not dictionaries or streams with a
        // dictionary, and those are skipped.
        if (dictionary == nullptr) continue;
        for (const pdf::PdfDictionaryEntry& entry : dictionary->entries()) {
            (void)karvel::resolved_name(document, *dictionary, entry.key(), depth);
            (void)karvel::has_non_empty_string_entry(document, *dictionary, entry.key(), depth);
        }
    }

    const auto catalog = karvel::resolve_catalog(document, limits);
    // Stops both on an error and when no catalog is found, since the result is an optional inside
    // a Result.
    if (!catalog || !*catalog) return;
    const auto pages = karvel::collect_pages(document, (*catalog)->dictionary, limits);
    if (!pages) return;
    for (const karvel::PageEntry& page : *pages) {
        const pdf::PdfDictionary* dictionary = page.resolve(document);
        if (dictionary == nullptr) continue;
        using Found = Result<std::optional<pdf::PdfObject>, PdfError>;
        // Each page looks up three inheritable attributes through walk_inherited, using a resolver
        // that resolves each candidate value under the same depth.
        for (std::string_view key : {"Resources", "MediaBox", "Rotate"}) {
            const auto resolved = [&](const pdf::PdfObject& value) -> Found {
                return karvel::resolve_optional(document, value, depth);
            };
            (void)karvel::walk_inherited(document, *dictionary, limits, key, resolved);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pdf::PdfLoadOptions options;
    // Lenient loading lets damaged files still reach the tree walk; decoded streams are capped at
    // 1 MiB.
    options.strict = false;
    options.max_decoded_size = std::size_t{1} << 20;
    auto document = pdf::ParsedDocument::load_from_memory(bytes, options);
    if (!document) return 0;
    karvel::SafetyLimits limits;
    // Object count bound applied to catalog and page collection; the reference depth keeps its
    // default.
    limits.max_object_count = 10000;
    exercise(*document, limits);
    return 0;
}
