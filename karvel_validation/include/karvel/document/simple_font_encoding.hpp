// Shown bytes of simple fonts (Type 1, TrueType, Type 3) as glyph names, the way the font's
// /Encoding says, and the small pieces of shown-text handling that content and font checks share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/font_encodings.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// A simple font's encoding as far as its dictionary declares it. It never falls back on the
// font program's built-in encoding or on StandardEncoding: a code neither part names has no
// glyph name here.
struct SimpleFontEncoding {
    std::optional<PredefinedEncoding> base;
    // From /Differences; names are UTF-8 (invalid bytes replaced).
    std::map<std::uint8_t, std::string> differences;

    std::optional<std::string> glyph_name(std::uint8_t code) const;
};

// Reads /Encoding (a name, or a dictionary with /BaseEncoding and /Differences) of a simple font.
// Malformed values give no information; only reference resolution fails.
Result<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::ParsedDocument& document,
                                                          const pdf::PdfDictionary& font,
                                                          const SafetyLimits& limits);

// The distinct glyph names of `shown` under the font's encoding, in ascending byte order; codes
// without a name are left out.
Result<std::vector<std::string>, PdfError> type3_glyph_names(const pdf::ParsedDocument& document,
                                                             const pdf::PdfDictionary& font,
                                                             std::string_view shown,
                                                             const SafetyLimits& limits);

// Appends the bytes one text-showing operator (Tj, TJ, ' or ") shows: every string operand,
// strings inside arrays included, in order. Nesting of operand arrays is bounded by the
// content parser.
void collect_shown_text_bytes(std::span<const pdf::PdfObject> operands, std::string& bytes);

// The name belongs to the Symbol font's own glyph set (shared Latin names such as "space"
// included, digits and common punctuation not).
bool is_symbol_glyph_name(std::string_view name) noexcept;

}  // namespace karvel
