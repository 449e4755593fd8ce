// The fonts inspector's findings: one list per kind of defect, with separate lists where
// PDF/A-1, PDF/A-2/3 and PDF/UA-1 judge a font differently.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/inspection_need.hpp"
#include "karvel/document/resource_key.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> invalid_types;
    // Fonts in use whose /Subtype is missing or none of the seven font kinds.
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

namespace font_embedding {

// The fonts that content used (and the first descendant of each composite font): their
// dictionaries and whether a usable program is embedded. Without need for font details only
// the content executor's nesting findings are carried over. Limits exceeded and reference
// chains too deep are errors; everything else malformed is a finding or is skipped.
Result<FontEmbeddingSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                               const ContentExecutionSummary& content,
                                               const SafetyLimits& limits, InspectionNeed need);

// "{description} {detail}", under the font's object id.
RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description,
                         std::string_view detail);

// The key of a font reached through `object`: its object id, or "{context}/direct".
ResourceKey object_key(const pdf::PdfObject& object, std::string_view context);

// How findings name the first descendant of a composite font.
std::string describe_descendant(const pdf::PdfObject& object, std::string_view parent);

// /FontDescriptor, resolved, when it is a dictionary.
Result<const pdf::PdfDictionary*, PdfError> font_descriptor_dictionary(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& font,
    const SafetyLimits& limits);

// The first element of /DescendantFonts, resolved, when it is a dictionary.
Result<const pdf::PdfDictionary*, PdfError> first_descendant_dictionary(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& font,
    const SafetyLimits& limits);

// The descriptor holds a /FontFile, /FontFile2 or /FontFile3 stream with a usable program.
Result<bool, PdfError> font_is_embedded(const pdf::ParsedDocument& document,
                                        const pdf::PdfDictionary& font,
                                        const SafetyLimits& limits);

// Whether the stream under descriptor key `key` holds a program of the kind the key promises:
// a Type 1 program (plain or PFB), an sfnt font, or a CFF or OpenType font as /Subtype says.
// Decoded afresh, neither kept nor counted; only a decoded size over the cap is an error.
Result<bool, PdfError> valid_font_program(const pdf::ParsedDocument& document,
                                          std::string_view key, const pdf::PdfStream& stream,
                                          const SafetyLimits& limits);

}  // namespace font_embedding

}  // namespace karvel
