// The two readers of PDF syntax, the object parser and the validator's raw reader, decode the
// bytes of every string and name token alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "document/raw_parser.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "platform/pdf/arena.hpp"
#include "platform/pdf/lexer.hpp"

namespace karvel {
namespace {

// The bytes of the one string or name `written` holds, as the object parser reads it.
std::optional<std::string> object_reader_bytes(std::string_view written, bool strict = true) {
    pdf::internal::Arena arena;
    pdf::internal::ObjectParser parser(written, arena, pdf::internal::ParserSettings{strict});
    const auto value = parser.parse_value();
    if (!value) return std::nullopt;
    if (const auto name = value->as_name()) return std::string(*name);
    if (const auto bytes = value->as_string()) return std::string(*bytes);
    return std::nullopt;
}

// The same as the raw reader reads it; its decoded length agrees with the bytes.
std::optional<std::string> raw_reader_bytes(std::string_view written) {
    auto parser = *RawParser::at(written, 0, 32, 1000);
    const auto value = parser.parse_value(0);
    if (!value) return std::nullopt;
    if (const auto name = value->name()) return std::string(*name);
    const auto facts = value->string();
    if (!facts) return std::nullopt;
    std::string bytes = decode_raw_string(written, *facts);
    EXPECT_EQ(facts->decoded_length, bytes.size()) << written;
    return bytes;
}

struct TokenCase {
    std::string written;
    std::string bytes;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.written); }

class BothReaders : public ::testing::TestWithParam<TokenCase> {};

TEST_P(BothReaders, DecodeTheSameBytes) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(object_reader_bytes(c.written), c.bytes);
    EXPECT_EQ(raw_reader_bytes(c.written), c.bytes);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    LiteralStrings, BothReaders,
    ::testing::Values(TokenCase{"(plain)", "plain"}, TokenCase{"(a(b)c)", "a(b)c"},
                      TokenCase{"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
                      TokenCase{"(\\(\\)\\\\\\q)", "()\\q"},
                      TokenCase{"(\\101\\7b)", "A\x07" "b"},
                      TokenCase{"(\\0053)", "\x05" "3"},  // three octal digits at most
                      TokenCase{"(\\777\\400)", "\xFF\x00"s},  // modulo 256
                      TokenCase{"(\\8\\9)", "89"},
                      TokenCase{"(one\r\ntwo\rthree\nfour)", "one\ntwo\nthree\nfour"},
                      TokenCase{"(con\\\r\ntin\\\rue\\\nd)", "continued"},
                      TokenCase{"(a\\\r\r\nb)", "a\nb"},
                      TokenCase{"(\\\\)", "\\"}));

INSTANTIATE_TEST_SUITE_P(
    HexadecimalStrings, BothReaders,
    ::testing::Values(TokenCase{"<48 65\n6C6c6F>", "Hello"},
                      TokenCase{"<ABC>", "\xAB\xC0"},  // a final odd digit is a high half
                      TokenCase{"<a>", "\xA0"}, TokenCase{"<>", ""},
                      TokenCase{"<\0" "4\t1\f>"s, "A"}));  // NUL is white space

INSTANTIATE_TEST_SUITE_P(
    Names, BothReaders,
    ::testing::Values(TokenCase{"/A#20B", "A B"}, TokenCase{"/#41#62", "Ab"},
                      TokenCase{"/A#2", "A#2"}, TokenCase{"/A#2G", "A#2G"},
                      TokenCase{"/A##41", "A#A"}, TokenCase{"/", ""},
                      TokenCase{"/Type/Page", "Type"}, TokenCase{"/A#20(", "A "}));

// A byte that is neither a digit nor white space inside a hexadecimal string: the strict object
// parser refuses it, the lenient one leaves it out, and the raw reader, which reports the string
// as written, counts it as the digit 0.
TEST(BothReaders, OtherBytesInHexadecimalStrings) {
    EXPECT_EQ(object_reader_bytes("<4G1>", true), std::nullopt);
    EXPECT_EQ(object_reader_bytes("<4G1>", false), "\x41");
    EXPECT_EQ(raw_reader_bytes("<4G1>"), "\x40\x10");
}

}  // namespace
}  // namespace karvel
