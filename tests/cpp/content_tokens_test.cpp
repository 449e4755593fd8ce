// The byte-level reading of content: tokens, inline images cut out, bracket balance and the
// PDF/A limits of strings, names and numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/content/content_tokens.hpp"

namespace karvel::content_tokens {
namespace {

std::vector<std::pair<ContentTokenKind, std::string>> tokens_of(std::string_view bytes) {
    std::vector<std::pair<ContentTokenKind, std::string>> tokens;
    // A decoded name such as "A b" from /A#20b is no slice of the input, so the token's text can
    // point into this buffer; each text is copied at once because the next call may overwrite it.
    std::string scratch;
    std::size_t cursor = 0;
    while (const auto token = next_content_token(bytes, cursor, scratch)) {
        // A token that did not end past the cursor would leave the cursor in place and be read
        // again without end, so each step must move forward.
        EXPECT_GT(token->end, cursor);
        cursor = token->end;
        tokens.emplace_back(token->kind, std::string(token->text));
    }
    return tokens;
}

TEST(ContentTokens, KindsAndViews) {
    using K = ContentTokenKind;
    // Both comments give no token; /A#20b decodes to "A b" while /x#zz keeps its malformed escape
    // as written; a literal string with a nested pair and an escaped parenthesis is one Other
    // token; "<<" is one token but ">>" comes out as two ">" tokens; numbers and operators are
    // Bare.
    const auto tokens = tokens_of("%c\r/A#20b [1 -2.5] (s(n)\\)) <<>> <0a> {} /x#zz BT %end");
    const std::vector<std::pair<K, std::string>> expected = {
        {K::Name, "A b"},     {K::OpenArray, "["}, {K::Bare, "1"},   {K::Bare, "-2.5"},
        {K::CloseArray, "]"}, {K::Other, "(s(n)\\))"}, {K::Other, "<<"}, {K::Other, ">"},
        {K::Other, ">"},      {K::Other, "<0a>"}, {K::Other, "{"},    {K::Other, "}"},
        {K::Name, "x#zz"},    {K::Bare, "BT"},
    };
    EXPECT_EQ(tokens, expected);
    // Unterminated strings run to the end of the bytes.
    EXPECT_EQ(tokens_of("(ab").back().second, "(ab");
    // The same holds for a hex string that lacks its closing ">".
    EXPECT_EQ(tokens_of("<ab").back().second, "<ab");
}

// The three flags are checked on the first image only; ordinary is the content left once each
// image's dictionary, data and EI are cut out.
struct ImageCase {
    const char* name;
    std::string content;
    std::size_t images;
    bool lzw;
    bool invalid_filter;
    bool interpolate;
    std::string ordinary;
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class InlineImages : public testing::TestWithParam<ImageCase> {};

// With no image cut, the ordinary content is expected to stay empty rather than echo the input.
TEST_P(InlineImages, CutAndRecorded) {
    const ImageCase& c = GetParam();
    const InlineImageTokenization result = tokenize_inline_images(c.content);
    ASSERT_EQ(result.images.size(), c.images);
    if (c.images > 0) {
        EXPECT_EQ(result.images[0].has_lzw, c.lzw);
        EXPECT_EQ(result.images[0].has_invalid_pdfa2_filter, c.invalid_filter);
        EXPECT_EQ(result.images[0].has_interpolate, c.interpolate);
        EXPECT_EQ(result.ordinary_content, c.ordinary);
    } else {
        EXPECT_TRUE(result.ordinary_content.empty());
    }
}

// In the Lzw row BI stays with a space on each side while its dictionary, data and EI go, leaving
// "q  BI  Q". EI glued inside xxEIxx does not end the data, a BI inside an array is no image, and
// data without EI still records an image. Both LZW spellings count as a PDF/A-2 filter fault; /AHx
// and /Fl do not, and /I true sets interpolate.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineImages,
    testing::ValuesIn(std::vector<ImageCase>{
        {"Lzw", "q BI /W 1 /F /LZW ID \x01\x02 EI Q", 1, true, true, false, "q  BI  Q"},
        {"AllowedFilters", "BI /Filter [/AHx /Fl] /I true ID 0a> EI", 1, false, false, true,
         " BI "},
        {"DctOnly", "BI /F /DCT /CS /RGB ID xxEIxx EI\n", 1, false, false, false, " BI \n"},
        {"LongNameLzw", "BI /Filter [/LZWDecode] ID x EI", 1, true, true, false, " BI "},
        {"InsideAnArray", "[BI] /F /LZW ID x EI", 0, false, false, false, ""},
        {"DataRunsToTheEnd", "BI /F /LZW ID abc", 1, true, true, false, " BI "},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The short /CS key and the full /ColorSpace key both fill color_space, /C#30 decodes to C0, and
// an absent /Intent leaves rendering_intent empty.
TEST(InlineImages, ColourSpaceAndIntent) {
    const auto result = tokenize_inline_images("BI /CS /G /Intent /Foo ID x EI BI /ColorSpace /C#30 ID y EI");
    ASSERT_EQ(result.images.size(), 2u);
    EXPECT_EQ(result.images[0].color_space, "G");
    EXPECT_EQ(result.images[0].rendering_intent, "Foo");
    EXPECT_EQ(result.images[1].color_space, "C0");
    EXPECT_EQ(result.images[1].rendering_intent, std::nullopt);
}

// Braces, the text of comments and strings, and a lone ">" after a hex string are not counted; in
// "[(])" the "]" sits inside the string, so the array stays open.
TEST(ContentSyntax, Balance) {
    for (const char* balanced : {"", "[1 2] TJ", "<< /A [1] >> BDC", "{ q", "(a(b)c) Tj",
                                 "(\\)) Tj", "% ] not counted\n", "<0a> > Tj"}) {
        EXPECT_TRUE(content_syntax_is_balanced(balanced)) << balanced;
    }
    for (const char* unbalanced : {"[1 2", "]", "<< /A 1", ">>", "(abc", "<0a", "[(])"}) {
        EXPECT_FALSE(content_syntax_is_balanced(unbalanced)) << unbalanced;
    }
}

struct LimitCase {
    const char* name;
    std::string content;
    bool odd_hex;
    bool non_hex;
    std::size_t overlong_strings;
    std::size_t overlong_strings_pdfa_2;
    std::size_t overlong_names;
    std::size_t underflow_reals;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ContentSyntaxLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(ContentSyntaxLimits, Recorded) {
    const LimitCase& c = GetParam();
    ContentExecutionSummary summary;
    inspect_content_syntax_limits(c.content, PdfObjectId{5, 0}, "page 1", summary);
    EXPECT_EQ(summary.has_odd_hex_string, c.odd_hex);
    EXPECT_EQ(summary.has_non_hex_character, c.non_hex);
    EXPECT_EQ(summary.overlong_strings.size(), c.overlong_strings);
    EXPECT_EQ(summary.overlong_strings_pdfa_2.size(), c.overlong_strings_pdfa_2);
    EXPECT_EQ(summary.overlong_names.size(), c.overlong_names);
    EXPECT_EQ(summary.underflow_reals_pdfa_2.size(), c.underflow_reals);
}

// Traced: a string of 32767 bytes gives nothing, 32768 exceeds only the PDF/A-2 limit and 65536
// both; the escape \n counts as two bytes, so 32766 + 2 reaches 32768. A 127-byte name passes
// while 127 bytes plus #41, decoded to one byte, make 128. A real of 1e-38 in plain decimal
// underflows; zero, however long, does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentSyntaxLimits,
    testing::ValuesIn(std::vector<LimitCase>{
        {"ThreeHexDigits", "<abc> Tj", true, false, 0, 0, 0, 0},
        {"LetterG", "<0G> Tj", false, true, 0, 0, 0, 0},
        {"SpacedPairs", "<0a 1B> Tj", false, false, 0, 0, 0, 0},
        {"String32767", "(" + std::string(32767, 'a') + ") Tj", false, false, 0, 0, 0, 0},
        {"String32768", "(" + std::string(32768, 'a') + ") Tj", false, false, 0, 1, 0, 0},
        {"String65536", "(" + std::string(65536, 'a') + ") Tj", false, false, 1, 1, 0, 0},
        {"EscapeCountsTwo", "(" + std::string(32766, 'a') + "\\n) Tj", false, false, 0, 1, 0, 0},
        {"Name127", "/" + std::string(127, 'n') + " gs", false, false, 0, 0, 0, 0},
        {"Name128Decoded", "/" + std::string(127, 'n') + "#41 gs", false, false, 0, 0, 1, 0},
        {"TinyReal", "0." + std::string(38, '0') + "1 w", false, false, 0, 0, 0, 1},
        {"ShortestTinyReal", "." + std::string(37, '0') + "1 w", false, false, 0, 0, 0, 1},
        {"SmallestNormalIsNoUnderflow", "1.2e-38 w", false, false, 0, 0, 0, 0},
        {"ZeroIsNoUnderflow", "0." + std::string(50, '0') + " w", false, false, 0, 0, 0, 0},
        {"InCommentIgnored", "% <abc> (x\n q", false, false, 0, 0, 0, 0},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Without an object id the text starts from the label; 1e-40 is reprinted in plain decimal, 0.
// then 39 zeros then 1.
TEST(ContentSyntaxLimits, FindingText) {
    ContentExecutionSummary summary;
    inspect_content_syntax_limits("/" + std::string(130, 'n') + " 1e-40 w", std::nullopt,
                                  "page 2", summary);
    ASSERT_EQ(summary.overlong_names.size(), 1u);
    EXPECT_EQ(summary.overlong_names[0].description,
              "page 2 contains a name of 130 bytes, exceeding the 127-byte limit");
    ASSERT_EQ(summary.underflow_reals_pdfa_2.size(), 1u);
    EXPECT_EQ(summary.underflow_reals_pdfa_2[0].description,
              "page 2 contains nonzero real value 0." + std::string(39, '0') +
                  "1 below the PDF/A-2/3 minimum");
}

// nullopt means nothing changed; d0 and d1 inside a string or as names stay, the operators d0 and
// d1 become n, and d01 is another operator.
TEST(DigitSuffixedOperators, BecomeN) {
    EXPECT_EQ(normalize_digit_suffixed_operators("q Q"), std::nullopt);
    EXPECT_EQ(normalize_digit_suffixed_operators("(d0) Tj /d1 gs"), std::nullopt);
    EXPECT_EQ(normalize_digit_suffixed_operators("0 0 d0 1 0 0 0 1 1 d1 d01"),
              "0 0 n 1 0 0 0 1 1 n d01");
}

// Only a d1 that is the first operator makes the glyph uncoloured; d0 first, empty content or a q
// before d1 all give false.
TEST(Type3Glyphs, UncolouredWhenD1Leads) {
    EXPECT_FALSE(is_uncolored_type3_glyph("100 0 d0 0 0 m"));
    EXPECT_TRUE(is_uncolored_type3_glyph("100 0 0 0 50 50 d1 0 0 m"));
    EXPECT_FALSE(is_uncolored_type3_glyph(""));
    EXPECT_FALSE(is_uncolored_type3_glyph("q 100 0 0 0 50 50 d1"));
}

}  // namespace
}  // namespace karvel::content_tokens
