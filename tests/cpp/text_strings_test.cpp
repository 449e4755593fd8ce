/*
 * Tests the text helpers of the document layer. These decode PDF text strings to UTF-8 (UTF-16BE
 * or UTF-8 after a byte-order mark, PDFDocEncoding otherwise), give the byte-per-code signature
 * text, print PDF objects in a fixed text form, decode ASCIIHex streams under a size limit, and
 * read ICC profile headers to judge them for PDF/A input profiles and output intents.
 * Parameterised suites hold each case in a struct with a PrintTo overload, so test names show the
 * expected text rather than raw bytes. Small helpers build the inputs and expected outcomes:
 * wrapped stream results and zero-filled ICC headers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "karvel/document/ascii_hex_stream.hpp"
#include "karvel/document/icc_header.hpp"
#include "karvel/document/text_strings.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// The raw bytes given to the decoder, and the UTF-8 text it must return.
struct DecodeCase {
    std::string bytes;
    std::string text;
};

// Test names show the expected text, not the bytes of the case.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class PdfTextStringTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(PdfTextStringTest, DecodesToUtf8) {
    EXPECT_EQ(decode_ondrax_pdf_string(GetParam().bytes), GetParam().text);
}

using namespace std::string_literals;

// The s suffix keeps embedded zero bytes that a plain C string would cut. D83D DE00 combine as
// (0x3D × 0x400) + 0x200 + 0x10000 = U+1F600. After the mark, a lone trailing byte, a high
// surrogate followed by a plain unit, or a low surrogate first each become U+FFFD. A mark too
// short to be complete is read as PDFDocEncoding bytes.
INSTANTIATE_TEST_SUITE_P(
    Strings, PdfTextStringTest,
    testing::Values(
        DecodeCase{"", ""},
        DecodeCase{"Hello (world)", "Hello (world)"},
        // UTF-16BE after the byte-order mark.
        DecodeCase{"\xFE\xFF"s, ""},
        DecodeCase{"\xFE\xFF\x00\x41\x00\xE9"s, "A\u00E9"},
        DecodeCase{"\xFE\xFF\xD8\x3D\xDE\x00"s, "\U0001F600"},
        DecodeCase{"\xFE\xFF\x00\x41\x00"s, "A\uFFFD"},
        DecodeCase{"\xFE\xFF\xD8\x00\x00\x41"s, "\uFFFDA"},
        DecodeCase{"\xFE\xFF\xDC\x00\xD8\x00"s, "\uFFFD\uFFFD"},
        // A little-endian mark is not recognised.
        DecodeCase{"\xFF\xFE\x41\x00"s, "\u00FF\u00FE" "A\u0000"s},
        // UTF-8 after its mark; invalid sequences replaced.
        DecodeCase{"\xEF\xBB\xBF\x41", "A"},
        DecodeCase{"\xEF\xBB\xBF", ""},
        DecodeCase{"\xEF\xBB\xBF\xC3\xA9\xFF!", "\u00E9\uFFFD!"},
        DecodeCase{"\xEF\xBB", "\u00EF\u00BB"},
        DecodeCase{"\xFE", "\u00FE"},
        // PDFDocEncoding where it differs from Latin-1, and its undefined bytes.
        DecodeCase{"\x18\x1F", "\u02D8\u02DC"},
        DecodeCase{"\x80\x8A\x93\x9E", "\u2022\u2212\uFB01\u017E"},
        DecodeCase{"\xA0", "\u20AC"},
        DecodeCase{"\x7F", "\uFFFD"},
        DecodeCase{"\x9F", "\uFFFD"},
        DecodeCase{"\xAD\xE9\xFF", "\u00AD\u00E9\u00FF"},
        DecodeCase{"\x00\x09\x17"s, "\u0000\u0009\u0017"s}));

// Feeds all 256 byte values, bare and after each mark, and checks only that the output is valid
// UTF-8. Undefined bytes, stray surrogate units and invalid UTF-8 must all come out replaced.
TEST(PdfTextString, EveryByteStringGivesValidUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Printing the prefix size (0, 2 or 3) tells which of the three inputs failed.
    for (const std::string& prefix : {""s, "\xFE\xFF"s, "\xEF\xBB\xBF"s}) {
        EXPECT_TRUE(is_valid_utf8(decode_ondrax_pdf_string(prefix + all))) << prefix.size();
    }
}

// Each byte becomes the code point of the same value, so 0x80 turns into U+0080, not the
// PDFDocEncoding bullet a text string would give.
TEST(Signature, MapsEachByteToTheSameCode) {
    EXPECT_EQ(signature("RGB "), "RGB ");
    EXPECT_EQ(signature("\x80\xFF\x00"s), "\u0080\u00FF\u0000"s);
}

using pdf::PdfObject;

// A PDF object and the fixed text ondrax_object_string must give for it.
struct ObjectTextCase {
    PdfObject object;
    std::string text;
};

void PrintTo(const ObjectTextCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class ObjectTextTest : public testing::TestWithParam<ObjectTextCase> {};

TEST_P(ObjectTextTest, GivesTheFixedText) {
    EXPECT_EQ(ondrax_object_string(GetParam().object), GetParam().text);
}

const PdfObject ONE_AND_A[] = {PdfObject::integer(1), PdfObject::name("A")};
// The hexadecimal string holds the UTF-16BE mark and the unit 007A, and prints as the decoded text
// z, not as hex digits.
const PdfObject NESTED[] = {PdfObject::array(ONE_AND_A), PdfObject::array({}),
                            PdfObject::string(std::string_view("\xFE\xFF\x00z", 4),
                                              pdf::PdfStringForm::Hexadecimal)};
const pdf::PdfDictionaryEntry ENTRIES[] = {{"Type", PdfObject::name("Page")},
                                           {"Rotate", PdfObject::integer(90)}};
// A dictionary prints only its entry count, here 2, and a stream only the byte length of its data,
// here 5.
const pdf::PdfDictionary DICTIONARY(ENTRIES, nullptr);
const pdf::PdfStream STREAM(pdf::PdfDictionary(), "12345", std::nullopt, nullptr);

// Booleans print in a class-name form ending in @1 or @0. Reals go through single precision and
// print with at least one decimal: 16777217 is not a float and becomes 16777216, 1e-7 rounds to
// 0.0 at six decimals, and the largest float prints in full. An invalid name byte prints as
// U+FFFD, and array items are joined by a comma and space.
INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectTextTest,
    testing::Values(
        ObjectTextCase{PdfObject(), "null"},
        ObjectTextCase{PdfObject::boolean(true), "org.ondrax.cos.COSBoolean@1"},
        ObjectTextCase{PdfObject::boolean(false), "org.ondrax.cos.COSBoolean@0"},
        ObjectTextCase{PdfObject::integer(-42), "-42"},
        ObjectTextCase{PdfObject::integer(INT64_MIN), "-9223372036854775808"},
        ObjectTextCase{PdfObject::real(100.0f), "100.0"},
        ObjectTextCase{PdfObject::real(0.1f), "0.1"},
        ObjectTextCase{PdfObject::real(-0.0f), "-0.0"},
        ObjectTextCase{PdfObject::real(1.25f), "1.25"},
        ObjectTextCase{PdfObject::real(-3.5f), "-3.5"},
        // Single precision, then six decimals.
        ObjectTextCase{PdfObject::real(0.3f), "0.3"},
        ObjectTextCase{PdfObject::real(1e-7f), "0.0"},
        ObjectTextCase{PdfObject::real(16777217.0f), "16777216.0"},
        ObjectTextCase{PdfObject::real(3.4028235e38f),
                       "340282346638528859811704183484516925440.0"},
        ObjectTextCase{PdfObject::name("Memo"), "/Memo"},
        ObjectTextCase{PdfObject::name("A\xFF"), "/A\uFFFD"},
        ObjectTextCase{PdfObject::string("\x80x", pdf::PdfStringForm::Literal), "\u2022x"},
        ObjectTextCase{PdfObject::array(ONE_AND_A), "[1, /A]"},
        ObjectTextCase{PdfObject::array(NESTED), "[[1, /A], [], z]"},
        ObjectTextCase{PdfObject::dictionary(&DICTIONARY), "dictionary(size = 2)"},
        ObjectTextCase{PdfObject::stream(&STREAM), "stream(size = 5)"},
        ObjectTextCase{PdfObject::reference({12, 3}), "12 3 R"}));

// Level 0 is the integer and each later level is a one-item array over the level before it. The
// vector is sized up front, so those pointers stay valid while it is filled. 200000 levels give
// 199999 brackets on each side of 7.
TEST(ObjectText, DeeplyNestedArraysNeedNoRecursion) {
    constexpr std::size_t depth = 200000;
    std::vector<PdfObject> levels(depth);
    levels[0] = PdfObject::integer(7);
    for (std::size_t i = 1; i < depth; ++i) levels[i] = PdfObject::array({&levels[i - 1], 1});
    const std::string text = ondrax_object_string(levels.back());
    EXPECT_EQ(text, std::string(depth - 1, '[') + "7" + std::string(depth - 1, ']'));
}

// Expected outcomes of an ASCIIHex case. The outer optional is empty when the decoder does not
// apply to the stream. Inside it, a Result holds either the decoded bytes or the error text.
std::optional<Result<std::string, std::string>> decoded(std::string bytes) {
    return Result<std::string, std::string>(std::move(bytes));
}
std::optional<Result<std::string, std::string>> refused(std::string text) {
    return Result<std::string, std::string>(fail(std::move(text)));
}

// The decoder applies only when /Filter is exactly the name ASCIIHexDecode, not AHx, an array or
// another filter. White space is skipped, > ends the data, and a final odd digit is read as
// followed by 0, so '4 1 4>' gives 0x41 0x40. The limit counts decoded bytes: '414' decodes to two
// and fails a limit of 1.
TEST(AsciiHexStream, DecodesUnderTheLimitOrSaysWhyNot) {
    const PdfObject filter_array_items[] = {PdfObject::name("ASCIIHexDecode")};
    struct Case {
        const char* what;
        std::optional<PdfObject> filter;
        std::string data;
        std::uint64_t limit;
        std::optional<Result<std::string, std::string>> expected;
    };
    const PdfObject hex = PdfObject::name("ASCIIHexDecode");
    const std::vector<Case> cases = {
        {"white space and end marker", hex, "4 1 4>", 100, decoded("\x41\x40")},
        {"all white space kinds", hex, "\t4\n1\f4\r2 ", 100, decoded("AB")},
        {"mixed case digits", hex, "aAfF", 100, decoded("\xAA\xFF")},
        {"data after the marker", hex, "41>zz", 100, decoded("A")},
        {"empty", hex, "", 0, decoded("")},
        {"invalid digit", hex, "4G", 100, refused("invalid ASCII hexadecimal stream")},
        {"NUL is not white space", hex, std::string("41\0", 3), 100,
         refused("invalid ASCII hexadecimal stream")},
        {"at the limit", hex, "41", 1, decoded("A")},
        {"over the limit", hex, "4142", 1,
         refused("decoded stream exceeds configured limit of 1 bytes")},
        {"odd digit over the limit", hex, "414", 1,
         refused("decoded stream exceeds configured limit of 1 bytes")},
        {"no filter", std::nullopt, "41", 100, std::nullopt},
        {"abbreviation", PdfObject::name("AHx"), "41", 100, std::nullopt},
        {"filter array", PdfObject::array(filter_array_items), "41", 100, std::nullopt},
        {"another filter", PdfObject::name("FlateDecode"), "41", 100, std::nullopt},
    };
    // The stream carries /Filter or no entries at all. The check compares presence at both levels
    // before it compares a value or an error.
    for (const Case& c : cases) {
        std::vector<pdf::PdfDictionaryEntry> entries;
        if (c.filter) entries.emplace_back("Filter", *c.filter);
        const pdf::PdfStream stream(pdf::PdfDictionary(entries, nullptr), c.data, std::nullopt,
                                    nullptr);
        const auto result = decode_ascii_hex_stream(stream, c.limit);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.what;
        if (!result) continue;
        ASSERT_EQ(result->has_value(), c.expected->has_value()) << c.what;
        if (result->has_value()) {
            EXPECT_EQ(result->value(), c.expected->value()) << c.what;
        } else {
            EXPECT_EQ(result->error(), c.expected->error()) << c.what;
        }
    }
}

// A zero-filled header of `size` bytes, which must be at least 20. The major version goes in byte
// 8, the raw minor byte in byte 9, and the four-byte device class and colour space at offsets 12
// and 16.
std::string icc_profile(std::string_view device_class, std::string_view color_space,
                        unsigned char major, unsigned char minor_byte, std::size_t size = 128) {
    std::string bytes(size, '\0');
    bytes[8] = static_cast<char>(major);
    bytes[9] = static_cast<char>(minor_byte);
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, color_space);
    return bytes;
}

// 19 bytes are too short and 20 are enough. The minor byte 0x43 gives minor version 4, its upper
// four bits.
TEST(IccHeader, ReadsTheFieldsOfTheFirstTwentyBytes) {
    EXPECT_FALSE(IccHeader::parse(std::string(19, 'x')).has_value());
    const auto header = IccHeader::parse(icc_profile("mntr", "RGB ", 2, 0x43, 20));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(*header, (IccHeader{"mntr", "RGB ", 2, 4}));
}

// A header to build, and the verdict each of the four PDF/A checks must give on it.
struct ProfileCase {
    std::string device_class;
    std::string color_space;
    unsigned char major;
    bool pdfa1_input, pdfa2_input, pdfa1_output, pdfa2_output;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.device_class + "/" + c.color_space + "/" +
                                   std::to_string(c.major));
}

class IccProfileTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(IccProfileTest, EachTestJudgesTheHeader) {
    const ProfileCase& c = GetParam();
    const auto header = IccHeader::parse(icc_profile(c.device_class, c.color_space, c.major, 0));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->conforms_to_pdfa_1_input_profile(), c.pdfa1_input);
    EXPECT_EQ(header->conforms_to_pdfa_2_input_profile(), c.pdfa2_input);
    EXPECT_EQ(header->conforms_to_pdfa_1_output_intent(), c.pdfa1_output);
    EXPECT_EQ(header->conforms_to_pdfa_2_output_intent(), c.pdfa2_output);
}

// In these cases major version 2 can pass the PDF/A-1 checks, version 4 passes only PDF/A-2 ones,
// and version 5 passes none. prtr with CMYK also serves as an output intent, but scnr and spac do
// not.
INSTANTIATE_TEST_SUITE_P(
    Profiles, IccProfileTest,
    testing::Values(
        ProfileCase{"mntr", "RGB ", 2, true, true, true, true},
        ProfileCase{"prtr", "CMYK", 4, false, true, false, true},
        ProfileCase{"mntr", "GRAY", 5, false, false, false, false},
        // Lab serves input profiles only; scnr and spac likewise.
        ProfileCase{"mntr", "Lab ", 2, true, true, false, false},
        ProfileCase{"scnr", "RGB ", 2, true, true, false, false},
        ProfileCase{"spac", "Lab ", 4, false, true, false, false},
        ProfileCase{"link", "RGB ", 2, false, false, false, false},
        // The comparison is exact: the trailing space and the case count.
        ProfileCase{"mntr", "RGB\0"s, 2, false, false, false, false},
        ProfileCase{"MNTR", "RGB ", 2, false, false, false, false}));

}  // namespace
}  // namespace karvel
