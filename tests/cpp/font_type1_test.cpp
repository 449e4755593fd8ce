// The Type 1 program reader on programs built here and, with FreeType as the
// oracle, on the Type 1 fonts that the system installs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "karvel/platform/fonts/type1.hpp"
#include "paths.hpp"

namespace {

using namespace karvel::font_tables;
using namespace std::string_literals;

// Applies the Type 1 cipher: each output byte is the input byte XOR the high byte of r, and r then
// advances from that output byte, so decryption runs the same recurrence over the ciphertext.
std::string encrypt(std::string_view plain, std::uint16_t key) {
    std::string out;
    std::uint16_t r = key;
    for (const char p : plain) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
        out.push_back(static_cast<char>(c));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    }
    return out;
}

// A charstring "sbx wx hsbw endchar" with four leading bytes, encrypted.
std::string hsbw_charstring(int width) {
    // Four leading bytes, to be skipped as lenIV, then byte 139, which encodes the number 0 as the
    // side bearing.
    std::string plain = "\x01\x02\x03\x04"s + char(139);  // sbx 0
    // Numbers in -107..107 take one byte, v + 139. Others take 255 and a 32-bit big-endian value,
    // so 1234 becomes ff 00 00 04 d2 and -300 is written in two's complement.
    if (width >= -107 && width <= 107) {
        plain += char(width + 139);
    } else {
        plain += '\xff';
        for (int shift : {24, 16, 8, 0}) plain += char((static_cast<std::uint32_t>(width) >> shift) & 0xFF);
    }
    // Bytes 13 and 14 are the hsbw and endchar operators, and the whole charstring is encrypted
    // under the charstring key.
    return encrypt(plain + "\x0d\x0e", type1_charstring_key);
}

struct Glyph {
    std::string name;
    std::string charstring;  // encrypted
};

// Writes each glyph as "/name length RD bytes ND". The length is the byte count of the encrypted
// charstring, and rd lets a test swap the token that introduces the binary data.
std::string charstrings_text(const std::vector<Glyph>& glyphs, const std::string& rd = "RD") {
    std::string text = "/CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const auto& glyph : glyphs) {
        text += "/" + glyph.name + " " + std::to_string(glyph.charstring.size()) + " " + rd + " " +
                glyph.charstring + " ND\n";
    }
    return text + "end\n";
}

// The clear part: a font name, an encoding that puts /A at code 65, and then the eexec switch.
const std::string cleartext =
    "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/Encoding 256 array\n"
    "0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\nreadonly def\ncurrentfile eexec\n";

std::string private_text(const std::string& charstrings, const std::string& len_iv = "4") {
    // Four leading bytes come first and are dropped after eexec decryption. Subrs 0 is five bytes
    // under key 4330: four leading bytes and byte 11, the return operator.
    return "\x11\x22\x33\x44"s + "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}def\n"
           "/lenIV " + len_iv + " def\n/Subrs 1 array\ndup 0 5 RD " + encrypt("\x01\x02\x03\x04\x0b"s, 4330) +
           " NP\n" + charstrings + "end\nmark currentfile closefile\n";
}

std::string program(const std::string& private_plain) {
    // The binary eexec form: ciphertext, then the usual 512 zeros and cleartomark.
    return cleartext + encrypt(private_plain, type1_eexec_key) + "\n" + std::string(512, '0') + "\ncleartomark\n";
}

// The same ciphertext as lowercase hex digits with a CRLF after every 32 cipher bytes, so the
// reader must skip line breaks inside the hex.
std::string hex_program(const std::string& private_plain) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    const std::string cipher = encrypt(private_plain, type1_eexec_key);
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(cipher[i]);
        hex += digits[c >> 4];
        hex += digits[c & 15];
        if (i % 32 == 31) hex += "\r\n";
    }
    return cleartext + hex + "\n" + std::string(512, '0') + "\ncleartomark\n";
}

// A PFB segment header: byte 0x80, the segment type, and the data length as 4 bytes, low byte
// first.
std::string pfb_segment(int type, const std::string& data) {
    std::string out = "\x80"s + char(type);
    for (int shift : {0, 8, 16, 24}) out += char((data.size() >> shift) & 0xFF);
    return out + data;
}

std::string pfb(const std::string& private_plain) {
    // An ASCII segment, a binary segment and an ASCII trailer, closed by the 0x80 0x03 end marker.
    return pfb_segment(1, cleartext) + pfb_segment(2, encrypt(private_plain, type1_eexec_key)) +
           pfb_segment(1, std::string(512, '0') + "\ncleartomark\n") + "\x80\x03"s;
}

// Widths 0, 500, 1234 and -300 cover the one-byte number form and the five-byte form with positive
// and negative values.
const std::vector<Glyph> sample = {{".notdef", hsbw_charstring(0)}, {"A", hsbw_charstring(500)},
                                   {"B", hsbw_charstring(1234)}, {"c.alt", hsbw_charstring(-300)}};

TEST(Type1Program, PlainHexadecimalAndPfbFormsAgree) {
    const std::string plain = private_text(charstrings_text(sample));
    const std::set<std::string> names = {".notdef", "A", "B", "c.alt"};
    const std::map<std::string, double> widths = {{".notdef", 0}, {"A", 500}, {"B", 1234}, {"c.alt", -300}};
    // Binary, hex and PFB wrappings of the same private part must give the same names and widths.
    for (const std::string& bytes : {program(plain), hex_program(plain), pfb(plain)}) {
        EXPECT_EQ(type1_program_char_names(bytes), names);
        EXPECT_EQ(type1_program_charstring_widths(bytes), widths);
    }
    std::string storage;
    // The payload joins the three segments' data without their headers or the end marker.
    EXPECT_EQ(type1_pfb_payload(pfb(plain), storage), cleartext + encrypt(plain, type1_eexec_key) +
                                                          std::string(512, '0') + "\ncleartomark\n");
}

TEST(Type1Program, BinaryCharstringBytesAreNotTakenForNames) {
    // The encrypted bytes of this glyph read "/bogus {" and "/other 3 RD" in the text.
    const std::vector<Glyph> glyphs = {{"A", hsbw_charstring(500)}, {"junk", "/bogus { /other 3 RD x"},
                                       {"B", hsbw_charstring(600)}};
    const std::string bytes = program(private_text(charstrings_text(glyphs)));
    EXPECT_EQ(type1_program_char_names(bytes), (std::set<std::string>{"A", "junk", "B"}));
}

TEST(Type1Program, NamesOutsideTheWidthScanAndOtherForms) {
    const std::vector<Glyph> glyphs = {{"A", hsbw_charstring(500)}, {"f_i", hsbw_charstring(550)},
                                       {"B", hsbw_charstring(600)}};
    const std::string bytes = program(private_text(charstrings_text(glyphs)));
    // All three names are found, yet only A gets a width: names and widths are gathered
    // separately.
    EXPECT_EQ(type1_program_char_names(bytes), (std::set<std::string>{"A", "f_i", "B"}));
    EXPECT_EQ(type1_program_charstring_widths(bytes), (std::map<std::string, double>{{"A", 500}}));

    // With "-|" in place of RD, neither names nor widths are found.
    const std::string dash = program(private_text(charstrings_text(sample, "-|")));
    EXPECT_TRUE(type1_program_char_names(dash).empty());
    EXPECT_TRUE(type1_program_charstring_widths(dash).empty());

    // lenIV -1 is read as 4.
    const std::string negative = program(private_text(charstrings_text(sample), "-1"));
    EXPECT_EQ(type1_program_charstring_widths(negative).at("B"), 1234);
    // With lenIV 0 the four leading bytes are read as the charstring.
    const std::string zero = program(private_text(charstrings_text(sample), "0"));
    EXPECT_TRUE(type1_program_charstring_widths(zero).empty());

    // Without eexec data after the switch, or with only three bytes, there are no names.
    EXPECT_TRUE(type1_program_char_names(cleartext).empty());
    EXPECT_TRUE(type1_program_char_names(cleartext + "\x01\x02\x03").empty());
}

TEST(Type1Program, SbwGivesTheThirdNumber) {
    // After four leading bytes: 139 139 is sbx 0 and sby 0. f8 88 decodes as (0xf8 - 247) * 256 +
    // 0x88 + 108 = 500, then 139 is wy 0, and 12 7 is sbw. Its third argument, wx, gives 500.
    const std::string plain = "\x00\x00\x00\x00"s + char(139) + char(139) + "\xf8\x88"s + char(139) + "\x0c\x07"s;
    EXPECT_EQ(type1_charstring_width(encrypt(plain, type1_charstring_key), 4), 500);
    const std::string numbers_only = "\x00\x00\x00\x00"s + char(139) + char(139);
    // Numbers without hsbw or sbw yield no width, and so does a charstring made only of the four
    // leading bytes.
    EXPECT_FALSE(type1_charstring_width(encrypt(numbers_only, type1_charstring_key), 4));
    EXPECT_FALSE(type1_charstring_width("abcd", 4));
}

TEST(Type1Program, EexecPortionAndDecryption) {
    std::string storage;
    // Leading whitespace is skipped and spaces between hex pairs are ignored, giving "AB"; the
    // lone trailing digit adds nothing.
    EXPECT_EQ(type1_eexec_ciphertext(" \r\n41 42\n4", storage), "AB");
    // Hex reading stops at the first non-hex character.
    EXPECT_EQ(type1_eexec_ciphertext("\n4142zz", storage), "AB");
    // When the bytes after the line break are not hex, they are returned as they are, as binary
    // ciphertext.
    EXPECT_EQ(type1_eexec_ciphertext("\n41\x80\x81", storage), "41\x80\x81");
    const std::string text = "plain text";
    EXPECT_EQ(type1_decrypt(encrypt(text, 55665), 55665, 0), text);
    // The third argument is how many decrypted bytes to drop: 6 removes "plain ".
    EXPECT_EQ(type1_decrypt(encrypt(text, 4330), 4330, 6), "text");
    // Input without a PFB header is returned unchanged.
    EXPECT_EQ(type1_pfb_payload("not pfb", storage), "not pfb");
    // A segment longer than the data stops the payload before it.
    EXPECT_EQ(type1_pfb_payload(pfb_segment(1, "abc") + "\x80\x02\xff\x00\x00\x00" + "x", storage), "abc");
}

TEST(Type1Program, AsciiIntegers) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {" 4 def", 4}, {"-12\n", -12}, {"12 34", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"4-", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    // Results are compared to the table above; a value beyond the range of int64 yields nullopt
    // rather than wrapping.
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_ascii_integer(text), value) << text;
}

TEST(Type1Program, CharsetNames) {
    // Repeated names collapse into one entry.
    EXPECT_EQ(type1_charset_names("/A/B /C/A"), (std::set<std::string>{"A", "B", "C"}));
    // A byte that cannot belong to a name makes the whole result empty, not just that name.
    EXPECT_TRUE(type1_charset_names("/A\xff").empty());
}

TEST(Type1Oracle, UrwFontsMatchFreeType) {
    const std::filesystem::path folder = "/usr/share/fonts/X11/Type1";
    // The test needs the URW Type 1 fonts in this directory.
    ASSERT_TRUE(std::filesystem::exists(folder)) << "fonts-urw-base35 is installed by scripts/setup";
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    std::size_t fonts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".pfb") continue;
        const std::string bytes = karvel::test::read_file_bytes(entry.path().string());
        FT_Face face;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                     FT_Long(bytes.size()), 0, &face), 0);
        std::set<std::string> expected;
        const auto widths = type1_program_charstring_widths(bytes);
        // The expected names are every glyph name FreeType reports; widths are checked only for
        // names the reader found, in font units because of FT_LOAD_NO_SCALE.
        for (FT_Long g = 0; g < face->num_glyphs; ++g) {
            char name[128];
            ASSERT_EQ(FT_Get_Glyph_Name(face, FT_UInt(g), name, sizeof name), 0);
            expected.insert(name);
            ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            const auto width = widths.find(name);
            if (width != widths.end()) {
                EXPECT_EQ(width->second, face->glyph->metrics.horiAdvance) << name;
            }
        }
        EXPECT_EQ(type1_program_char_names(bytes), expected) << entry.path();
        // Each font must yield at least some widths, so a scan that finds nothing does not pass.
        EXPECT_FALSE(widths.empty()) << entry.path();
        FT_Done_Face(face);
        ++fonts;
    }
    // At least one .pfb must have been checked, or the loop proved nothing.
    EXPECT_GT(fonts, 0u);
    FT_Done_FreeType(library);
}

}  // namespace
