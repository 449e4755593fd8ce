// The fonts inspector's findings: one list per kind of defect, with separate lists where
// PDF/A-1, PDF/A-2/3 and PDF/UA-1 judge a font differently.
#pragma once

#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel {

struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> invalid_types;
    // Read by the engine; no check fills it yet.
    std::vector<RuleFailure> invalid_subtypes;
    std::vector<RuleFailure> invalid_base_fonts;
    std::vector<RuleFailure> invalid_first_chars;
    std::vector<RuleFailure> invalid_last_chars;
    std::vector<RuleFailure> invalid_widths;
    std::vector<RuleFailure> invalid_font_file_subtypes;
    std::vector<RuleFailure> invalid_font_file_subtypes_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfua1;
    std::vector<RuleFailure> invalid_cid_to_gid_maps;
    std::vector<RuleFailure> invalid_cid_to_gid_maps_pdfa2;
    std::vector<RuleFailure> unembedded_cmaps;
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    std::vector<RuleFailure> invalid_cmap_wmodes;
    std::vector<RuleFailure> invalid_cmap_cids;
    std::vector<RuleFailure> invalid_cmap_references;
    // Every embedded CMap of the document, filled even when font details are not needed.
    std::vector<RuleFailure> oversized_cmap_cids;
    std::vector<RuleFailure> invalid_type1_subset_charsets;
    std::vector<RuleFailure> invalid_type1_charsets_pdfua1;
    std::vector<RuleFailure> invalid_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfua1;
    std::vector<RuleFailure> missing_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfa2;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfua1;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps_pdfa2;
    std::vector<RuleFailure> invalid_unicode_mappings;
    // Equal copies of the invalid_unicode_mappings findings of Type 3 fonts that their glyph
    // names exempt; they only take findings away from that list for some profiles.
    std::vector<RuleFailure> unicode_mapping_type3_exemptions;
    std::vector<RuleFailure> invalid_unicode_values;
    std::vector<RuleFailure> invalid_unicode_values_pdfua1;
    std::vector<RuleFailure> unicode_pua_without_actual_text;
    std::vector<RuleFailure> notdef_glyphs;
    std::vector<RuleFailure> notdef_glyphs_pdfua1;
    std::vector<RuleFailure> missing_truetype_glyphs;
    std::vector<RuleFailure> missing_type1_glyphs;
    std::vector<RuleFailure> inconsistent_truetype_widths;
    // A copy of the content executor's list of the same name.
    std::vector<RuleFailure> excessive_graphics_state_nesting;

    friend bool operator==(const FontEmbeddingSummary&, const FontEmbeddingSummary&) = default;
};

}  // namespace karvel
