// The content tokeniser: operators with their operands, inline images cut out whole, and
// malformed content reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/platform/pdf/content.hpp"

namespace karvel::pdf {
namespace {

using namespace std::string_literals;

// Operators with their operand counts, "BI*" for an inline image: "q/0 cm/6 BI*/0".
std::string outline(const ContentOperations& operations) {
    // For each operation: operator name, '*' if an inline image is attached, then '/' and the
    // operand count, separated by spaces.
    std::string text;
    for (const ContentOperation& operation : operations) {
        if (!text.empty()) text += ' ';
        text += std::string(operation.operator_name);
        if (operation.inline_image != nullptr) text += '*';
        text += '/' + std::to_string(operation.operands.size());
    }
    return text;
}

struct OutlineCase {
    const char* name;
    std::string content;
    const char* outline;
};

void PrintTo(const OutlineCase& c, std::ostream* out) { *out << c.name; }

class ContentOutline : public testing::TestWithParam<OutlineCase> {};

TEST_P(ContentOutline, SplitsIntoOperations) {
    // The whole stream is parsed at once. On failure the parser's message is shown, because
    // nothing else can be compared.
    const auto operations = parse_content_operations(GetParam().content);
    ASSERT_TRUE(operations.has_value()) << operations.error().message();
    EXPECT_EQ(outline(*operations), GetParam().outline);
}

// The rows show that a comment yields nothing and a dictionary or array is one operand. "R" is an
// ordinary two-operand operator in content. A token like 1.2.3 that is not a valid number becomes
// an operator. EI ends image data only between delimiters, and BI without ID is a plain operator
// with no operands.
INSTANTIATE_TEST_SUITE_P(
    Streams, ContentOutline,
    testing::Values(
        OutlineCase{"Empty", " \n% only a comment\n", ""},
        OutlineCase{"Text", "BT /F1 12 Tf 72 700 Td (Hi) Tj [(a) -20 (b)] TJ ET",
                    "BT/0 Tf/2 Td/2 Tj/1 TJ/1 ET/0"},
        OutlineCase{"MarkedContent", "/Span << /MCID 3 /ActualText <FEFF0041> >> BDC EMC",
                    "BDC/2 EMC/0"},
        OutlineCase{"NoReferencesInContent", "1 0 R", "R/2"},
        OutlineCase{"NumberLikeOperator", "1.2.3 d0", "1.2.3/0 d0/0"},
        OutlineCase{"InlineImage", "q BI /W 2 /H 1 /CS /G /F [/AHx] ID \x01\x45\x49 EI Q"s,
                    "q/0 BI*/0 Q/0"},
        OutlineCase{"InlineImageDataHoldsEI", "BI /W 1 ID xEIy EI\nQ", "BI*/0 Q/0"},
        // The placeholder a caller leaves after cutting inline images out itself.
        OutlineCase{"BareBI", "q BI Q BI /F1 12 Tf", "q/0 BI/0 Q/0 BI/0 Tf/2"}));

// One operation at a time gives the same operations, and stops when asked.
TEST_P(ContentOutline, OneAtATime) {
    // Builds the same text through the sink interface. Returning false ends the walk. The default
    // stop_after, the largest size_t, never stops a real stream.
    struct Outline final : ContentOperationSink {
        std::string text;
        std::size_t stop_after = ~std::size_t{0};
        std::size_t seen = 0;
        bool operation(const ContentOperation& operation) override {
            if (!text.empty()) text += ' ';
            text += std::string(operation.operator_name);
            if (operation.inline_image != nullptr) text += '*';
            text += '/' + std::to_string(operation.operands.size());
            // With stop_after 1, the first call makes seen 1 and 1 < 1 is false, so the walk stops
            // after exactly one operation.
            return ++seen < stop_after;
        }
    } all;
    ASSERT_TRUE(for_each_content_operation(GetParam().content, all).has_value());
    EXPECT_EQ(all.text, GetParam().outline);
    Outline first;
    first.stop_after = 1;
    ASSERT_TRUE(for_each_content_operation(GetParam().content, first).has_value());
    // Stopping early is still reported as success. For content with no operations the sink is
    // never called, so seen stays 0.
    EXPECT_EQ(first.seen, all.seen == 0 ? 0u : 1u);
}

TEST(ContentOperationsTest, OperandsKeepTheirValues) {
    // Checks decoded values rather than raw text: a name escape, a real, a hex string with a space
    // between its digits, and array items.
    const auto operations =
        parse_content_operations(std::string("/F#31 12.5 Tf <48 69> Tj [true null] d0"));
    ASSERT_TRUE(operations.has_value()) << operations.error().message();
    ASSERT_EQ(operations->size(), 3u);
    const ContentOperation& tf = (*operations)[0];
    EXPECT_EQ(tf.operands[0].as_name(), "F1");
    // 12.5 is exact in binary floating point, so comparing with == is exact.
    EXPECT_EQ(tf.operands[1].as_real(), 12.5f);
    const ContentOperation& tj = (*operations)[1];
    EXPECT_EQ(tj.operands[0].as_string(), "Hi");
    // The string remembers that it was written in hex form, even though its value is plain text.
    EXPECT_EQ(tj.operands[0].string_form(), PdfStringForm::Hexadecimal);
    const auto items = (*operations)[2].operands[0].array_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].as_boolean(), true);
    EXPECT_TRUE(items[1].is_null());
}

TEST(ContentOperationsTest, InlineImageDictionaryAndData) {
    // Built with the s suffix so that the embedded zero byte stays in the string.
    const std::string content = "BI /W 4 /H 1 /BPC 8 /CS /G ID \x00\x01 EI\x02\x03 EI Q"s;
    const auto operations = parse_content_operations(content);
    ASSERT_TRUE(operations.has_value()) << operations.error().message();
    ASSERT_EQ(operations->size(), 2u);
    const InlineImage* image = (*operations)[0].inline_image;
    ASSERT_NE(image, nullptr);
    std::vector<std::string_view> keys;
    // The inline image's keys come back in the order written.
    for (const PdfDictionaryEntry& entry : image->dictionary) keys.push_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string_view>{"W", "H", "BPC", "CS"}));
    EXPECT_EQ(image->dictionary.get("CS")->as_name(), "G");
    // "EI" right after data bytes does not end the image: it must stand between delimiters.
    EXPECT_EQ(image->data, "\x00\x01 EI\x02\x03"s);
    EXPECT_EQ((*operations)[1].operator_name, "Q");
}

TEST(ContentOperationsTest, SharedBytesAreNotCopied) {
    // For shared bytes, string operands view into the caller's buffer. The + 1 skips the opening
    // '('.
    auto bytes = std::make_shared<const std::string>("(text) Tj");
    const auto operations = parse_content_operations(bytes);
    ASSERT_TRUE(operations.has_value());
    const std::string_view text = *(*operations)[0].operands[0].as_string();
    EXPECT_EQ(text.data(), bytes->data() + 1);
}

class ContentFailure : public testing::TestWithParam<const char*> {};

TEST_P(ContentFailure, IsReported) {
    // Every malformed input fails as a Syntax error, and its message gives the offset.
    const auto operations = parse_content_operations(std::string(GetParam()));
    ASSERT_FALSE(operations.has_value());
    EXPECT_EQ(operations.error().kind(), PdfParserErrorKind::Syntax);
    EXPECT_NE(operations.error().message().find("at offset"), std::string::npos);
}

// Unclosed string, array and dictionary; a stray ']'; a non-name dictionary key; a bad hex digit;
// operands with no operator at the end; an inline image without EI; braces; and a stray ')'.
INSTANTIATE_TEST_SUITE_P(Malformed, ContentFailure,
                         testing::Values("(unterminated Tj", "[1 2 TJ", "1 2] TJ", "<< /A 1 BDC",
                                         "<< 1 2 >> BDC", "<41G> Tj", "q 1 2", "BI /W 1 ID data",
                                         "{ } cm", ") Tj"));

}  // namespace
}  // namespace karvel::pdf
