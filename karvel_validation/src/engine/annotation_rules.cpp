/*
 * Maps the annotation summary to failures: validate_annotations for PDF/A, choosing per rule the
 * part-1 list or the parts 2 and 3 list, and validate_pdfua_annotations for PDF/UA. Each row pairs
 * a findings list with a rule identifier, and aggregate_each reports the rows in order. The shared
 * empty list NONE stands in for a rule the current part does not apply. The annotation colour rule
 * is checked last, only for part 1 and only without an RGB output colour space.
 */
#include "karvel/engine/annotation_rules.hpp"

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace karvel {
namespace {

using Rule = AggregatedRule;

// Empty list pointed at by rows a part does not apply, so every part uses the same eight-row
// table.
const std::vector<RuleFailure> NONE;

}  // namespace

void validate_annotations(const std::optional<std::string>& output_color_space,
                          ValidationProfile profile, const AnnotationSummary& annotations,
                          ValidationFailures& failures) {
    // True for every profile that is not PDF/A-2 or 3, including profiles with no PDF/A part.
    const bool part_1 = !profile.is_pdfa_2_or_3();
    const AnnotationSummary& a = annotations;
    const std::array<Rule, 8> rules = {{
        {part_1 ? &a.invalid_subtypes : &a.invalid_subtypes_pdfa2,
         "PDFA1B-ANNOTATION-SUBTYPE-001"},
        {part_1 ? &a.invalid_opacities : &NONE, "PDFA1B-ANNOTATION-OPACITY-001"},
        {part_1 ? &a.invalid_flags : &a.invalid_flags_pdfa2, "PDFA1B-ANNOTATION-FLAGS-001"},
        {part_1 ? &NONE : &a.missing_flags_pdfa2, "PDFA1B-ANNOTATION-FLAGS-PRESENT-001"},
        {part_1 ? &NONE : &a.missing_appearances_pdfa2, "PDFA1B-ANNOTATION-AP-REQUIRED-001"},
        {&a.invalid_appearance_entries, "PDFA1B-ANNOTATION-AP-ENTRIES-001"},
        {&a.invalid_button_appearances, "PDFA1B-WIDGET-BUTTON-APPEARANCE-001"},
        {&a.invalid_other_appearances, "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001"},
    }};
    aggregate_each(rules, failures);
    // Colours are device RGB, which only an RGB output intent makes unambiguous.
    if (part_1 && output_color_space != "RGB ") {
        aggregate_failures(a.color_uses, "PDFA1B-ANNOTATION-COLOR-001", failures);
    }
}

void validate_pdfua_annotations(const AnnotationSummary& annotations,
                                ValidationFailures& failures) {
    const AnnotationSummary& a = annotations;
    const std::array<Rule, 7> rules = {{
        {&a.annotations_not_nested_in_annot, "PDFUA1-ANNOTATION-ANNOT-TAG-001"},
        {&a.links_not_nested_in_link, "PDFUA1-LINK-LINK-TAG-001"},
        {&a.links_missing_contents, "PDFUA1-LINK-CONTENTS-001"},
        {&a.annotations_missing_contents_or_alt, "PDFUA1-ANNOTATION-CONTENTS-ALT-001"},
        {&a.trapnet_annotations, "PDFUA1-TRAPNET-ANNOTATION-001"},
        {&a.printer_mark_annotations, "PDFUA1-PRINTER-MARK-ARTIFACT-001"},
        {&a.pages_missing_tabs, "PDFUA1-PAGE-TABS-001"},
    }};
    aggregate_each(rules, failures);
}

}  // namespace karvel
