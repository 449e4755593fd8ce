/*
 * Checks one font dictionary for structural problems and records each problem as a RuleFailure in
 * the matching list of a FontEmbeddingSummary. inspect_font_dictionary reads /Type and /BaseFont.
 * For the kinds checks_widths selects, it also reads /FirstChar, /LastChar and /Widths. It then
 * asks invalid_embedded_font_subtype about the descriptor's embedded font files. Every lookup
 * resolves references no deeper than max_reference_depth. A resolution error aborts the inspection
 * and is returned, and failures already pushed stay in the summary.
 */
#include "karvel/fonts/font_dictionaries.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::font_embedding {
namespace {

// Names are compared exactly, so any name with extra characters, such as a prefix, is not treated
// as a standard font.
constexpr std::array<std::string_view, 14> STANDARD_14_FONTS = {
    "Times-Roman",  "Times-Bold",           "Times-Italic",   "Times-BoldItalic",
    "Helvetica",    "Helvetica-Bold",       "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",      "Courier-Bold",         "Courier-Oblique", "Courier-BoldOblique",
    "Symbol",       "ZapfDingbats",
};

constexpr std::array<std::string_view, 3> FONT_FILE_KEYS = {"FontFile", "FontFile2",
                                                            "FontFile3"};

// Widths are checked for simple fonts, except the standard fonts whose metrics readers carry.
bool checks_widths(std::string_view subtype, std::optional<std::string_view> base_font) {
    // A Type1 or MMType1 font without /BaseFont is still checked, because no standard font can be
    // recognised. Type0, CIDFontType0 and CIDFontType2 return false and are never width-checked.
    if (subtype == "Type1" || subtype == "MMType1") {
        return !base_font || !is_standard_14_font(*base_font);
    }
    return subtype == "TrueType" || subtype == "Type3";
}

// Passes only the reference-depth limit on to resolved_integer.
Result<std::optional<std::int64_t>, PdfError> integer_entry(const pdf::ParsedDocument& document,
                                                            const pdf::PdfDictionary& font,
                                                            std::string_view key,
                                                            const SafetyLimits& limits) {
    return resolved_integer(document, font, key, limits.max_reference_depth);
}

// The array must hold exactly LastChar - FirstChar + 1 entries. For example, FirstChar 32 and
// LastChar 126 need 95 widths. LastChar = FirstChar - 1 expects an empty array. A lower LastChar,
// or a difference that overflows int64, fails instead of wrapping.
bool widths_match(std::optional<std::int64_t> first, std::optional<std::int64_t> last,
                  const pdf::PdfObject* widths) {
    // A missing /FirstChar or /LastChar also makes the widths check fail, so such a font is
    // reported in both lists.
    if (!first || !last || widths == nullptr || !widths->is_array()) return false;
    std::int64_t expected = 0;
    if (__builtin_sub_overflow(*last, *first, &expected) ||
        __builtin_add_overflow(expected, std::int64_t{1}, &expected) || expected < 0) {
        return false;
    }
    // expected is non-negative here, so the conversion to unsigned keeps its value.
    return widths->array_items().size() == std::uint64_t(expected);
}

}  // namespace

bool is_standard_14_font(std::string_view name) noexcept {
    return std::find(STANDARD_14_FONTS.begin(), STANDARD_14_FONTS.end(), name) !=
           STANDARD_14_FONTS.end();
}

// Walks FontFile, FontFile2 and FontFile3 in that order and returns the first stream whose
// /Subtype is present and is neither Type1C nor CIDFontType0C. The result is empty when there is
// no descriptor, no stream file, or only accepted or absent subtypes.
Result<std::optional<EmbeddedFontSubtype>, PdfError> invalid_embedded_font_subtype(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& font,
    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* descriptor,
                      font_descriptor_dictionary(document, font, limits));
    if (descriptor == nullptr) return std::optional<EmbeddedFontSubtype>();
    for (const std::string_view key : FONT_FILE_KEYS) {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* file,
                          resolved_entry(document, *descriptor, key, limits.max_reference_depth));
        if (file == nullptr || !file->is_stream()) continue;
        KARVEL_TRY_ASSIGN(const std::optional<std::string_view> subtype,
                          resolved_name(document, file->stream_value().dictionary(), "Subtype",
                                        limits.max_reference_depth));
        // Non-stream entries and streams without /Subtype are passed over here rather than
        // reported.
        if (!subtype || *subtype == "Type1C" || *subtype == "CIDFontType0C") continue;
        // open_type lets the caller report an OpenType file in the general list but leave it out
        // of the pdfa2 list.
        return std::optional<EmbeddedFontSubtype>(
            EmbeddedFontSubtype{utf8_lossy(*subtype), *subtype == "OpenType"});
    }
    return std::optional<EmbeddedFontSubtype>();
}

Result<void, PdfError> inspect_font_dictionary(const pdf::ParsedDocument& document,
                                               const pdf::PdfDictionary& font,
                                               std::optional<PdfObjectId> object_id,
                                               std::string_view description,
                                               std::string_view subtype,
                                               const SafetyLimits& limits,
                                               FontEmbeddingSummary& findings) {
    const std::size_t depth = limits.max_reference_depth;
    // Every failure in this inspection carries the same object id and description; only the list
    // and the detail change.
    const auto push = [&](std::vector<RuleFailure>& list, std::string_view detail) {
        list.push_back(font_failure(object_id, description, detail));
    };

    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> type,
                      resolved_name(document, font, "Type", depth));
    // Comparing the optional with "Font" makes a missing /Type unequal too, so an absent /Type is
    // reported as well.
    if (type != "Font") push(findings.invalid_types, "has a missing or invalid /Type instead of /Font");

    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> base_font,
                      resolved_name(document, font, "BaseFont", depth));
    // Only Type3 fonts may lack /BaseFont; every other subtype must name one.
    if (subtype != "Type3" && !base_font) {
        push(findings.invalid_base_fonts, "has a missing or invalid /BaseFont");
    }

    if (checks_widths(subtype, base_font)) {
        KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> first,
                          integer_entry(document, font, "FirstChar", limits));
        KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> last,
                          integer_entry(document, font, "LastChar", limits));
        if (!first) push(findings.invalid_first_chars, "has a missing or invalid /FirstChar");
        if (!last) push(findings.invalid_last_chars, "has a missing or invalid /LastChar");
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* widths,
                          resolved_entry(document, font, "Widths", depth));
        if (!widths_match(first, last, widths)) {
            push(findings.invalid_widths,
                 "has a missing /Widths array or a size different from /LastChar - /FirstChar "
                 "+ 1");
        }
    }

    KARVEL_TRY_ASSIGN(const std::optional<EmbeddedFontSubtype> file_subtype,
                      invalid_embedded_font_subtype(document, font, limits));
    if (file_subtype) {
        const std::string detail = "uses unsupported embedded font subtype /" + file_subtype->subtype;
        push(findings.invalid_font_file_subtypes, detail);
        // Each unsupported file goes into the general list. It goes into the pdfa2 list too unless
        // its subtype is OpenType.
        if (!file_subtype->open_type) push(findings.invalid_font_file_subtypes_pdfa2, detail);
    }
    return {};
}

}  // namespace karvel::font_embedding
