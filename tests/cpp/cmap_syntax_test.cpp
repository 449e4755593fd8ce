/*
 * Tests the CMap tokenizer and the small readers built on it: token splitting, hexadecimal codes,
 * unsigned integers, byte strings and the cap on declared entry counts. It also tests
 * read_bf_mappings, which expands bfchar and bfrange blocks into calls on a BfMappingSink.
 * Recorder keeps those calls in order, so each case can compare the emitted pairs and the returned
 * status. The status is false for a malformed block, and an error when the mapping budget is
 * exceeded.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/fonts/cmap_syntax.hpp"

namespace karvel {
namespace {

using namespace std::literals;
using Mappings = std::vector<std::pair<std::string, std::string>>;

// The cases show these rules: parenthesised strings nest, and a backslash escapes a parenthesis.
// Comments end at CR or LF. <<, >>, [, ], { and } are tokens of their own. An unterminated <12 is
// still one token. count_cmap_tokens must agree with the token list's length.
TEST(CmapTokens, SplitAtWhiteSpaceCommentsAndDelimiters) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> tokens;
    };
    const Case cases[] = {
        {"1 begincodespacerange <00> <FF> endcodespacerange",
         {"1", "begincodespacerange", "<00>", "<FF>", "endcodespacerange"}},
        // Hexadecimal strings written back to back, as many writers do.
        {"<20><20><0020>", {"<20>", "<20>", "<0020>"}},
        {"/Registry(Adobe)/Ordering (Japan 1)", {"/Registry", "(Adobe)", "/Ordering", "(Japan 1)"}},
        {"(a(b)c\\)) x", {"(a(b)c\\))", "x"}},
        {"% header\r/WMode 1 def%tail\n<<[<01>]>>", {"/WMode", "1", "def", "<<", "[", "<01>", "]", ">>"}},
        {"/CIDInit/ProcSet findresource", {"/CIDInit", "/ProcSet", "findresource"}},
        {"{begin} <12", {"{", "begin", "}", "<12"}},
        {" \t\n% only a comment", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmap_tokens(c.text), c.tokens) << c.text;
        EXPECT_EQ(count_cmap_tokens(c.text), c.tokens.size()) << c.text;
    }
}

TEST(CmapTokens, ReadCodesIntegersAndByteStrings) {
    // A code's byte length is half its hex digit count, so <0041> is two bytes with value 0x41. An
    // odd digit count, no digits, more than eight digits, a non-hex digit or a bare integer gives
    // no code. A leading + is taken; a leading - is not.
    const std::pair<std::string_view, std::optional<CmapCode>> codes[] = {
        {"<41>", CmapCode{1, 0x41}},    {"<0041>", CmapCode{2, 0x41}},
        {"<ffFFffFF>", CmapCode{4, 0xFFFFFFFF}}, {"<+041>", CmapCode{2, 0x41}},
        {"<123>", std::nullopt},        {"<>", std::nullopt},
        {"<0123456789>", std::nullopt}, {"<4G>", std::nullopt},
        {"41", std::nullopt},           {"<-041>", std::nullopt},
    };
    for (const auto& [token, code] : codes) EXPECT_EQ(parse_cmap_code(token), code) << token;

    // Values must fit in 32 unsigned bits: 4294967295 passes and one more fails. Only a + sign is
    // allowed, and a lone + or trailing text fails.
    const std::pair<std::string_view, std::optional<std::uint32_t>> integers[] = {
        {"65535", 65535},          {"+7", 7},           {"4294967295", 4294967295u},
        {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
        {"1x", std::nullopt},      {"+", std::nullopt},
    };
    for (const auto& [token, value] : integers) EXPECT_EQ(parse_cmap_integer(token), value) << token;

    // Byte strings need an even, non-zero digit count, but unlike codes they may run past four
    // bytes. A parenthesised string is not read here.
    const std::pair<std::string_view, std::optional<std::string>> bytes[] = {
        {"<00FF>", "\x00\xFF"s},         {"<0102030405060708090A>", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"s},
        {"<0>", std::nullopt},           {"<>", std::nullopt},
        {"<0G>", std::nullopt},          {"(AB)", std::nullopt},
    };
    for (const auto& [token, value] : bytes) EXPECT_EQ(parse_cmap_bytes(token), value) << token;
}

// Each result is the declared count capped at (tokens − position) / tokens per entry. For example,
// 1000 / 3 gives 333 however large the declaration. A position at or past the end gives 0 instead
// of wrapping.
TEST(CmapTokens, DeclaredCountsAreCappedByTheTokensPresent) {
    EXPECT_EQ(bounded_cmap_entry_count(3, 5, 2, 2), 1u);
    EXPECT_EQ(bounded_cmap_entry_count(1, 8, 2, 3), 1u);
    EXPECT_EQ(bounded_cmap_entry_count(18446744073709551615u, 1000, 0, 3), 333u);
    EXPECT_EQ(bounded_cmap_entry_count(4, 5, 5, 2), 0u);
    EXPECT_EQ(bounded_cmap_entry_count(4, 5, 9, 2), 0u);
}

// A sink that stores each code and value pair in the order it is called.
class Recorder final : public BfMappingSink {
public:
    void map(std::string_view code, std::string_view value) override { mappings.emplace_back(code, value); }
    Mappings mappings;
};

struct BfRead {
    Result<bool, PdfError> result;
    Mappings mappings;
};

// The default budget of one million leaves room for the 65537 mappings of the full-range case.
// Pairs that reached the sink are returned even when the read fails.
BfRead read(std::string_view text, std::size_t limit = 1000000) {
    Recorder recorder;
    auto result = read_bf_mappings(text, limit, recorder);
    return {std::move(result), std::move(recorder.mappings)};
}

// A range maps each code from start to end onto the destination counted up by one per code. With
// an array destination, each element serves one code, so two elements give only two of the three
// codes.
TEST(BfMappings, ExpandCharsAndRangesInOrder) {
    struct Case {
        std::string_view text;
        Mappings mappings;
    };
    const Case cases[] = {
        {"2 beginbfchar <41> <0041> <42> <00420043> endbfchar",
         {{"\x41", "\x00\x41"s}, {"\x42", "\x00\x42\x00\x43"s}}},
        {"1 beginbfrange <20> <22> <0041> endbfrange",
         {{"\x20", "\x00\x41"s}, {"\x21", "\x00\x42"s}, {"\x22", "\x00\x43"s}}},
        // The carry runs into the first byte.
        {"1 beginbfrange<20><22><00FF>endbfrange",
         {{"\x20", "\x00\xFF"s}, {"\x21", "\x01\x00"s}, {"\x22", "\x01\x01"s}}},
        // Only the last four bytes of a long value count up.
        {"1 beginbfrange <0001> <0002> <006600660069> endbfrange",
         {{"\x00\x01"s, "\x00\x66\x00\x66\x00\x69"s}, {"\x00\x02"s, "\x00\x66\x00\x66\x00\x6A"s}}},
        {"1 beginbfrange <01> <03> [<0041> <00420043>] endbfrange",
         {{"\x01", "\x00\x41"s}, {"\x02", "\x00\x42\x00\x43"s}}},
        {"1 beginbfrange <0000> <FFFF> <0000> endbfrange 1 beginbfchar <41> <0061> endbfchar", {}},
        {"begincmap 12 dict begin /CMapName /X def end", {}},
    };
    for (const auto& c : cases) {
        const auto got = read(c.text);
        // has_value means no error was raised; the value true means the map is usable.
        ASSERT_TRUE(got.result.has_value()) << c.text;
        EXPECT_TRUE(*got.result) << c.text;
        // The full two-byte range is checked by its size and two samples rather than by listing
        // it. 65536 range codes plus the later bfchar make 65537 mappings, which is why its
        // expected list is left empty.
        if (c.text.find("<FFFF>") != std::string_view::npos) {
            ASSERT_EQ(got.mappings.size(), 65537u);
            EXPECT_EQ(got.mappings[65535], (std::pair{"\xFF\xFF"s, "\xFF\xFF"s}));
            EXPECT_EQ(got.mappings.back(), (std::pair{"\x41"s, "\x00\x61"s}));
        } else {
            EXPECT_EQ(got.mappings, c.mappings) << c.text;
        }
    }
}

// Each text yields false, not an error. Among them are: a count larger than the entries given, a
// missing end keyword, a name where a hex string belongs, a reversed range, ends of different
// lengths, and an array left open or holding a name.
TEST(BfMappings, MalformedBlocksMakeTheMapUnusable) {
    for (std::string_view text : {
             "2 beginbfchar <41> <0041> endbfchar",
             "2 beginbfchar <41> <0041>",
             "1 beginbfchar <41> /space endbfchar",
             "1 beginbfrange <00000000> <00010000> <0041> endbfrange",
             "1 beginbfrange <22> <20> <0041> endbfrange",
             "1 beginbfrange <20> <0022> <0041> endbfrange",
             "1 beginbfrange <20> <22> [<0041> <0042> endbfrange",
             "1 beginbfrange <20> <22> [<0041> /x] endbfrange",
         }) {
        const auto got = read(text);
        ASSERT_TRUE(got.result.has_value()) << text;
        EXPECT_FALSE(*got.result) << text;
    }
}

TEST(BfMappings, TheMappingBudgetIsChargedBeforeARangeExpands) {
    // Ten codes under a limit of 10 all pass, so reaching the limit exactly is allowed.
    const auto at_limit = read("1 beginbfrange <00> <09> <0041> endbfrange", 10);
    ASSERT_TRUE(at_limit.result.has_value());
    EXPECT_EQ(at_limit.mappings.size(), 10u);

    // The refusal comes before the range reaches the sink, and before the malformed block after it.
    const auto over = read("1 beginbfchar <01> <0041> endbfchar 1 beginbfrange <00> <0A> <0041> endbfrange "
                           "2 beginbfchar <41>",
                           11);
    // One bfchar plus the eleven codes <00> to <0A> make the 12 reported against 11. The result is
    // an error rather than false.
    ASSERT_FALSE(over.result.has_value());
    const auto* error = over.result.error().get_if<PdfError::UnicodeCmapMappingLimit>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->actual, 12u);
    EXPECT_EQ(error->limit, 11u);
    EXPECT_EQ(over.mappings.size(), 1u);
    EXPECT_EQ(over.result.error().display(), "ToUnicode CMap expands to 12 mappings, exceeding the configured 11-mapping limit");
}

}  // namespace
}  // namespace karvel
