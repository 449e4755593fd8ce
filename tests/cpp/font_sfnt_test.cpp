// The sfnt reader on small fonts built here and, with FreeType as the oracle,
// on the DejaVu fonts that the system installs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "karvel/platform/fonts/sfnt.hpp"
#include "paths.hpp"

namespace {

using namespace karvel::font_tables;

// Writes the low 16 bits of v high byte first, so be16(0x0102) is "\x01\x02"; anything above
// 0xFFFF is masked away.
std::string be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
// Builds the 32-bit big-endian form from two 16-bit halves, high half first.
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// An sfnt with the given tables in order, offsets filled in.
std::string sfnt(const std::vector<std::pair<std::string, std::string>>& tables,
                 std::uint32_t version = 0x00010000) {
    // The 12-byte header is the version, the table count and three 16-bit fields that are all
    // written as zero.
    std::string out = be32(version) + be16(unsigned(tables.size())) + be16(0) + be16(0) + be16(0);
    // The table data starts after the header and one 16-byte record per table; with one table the
    // first offset is 12 + 16 = 28.
    std::size_t offset = 12 + tables.size() * 16;
    std::string data;
    for (const auto& [tag, bytes] : tables) {
        // Each record is the tag, a zero checksum, the offset and the length, so a tag must be
        // exactly four characters or every later record shifts.
        out += tag + be32(0) + be32(std::uint32_t(offset + data.size())) + be32(std::uint32_t(bytes.size()));
        data += bytes;
    }
    return out + data;
}

// A cmap table holding one subtable under (3,1).
std::string cmap_with(const std::string& subtable) {
    // The cmap header is version 0 and one record (3,1) at offset 12, which is the 4-byte header
    // plus the one 8-byte record, so the subtable begins right after it.
    return be16(0) + be16(1) + be16(3) + be16(1) + be32(12) + subtable;
}

// Lays out a format 4 subtable: the end codes, a zero pad, the start codes, the deltas, the
// idRangeOffsets, and then any glyph array bytes passed in.
std::string format4(const std::vector<std::array<unsigned, 4>>& segments, const std::string& glyphs = {}) {
    // Each segment: start, end, delta, idRangeOffset.
    const unsigned n = unsigned(segments.size());
    // The length and language fields stay zero; segCountX2 is twice the segment count, and the
    // three search fields are zero.
    std::string out = be16(4) + be16(0) + be16(0) + be16(n * 2) + be16(0) + be16(0) + be16(0);
    for (const auto& s : segments) out += be16(s[1]);
    out += be16(0);
    for (const auto& s : segments) out += be16(s[0]);
    for (const auto& s : segments) out += be16(s[2]);
    for (const auto& s : segments) out += be16(s[3]);
    return out + glyphs;
}

// One probe: the expected glyph for a code, with nullopt where no glyph is mapped.
struct Lookup {
    std::uint32_t code;
    std::optional<std::uint16_t> glyph;
};

TEST(CmapSubtable, LooksUpEachFormat) {
    std::string f0 = be16(0) + be16(262) + be16(0) + std::string(256, '\0');
    // Format 0 keeps its 256 one-byte glyph ids after a 6-byte header, so byte 6 + 'A' maps 'A' to
    // glyph 7.
    f0[6 + 'A'] = 7;
    // Segment 'a'..'c' by delta; 'x'..'y' through the glyph array; the final 0xFFFF segment.
    const std::string f4 = format4({{'a', 'c', 0x10000 - 'a' + 3, 0}, {'x', 'y', 0, 4}, {0xFFFF, 0xFFFF, 1, 0}},
                                   be16(40) + be16(0));
    // Format 6: first code 0x100 and two entries, glyphs 9 and 0; 0x101 hits the 0 entry and reads
    // as no glyph, and 0xFF lies below the first code.
    const std::string f6 = be16(6) + be16(0) + be16(0) + be16(0x100) + be16(2) + be16(9) + be16(0);
    // Format 10: one character starting at 0x10000, mapped to glyph 11.
    const std::string f10 = be16(10) + be16(0) + be32(0) + be32(0) + be32(0x10000) + be32(1) + be16(11);
    // Format 12 with two groups: 0x20..0x22 starting at glyph 5, so 0x21 gives 6, and the single
    // code 0x1F600 gives 70.
    const std::string f12 = be16(12) + be16(0) + be32(0) + be32(0) + be32(2) +
                            be32(0x20) + be32(0x22) + be32(5) + be32(0x1F600) + be32(0x1F600) + be32(70);
    // Format 13 maps every code in its group to the same glyph, so both ends of 0x4E00..0x9FFF
    // give 3.
    const std::string f13 = be16(13) + be16(0) + be32(0) + be32(0) + be32(1) +
                            be32(0x4E00) + be32(0x9FFF) + be32(3);
    // Format 2: byte 0x81 leads two-byte codes through subheader 1 (low 0x40..0x41).
    std::string keys(512, '\0');
    // The subheader key for lead byte 0x81 is 8, the byte offset of subheader 1; every other byte
    // keeps key 0 and is read through subheader 0.
    keys.replace(0x81 * 2, 2, be16(8));
    // Subheader 0 covers single bytes 0..255. Its idRangeOffset counts from its own field, which
    // sits 2 bytes before the end of sub0, and 8 more bytes skip sub1, landing on glyphs0.
    const std::string sub0 = be16(0) + be16(256) + be16(0) + be16(2 + 8);  // to glyphs0
    // Subheader 1 starts at low byte 0x40 with two entries and delta 1. Its offset of 2 + 512
    // skips the rest of its own record and all of glyphs0 to reach glyphs1.
    const std::string sub1 = be16(0x40) + be16(2) + be16(1) + be16(2 + 512);   // to glyphs1
    std::string glyphs0 = std::string(256 * 2, '\0');
    glyphs0.replace('A' * 2, 2, be16(20));
    // Code 0x8140 reads 30 and adds delta 1 for 31. Code 0x8141 reads 0, which stays unmapped
    // rather than taking the delta, and 0x8142 is past the two entries.
    const std::string glyphs1 = be16(30) + be16(0);
    const std::string f2 = be16(2) + be16(0) + be16(0) + keys + sub0 + sub1 + glyphs0 + glyphs1;

    // Format 4 trace: 'a' + (0x10000 - 'a' + 3) wraps to 3, so 'c' gives 5. For 'x', idRangeOffset
    // 4 from the second segment's field skips the third segment's field and lands on the first
    // glyph array word (40). 'y' reads the 0 that follows and is unmapped, and 0x10000 does not
    // fit 16 bits.
    const std::vector<std::pair<std::string, std::vector<Lookup>>> cases = {
        {f0, {{'A', 7}, {'B', std::nullopt}, {256, std::nullopt}}},
        {f4, {{'a', 3}, {'c', 5}, {'d', std::nullopt}, {'x', 40}, {'y', std::nullopt}, {0x10000, std::nullopt}}},
        {f6, {{0x100, 9}, {0x101, std::nullopt}, {0xFF, std::nullopt}}},
        {f10, {{0x10000, 11}, {0x10001, std::nullopt}}},
        {f12, {{0x21, 6}, {0x1F600, 70}, {0x23, std::nullopt}}},
        {f13, {{0x4E00, 3}, {0x9FFF, 3}, {0xA000, std::nullopt}}},
        {f2, {{'A', 20}, {'B', std::nullopt}, {0x8140, 31}, {0x8141, std::nullopt}, {0x8142, std::nullopt}}},
    };
    for (const auto& [subtable, lookups] : cases) {
        // Each subtable is wrapped in a one-record cmap and reached through the table's own
        // record, so record offsets are exercised as well as the lookup.
        const std::string cmap = cmap_with(subtable);
        const auto table = SfntCmapTable::parse(cmap);
        ASSERT_TRUE(table);
        ASSERT_EQ(table->record_count(), 1);
        const auto parsed = table->subtable(table->record(0));
        // subtable[1] is the low byte of the format field, which identifies every format used
        // here.
        ASSERT_TRUE(parsed) << "format " << int(subtable[1]);
        for (const auto& lookup : lookups) {
            EXPECT_EQ(parsed->glyph_index(lookup.code), lookup.glyph)
                << "format " << parsed->format() << " code " << lookup.code;
        }
    }
}

TEST(CmapSubtable, RejectsSubtablesThatDoNotFit) {
    // Each entry fails for a different reason: 255 glyph bytes instead of 256, segment arrays cut
    // at byte 20, an odd segCountX2, a group count whose 12-byte groups cannot fit, and format 8,
    // which is refused outright.
    const std::vector<std::string> broken = {
        be16(0) + be16(262) + be16(0) + std::string(255, '\0'),       // format 0 short of 256 glyphs
        format4({{'a', 'c', 0, 0}}).substr(0, 20),                     // arrays cut
        be16(4) + be16(0) + be16(0) + be16(3),                         // odd segment count
        be16(12) + be16(0) + be32(0) + be32(0) + be32(0x10000000),     // groups past the end
        be16(8) + std::string(20, '\0'),                               // format 8 is not read
    };
    for (const auto& subtable : broken) {
        const std::string cmap = cmap_with(subtable);
        // Offset 12 is where cmap_with places the subtable.
        EXPECT_FALSE(CmapSubtable::parse(cmap, 12)) << int(subtable[1]);
    }
    const std::string cmap = cmap_with(be16(6) + be16(0) + be16(0) + be16(0) + be16(0));
    // An offset equal to the table size leaves no bytes for the subtable, so even this otherwise
    // valid format 6 is refused.
    EXPECT_FALSE(CmapSubtable::parse(cmap, std::uint32_t(cmap.size())));
    const auto table = SfntCmapTable::parse(cmap);
    // Offset 0 would read the cmap header itself as a subtable.
    EXPECT_FALSE(table->subtable({3, 1, 0}));  // offset 0 names no subtable
}

TEST(CmapSubtable, Format4GlyphArrayReadsStayInsideTheTable) {
    // idRangeOffset points far past the end of the cmap table.
    const std::string cmap = cmap_with(format4({{'a', 'z', 0, 0xFFF0}, {0xFFFF, 0xFFFF, 1, 0}}));
    const auto subtable = CmapSubtable::parse(cmap, 12);
    ASSERT_TRUE(subtable);
    EXPECT_FALSE(subtable->glyph_index('q'));
}

TEST(SfntCmapTable, RecordsMustFit) {
    // Three bytes cannot hold the 4-byte version and count header.
    EXPECT_FALSE(SfntCmapTable::parse(std::string("\0\0\0", 3)));
    // A count of zero records is accepted.
    EXPECT_TRUE(SfntCmapTable::parse(be16(0) + be16(0)));
    // Two records need 16 bytes after the header, and only 15 are there.
    EXPECT_FALSE(SfntCmapTable::parse(be16(0) + be16(2) + std::string(15, '\0')));
    // Two records, (1,0) and (3,0), both with offset 0; the record test only reads their ids.
    const std::string two = be16(0) + be16(2) + be16(1) + be16(0) + be32(0) + be16(3) + be16(0) + be32(0);
    const auto table = SfntCmapTable::parse(two);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->record(1).platform_id, 3);
    EXPECT_EQ(table->record(1).encoding_id, 0);
}

TEST(SfntFont, AcceptsTheThreeVersionsAndADirectoryThatFits) {
    const std::string head(54, '\0');
    // The version may be 0x00010000, 'true' or 'OTTO'; any other tag such as 'typ1' is Malformed.
    for (const std::uint32_t version : {0x00010000u, sfnt_tag("true"), sfnt_tag("OTTO")}) {
        const std::string font = sfnt({{"head", head}}, version);
        const auto parsed = SfntFont::parse(font);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->table(sfnt_tag("head"))->size(), 54u);
        EXPECT_FALSE(parsed->table(sfnt_tag("cmap")));
    }
    const std::string typ1 = sfnt({{"head", head}}, sfnt_tag("typ1"));
    EXPECT_EQ(SfntFont::parse(typ1).error().kind, FontTableErrorKind::Malformed);
    // Fewer than the 12 header bytes is reported as Truncated, not Malformed.
    EXPECT_EQ(SfntFont::parse(std::string(11, '\0')).error().kind, FontTableErrorKind::Truncated);
    // Two records announced, one present.
    std::string cut = sfnt({{"head", head}});
    // Byte 5 is the low byte of the table count, so two records are claimed while only one is
    // written.
    cut[5] = 2;
    // Keeping 12 + 16 + 8 bytes leaves only half of the claimed second record, so the directory
    // does not fit.
    EXPECT_FALSE(SfntFont::parse(cut.substr(0, 12 + 16 + 8)));
    // A record whose table runs past the data is no table.
    std::string outside = sfnt({{"head", head}});
    // Dropping the last byte leaves the head record one byte past the data; the font still parses,
    // but that table is not offered.
    outside.resize(outside.size() - 1);
    EXPECT_FALSE(SfntFont::parse(outside)->table(sfnt_tag("head")));
}

// A 36-byte hhea whose last field, the long-metric count, is set.
std::string hhea(unsigned metrics) { return std::string(34, '\0') + be16(metrics); }
// A 54-byte head with unitsPerEm at byte 18 and indexToLocFormat at byte 50.
std::string head_table(unsigned units, unsigned loca_format) {
    std::string head(54, '\0');
    head.replace(18, 2, be16(units));
    head.replace(50, 2, be16(loca_format));
    return head;
}

TEST(SfntMetrics, GlyphCountFallsBackFromMaxpToLocaToHmtx) {
    // Two long (advance, side bearing) pairs of 4 bytes, then two 2-byte side bearings: 12 bytes
    // for 4 glyphs.
    const std::string hmtx = be16(500) + be16(0) + be16(600) + be16(0) + be16(10) + be16(20);  // 2 long, 2 short
    struct Case {
        std::vector<std::pair<std::string, std::string>> tables;
        std::optional<std::uint32_t> count;
    };
    // maxp gives 9 even though hmtx alone implies 4. A short loca of 10 bytes holds 5 offsets, so
    // 4 glyphs, and a long loca of 12 bytes holds 3 offsets, so 2. A long loca of 10 bytes is not
    // a multiple of 4, so hmtx decides: 2 long plus (12 - 8) / 2 short gives 4. A stray byte in
    // hmtx gives no count, as does a maxp without a glyph count next to zero long metrics.
    const std::vector<Case> cases = {
        {{{"maxp", be32(0x5000) + be16(9)}, {"hhea", hhea(2)}, {"hmtx", hmtx}}, 9},
        {{{"head", head_table(1000, 0)}, {"loca", std::string(10, '\0')}, {"hhea", hhea(2)}, {"hmtx", hmtx}}, 4},
        {{{"head", head_table(1000, 1)}, {"loca", std::string(12, '\0')}}, 2},
        {{{"head", head_table(1000, 1)}, {"loca", std::string(10, '\0')}, {"hhea", hhea(2)}, {"hmtx", hmtx}}, 4},
        {{{"hhea", hhea(2)}, {"hmtx", hmtx + std::string(1, '\0')}}, std::nullopt},
        {{{"maxp", be32(0x5000)}, {"hhea", hhea(0)}, {"hmtx", hmtx}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string font = sfnt(c.tables);
        // Every case builds a font that parses, so the dereference relies on parse succeeding.
        EXPECT_EQ(SfntMetrics::read(*SfntFont::parse(font)).glyph_count(), c.count);
    }
}

TEST(SfntMetrics, AdvancesRepeatTheLastLongMetric) {
    const std::string hmtx = be16(500) + be16(0) + be16(600) + be16(0) + be16(10) + be16(20);
    const std::string font = sfnt({{"head", head_table(2048, 0)}, {"hhea", hhea(2)}, {"hmtx", hmtx},
                                   {"maxp", be32(0x5000) + be16(4)}});
    const SfntMetrics metrics = SfntMetrics::read(*SfntFont::parse(font));
    // unitsPerEm comes straight from head, here 2048.
    EXPECT_EQ(metrics.units_per_em(), 2048);
    EXPECT_EQ(metrics.hor_advance(0), 500);
    EXPECT_EQ(metrics.hor_advance(1), 600);
    // Glyphs past the long metrics repeat the last long advance, so glyph 3 gets 600.
    EXPECT_EQ(metrics.hor_advance(3), 600);
    // Glyph 4 is past maxp's count of 4, so it has neither an advance nor a presence.
    EXPECT_FALSE(metrics.hor_advance(4));
    EXPECT_FALSE(metrics.glyph_is_present(4));
    // hhea announcing more long metrics than hmtx holds.
    const std::string short_hmtx = sfnt({{"hhea", hhea(9)}, {"hmtx", hmtx}, {"maxp", be32(0x5000) + be16(9)}});
    EXPECT_FALSE(SfntMetrics::read(*SfntFont::parse(short_hmtx)).hor_advance(8));
}

TEST(SfntOracle, DejaVuCmapAndAdvancesMatchFreeType) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf"}) {
        // The fonts are read from the system directory, so the test depends on them being
        // installed.
        const std::string bytes = karvel::test::read_file_bytes(std::string("/usr/share/fonts/truetype/dejavu/") + name);
        ASSERT_FALSE(bytes.empty()) << name << " is installed by scripts/setup";
        FT_Face face;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                     FT_Long(bytes.size()), 0, &face), 0);
        const auto font = SfntFont::parse(bytes);
        ASSERT_TRUE(font);
        const SfntMetrics metrics = SfntMetrics::read(*font);
        EXPECT_EQ(metrics.glyph_count(), std::uint32_t(face->num_glyphs));
        EXPECT_EQ(metrics.units_per_em(), face->units_per_EM);

        const auto cmap = SfntCmapTable::parse(*font->table(sfnt_tag("cmap")));
        ASSERT_TRUE(cmap);
        std::optional<CmapSubtable> unicode;
        for (std::uint16_t i = 0; i < cmap->record_count(); ++i) {
            const auto record = cmap->record(i);
            // A later (3,1) record replaces an earlier one; only that encoding is compared with
            // FreeType's Unicode charmap.
            if (record.platform_id == 3 && record.encoding_id == 1) unicode = cmap->subtable(record);
        }
        ASSERT_TRUE(unicode);
        ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
        // Every code in U+0000..U+FFFF is compared; FreeType gives 0 where nothing is mapped,
        // which matches an unmapped code read through value_or(0).
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            const FT_UInt expected = FT_Get_Char_Index(face, code);
            const auto glyph = unicode->glyph_index(code);
            ASSERT_EQ(glyph.value_or(0), expected) << name << " U+" << std::hex << code;
        }
        for (FT_Long g = 0; g < face->num_glyphs; ++g) {
            // FT_LOAD_NO_SCALE with no hinting leaves the advance in font units, which is the unit
            // of the hmtx values.
            ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            ASSERT_EQ(metrics.hor_advance(std::uint32_t(g)), face->glyph->advance.x) << name << " glyph " << g;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

}  // namespace
