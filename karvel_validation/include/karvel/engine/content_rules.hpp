// The rules on what content execution and the graphics-state inspector record: the graphics,
// transparency, halftone and content rows of PDF/A, and content tagging of PDF/UA-1.
#pragma once

#include <optional>
#include <string>

#include "karvel/content/content_support.hpp"
#include "karvel/content/graphics.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

// Graphics states, transparency, halftones, then what content used: ICCBased CMYK overprint,
// inherited resources, undefined operators and the inline-image flags. `output_color_space`
// is the PDF/A output intent's, when there is one.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures);

// Artifacts and tagged content nested in each other, untagged content, and Forms with MCIDs
// that more than one place invokes.
void validate_pdfua_content_tagging(const ContentExecutionSummary& content,
                                    ValidationFailures& failures);

}  // namespace karvel
