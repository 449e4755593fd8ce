// The text of an XMP packet: its bytes decoded from whichever encoding they
// come in, and the repair of characters that XML forbids.
//
// None of these functions fails: every byte sequence becomes valid UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "karvel/platform/unicode.hpp"

namespace karvel {

// The packet text as UTF-8. The encoding is chosen from the leading bytes:
// UTF-32 or UTF-16 of either byte order (with or without mark), else UTF-8
// (an optional mark skipped). Bytes that are not valid UTF-8 are read as
// Windows-1252 / ISO 8859-1 where they cannot belong to a UTF-8 sequence, and
// the result has its forbidden control characters repaired.
std::string decode_xml(std::string_view packet);

// Whole groups of four bytes as code points; a surrogate or a value above
// U+10FFFF becomes U+FFFD, as does an incomplete final group.
std::string decode_utf32(std::string_view bytes, ByteOrder order);

// Pairs of bytes as UTF-16 code units; an odd final byte and every unpaired
// surrogate become U+FFFD.
std::string decode_utf16_lossy(std::string_view bytes, ByteOrder order);

// Keeps every run that has the shape of a UTF-8 sequence and re-encodes each
// other byte from Windows-1252 (0x80-0x9F, its unassigned positions as a
// space) or ISO 8859-1 (0xA0-0xFF). The result may still hold invalid UTF-8
// (overlong or out-of-range runs), for a lossy conversion to catch.
std::string repair_latin1_utf8(std::string_view bytes);

// Replaces each character XML forbids (C0 controls other than tab, line feed
// and carriage return, and DEL) by a space, and likewise each numeric
// character reference to one: "&#1;" and "&#x1F;" become one space each.
void repair_xml_controls(std::string& text);

// Whether the packet's raw bytes look like UTF-8 rather than UTF-16/32,
// judged from the first two bytes alone.
bool ondrax_actual_encoding_is_utf8(std::string_view packet) noexcept;

}  // namespace karvel
