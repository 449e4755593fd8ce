/*
 * Tests the XMP packet text decoding. decode_xml must turn UTF-8, UTF-16 and UTF-32 in either byte
 * order (with or without a byte order mark), and also single-byte text, into one UTF-8 string,
 * replacing units it cannot decode with U+FFFD. The helpers re-encode one UTF-8 reference text:
 * decode_utf8 splits it into code points, which are then written back at the wanted width and byte
 * order. ondrax_actual_encoding_is_utf8 is checked alongside decode_xml. repair_xml_controls is
 * tested on its own for which control characters and character references become spaces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/xmp/packet_text.hpp"

namespace karvel {
namespace {

// Mixes ASCII markup with two- and three-byte UTF-8 sequences, so every re-encoding has non-ASCII
// code points to carry.
const std::string TEXT = "<?xpacket begin=\"\"?><dc:title>\xE2\x80\x9CGr\xC3\xB6\xC3\x9F" "e\xE2\x80\x9D"
                         " costs \xE2\x82\xAC" "5</dc:title>";
// The UTF-8 bytes of U+FFFD, expected wherever input cannot be decoded.
const std::string FFFD = "\xEF\xBF\xBD";

// Relies on each decode_utf8 step consuming at least one byte; a zero length would never leave the
// loop.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    while (!text.empty()) {
        const Utf8Step step = decode_utf8(text);
        out.push_back(step.code_point);
        text.remove_prefix(step.length);
    }
    return out;
}

// Writes the low width bytes of value. Big-endian puts the most significant byte first, so 0xFEFF
// at width 2 gives FE FF, and little-endian gives FF FE.
void put(std::string& out, std::uint32_t value, int width, ByteOrder order) {
    for (int i = 0; i < width; ++i) {
        const int shift = order == ByteOrder::BigEndian ? 8 * (width - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::string utf16(std::string_view text, ByteOrder order, bool mark) {
    std::string out;
    if (mark) put(out, 0xFEFF, 2, order);
    for (char32_t c : code_points(text)) {
        // Code points beyond the basic plane become a surrogate pair. For example, 0x1F600 minus
        // 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D, and its low ten bits, 0x200,
        // give 0xDE00.
        if (c >= 0x10000) {
            put(out, 0xD800 + ((c - 0x10000) >> 10), 2, order);
            put(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, order);
        } else {
            put(out, c, 2, order);
        }
    }
    return out;
}

std::string utf32(std::string_view text, ByteOrder order, bool mark) {
    std::string out;
    if (mark) put(out, 0xFEFF, 4, order);
    for (char32_t c : code_points(text)) put(out, c, 4, order);
    return out;
}

// actual_encoding_is_utf8 is the expected answer of ondrax_actual_encoding_is_utf8 for the raw
// bytes.
struct EncodingCase {
    const char* name;
    std::string bytes;
    bool actual_encoding_is_utf8;
};

TEST(PacketText, EveryEncodingDecodesToTheSameText) {
    constexpr auto BE = ByteOrder::BigEndian;
    constexpr auto LE = ByteOrder::LittleEndian;
    // Only the UTF-8 forms and the single-byte windows-1252 spelling are expected to count as
    // UTF-8. Every UTF-16 and UTF-32 form, marked or not, is expected not to.
    const std::vector<EncodingCase> cases = {
        {"utf8", TEXT, true},
        {"utf8 mark", "\xEF\xBB\xBF" + TEXT, true},
        {"utf16be", utf16(TEXT, BE, false), false},
        {"utf16be mark", utf16(TEXT, BE, true), false},
        {"utf16le", utf16(TEXT, LE, false), false},
        {"utf16le mark", utf16(TEXT, LE, true), false},
        {"utf32be", utf32(TEXT, BE, false), false},
        {"utf32be mark", utf32(TEXT, BE, true), false},
        {"utf32le", utf32(TEXT, LE, false), false},
        {"utf32le mark", utf32(TEXT, LE, true), false},
        {"windows-1252",
         "<?xpacket begin=\"\"?><dc:title>\x93Gr\xF6\xDF" "e\x94 costs \x80" "5</dc:title>", true},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_xml(c.bytes), TEXT);
        EXPECT_EQ(ondrax_actual_encoding_is_utf8(c.bytes), c.actual_encoding_is_utf8);
    }
}

TEST(PacketText, ShortAndDamagedInput) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // A trailing unit too short for the detected width becomes one U+FFFD. A 1252 byte with no
    // assigned character becomes a space. In the overlong case each of the two bytes is replaced
    // separately, while the final byte is kept as its single-byte character.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"one byte", "<", "<"},
        {"odd utf16", std::string("\xFF\xFE<\x00?", 5), "<" + FFFD},
        {"utf32 with two stray bytes", std::string("\x00\x00\x00<\x00\x00", 6), "<" + FFFD},
        {"utf32 surrogate and out of range",
         std::string("\x00\x00\xFE\xFF\x00\x00\xD8\x00\x00\x11\x00\x00", 12), FFFD + FFFD},
        {"two zero bytes read as utf8", std::string("\x00\x00", 2), std::string("\x00\x00", 2)},
        {"unassigned 1252 position", "a\x81z", "a z"},
        {"utf8 kept inside latin-1", "\xE9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"utf8-shaped but overlong", "\xC0\x80x\xFF", FFFD + FFFD + "x\xC3\xBF"},
        // Once the bytes are not UTF-8, forbidden controls are repaired too.
        {"controls repaired after latin-1", "\x01\xE9&#x1F;\t", " \xC3\xA9 \t"},
        {"valid utf8 keeps its controls", "\x01&#1;", "\x01&#1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_xml(c.bytes), c.text);
    }
    // A leading zero byte, or a bare UTF-16 byte order mark, is enough to rule out UTF-8.
    EXPECT_FALSE(ondrax_actual_encoding_is_utf8(std::string("\x00<", 2)));
    EXPECT_FALSE(ondrax_actual_encoding_is_utf8("\xFE\xFF"));
}

TEST(PacketText, ControlRepair) {
    struct Case {
        std::string text;
        std::string repaired;
    };
    // A reference is recognised only with a lowercase x, at most five decimal or four hexadecimal
    // digits, and a closing semicolon. One naming a forbidden control becomes a single space. Tab,
    // line feed, carriage return and ordinary characters are kept, and other raw control bytes are
    // replaced as well.
    const std::vector<Case> cases = {
        {"a&#x1F;b", "a b"},
        {"&#1;", " "},
        {"&#x7f;&#127;&#00031;", "   "},
        {"&#xB;&#x000C;", "  "},
        {"&#X1F;", "&#X1F;"},           // capital X is not a reference here
        {"&#000001;", "&#000001;"},     // six decimal digits
        {"&#x0001F;", "&#x0001F;"},     // five hexadecimal digits
        {"&#31", "&#31"},               // no semicolon
        {"&#;&#x;", "&#;&#x;"},
        {"&#9;&#10;&#13;&#x20;&#65;", "&#9;&#10;&#13;&#x20;&#65;"},
        {"\t\n\r\x0B\x0C\x01\x7F", "\t\n\r    "},
        {"&&#1;", "& "},
        {"\xC3\xA9\xE2\x80\x9C", "\xC3\xA9\xE2\x80\x9C"},
    };
    for (const Case& c : cases) {
        // repair_xml_controls edits its argument in place, so the case text is copied first.
        std::string text = c.text;
        repair_xml_controls(text);
        EXPECT_EQ(text, c.repaired) << c.text;
    }
}

}  // namespace
}  // namespace karvel
