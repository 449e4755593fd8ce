// Language identifiers given as /Lang values.
//
// The three tests are purely lexical: the text is split at every hyphen and
// each subtag, empty ones included, must be 1 to 8 ASCII characters of the
// kind its position allows. No subtag is looked up in a registry.
#pragma once

#include <string_view>

namespace karvel {

// PDF/A-1: every subtag letters only; the empty text is acceptable.
bool is_language_tag(std::string_view text) noexcept;

// PDF/A-2 and PDF/A-3: subtags after the first may also hold digits; the
// empty text is acceptable.
bool is_language_tag_pdfa23(std::string_view text) noexcept;

// PDF/UA-1: as for PDF/A-2/3, but the empty text is not acceptable.
bool is_language_tag_pdfua1(std::string_view text) noexcept;

}  // namespace karvel
