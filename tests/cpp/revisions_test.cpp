/*
 * Checks how inspect_revisions walks cross-reference sections from the final startxref back
 * through /XRefStm and /Prev links, and the parsing helpers it relies on. Test files are assembled
 * from string pieces, and their byte offsets are measured while each file grows, so every link and
 * startxref value points exactly where intended. A walk yields revisions newest first, each with
 * its layout flags, object count, trailer and links. It returns an error when a chain exceeds
 * max_xref_revisions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/raw_parser.hpp"
#include "karvel/document/revisions.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

// Returns an empty list on error, so a failed walk shows as an assertion plus a size mismatch
// rather than ending the test.
std::vector<Revision> walk(std::string_view bytes, const SafetyLimits& limits = SafetyLimits{}) {
    auto revisions = inspect_revisions(bytes, limits);
    EXPECT_TRUE(revisions.has_value());
    return revisions.has_value() ? std::move(*revisions) : std::vector<Revision>{};
}

// The tail every test file ends with: the startxref keyword, the offset and %%EOF, each on its own
// line.
std::string ending(std::uint64_t startxref) {
    return "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
}

// A one-entry classic section whose trailer holds `trailer_entries`.
std::string classic_section(const std::string& trailer_entries) {
    // The single entry is a free entry for object 0, written at the fixed 20-byte width with a CR
    // LF ending.
    return "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 " + trailer_entries + " >>\n";
}

// A file of `count` sections, each linking to the one before it; startxref names the last.
std::string chain_of_sections(int count) {
    std::string file = "%PDF-1.4\n";
    std::optional<std::uint64_t> previous;
    for (int i = 0; i < count; ++i) {
        // Each offset is taken before appending, so section i names section i-1 in /Prev and the
        // first section has none. count must be at least 1, because the ending reads the last
        // offset.
        const std::uint64_t offset = file.size();
        file += classic_section(previous ? "/Prev " + std::to_string(*previous) : "");
        previous = offset;
    }
    return file + ending(*previous);
}

// ------------------------------------------------------------- startxref

TEST(FinalStartxref, NumberBeforeTheLastEof) {
    // Only the startxref before the last %%EOF counts. White space may surround its digits, and
    // digits_start and digits_end span just the digits.
    const std::string file = "%PDF-1.4\nstartxref 1\n%%EOF\nstartxref\n  42 \n%%EOF\n";
    // The parts report the number as written, 42. final_startxref also moves the offset past white
    // space: in the xstartxref9 case below, offset 9 lands on the blank lines after the header,
    // and 11 is the first byte after them.
    const auto parts = final_startxref_parts(file);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->value, 42u);
    EXPECT_EQ(file.substr(parts->digits_start, parts->digits_end - parts->digits_start), "42");
    EXPECT_EQ(final_startxref("%PDF-1.4\nstartxref\n%%EOF\n"), std::nullopt);
    // Twenty nines exceed 18446744073709551615, the std::uint64_t maximum, so no offset is
    // returned.
    EXPECT_EQ(final_startxref("%PDF-1.4\nstartxref\n99999999999999999999\n%%EOF"), std::nullopt);
    // The keyword needs no boundary; the value is moved past white space.
    EXPECT_EQ(final_startxref("%PDF-1.4\n\n\nxstartxref9\n%%EOF"), 11u);
}

TEST(FinalStartxref, MissingPieces) {
    // startxref may begin the file. Byte 1 is not white space, so the value stays 1.
    EXPECT_EQ(final_startxref("startxref 1 %%EOF\n"), 1u);
    EXPECT_EQ(final_startxref("1 %%EOF"), std::nullopt);            // %%EOF within the first 8 bytes
    EXPECT_EQ(final_startxref("%PDF-1.4 1 %%EOF"), std::nullopt);   // no startxref
    EXPECT_EQ(final_startxref("%PDF-1.4\n%%EOF startxref 1"), std::nullopt);  // not before %%EOF
}

// Offset 0 points at the header rather than a table, yet one revision is still produced; it has no
// trailer and both layout flags are true.
TEST(Revisions, ZeroStartxrefGivesOneDefaultRevision) {
    const std::vector<Revision> revisions = walk("%PDF-1.4\nstartxref\n0\n%%EOF\n");
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_EQ(revisions[0].offset, 0u);
    EXPECT_FALSE(revisions[0].trailer.has_value());
    EXPECT_TRUE(revisions[0].spacing_compliant);
    EXPECT_TRUE(revisions[0].eol_compliant);
}

// Without digits there is no starting offset, and the result is an empty list rather than an
// error.
TEST(Revisions, NoDigitsAfterStartxrefGivesNothing) {
    EXPECT_TRUE(walk("%PDF-1.4\nxref\nstartxref   %%EOF").empty());
}

// head is 12 bytes, and startxref names 9, which lies on the blank line and spaces before xref.
// The revision starts at 12, after them.
TEST(Revisions, StartxrefOnWhiteSpaceBeforeTheTable) {
    const std::string head = "%PDF-1.4\n\n  ";
    const std::string file = head + classic_section("") + ending(9);
    const std::vector<Revision> revisions = walk(file);
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_EQ(revisions[0].offset, head.size());
    ASSERT_TRUE(revisions[0].trailer);
    EXPECT_EQ(revisions[0].trailer->dictionary_value("Size")->integer(), RawInteger{1});
}

// ----------------------------------------------------------- table layout

struct TableCase {
    const char* name;
    std::string table;  // from "xref" to the trailer dictionary
    bool read;          // the section is recorded
    bool eol_compliant;
    bool spacing_compliant;
    // Count for a read section; the usual two entries, one free and one in use, count as 1.
    std::uint64_t object_count;
};

class ClassicTables : public ::testing::TestWithParam<TableCase> {};

// An unread section yields no revision at all, so the case ends after the size check.
TEST_P(ClassicTables, LayoutFacts) {
    const TableCase& c = GetParam();
    const std::string head = "%PDF-1.4\n";
    const std::string file = head + c.table + ending(head.size());
    const std::vector<Revision> revisions = walk(file);
    ASSERT_EQ(revisions.size(), c.read ? 1u : 0u);
    if (!c.read) return;
    EXPECT_EQ(revisions[0].eol_compliant, c.eol_compliant);
    EXPECT_EQ(revisions[0].spacing_compliant, c.spacing_compliant);
    EXPECT_EQ(revisions[0].object_count, c.object_count);
    EXPECT_TRUE(revisions[0].trailer.has_value());
}

// Two 20-byte CR LF entries: object 0 free and object 1 in use at offset 17.
const char* const ENTRIES = "0000000000 65535 f\r\n0000000017 00000 n\r\n";

// eol_compliant fails on an empty line after xref, or on a space on either side of the line break.
// spacing_compliant fails on two spaces or a tab inside the subsection header. A trailing space
// after the header, a missing trailer, or a count that swallows the trailer lines as entries
// leaves the section unread.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassicTables,
    ::testing::Values(
        TableCase{"CrLf", std::string("xref\r\n0 2\r\n") + ENTRIES + "trailer\n<<>>", true, true, true, 1},
        TableCase{"LfLf", std::string("xref\n\n0 2\n") + ENTRIES + "trailer\n<<>>", true, false, true, 1},
        TableCase{"SpaceBeforeLf", std::string("xref \n0 2\n") + ENTRIES + "trailer\n<<>>", true, false, true, 1},
        TableCase{"SpaceAfterLf", std::string("xref\n 0 2\n") + ENTRIES + "trailer\n<<>>", true, false, true, 1},
        TableCase{"TwoSpaces", std::string("xref\n0  2\n") + ENTRIES + "trailer\n<<>>", true, true, false, 1},
        TableCase{"Tab", std::string("xref\n0\t2\n") + ENTRIES + "trailer\n<<>>", true, true, false, 1},
        TableCase{"EmptyLinesAndSubsections",
                  std::string("xref\n0 2\n") + ENTRIES + "\n5 3\n0000000100 00000 n\n\n0000000200 00001 n\ntrailer<<>>",
                  true, true, true, 3},
        TableCase{"SpaceAfterHeader", std::string("xref\n0 2 \n") + ENTRIES + "trailer\n<<>>", false, true, true, 0},
        TableCase{"NoTrailer", std::string("xref\n0 2\n") + ENTRIES, false, true, true, 0},
        TableCase{"TrailerTakenAsEntry", "xref\n0 3\n0000000000 65535 f\ntrailer\n<<>>\n", false, true, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The result holds the declared count and whether exactly one space separates the numbers. Any
// non-digit run still separates them, as 1x-2 shows. The line must not begin or end with white
// space, and the count must fit in 64 bits.
TEST(ParseSubsectionHeader, Shapes) {
    EXPECT_EQ(parse_subsection_header("0 6"), (SubsectionHeader{6, true}));
    EXPECT_EQ(parse_subsection_header("12  345"), (SubsectionHeader{345, false}));
    EXPECT_EQ(parse_subsection_header("1x-2"), (SubsectionHeader{2, false}));
    EXPECT_EQ(parse_subsection_header("06"), std::nullopt);
    EXPECT_EQ(parse_subsection_header(" 0 6"), std::nullopt);
    EXPECT_EQ(parse_subsection_header("0 6 "), std::nullopt);
    EXPECT_EQ(parse_subsection_header("0 18446744073709551616"), std::nullopt);
}

// ----------------------------------------------------------- trailer links

TEST(Revisions, NegativePrevIsNoLink) {
    // A negative /Prev and a non-integer /XRefStm are not links, so the walk ends after this
    // section.
    const std::string head = "%PDF-1.4\n";
    const std::vector<Revision> revisions =
        walk(head + classic_section("/Prev -1 /XRefStm 1.5") + ending(head.size()));
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_EQ(revisions[0].previous, std::nullopt);
    EXPECT_EQ(revisions[0].xref_stream, std::nullopt);
}

// A section's /XRefStm is visited before its /Prev, which gives the order newest, stream, older.
// The stream's /Index [0 6 10 2] is counted as 7 objects, and its dictionary serves as the
// trailer.
TEST(Revisions, HybridFileReadsXRefStmBeforePrev) {
    std::string file = "%PDF-1.4\n";
    const std::uint64_t older = file.size();
    file += classic_section("");
    const std::uint64_t stream = file.size();
    file += "9 0 obj\n<< /Type /XRef /Size 10 /Index [0 6 10 2] /W [1 2 1] /Length 0 >>\nstream\n\nendstream\nendobj\n";
    const std::uint64_t newest = file.size();
    file += classic_section("/Prev " + std::to_string(older) + " /XRefStm " + std::to_string(stream));
    file += ending(newest);
    const std::vector<Revision> revisions = walk(file);
    ASSERT_EQ(revisions.size(), 3u);
    EXPECT_EQ(revisions[0].offset, newest);
    EXPECT_EQ(revisions[1].offset, stream);
    EXPECT_EQ(revisions[2].offset, older);
    EXPECT_EQ(revisions[1].object_count, 7u);
    ASSERT_TRUE(revisions[1].trailer);
    EXPECT_TRUE(revisions[1].trailer->dictionary_value("Type")->is_name("XRef"));
}

TEST(Revisions, PrevPointingBackEndsTheWalk) {
    // The older section links forward to the newest one; its number is padded to
    // a fixed width so that the offsets are known before writing.
    auto older_section = [](std::uint64_t target) {
        std::string digits = std::to_string(target);
        return classic_section("/Prev " + std::string(5 - digits.size(), '0') + digits);
    };
    // older is the 9-byte header length. Padding makes older_section(0) as long as
    // older_section(newest), so newest is known before writing. Revisiting the newest section ends
    // the walk with both sections read and no error.
    const std::uint64_t older = 9;
    const std::uint64_t newest = older + older_section(0).size();
    const std::string file = "%PDF-1.4\n" + older_section(newest) +
                             classic_section("/Prev " + std::to_string(older)) + ending(newest);
    const std::vector<Revision> revisions = walk(file);
    ASSERT_EQ(revisions.size(), 2u);
    EXPECT_EQ(revisions[0].offset, newest);
    EXPECT_EQ(revisions[1].offset, older);
}

// The default max_xref_revisions is 1024: a chain of exactly 1024 sections is read, and one more
// fails with a ReferenceDepth error that carries the limit.
TEST(Revisions, ChainLongerThanTheLimitFails) {
    EXPECT_EQ(walk(chain_of_sections(1024)).size(), 1024u);
    auto longer = inspect_revisions(chain_of_sections(1025), SafetyLimits{});
    ASSERT_FALSE(longer.has_value());
    const auto* depth = longer.error().get_if<PdfError::ReferenceDepth>();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->limit, 1024u);
}

TEST(Revisions, LimitsZeroAndOne) {
    SafetyLimits zero;
    zero.max_xref_revisions = 0;
    EXPECT_FALSE(inspect_revisions(chain_of_sections(1), zero).has_value());
    // With limit 0 even one section fails, but a file without startxref has nothing to count and
    // succeeds with an empty list.
    EXPECT_TRUE(walk("%PDF-1.4\n", zero).empty());
    // A section linking to itself fails at limit 1 rather than ending the walk.
    const std::string head = "%PDF-1.4\n";
    const std::string self = head + classic_section("/Prev " + std::to_string(head.size())) + ending(head.size());
    SafetyLimits one;
    one.max_xref_revisions = 1;
    EXPECT_FALSE(inspect_revisions(self, one).has_value());
    // Under the default limit the self link ends the walk after one revision, like the backward
    // link above.
    EXPECT_EQ(walk(self).size(), 1u);
}

// 999999 lies past the end of the file and 3 falls inside the header, yet each still becomes a
// revision at its offset, /XRefStm first. The checked one has no trailer.
TEST(Revisions, UnreadableOffsetsGiveDefaultRevisions) {
    const std::string head = "%PDF-1.4\n";
    const std::string file = head + classic_section("/Prev 999999 /XRefStm 3") + ending(head.size());
    const std::vector<Revision> revisions = walk(file);
    ASSERT_EQ(revisions.size(), 3u);
    EXPECT_EQ(revisions[1].offset, 3u);
    EXPECT_EQ(revisions[2].offset, 999999u);
    EXPECT_FALSE(revisions[2].trailer.has_value());
}

// Sections whose tables lie inside one another, each ending at its own trailer:
// section j starts on line 2j, its header "0 N" on line 2j+1 takes the next N
// lines as entries, and its trailer is line N+2j+2. Every section reads almost
// the whole file, so the walk soon reads lines through the line index; the
// facts must be those of each section read alone.
TEST(Revisions, InterleavedTablesReadLikeSeparateOnes) {
    const int sections = 20;
    const int entries = 200;
    // 242 lines, each defaulting to an in-use entry; the xref and header lines of every section
    // are written over them.
    std::vector<std::string> lines(entries + 2 * sections + 2, "0000000017 00000 n");
    for (int j = 0; j < sections; ++j) {
        lines[2 * j] = "xref";
        lines[2 * j + 1] = "0 " + std::to_string(entries);
    }
    for (int i = 3; i < entries; i += 7) lines[i + 2 * sections] = "0000000000 00001 f";
    const std::string head = "%PDF-1.4\n";
    // Line starts, with trailers of a fixed width so that the offsets are known first.
    std::vector<std::uint64_t> starts;
    std::uint64_t at = head.size();
    // Six-digit padding gives placeholder trailers the same width as the real ones, so line starts
    // computed from the placeholders remain valid.
    auto trailer_line = [](std::uint64_t prev) {
        std::string digits = std::to_string(prev);
        return "trailer<< /Size 1 /Prev " + std::string(6 - digits.size(), '0') + digits + " >>";
    };
    for (int j = 0; j < sections; ++j) lines[entries + 2 * j + 2] = trailer_line(0);
    for (const std::string& line : lines) {
        starts.push_back(at);
        at += line.size() + 1;
    }
    // Section j links to section j+1 and startxref names section 0, so the walk visits sections in
    // index order.
    for (int j = 0; j + 1 < sections; ++j) lines[entries + 2 * j + 2] = trailer_line(starts[2 * j + 2]);
    const std::string last = "trailer<< /Size 1 >>";
    // The last section has no /Prev; spaces pad it to the common width.
    lines[entries + 2 * (sections - 1) + 2] = last + std::string(trailer_line(0).size() - last.size(), ' ');
    std::string file = head;
    for (const std::string& line : lines) file += line + "\n";
    file += ending(starts[0]);

    const std::vector<Revision> revisions = walk(file);
    ASSERT_EQ(revisions.size(), static_cast<std::size_t>(sections));
    for (int j = 0; j < sections; ++j) {
        // parse_revision reads each section alone, giving the facts that the walk must reproduce.
        const auto alone = parse_revision(file, starts[2 * j], SafetyLimits{});
        ASSERT_TRUE(alone.has_value()) << j;
        EXPECT_EQ(revisions[j].offset, starts[2 * j]);
        EXPECT_EQ(revisions[j].object_count, alone->object_count) << j;
        EXPECT_GT(revisions[j].object_count, 100u);
        EXPECT_EQ(revisions[j].previous, alone->previous);
    }
}

// ------------------------------------------------------ cross-reference streams

TEST(XrefStreamObjectCount, IndexOrSize) {
    auto count = [](const std::string& dictionary) {
        auto parser = *RawParser::at(dictionary, 0, 64, 1024);
        return xref_stream_object_count(*parser.parse_value(0));
    };
    // /Index overrides /Size: [0 6 10 2] spans eight object numbers and counts 7. In [3 4 7] the
    // pair 3 4 counts 4 and the unpaired 7 adds nothing. A referenced /Index counts 0 without
    // falling back to /Size. /Size 9 alone counts 8, and zero or negative sizes count 0.
    EXPECT_EQ(count("<< /Index [0 6 10 2] /Size 99 >>"), 7u);
    EXPECT_EQ(count("<< /Index [3 4 7] >>"), 4u);
    EXPECT_EQ(count("<< /Index [0 0] >>"), 0u);
    EXPECT_EQ(count("<< /Index [] >>"), 0u);
    EXPECT_EQ(count("<< /Index 5 0 R /Size 9 >>"), 0u);
    EXPECT_EQ(count("<< /Size 9 >>"), 8u);
    EXPECT_EQ(count("<< /Size 0 >>"), 0u);
    EXPECT_EQ(count("<< /Size -4 >>"), 0u);
}

// Only the last /ID entry is used. The string elements of its array are decoded and concatenated:
// the hex string gives two bytes, and the escaped literal gives a)b, while the integer 7 is
// skipped. An empty array gives an empty string, and a non-array gives no value.
TEST(TrailerId, StringsOfTheLastIdJoined) {
    const std::string trailer = "<< /ID [(old)] /ID [<0102> 7 (a\\)b)] >>";
    auto parser = *RawParser::at(trailer, 0, 64, 1024);
    const RawValue value = *parser.parse_value(0);
    EXPECT_EQ(trailer_id(trailer, value), std::string("\x01\x02" "a)b"));
    const std::string empty = "<< /ID [] >>";
    auto empty_parser = *RawParser::at(empty, 0, 64, 1024);
    EXPECT_EQ(trailer_id(empty, *empty_parser.parse_value(0)), std::string());
    const std::string none = "<< /ID (x) >>";
    auto none_parser = *RawParser::at(none, 0, 64, 1024);
    EXPECT_EQ(trailer_id(none, *none_parser.parse_value(0)), std::nullopt);
}

// The builder's minimal file has one section, which starts at the first xref keyword.
TEST(Revisions, BuiltFileHasOneCompliantSection) {
    const std::string pdf = test::PdfBuilder::minimal().build();
    const std::vector<Revision> revisions = walk(pdf);
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_TRUE(revisions[0].eol_compliant);
    EXPECT_TRUE(revisions[0].spacing_compliant);
    EXPECT_EQ(revisions[0].object_count, 3u);
    EXPECT_EQ(revisions[0].offset, pdf.find("xref"));
}

}  // namespace
}  // namespace karvel
