// The JPEG 2000 header reader: SIZ segments of bare codestreams and the boxes of JP2 files.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "karvel/platform/jpeg2000.hpp"

namespace karvel::jpeg2000 {
namespace {

std::string u16(std::uint32_t value) {
    return {char(value >> 8 & 0xFF), char(value & 0xFF)};
}
std::string u32(std::uint32_t value) { return u16(value >> 16) + u16(value & 0xFFFF); }

std::string box(const std::string& type, const std::string& body) {
    return u32(std::uint32_t(8 + body.size())) + type + body;
}

// An image header box: height, width, NC, BPC, compression, two flags.
std::string ihdr(std::uint32_t channels, std::uint8_t bpc) {
    return box("ihdr", u32(16) + u32(16) + u16(channels) + char(bpc) + char(7) + '\0' + '\0');
}

std::string colr(std::uint8_t method, std::uint8_t approx, std::optional<std::uint32_t> enum_cs) {
    return box("colr", std::string{char(method), '\0', char(approx)} +
                           (enum_cs ? u32(*enum_cs) : std::string()));
}

// A codestream: SOC, then a SIZ segment of `length` (Lsiz) with `components` entries of
// `ssiz` each, cut or padded to `length`.
std::string codestream(std::uint32_t length, std::uint32_t components,
                       const std::vector<std::uint8_t>& ssiz) {
    std::string body = u16(0) + std::string(32, '\0') + u16(components);
    for (std::uint8_t depth : ssiz) body += std::string{char(depth), '\1', '\1'};
    body.resize(length >= 2 ? length - 2 : 0, '\0');
    return "\xFF\x4F\xFF\x51" + u16(length) + body;
}

struct SizCase {
    const char* name;
    std::string data;
    std::optional<CodestreamSize> expected;
};

TEST(Jpeg2000, ReadsTheSizSegment) {
    const SizCase cases[] = {
        {"TwoComponents", codestream(38 + 6, 2, {7, 7}), CodestreamSize{2, {8, 8}}},
        {"SignBitIgnored", codestream(38 + 3, 1, {0x87}), CodestreamSize{1, {8}}},
        // Lsiz below its fixed fields must not reach Csiz outside the data.
        {"LengthZero", std::string("\xFF\x4F\xFF\x51\x00\x00", 6), std::nullopt},
        {"LengthOne", std::string("\xFF\x4F\xFF\x51\x00\x01", 6), std::nullopt},
        {"BodyOf35Bytes", codestream(37, 0, {}), std::nullopt},
        {"SegmentPastTheData", codestream(38 + 6, 2, {7, 7}).substr(0, 45), std::nullopt},
        // Csiz names more components than the segment holds.
        {"ComponentOutsideTheSegment", codestream(38 + 3, 2, {7}), std::nullopt},
        {"NoSizMarker", "\xFF\x4F\xFF\x52", std::nullopt},
    };
    for (const SizCase& c : cases) {
        EXPECT_EQ(parse_j2k_siz(c.data), c.expected) << c.name;
    }
}

struct BoxCase {
    const char* name;
    std::string data;
    HeaderFacts expected;
};

TEST(Jpeg2000, WalksTheBoxes) {
    const std::string signature = box("jP  ", "\r\n\x87\n");
    const BoxCase cases[] = {
        {"HeaderInsideJp2h",
         signature + box("jp2h", ihdr(3, 7) + colr(1, 0, 16)),
         {3, {8}, {1}, 0, 16}},
        {"DifferingDepthsFlag", box("jp2h", ihdr(3, 0xFF)), {3, {128}, {}, 0, std::nullopt}},
        // A colour specification too short for EnumCS still counts its method and APPROX.
        {"ShortColourSpecification", box("jp2h", colr(1, 1, std::nullopt)),
         {std::nullopt, {}, {1}, 1, std::nullopt}},
        {"NestedJp2c", box("jp2c", box("jp2h", colr(2, 1, std::nullopt))),
         {std::nullopt, {}, {2}, 1, std::nullopt}},
        // An extended length (1) ends the walk before the header that follows.
        {"ExtendedLengthStops", u32(1) + "jp2h" + std::string(8, '\0') + box("jp2h", ihdr(1, 7)),
         {}},
        {"BoxPastTheData", box("jp2h", ihdr(1, 7)).substr(0, 20), {}},
        {"TopLevelHeaderIsRead", ihdr(4, 15), {4, {16}, {}, 0, std::nullopt}},
    };
    for (const BoxCase& c : cases) {
        HeaderFacts facts;
        parse_jp2_boxes(c.data, facts);
        EXPECT_EQ(facts, c.expected) << c.name;
    }
}

TEST(Jpeg2000, NestingBeyondTheBoundIsNotFollowed) {
    std::string nested = colr(1, 1, 16);
    for (std::size_t level = 0; level < MAX_BOX_NESTING; ++level) nested = box("jp2h", nested);
    HeaderFacts facts;
    parse_jp2_boxes(nested, facts);
    EXPECT_EQ(facts.methods.size(), 1u);

    facts = {};
    parse_jp2_boxes(box("jp2h", nested), facts);
    EXPECT_TRUE(facts.methods.empty());

    // Deep enough to exhaust a recursive walk's stack.
    constexpr std::uint32_t LEVELS = 100000;
    std::string deep;
    for (std::uint32_t level = 0; level < LEVELS; ++level) deep += u32(8 * (LEVELS - level)) + "jp2c";
    facts = {};
    parse_jp2_boxes(deep, facts);
    EXPECT_EQ(facts, HeaderFacts{});
}

TEST(Jpeg2000, CodestreamMarkerChoosesTheReader) {
    const HeaderFacts from_siz = read_header(codestream(38 + 6, 2, {7, 15}));
    EXPECT_EQ(from_siz, (HeaderFacts{2, {8, 16}, {}, 0, std::nullopt}));
    EXPECT_EQ(read_header(codestream(37, 0, {})), HeaderFacts{});
    EXPECT_EQ(read_header(box("jp2h", ihdr(1, 7))), (HeaderFacts{1, {8}, {}, 0, std::nullopt}));
}

}  // namespace
}  // namespace karvel::jpeg2000
