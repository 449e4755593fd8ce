// A private copy of the input with the few defects repaired that make the
// object-model parser give up on a file the validator must still judge: bytes
// before the header, a broken version number, table offsets that no longer
// match, blank space in front of the table, one-byte EOL markers after table
// entries, irregular spacing in the table, stray characters in hexadecimal
// strings. Only the parser reads the copy; every check reads the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace karvel {

// The repaired copy, or none when no repair changed a byte.
std::optional<std::string> repair_for_parser(std::string_view bytes);

// The repairs, in the order `repair_for_parser` applies them. Each changes the
// copy in place and says whether it changed a byte.

// Removes bytes before "%PDF-", mends a version whose first character is not a
// digit, and ends a header line padded with blanks after the version.
bool repair_header_syntax(std::string& copy);
// After `header_offset` leading bytes were removed: table entry offsets and the
// final startxref that counted them are made that much smaller.
bool repair_offsets_for_header(std::string& copy, std::uint64_t header_offset);
// A startxref that points at white space before "xref" is moved onto it when
// the number keeps its width.
bool repair_startxref_whitespace(std::string& copy);
// Entries of the final table ended by a lone LF or CR get a SP before it.
bool repair_xref_entry_eols(std::string& copy);
// Along the chain of classic tables: "xref" LF LF, blanks before header numbers,
// and subsection headers not separated by one SP.
bool repair_xref_syntax(std::string& copy);
// In-use entries whose offset misses the object's header get the header's position.
bool repair_xref_offsets(std::string& copy);
// Bytes inside hexadecimal strings that are neither digits nor white space become '0'.
bool repair_hex_strings(std::string& copy);

// The first bounded "endstream" at or after `start`.
std::optional<std::uint64_t> find_bounded_keyword(std::string_view bytes, std::uint64_t start);

}  // namespace karvel
