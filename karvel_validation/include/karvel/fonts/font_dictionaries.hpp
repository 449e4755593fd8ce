// The entries every font dictionary needs: /Type, /BaseFont, the widths of simple fonts, and the
// /Subtype of the embedded font file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/fonts/font_embedding.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::font_embedding {

// The whole name, byte for byte: a subset prefix or another case is not a standard font.
bool is_standard_14_font(std::string_view name) noexcept;

struct EmbeddedFontSubtype {
    std::string subtype;
    // Allowed from PDF/A-2 on.
    bool open_type = false;

    friend bool operator==(const EmbeddedFontSubtype&, const EmbeddedFontSubtype&) = default;
};

// The first font-file stream whose /Subtype is neither Type1C nor CIDFontType0C.
Result<std::optional<EmbeddedFontSubtype>, PdfError> invalid_embedded_font_subtype(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& font,
    const SafetyLimits& limits);

// Adds the dictionary findings of one font (of the given /Subtype) to `findings`.
Result<void, PdfError> inspect_font_dictionary(const pdf::ParsedDocument& document,
                                               const pdf::PdfDictionary& font,
                                               std::optional<PdfObjectId> object_id,
                                               std::string_view description,
                                               std::string_view subtype,
                                               const SafetyLimits& limits,
                                               FontEmbeddingSummary& findings);

}  // namespace karvel::font_embedding
