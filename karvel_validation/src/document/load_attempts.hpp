// Which load attempt gave the document: for tests of the attempt sequence.
#pragma once

#include <cstdint>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::detail {

enum class LoadAttempt : std::uint8_t {
    // Nothing to repair.
    StrictInput,
    LenientInput,  // after the strict read failed on an object
    // A repaired copy exists; its strict read comes first.
    StrictRepaired,
    // The input has bytes before its header.
    LenientInputAfterLeadingBytes,
    StrictInputAfterLeadingBytes,
    // The header is at the start (or missing).
    StrictInputAfterRepaired,
    LenientInputAfterRepaired,  // after the strict read of the input failed on an object
    LenientRepaired,            // after that lenient read failed too
};

struct AttemptedLoad {
    pdf::ParsedDocument document;
    LoadAttempt attempt;
};

Result<AttemptedLoad, PdfError> load_document_attempts(std::string_view bytes,
                                                       const RawScanIndex& raw_scan,
                                                       const SafetyLimits& limits);

}  // namespace karvel::detail
