// The PDF/UA-1 rules on content tagging, from what content execution records.
#pragma once

#include "karvel/content/content_support.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

// Artifacts and tagged content nested in each other, untagged content, and Forms with MCIDs
// that more than one place invokes.
void validate_pdfua_content_tagging(const ContentExecutionSummary& content,
                                    ValidationFailures& failures);

}  // namespace karvel
