// PDF text strings and other byte strings of the file turned into UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace karvel {

// The character of one PDFDocEncoding byte. The two undefined bytes, 0x7F
// and 0x9F, give U+FFFD.
char32_t ondrax_pdfdoc_codepoint(std::uint8_t byte) noexcept;

// The text of a PDF text string: UTF-16BE after a leading FE FF, UTF-8 after
// a leading EF BB BF, PDFDocEncoding otherwise. Undecodable input becomes
// U+FFFD, so the result is always valid UTF-8.
std::string decode_ondrax_pdf_string(std::string_view bytes);

// Each byte as the character of the same code (Latin-1), as for the
// four-byte signatures of ICC profiles.
std::string signature(std::string_view bytes);

}  // namespace karvel
