/*
 * Turns the form findings of a FormSummary into rule failures: two PDF/A rows for the AcroForm and
 * widget appearances, and PDF/UA rows for dynamic XFA forms, field descriptions and widget
 * tagging. Each function just forwards one findings list per rule id to the aggregate helpers.
 */
#include "karvel/engine/form_rules.hpp"

#include <optional>

namespace karvel {

void validate_forms(const FormSummary& forms, ValidationFailures& failures) {
    aggregate_failures(forms.invalid_need_appearances, "PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                       failures);
    aggregate_failures(forms.widgets_without_appearances, "PDFA1B-WIDGET-APPEARANCE-001",
                       failures);
}

void validate_pdfua_dynamic_xfa(const FormSummary& forms, ValidationFailures& failures) {
    aggregate_failures(forms.dynamic_xfa_forms, "PDFUA1-DYNAMIC-XFA-001", failures);
}

void validate_pdfua_widgets(const FormSummary& forms, ValidationFailures& failures) {
    aggregate_failures_with_location(forms.widgets_missing_tu_or_alt,
                                     "PDFUA1-FORM-FIELD-TU-ALT-001", std::nullopt, failures);
    aggregate_failures_with_location(forms.widgets_not_nested_in_form,
                                     "PDFUA1-WIDGET-FORM-TAG-001", std::nullopt, failures);
}

}  // namespace karvel
