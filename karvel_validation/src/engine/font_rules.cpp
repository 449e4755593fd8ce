/*
 * Maps the finding lists of a FontEmbeddingSummary onto rule ids, for PDF/A and for PDF/UA-1. Each
 * validator builds a table of list-and-rule-id pairs and passes it, with the failure list, to
 * aggregate_each. For each rule the profile selects the part-1 list or the parts-2/3 list, and
 * rules that do not apply are given an empty list. Font embedding is reported on its own, as one
 * failure with a joined message and a check count. For PDF/UA, the TrueType and Type 1
 * missing-glyph lists are merged and sorted into one list before aggregating.
 */
#include "karvel/engine/font_rules.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace karvel {
namespace {

using Rule = AggregatedRule;

// A shared empty list for table rows whose rule takes no findings under part 1. It lives at
// namespace scope so the table can hold its address.
const std::vector<RuleFailure> NONE;

// Findings without an object id first, then by object id, then by description.
bool by_object_then_description(const RuleFailure& left, const RuleFailure& right) {
    // Two findings with equal ids, both ids missing, are ordered by description alone.
    if (left.object_id != right.object_id) {
        if (!left.object_id) return true;
        if (!right.object_id) return false;
        // For example, an id-less finding sorts before id 5, and id 5 sorts before id 9.
        return *left.object_id < *right.object_id;
    }
    return left.description < right.description;
}

}  // namespace

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& fonts,
                                ValidationFailures& failures) {
    // Every profile that is not part 2 or 3 takes the part-1 lists.
    const bool part_1 = !profile.is_pdfa_2_or_3();
    const FontEmbeddingSummary& f = fonts;
    // Each row pairs a pointer to a finding list with the rule id it is reported under. The
    // ternaries choose the part-1 or parts-2/3 variant of a list for the same rule id.
    const std::array<Rule, 23> rules = {{
        {&f.invalid_types, "PDFA1B-FONT-TYPE-001"},
        {&f.invalid_subtypes, "PDFA1B-FONT-SUBTYPE-001"},
        {&f.invalid_base_fonts, "PDFA1B-FONT-BASEFONT-001"},
        {&f.invalid_first_chars, "PDFA1B-FONT-FIRSTCHAR-001"},
        {&f.invalid_last_chars, "PDFA1B-FONT-LASTCHAR-001"},
        {&f.invalid_widths, "PDFA1B-FONT-WIDTHS-001"},
        {part_1 ? &f.invalid_font_file_subtypes : &f.invalid_font_file_subtypes_pdfa2,
         "PDFA1B-FONT-FILE-SUBTYPE-001"},
        {part_1 ? &f.incompatible_type0_system_info : &f.incompatible_type0_system_info_pdfa2,
         "PDFA1B-TYPE0-CID-SYSTEM-INFO-001"},
        {part_1 ? &f.invalid_cid_to_gid_maps : &f.invalid_cid_to_gid_maps_pdfa2,
         "PDFA1B-CIDTOGIDMAP-001"},
        {part_1 ? &NONE : &f.unembedded_cmaps, "PDFA1B-CMAP-EMBEDDING-001"},
        {&f.invalid_cmap_wmodes, "PDFA1B-CMAP-WMODE-001"},
        {&f.invalid_cmap_cids, "PDFA1B-CMAP-CID-RANGE-001"},
        {part_1 ? &NONE : &f.invalid_cmap_references, "PDFA1B-CMAP-REFERENCE-001"},
        {&f.oversized_cmap_cids, "PDFA1B-CMAP-MAX-CID-001"},
        {&f.invalid_type1_subset_charsets, "PDFA1B-TYPE1-SUBSET-CHARSET-001"},
        {&f.invalid_cid_subset_cidsets, "PDFA1B-CID-SUBSET-CIDSET-001"},
        {part_1 ? &f.invalid_nonsymbolic_truetype_encodings
                : &f.invalid_nonsymbolic_truetype_encodings_pdfa2,
         "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
        {&f.invalid_symbolic_truetype_encodings, "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001"},
        {part_1 ? &f.invalid_symbolic_truetype_cmaps : &f.invalid_symbolic_truetype_cmaps_pdfa2,
         "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001"},
        {&f.missing_truetype_glyphs, "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001"},
        {&f.missing_type1_glyphs, "PDFA1B-TYPE1-GLYPH-PRESENCE-001"},
        {&f.inconsistent_truetype_widths, "PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
        {&f.excessive_graphics_state_nesting, "PDFA1B-GRAPHICS-STATE-NESTING-001"},
    }};
    aggregate_each(rules, failures);
    // Parts 2 and 3 report non-symbolic TrueType cmaps under their own rule and stop here,
    // skipping the part-1 extras.
    if (!part_1) {
        aggregate_failures(f.invalid_nonsymbolic_truetype_cmaps,
                           "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", failures);
        return;
    }
    // Part 1 has no rule of its own on non-symbolic cmaps, and judges only predefined CMaps
    // for embedding.
    const std::array<Rule, 3> part_1_rules = {{
        {&f.missing_cid_subset_cidsets, "PDFA1B-CID-SUBSET-CIDSET-001"},
        {&f.invalid_nonsymbolic_truetype_cmaps, "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
        {&f.unembedded_predefined_cmaps, "PDFA1B-CMAP-EMBEDDING-001"},
    }};
    // These three rule ids also appear in the first table, so under part 1 each of them is fed
    // from two lists in two separate passes.
    aggregate_each(part_1_rules, failures);
}

void validate_font_embedding(const FontEmbeddingSummary& fonts, ValidationFailures& failures) {
    // With no findings nothing is pushed.
    if (fonts.failures.empty()) return;
    JoinedFailure joined = joined_failure(fonts.failures);
    // The check count is the number of findings, so three unembedded fonts yield one failure that
    // counts three checks.
    failures.push_with_check_count(
        failure("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for " + joined.message,
                joined.object_id, FailureCategory::Conformance),
        fonts.failures.size());
}

// Keeps each invalid Unicode mapping that does not compare equal to any Type 3 exemption, in its
// original order. Equal duplicates are all kept or all dropped together.
std::vector<RuleFailure> remove_type3_unicode_exemptions(const FontEmbeddingSummary& fonts) {
    std::vector<RuleFailure> kept;
    const std::vector<RuleFailure>& exempt = fonts.unicode_mapping_type3_exemptions;
    for (const RuleFailure& finding : fonts.invalid_unicode_mappings) {
        if (std::find(exempt.begin(), exempt.end(), finding) == exempt.end()) {
            kept.push_back(finding);
        }
    }
    return kept;
}

void validate_pdfua_fonts(const FontEmbeddingSummary& fonts, ValidationFailures& failures) {
    const FontEmbeddingSummary& f = fonts;
    // A copy, so the summary's own lists are not changed by the merge and sort.
    std::vector<RuleFailure> missing_glyphs = f.missing_truetype_glyphs;
    missing_glyphs.insert(missing_glyphs.end(), f.missing_type1_glyphs.begin(),
                          f.missing_type1_glyphs.end());
    // The stable sort keeps TrueType findings ahead of Type 1 findings that have the same id and
    // description.
    std::stable_sort(missing_glyphs.begin(), missing_glyphs.end(), by_object_then_description);
    // Under PDF/UA-1 every row is fixed; the PDF/UA variants and the parts-2/3 variants of some
    // lists are chosen directly, with no profile switch.
    const std::array<Rule, 17> rules = {{
        {&f.incompatible_type0_system_info_pdfua1, "PDFUA1-TYPE0-CID-SYSTEM-INFO-001"},
        {&f.failures, "PDFUA1-FONT-EMBEDDING-001"},
        {&f.invalid_type1_charsets_pdfua1, "PDFUA1-FONT-TYPE1-CHARSET-001"},
        {&f.invalid_cid_subset_cidsets_pdfua1, "PDFUA1-CID-SUBSET-CIDSET-001"},
        {&missing_glyphs, "PDFUA1-FONT-GLYPH-PRESENCE-001"},
        {&f.inconsistent_truetype_widths, "PDFUA1-FONT-GLYPH-WIDTH-001"},
        {&f.invalid_nonsymbolic_truetype_cmaps, "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001"},
        {&f.invalid_nonsymbolic_truetype_encodings_pdfua1,
         "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
        {&f.invalid_symbolic_truetype_encodings, "PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001"},
        {&f.invalid_symbolic_truetype_cmaps_pdfa2, "PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001"},
        {&f.invalid_unicode_mappings, "PDFUA1-FONT-UNICODE-MAPPING-001"},
        {&f.invalid_unicode_values_pdfua1, "PDFUA1-FONT-UNICODE-VALUE-001"},
        {&f.notdef_glyphs_pdfua1, "PDFUA1-NOTDEF-GLYPH-001"},
        {&f.invalid_cid_to_gid_maps_pdfa2, "PDFUA1-CIDTOGIDMAP-001"},
        {&f.unembedded_cmaps, "PDFUA1-CMAP-EMBEDDING-001"},
        {&f.invalid_cmap_wmodes, "PDFUA1-CMAP-WMODE-001"},
        {&f.invalid_cmap_references, "PDFUA1-CMAP-REFERENCE-001"},
    }};
    aggregate_each(rules, failures);
}

}  // namespace karvel
