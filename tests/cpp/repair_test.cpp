/*
 * Checks repair_for_parser, which returns a changed copy of PDF bytes, or nullopt when nothing
 * needs changing. Each damaged file is built with test::PdfBuilder and compared byte for byte with
 * a builder-made expected file. So every repair must also leave the recorded offsets and startxref
 * correct, usually by keeping lengths unchanged. The separate header and hex-string repairs report
 * false when they change nothing, and find_bounded_keyword skips keyword matches that run into
 * other characters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "karvel/document/repair.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

// Second header line shared by the builds compared with clean(), so its bytes never cause a
// difference.
const char* const BINARY_LINE = "%\xE2\xE3\xCF\xD3\n";

// Replaces every match of from by to, or only the first when all is false. replaced("aa", "a",
// "ab") gives "abab", because each search resumes after the inserted text.
std::string replaced(std::string text, const std::string& from, const std::string& to,
                     bool all = true) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Skipping past the inserted text stops a to that contains from from being matched again.
        at += to.size();
        if (!all) break;
    }
    return text;
}

// A small document with a content stream, written after `header`.
test::PdfBuilder document(const std::string& header) {
    test::PdfBuilder builder(header);
    // The page's /ID <0A1b> is a valid mixed-case hex string: clean() must give no copy, so the
    // hex repair leaves it alone.
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /ID <0A1b> >>")
        .stream(4, "", "BT /F1 12 Tf (Hi) Tj ET")
        .trailer("/Root 1 0 R");
    return builder;
}

// The reference file: each damaged variant must repair back to exactly these bytes, offsets
// included.
std::string clean() { return document(std::string("%PDF-1.4\n") + BINARY_LINE).build(); }

TEST(Repair, WellFormedFileGivesNoCopy) {
    EXPECT_EQ(repair_for_parser(clean()), std::nullopt);
    EXPECT_EQ(repair_for_parser(test::PdfBuilder::minimal().build()), std::nullopt);
    // Empty input has nothing to repair and yields no copy.
    EXPECT_EQ(repair_for_parser(""), std::nullopt);
}

TEST(Repair, GarbageBeforeTheHeader) {
    // Offsets written by a producer that counted the garbage as part of the file.
    const std::string dirty = document(std::string("abc%PDF-1.4\n") + BINARY_LINE).build();
    // Equality with clean() means the three leading bytes are dropped and each recorded offset is
    // shifted back by 3.
    const auto copy = repair_for_parser(dirty);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, clean());
}

TEST(Repair, VersionThatIsNotANumber) {
    // The bad version has the same length as "1.4", so the offsets stay valid after the fix.
    const std::string dirty = document(std::string("%PDF-a.4\n") + BINARY_LINE).build();
    EXPECT_EQ(repair_for_parser(dirty), clean());
}

TEST(Repair, BlanksAfterTheVersion) {
    const std::string dirty = document(std::string("%PDF-1.4  \n") + BINARY_LINE).build();
    // Both headers are 11 bytes long: the extra blank moves onto its own line instead of being
    // deleted.
    const std::string expected = document(std::string("%PDF-1.4\n \n") + BINARY_LINE).build();
    EXPECT_EQ(repair_for_parser(dirty), expected);
}

TEST(Repair, StartxrefOnTheWhiteSpaceBeforeTheTable) {
    const std::string pdf = clean();
    const std::size_t table = pdf.find("xref\n");
    // The fix only works if the corrected number keeps its digit count; this guards the file
    // against a table at a power of ten.
    ASSERT_EQ(std::to_string(table).size(), std::to_string(table - 1).size());
    const std::string dirty = replaced(pdf, "startxref\n" + std::to_string(table),
                                       "startxref\n" + std::to_string(table - 1));
    EXPECT_EQ(repair_for_parser(dirty), pdf);

    // Pointing at 99 for a table at 100 would change the width: left alone.
    const std::string head = "%PDF-1.4\n%" + std::string(89, 'x') + "\n";
    // 9 + 1 + 89 + 1 bytes puts the xref keyword at offset 100.
    ASSERT_EQ(head.size(), 100u);
    const std::string narrow = head +
                               "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\n"
                               "startxref\n99\n%%EOF\n";
    // Correcting 99 to 100 would add a digit and shift everything after it, so no copy is made.
    EXPECT_EQ(repair_for_parser(narrow), std::nullopt);
}

TEST(Repair, EntriesEndedByABareLf) {
    const std::string pdf = clean();
    // Bare LF shortens each 20-byte entry to 19 bytes.
    const auto copy = repair_for_parser(replaced(pdf, "\r\n", "\n"));
    ASSERT_TRUE(copy.has_value());
    // The repair restores the 20-byte width by putting a space before the LF.
    EXPECT_EQ(*copy, replaced(pdf, "\r\n", " \n"));
}

TEST(Repair, TwoLfAfterXref) {
    const std::string pdf = clean();
    // The first "xref" LF is the table's; "startxref" comes later.
    EXPECT_EQ(repair_for_parser(replaced(pdf, "xref\n", "xref\n\n", false)),
              replaced(pdf, "xref\n", "xref \n", false));
}

TEST(Repair, SubsectionHeaderSeparators) {
    const std::string pdf = clean();
    // The doubled space becomes a leading zero on the count, so the header keeps its length.
    EXPECT_EQ(repair_for_parser(replaced(pdf, "\n0 5\n", "\n0  5\n")),
              replaced(pdf, "\n0 5\n", "\n0 05\n"));
    // A leading blank becomes a zero and a tab becomes a space, again keeping the length.
    EXPECT_EQ(repair_for_parser(replaced(pdf, "\n0 5\n", "\n 0\t5\n")),
              replaced(pdf, "\n0 5\n", "\n00 5\n"));
}

TEST(Repair, EntryThatMissesItsObject) {
    test::PdfBuilder builder = document(std::string("%PDF-1.4\n") + BINARY_LINE);
    const std::string pdf = builder.build();
    char right[32];
    char wrong[32];
    // %010zu zero-pads to the ten digits an entry's offset field uses; the result is 18
    // characters, well inside the buffer.
    std::snprintf(right, sizeof right, "%010zu 00000 n", builder.offsets().at(2));
    std::snprintf(wrong, sizeof wrong, "%010zu 00000 n", builder.offsets().at(2) - 3);
    // An entry three bytes short of object 2 must be pointed back at the object itself.
    EXPECT_EQ(repair_for_parser(replaced(pdf, right, wrong)), pdf);
}

TEST(Repair, StrayCharacterInAHexadecimalString) {
    test::PdfBuilder builder(std::string("%PDF-1.4\n") + BINARY_LINE);
    // Only the /H value is a real hex string. The others sit inside a literal string whose \)
    // keeps it open, a comment, or stream data, while the balanced "(a(b)c)" still lets the <4 G>
    // after it count as hex.
    builder.object(1, "<< /H <4G> /L (x\\)<4G>) >> % <4G>")
        .stream(2, "", "<4G> (<4G>")
        .object(3, "[(a(b)c) <4 G>]");
    const std::string pdf = builder.build();
    // The first match is the /H value, so only it changes among the <4G> copies; the stray G
    // becomes 0, keeping the length.
    std::string expected = replaced(pdf, "<4G>", "<40>", false);
    // The space inside the string is kept; only the stray character changes.
    expected = replaced(expected, "<4 G>", "<4 0>");
    EXPECT_EQ(repair_for_parser(pdf), expected);
}

// A trailer written on the line of its keyword is not a subsection header: the
// table walk leaves it as it is.
TEST(Repair, TrailerOnItsKeywordLineIsLeftAlone) {
    auto one_line_trailer = [](const std::string& pdf) { return replaced(pdf, "trailer\n<<", "trailer <<"); };
    // Combined with garbage before the header, so the header repair still runs while the trailer
    // line stays as it was.
    const std::string dirty = one_line_trailer(document(std::string("abc%PDF-1.4\n") + BINARY_LINE).build());
    EXPECT_EQ(repair_for_parser(dirty), one_line_trailer(clean()));
}

TEST(Repair, OnlyChangedCopiesAreReturned) {
    // A garbage-only input has no header to move and nothing else to repair.
    EXPECT_EQ(repair_for_parser("garbage without any structure"), std::nullopt);
    std::string copy = "%PDF-1.4\n";
    // Both helpers report false when nothing needed changing, and the check below shows the text
    // is left as it was.
    EXPECT_FALSE(repair_header_syntax(copy));
    EXPECT_FALSE(repair_hex_strings(copy));
    EXPECT_EQ(copy, "%PDF-1.4\n");
}

TEST(FindBoundedKeyword, SkipsUnboundedOnes) {
    const std::string bytes = "xendstream endstreamx endstream";
    // The match at 1 has x before it and the one at 11 has x after it; the one at 22 has a space
    // before it and the end of input after it.
    EXPECT_EQ(find_bounded_keyword(bytes, 0), 22u);
    // Searching from 23 starts inside the last match, so nothing is found.
    EXPECT_EQ(find_bounded_keyword(bytes, 23), std::nullopt);
    // The start and end of the input count as boundaries.
    EXPECT_EQ(find_bounded_keyword("endstream", 0), 0u);
}

}  // namespace
}  // namespace karvel
