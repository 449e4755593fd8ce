/*
 * Tests the syntax inspector: header line and binary comment, data after the last end-of-file
 * marker, linearization and trailer IDs, object and cross-reference layout, and limits on values.
 * Most tests build a file with PdfBuilder, or PdfAssembler where exact offsets matter, load it
 * with test::load_input and read the summary of syntax::inspect; others call inspect_header,
 * first_indirect_dictionary or the value collectors directly. Table tests are parameterized suites
 * of named cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "document/raw_parser.hpp"
#include "karvel/document/syntax.hpp"
#include "loaded_input.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"

namespace karvel {

// Found by argument lookup in the namespace of PdfObjectId, so failed checks on ids print number
// and generation, such as 4 0, instead of raw bytes.
void PrintTo(const PdfObjectId& id, std::ostream* out) {
    *out << id.object_number << ' ' << id.generation;
}

namespace {

using test::PdfBuilder;

// A comment line placed right after the header; per the Header table it must be the second line
// and begin with four bytes of 0x80 or more to count.
const std::string BINARY_COMMENT = "%\x80\x81\x82\x83\n";

SyntaxSummary inspect_input(const test::LoadedInput& input,
                            const SafetyLimits& limits = SafetyLimits{}) {
    return syntax::inspect(input.bytes, input.document, limits, input.raw_scan);
}

SyntaxSummary inspect_bytes(std::string bytes) {
    const test::LoadedInput input = test::load_input(std::move(bytes));
    return inspect_input(input);
}

// A finding list in which object `number` (generation 0) appears `count` times; ids(4, 2) is {4 0,
// 4 0}, the form expected when one object holds two findings.
std::vector<PdfObjectId> ids(std::uint32_t number, std::size_t count) {
    return std::vector<PdfObjectId>(count, PdfObjectId{number, 0});
}

// ------------------------------------------------------------------- header

struct HeaderCase {
    const char* name;
    std::string bytes;
    // Where the header starts: 0 normally, 3 when three bytes precede it.
    std::uint64_t offset;
    bool valid;
    // In the table 1.4 and 1.7 headers pass this check while 1.8 and 2.0 fail it, though all four
    // are valid headers.
    bool valid_pdfa23;
    bool binary_comment;
};

// Prints only the name, so a failure does not dump the case's bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Header, LineAndBinaryComment) {
    const HeaderCase& c = GetParam();
    const HeaderSummary header = syntax::inspect_header(c.bytes, {});
    EXPECT_EQ(header.offset, c.offset);
    EXPECT_EQ(header.has_valid_header, c.valid);
    EXPECT_EQ(header.has_valid_pdfa23_header, c.valid_pdfa23);
    EXPECT_EQ(header.has_binary_comment, c.binary_comment);
}

// The header must be followed at once by LF, CRLF or a lone CR; a space before it, no end of line
// or a letter in the version invalidates it, and with text before it the header is found at its
// offset but is not valid. The binary comment counts only as the second line with four high bytes:
// a 0x7F fourth byte, input ending after three, or a blank line between fail.
INSTANTIATE_TEST_SUITE_P(
    Table, Header,
    ::testing::Values(
        HeaderCase{"Pdf17", "%PDF-1.7\n" + BINARY_COMMENT, 0, true, true, true},
        HeaderCase{"Pdf20", "%PDF-2.0\n" + BINARY_COMMENT, 0, true, false, true},
        HeaderCase{"Pdf18", "%PDF-1.8\n", 0, true, false, false},
        HeaderCase{"CrLf", "%PDF-1.4\r\n" + BINARY_COMMENT, 0, true, true, true},
        HeaderCase{"LoneCr", "%PDF-1.4\r" + BINARY_COMMENT, 0, true, true, true},
        HeaderCase{"SpaceBeforeEol", "%PDF-1.7 \n" + BINARY_COMMENT, 0, false, false, true},
        HeaderCase{"NoEol", "%PDF-1.7", 0, false, false, false},
        HeaderCase{"LetterVersion", "%PDF-1.x\n", 0, false, false, false},
        HeaderCase{"GarbageBefore", "abc%PDF-1.4\n" + BINARY_COMMENT, 3, false, false, true},
        HeaderCase{"NoHeader", "1 0 obj\n", 0, false, false, false},
        HeaderCase{"LowFourthByte", "%PDF-1.7\n%\x80\x81\x82\x7F\n", 0, true, true, false},
        HeaderCase{"ThreeHighBytesThenEnd", "%PDF-1.7\n%\x80\x81\x82", 0, true, true, false},
        HeaderCase{"CommentOnThirdLine", "%PDF-1.7\n\n" + BINARY_COMMENT, 0, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PostEofCase {
    const char* name;
    std::string tail;
    bool data;
};

void PrintTo(const PostEofCase& c, std::ostream* out) { *out << c.name; }

class PostEof : public ::testing::TestWithParam<PostEofCase> {};

TEST_P(PostEof, AfterTheLastMarker) {
    // Of the two markers only the last counts, so the object text between them is not trailing
    // data and only the case's tail is judged.
    const std::string bytes = "%PDF-1.7\n%%EOF\n1 0 obj\n%%EOF" + GetParam().tail;
    EXPECT_EQ(syntax::inspect_header(bytes, {}).has_post_eof_data, GetParam().data);
}

// One end-of-line sequence, LF, CR or CRLF, may follow the last marker; a second line end, LF then
// CR, or a space counts as data.
INSTANTIATE_TEST_SUITE_P(
    Table, PostEof,
    ::testing::Values(PostEofCase{"Nothing", "", false}, PostEofCase{"Lf", "\n", false},
                      PostEofCase{"Cr", "\r", false}, PostEofCase{"CrLf", "\r\n", false},
                      PostEofCase{"LfLf", "\n\n", true}, PostEofCase{"LfCr", "\n\r", true},
                      PostEofCase{"Space", " ", true}, PostEofCase{"CrLfLf", "\r\n\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PostEof, NoMarkerIsData) {
    EXPECT_TRUE(syntax::inspect_header("%PDF-1.7\n1 0 obj\n", {}).has_post_eof_data);
}

// The linearization dictionary first, then `rest`; /L written with ten digits so that it can
// be set once the length is known.
std::string linearized_file(std::string linearized_value, std::int64_t length_delta,
                            std::string padding = "", std::string rest = "") {
    std::string bytes = "%PDF-1.7\n" + BINARY_COMMENT + padding + "1 0 obj\n<< /Linearized " +
                        linearized_value + " /L 0000000000 /N 1 >>\nendobj\n" + rest +
                        "%%EOF\n";
    // Ten digits plus the null byte snprintf always writes.
    char digits[11];
    // The placeholder and the digits are both ten bytes, so writing the length leaves the file
    // size unchanged; the size plus length_delta is written, so -1 records a length one byte
    // short.
    std::snprintf(digits, sizeof digits, "%010lld",
                  static_cast<long long>(bytes.size()) + length_delta);
    // The first run of ten zeros is the /L placeholder as long as `padding` holds none.
    bytes.replace(bytes.find("0000000000"), 10, digits);
    return bytes;
}

TEST(Linearization, DictionaryOfTheFirstObject) {
    struct Case {
        const char* name;
        std::string bytes;
        bool linearized;
    };
    // A file counts as linearized when its first indirect object is a dictionary with a non-null
    // /Linearized entry, whatever its value, and an /L equal to the file length. That object must
    // begin before byte 1024: header and binary comment take 15 bytes, so 1024 - 15 spaces put it
    // at byte 1024 and fail while one fewer passes. A leading comment is allowed; the keyword xref
    // is not.
    const Case cases[] = {
        {"LengthMatches", linearized_file("1", 0), true},
        {"FalseStillCounts", linearized_file("false", 0), true},
        {"LengthOneShort", linearized_file("1", -1), false},
        {"NullEntry", linearized_file("null", 0), false},
        {"CommentBefore", linearized_file("1", 0, "% note\n"), true},
        {"StartsAtByte1024", linearized_file("1", 0, std::string(1024 - 15, ' ')), false},
        {"StartsAtByte1023", linearized_file("1", 0, std::string(1023 - 15, ' ')), true},
        {"NotAnObject", linearized_file("1", 0, "xref\n"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(syntax::inspect_header(c.bytes, {}).is_linearized, c.linearized) << c.name;
    }
}

TEST(Linearization, TheLastOccurrenceOfAKeyCounts) {
    const std::string bytes = linearized_file("1 /L 5", 0);
    const auto first = syntax::first_indirect_dictionary(bytes);
    ASSERT_TRUE(first.has_value());
    // 15 is the offset of '1 0 obj', right after the 9-byte header and the 6-byte binary comment.
    EXPECT_EQ(first->first, 15u);
    // The dictionary holds /L 5 and then the true length; the later /L is the one compared, so the
    // file still counts.
    EXPECT_TRUE(syntax::inspect_header(bytes, {}).is_linearized);
}

TEST(Linearization, LongDigitRunsAreReadOnce) {
    // Every candidate inside the run ends its search at the same place.
    const std::string bytes = "%PDF-1.7\n" + std::string(1000, '7') + " 0 " +
                              std::string(8 << 20, ' ') + "x";
    EXPECT_FALSE(syntax::first_indirect_dictionary(bytes).has_value());
}

// The offset only orders revisions for inspect_header; it need not match where the trailer lies in
// `bytes`.
Revision revision_with_trailer(std::string_view bytes, std::uint64_t offset,
                               std::uint64_t trailer_at) {
    Revision revision;
    revision.offset = offset;
    auto parser = RawParser::at(bytes, trailer_at, 32, 1000);
    revision.trailer = parser->parse_value(0);
    return revision;
}

TEST(TrailerIds, LowestAndHighestRevisions) {
    const std::string first_trailer = "<< /ID [<0102> <0304>] >>";
    const std::string last_trailer = "<< /ID [<AA> (b)] >>";
    const std::string empty_trailer = "<< /ID [] >>";
    std::string bytes = linearized_file("1", 0, "", first_trailer + last_trailer + empty_trailer);
    const std::uint64_t first_at = bytes.find(first_trailer);
    const std::uint64_t last_at = bytes.find(last_trailer);
    const std::uint64_t empty_at = bytes.find(empty_trailer);
    // Revisions are ordered by offset, not vector position: offset 100 is the lowest, whose /ID
    // gives the first linearized trailer ID, and offset 500 the highest, whose /ID gives the last.
    const std::vector<Revision> revisions = {
        revision_with_trailer(bytes, 500, last_at),
        revision_with_trailer(bytes, 100, first_at),
        revision_with_trailer(bytes, 100, empty_at),
    };
    const HeaderSummary header = syntax::inspect_header(bytes, revisions);
    ASSERT_TRUE(header.is_linearized);
    EXPECT_TRUE(header.has_first_linearized_trailer_id);
    // All strings of the /ID array are joined: <0102> and <0304> give 1 2 3 4, and hex <AA> with
    // literal (b) give 0xAA then 'b'.
    EXPECT_EQ(header.first_linearized_trailer_id, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(header.last_trailer_id, (std::vector<std::uint8_t>{0xAA, 'b'}));

    // Equal offsets: the later revision is the last, the earlier the first.
    const std::vector<Revision> tied = {revisions[1], revisions[2]};
    const HeaderSummary tied_header = syntax::inspect_header(bytes, tied);
    EXPECT_EQ(tied_header.first_linearized_trailer_id, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The later tied revision has /ID [], so the last trailer ID is empty.
    EXPECT_EQ(tied_header.last_trailer_id, std::vector<std::uint8_t>{});

    // Not linearized: no first trailer ID.
    std::string plain = bytes;
    // /Linearizex is as long as /Linearized, so /L still matches the file size and only the key
    // name changes.
    plain.replace(plain.find("/Linearized"), 11, "/Linearizex");
    const HeaderSummary plain_header = syntax::inspect_header(plain, revisions);
    EXPECT_FALSE(plain_header.has_first_linearized_trailer_id);
    EXPECT_FALSE(plain_header.first_linearized_trailer_id.has_value());
}

TEST(TrailerIds, WholeFile) {
    const SyntaxSummary summary =
        inspect_bytes(PdfBuilder::minimal().trailer("/Root 1 0 R /ID [<01> <02>]").build());
    // In a whole inspection the trailer's /ID gives the last trailer ID, and the minimal built
    // file has no linearization dictionary and nothing after its final marker.
    EXPECT_EQ(summary.header.last_trailer_id, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(summary.header.is_linearized);
    EXPECT_FALSE(summary.header.has_post_eof_data);
    EXPECT_TRUE(summary.header.has_valid_pdfa23_header);
    EXPECT_TRUE(summary.header.has_binary_comment);
}

// ------------------------------------------------------------ object syntax

TEST(ObjectSyntax, WellFormedFileHasNoFlags) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.stream(4, "", "data");
    const SyntaxSummary summary = inspect_bytes(builder.build());
    EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
    EXPECT_FALSE(summary.has_invalid_xref_subsection_spacing);
    EXPECT_FALSE(summary.has_invalid_xref_eol);
    EXPECT_FALSE(summary.has_odd_hex_string);
    EXPECT_FALSE(summary.has_non_hex_character);
    EXPECT_EQ(summary.object_limits, ObjectLimitsSummary{});
    // Object 4 is the file's only stream, so it is the only raw stream location.
    ASSERT_EQ(summary.raw_stream_locations.size(), 1u);
    EXPECT_TRUE(summary.raw_stream_locations.contains(PdfObjectId{4, 0}));
}

// Object 4, "(x)", written after a blank line, with `from` replaced by `to`.
struct LayoutCase {
    const char* name;
    std::string from;
    std::string to;
    bool invalid;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class ObjectLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ObjectLayout, HeaderAndEndobj) {
    const LayoutCase& c = GetParam();
    test::PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::string object = "\n4 0 obj\n(x)\nendobj\n";
    // Only the first occurrence of `from` is replaced; an empty `from` keeps the valid layout.
    if (!c.from.empty()) object.replace(object.find(c.from), c.from.size(), c.to);
    // The table entry must point at the object number itself, not at the blank line before it: raw
    // returns where the text starts, and find('4') adds the header's place inside it, 1 in the
    // NotAtLineStart case.
    const std::size_t header = pdf.raw(object) + object.find('4');
    pdf.table({{0, test::XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2),
               {4, test::XrefRow::Type::Normal, header, 0}},
              "/Size 5 /Root 1 0 R");
    EXPECT_EQ(inspect_bytes(pdf.bytes()).has_invalid_indirect_object_syntax, c.invalid);
}

// The header line holds number, generation and obj separated by single whitespace bytes, tabs
// included, starts a line and ends right after obj; endobj must stand alone on its line with no
// space before or after.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectLayout,
    ::testing::Values(
        LayoutCase{"Valid", "", "", false},
        LayoutCase{"TwoSpacesAfterNumber", "4 0 obj", "4  0 obj", true},
        LayoutCase{"TwoSpacesAfterGeneration", "4 0 obj", "4 0  obj", true},
        LayoutCase{"TabSeparators", "4 0 obj", "4\t0\tobj", false},
        LayoutCase{"NotAtLineStart", "\n4 0 obj", " 4 0 obj", true},
        LayoutCase{"ValueOnHeaderLine", "obj\n(x)", "obj (x)", true},
        LayoutCase{"SpaceBeforeEndobj", "\nendobj", " endobj", true},
        LayoutCase{"SpaceAfterEndobj", "endobj\n", "endobj \n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectSyntax, EndobjAtTheEndOfTheInput) {
    // Object 4 follows the end-of-file marker; the table entries have a fixed width, so the
    // table is written once to learn where the object goes.
    auto file_with_object_at = [](std::size_t offset) {
        test::PdfAssembler pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.table({{0, test::XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2),
                   {4, test::XrefRow::Type::Normal, offset, 0}},
                  "/Size 5 /Root 1 0 R");
        return pdf.bytes();
    };
    // Table rows have a fixed width, so the file written with offset 0 is as long as the one
    // written with the real offset, and that length is where object 4 begins.
    const std::size_t offset = file_with_object_at(0).size();
    const std::string bytes = file_with_object_at(offset) + "4 0 obj\n(x)\nendobj";
    // An endobj ending the input with no end of line after it is flagged; one newline clears the
    // flag.
    EXPECT_TRUE(inspect_bytes(bytes).has_invalid_indirect_object_syntax);
    EXPECT_FALSE(inspect_bytes(bytes + "\n").has_invalid_indirect_object_syntax);
}

TEST(ObjectSyntax, OffsetsCountFromTheHeader) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.object(4, "[2147483648]");
    // Three bytes before the header move every object; since table offsets count from the header,
    // objects are still found in place and no layout flag is raised, while the header offset reads
    // 3.
    const SyntaxSummary summary = inspect_bytes("abc" + builder.build());
    EXPECT_EQ(summary.header.offset, 3u);
    EXPECT_FALSE(summary.has_invalid_indirect_object_syntax);
    // 2147483648 is one above the largest 32-bit signed integer.
    EXPECT_EQ(summary.object_limits.out_of_range_integers, ids(4, 1));
}

TEST(ObjectSyntax, CrossReferenceLayout) {
    const std::string file = PdfBuilder::minimal().build();
    std::string spacing = file;
    spacing.replace(spacing.find("xref\n0 4"), 8, "xref\n0  4");
    std::string eol = file;
    // A blank line after the xref keyword; each flag reacts only to its own layout change.
    eol.replace(eol.find("xref\n"), 5, "xref\n\n");
    const SyntaxSummary spacing_summary = inspect_bytes(spacing);
    EXPECT_TRUE(spacing_summary.has_invalid_xref_subsection_spacing);
    EXPECT_FALSE(spacing_summary.has_invalid_xref_eol);
    const SyntaxSummary eol_summary = inspect_bytes(eol);
    EXPECT_TRUE(eol_summary.has_invalid_xref_eol);
    EXPECT_FALSE(eol_summary.has_invalid_xref_subsection_spacing);
}

// ---------------------------------------------------------- value findings

struct ValueCase {
    const char* name;
    std::string body;
    // Entries of each list, all with object 4's id, in the order of ObjectLimitsSummary.
    std::array<std::size_t, 9> counts;
    bool odd_hex = false;
    bool non_hex = false;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

// Tallies each finding list in the order of ValueCase::counts and expects every entry to be `id`,
// so a finding filed under another object fails the test.
std::array<std::size_t, 9> counts_of(const ObjectLimitsSummary& limits, PdfObjectId id) {
    const std::vector<PdfObjectId>* lists[] = {
        &limits.out_of_range_integers,   &limits.out_of_range_reals,
        &limits.out_of_range_reals_pdfa_2, &limits.underflow_reals_pdfa_2,
        &limits.overlong_strings,        &limits.overlong_strings_pdfa_2,
        &limits.overlong_names,          &limits.oversized_arrays,
        &limits.oversized_dictionaries};
    std::array<std::size_t, 9> counts{};
    for (std::size_t i = 0; i < 9; ++i) {
        for (const PdfObjectId& entry : *lists[i]) {
            EXPECT_EQ(entry, id);
            ++counts[i];
        }
    }
    return counts;
}

// `entries` pairs with keys cycling through K0 to K(distinct_keys - 1), the first `nulls` valued
// null and the rest 1; dictionary_of(4, 1, 2) gives << /K0 null /K1 1 /K0 1 /K1 1 >>.
std::string dictionary_of(std::size_t entries, std::size_t nulls, std::size_t distinct_keys) {
    std::string body = "<<";
    for (std::size_t i = 0; i < entries; ++i) {
        body += " /K" + std::to_string(i % distinct_keys) + (i < nulls ? " null" : " 1");
    }
    return body + " >>";
}

std::string repeated(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// `count` identical names of `length` n's each; names_array(2, 3) gives [ /nnn /nnn ].
std::string names_array(std::size_t count, std::size_t length) {
    std::string body = "[";
    for (std::size_t i = 0; i < count; ++i) body += " /" + std::string(length, 'n');
    return body + " ]";
}

class RawValues : public ::testing::TestWithParam<ValueCase> {};

// Dictionaries count only non-null values and each key once, so 5000 entries over 10 keys pass;
// when a key repeats, only its last value is examined, and values inside nested arrays and
// dictionaries are reached.
TEST_P(RawValues, Findings) {
    const ValueCase& c = GetParam();
    PdfBuilder builder = PdfBuilder::minimal();
    builder.object(4, c.body);
    const SyntaxSummary summary = inspect_bytes(builder.build());
    EXPECT_EQ(counts_of(summary.object_limits, {4, 0}), c.counts);
    EXPECT_EQ(summary.has_odd_hex_string, c.odd_hex);
    EXPECT_EQ(summary.has_non_hex_character, c.non_hex);
}

// Integers must fit 32 bits signed. Reals above 32767 in magnitude fill the first real list;
// 99999.5 misses the PDF/A-2 list but forty nines reach it, and 1e-39 is underflow while 0.000 is
// not. Strings of 32768 decoded bytes fill only the PDF/A-2 list, 65536 both: 65536 hex digits
// make 32768 bytes, 32768 backslashes 16384. Names over 127 decoded bytes, arrays over 8191 items
// and dictionaries over 4095 non-null entries are reported.
INSTANTIATE_TEST_SUITE_P(
    Table, RawValues,
    ::testing::Values(
        ValueCase{"IntegerLimits", "[2147483647 -2147483648]", {}},
        ValueCase{"IntegerAbove", "2147483648", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"IntegerBelow", "-2147483649", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"Real32767", "[32767.0 -32767.0]", {}},
        ValueCase{"Real32767Half", "32767.5", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"RealHuge", std::string(40, '9') + ".0", {0, 1, 1, 0, 0, 0, 0, 0, 0}},
        ValueCase{"RealUnderflow", "0." + std::string(38, '0') + "1", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        ValueCase{"RealZero", "0.000", {}},
        ValueCase{"String32767", "(" + std::string(32767, 'a') + ")", {}},
        ValueCase{"String32768", "(" + std::string(32768, 'a') + ")", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        ValueCase{"String65536", "(" + std::string(65536, 'a') + ")", {0, 0, 0, 0, 1, 1, 0, 0, 0}},
        ValueCase{"HexString32768", "<" + std::string(65536, 'A') + ">", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        ValueCase{"EscapesDecoded", "(" + std::string(32768, '\\') + ")", {}},
        ValueCase{"Name127", "/" + std::string(127, 'n'), {}},
        ValueCase{"Name128", "/" + std::string(128, 'n'), {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        ValueCase{"EscapedNameDecoded", "/" + std::string(40, 'n') + repeated("#41", 30), {}},
        ValueCase{"Array8191", "[" + repeated("1 ", 8191) + "]", {}},
        ValueCase{"Array8192", "[" + repeated("1 ", 8192) + "]", {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        ValueCase{"NamesArray", names_array(9000, 200), {0, 0, 0, 0, 0, 0, 9000, 1, 0}},
        ValueCase{"Dictionary4096OneNull", dictionary_of(4096, 1, 4096), {}},
        ValueCase{"Dictionary4096", dictionary_of(4096, 0, 4096), {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        ValueCase{"RepeatedKeys", dictionary_of(5000, 0, 10), {}},
        ValueCase{"OverriddenValueNotVisited", "<< /A 2147483648 /A 1 >>", {}},
        ValueCase{"LastValueVisited", "<< /A 1 /B null /A 2147483648 >>", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"Nested", "[[<< /A [2147483648 99999.5] >>]]", {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        ValueCase{"OddHex", "<ABC>", {}, true, false},
        ValueCase{"NonHexCharacter", "<ABCG>", {}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawValues, ArrayOfNineThousandLongNames) {
    // The raw walk and a parsed object stream member give the same findings.
    ObjectLimitsSummary limits;
    SyntaxSummary summary;
    const std::string body = names_array(9000, 200);
    auto parser = RawParser::at(body, 0, 32, 100000);
    const std::optional<RawValue> value = parser->parse_value(0);
    ASSERT_TRUE(value.has_value());
    // The findings are filed under the id passed in, 7 2, which need not belong to any file.
    syntax::collect_value_findings(*value, {7, 2}, summary);
    EXPECT_EQ(summary.object_limits.oversized_arrays, (std::vector<PdfObjectId>{{7, 2}}));
    EXPECT_EQ(summary.object_limits.overlong_names, std::vector<PdfObjectId>(9000, {7, 2}));
}

TEST(ParsedValues, Findings) {
    const std::string long_name(128, 'n');
    const std::string string_32768(32768, 's');
    const std::string string_65536(65536, 's');
    std::vector<pdf::PdfObject> items = {
        pdf::PdfObject::integer(2147483648LL),
        pdf::PdfObject::integer(-2147483648LL),
        pdf::PdfObject::real(32767.0f),
        pdf::PdfObject::real(32767.5f),
        pdf::PdfObject::real(1e-39f),
        pdf::PdfObject::name(long_name),
        pdf::PdfObject::string(string_32768, pdf::PdfStringForm::Literal),
        pdf::PdfObject::string(string_65536, pdf::PdfStringForm::Hexadecimal),
    };
    ObjectLimitsSummary limits;
    syntax::collect_parser_value_findings(pdf::PdfObject::array(items), {9, 0}, limits);
    // For parsed objects a string's length is its stored byte count whatever its form: the
    // 65536-byte hex string fills both string lists and the 32768-byte literal only the PDF/A-2
    // one, hence 2 there; -2147483648 and 32767.0 are within range.
    EXPECT_EQ(counts_of(limits, {9, 0}), (std::array<std::size_t, 9>{1, 1, 0, 1, 1, 2, 1, 0, 0}));
}

TEST(ParsedValues, DictionaryCountsNonNullEntries) {
    std::vector<std::string> keys;
    for (int i = 0; i < 4096; ++i) keys.push_back("K" + std::to_string(i));
    std::vector<pdf::PdfDictionaryEntry> entries;
    for (int i = 0; i < 4096; ++i) entries.emplace_back(keys[i], pdf::PdfObject::integer(1));
    ObjectLimitsSummary full;
    syntax::collect_parser_dictionary_findings(pdf::PdfDictionary(entries, nullptr), {3, 0}, full);
    EXPECT_EQ(full.oversized_dictionaries, (std::vector<PdfObjectId>{{3, 0}}));

    // A default-constructed PdfObject counts as null here, leaving 4095 non-null entries, below
    // the limit.
    entries[100] = pdf::PdfDictionaryEntry(keys[100], pdf::PdfObject());
    ObjectLimitsSummary one_null;
    syntax::collect_parser_dictionary_findings(pdf::PdfDictionary(entries, nullptr), {3, 0},
                                               one_null);
    EXPECT_TRUE(one_null.oversized_dictionaries.empty());
}

TEST(ValueFindings, ObjectStreamMembersAndTrailers) {
    test::PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Object 6 is stored inside object stream 5 rather than at its own file offset.
    pdf.object_stream(5, {{6, "[2147483648 /" + std::string(200, 'x') + "]"}});
    pdf.xref_stream(7,
                    {{0, test::XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2),
                     pdf.normal(5), {6, test::XrefRow::Type::Compressed, 5, 0}},
                    "/Size 8 /Root 1 0 R /Extra 99999999999");
    const SyntaxSummary summary = inspect_bytes(pdf.bytes());
    // Object 6 lives in an object stream: its parsed value is judged. The cross-reference
    // stream's dictionary is judged as object 7 and again as the trailer.
    EXPECT_EQ(summary.object_limits.out_of_range_integers,
              (std::vector<PdfObjectId>{{7, 0}, {6, 0}, {0, 0}}));
    EXPECT_EQ(summary.object_limits.overlong_names, (std::vector<PdfObjectId>{{6, 0}}));
    EXPECT_FALSE(summary.object_limits.too_many_indirect_objects);
}

TEST(ValueFindings, OneObjectNamedTwiceIsJudgedOnce) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.object(4, "2147483648");
    std::string bytes = builder.build();
    // Entry 5 names object 4's bytes too.
    const std::size_t entry_4 = bytes.find("n\r\n", bytes.find("xref")) + 3 + 20 * 2;
    const std::string line = bytes.substr(entry_4, 20);
    // Row 4 copied right after itself becomes row 5, pointing at the same offset; the subsection
    // count and /Size then grow from 5 to 6 to match.
    bytes.insert(entry_4 + 20, line);
    bytes.replace(bytes.find("xref\n0 5"), 8, "xref\n0 6");
    bytes.replace(bytes.find("/Size 5"), 7, "/Size 6");
    const test::LoadedInput input = test::load_input(bytes);
    const SyntaxSummary summary = inspect_input(input);
    // Both rows lead to the same bytes, which are judged once, so the one finding carries id 4 0.
    EXPECT_EQ(summary.object_limits.out_of_range_integers, ids(4, 1));
}

TEST(ValueFindings, ValueSharedWithANestedObjectIsJudgedOnce) {
    // Object 5's header stands inside object 4's array, so both read the same inner array.
    test::PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::size_t four = pdf.raw("4 0 obj\n[ 1\n");
    const std::size_t five = pdf.raw("5 0 obj\n[2147483648 2147483649]\n]\nendobj\n");
    pdf.table({{0, test::XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2),
               {4, test::XrefRow::Type::Normal, four, 0}, {5, test::XrefRow::Type::Normal, five, 0}},
              "/Size 6 /Root 1 0 R");
    const SyntaxSummary summary = inspect_bytes(pdf.bytes());
    // Both integers of the shared inner array are reported once each, under object 4, and not
    // again under object 5.
    EXPECT_EQ(summary.object_limits.out_of_range_integers, ids(4, 2));
}

}  // namespace
}  // namespace karvel
