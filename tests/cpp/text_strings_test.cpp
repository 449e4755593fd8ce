#include <gtest/gtest.h>

#include <string>

#include "karvel/document/icc_header.hpp"
#include "karvel/document/text_strings.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

struct DecodeCase {
    std::string bytes;
    std::string text;
};

class PdfTextStringTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(PdfTextStringTest, DecodesToUtf8) {
    EXPECT_EQ(decode_ondrax_pdf_string(GetParam().bytes), GetParam().text);
}

using namespace std::string_literals;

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

TEST(PdfTextString, EveryByteStringGivesValidUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (const std::string& prefix : {""s, "\xFE\xFF"s, "\xEF\xBB\xBF"s}) {
        EXPECT_TRUE(is_valid_utf8(decode_ondrax_pdf_string(prefix + all))) << prefix.size();
    }
}

TEST(Signature, MapsEachByteToTheSameCode) {
    EXPECT_EQ(signature("RGB "), "RGB ");
    EXPECT_EQ(signature("\x80\xFF\x00"s), "\u0080\u00FF\u0000"s);
}

std::string icc_profile(std::string_view device_class, std::string_view color_space,
                        unsigned char major, unsigned char minor_byte, std::size_t size = 128) {
    std::string bytes(size, '\0');
    bytes[8] = static_cast<char>(major);
    bytes[9] = static_cast<char>(minor_byte);
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, color_space);
    return bytes;
}

TEST(IccHeader, ReadsTheFieldsOfTheFirstTwentyBytes) {
    EXPECT_FALSE(IccHeader::parse(std::string(19, 'x')).has_value());
    const auto header = IccHeader::parse(icc_profile("mntr", "RGB ", 2, 0x43, 20));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(*header, (IccHeader{"mntr", "RGB ", 2, 4}));
}

struct ProfileCase {
    std::string device_class;
    std::string color_space;
    unsigned char major;
    bool pdfa1_input, pdfa2_input, pdfa1_output, pdfa2_output;
};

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
