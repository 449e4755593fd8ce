/*
 * Exercises RawParser and the byte helpers around it. Strings, numbers, keywords, names and
 * containers are parsed and checked for their kind, decoded content and end position, and the
 * depth and node limits are checked at their exact edges. A parser comes from RawParser::at with
 * the text, a start offset, a maximum depth, a maximum node count and an optional RawValueCache;
 * parse_value then reads one value, while position() and nodes() report where it stopped and how
 * many values it counted. The deep-nesting tests parse, reuse and free a million levels. The reuse
 * tests show that cached values come back equal to fresh parses, but only within the asking
 * parser's budget and only from a cache of the same kind, whole or outline.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/raw_parser.hpp"
#include "karvel/document/raw_syntax.hpp"

namespace karvel {
namespace {

using Kind = RawValue::Kind;

struct Parsed {
    std::optional<RawValue> value;
    std::uint64_t position;
    std::uint64_t nodes;
};

// Returns the value together with where the parser stopped and how many values it counted, even
// when no value was read, so failure tests can check how far it got.
Parsed parse(std::string_view text, std::uint64_t maximum_depth = 128,
             std::uint64_t maximum_nodes = 32768, RawValueCache* cache = nullptr) {
    auto parser = RawParser::at(text, 0, maximum_depth, maximum_nodes, cache);
    // RawParser::at fails only for a start beyond the text, and offset 0 never is.
    EXPECT_TRUE(parser.has_value());
    auto value = parser->parse_value(0);
    return Parsed{std::move(value), parser->position(), parser->nodes()};
}

// ------------------------------------------------------------------ strings

struct StringCase {
    const char* input;
    std::string bytes;
    bool is_hex;
    // For hex strings this counts the non-white bytes between the brackets, and contains_only_hex
    // says whether all of them are hex digits; literal strings report 0 and true.
    std::uint64_t hex_count;
    bool contains_only_hex;
};

// Cases print as their input, escaped.
void PrintTo(const StringCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class RawStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(RawStrings, DecodeAsWritten) {
    const StringCase& c = GetParam();
    const Parsed parsed = parse(c.input);
    ASSERT_TRUE(parsed.value.has_value());
    const auto facts = parsed.value->string();
    ASSERT_TRUE(facts.has_value());
    // Decoding needs the source text as well as the facts.
    EXPECT_EQ(decode_raw_string(c.input, *facts), c.bytes);
    EXPECT_EQ(facts->decoded_length, c.bytes.size());
    EXPECT_EQ(facts->is_hex, c.is_hex);
    EXPECT_EQ(facts->hex_count, c.hex_count);
    EXPECT_EQ(facts->contains_only_hex, c.contains_only_hex);
    // Each case must consume its whole input.
    EXPECT_EQ(parsed.position, std::string_view(c.input).size());
}

// An odd digit count pads with zero ("ABC" gives AB C0). In "4G" the G is skipped but clears
// contains_only_hex, and the lone 4 pads to 0x40. Octal escapes take at most three digits ("\0053"
// gives 0x05 then '3'). An unknown escape drops its backslash. CR, CRLF and LF all become LF, and
// a backslash before an EOL joins the two lines.
INSTANTIATE_TEST_SUITE_P(
    Table, RawStrings,
    ::testing::Values(StringCase{"<48 65 6C6C6F>", "Hello", true, 10, true},
                      StringCase{"<4G>", "\x40", true, 2, false},
                      StringCase{"<ABC>", "\xAB\xC0", true, 3, true},
                      StringCase{"<>", "", true, 0, true},
                      StringCase{"(a\\101\\7b)", "a\x41\x07" "b", false, 0, true},
                      StringCase{"(a(b)c)", "a(b)c", false, 0, true},
                      StringCase{"(\\0053)", std::string("\x05" "3"), false, 0, true},
                      StringCase{"(\\n\\r\\t\\b\\f\\q\\(\\)\\\\)", "\n\r\t\b\fq()\\", false, 0, true},
                      StringCase{"(one\r\ntwo\rthree\nfour)", "one\ntwo\nthree\nfour", false, 0, true},
                      StringCase{"(con\\\r\ntin\\\nued)", "continued", false, 0, true}));

TEST(RawStrings, UnterminatedStringsFail) {
    // Each input lacks its closing delimiter; in "(a\\" the trailing backslash escapes nothing.
    for (const char* input : {"(abc", "(a(b)", "(a\\", "<41"}) {
        EXPECT_FALSE(parse(input).value.has_value()) << input;
    }
}

// Each nested '(' counts as a level: three fit a depth of 3, four do not.
TEST(RawStrings, OpenParenthesesAreCappedByTheDepth) {
    EXPECT_TRUE(parse("(((a)))", 3).value.has_value());
    EXPECT_FALSE(parse("((((a))))", 3).value.has_value());
}

// ------------------------------------------------------- numbers and keywords

struct TokenCase {
    const char* input;
    Kind kind;
    std::uint64_t position;  // after the value
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class RawTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(RawTokens, KindAndExtent) {
    const TokenCase& c = GetParam();
    const Parsed parsed = parse(c.input);
    ASSERT_TRUE(parsed.value.has_value());
    EXPECT_EQ(parsed.value->kind(), c.kind);
    EXPECT_EQ(parsed.position, c.position);
}

// A reference needs two integers and a bounded R, otherwise only the first integer is read ("12 0
// Rx" and "12 0 obj" stop at 2), and comments between the parts are skipped. A real cannot start a
// reference, "1.2.3" stops after "1.2", a 40-digit number and unknown keywords read as Other, and
// a lone ")" reads as Other without moving.
INSTANTIATE_TEST_SUITE_P(
    Table, RawTokens,
    ::testing::Values(TokenCase{"12 0 R", Kind::Reference, 6},
                      TokenCase{"12 0 Rx", Kind::Integer, 2},
                      TokenCase{"-3 0 R", Kind::Reference, 6},
                      TokenCase{"12 % note\n 0 R", Kind::Reference, 14},
                      TokenCase{"1.5 0 R", Kind::Real, 3},
                      TokenCase{"12 0 obj", Kind::Integer, 2},
                      TokenCase{"1.2.3", Kind::Real, 3},
                      TokenCase{"1234567890123456789012345678901234567890", Kind::Other, 40},
                      TokenCase{"null", Kind::Null, 4},
                      TokenCase{"nullx", Kind::Other, 5},
                      TokenCase{"null/A", Kind::Null, 4},
                      TokenCase{"true)", Kind::Boolean, 4},
                      TokenCase{"falsehood", Kind::Other, 9},
                      TokenCase{"BT", Kind::Other, 2},
                      TokenCase{")", Kind::Other, 0},
                      TokenCase{"% comment\r\n  /N", Kind::Name, 15}));

TEST(RawTokens, NumberValues) {
    struct Case {
        const char* input;
        double real;
    };
    // A digit on either side of the point is enough, and a leading '+' is accepted.
    for (const Case& c : {Case{"5.", 5.0}, Case{".5", 0.5}, Case{"-.5", -0.5}, Case{"+1.25", 1.25}}) {
        const auto value = parse(c.input).value;
        ASSERT_TRUE(value && value->real()) << c.input;
        EXPECT_EQ(*value->real(), c.real) << c.input;
    }
    EXPECT_EQ(parse("+7").value->integer(), RawInteger{7});
    EXPECT_EQ(parse("-0").value->integer(), RawInteger{0});
    // The extremes of the signed 128-bit range.
    const RawInteger max = static_cast<RawInteger>((static_cast<unsigned __int128>(1) << 127) - 1);
    EXPECT_EQ(parse("170141183460469231731687303715884105727").value->integer(), max);
    EXPECT_EQ(parse("-170141183460469231731687303715884105728").value->integer(), -max - 1);
    // One past the maximum does not fit RawInteger and reads as Other.
    EXPECT_EQ(parse("170141183460469231731687303715884105728").value->kind(), Kind::Other);
    // unsigned_integer gives a value only when it fits in 64 bits and is not negative.
    EXPECT_EQ(parse("18446744073709551615").value->unsigned_integer(), UINT64_MAX);
    EXPECT_EQ(parse("18446744073709551616").value->unsigned_integer(), std::nullopt);
    EXPECT_EQ(parse("-1").value->unsigned_integer(), std::nullopt);
}

TEST(RawTokens, LoneSignOrPointFails) {
    // A sign or a point needs a digit; in "+-5" the second sign follows the first with no digit
    // between them.
    for (const char* input : {"-", "+", ".", "-.", "+-5"}) {
        EXPECT_FALSE(parse(input).value.has_value()) << input;
    }
}

TEST(RawNames, HexEscapes) {
    struct Case {
        const char* input;
        const char* name;
    };
    // A #xx escape needs two hex digits, otherwise the '#' is kept as written. A name ends at the
    // next delimiter, so "/Type/Page" reads Type, and "/" alone is the empty name.
    for (const Case& c : {Case{"/A#20B", "A B"}, Case{"/A#2", "A#2"}, Case{"/A#2G", "A#2G"},
                          Case{"/", ""}, Case{"/Type/Page", "Type"}}) {
        const auto value = parse(c.input).value;
        ASSERT_TRUE(value && value->name()) << c.input;
        EXPECT_EQ(*value->name(), c.name) << c.input;
    }
}

// ----------------------------------------------------------------- containers

TEST(RawContainers, DictionaryKeepsDuplicatesAndTheLastWins) {
    // All three entries are kept, the duplicate A included, yet dictionary_value returns the later
    // one, 4.
    const auto value = parse("<< /A 1 /B [2 (x) /N [3]] /A 4 >>").value;
    ASSERT_TRUE(value && value->dictionary());
    EXPECT_EQ(value->dictionary()->size(), 3u);
    EXPECT_EQ(value->dictionary_value("A")->integer(), RawInteger{4});
    const RawValue::Array* b = value->dictionary_value("B")->array();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->size(), 4u);
    EXPECT_EQ((*b)[3].array()->size(), 1u);
    EXPECT_EQ(value->dictionary_value("C"), nullptr);
    // dictionary_value on a value that is not a dictionary returns null.
    EXPECT_EQ(parse("[1]").value->dictionary_value("A"), nullptr);
}

TEST(RawContainers, BrokenContainersFail) {
    // The inputs are an unclosed dictionary, a key that is not a name, an unclosed array, and an
    // unterminated string that swallows the closing ">>".
    for (const char* input : {"<< /A 1", "<< 1 2 >>", "[1 2", "<< /A (x >>"}) {
        EXPECT_FALSE(parse(input).value.has_value()) << input;
    }
}

TEST(RawContainers, StrayDelimiterAsDictionaryValue) {
    // The '>' reads as a value that does not move, then ">>" closes the dictionary.
    const auto value = parse("<< /A >>").value;
    ASSERT_TRUE(value && value->dictionary());
    EXPECT_EQ(value->dictionary_value("A")->kind(), Kind::Other);
}

TEST(RawContainers, NestingBeyondTheDepthFails) {
    // A value's depth is the number of containers around it: the 1 in nested(128) sits at 128 and
    // fits the default depth, while in nested(129) it sits at 129 and fails.
    auto nested = [](int levels) {
        return std::string(levels, '[') + "1" + std::string(levels, ']');
    };
    EXPECT_TRUE(parse(nested(128)).value.has_value());
    EXPECT_FALSE(parse(nested(129)).value.has_value());
    // An empty array holds no value, so its own depth is not tested.
    EXPECT_TRUE(parse(std::string(128, '[') + "[]" + std::string(128, ']')).value.has_value());
}

TEST(RawContainers, NestedItemsKeepTheirPlaces) {
    // [0 << /A (x) >> [1 << /A (x) >> [ ... ] ] ], 200 arrays deep.
    constexpr int LEVELS = 200;
    std::string text;
    std::vector<std::uint64_t> strings;
    for (int i = 0; i < LEVELS; ++i) {
        text += "[" + std::to_string(i) + " << /A ";
        // Records where each level's "(x)" starts, to be compared with source_start later.
        strings.push_back(text.size());
        text += "(x) >> ";
    }
    text += std::string(LEVELS, ']');
    // The innermost string sits at depth 201.
    const Parsed parsed = parse(text, LEVELS + 1);
    ASSERT_TRUE(parsed.value.has_value());
    EXPECT_EQ(parsed.position, text.size());
    EXPECT_EQ(parsed.nodes, 4u * LEVELS);  // per level: array, number, dictionary, string
    const RawValue* level = &*parsed.value;
    for (int i = 0; i < LEVELS; ++i) {
        const RawValue::Array* items = level->array();
        // Every level holds the number, the dictionary and the next array; the last level has no
        // array.
        ASSERT_TRUE(items != nullptr && items->size() == (i + 1 < LEVELS ? 3u : 2u)) << i;
        EXPECT_EQ((*items)[0].integer(), RawInteger{i});
        const RawValue* string = (*items)[1].dictionary_value("A");
        ASSERT_TRUE(string != nullptr && string->string()) << i;
        EXPECT_EQ(string->string()->source_start, strings[i]);
        if (i + 1 < LEVELS) level = &(*items)[2];
    }
    // With a depth of 200, the innermost string at 201 fails the whole parse.
    EXPECT_FALSE(parse(text, LEVELS).value.has_value());
}

// One level of nesting as written, and the closing bytes of a level.
struct NestingCase {
    const char* name;
    const char* open;
    const char* close;
    // `parse_value` calls of `LEVELS` open levels, the input ending after the last.
    std::uint64_t unclosed_nodes;
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

class DeepNesting : public ::testing::TestWithParam<NestingCase> {
protected:
    static constexpr std::uint64_t LEVELS = 1'000'000;
    static constexpr std::uint64_t NO_LIMIT = UINT64_MAX;

    static std::string repeated(const char* piece, std::uint64_t times) {
        std::string out;
        // Reserves once so that a million appends do not reallocate.
        out.reserve(std::strlen(piece) * times);
        for (std::uint64_t i = 0; i < times; ++i) out += piece;
        return out;
    }
    // The value inside the innermost level, and how many levels lead to it.
    static std::pair<const RawValue*, std::uint64_t> innermost(const RawValue& value) {
        const RawValue* at = &value;
        std::uint64_t levels = 0;
        while (true) {
            // Descends while a container has exactly one item or entry; it stops at the 7, which
            // is neither.
            if (const auto* items = at->array(); items != nullptr && items->size() == 1) {
                at = &(*items)[0];
            } else if (const auto* entries = at->dictionary(); entries != nullptr && entries->size() == 1) {
                at = &(*entries)[0].second;
            } else {
                return {at, levels};
            }
            ++levels;
        }
    }
};

// A million levels, with the depth and node limits out of reach, are read
// without recursion: the outcome is what the limits and the syntax decide.
TEST_P(DeepNesting, AMillionLevelsWithoutLimits) {
    const NestingCase& c = GetParam();
    const std::string unclosed = repeated(c.open, LEVELS);
    const Parsed open = parse(unclosed, NO_LIMIT, NO_LIMIT);
    EXPECT_FALSE(open.value.has_value());
    // The unclosed input fails, but only after the parser has read to its very end.
    EXPECT_EQ(open.position, unclosed.size());
    EXPECT_EQ(open.nodes, c.unclosed_nodes);

    const std::string closed = unclosed + "7" + repeated(c.close, LEVELS);
    const Parsed whole = parse(closed, NO_LIMIT, NO_LIMIT);
    ASSERT_TRUE(whole.value.has_value());
    EXPECT_EQ(whole.position, closed.size());
    // LEVELS containers plus the 7.
    EXPECT_EQ(whole.nodes, LEVELS + 1);
    const auto [inside, levels] = innermost(*whole.value);
    EXPECT_EQ(levels, LEVELS);
    EXPECT_EQ(inside->integer(), RawInteger{7});

    // The number sits at depth LEVELS and is the last of LEVELS + 1 values.
    EXPECT_TRUE(parse(closed, LEVELS, LEVELS + 1).value.has_value());
    // One level short of the depth, or one node short of LEVELS + 1, fails.
    EXPECT_FALSE(parse(closed, LEVELS - 1, NO_LIMIT).value.has_value());
    EXPECT_FALSE(parse(closed, NO_LIMIT, LEVELS).value.has_value());
}

// A deep value read again from the cache is reused whole, and only when the
// asking parser's budget covers it.
TEST_P(DeepNesting, DeepValuesAreReusedWithinTheBudget) {
    const NestingCase& c = GetParam();
    const std::string closed = repeated(c.open, LEVELS) + "7" + repeated(c.close, LEVELS);
    RawValueCache cache(NO_LIMIT);
    auto first = *RawParser::at(closed, 0, NO_LIMIT, NO_LIMIT, &cache);
    // Set before parsing, so that the second parser can take the whole top-level value from the
    // cache.
    first.remember_top_level_values(true);
    const std::optional<RawValue> read = first.parse_value(0);
    ASSERT_TRUE(read.has_value());

    auto again = *RawParser::at(closed, 0, NO_LIMIT, NO_LIMIT, &cache);
    const std::optional<RawValue> reused = again.parse_value(0);
    ASSERT_TRUE(reused.has_value());
    EXPECT_EQ(again.position(), first.position());
    EXPECT_EQ(again.nodes(), first.nodes());
    // Pointer equality shows that the container itself is shared, not rebuilt.
    EXPECT_TRUE(reused->kind() == RawValue::Kind::Array ? reused->array() == read->array()
                                                         : reused->dictionary() == read->dictionary());

    // The cached value needs LEVELS + 1 nodes, so with only LEVELS this parser does not take it
    // and fails with its count at the limit.
    auto short_of_nodes = *RawParser::at(closed, 0, NO_LIMIT, LEVELS, &cache);
    EXPECT_FALSE(short_of_nodes.parse_value(0).has_value());
    EXPECT_EQ(short_of_nodes.nodes(), LEVELS);
}

// Dropping a deep value frees it level by level, and stops at a level that
// another value still holds.
TEST_P(DeepNesting, DroppingADeepValueKeepsSharedLevels) {
    const NestingCase& c = GetParam();
    const std::string closed = repeated(c.open, LEVELS) + "7" + repeated(c.close, LEVELS);
    std::optional<RawValue> outer = parse(closed, NO_LIMIT, NO_LIMIT).value;
    ASSERT_TRUE(outer.has_value());
    const RawValue* middle = outer->array() != nullptr ? &(*outer->array())[0] : &(*outer->dictionary())[0].second;
    for (std::uint64_t i = 1; i < LEVELS / 2; ++i) {
        middle = middle->array() != nullptr ? &(*middle->array())[0] : &(*middle->dictionary())[0].second;
    }
    // The copy shares the levels below middle, so dropping outer leaves a chain of LEVELS -
    // LEVELS/2 levels still ending at the 7.
    const RawValue kept = *middle;
    outer.reset();
    const auto [inside, levels] = innermost(kept);
    EXPECT_EQ(levels, LEVELS - LEVELS / 2);
    EXPECT_EQ(inside->integer(), RawInteger{7});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeepNesting,
    ::testing::Values(NestingCase{"Arrays", "[", "]", 1'000'000},
                      // The value after the last key is one call more.
                      NestingCase{"Dictionaries", "<</k ", ">>", 1'000'001}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawContainers, StrayDelimiterInAnArrayUsesUpTheNodes) {
    // A ')' inside an array does not advance the parser, so the array loop keeps reading it until
    // all 1000 nodes are used, then fails.
    const Parsed parsed = parse("[1 ) 2]", 128, 1000);
    EXPECT_FALSE(parsed.value.has_value());
    EXPECT_EQ(parsed.nodes, 1000u);
}

TEST(RawContainers, NodeLimitCountsEveryValue) {
    // The array plus its three numbers make four nodes.
    EXPECT_TRUE(parse("[1 2 3]", 128, 4).value.has_value());
    EXPECT_FALSE(parse("[1 2 3]", 128, 3).value.has_value());
}

// --------------------------------------------------------- the parser's edges

TEST(RawParserEdges, StartBeyondTheEndIsAnError) {
    const std::string_view text = "12";
    // A start equal to the size is accepted; one past it gives a Parse error wrapping a
    // PdfParserError of kind InvalidStream.
    EXPECT_TRUE(RawParser::at(text, 2, 8, 8).has_value());
    auto beyond = RawParser::at(text, 3, 8, 8);
    ASSERT_FALSE(beyond.has_value());
    const auto* parse_error = beyond.error().get_if<PdfError::Parse>();
    ASSERT_NE(parse_error, nullptr);
    const auto* parser_error = dynamic_cast<const pdf::PdfParserError*>(parse_error->error.get());
    ASSERT_NE(parser_error, nullptr);
    EXPECT_EQ(parser_error->kind(), pdf::PdfParserErrorKind::InvalidStream);
    EXPECT_EQ(parser_error->message(), "raw object offset is outside the input");
    // A comment with no value after it fails.
    EXPECT_FALSE(parse("  % only a comment").value.has_value());
}

TEST(RawParserEdges, ConsumeKeywordNeedsABoundary) {
    // The keyword needs a delimiter or the end of the text after it, and on failure the position
    // stays where it was.
    auto parser = *RawParser::at("obj<<", 0, 8, 8);
    EXPECT_TRUE(parser.consume_keyword("obj"));
    EXPECT_EQ(parser.position(), 3u);
    auto glued = *RawParser::at("objx", 0, 8, 8);
    EXPECT_FALSE(glued.consume_keyword("obj"));
    EXPECT_EQ(glued.position(), 0u);
    auto at_end = *RawParser::at("obj", 0, 8, 8);
    EXPECT_TRUE(at_end.consume_keyword("obj"));
}

TEST(RawByteHelpers, EolMarkersAndBoundedKeywords) {
    // Returns the offset after one EOL marker at the given position, where CRLF counts as one
    // marker, or none when no marker is there.
    EXPECT_EQ(pdf::single_eol_end("a\r\nb", 1), 3u);
    EXPECT_EQ(pdf::single_eol_end("a\rb", 1), 2u);
    EXPECT_EQ(pdf::single_eol_end("a\n", 1), 2u);
    EXPECT_EQ(pdf::single_eol_end("ab", 1), std::nullopt);
    EXPECT_EQ(pdf::single_eol_end("a", 1), std::nullopt);
    // True at offset 0 and right after a CR, false after an ordinary byte.
    EXPECT_TRUE(pdf::is_line_start("x\ry", 2));
    EXPECT_TRUE(pdf::is_line_start("x", 0));
    EXPECT_FALSE(pdf::is_line_start("xy", 1));
    // The keyword is bounded when the bytes on both sides are delimiters, white space or the ends
    // of the text.
    EXPECT_TRUE(pdf::bounded_keyword_at("endobj", 0, "endobj"));
    EXPECT_TRUE(pdf::bounded_keyword_at(")endobj(", 1, "endobj"));
    EXPECT_FALSE(pdf::bounded_keyword_at("xendobj", 1, "endobj"));
    EXPECT_FALSE(pdf::bounded_keyword_at("endobjx", 0, "endobj"));
}

// --------------------------------------------------------- object header lines

struct HeaderCase {
    const char* input;
    std::optional<IndirectObjectHeader> header;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class ObjectHeaderLines : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ObjectHeaderLines, HeaderAloneOnItsLine) {
    EXPECT_EQ(indirect_object_header(GetParam().input, 0), GetParam().header) << GetParam().input;
}

// The third field is where the header line ends, after its EOL: 8 for "1 0 obj\n", and 9 for CRLF
// or a doubled space. Doubled spaces and a trailing comment are accepted. A value on the same
// line, leading spaces, "0obj", a missing EOL, a number of 2^32 or a generation above 65535 are
// not.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectHeaderLines,
    ::testing::Values(HeaderCase{"1 0 obj\n<<>>", IndirectObjectHeader{1, 0, 8}},
                      HeaderCase{"1 0 obj\r\n", IndirectObjectHeader{1, 0, 9}},
                      HeaderCase{"1  0 obj\n", IndirectObjectHeader{1, 0, 9}},
                      HeaderCase{"7 2 obj %c\n", IndirectObjectHeader{7, 2, 11}},
                      HeaderCase{"4294967295 65535 obj\n", IndirectObjectHeader{4294967295u, 65535, 21}},
                      HeaderCase{"1 0 obj << >>\n", std::nullopt},
                      HeaderCase{"  1 0 obj\n", std::nullopt},
                      HeaderCase{"12 0obj\n", std::nullopt},
                      HeaderCase{"4294967296 0 obj\n", std::nullopt},
                      HeaderCase{"1 65536 obj\n", std::nullopt},
                      HeaderCase{"1 0 obj", std::nullopt}));

// ------------------------------------------------------------ reading again

// Values that one parse reads inside another (an object header inside another
// object's value) come out of the cache exactly as a fresh parse gives them.
TEST(RawValueReuse, NestedValuesMatchFreshParses) {
    // Forty headers nest inside one outer array, each opening an array that runs to the end. Every
    // one is read again with the cache and compared with a parser that has none.
    std::string text = "[\n";
    std::vector<std::uint64_t> starts;
    for (int i = 0; i < 40; ++i) {
        text += "1 0 obj\n";
        starts.push_back(text.size());
        // The string holds a nested pair of parentheses and 70 filler bytes, so each level carries
        // a longer literal.
        text += "[ /K" + std::to_string(i) + " (a(b)" + std::string(70, 'x') + ")\n";
    }
    text += std::string(40, ']') + "]";
    RawValueCache cache(128);
    ASSERT_TRUE(parse(text, 128, 32768, &cache).value.has_value());
    for (const std::uint64_t start : starts) {
        auto cached = *RawParser::at(text, start, 128, 32768, &cache);
        auto fresh = *RawParser::at(text, start, 128, 32768);
        const auto a = cached.parse_value(0);
        const auto b = fresh.parse_value(0);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(cached.position(), fresh.position());
        EXPECT_EQ(cached.nodes(), fresh.nodes());
        EXPECT_EQ(a->array()->size(), b->array()->size());
    }
    // The reused value must still fit the budget of the parser that asks.
    auto tight = *RawParser::at(text, starts[30], 128, 20, &cache);
    // starts[30]'s array holds nine further levels, far more than 20 nodes, so the cached value is
    // refused and the parse fails.
    EXPECT_FALSE(tight.parse_value(0).has_value());
}

TEST(RawValueReuse, OutlineAndWholeValuesAreNotMixed) {
    // An outline parser keeps only the named entries, so the inner dictionary has one entry in
    // outline form and two when read whole.
    const std::string text = "[ 1 0 obj\n<< /Length 3 /Kids [1 2] >> ]";
    const std::uint64_t inner = text.find("<<");
    for (const bool outline_first : {true, false}) {
        RawValueCache whole(64);
        // The second argument names the entry an outline cache is made for.
        RawValueCache outline(64, "Length");
        auto read = [&](bool as_outline, std::uint64_t at) {
            auto parser = *RawParser::at(text, at, 64, 1000, as_outline ? &outline : &whole);
            if (as_outline) parser.keep_only_entries("Length");
            return *parser.parse_value(0);
        };
        read(outline_first, 0);  // remembers the inner dictionary
        EXPECT_EQ(read(true, inner).dictionary()->size(), 1u);
        EXPECT_EQ(read(false, inner).dictionary()->size(), 2u);
        // A parser never takes values from a cache made for the other kind.
        auto mismatched = *RawParser::at(text, inner, 64, 1000, &whole);
        mismatched.keep_only_entries("Length");
        // Without cache reuse the outline parser still trims the dictionary to one entry.
        EXPECT_EQ(mismatched.parse_value(0)->dictionary()->size(), 1u);
    }
}

TEST(RawValueReuse, StringsInsideLongerStringsMatchFreshParses) {
    // Literal and hexadecimal strings opened inside a longer string of the same kind.
    for (const char open : {'(', '<'}) {
        std::string text(1, open);
        std::vector<std::uint64_t> starts;
        for (int i = 0; i < 300; ++i) {
            text += "\n1 0 obj\n";
            // There are 300 levels. All but the innermost carry "zz", so their hex strings are not
            // all-hex, and i % 7 spaces vary their lengths.
            starts.push_back(text.size());
            // The innermost one holds only digits and white space.
            text += std::string(1, open) + "4F 6b " + std::string(i % 7, ' ') + (i < 299 ? "zz" : "");
        }
        // Literal strings need one ')' per level plus one for the outer string, 301 in all, while
        // a single '>' ends every hex level at once.
        text += open == '(' ? std::string(301, ')') : std::string(">");
        RawValueCache cache(512);
        ASSERT_TRUE(parse(text, 512, 32768, &cache).value.has_value());
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {  // out of order too
            auto cached = *RawParser::at(text, *it, 512, 32768, &cache);
            auto fresh = *RawParser::at(text, *it, 512, 32768);
            const auto a = cached.parse_value(0);
            const auto b = fresh.parse_value(0);
            ASSERT_TRUE(a && b);
            // The string facts from the cached read must equal those from the fresh one.
            EXPECT_EQ(*a->string(), *b->string());
            EXPECT_EQ(cached.position(), fresh.position());
        }
    }
}

}  // namespace
}  // namespace karvel
