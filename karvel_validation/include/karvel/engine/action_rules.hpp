// The rules on what the action inspector records: actions of widgets, action types, named
// actions, additional actions, file specifications that embed files, and media clips. Each
// family only appends to the run's failures; the dispatcher decides when each runs.
#pragma once

#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"
#include "karvel/interactive/actions.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {

// Widgets with actions, action types, named actions, and the /AA of fields, the catalog and
// (parts 2 and 3) pages. Part 1 reports widget /A and /AA under two rules, parts 2 and 3 under
// one.
void validate_actions(ValidationProfile profile, const ActionSummary& actions,
                      ValidationFailures& failures);

// Part 1: file specifications that embed a file, those of the EmbeddedFiles name tree first.
void validate_pdf_specifications(ValidationProfile profile,
                                 const DocumentFeatureSummary& features,
                                 const ActionSummary& actions, ValidationFailures& failures);

// PDF/UA-1: media clips of rendition actions without /CT, and without a correct /Alt.
void validate_pdfua_media_clips(const ActionSummary& actions, ValidationFailures& failures);

}  // namespace karvel
