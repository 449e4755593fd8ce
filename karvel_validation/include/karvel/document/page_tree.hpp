// The page list: the leaf pages of the page tree in document order.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// One page: reached through a reference (and then known by its id) or written in place in a
// /Kids array.
class PageEntry {
public:
    static PageEntry indirect(PdfObjectId id) noexcept { return PageEntry(id); }
    static PageEntry direct(pdf::PdfDictionary dictionary) noexcept {
        return PageEntry(dictionary);
    }

    // The id of a page reached through a reference; nothing for one written in place.
    std::optional<PdfObjectId> object_id() const noexcept {
        if (const auto* id = std::get_if<PdfObjectId>(&value_)) return *id;
        return std::nullopt;
    }

    // The page dictionary: the one written in place, or the object of the page's id when it
    // is a dictionary. No further reference is followed.
    const pdf::PdfDictionary* resolve(const pdf::ParsedDocument& document) const noexcept;

private:
    explicit PageEntry(PdfObjectId id) noexcept : value_(id) {}
    explicit PageEntry(pdf::PdfDictionary dictionary) noexcept : value_(dictionary) {}

    std::variant<PdfObjectId, pdf::PdfDictionary> value_;
};

// The leaf pages below the catalog's /Pages, depth first, kids in array order; a kid shared by
// two nodes gives its pages twice. Kids that are absent or not dictionaries are skipped. Fails
// with ReferenceDepth for a node that is its own ancestor or a tree deeper than
// `max_reference_depth`, with TooManyObjects after more than `max_object_count` nodes, and with
// UnexpectedObject for a node whose /Type is neither Page nor Pages.
Result<std::vector<PageEntry>, PdfError> collect_pages(const pdf::ParsedDocument& document,
                                                       const pdf::PdfDictionary& catalog,
                                                       const SafetyLimits& limits);

// The /Resources of a page dictionary, or of its nearest ancestor that has the key. That node
// decides: a value that does not resolve to a dictionary gives nullptr, without looking
// further up. Fails with ReferenceDepth on a /Parent cycle, an over-long /Parent chain or an
// over-long reference chain.
Result<const pdf::PdfDictionary*, PdfError> inherited_page_resources(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& page,
    const SafetyLimits& limits);

}  // namespace karvel
