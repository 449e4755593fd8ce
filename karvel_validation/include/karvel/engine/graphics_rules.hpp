// The rules on what the XObject and graphics-state inspectors record: images, Forms and
// PostScript XObjects, JPEG 2000 data, graphics states, transparency and halftones. Each family
// only appends to the run's failures; the dispatcher decides when each runs.
#pragma once

#include <optional>
#include <string>

#include "karvel/content/content_support.hpp"
#include "karvel/content/graphics.hpp"
#include "karvel/content/xobject.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

// Part 1 reports a Form's /OPI under the OPI rule, parts 2 and 3 under the PostScript rule;
// the JPEG 2000 rules are those of parts 2 and 3.
void validate_xobjects(ValidationProfile profile, const XObjectSummary& xobjects,
                       ValidationFailures& failures);

// Graphics states, transparency and halftones. Transparency without a blending colour space
// fails only when there is no output colour space.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures);

// PDF/UA-1: Form XObjects with /Ref.
void validate_pdfua_form_reference(const XObjectSummary& xobjects, ValidationFailures& failures);

}  // namespace karvel
