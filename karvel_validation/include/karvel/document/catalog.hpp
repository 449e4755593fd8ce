// The document catalog, found through the trailer's /Root.
#pragma once

#include <optional>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct Catalog {
    pdf::PdfDictionary dictionary;  // a view into the document
    PdfObjectId object_id;          // as written in /Root
};

// The catalog when /Root is a reference to a dictionary whose /Type is the direct name
// Catalog; nothing for every other shape. Fails only when resolving /Root exceeds
// `max_reference_depth`.
Result<std::optional<Catalog>, PdfError> resolve_catalog(const pdf::ParsedDocument& document,
                                                         const SafetyLimits& limits);

// The id written in the trailer's /Root when it is a reference; its target is not looked at.
std::optional<PdfObjectId> root_reference_id(const pdf::ParsedDocument& document) noexcept;

}  // namespace karvel
