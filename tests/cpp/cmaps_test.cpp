/*
 * Tests parse_cmap, which gives nothing for text it cannot use and otherwise keeps code spaces,
 * CID chars and ranges, and notdef entries. codes splits shown bytes along the code spaces, and
 * decode turns each code into a CID. cmap_decoder_for_text and cmap_decoder_for_name choose
 * between an identity, a parsed and an unavailable decoder, and a usecmap base sits under the
 * CMap's own entries. The last tests read single facts from CMap text: writing mode, system info,
 * largest CID and names. They also check which predefined CMap names PDF/A-2 and PDF/A-3 permit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/fonts/cmaps.hpp"

namespace karvel {
namespace {

using namespace std::literals;
using Cids = std::vector<std::uint16_t>;
using Codes = std::vector<std::string_view>;

TEST(ParseCmap, KeepsTheEntriesThatReadCleanly) {
    const auto spaces = parse_cmap("1 begincodespacerange <00> <FF> endcodespacerange");
    ASSERT_TRUE(spaces);
    // A code space is written as its byte length, low bound and high bound.
    EXPECT_EQ(std::vector(spaces->code_spaces().begin(), spaces->code_spaces().end()),
              (std::vector<CmapCodeSpace>{{1, 0, 255}}));

    // The declared 3 is capped by the tokens that follow; the lone endcidchar is no entry.
    const auto capped = parse_cmap("3 begincidchar <41> 5 endcidchar");
    ASSERT_TRUE(capped);
    // A CID char is its code (length and value) followed by its CID.
    EXPECT_EQ(std::vector(capped->chars().begin(), capped->chars().end()),
              (std::vector<CmapCidChar>{{{1, 0x41}, 5}}));

    // These inputs are refused: text with no entries, a code space whose ends differ in length or
    // run backwards, and a CID range whose last CID passes 65535 (65300 + 255 = 65555). So are a
    // CID of 65536, a signed count, and a code with an odd digit count.
    for (std::string_view unreadable : {
             "",
             "begincmap",
             "1 begincodespacerange <00> <FFFF> endcodespacerange",
             "1 begincodespacerange <FF> <00> endcodespacerange",
             "1 begincidrange <0000> <00FF> 65300 endcidrange",
             "1 begincidchar <41> 65536 endcidchar",
             "+1 begincidchar <41> 5 endcidchar",
             "1 begincidchar <4> 5 endcidchar",
         }) {
        EXPECT_FALSE(parse_cmap(unreadable)) << unreadable;
    }

    // However wide, a notdefrange onto CID 65,535 stays; a later cidchar for a code replaces
    // an earlier one; codes of different lengths are different codes.
    const auto mixed = parse_cmap(
        "1 beginnotdefrange <00000000> <FFFFFFFF> 65535 endnotdefrange "
        "3 begincidchar <41> 1 <0041> 2 <41> 3 endcidchar "
        "2 begincodespacerange <0000> <FFFF> <00> <7F> endcodespacerange");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->notdef_ranges().size(), 1u);
    EXPECT_EQ(mixed->cid({1, 0x41}), 3);
    EXPECT_EQ(mixed->cid({2, 0x41}), 2);
    EXPECT_EQ(mixed->cid({4, 0x12345678}), 65535);
    // The one-byte space comes first although it was declared second, so code spaces are not kept
    // in declaration order.
    EXPECT_EQ(mixed->code_spaces().front(), (CmapCodeSpace{1, 0, 0x7F}));
}

TEST(ParseCmap, SplitsAndDecodesShownBytes) {
    const auto cmap = parse_cmap(
        "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange "
        "2 begincidrange <8140> <817E> 633 <8150> <8160> 9000 endcidrange "
        "1 begincidchar <8141> 7 endcidchar "
        "1 begincidrange <20> <7E> 1 endcidrange "
        "1 beginnotdefrange <00> <1F> 1 endnotdefrange "
        "1 beginnotdefchar <80> 2 endnotdefchar");
    ASSERT_TRUE(cmap);
    struct Case {
        std::string bytes;
        std::optional<Codes> codes;
        std::optional<Cids> cids;
    };
    // 0x41 is in the range from 0x20 starting at CID 1, so 1 + 0x21 = 34. 0x8150 in the earlier
    // range gives 633 + 0x10 = 649, and 0x817E gives 633 + 0x3E = 695. 0x05 and 0x80 reach CIDs
    // only through the notdef entries. A trailing 0x81 is no complete code, and 0xA0 lies in no
    // code space.
    const Case cases[] = {
        {"", Codes{}, Cids{}},
        {"\x41\x81\x40", Codes{"\x41", "\x81\x40"}, Cids{34, 633}},
        {"\x41\x81", std::nullopt, std::nullopt},
        // The cidchar wins over the range; the earlier of two overlapping ranges wins.
        {"\x81\x41\x81\x50\x81\x7E", Codes{"\x81\x41", "\x81\x50", "\x81\x7E"}, Cids{7, 649, 695}},
        {"\x05\x80", Codes{"\x05", "\x80"}, Cids{1, 2}},
        // In a code space but mapped by nothing.
        {"\x9F\xFC", Codes{"\x9F\xFC"}, std::nullopt},
        {"\xA0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // codes can succeed where decode fails, when a code lies in a space but nothing maps it.
        EXPECT_EQ(cmap->codes(c.bytes), c.codes);
        EXPECT_EQ(cmap->decode(c.bytes), c.cids);
    }
}

TEST(ParseCmap, InheritsFromIdentityBeneathItsOwnEntries) {
    // A CMap whose only content is an Identity-H base becomes the plain identity decoder, not a
    // parsed one.
    const auto only_base = cmap_decoder_for_text("/CMapName /X def /Identity-H usecmap");
    EXPECT_EQ(only_base.kind(), CmapDecoder::Kind::IdentityBytes);

    const auto decoder = cmap_decoder_for_text("/Identity-V usecmap 1 begincidchar <0041> 7 endcidchar");
    ASSERT_EQ(decoder.kind(), CmapDecoder::Kind::Parsed);
    // 0x0041 takes the CMap's own CID 7, while 0x0042 and 0xFFFF pass through the identity base.
    // The single code space also comes from that base.
    EXPECT_EQ(decoder.decode("\x00\x41\x00\x42\xFF\xFF"s), (Cids{7, 0x42, 0xFFFF}));
    EXPECT_EQ(decoder.parsed_cmap()->code_spaces().size(), 1u);

    // Bases come only from the carried CMaps; an unknown one adds nothing.
    EXPECT_EQ(cmap_decoder_for_text("/NotCarried usecmap").kind(), CmapDecoder::Kind::Unavailable);
    const auto own_only = cmap_decoder_for_text(
        "/NotCarried usecmap 1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <01> 3 endcidchar");
    EXPECT_EQ(own_only.decode("\x01"), (Cids{3}));
    EXPECT_EQ(own_only.decode("\x02"), std::nullopt);
}

// A code is two bytes read high byte first. A trailing odd byte is dropped after at least one
// code. One lone byte makes codes empty, while decode gives an empty list.
TEST(CmapDecoder, IdentityBytesTakeTwoBytesPerCode) {
    const auto identity = CmapDecoder::identity_bytes();
    EXPECT_EQ(identity.codes("\x00\x41\x01"s), (Codes{"\x00\x41"sv}));
    EXPECT_EQ(identity.decode("\x00\x41\x01"s), (Cids{0x41}));
    EXPECT_EQ(identity.codes("\x01"), std::nullopt);
    EXPECT_EQ(identity.decode("\x01"), Cids{});
    EXPECT_EQ(CmapDecoder::unavailable().decode("\x00\x41"s), std::nullopt);
    EXPECT_EQ(cmap_decoder_for_name("Identity-V").kind(), CmapDecoder::Kind::IdentityBytes);
    EXPECT_EQ(cmap_decoder_for_name("MyCMap-H").kind(), CmapDecoder::Kind::Unavailable);
}

TEST(CmapFacts, WritingModeCollectionLargestCidAndName) {
    EXPECT_EQ(cmap_content_wmode("/WMode 1 def"), 1);
    EXPECT_EQ(cmap_content_wmode("/WMode -1 def"), -1);
    // A /WMode not followed by an integer makes the result empty even when a valid /WMode follows,
    // and a /WMode inside a comment is not read.
    EXPECT_EQ(cmap_content_wmode("/WMode x /WMode 1"), std::nullopt);
    EXPECT_EQ(cmap_content_wmode("% /WMode 1\n/CMapType 1 def"), std::nullopt);

    const CidSystemInfo japan1{"Adobe", "Japan1", 6};
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan1) /Supplement 6"), japan1);
    // Unlike /WMode, a /Supplement with a bad value is passed over for a later valid one. All
    // three keys are needed, with strings for Registry and Ordering.
    EXPECT_EQ(cmap_bytes_system_info("/Registry(Adobe)/Ordering(Japan1)/Supplement x /Supplement 6"), japan1);
    EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan1)"), std::nullopt);
    EXPECT_EQ(cmap_bytes_system_info("/Registry /Adobe /Ordering (Japan1) /Supplement 6"), std::nullopt);

    // parse_cmap drops this range; the largest-CID reader keeps what it names.
    const std::string_view oversized = "1 begincidrange <0000> <FFFF> 65000 endcidrange";
    EXPECT_FALSE(parse_cmap(oversized));
    // 0xFFFF − 0x0000 + 65000 = 130535. In the next line the reversed range still yields its
    // starting CID 9, which beats the notdef CID 4. A CMap with no CID entries gives nothing.
    EXPECT_EQ(cmap_maximal_cid(oversized), 130535u);
    EXPECT_EQ(cmap_maximal_cid("1 begincidrange <10> <01> 9 endcidrange 1 beginnotdefchar <00> 4 endnotdefchar"), 9u);
    EXPECT_EQ(cmap_maximal_cid("1 begincodespacerange <00> <FF> endcodespacerange"), std::nullopt);

    EXPECT_EQ(cmap_content_name("/CMapName /Custom-H def"), "Custom-H");
    EXPECT_EQ(cmap_usecmap_name("/Custom-H usecmap"), "Custom-H");
    // The name is read only when it comes before the usecmap operator.
    EXPECT_EQ(cmap_usecmap_name("usecmap /Custom-H"), std::nullopt);
}

TEST(CmapFacts, PredefinedNamesThatPdfA2AndPdfA3Permit) {
    for (std::string_view name : {"UniJIS-UCS2-H", "H", "V", "KSCpc-EUC-H", "Identity-V"}) {
        EXPECT_TRUE(is_pdfa_2_3_predefined_cmap(name)) << name;
    }
    for (std::string_view name : {"90pv-RKSJ-V", "KSCpc-EUC-V", "GB-H", "UniGB-UTF8-H", "Adobe-Japan1-6",
                                  "identity-h", ""}) {
        EXPECT_FALSE(is_pdfa_2_3_predefined_cmap(name)) << name;
    }
}

}  // namespace
}  // namespace karvel
