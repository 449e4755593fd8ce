// The rules on what the form inspector records, for PDF/A and for PDF/UA-1.
#pragma once

#include "karvel/engine/validation_failures.hpp"
#include "karvel/interactive/forms.hpp"

namespace karvel {

// /NeedAppearances, then Widgets without an appearance dictionary; the same for every part.
void validate_forms(const FormSummary& forms, ValidationFailures& failures);

// Dynamic XFA; it comes before the annotation rows.
void validate_pdfua_dynamic_xfa(const FormSummary& forms, ValidationFailures& failures);

// Widget tooltips or alternate text, then Form tags; they come after the annotation rows.
void validate_pdfua_widgets(const FormSummary& forms, ValidationFailures& failures);

}  // namespace karvel
