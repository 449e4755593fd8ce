// The four predefined single-byte encodings of simple fonts, as glyph-name tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace karvel {

enum class PredefinedEncoding : std::uint8_t {
    Standard = 0,
    MacRoman = 1,
    MacExpert = 2,
    WinAnsi = 3,
};

// The encoding a font's /Encoding or /BaseEncoding name selects. StandardEncoding is not one of
// them: a font that names it keeps its built-in encoding.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) noexcept;

namespace font_encodings {

// The glyph name of `code` in `encoding`; nothing for a code the encoding leaves unnamed.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code) noexcept;

}  // namespace font_encodings

}  // namespace karvel
