// The rules on what the annotation inspector records, for PDF/A and for PDF/UA-1.
#pragma once

#include <optional>
#include <string>

#include "karvel/core/validation_profile.hpp"
#include "karvel/engine/validation_failures.hpp"
#include "karvel/interactive/annotations.hpp"

namespace karvel {

// Subtypes, opacity (part 1), flags, required flags and appearances (parts 2 and 3),
// appearance entries, button and other normal appearances, then annotation colours (part 1,
// unless the output colour space is exactly "RGB ").
void validate_annotations(const std::optional<std::string>& output_color_space,
                          ValidationProfile profile, const AnnotationSummary& annotations,
                          ValidationFailures& failures);

// Annot and Link tags, link descriptions, alternate text, trap nets, printer marks and page
// tab order.
void validate_pdfua_annotations(const AnnotationSummary& annotations,
                                ValidationFailures& failures);

}  // namespace karvel
