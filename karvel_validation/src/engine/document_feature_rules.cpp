/*
 * Maps the document feature summary, with some action, content, annotation and form findings, to
 * PDF/A and PDF/UA failures. Most rules are rows of constexpr tables pairing a summary member
 * pointer with a rule identifier, reported in row order by aggregate_rules. Single-condition
 * checks push one failure through push_single, taking their object from either so a missing
 * specific object falls back to the catalog. The order of tables and calls is the order of the
 * reported failures, and several PDF/UA rules reuse the PDF/A messages and lists.
 */
#include "karvel/engine/document_feature_rules.hpp"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace karvel {
namespace {

using Findings = std::vector<RuleFailure> DocumentFeatureSummary::*;

// Naming the list as a member pointer lets one constexpr table serve any DocumentFeatureSummary
// value.
struct AggregatedRule {
    Findings findings;
    std::string_view rule_id;
};

void aggregate_rules(std::span<const AggregatedRule> rules, const DocumentFeatureSummary& features,
                     ValidationFailures& failures) {
    for (const AggregatedRule& rule : rules) {
        // features.*rule.findings reads the member the row names from this summary.
        aggregate_failures(features.*rule.findings, rule.rule_id, failures);
    }
}

// One failure for one failed check.
void push_single(std::string_view rule_id, std::string_view message,
                 std::optional<PdfObjectId> object_id, ValidationFailures& failures) {
    failures.push(failure(rule_id, std::string(message), object_id, FailureCategory::Conformance));
}

// Example: an absent MarkInfo identity and catalog 1 0 give 1 0; both absent give no object.
std::optional<PdfObjectId> either(std::optional<PdfObjectId> first,
                                  std::optional<PdfObjectId> second) noexcept {
    return first ? first : second;
}

// Two lists reported as one, in this order.
void aggregate_joined(std::span<const RuleFailure> first, std::span<const RuleFailure> second,
                      std::string_view rule_id, ValidationFailures& failures) {
    // When one list is empty the other is reported directly, with no copy; otherwise both are
    // copied into one vector, first before second, and reported as a single aggregate.
    if (second.empty()) return aggregate_failures(first, rule_id, failures);
    if (first.empty()) return aggregate_failures(second, rule_id, failures);
    std::vector<RuleFailure> joined(first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    aggregate_failures(joined, rule_id, failures);
}

// These messages are shared by the PDF/A-1a and PDF/UA structure tree rules.
constexpr std::string_view STRUCT_TREE_ROOT_MESSAGE =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";
constexpr std::string_view ROLE_MAP_CYCLE_MESSAGE =
    "the StructTreeRoot RoleMap must not contain a circular mapping";
constexpr std::string_view UNMAPPED_TYPE_MESSAGE =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
constexpr std::string_view STANDARD_REMAP_MESSAGE =
    "a standard structure type must not be remapped";

// Parts 2 and 3, before the file specifications.
constexpr AggregatedRule PDFA_DOCUMENT_RULES[] = {
    {&DocumentFeatureSummary::invalid_page_boundaries, "PDFA1B-PAGE-BOUNDARY-001"},
    {&DocumentFeatureSummary::pages_with_pres_steps, "PDFA1B-PRES-STEPS-001"},
    {&DocumentFeatureSummary::catalog_with_requirements, "PDFA1B-CATALOG-REQUIREMENTS-001"},
    {&DocumentFeatureSummary::catalog_with_alternate_presentations,
     "PDFA1B-ALTERNATE-PRESENTATIONS-001"},
    {&DocumentFeatureSummary::catalog_with_needs_rendering, "PDFA1B-CATALOG-NEEDS-RENDERING-001"},
    {&DocumentFeatureSummary::permissions_with_invalid_keys, "PDFA1B-PERMS-ENTRIES-001"},
    {&DocumentFeatureSummary::acro_forms_with_xfa, "PDFA1B-ACROFORM-XFA-001"},
    {&DocumentFeatureSummary::optional_content_missing_names, "PDFA1B-OPTIONAL-CONTENT-NAME-001"},
    {&DocumentFeatureSummary::optional_content_duplicate_names,
     "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001"},
    {&DocumentFeatureSummary::optional_content_invalid_orders,
     "PDFA1B-OPTIONAL-CONTENT-ORDER-001"},
    {&DocumentFeatureSummary::optional_content_as_entries, "PDFA1B-OPTIONAL-CONTENT-AS-001"},
    {&DocumentFeatureSummary::signature_refs_with_digest_keys, "PDFA1B-SIGNATURE-REFERENCE-001"},
};

// Part 3 file rules, chosen only when the part is exactly 3.
constexpr AggregatedRule PART_3_FILE_RULES[] = {
    {&DocumentFeatureSummary::embedded_files_with_invalid_mime, "PDFA1B-EMBEDDED-FILE-MIME-001"},
    {&DocumentFeatureSummary::file_specs_missing_af_relationship,
     "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001"},
    {&DocumentFeatureSummary::file_specs_not_associated, "PDFA1B-FILE-SPEC-ASSOCIATION-001"},
};

// Used for every PDF/A part other than 1 and 3.
constexpr AggregatedRule PART_2_FILE_RULES[] = {
    {&DocumentFeatureSummary::embedded_files_not_pdfa, "PDFA1B-EMBEDDED-FILE-PDFA-001"},
};

// The structure rows before the file specifications, and those after them.
constexpr AggregatedRule PDFUA_STRUCTURE_RULES[] = {
    {&DocumentFeatureSummary::structure_elements_missing_parent,
     "PDFUA1-STRUCT-ELEMENT-PARENT-001"},
    {&DocumentFeatureSummary::form_elements_without_role_with_invalid_children,
     "PDFUA1-FORM-CHILDREN-001"},
    {&DocumentFeatureSummary::toci_elements_not_contained_in_toc, "PDFUA1-TOCI-PARENT-001"},
    {&DocumentFeatureSummary::tr_elements_not_contained_in_table_section, "PDFUA1-TR-PARENT-001"},
    {&DocumentFeatureSummary::li_elements_not_contained_in_list, "PDFUA1-LI-PARENT-001"},
    {&DocumentFeatureSummary::lbody_elements_not_contained_in_li, "PDFUA1-LBODY-PARENT-001"},
    {&DocumentFeatureSummary::thead_elements_not_contained_in_table, "PDFUA1-THEAD-PARENT-001"},
    {&DocumentFeatureSummary::tbody_elements_not_contained_in_table, "PDFUA1-TBODY-PARENT-001"},
    {&DocumentFeatureSummary::tfoot_elements_not_contained_in_table, "PDFUA1-TFOOT-PARENT-001"},
    {&DocumentFeatureSummary::th_elements_not_contained_in_tr, "PDFUA1-TH-PARENT-001"},
    {&DocumentFeatureSummary::td_elements_not_contained_in_tr, "PDFUA1-TD-PARENT-001"},
    {&DocumentFeatureSummary::tr_elements_with_invalid_children, "PDFUA1-TR-KIDS-001"},
    {&DocumentFeatureSummary::toc_elements_with_invalid_children, "PDFUA1-TOC-KIDS-001"},
    {&DocumentFeatureSummary::toc_elements_with_caption_not_first, "PDFUA1-TOC-CAPTION-001"},
    {&DocumentFeatureSummary::list_elements_with_caption_not_first, "PDFUA1-L-CAPTION-001"},
    {&DocumentFeatureSummary::list_elements_with_invalid_children, "PDFUA1-L-KIDS-001"},
    {&DocumentFeatureSummary::list_items_with_invalid_children, "PDFUA1-LI-KIDS-001"},
    {&DocumentFeatureSummary::table_elements_with_invalid_children, "PDFUA1-TABLE-KIDS-001"},
    {&DocumentFeatureSummary::thead_elements_with_invalid_children, "PDFUA1-THEAD-KIDS-001"},
    {&DocumentFeatureSummary::tbody_elements_with_invalid_children, "PDFUA1-TBODY-KIDS-001"},
    {&DocumentFeatureSummary::tfoot_elements_with_invalid_children, "PDFUA1-TFOOT-KIDS-001"},
    {&DocumentFeatureSummary::table_elements_with_multiple_captions,
     "PDFUA1-TABLE-CAPTION-COUNT-001"},
    {&DocumentFeatureSummary::table_elements_with_caption_not_first_or_last,
     "PDFUA1-TABLE-CAPTION-POSITION-001"},
    {&DocumentFeatureSummary::table_elements_with_multiple_theads,
     "PDFUA1-TABLE-THEAD-COUNT-001"},
    {&DocumentFeatureSummary::table_elements_with_multiple_tfoots,
     "PDFUA1-TABLE-TFOOT-COUNT-001"},
    {&DocumentFeatureSummary::table_elements_with_tfoot_without_tbody,
     "PDFUA1-TABLE-TFOOT-TBODY-001"},
    {&DocumentFeatureSummary::table_elements_with_thead_without_tbody,
     "PDFUA1-TABLE-THEAD-TBODY-001"},
    {&DocumentFeatureSummary::table_elements_with_unequal_column_row_spans,
     "PDFUA1-TABLE-COLUMN-ROWSPAN-001"},
    {&DocumentFeatureSummary::table_elements_with_unequal_row_column_spans,
     "PDFUA1-TABLE-ROW-COLUMNSPAN-001"},
    {&DocumentFeatureSummary::table_cells_with_intersections,
     "PDFUA1-TABLE-CELL-INTERSECTION-001"},
    {&DocumentFeatureSummary::table_cells_with_undetermined_headers,
     "PDFUA1-TABLE-HEADERS-SCOPE-001"},
    {&DocumentFeatureSummary::table_cells_with_undefined_headers,
     "PDFUA1-TABLE-HEADERS-UNDEFINED-001"},
    {&DocumentFeatureSummary::figure_elements_missing_alternative_text,
     "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"},
    {&DocumentFeatureSummary::formula_elements_missing_alternative_text,
     "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001"},
    {&DocumentFeatureSummary::note_elements_missing_id, "PDFUA1-NOTE-ID-001"},
    {&DocumentFeatureSummary::note_elements_with_duplicate_id, "PDFUA1-NOTE-ID-UNIQUE-001"},
    {&DocumentFeatureSummary::optional_content_missing_names, "PDFUA1-OPTIONAL-CONTENT-NAME-001"},
    {&DocumentFeatureSummary::optional_content_as_entries, "PDFUA1-OPTIONAL-CONTENT-AS-001"},
};

// Reported after the file specification rules in validate_pdfua_structure_tree.
constexpr AggregatedRule PDFUA_HEADING_RULES[] = {
    {&DocumentFeatureSummary::heading_elements_with_invalid_nesting,
     "PDFUA1-HEADING-NESTING-001"},
    {&DocumentFeatureSummary::structure_elements_with_multiple_h_children,
     "PDFUA1-HEADING-CHILD-COUNT-001"},
    {&DocumentFeatureSummary::heading_elements_with_h_in_presence_of_hn,
     "PDFUA1-HEADING-STRUCTURE-001"},
};

}  // namespace

void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                const ActionSummary& actions, ValidationFailures& failures) {
    // A profile with no PDF/A part gets none of these rules.
    const std::optional<std::uint8_t> part = profile.pdfa_part();
    if (!part) return;
    if (*part == 1) {
        // Part 1 forbids the features outright; the findings lists are for later parts.
        if (features.contains_embedded_files_name) {
            // Reported against the catalog; the failure carries no object when the catalog
            // identity is absent.
            push_single("PDFA1B-NAMES-EMBEDDED-FILES-001",
                        "the catalog Names dictionary contains an EmbeddedFiles entry",
                        features.catalog_id, failures);
        }
        if (features.contains_optional_content) {
            push_single("PDFA1B-OPTIONAL-CONTENT-001",
                        "the document catalog contains an OCProperties entry",
                        features.catalog_id, failures);
        }
        return;
    }
    // Order: document rows, both file-specification lists under one rule, then the part's file
    // rows.
    aggregate_rules(PDFA_DOCUMENT_RULES, features, failures);
    // The same rule twice: once for embedded-file specifications, once for those of actions.
    aggregate_failures(features.file_specs_missing_f_or_uf, "PDFA1B-FILE-SPEC-F-AND-UF-001",
                       failures);
    // Reported as a second aggregate under the same rule, not joined with the features list.
    aggregate_failures(actions.file_specs_missing_f_or_uf, "PDFA1B-FILE-SPEC-F-AND-UF-001",
                       failures);
    // Any part other than 3 that reaches here, normally 2, gets the part-2 file rules.
    if (*part == 3) {
        aggregate_rules(PART_3_FILE_RULES, features, failures);
    } else {
        aggregate_rules(PART_2_FILE_RULES, features, failures);
    }
}

void validate_mark_info(const DocumentFeatureSummary& features, std::string_view rule_id,
                        std::string_view message, ValidationFailures& failures) {
    // Passes only when MarkInfo is a dictionary and Marked compares equal to true; anything else
    // is one failure on MarkInfo or, failing that, the catalog.
    if (features.mark_info_is_dictionary && features.marked == true) return;
    push_single(rule_id, message, either(features.mark_info_object_id, features.catalog_id),
                failures);
}

void validate_structure_tree(const DocumentFeatureSummary& features,
                             ValidationFailures& failures) {
    // Prefers the structure tree root's identity, falling back to the catalog.
    const std::optional<PdfObjectId> root_or_catalog =
        either(features.struct_tree_root_object_id, features.catalog_id);
    // An absent or invalid root gives one failure, not two.
    if (!features.struct_tree_root_present || !features.struct_tree_root_valid) {
        push_single("PDFA1A-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT_MESSAGE, root_or_catalog,
                    failures);
    }
    if (features.struct_tree_role_map_has_cycle) {
        push_single("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", ROLE_MAP_CYCLE_MESSAGE,
                    root_or_catalog, failures);
    }
    if (features.struct_tree_has_unmapped_type) {
        push_single("PDFA1A-STRUCT-TREE-ROLE-MAP-001", UNMAPPED_TYPE_MESSAGE, root_or_catalog,
                    failures);
    }
    // Only the root names this one; a direct root leaves it without an object.
    if (features.struct_tree_role_map_has_standard_remap) {
        // Reported against the root alone, so a direct root or a missing root identity leaves the
        // failure without an object.
        push_single("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", STANDARD_REMAP_MESSAGE,
                    features.struct_tree_root_object_id, failures);
    }
}

void validate_pdfa_languages(ValidationProfile profile, const DocumentFeatureSummary& features,
                             const ContentExecutionSummary& content,
                             ValidationFailures& failures) {
    // Any profile whose part is not 1 uses the parts 2 and 3 lists.
    const bool part_1 = profile.pdfa_part() == 1;
    // Features and content are two separate aggregates under one rule, features first.
    aggregate_failures(part_1 ? features.language_failures : features.language_failures_pdfa23,
                       "PDFA1A-LANG-001", failures);
    aggregate_failures(part_1 ? content.language_failures : content.language_failures_pdfa23,
                       "PDFA1A-LANG-001", failures);
}

void validate_unicode_names(const UnicodeNameSummary& names,
                            const DocumentFeatureSummary& features,
                            ValidationFailures& failures) {
    // Joined so the names and structure-type findings appear as a single aggregate, names first.
    aggregate_joined(names.failures, features.invalid_unicode_structure_types,
                     "PDFA1B-UNICODE-NAME-001", failures);
}

void validate_pdfua_metadata_language(const PdfDocument& document,
                                      const DocumentFeatureSummary& features,
                                      ValidationFailures& failures) {
    // Fires only when XMP exists, has a language alternative without x-default, and the catalog
    // has no /Lang.
    if (!document.xmp || !document.xmp->lang_alt_without_x_default ||
        features.catalog_contains_lang) {
        return;
    }
    // Filed under the metadata category and against the XMP object, unlike the structure rules
    // here.
    failures.push(failure("PDFUA1-METADATA-LANGUAGE-001",
                          "natural language for document metadata must be determinable from an "
                          "x-default language alternative or the catalog /Lang",
                          document.xmp_object, FailureCategory::Metadata));
}

void validate_viewer_preferences(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures) {
    // Passes only when ViewerPreferences is a dictionary and DisplayDocTitle compares equal to
    // true.
    if (features.viewer_preferences_is_dictionary && features.display_doc_title == true) return;
    push_single("PDFUA1-VIEWER-PREFERENCES-001",
                "the document catalog ViewerPreferences dictionary must contain boolean "
                "/DisplayDocTitle true",
                either(features.viewer_preferences_object_id, features.catalog_id), failures);
}

void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures) {
    // Only a Suspects value equal to true is reported; false or absent pass.
    if (features.suspects != true) return;
    push_single("PDFUA1-SUSPECTS-001",
                "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
                either(features.mark_info_object_id, features.catalog_id), failures);
}

void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        std::string_view rule_id, std::string_view message,
                                        ValidationFailures& failures) {
    // Only presence is checked here; validity is left to validate_structure_tree.
    if (features.struct_tree_root_present) return;
    push_single(rule_id, message,
                either(features.struct_tree_root_object_id, features.catalog_id), failures);
}

void validate_pdfua_role_map(const DocumentFeatureSummary& features,
                             ValidationFailures& failures) {
    const std::optional<PdfObjectId> root_or_catalog =
        either(features.struct_tree_root_object_id, features.catalog_id);
    // Each flag is checked on its own, so up to three failures, all against the root or catalog,
    // unlike the PDF/A-1a standard-remap rule, which uses the root alone.
    const std::pair<bool, std::pair<std::string_view, std::string_view>> rows[] = {
        {features.struct_tree_role_map_has_cycle,
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", ROLE_MAP_CYCLE_MESSAGE}},
        {features.struct_tree_has_unmapped_type,
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-001", UNMAPPED_TYPE_MESSAGE}},
        {features.struct_tree_role_map_has_standard_remap,
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", STANDARD_REMAP_MESSAGE}},
    };
    for (const auto& [raised, rule] : rows) {
        if (raised) push_single(rule.first, rule.second, root_or_catalog, failures);
    }
}

void validate_pdfua_structure_tree(const DocumentFeatureSummary& features,
                                   const ActionSummary& actions, ValidationFailures& failures) {
    // Order: structure rows, the two F/UF lists as separate aggregates, then the heading rows.
    aggregate_rules(PDFUA_STRUCTURE_RULES, features, failures);
    aggregate_failures(features.file_specs_missing_or_empty_f_or_uf,
                       "PDFUA1-FILE-SPEC-F-AND-UF-001", failures);
    aggregate_failures(actions.file_specs_missing_or_empty_f_or_uf,
                       "PDFUA1-FILE-SPEC-F-AND-UF-001", failures);
    aggregate_rules(PDFUA_HEADING_RULES, features, failures);
}

void validate_pdfua_languages(const DocumentFeatureSummary& features,
                              const ContentExecutionSummary& content, const ActionSummary& actions,
                              const AnnotationSummary& annotations, const FormSummary& forms,
                              ValidationFailures& failures) {
    // Language tag failures are reported even when the catalog has /Lang; only the rows below
    // depend on it.
    aggregate_joined(features.language_failures_pdfua1, content.language_failures_pdfua1,
                     "PDFUA1-LANGUAGE-TAG-001", failures);
    // A catalog /Lang gives every text of the document a language.
    if (features.catalog_contains_lang) return;
    const std::pair<const std::vector<RuleFailure>*, std::string_view> rows[] = {
        {&actions.outline_entries, "PDFUA1-OUTLINE-LANGUAGE-001"},
        {&features.actual_text_language_failures, "PDFUA1-ACTUAL-TEXT-LANGUAGE-001"},
        {&features.alt_text_language_failures, "PDFUA1-ALT-TEXT-LANGUAGE-001"},
        {&features.expansion_text_language_failures, "PDFUA1-E-TEXT-LANGUAGE-001"},
        {&content.span_actual_text_language_failures, "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"},
        {&content.span_alt_text_language_failures, "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001"},
        {&content.span_expansion_text_language_failures, "PDFUA1-SPAN-E-TEXT-LANGUAGE-001"},
        {&content.text_language_failures, "PDFUA1-TEXT-LANGUAGE-001"},
        {&annotations.contents_language_failures, "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001"},
        {&forms.tu_language_failures, "PDFUA1-FORM-FIELD-TU-LANGUAGE-001"},
    };
    // Each row is one aggregate, in table order.
    for (const auto& [findings, rule_id] : rows) aggregate_failures(*findings, rule_id, failures);
}

}  // namespace karvel
