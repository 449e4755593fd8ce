// The check of one file specification: PDF/A-1 lets no file specification embed a file.
#pragma once

#include <optional>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::file_spec {

// "{context} contains an EF entry" when `value` (as written in its container) is, or leads to,
// a dictionary with /EF; the finding carries the id of `value` when it is a reference. A string
// or any other kind embeds nothing. Fails only on a reference chain beyond
// max_reference_depth.
Result<std::optional<RuleFailure>, PdfError> inspect(const pdf::ParsedDocument& document,
                                                     const pdf::PdfObject& value,
                                                     const SafetyLimits& limits,
                                                     std::string_view context);

}  // namespace karvel::file_spec
