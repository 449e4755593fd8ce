// CMaps as the document holds them: what a CMap dictionary or stream says it builds on.
#pragma once

#include <optional>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// The name of the CMap that /UseCMap names: a name as written, or the /CMapName of the CMap
// dictionary or stream it resolves to. Nothing when absent or of another kind; resolution
// errors are returned.
Result<std::optional<std::string_view>, PdfError> resolved_cmap_reference_name(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& cmap, const SafetyLimits& limits);

}  // namespace karvel
