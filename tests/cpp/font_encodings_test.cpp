// Glyph names of simple fonts: the predefined tables, /Differences, and the shown bytes of text
// operators.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "karvel/platform/pdf/font_encodings.hpp"
#include "karvel/document/simple_font_encoding.hpp"
#include "karvel/platform/pdf/content.hpp"
#include "loaded_input.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

// Counts the codes 0 to 255 that the table names. The counter is unsigned so the loop can reach
// 256 and stop, which a uint8_t counter could not.
std::size_t named_codes(PredefinedEncoding encoding) {
    std::size_t count = 0;
    for (unsigned code = 0; code < 256; ++code) {
        if (font_encodings::glyph_name(encoding, static_cast<std::uint8_t>(code))) ++count;
    }
    return count;
}

TEST(PredefinedEncodings, NameTheCodesOfTheirTables) {
    // These counts cover all 256 codes, including the first 32, which the loop below shows no
    // table names.
    EXPECT_EQ(named_codes(PredefinedEncoding::WinAnsi), 224u);
    EXPECT_EQ(named_codes(PredefinedEncoding::MacRoman), 208u);
    EXPECT_EQ(named_codes(PredefinedEncoding::Standard), 149u);
    EXPECT_EQ(named_codes(PredefinedEncoding::MacExpert), 165u);
    for (const auto encoding : {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                                PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi}) {
        for (unsigned code = 0; code < 32; ++code) {
            EXPECT_FALSE(font_encodings::glyph_name(encoding, static_cast<std::uint8_t>(code)));
        }
    }
    struct Entry {
        PredefinedEncoding encoding;
        std::uint8_t code;
        const char* name;
    };
    // Spot checks of single codes. A failure prints the code through int, since a uint8_t would
    // print as a character.
    for (const Entry& entry : {Entry{PredefinedEncoding::WinAnsi, 128, "Euro"},
                               Entry{PredefinedEncoding::WinAnsi, 127, "bullet"},
                               Entry{PredefinedEncoding::WinAnsi, 160, "space"},
                               Entry{PredefinedEncoding::WinAnsi, 173, "hyphen"},
                               Entry{PredefinedEncoding::MacRoman, 202, "space"},
                               Entry{PredefinedEncoding::MacRoman, 219, "currency"},
                               Entry{PredefinedEncoding::Standard, 65, "A"}}) {
        EXPECT_EQ(font_encodings::glyph_name(entry.encoding, entry.code), entry.name)
            << int(entry.code);
    }
}

TEST(PredefinedEncodings, FromPdfNameIsExact) {
    EXPECT_EQ(predefined_encoding_from_pdf_name("WinAnsiEncoding"), PredefinedEncoding::WinAnsi);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacRomanEncoding"), PredefinedEncoding::MacRoman);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacExpertEncoding"),
              PredefinedEncoding::MacExpert);
    // StandardEncoding is not accepted by this lookup, and matching is case-sensitive, so both
    // calls give nullopt.
    EXPECT_EQ(predefined_encoding_from_pdf_name("StandardEncoding"), std::nullopt);
    EXPECT_EQ(predefined_encoding_from_pdf_name("winansiencoding"), std::nullopt);
}

struct EncodingCase {
    const char* name;
    std::string encoding;  // the font's /Encoding entry, empty for none
    // (code, expected glyph name or "" for none)
    std::vector<std::pair<int, std::string>> expected;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class SimpleFontEncodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(SimpleFontEncodings, NameCodes) {
    const EncodingCase& c = GetParam();
    test::PdfBuilder builder;
    // Object 3 is a Type3 font carrying only the case's /Encoding. Object 4 is a bare name, for
    // the case that reaches its base encoding through a reference.
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(3, "<< /Type /Font /Subtype /Type3" +
                       (c.encoding.empty() ? std::string() : " /Encoding " + c.encoding) + " >>")
        .object(4, "/WinAnsiEncoding")
        .trailer("/Root 1 0 R");
    const test::LoadedInput input = test::load_input(builder.build());
    const pdf::PdfObject* font = input.document.object({3, 0});
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->as_dictionary(), nullptr);
    const auto encoding = simple_font_encoding(input.document, *font->as_dictionary(), {});
    ASSERT_TRUE(encoding.has_value()) << encoding.error().display();
    for (const auto& [code, name] : c.expected) {
        const auto found = encoding->glyph_name(static_cast<std::uint8_t>(code));
        // A code with no name compares as "", which is how the table writes an expected absence.
        EXPECT_EQ(found.value_or(""), name) << "code " << code;
    }
}

// In /Differences a number sets the next code, and each name takes that code and advances it. A
// name before any number is dropped, a real is skipped without moving the code, and codes past 255
// are not wrapped to 0. -1 places nothing but still advances, so /b lands at 0. After the largest
// 64-bit code the next step would overflow, so /a and /b place nothing and the list resumes at 7.
// #FF is not valid UTF-8 and becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimpleFontEncodings,
    testing::ValuesIn(std::vector<EncodingCase>{
        {"NoEncoding", "", {{65, ""}, {32, ""}}},
        {"StandardNamesNothing", "/StandardEncoding", {{65, ""}}},
        {"UnknownName", "/Foo", {{65, ""}}},
        {"BaseByReference", "<< /BaseEncoding 4 0 R >>", {{65, "A"}, {31, ""}, {128, "Euro"}}},
        {"DifferencesFromACode", "<< /Differences [65 /A /B] >>", {{65, "A"}, {66, "B"}, {67, ""}}},
        {"LeadingNameIgnored", "<< /Differences [/A 65 /B] >>", {{65, "B"}, {66, ""}}},
        {"RunsOffTheEnd", "<< /Differences [254 /a /b /c] >>", {{254, "a"}, {255, "b"}, {0, ""}}},
        {"NegativeCodeAdvances", "<< /Differences [-1 /a /b] >>", {{0, "b"}, {255, ""}}},
        {"LaterNameReplaces", "<< /Differences [32 /a 32 /b] >>", {{32, "b"}}},
        {"RealSkipped", "<< /Differences [65 1.5 /A] >>", {{65, "A"}, {66, ""}}},
        {"OverBase", "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /Z] >>",
         {{65, "Z"}, {66, "B"}}},
        {"InvalidUtf8Replaced", "<< /Differences [65 /a#FFb] >>", {{65, "a\xEF\xBF\xBD" "b"}}},
        {"CodeOverflowStops", "<< /Differences [9223372036854775807 /a /b 7 /c] >>",
         {{7, "c"}, {0, ""}}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Type3GlyphNames, DistinctAndSorted) {
    test::PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(3, "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [65 /B /A] >> >>")
        .trailer("/Root 1 0 R");
    const test::LoadedInput input = test::load_input(builder.build());
    // The Differences map 65 to B and 66 to A. The shown bytes B, A, B therefore give A, B, A, and
    // 0x01 has no name, leaving A and B once each in sorted order.
    const auto names = type3_glyph_names(input.document,
                                         *input.document.object({3, 0})->as_dictionary(),
                                         "BAB\x01", {});
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, (std::vector<std::string>{"A", "B"}));
}

TEST(ShownTextBytes, StringsInOperandOrder) {
    // The TJ array gives a, bc and the nested d, skipping the number. The " operator's string
    // gives x. Tj collects every string operand, skipping the name, and the hex string adds its
    // byte.
    const auto operations = pdf::parse_content_operations(
        std::string("[(a) 120 (bc) [(d)]] TJ 1 2 (x) \" /F1 (y) <7A> Tj"));
    ASSERT_TRUE(operations.has_value());
    std::vector<std::string> shown;
    for (const auto& operation : *operations) {
        std::string bytes;
        collect_shown_text_bytes(operation.operands, bytes);
        shown.push_back(bytes);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"abcd", "x", "yz"}));
}

TEST(SymbolGlyphNames, MembersOfTheSymbolSet) {
    for (const char* name : {"space", "universal", "Alpha", "theta1", "bracketrightbt",
                             "logicalnot", "aleph"}) {
        EXPECT_TRUE(is_symbol_glyph_name(name)) << name;
    }
    // Membership is exact: another case or an empty name is not in the set.
    for (const char* name : {"zero", "parenleft", "Euro", "braceleftmid", "integraltp", "A",
                             "Space", ""}) {
        EXPECT_FALSE(is_symbol_glyph_name(name)) << name;
    }
}

}  // namespace
}  // namespace karvel
