// PDF text strings and other byte strings of the file turned into UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "karvel/platform/pdf/object.hpp"

namespace karvel {

// The character of one PDFDocEncoding byte. The two undefined bytes, 0x7F
// and 0x9F, give U+FFFD.
char32_t ondrax_pdfdoc_codepoint(std::uint8_t byte) noexcept;

// The text of a PDF text string: UTF-16BE after a leading FE FF, UTF-8 after
// a leading EF BB BF, PDFDocEncoding otherwise. Undecodable input becomes
// U+FFFD, so the result is always valid UTF-8.
std::string decode_ondrax_pdf_string(std::string_view bytes);

// The fixed short text of any PDF value, as information-dictionary values are
// compared and shown: reals with up to six decimals and at least one ("100.0"),
// names with their slash, strings decoded as text strings, arrays item by item
// ("[1, /A]"), dictionaries and streams by their size only, references as
// "12 0 R".
std::string ondrax_object_string(const pdf::PdfObject& object);

// Each byte as the character of the same code (Latin-1), as for the
// four-byte signatures of ICC profiles.
std::string signature(std::string_view bytes);

}  // namespace karvel
