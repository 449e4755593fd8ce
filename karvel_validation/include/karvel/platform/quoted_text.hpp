// The quoted form of a text, as messages and representations show it:
// between double quotes, with backslash escapes for quotes, backslashes and
// every character that is not printable, so that no control, invisible or
// combining character reaches the reader unmarked.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace karvel {

// `"a\"b"` for a"b; tab, carriage return, line feed and NUL as \t \r \n \0;
// other characters of the categories Cc Cf Cs Co Cn Zl Zp Zs (the space
// excepted) and Grapheme_Extend characters as \u{hex}. Invalid UTF-8 in
// `text` shows as U+FFFD.
std::string quoted_text(std::string_view text);
void append_quoted_text(std::string& out, std::string_view text);

// The list form: `["a", "b"]`, each text in quoted form; `[]` for no texts.
std::string quoted_list(std::span<const std::string> texts);

}  // namespace karvel
