// The CFF reader and the Type 2 charstring evaluator on programs built here
// and, with FreeType as the oracle, on the CFF fonts that the system installs.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "karvel/platform/fonts/cff.hpp"
#include "karvel/platform/fonts/charstring.hpp"
#include "karvel/platform/fonts/sfnt.hpp"
#include "paths.hpp"

namespace {

using namespace karvel::font_tables;
using namespace std::string_literals;

// Builds small CFF programs in memory and checks the CFF readers and the Type 2 charstring
// evaluator against hand-traced results, then checks glyph names, advances and outline extents
// against FreeType. The byte helpers (be16, be32, index_of, num, op, cs) fill a Program, and build
// lays it out as one CFF blob with every offset filled in. Tests open that blob with CffFont::open
// and run CharstringEvaluator on a glyph, passing a sink that receives the drawing commands.
// RecordingSink turns the drawn path into text and a point extent, which the oracle tests compare
// with FreeType's control box. The last test reads system font folders and fails if they are
// absent.
std::string be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// Writes a CFF INDEX with offset size 4: a two-byte count, the offset size byte, count+1 offsets
// starting at 1, then the data. {"ab","c"} gives count 2, offsets 1, 3, 4 and data "abc". An empty
// list yields only the zero count, with no offset size byte or offsets, which is the CFF form of
// an empty INDEX.
std::string index_of(const std::vector<std::string>& items) {
    if (items.empty()) return be16(0);
    std::string out = be16(unsigned(items.size())) + "\x04";
    std::uint32_t offset = 1;
    std::string data;
    for (const auto& item : items) {
        out += be32(offset);
        data += item;
        offset += std::uint32_t(item.size());
    }
    return out + be32(offset) + data;
}

// DICT operands: integers in the five-byte form, so sizes do not depend on values.
std::string num(std::int32_t v) { return "\x1d" + be32(std::uint32_t(v)); }
// Codes of 1200 and above stand for escaped two-byte operators, so 1207 becomes bytes 12, 7 while
// 18 stays one byte; only codes up to 1455 fit in the second byte.
std::string op(unsigned code) { return code >= 1200 ? std::string{'\x0c', char(code - 1200)} : std::string(1, char(code)); }

// Charstring bytes: integers as shortint.
std::string cs(std::initializer_list<int> numbers, std::string ops) {
    std::string out;
    // Each number becomes byte 28 and its low 16 bits, so negatives wrap to two's complement: -107
    // becomes 28, 0xFF, 0x95.
    for (int n : numbers) out += "\x1c" + be16(unsigned(n) & 0xFFFF);
    return out + ops;
}
// Type 2 operator 14; every charstring built in these tests ends with it or with a subroutine that
// holds it.
const std::string endchar = "\x0e";

// Everything build needs for one font. Charset and encoding bytes are placed by build and named in
// the Top DICT only when non-empty. private_extra starts the Private DICT and top_extra starts the
// Top DICT.
struct Program {
    std::vector<std::string> charstrings;
    std::string charset;                    // empty: ISOAdobe
    std::string encoding;                   // empty: Standard
    std::vector<std::string> strings;
    std::vector<std::string> global_subrs;
    std::vector<std::string> local_subrs;
    std::string private_extra;              // more Private DICT entries
    std::string top_extra;
    // CID-keyed: one Private DICT per font DICT, all the same, and an FDSelect.
    int font_dicts = 0;
    std::string fd_select;
};

// Lays sections out in a fixed order: header, Name, Top DICT, String and Global Subr INDEXes,
// charset, encoding, FDSelect, CharStrings, Private DICT, local Subrs, then FDArray. Because num
// always writes five bytes, the Private DICT, like the Top DICT, has the same size before and
// after its offset is filled in.
std::string build(const Program& p) {
    // Major version 1, minor 0, header size 4 and absolute offset size 4.
    const std::string header = "\x01\x00\x04\x04"s;
    const std::string names = index_of({"Test"});
    // Offsets in the Top DICT are fixed-width, so a first pass with zeros gives the layout.
    const auto top_dict = [&](std::uint32_t charset, std::uint32_t encoding, std::uint32_t charstrings,
                              std::uint32_t private_size, std::uint32_t private_at, std::uint32_t fd_array,
                              std::uint32_t fd_select) {
        std::string d = p.top_extra;
        // ROS (12 30) with zero for each of its three operands marks the font as CID-keyed.
        if (p.font_dicts > 0) d += num(0) + num(0) + num(0) + op(1230);
        // An absent entry leaves the reader's default, or whatever top_extra set, in effect;
        // top_extra comes first, so an entry written here would override it.
        if (!p.charset.empty()) d += num(std::int32_t(charset)) + op(15);
        if (!p.encoding.empty()) d += num(std::int32_t(encoding)) + op(16);
        d += num(std::int32_t(charstrings)) + op(17);
        if (p.font_dicts > 0) {
            d += num(std::int32_t(fd_array)) + op(1236) + num(std::int32_t(fd_select)) + op(1237);
        } else {
            // Private takes its size and then its offset.
            d += num(std::int32_t(private_size)) + num(std::int32_t(private_at)) + op(18);
        }
        return d;
    };
    const std::string private_dict_base = p.private_extra;
    // The Subrs offset is relative to the start of the Private DICT and is written only when there
    // are local subroutines.
    const auto private_dict = [&](std::uint32_t subrs) {
        return private_dict_base + (p.local_subrs.empty() ? "" : num(std::int32_t(subrs)) + op(19));
    };
    // Measured with a zero Subrs offset; the five-byte operand keeps the size the same once the
    // real offset goes in.
    const std::size_t private_size = private_dict(0).size();
    const std::string strings = index_of(p.strings);
    const std::string globals = index_of(p.global_subrs);
    const std::size_t top_size = index_of({top_dict(0, 0, 0, 0, 0, 0, 0)}).size();
    // at walks forward through each section in the same order the sections are concatenated in the
    // return statement.
    std::size_t at = header.size() + names.size() + top_size + strings.size() + globals.size();
    const std::size_t charset_at = at;
    at += p.charset.size();
    const std::size_t encoding_at = at;
    at += p.encoding.size();
    const std::size_t fd_select_at = at;
    at += p.fd_select.size();
    const std::string charstrings = index_of(p.charstrings);
    const std::size_t charstrings_at = at;
    at += charstrings.size();
    const std::size_t private_at = at;
    at += private_size;
    // Local Subrs sit right after the Private DICT, so the relative offset written later equals
    // private_size.
    const std::size_t subrs_at = at;
    const std::string subrs = index_of(p.local_subrs);
    at += subrs.size();
    const std::size_t fd_array_at = at;
    // Each font DICT is the same Private entry, so all font DICTs share one set of widths and one
    // set of local Subrs.
    std::vector<std::string> font_dicts(std::size_t(p.font_dicts),
                                        num(std::int32_t(private_size)) + num(std::int32_t(private_at)) + op(18));
    const std::string top = top_dict(std::uint32_t(charset_at), std::uint32_t(encoding_at),
                                     std::uint32_t(charstrings_at), std::uint32_t(private_size),
                                     std::uint32_t(private_at), std::uint32_t(fd_array_at),
                                     std::uint32_t(fd_select_at));
    // This order must match the walk of at above, or the Top DICT offsets would point at the wrong
    // bytes.
    return header + names + index_of({top}) + strings + globals + p.charset + p.encoding + p.fd_select +
           charstrings + private_dict(std::uint32_t(subrs_at - private_at)) + subrs +
           (p.font_dicts > 0 ? index_of(font_dicts) : "");
}

TEST(CffNumber, ReadsEachForm) {
    struct Case {
        std::string bytes;
        std::optional<double> value;
        std::size_t length;
    };
    // Traces: 0xF7 0x00 gives (247-247)*256+0+108 = 108, 0xFA 0xFF gives 3*256+255+108 = 1131,
    // 0xFE 0xFF is the negative of that, and 0xFF 0x00 0x01 0x80 0x00 is 16.16 fixed, 1 +
    // 0x8000/65536 = 1.5. A cut-short shortint, an operator byte (21) and empty input give no
    // number.
    const std::vector<Case> cases = {
        {"\x8b", 0, 1}, {" ", -107, 1}, {"\xf6", 107, 1},
        {"\xf7\x00"s, 108, 2}, {"\xfa\xff", 1131, 2}, {"\xfb\x00"s, -108, 2}, {"\xfe\xff", -1131, 2},
        {"\x1c\x80\x00"s, -32768, 3}, {"\x1d\xff\xff\xff\xfe", -2, 5}, {"\xff\x00\x01\x80\x00"s, 1.5, 5},
        {"\x1c\x01", std::nullopt, 0}, {"\x15", std::nullopt, 0}, {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto number = cff_number(c.bytes);
        ASSERT_EQ(number.has_value(), c.value.has_value());
        // A failed case has no value or length to compare.
        if (!number) continue;
        EXPECT_EQ(number->value, *c.value);
        EXPECT_EQ(number->length, c.length);
    }
}

TEST(CffIndex, BoundsEveryOffset) {
    const std::string empty = be16(0) + "tail";
    // An empty INDEX is just its two-byte count, so it ends at 2 and leaves the tail unread.
    EXPECT_EQ(CffIndex::read(empty, 0)->end(), 2u);
    // Count 2, offset size 1, offsets 1, 3, 4: elements "ab" and "c", and end() is 2+1+3+3 = 9,
    // the whole buffer.
    const std::string two = be16(2) + "\x01\x01\x03\x04" + "abc";
    const auto index = CffIndex::read(two, 0);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->element(0), "ab");
    EXPECT_EQ(index->element(1), "c");
    EXPECT_EQ(index->end(), two.size());
    // The last entry is a single byte, too short to hold even the count.
    const std::vector<std::string> broken = {
        be16(1) + "\x05" + std::string(10, '\x01'),  // offset size 5
        be16(1) + "\x01\x00\x02"s + "a",              // offset below 1
        be16(2) + "\x01\x01\x03\x02" + "abc",        // offsets going back
        be16(1) + "\x01\x01\x05" + "abc",            // element past the end
        be16(3) + "\x01\x01\x02",                    // offsets past the end
        "\x00"s,
    };
    for (const auto& bytes : broken) EXPECT_FALSE(CffIndex::read(bytes, 0)) << bytes.size();
    // Reading at the very end leaves no room for a count.
    EXPECT_FALSE(CffIndex::read(two, two.size()));
}

TEST(CffDict, LaterOperatorWinsAndTrailingOperandsDrop) {
    // Two Private entries: only the later one, with its single operand 7, is kept. The real 1E 2A
    // 5F is the nibbles 2, point, 5, end, so FontMatrix's first value is 2.5. The trailing 9 and
    // the lone escape byte never form an entry, so neither 12 nor 1200 is found.
    const std::string dict = num(1) + num(2) + op(18) + num(7) + op(18) + "\x1e\x2a\x5f" + op(1207) +
                             num(-5) + op(17) + num(9) + "\x0c";
    const CffDict parsed(dict);
    EXPECT_EQ(parsed.find(18)->count, 1u);
    EXPECT_EQ(parsed.find(18)->first(), 7);
    EXPECT_EQ(parsed.find(1207)->first(), 2.5);
    EXPECT_FALSE(parsed.offset(17));  // negative
    EXPECT_EQ(parsed.offset(18), 7u);
    EXPECT_FALSE(parsed.find(12));
    EXPECT_FALSE(parsed.find(1200));
    // A real that never ends stops the walk: nothing after it is seen.
    const std::string open_real = num(3) + op(15) + "\x1e\x12" + num(4) + op(16);
    EXPECT_EQ(CffDict(open_real).offset(15), 3u);
    EXPECT_FALSE(CffDict(open_real).find(16));
    const std::string exponent = std::string("\x1e\x1c\x3f", 3) + op(1207);  // 1E-3
    EXPECT_DOUBLE_EQ(*CffDict(exponent).find(1207)->first(), 0.001);
}

TEST(CffFdSelect, Formats0And3) {
    // Format 3 with two ranges: glyphs 0..99 use font DICT 0 and 100..199 use font DICT 1. The
    // sentinel 200 ends the last range, so glyph 200 has no font DICT.
    const std::string f3 = "\x03" + be16(2) + be16(0) + "\x00"s + be16(100) + "\x01" + be16(200);
    const auto select = CffFdSelect::read(f3, 0);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->font_dict_index(50), 0);
    EXPECT_EQ(select->font_dict_index(150), 1);
    EXPECT_FALSE(select->font_dict_index(200));
    // The only range starts at 10, so glyph 5 lies before every range.
    const std::string late = "\x03" + be16(1) + be16(10) + "\x00"s + be16(20);
    EXPECT_FALSE(CffFdSelect::read(late, 0)->font_dict_index(5));
    // Without the last byte of the sentinel the read still succeeds, but a lookup in the final
    // range fails.
    EXPECT_FALSE(CffFdSelect::read(f3.substr(0, f3.size() - 1), 0)->font_dict_index(150));
    // Format 0 lists one font DICT per glyph: glyph 0 uses 2, glyph 1 uses 1, and glyph 2 is past
    // the list.
    const std::string f0 = "\x00\x02\x01"s;
    EXPECT_EQ(CffFdSelect::read(f0, 0)->font_dict_index(1), 1);
    EXPECT_FALSE(CffFdSelect::read(f0, 0)->font_dict_index(2));
    // Format 2 is not a CFF FDSelect format and is refused when read.
    EXPECT_FALSE(CffFdSelect::read("\x02", 0));
}

// Records the outline as text and the points' extent.
class RecordingSink final : public CharstringCommandSink {
public:
    void move_to(double x, double y) override { add("M", x, y); }
    void line_to(double x, double y) override { add("L", x, y); }
    // Only the first control point carries the C, so a curve reads as "C x1,y1 x2,y2 x3,y3".
    // Control points count toward the extent, as they do in FreeType's control box.
    void curve_to(double x1, double y1, double x2, double y2, double x3, double y3) override {
        add("C", x1, y1);
        add("", x2, y2);
        add("", x3, y3);
    }
    void close_path() override { path += "Z "; }
    std::string path;
    // Starting at the extreme values lets the first point set both bounds; if nothing is drawn,
    // the bounds stay inverted.
    double min_x = std::numeric_limits<double>::max(), min_y = min_x;
    double max_x = std::numeric_limits<double>::lowest(), max_y = max_x;

private:
    void add(const char* command, double x, double y) {
        // The text holds coordinates rounded to whole units, while the extent keeps the exact
        // values.
        path += command + std::to_string(int(std::lround(x))) + "," + std::to_string(int(std::lround(y))) + " ";
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
};

// Glyph 1 is the given charstring, and private_extra forms the whole Private DICT. Returns nothing
// when the font fails to open or the glyph fails to evaluate.
std::optional<double> advance_of(const std::string& charstring, const std::string& private_extra) {
    Program p;
    p.charstrings = {cs({}, endchar), charstring};
    p.private_extra = private_extra;
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    if (!font) return std::nullopt;
    DiscardCharstringCommands sink;
    const auto outcome = CharstringEvaluator(*font).evaluate(1, sink);
    if (!outcome) return std::nullopt;
    return outcome->advance;
}

TEST(CharstringEvaluator, WidthIsTheExtraFirstArgument) {
    // defaultWidthX 600 (op 20) and nominalWidthX 500 (op 21): a charstring that carries a width
    // gets 500 plus that width, and one that does not gets 600.
    const std::string widths = num(600) + op(20) + num(500) + op(21);
    struct Case {
        std::string charstring;
        double advance;
    };
    // hstem and hstemhm take pairs, rmoveto takes two operands, hmoveto one, and endchar none, so
    // one extra leading number is the width. hstem 10, 0, 50 gives 500+10 = 510, and hstemhm -7,
    // 0, 10 gives 493. The hintmask byte 0x80 covers the single stem declared.
    const std::vector<Case> cases = {
        {cs({10, 0, 50}, "\x01") + cs({}, endchar), 510},            // hstem, odd
        {cs({0, 50}, "\x01") + cs({}, endchar), 600},                // hstem, even
        {cs({20, 5}, "\x16") + cs({}, endchar), 520},                // hmoveto, two
        {cs({5}, "\x16") + cs({}, endchar), 600},                    // hmoveto, one
        {cs({30, 5, 5}, "\x15") + cs({}, endchar), 530},             // rmoveto, three
        {cs({40}, endchar), 540},                                    // endchar, one
        {cs({}, endchar), 600},                                      // endchar, none
        {cs({-7, 0, 10}, "\x12") + cs({}, "\x13\x80") + cs({}, endchar), 493},  // hstemhm then hintmask
    };
    for (const auto& c : cases) EXPECT_EQ(advance_of(c.charstring, widths), c.advance);
    // With no width entries both widths default to 0, so a charstring without a width yields 0.
    EXPECT_EQ(advance_of(cs({}, endchar), ""), 0);
}

TEST(CharstringEvaluator, DrawsThroughSubroutinesAndRejectsMalformedCharstrings) {
    Program p;
    // Local subr 0 (biased index -107) draws a line; global subr 0 a curve and returns.
    p.local_subrs = {cs({100, 0}, "\x05\x0b")};
    p.global_subrs = {cs({10, 20, 30, 40, 50, 60}, "\x08\x0b")};
    p.charstrings = {cs({}, endchar),
                     cs({0, 0}, "\x15") + cs({-107}, "\x0a") + cs({-107}, "\x1d") + endchar,
                     cs({-107}, "\x0a"),           // runs off its end after the subroutine
                     cs({5}, "\x0a") + endchar,    // subroutine index out of range
                     cs({1, 2, 3}, "\x05") + endchar,
                     cs({-106}, "\x0a") + endchar};  // subr 1 does not exist
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font);
    RecordingSink sink;
    const CharstringEvaluator evaluator(*font);
    ASSERT_TRUE(evaluator.evaluate(1, sink));
    // Trace: rmoveto 0,0 gives M0,0, and local rlineto 100,0 ends at 100,0. The global rrcurveto
    // then adds its deltas in turn: 110,20, then 140,60, then 190,120. endchar closes the path.
    EXPECT_EQ(sink.path, "M0,0 L100,0 C110,20 140,60 190,120 Z ");
    // Glyph 4 gives rlineto three operands before any moveto, and glyph 6 lies past the six
    // charstrings.
    for (std::uint32_t glyph : {2u, 3u, 4u, 5u, 6u}) {
        DiscardCharstringCommands discard;
        EXPECT_FALSE(evaluator.evaluate(glyph, discard)) << glyph;
    }
}

TEST(CharstringEvaluator, HostileSubroutinesHitFixedBounds) {
    Program p;
    // Subr 0 calls itself; subr 1 calls subr 2 twice, which calls subr 3 twice ... a
    // binary tree of calls deep enough to exceed any sane operation count.
    p.local_subrs = {cs({-107}, "\x0a")};
    // Subr i, for i from 1 to 9, calls subr i+1 twice and returns, so calling subr 1 reaches subr
    // 10 2^9 = 512 times.
    for (int i = 1; i < 10; ++i) p.local_subrs.push_back(cs({i + 1 - 107}, "\x0a") + cs({i + 1 - 107}, "\x0a\x0b"));
    // Subr 10 pushes 1, duplicates it four times with dup (12 27) and drops all five with drop (12
    // 18), so the stack is empty when it returns.
    p.local_subrs.push_back(cs({1}, "\x0c\x1b\x0c\x1b\x0c\x1b\x0c\x1b\x0c\x12\x0c\x12\x0c\x12\x0c\x12\x0c\x12\x0b"));
    // Glyph 1 recurses forever through subr 0, and glyph 2 walks the call tree. Glyph 3 pushes 61
    // numbers (1, then sixty 0x8C bytes, each the one-byte form of 1) before endchar, more than
    // the 48 the Type 2 argument stack allows.
    p.charstrings = {cs({}, endchar), cs({-107}, "\x0a") + endchar, cs({1 - 107}, "\x0a") + endchar,
                     cs({1}, std::string(60, '\x8c')) + endchar};
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font);
    DiscardCharstringCommands sink;
    EXPECT_EQ(CharstringEvaluator(*font).evaluate(1, sink).error().kind, FontTableErrorKind::Limit);
    // With a bound of 500 the walk of the tree from glyph 2 is cut off, yet the default bound lets
    // the same glyph finish, so both sides of the limit are checked.
    EXPECT_EQ(CharstringEvaluator(*font, 500).evaluate(2, sink).error().kind, FontTableErrorKind::Limit)
        << CharstringEvaluator(*font, 500).evaluate(2, sink).error().detail;
    EXPECT_TRUE(CharstringEvaluator(*font).evaluate(2, sink));
    EXPECT_EQ(CharstringEvaluator(*font).evaluate(3, sink).error().kind, FontTableErrorKind::Limit);
}

TEST(CharstringEvaluator, AccentedCharacterDrawsBaseAndAccent) {
    Program p;
    // Glyphs: .notdef, A (sid 34), acute (sid 125), Aacute (sid 171) built by endchar with four arguments.
    p.charset = "\x00"s + be16(34) + be16(125) + be16(171);
    // Glyph 1's rmoveto has three operands, so 700 is its width, and it draws from 0,0 to 100,0;
    // glyph 2 draws from 0,0 up to 0,50. Glyph 3's endchar has five operands: width 720
    // (nominalWidthX 0), accent offset 200,300, base code 'A' (65) and accent code 194, which
    // Standard encoding maps to acute.
    p.charstrings = {cs({}, endchar), cs({700, 0, 0}, "\x15") + cs({100, 0}, "\x05") + endchar,
                     cs({0, 0}, "\x15") + cs({0, 50}, "\x05") + endchar,
                     cs({720, 200, 300, 'A', 194}, endchar)};
    p.private_extra = num(0) + op(21);
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font);
    RecordingSink sink;
    const auto outcome = CharstringEvaluator(*font).evaluate(3, sink);
    ASSERT_TRUE(outcome) << outcome.error().detail;
    EXPECT_EQ(outcome->advance, 720);
    // The base draws unshifted and the accent is moved by 200,300, so its line runs from 200,300
    // to 200,350.
    EXPECT_EQ(sink.path, "M0,0 L100,0 Z M200,300 L200,350 Z ");
    EXPECT_EQ(font->glyph_name(3), "Aacute");
}

TEST(CffFont, CharsetAndCustomEncodingWithSupplements) {
    Program p;
    // As the first non-standard strings, these get SIDs 391 and 392.
    p.strings = {"custom.one", "custom.two"};
    // Format 1 ranges: sids 391..392, then 34 (A); glyph 4 is not covered by the 3 ranges' count.
    p.charset = std::string("\x01", 1) + be16(391) + "\x01" + be16(34) + "\x00"s;
    // Format 0 with supplements: codes 0x41 -> glyph 1, 0x42 -> glyph 2, 0x43 -> glyph 3,
    // and code 0x61 -> the glyph of sid 34.
    p.encoding = std::string("\x80\x03\x41\x42\x43\x01\x61", 7) + be16(34);
    p.charstrings = {cs({}, endchar), cs({}, endchar), cs({}, endchar), cs({}, endchar)};
    // FontMatrix with the integer operands 1 0 0 1 0 0.
    p.top_extra = num(1) + num(0) + num(0) + num(1) + num(0) + num(0) + op(1207);
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font) << font.error().detail;
    EXPECT_EQ(font->name(), "Test");
    EXPECT_FALSE(font->is_cid_keyed());
    EXPECT_EQ(font->glyph_count(), 4u);
    const auto ids = font->charset_ids();
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::optional<std::uint16_t>>{0, 391, 392, 34}));
    EXPECT_EQ(font->glyph_name(2), "custom.two");
    EXPECT_EQ(font->glyph_name(3), "A");
    EXPECT_EQ(font->glyph_for_id(34), 3);
    // Only two custom strings exist, so SID 393 is out of range.
    EXPECT_FALSE(font->string(393));
    const auto glyphs = font->encoding_glyphs();
    ASSERT_TRUE(glyphs);
    EXPECT_EQ((*glyphs)['A'], 1);
    EXPECT_EQ((*glyphs)['C'], 3);
    // 'a' reaches glyph 3 only through the supplement that names SID 34.
    EXPECT_EQ((*glyphs)['a'], 3);
    EXPECT_FALSE((*glyphs)['D']);
    EXPECT_EQ(font->font_matrix()->at(0), 1);
}

TEST(CffFont, StandardEncodingGoesThroughTheCharset) {
    Program p;
    p.charset = "\x00"s + be16(66) + be16(34);  // a, A
    p.charstrings = {cs({}, endchar), cs({}, endchar), cs({}, endchar)};
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font);
    const auto glyphs = font->encoding_glyphs();
    ASSERT_TRUE(glyphs);
    // With no encoding entry the font uses Standard encoding, and each code's standard name is
    // looked up in the charset: 'a' finds glyph 1, while 'B' is absent from the charset and finds
    // nothing.
    EXPECT_EQ((*glyphs)['a'], 1);
    EXPECT_EQ((*glyphs)['A'], 2);
    EXPECT_FALSE((*glyphs)['B']);
    // No FontMatrix entry was written, so none is reported.
    EXPECT_FALSE(font->font_matrix());
    // A charset whose ranges run past the program cannot be read.
    Program cut = p;
    cut.charset = std::string("\x01", 1) + be16(34);
    const std::string cut_bytes = build(cut);
    // The prefix ends right after the three charset bytes (the format byte and the first SID),
    // without the range's count byte.
    const auto cut_font = CffFont::open(cut_bytes.substr(0, cut_bytes.find(cut.charset) + 3));
    EXPECT_FALSE(cut_font);  // the CharStrings INDEX is cut off too
    cut.charset = std::string("\x05", 1);
    const std::string bad_format = build(cut);
    // A charset of format 5 still opens; the failure shows only when the charset is read.
    EXPECT_FALSE(CffFont::open(bad_format)->charset_ids());
}

TEST(CffFont, CidKeyedFontDictsChooseThePrivateDict) {
    Program p;
    p.font_dicts = 2;
    // Glyphs 0 and 1 use font DICT 0, glyph 2 uses font DICT 1, and the sentinel 3 leaves glyph 3
    // with none.
    p.fd_select = "\x03" + be16(2) + be16(0) + "\x00"s + be16(2) + "\x01" + be16(3);
    p.charset = std::string("\x02", 1) + be16(100) + be16(2);  // CIDs 100 to 102 for glyphs 1 to 3
    p.charstrings = {cs({}, endchar), cs({10}, endchar), cs({20}, endchar), cs({}, endchar)};
    // Both font DICTs share this Private DICT, so glyph 2's width operand 20 gives 1000+20 = 1020.
    p.private_extra = num(300) + op(20) + num(1000) + op(21);
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font) << font.error().detail;
    EXPECT_TRUE(font->is_cid_keyed());
    EXPECT_EQ(font->font_dict_count(), 2u);
    EXPECT_EQ(font->font_dict_index(1), 0u);
    EXPECT_EQ(font->font_dict_index(2), 1u);
    EXPECT_FALSE(font->font_dict_index(3));
    EXPECT_EQ(*font->charset_ids(), (std::vector<std::optional<std::uint16_t>>{0, 100, 101, 102}));
    // In a CID-keyed font the charset holds CIDs rather than string IDs, so glyph 1 has no name.
    EXPECT_FALSE(font->glyph_name(1));
    DiscardCharstringCommands sink;
    const CharstringEvaluator evaluator(*font);
    EXPECT_EQ(evaluator.evaluate(2, sink)->advance, 1020);
    // Glyph 3 has no font DICT, so there is no Private DICT to evaluate it with.
    EXPECT_FALSE(evaluator.evaluate(3, sink));
    EXPECT_FALSE(font->private_dict(2));
}

TEST(CffFont, RejectsBrokenPrograms) {
    Program p;
    p.charstrings = {cs({}, endchar)};
    const std::string good = build(p);
    ASSERT_TRUE(CffFont::open(good));
    EXPECT_FALSE(CffFont::open(good, 1));
    std::string v2 = good;
    // Major version 2 is CFF2, which is reported as unsupported rather than malformed.
    v2[0] = 2;
    EXPECT_EQ(CffFont::open(v2).error().kind, FontTableErrorKind::Unsupported);
    // Nothing about the outcome is asserted; the result of evaluate is discarded, so only a crash
    // or a read past the end would fail the test.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        // Every prefix either fails to open or opens without reading past its end.
        const std::string prefix = good.substr(0, cut);
        if (const auto font = CffFont::open(prefix)) {
            DiscardCharstringCommands sink;
            (void)CharstringEvaluator(*font).evaluate(0, sink);
        }
    }
}

TEST(CffCharstringWidth, LeadingNumbersBeforeTheFirstOperator) {
    struct Case {
        std::string charstring;
        std::optional<double> width;
    };
    // Called with nominal width 1000 and default 500. hstem 1, 2, 3 has one number beyond its
    // pairs, so the width is 1000+1 = 1001. endchar with five numbers has one beyond its four
    // (1009), while four or none take the default 500. With no operator at all there is no width.
    // 0x8C is the one-byte form of 1. Byte 29 is callgsubr in charstrings, not the start of a
    // five-byte integer as in DICTs, so the two numbers before it leave no width.
    const std::vector<Case> cases = {
        {cs({1, 2, 3}, "\x01"), 1001}, {cs({2, 3}, "\x01"), 500},     // hstem, odd and even
        {cs({7, 2}, "\x16"), 1007}, {cs({2}, "\x16"), 500},           // hmoveto
        {cs({8, 2}, "\x04"), 1008},                                   // vmoveto
        {cs({9}, endchar), 1009}, {cs({9, 1, 2, 3, 4}, endchar), 1009},
        {cs({}, endchar), 500}, {cs({1, 2, 3, 4}, endchar), 500},
        {cs({1, 2}, ""), std::nullopt}, {"", std::nullopt},
        {"\x8c\x1c\x01", 1001},  // a number cut short is the stopping byte
        {cs({7, -107}, "\x1d"), 500},  // callgsubr is an operator, not a long integer
    };
    for (const auto& c : cases) EXPECT_EQ(cff_charstring_width(c.charstring, 1000, 500), c.width);
}

TEST(CffCidGlyphWidth, FdSelectRangesAndFontMatrixScale) {
    Program p;
    p.font_dicts = 2;
    // Glyphs 0..99 use font DICT 0, 100..199 use font DICT 1, and 200 is the sentinel.
    p.fd_select = "\x03" + be16(2) + be16(0) + "\x00"s + be16(100) + "\x01" + be16(200);
    // Format 2 range starting at CID 1 with 210 more, so glyph g has CID g and glyph and CID
    // numbers agree throughout the test.
    p.charset = "\x02"s + be16(1) + be16(210);
    // 201 glyphs, each an endchar whose operand 40 is the width: 600+40 = 640 under either font
    // DICT.
    p.charstrings.assign(201, cs({40}, endchar));
    p.private_extra = num(1000) + op(20) + num(600) + op(21);
    const std::string plain = build(p);
    EXPECT_EQ(cff_cid_glyph_width(plain, 50), 640);
    EXPECT_EQ(cff_cid_glyph_width(plain, 150), 640);
    // 200 lies past the FDSelect ranges, and 201 lies past the glyphs as well.
    EXPECT_FALSE(cff_cid_glyph_width(plain, 200));
    EXPECT_FALSE(cff_cid_glyph_width(plain, 201));
    const auto font = CffFont::open(plain);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->font_dict_index(150), 1u);
    EXPECT_FALSE(font->font_dict_index(200));

    // The width pushed before a call of the subroutine that holds endchar.
    Program subroutinized = p;
    subroutinized.local_subrs = {cs({}, endchar)};
    subroutinized.global_subrs = {cs({}, endchar)};
    // One subroutine in each INDEX makes the bias 107, so -107 calls subr 0, whose endchar ends
    // the glyph: 600+40 = 640 and 600+30 = 630.
    subroutinized.charstrings[50] = cs({40, -107}, "\x0a");
    subroutinized.charstrings[150] = cs({30, -107}, "\x1d");
    const std::string called = build(subroutinized);
    EXPECT_EQ(cff_cid_glyph_width(called, 50), 640);
    EXPECT_EQ(cff_cid_glyph_width(called, 150), 630);

    // A FontMatrix written with real operands; the reported width scales with it, 640 becoming
    // 320.
    p.top_extra = "\x1e\x0a\x00\x05\xff"s + num(0) + num(0) + "\x1e\x0a\x00\x05\xff"s + num(0) + num(0) + op(1207);
    const std::string halved = build(p);
    EXPECT_DOUBLE_EQ(*cff_cid_glyph_width(halved, 50), 320);
}

TEST(CffType1GlyphWidth, AdvanceInFontUnits) {
    Program p;
    p.charstrings = {cs({}, endchar), cs({-20}, endchar), cs({}, endchar), cs({-2000}, endchar)};
    // defaultWidthX 700 and nominalWidthX 1000: glyph 1's -20 gives 980, and glyph 2 without a
    // width gives 700. Glyph 3's -2000 gives -1000, which is refused.
    p.private_extra = num(700) + op(20) + num(1000) + op(21);
    const std::string bytes = build(p);
    const auto font = CffFont::open(bytes);
    ASSERT_TRUE(font);
    EXPECT_EQ(cff_type1_glyph_width(*font, 1), 980);
    EXPECT_EQ(cff_type1_glyph_width(*font, 2), 700);
    EXPECT_FALSE(cff_type1_glyph_width(*font, 3));  // negative
    EXPECT_FALSE(cff_type1_glyph_width(*font, 4));  // no such glyph
}

TEST(CffOracle, PredefinedCharsetsAndStandardStringsMatchFreeType) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // ISOAdobe, Expert and Expert Subset by offset, and a custom charset naming every standard string.
    std::string every_string = "\x00"s;
    // SIDs 1 to 390 are every standard string after .notdef, one per glyph, for 391 glyphs in all.
    for (unsigned sid = 1; sid < 391; ++sid) every_string += be16(sid);
    struct Case {
        std::string top_extra;
        std::string charset;
        std::size_t glyphs;
    };
    // A charset offset of 1 or 2 in the Top DICT selects the predefined Expert or Expert Subset
    // charset, with no charset bytes written; with no charset entry the font uses ISOAdobe.
    const std::vector<Case> cases = {{"", "", 229}, {num(1) + op(15), "", 166}, {num(2) + op(15), "", 87},
                                     {"", every_string, 391}};
    for (const auto& c : cases) {
        Program p;
        p.top_extra = c.top_extra;
        p.charset = c.charset;
        p.charstrings.assign(c.glyphs, cs({}, endchar));
        const std::string bytes = build(p);
        const auto font = CffFont::open(bytes);
        ASSERT_TRUE(font);
        FT_Face face;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                                     0, &face), 0);
        for (FT_Long g = 0; g < face->num_glyphs; ++g) {
            char name[64];
            ASSERT_EQ(FT_Get_Glyph_Name(face, FT_UInt(g), name, sizeof name), 0);
            EXPECT_EQ(font->glyph_name(std::uint32_t(g)), std::string_view(name)) << c.glyphs << " " << g;
            // Each glyph's charset ID must map back to that same glyph through glyph_for_id.
            EXPECT_EQ(font->glyph_for_id(*font->charset_ids()->at(std::size_t(g))), g) << name;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

TEST(CffOracle, InstalledFontsMatchFreeType) {
    // fonts-urw-base35 and fonts-lmodern, installed by scripts/setup.
    std::vector<std::filesystem::directory_entry> entries;
    // Each folder must exist, so the test fails on a machine without these fonts.
    for (const char* folder : {"/usr/share/fonts/opentype/urw-base35", "/usr/share/texmf/fonts/opentype/public/lm"}) {
        ASSERT_TRUE(std::filesystem::exists(folder)) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry);
    }
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    std::size_t fonts = 0;
    for (const auto& entry : entries) {
        // Only .otf files are read; each must carry a CFF table, which both readers then get as a
        // bare CFF program.
        if (entry.path().extension() != ".otf") continue;
        const std::string otf = karvel::test::read_file_bytes(entry.path().string());
        const auto sfnt = SfntFont::parse(otf);
        ASSERT_TRUE(sfnt);
        const auto table = sfnt->table(sfnt_tag("CFF "));
        ASSERT_TRUE(table) << entry.path();
        const std::string bare(*table);
        const auto font = CffFont::open(bare);
        ASSERT_TRUE(font) << entry.path() << ": " << font.error().detail;
        FT_Face face;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bare.data()), FT_Long(bare.size()),
                                     0, &face), 0);
        ASSERT_EQ(font->glyph_count(), std::size_t(face->num_glyphs));
        const CharstringEvaluator evaluator(*font);
        for (FT_Long g = 0; g < face->num_glyphs; ++g) {
            char name[128];
            ASSERT_EQ(FT_Get_Glyph_Name(face, FT_UInt(g), name, sizeof name), 0);
            ASSERT_EQ(font->glyph_name(std::uint32_t(g)), std::string_view(name)) << entry.path() << " " << g;
            // NO_SCALE keeps FreeType's metrics and outline in font units, the same units the
            // evaluator reports, and NO_HINTING keeps hinting from moving points.
            ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            RecordingSink sink;
            const auto outcome = evaluator.evaluate(std::uint32_t(g), sink);
            ASSERT_TRUE(outcome) << entry.path() << " " << name << ": " << outcome.error().detail;
            // Advances and extents may differ by at most one unit.
            EXPECT_NEAR(outcome->advance, double(face->glyph->metrics.horiAdvance), 1.0) << name;
            const FT_Outline& outline = face->glyph->outline;
            // A glyph whose FreeType outline has no points must draw nothing here either.
            if (outline.n_points == 0) {
                EXPECT_EQ(sink.path, "") << name;
                continue;
            }
            FT_BBox box;
            // FT_Outline_Get_CBox includes control points, which is why RecordingSink counts them
            // in its extent.
            FT_Outline_Get_CBox(&outline, &box);
            EXPECT_NEAR(sink.min_x, double(box.xMin), 1.0) << entry.path() << " " << name;
            EXPECT_NEAR(sink.max_x, double(box.xMax), 1.0) << entry.path() << " " << name;
            EXPECT_NEAR(sink.min_y, double(box.yMin), 1.0) << entry.path() << " " << name;
            EXPECT_NEAR(sink.max_y, double(box.yMax), 1.0) << entry.path() << " " << name;
        }
        FT_Done_Face(face);
        ++fonts;
    }
    // At least one font must have been compared, so folders without .otf files do not pass
    // silently.
    EXPECT_GT(fonts, 0u);
    FT_Done_FreeType(library);
}

}  // namespace
