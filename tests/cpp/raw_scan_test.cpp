/*
 * Tests scan_raw_index, which reads a file's bytes once and returns an index of revisions,
 * indirect objects keyed by header offset, stream locations with their byte ranges and
 * content-hash groups, and the positions of bounded endobj and endstream keywords. The object
 * tests check which header lines are indexed and which count as valid, where each object's endobj
 * lies, and that headers nested inside long values are handled within reasonable time. The stream
 * tests check how a declared length picks the endstream keyword, and how RawStreamIndexBuilder
 * orders and deduplicates locations. Whole-file tests use PdfBuilder output and million-level
 * nesting, and show the revision limit as the error that yields no index.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "karvel/document/raw_scan.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

// Records a test failure when the scan returns an error; callers use this helper only where an
// index is expected.
RawScanIndex scan(std::string_view bytes, const SafetyLimits& limits = SafetyLimits{}) {
    auto index = scan_raw_index(bytes, limits);
    EXPECT_TRUE(index.has_value());
    return std::move(*index);
}

TEST(RawScan, EmptyInput) {
    const RawScanIndex index = scan("");
    EXPECT_TRUE(index.revisions.empty());
    EXPECT_TRUE(index.objects.empty());
    EXPECT_TRUE(index.streams.locations.empty());
    EXPECT_TRUE(index.keyword_positions.endobj.empty());
    EXPECT_TRUE(index.keyword_positions.endstream.empty());
    // object_header_count is kept apart from objects.size(); with empty input both are zero.
    EXPECT_EQ(index.object_header_count, 0u);
}

// ------------------------------------------------------------- object headers

struct HeaderLayoutCase {
    const char* name;
    std::string input;
    std::uint64_t header;          // where an object is looked for
    // indexed means object_at finds an entry at header; header_valid means the header line also
    // met the stricter layout.
    bool indexed;
    bool header_valid;
};

class ObjectIndex : public ::testing::TestWithParam<HeaderLayoutCase> {};

TEST_P(ObjectIndex, HeaderLines) {
    const HeaderLayoutCase& c = GetParam();
    const RawScanIndex index = scan(c.input);
    const RawObjectLocation* object = index.object_at(c.header);
    ASSERT_EQ(object != nullptr, c.indexed);
    if (object != nullptr) {
        EXPECT_EQ(object->header_valid, c.header_valid);
        // An object whose header is indexed but not valid still gets its value read.
        EXPECT_TRUE(object->value.has_value());
    }
}

// The indexed-but-invalid cases differ from a valid header only by doubled spaces, a comment or a
// space before the EOL. The unindexed cases put the value on the header line, start the line with
// spaces, use a generation above 65535, or use a number of 2^32.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjectIndex,
    ::testing::Values(
        HeaderLayoutCase{"AloneOnItsLine", "1 0 obj\n<< /A 1 >>\nendobj\n", 0, true, true},
        HeaderLayoutCase{"CrLf", "1 0 obj\r\n<< /A 1 >>\r\nendobj\r\n", 0, true, true},
        HeaderLayoutCase{"AfterOtherLines", "%PDF-1.4\n12 3 obj\n5\nendobj\n", 9, true, true},
        HeaderLayoutCase{"TwoSpaces", "1  0 obj\n<< >>\nendobj\n", 0, true, false},
        HeaderLayoutCase{"TrailingComment", "1 0 obj %c\n<< >>\nendobj\n", 0, true, false},
        HeaderLayoutCase{"TrailingSpace", "1 0 obj \n<< >>\nendobj\n", 0, true, false},
        HeaderLayoutCase{"ValueOnTheSameLine", "1 0 obj << >>\nendobj\n", 0, false, false},
        HeaderLayoutCase{"LeadingSpaces", "  1 0 obj\n<< >>\nendobj\n", 2, false, false},
        HeaderLayoutCase{"Generation65536", "1 65536 obj\n<< >>\nendobj\n", 0, false, false},
        HeaderLayoutCase{"Number2Pow32", "4294967296 0 obj\n<< >>\nendobj\n", 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Object 2's header sits inside object 1's unclosed array, so both objects end at the first
// endobj. Object 3 holds an integer followed by a comment that contains endobj.
TEST(ObjectIndex, EndobjAndNestedHeaders) {
    const std::string input =
        "1 0 obj\n[ 1\n2 0 obj\n<< /A (x) >>\n]\nendobj\n3 0 obj\n7 % endobj\nendobj\n";
    const RawScanIndex index = scan(input);
    ASSERT_EQ(index.objects.size(), 3u);
    EXPECT_EQ(index.object_header_count, 3u);
    const RawObjectLocation* one = index.object_at(0);
    const RawObjectLocation* two = index.object_at(input.find("2 0 obj"));
    const RawObjectLocation* three = index.object_at(input.find("3 0 obj"));
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(one->endobj, input.find("endobj"));
    EXPECT_EQ(two->endobj, input.find("endobj"));
    ASSERT_TRUE(two->value && two->value->dictionary());
    // Object 2 lies inside object 1's array; both read the same dictionary.
    const RawValue::Array* outer = one->value->array();
    // Object 1's array reads through object 2's header as ordinary tokens, giving five items: 1,
    // 2, 0, the keyword obj, and the dictionary.
    ASSERT_TRUE(outer && outer->size() == 5);
    EXPECT_EQ((*outer)[4].dictionary(), two->value->dictionary());
    // A non-dictionary value takes the first endobj after it, comment or not.
    EXPECT_EQ(three->endobj, input.find("endobj", input.find("% endobj")));
}

// Headers inside long values of other objects are read without reading those
// values again for each of them: at these sizes doing so would take minutes.
TEST(ObjectIndex, HeadersInsideLongValuesAreReadOnce) {
    // There are 100000 headers, each followed by '<', all inside one hex string opened at the top.
    // Each header's value is therefore a hex string that runs to the single "ab>" at the end.
    std::string hex = "<\n";
    for (int i = 0; i < 100000; ++i) hex += "1 0 obj\n<\n";
    hex += "ab>\n";
    const RawScanIndex in_hex = scan(hex);
    ASSERT_EQ(in_hex.objects.size(), 100000u);
    // The last header's string holds "ab" only; the one before also holds "1 0 obj" and '<'.
    EXPECT_EQ(in_hex.objects.back().second.value->string()->hex_count, 2u);
    // hex_count counts every non-white byte between the brackets, hex digit or not: '1', '0', 'o',
    // 'b', 'j', '<', 'a' and 'b' make 8.
    EXPECT_EQ(in_hex.objects[in_hex.objects.size() - 2].second.value->string()->hex_count, 8u);

    // There are 200 nested headers, each opening an array, and they share one flat run of 100000
    // integers. Every object must still get a value, and the innermost array holds all the
    // integers.
    std::string arrays;
    for (int i = 0; i < 200; ++i) arrays += "1 0 obj\n[\n";
    for (int i = 0; i < 100000; ++i) arrays += "7 ";
    arrays += std::string(200, ']');
    const RawScanIndex in_arrays = scan(arrays);
    ASSERT_EQ(in_arrays.objects.size(), 200u);
    for (const auto& [header, object] : in_arrays.objects) ASSERT_TRUE(object.value.has_value());
    EXPECT_EQ(in_arrays.objects.back().second.value->array()->size(), 100000u);
}

TEST(ObjectIndex, ScanStopsAfterMoreHeadersThanTheLimit) {
    std::string input;
    for (int i = 1; i <= 5; ++i) input += std::to_string(i) + " 0 obj\n" + "null\nendobj\n";
    SafetyLimits limits;
    limits.max_object_count = 3;
    const RawScanIndex index = scan(input, limits);
    // With max_object_count 3 the fourth header is still recorded and then the scan stops, so the
    // fifth is never seen. Stopping is not an error, since scan expects an index.
    EXPECT_EQ(index.object_header_count, 4u);
    EXPECT_EQ(index.objects.size(), 4u);
}

// -------------------------------------------------------------------- streams

TEST(StreamLocations, DirectLengthChoosesTheKeywordAfterTheData) {
    // The data holds a bounded "endstream" of its own; the real one is 12 bytes after the start.
    const std::string data = "endstream ";
    const std::string input = "1 0 obj\n<< /Length 10 >>\nstream\n" + data + "\n\nendstream\nendobj\n";
    // The +7 skips "stream\n"; the first match of "stream\n" is the keyword line, because the
    // bounded "endstream " in the data is followed by a space.
    const std::uint64_t start = input.find("stream\n") + 7;
    const RawScanIndex index = scan(input);
    const RawObjectLocation* object = index.object_at(0);
    ASSERT_TRUE(object && object->stream);
    EXPECT_EQ(object->stream->data_start, start);
    EXPECT_EQ(object->stream->declared_length, 10u);
    // The declared length 10 puts the data end at start+10, and the keyword is taken after it, two
    // newlines later at start+12, not the bounded one at start inside the data.
    EXPECT_EQ(object->stream->endstream, start + 12);
    EXPECT_EQ(object->endobj, input.rfind("endobj"));
    ASSERT_EQ(index.streams.locations.size(), 1u);
    EXPECT_EQ(index.streams.ranges[0], (RawStreamRange{start, start + 10}));
    // by_content_hash takes the input again in order to hash each range's bytes; the bucket for
    // the data's hash lists location index 0.
    const auto& groups = index.streams.by_content_hash(input);
    const auto bucket = groups.find(raw_content_hash(data));
    ASSERT_NE(bucket, groups.end());
    EXPECT_EQ(bucket->second, std::vector<std::size_t>{0});
}

// With a reference as /Length, declared_length stays empty and the first bounded endstream at or
// after the data start is taken, here the one right at the start.
TEST(StreamLocations, IndirectLengthTakesTheFirstKeyword) {
    const std::string input =
        "1 0 obj\n<< /Length 2 0 R >>\nstream\r\nendstream \n\nendstream\nendobj\n";
    // The +8 skips "stream\r\n".
    const std::uint64_t start = input.find("stream\r\n") + 8;
    const RawScanIndex index = scan(input);
    const RawObjectLocation* object = index.object_at(0);
    ASSERT_TRUE(object && object->stream);
    EXPECT_EQ(object->stream->data_start, start);
    EXPECT_EQ(object->stream->declared_length, std::nullopt);
    EXPECT_EQ(object->stream->endstream, start);
    // Without a declared length the range ends before the EOL marker in front of endstream.
    EXPECT_EQ(index.streams.ranges[0], (RawStreamRange{start, start - 2}));
}

// Without an endstream the object has no endobj either, its range is empty, it is left out of the
// hash groups, and the later "2 0 obj" is never indexed.
TEST(StreamLocations, MissingEndstreamEndsTheScan) {
    const std::string input = "1 0 obj\n<< >>\nstream\nabcde\n2 0 obj\n5\nendobj\n";
    const RawScanIndex index = scan(input);
    ASSERT_EQ(index.objects.size(), 1u);
    const RawObjectLocation* object = index.object_at(0);
    ASSERT_TRUE(object && object->stream);
    EXPECT_EQ(object->stream->endstream, std::nullopt);
    EXPECT_EQ(object->endobj, std::nullopt);
    EXPECT_EQ(index.streams.ranges[0], std::nullopt);
    EXPECT_TRUE(index.streams.by_content_hash(input).empty());
}

TEST(StreamLocations, StreamKeywordNeedsAnEolMarker) {
    // "stream" followed by spaces and 'x' does not end in an EOL marker, so no stream is recorded
    // and the object ends at the ordinary endobj.
    const std::string input = "1 0 obj\n<< >>\nstream   x\nendstream\nendobj\n";
    const RawScanIndex index = scan(input);
    const RawObjectLocation* object = index.object_at(0);
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->stream.has_value());
    EXPECT_TRUE(index.streams.locations.empty());
    EXPECT_EQ(object->endobj, input.find("endobj"));
}

TEST(StreamLocations, StreamWithoutAnObjectHeader) {
    // A stream keyword with no object header around it is still located. Spaces before the CRLF
    // are accepted, so the data starts right after the CRLF.
    const std::string input = "garbage <<>> stream \r\n1 0 obj\nendstream\n2 0 obj\n5\nendobj\n";
    const RawScanIndex index = scan(input);
    ASSERT_EQ(index.streams.locations.size(), 1u);
    const RawStreamLocation& location = index.streams.locations[0];
    EXPECT_EQ(location.data_start, input.find("1 0 obj"));
    EXPECT_EQ(location.endstream, input.find("endstream"));
    // The header inside the stream data is passed over, the one after it is not.
    EXPECT_EQ(index.object_at(input.find("1 0 obj")), nullptr);
    EXPECT_NE(index.object_at(input.find("2 0 obj")), nullptr);
}

// Two pushes share data start 2. The first stays and the second is dropped, so the one location
// hashes bytes 2 to 4, "234", taken from its declared length of 3.
TEST(StreamLocations, FirstPushForADataStartWins) {
    const std::string bytes = "0123456789";
    RawStreamIndexBuilder builder;
    builder.push(RawStreamLocation{2, std::nullopt, 3}, bytes);
    builder.push(RawStreamLocation{2, 9, std::nullopt}, bytes);
    const RawStreamIndex index = std::move(builder).finish();
    ASSERT_EQ(index.locations.size(), 1u);
    EXPECT_EQ(index.locations[0].declared_length, 3u);
    EXPECT_EQ(index.location_at(2)->declared_length, 3u);
    // location_at matches only an exact data start, not a position inside the data.
    EXPECT_EQ(index.location_at(3), nullptr);
    EXPECT_EQ(index.by_content_hash(bytes).at(raw_content_hash("234")), std::vector<std::size_t>{0});
}

TEST(StreamLocations, PushesInAnyOrderStaySorted) {
    RawStreamIndexBuilder builder;
    // The starts 7, 3, 9, 3 and 5 include a duplicate 3, so four remain, and by_start comes out
    // sorted by start.
    for (const std::uint64_t start : {7, 3, 9, 3, 5}) builder.push(RawStreamLocation{start, std::nullopt, 1}, "0123456789");
    const RawStreamIndex index = std::move(builder).finish();
    ASSERT_EQ(index.by_start.size(), 4u);
    EXPECT_EQ(index.by_start.front().first, 3u);
    EXPECT_EQ(index.by_start.back().first, 9u);
    EXPECT_EQ(index.locations.size(), 4u);
}

TEST(StreamLocations, RangeOutsideTheInputHashesAsEmpty) {
    RawStreamIndexBuilder builder;
    // The declared length 100 reaches past the 4-byte input. The range keeps {2, 102}, and for
    // hashing it counts as the empty string.
    builder.push(RawStreamLocation{2, std::nullopt, 100}, "0123");
    const RawStreamIndex index = std::move(builder).finish();
    EXPECT_EQ(index.ranges[0], (RawStreamRange{2, 102}));
    EXPECT_TRUE(index.by_content_hash("0123").contains(raw_content_hash("")));
}

// ------------------------------------------------------------------- keywords

TEST(KeywordIndex, OnlyBoundedKeywords) {
    // endobj is found at 0 and 24; the one at 24 is bounded by parentheses even though it lies
    // inside a string. endstream is found at 32 and 53, the second after a CR. xendobj, endobjx
    // and endstreamx are not bounded.
    const std::string input = "endobj xendobj endobjx (endobj) endstream endstreamx\rendstream";
    const RawKeywordPositions positions = index_raw_keyword_positions(input);
    EXPECT_EQ(positions.endobj, (std::vector<std::uint64_t>{0, 24}));
    EXPECT_EQ(positions.endstream, (std::vector<std::uint64_t>{32, 53}));
    // next_endobj returns the first position at or after its argument: 1 gives 24, 24 gives 24,
    // and 25 gives none.
    EXPECT_EQ(positions.next_endobj(1), 24u);
    EXPECT_EQ(positions.next_endobj(24), 24u);
    EXPECT_EQ(positions.next_endobj(25), std::nullopt);
    EXPECT_EQ(positions.next_endstream(33), 53u);
}

// ---------------------------------------------------------------- whole files

TEST(RawScan, BuiltFile) {
    // Adds object 4 as an 8-byte stream to the minimal file. Each offset the builder recorded must
    // hold an indexed, strictly valid header whose endobj is followed by a newline.
    test::PdfBuilder builder = test::PdfBuilder::minimal();
    builder.stream(4, "/Filter /FlateDecode", std::string("x\x9c\x03\x00\x00\x00\x00\x01", 8));
    const std::string pdf = builder.build();
    const RawScanIndex index = scan(pdf);
    EXPECT_EQ(index.object_header_count, 4u);
    for (const auto& [number, offset] : builder.offsets()) {
        const RawObjectLocation* object = index.object_at(offset);
        ASSERT_NE(object, nullptr) << number;
        EXPECT_TRUE(object->header_valid);
        ASSERT_TRUE(object->endobj.has_value());
        EXPECT_EQ(pdf.compare(*object->endobj, 7, "endobj\n"), 0);
    }
    // The built file yields one revision, and its one stream's declared length matches the 8 data
    // bytes.
    ASSERT_EQ(index.revisions.size(), 1u);
    ASSERT_EQ(index.streams.locations.size(), 1u);
    EXPECT_EQ(index.streams.locations[0].declared_length, 8u);
}

// With max_xref_revisions at 0 even the first revision is over the limit, so the scan returns a
// ReferenceDepth error carrying that limit instead of an index.
TEST(RawScan, RevisionLimitIsTheOnlyError) {
    const std::string pdf = test::PdfBuilder::minimal().build();
    SafetyLimits limits;
    limits.max_xref_revisions = 0;
    auto index = scan_raw_index(pdf, limits);
    ASSERT_FALSE(index.has_value());
    const auto* depth = index.error().get_if<PdfError::ReferenceDepth>();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->limit, 0u);
}

// With every limit out of reach, an object and a trailer nested a million
// levels deep are read as far as their syntax allows.
TEST(RawScan, MillionLevelsWithoutLimits) {
    // Object 1 opens a million arrays and never closes them, object 2 opens and closes a million,
    // and the trailer holds a million nested dictionaries under /Deep.
    constexpr std::size_t LEVELS = 1'000'000;
    std::string deep_dictionary;
    for (std::size_t i = 0; i < LEVELS; ++i) deep_dictionary += "<</k ";
    deep_dictionary += "1";
    for (std::size_t i = 0; i < LEVELS; ++i) deep_dictionary += ">>";
    std::string pdf = "%PDF-1.4\n1 0 obj\n" + std::string(LEVELS, '[') + "\nendobj\n";
    const std::size_t second = pdf.size();
    pdf += "2 0 obj\n" + std::string(LEVELS, '[') + std::string(LEVELS, ']') + "\nendobj\n";
    const std::size_t table = pdf.size();
    pdf += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Deep " + deep_dictionary + " >>\n";
    pdf += "startxref\n" + std::to_string(table) + "\n%%EOF\n";

    const RawScanIndex index = scan(pdf, SafetyLimits::unlimited());
    // Offset 9 is just past "%PDF-1.4\n", where object 1's header starts.
    const RawObjectLocation* unclosed = index.object_at(9);
    const RawObjectLocation* closed = index.object_at(second);
    ASSERT_TRUE(unclosed != nullptr && closed != nullptr);
    // The unclosed object is indexed but has no value.
    EXPECT_FALSE(unclosed->value.has_value());
    ASSERT_TRUE(closed->value.has_value());
    EXPECT_EQ(closed->value->kind(), RawValue::Kind::Array);
    // The search from object 2's header skips the endobj of object 1, which comes earlier.
    EXPECT_EQ(closed->endobj, pdf.find("endobj", second));
    ASSERT_EQ(index.revisions.size(), 1u);
    ASSERT_TRUE(index.revisions[0].trailer.has_value());
    EXPECT_EQ(index.revisions[0].trailer->dictionary_value("Size")->integer(), RawInteger{3});
    EXPECT_EQ(index.revisions[0].trailer->dictionary_value("Deep")->kind(), RawValue::Kind::Dictionary);
}

}  // namespace
}  // namespace karvel
