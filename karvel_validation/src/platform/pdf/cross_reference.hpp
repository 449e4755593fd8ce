// Reading the cross-reference data: startxref, then each section along the /Prev chain, as a
// table or a cross-reference stream (and a hybrid file's /XRefStm), merged newest first.
#pragma once

#include <cstddef>
#include <vector>

#include "karvel/platform/pdf/document.hpp"
#include "platform/pdf/load_error.hpp"

namespace karvel::pdf::internal {

class ObjectLoader;

struct CrossReferenceData {
    // Ascending by number, one per number: the newest revision's entry.
    std::vector<CrossReferenceEntry> entries;
    // The newest section's trailer (a stream's dictionary for a cross-reference stream).
    const PdfDictionary* trailer = nullptr;
    CrossReferenceKind kind = CrossReferenceKind::Table;
};

// `header` is where the %PDF- header begins; lenient reading also tries offsets counted from
// it. Cross-reference streams are parsed through `objects`, which keeps them.
Result<CrossReferenceData, LoadError> read_cross_reference(ObjectLoader& objects, std::size_t header);

}  // namespace karvel::pdf::internal
