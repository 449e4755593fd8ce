// Type 1 font programs read by pattern, without a PostScript interpreter:
// PFB segments, the eexec-encrypted portion, and the glyph names and widths
// of the /CharStrings dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace karvel::font_tables {

inline constexpr std::uint16_t type1_eexec_key = 55665;
inline constexpr std::uint16_t type1_charstring_key = 4330;

// The data of every PFB segment in order, up to the end-of-file segment or the
// first damaged one. Data that is not PFB is returned as it is; otherwise the
// payload is built in `storage`, which the result then views.
std::string_view type1_pfb_payload(std::string_view data, std::string& storage);

// The encrypted bytes after "eexec", decoding the hexadecimal form into
// `storage`; the binary form is returned as a view.
std::string_view type1_eexec_ciphertext(std::string_view after_eexec, std::string& storage);

// The format's decryption with the initial key, dropping the first `skip` plain bytes.
std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip);

// A signed decimal integer at the start of program text, white space around it allowed.
std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes) noexcept;

// The decrypted private portion of a program (PFB segments stripped); empty
// without "eexec" or with fewer than 5 encrypted bytes.
std::string type1_private_portion(std::string_view program);

// The names defined in /CharStrings: a name followed by "{", or by a length
// and "RD". The binary charstring after "RD" is skipped, so its bytes are
// never taken for names.
std::set<std::string> type1_program_char_names(std::string_view program);

// Advance widths by glyph name, from the hsbw or sbw command that opens each charstring.
std::map<std::string, double> type1_program_charstring_widths(std::string_view program);

// The width of one encrypted charstring, with `len_iv` leading bytes dropped.
std::optional<double> type1_charstring_width(std::string_view encrypted, std::size_t len_iv);

// The names of a font descriptor's /CharSet string.
std::set<std::string> type1_charset_names(std::string_view charset);

}  // namespace karvel::font_tables
