/*
 * Turns the action findings collected elsewhere into validation failures, one aggregate per rule,
 * picking the lists by PDF/A part. Part 1 reports widget actions and widget additional actions
 * under two rules and checks file specifications with embedded files. Any other profile reports
 * both widget lists under one rule and adds the part-2 action-type list and page additional
 * actions. validate_pdfua_media_clips applies the two media clip rules with no profile check.
 */
#include "karvel/engine/action_rules.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace karvel {

void validate_actions(ValidationProfile profile, const ActionSummary& actions,
                      ValidationFailures& failures) {
    // pdfa_part() == 1 is false for a profile with no PDF/A part, so such a profile takes the
    // later-part branch.
    const bool part_1 = profile.pdfa_part() == 1;
    if (part_1) {
        aggregate_failures(actions.widgets_with_actions, "PDFA1B-WIDGET-ACTION-001", failures);
        aggregate_failures(actions.widgets_with_additional_actions,
                           "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", failures);
    } else {
        aggregate_joined(actions.widgets_with_actions, actions.widgets_with_additional_actions,
                         "PDFA1B-WIDGET-ACTION-001", failures);
    }
    // Empty list, so on part 1 the page additional-actions row reports nothing while the table
    // keeps one row per rule.
    static const std::vector<RuleFailure> NONE;
    const std::pair<const std::vector<RuleFailure>*, std::string_view> rows[] = {
        {part_1 ? &actions.invalid_action_types : &actions.invalid_action_types_pdfa2,
         "PDFA1B-ACTION-TYPE-001"},
        {&actions.invalid_named_actions, "PDFA1B-NAMED-ACTION-001"},
        {&actions.fields_with_additional_actions, "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001"},
        {&actions.catalog_with_additional_actions, "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001"},
        {part_1 ? &NONE : &actions.pages_with_additional_actions,
         "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001"},
    };
    // Rows are reported in table order, which sets the order of these failures after the widget
    // rules.
    for (const auto& [findings, rule_id] : rows) aggregate_failures(*findings, rule_id, failures);
}

void validate_pdf_specifications(ValidationProfile profile,
                                 const DocumentFeatureSummary& features,
                                 const ActionSummary& actions, ValidationFailures& failures) {
    // Returns for every profile whose part is not 1, including one with no PDF/A part.
    if (profile.pdfa_part() != 1) return;
    aggregate_joined(features.file_specs_with_embedded_files,
                     actions.file_specs_with_embedded_files, "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001",
                     failures);
}

void validate_pdfua_media_clips(const ActionSummary& actions, ValidationFailures& failures) {
    aggregate_failures(actions.media_clips_missing_ct, "PDFUA1-MEDIA-CLIP-CT-001", failures);
    aggregate_failures(actions.media_clips_missing_alt, "PDFUA1-MEDIA-CLIP-ALT-001", failures);
}

}  // namespace karvel
