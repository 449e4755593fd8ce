// Loading the input through the object-model parser: a fixed sequence of strict and lenient
// attempts, some on a copy of the input with the defects repaired that the parser would
// refuse. `PdfDocument::prepare_for_validation` (model.hpp) is the whole road from bytes to a
// preparation; these are its steps.
#pragma once

#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// Parses the input after refusing more objects than `max_object_count` (from `raw_scan`).
// When every attempt fails, the error is that of a strict attempt on the input, never that of a
// lenient attempt or of one on the repaired copy. The document views `bytes` (or owns the
// repaired copy it was read from): they must outlive it.
Result<pdf::ParsedDocument, PdfError> load_document(std::string_view bytes,
                                                    const RawScanIndex& raw_scan,
                                                    const SafetyLimits& limits);

// The trailer has an /Encrypt entry that is not null: the parser could not decrypt the objects.
bool encryption_status(const pdf::ParsedDocument& document) noexcept;

}  // namespace karvel
