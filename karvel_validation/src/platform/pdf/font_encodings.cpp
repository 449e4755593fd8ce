/*
 * Maps PDF encoding names and character codes to glyph names. Only three names are recognised, and
 * any other gives nullopt; glyph_name picks one of four 256-entry tables from the included file,
 * indexes it with the code, and turns an empty entry into nullopt.
 */
#include "karvel/platform/pdf/font_encodings.hpp"

#include <array>

namespace karvel {
namespace {
#include "font_encoding_tables.inc"
}  // namespace

std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) noexcept {
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

namespace font_encodings {

std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code) noexcept {
    // Starting at the standard table means an enumerator the switch does not list still indexes a
    // valid table.
    const std::array<std::string_view, 256>* table = &STANDARD_GLYPHS;
    switch (encoding) {
        case PredefinedEncoding::Standard: table = &STANDARD_GLYPHS; break;
        case PredefinedEncoding::MacRoman: table = &MAC_ROMAN_GLYPHS; break;
        case PredefinedEncoding::MacExpert: table = &MAC_EXPERT_GLYPHS; break;
        case PredefinedEncoding::WinAnsi: table = &WIN_ANSI_GLYPHS; break;
    }
    const std::string_view name = (*table)[code];
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace font_encodings
}  // namespace karvel
