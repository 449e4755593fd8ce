/*
 * Checks the predefined CMap table: names sorted and unique, each carried text declaring its own
 * lookup name, and usecmap bases resolving inside the table at most two steps deep. A few
 * published CMaps then decode sample codes to known CIDs. The base map expected_base encodes which
 * CMaps build on which.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/fonts/cmaps.hpp"
#include "karvel/fonts/predefined_cmaps.hpp"

namespace karvel {
namespace {

using namespace std::literals;
using Cids = std::vector<std::uint16_t>;

// Records a missing name as a failure and returns an empty view, so the caller's checks still run.
std::string_view text_of(std::string_view name) {
    const auto text = predefined_cmaps::get(name);
    EXPECT_TRUE(text) << name;
    return text.value_or(std::string_view());
}

TEST(PredefinedCmaps, EveryCarriedTextIsNamedByItsOwnCMapName) {
    // A fixed count: it has to change whenever a CMap is added to or removed from the table.
    ASSERT_EQ(predefined_cmaps::count(), 118u);
    std::string_view previous;
    for (std::size_t i = 0; i < predefined_cmaps::count(); ++i) {
        const std::string_view name = predefined_cmaps::name_at(i);
        // Strictly increasing means sorted with no duplicates. The first name is compared against
        // an empty view, so an empty name would fail too.
        EXPECT_LT(previous, name);
        EXPECT_EQ(cmap_content_name(text_of(name)), name);
        previous = name;
    }
    // Lookup is exact: a different case, a trailing space, an empty name and a name outside the
    // table are all rejected.
    for (std::string_view missing : {"identity-h"sv, "UniJIS-UTF32-H"sv, ""sv, "Identity-H "sv, "README.md"sv}) {
        EXPECT_FALSE(predefined_cmaps::get(missing)) << missing;
    }
}

// Each vertical CMap builds on its horizontal twin, with two exceptions; two horizontal ones
// build on another; every other carried CMap stands alone.
std::optional<std::string> expected_base(std::string_view name) {
    // Special cases come before the suffix rule, which would otherwise give CNS-EUC-V a base and
    // map UniJIS-UCS2-HW-V to UniJIS-UCS2-HW-H.
    if (name == "CNS-EUC-V") return std::nullopt;
    if (name == "UniJIS-UCS2-HW-V" || name == "UniJIS-UCS2-HW-H") return "UniJIS-UCS2-H";
    if (name == "ETenms-B5-H") return "ETen-B5-H";
    if (name == "V") return "H";
    // The suffix rule drops the final "V" and appends "H": "UniGB-UCS2-V" becomes "UniGB-UCS2-H".
    if (name.ends_with("-V")) return std::string(name.substr(0, name.size() - 1)) + "H";
    return std::nullopt;
}

TEST(PredefinedCmaps, UsecmapChainsStayAmongTheCarriedCmaps) {
    for (std::size_t i = 0; i < predefined_cmaps::count(); ++i) {
        const std::string_view name = predefined_cmaps::name_at(i);
        const auto base = cmap_usecmap_name(text_of(name));
        EXPECT_EQ(base ? std::optional<std::string>(*base) : std::nullopt, expected_base(name)) << name;
        // `length` counts the CMap itself, so at most two bases may follow. The assertion also
        // stops a usecmap cycle from looping forever.
        std::size_t length = 1;
        for (auto link = base; link; link = cmap_usecmap_name(text_of(*link))) {
            ASSERT_LE(++length, 3u) << name;
        }
        // Every carried CMap reads, with its bases, to something that decodes.
        EXPECT_TRUE(parse_cmap_with_predefined_bases(text_of(name))) << name;
    }
}

TEST(PredefinedCmaps, RealCmapsDecodeAsPublished) {
    const auto identity = parse_cmap(text_of("Identity-H"));
    ASSERT_TRUE(identity);
    ASSERT_EQ(identity->code_spaces().size(), 1u);
    // One two-byte code space covering 0000 to FFFF, so each byte pair decodes to its own value:
    // 12 34 becomes CID 0x1234.
    EXPECT_EQ(identity->code_spaces()[0], (CmapCodeSpace{2, 0, 0xFFFF}));
    EXPECT_EQ(identity->decode("\x12\x34"s), (Cids{0x1234}));

    // <0020>..<005b> from CID 1; <3000>..<3002> from CID 633, which the vertical CMap overrides
    // for <3001> and <3002>; controls are notdef CID 1; surrogates lie outside the code spaces.
    const auto horizontal = cmap_decoder_for_name("UniJIS-UCS2-H");
    const auto vertical = cmap_decoder_for_name("UniJIS-UCS2-V");
    ASSERT_EQ(horizontal.kind(), CmapDecoder::Kind::Parsed);
    ASSERT_EQ(vertical.kind(), CmapDecoder::Kind::Parsed);
    // The input is four two-byte codes, 0041, 3000, 3001 and 0010; only the third decodes
    // differently in the vertical CMap.
    EXPECT_EQ(horizontal.decode("\x00\x41\x30\x00\x30\x01\x00\x10"s), (Cids{34, 633, 634, 1}));
    EXPECT_EQ(vertical.decode("\x00\x41\x30\x00\x30\x01\x00\x10"s), (Cids{34, 633, 7887, 1}));
    // A single code outside every code space makes the whole decode fail rather than yield a
    // partial list.
    EXPECT_EQ(horizontal.decode("\xD8\x00"s), std::nullopt);

    // Shift-JIS: one-byte and two-byte codes side by side.
    const auto sjis = cmap_decoder_for_name("90ms-RKSJ-H");
    // codes() splits without mapping: 0x41 stands alone, while 0x81 starts a two-byte code.
    EXPECT_EQ(sjis.codes("\x41\x81\x40"s), (std::vector<std::string_view>{"\x41", "\x81\x40"}));
    EXPECT_EQ(sjis.decode("\x81\x40"s), (Cids{633}));

    EXPECT_EQ(cmap_content_wmode(text_of("UniJIS-UCS2-V")), 1);
    EXPECT_EQ(cmap_content_wmode(text_of("UniJIS-UCS2-H")), 0);
    EXPECT_EQ(cmap_bytes_system_info(text_of("UniJIS-UCS2-V")), (CidSystemInfo{"Adobe", "Japan1", 4}));
    // A missing result becomes 0xFFFFFFFF and fails, so the check cannot pass just because nothing
    // was returned.
    EXPECT_LE(cmap_maximal_cid(text_of("Adobe-Japan1-7")).value_or(0xFFFFFFFF), 65535u);
}

}  // namespace
}  // namespace karvel
