// Loading whole files: header, cross-reference tables and streams, revisions, object streams,
// what strict loading refuses, what lenient loading recovers, and decoding bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"

namespace karvel::pdf {
namespace {

using test::PdfAssembler;
using test::PdfBuilder;
using test::XrefRow;

// Loads from memory with a 32 MiB cap on decoded bytes by default (32 << 20 = 33554432); tests
// pass strict = false to get lenient loading, and a smaller limit to test the decoding budget.
Result<ParsedDocument, PdfParserError> load(const std::string& bytes, bool strict = true,
                                            std::size_t limit = std::size_t{32} << 20) {
    PdfLoadOptions options;
    options.strict = strict;
    options.max_decoded_size = limit;
    return ParsedDocument::load_from_memory(std::string_view(bytes), options);
}

std::string replace_once(std::string text, std::string_view from, std::string_view to) {
    // The pattern must occur; if it doesn't, EXPECT_NE reports the missing text and the bytes come
    // back unchanged, so the case fails visibly instead of testing an unaltered file.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search restarts after the inserted text, so a replacement that still contains the
    // pattern is never matched again; for " n\r\n" to " n\n" the next search starts three bytes
    // past the last hit.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::optional<std::string_view> string_of(const ParsedDocument& document, std::uint32_t number) {
    // Generation is fixed at 0, and nullopt separates a missing object from one that exists but is
    // not a string.
    const PdfObject* object = document.object({number, 0});
    if (object == nullptr) return std::nullopt;
    return object->as_string();
}

// Catalog, pages, page, a stream and a string.
PdfBuilder base() {
    // The minimal builder supplies objects 1 to 3 (catalog, pages, page); objects 4 and 5 bring
    // the count to the five that expect_base_objects checks.
    PdfBuilder builder = PdfBuilder::minimal();
    builder.stream(4, "", "hello world").object(5, "(text)");
    return builder;
}

std::string xref_line(std::size_t offset) {
    char line[32];
    // Formats a cross-reference row for an in-use object, e.g. offset 123 gives "0000000123 00000
    // n"; the line ending is left out, so the row matches whatever end-of-line the table uses.
    std::snprintf(line, sizeof line, "%010zu 00000 n", offset);
    return line;
}

void expect_base_objects(const ParsedDocument& document) {
    // Every lenient check of an intact-looking file comes down to these facts: five objects, the
    // stream's raw data, the string's bytes and /Root naming object 1.
    EXPECT_EQ(document.object_count(), 5u);
    const PdfObject* stream = document.object({4, 0});
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->is_stream());
    EXPECT_EQ(stream->stream_value().data(), "hello world");
    EXPECT_EQ(string_of(document, 5), "text");
    EXPECT_EQ(document.trailer().get("Root")->as_reference(), (PdfObjectRef{1, 0}));
}

// One malformed file: how to build it, which error kind strict loading must report (empty means
// strict loading succeeds), and what lenient loading must still deliver, by default the five base
// objects.
struct DefectCase {
    const char* name;
    std::function<std::string()> make;
    std::optional<PdfParserErrorKind> strict_error;  // nothing: strict loading succeeds
    std::function<void(const ParsedDocument&)> lenient_check = expect_base_objects;
};

const std::vector<DefectCase>& defect_cases() {
    static const std::vector<DefectCase> cases = {
        {"OffsetFiveBytesLate",
         [] {
             PdfBuilder builder = base();
             const std::string bytes = builder.build();
             // Offsets are taken after build(), so they are the real positions of object 5;
             // shifting its row by five bytes leaves the entry pointing away from "5 0 obj".
             const std::size_t offset = builder.offsets().at(5);
             return replace_once(bytes, xref_line(offset), xref_line(offset + 5));
         },
         PdfParserErrorKind::IndirectObject},
        {"OffsetFiveBytesEarly",
         [] {
             PdfBuilder builder = base();
             const std::string bytes = builder.build();
             const std::size_t offset = builder.offsets().at(5);
             return replace_once(bytes, xref_line(offset), xref_line(offset - 5));
         },
         PdfParserErrorKind::IndirectObject},
        {"WrongLength",
         [] {
             // /Length 5 is shorter than the 11 bytes of "hello world", yet the default lenient
             // check still wants the whole text, so lenient reading must find the end of the data
             // another way.
             return PdfBuilder::minimal()
                 .object(4, "<< /Length 5 >>\nstream\nhello world\nendstream")
                 .object(5, "(text)")
                 .build();
         },
         PdfParserErrorKind::IndirectObject},
        {"MissingEndobj",
         [] { return replace_once(base().build(), "(text)\nendobj", "(text)\n      "); },
         PdfParserErrorKind::IndirectObject},
        {"StrayHexCharacter",
         [] { return PdfBuilder::minimal().stream(4, "", "hello world").object(5, "<74G65787 4>").build(); },
         PdfParserErrorKind::IndirectObject},
        {"UnreadableObjectIsAbsent",
         [] { return base().object(6, "<< /A (unterminated >>").build(); },
         PdfParserErrorKind::IndirectObject,
         [](const ParsedDocument& document) {
             // An unterminated literal string makes object 6 unreadable; lenient loading drops it
             // and keeps the other five rather than failing the load.
             EXPECT_EQ(document.object({6, 0}), nullptr);
             EXPECT_EQ(document.object_count(), 5u);
         }},
        {"GarbageBeforeHeader", [] { return "garbage" + base().build(); },
         PdfParserErrorKind::Header},
        {"BrokenVersion", [] { return replace_once(base().build(), "%PDF-1.7", "%PDF-a.7"); },
         PdfParserErrorKind::Header},
        {"OneByteEndOfLineInEntries",
         [] { return replace_all(replace_all(base().build(), " n\r\n", " n\n"), " f\r\n", " f\n"); },
         PdfParserErrorKind::Xref},
        {"StartxrefOnWhiteSpace",
         [] { return replace_once(base().build(), "\nxref\n", "\n\nxref\n"); },
         PdfParserErrorKind::Xref},
        {"SubsectionHeaderSpacing",
         [] { return replace_once(base().build(), "xref\n0 6", "xref\n0  6"); },
         PdfParserErrorKind::Xref},
        {"BlankLineAfterXref",
         [] { return replace_once(base().build(), "xref\n", "xref\n\n"); },
         PdfParserErrorKind::Xref},
        {"GarbledTable",
         [] { return replace_once(base().build(), "0000000000 65535 f", "00000x0000 65535 f"); },
         PdfParserErrorKind::Xref},
        {"NoStartxref",
         [] {
             std::string bytes = base().build();
             // Cuts the file at the last "startxref", dropping that keyword, its offset and the
             // end marker.
             return bytes.substr(0, bytes.rfind("startxref"));
         },
         PdfParserErrorKind::Xref},
        {"NoTrailerDictionary",
         [] { return replace_once(base().build(), "trailer\n<<", "trailer\n[["); },
         PdfParserErrorKind::Trailer},
    };
    return cases;
}

// Gives googletest the case name to print instead of a byte dump of the struct with its
// std::function members.
void PrintTo(const DefectCase& c, std::ostream* out) { *out << c.name; }

class DefectiveFile : public testing::TestWithParam<DefectCase> {};

TEST_P(DefectiveFile, StrictRefusesAndLenientRecovers) {
    const DefectCase& c = GetParam();
    const std::string bytes = c.make();
    // The same bytes are loaded twice, strict first and then lenient; whatever strict loading
    // refuses, lenient loading must always succeed.
    const auto strict = load(bytes, true);
    if (c.strict_error) {
        ASSERT_FALSE(strict.has_value());
        EXPECT_EQ(strict.error().kind(), *c.strict_error) << strict.error().message();
        EXPECT_FALSE(strict.error().message().empty());
    } else {
        EXPECT_TRUE(strict.has_value()) << strict.error().message();
    }
    const auto lenient = load(bytes, false);
    ASSERT_TRUE(lenient.has_value()) << lenient.error().message();
    c.lenient_check(*lenient);
}

INSTANTIATE_TEST_SUITE_P(Defects, DefectiveFile, testing::ValuesIn(defect_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadTest, HeaderVersion) {
    // Only the version digits are kept, without the "%PDF-" prefix.
    const auto with_header = load(replace_once(base().build(), "%PDF-1.7", "%PDF-2.0"));
    ASSERT_TRUE(with_header.has_value()) << with_header.error().message();
    EXPECT_EQ(with_header->version(), "2.0");
    // Without any header the file still loads; offsets count from the first byte.
    PdfBuilder headerless("");
    headerless.object(1, "<< /Type /Catalog >>").object(2, "(x)").trailer("/Root 1 0 R");
    const auto without = load(headerless.build());
    ASSERT_TRUE(without.has_value()) << without.error().message();
    // No header gives an empty version string, not a load error.
    EXPECT_EQ(without->version(), "");
    EXPECT_EQ(string_of(*without, 2), "x");
}

TEST(LoadTest, EveryWayOfLoadingAgrees) {
    const std::string bytes = base().build();
    const auto shared = std::make_shared<const std::string>(bytes);
    PdfLoadOptions options;
    std::vector<ParsedDocument> documents;
    // Four entry points: memory view, shared buffer, and a reader over either, each built from the
    // same options and bytes.
    auto a = ParsedDocument::load_from_memory(std::string_view(bytes), options);
    auto b = ParsedDocument::load_from_memory(shared, options);
    auto c = PdfReader(ParsedDocument(), shared, options).read();
    auto d = PdfReader(ParsedDocument(), std::string_view(bytes), options).read();
    for (auto* result : {&a, &b, &c, &d}) {
        ASSERT_TRUE(result->has_value()) << result->error().message();
        expect_base_objects(**result);
        // Every result exposes the full input bytes as its buffer, whichever way it was loaded.
        EXPECT_EQ((*result)->buffer(), bytes);
    }
    // Shared bytes are parsed in place.
    EXPECT_EQ(b->buffer().data(), shared->data());
    EXPECT_EQ(c->buffer().data(), shared->data());
    // A copy of the document shares its objects.
    const ParsedDocument copy = *b;
    // Copying a document keeps the same object storage, so the same lookup in both gives the same
    // address.
    EXPECT_EQ(copy.object({5, 0}), b->object({5, 0}));
}

TEST(LoadTest, LaterRevisionsWin) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object(3, "(old)");
    pdf.object(4, "(freed later)");
    // The head of the free list: object 0, generation 65535.
    const XrefRow free_head{0, XrefRow::Type::Free, 0, 65535};
    // The first revision's table covers objects 0 to 4; its offset is kept for the second
    // trailer's /Prev.
    const std::size_t first = pdf.table({free_head, pdf.normal(1), pdf.normal(2), pdf.normal(3),
                                         pdf.normal(4)},
                                        "/Size 5 /Root 1 0 R");
    pdf.object(3, "(new)");
    pdf.object(5, "(added)");
    // The second revision redefines 3, frees 4 with generation 1, and adds 5; /Prev links it back
    // to the first table.
    pdf.table({pdf.normal(3), {4, XrefRow::Type::Free, 0, 1}, pdf.normal(5)},
              "/Size 6 /Root 1 0 R /Prev " + std::to_string(first));

    for (const bool strict : {true, false}) {
        const auto document = load(pdf.bytes(), strict);
        ASSERT_TRUE(document.has_value()) << document.error().message();
        EXPECT_EQ(string_of(*document, 3), "new");
        // Object 4 was freed in the newer revision, so it is gone even though the older table
        // lists it.
        EXPECT_EQ(document->object({4, 0}), nullptr);
        EXPECT_EQ(string_of(*document, 5), "added");
        // The trailer returned is the newest one, which still holds its /Prev.
        EXPECT_EQ(document->trailer().get("Prev")->as_integer(), static_cast<std::int64_t>(first));
        EXPECT_EQ(document->cross_reference_kind(), CrossReferenceKind::Table);

        const auto entries = document->cross_reference_entries();
        // Merged entries cover 0 to 5 (six rows), one per object number, indexed by number.
        ASSERT_EQ(entries.size(), 6u);
        for (std::uint32_t n = 0; n < 6; ++n) EXPECT_EQ(entries[n].number(), n);
        EXPECT_EQ(entries[0].kind(), CrossReferenceEntryKind::Free);
        EXPECT_EQ(entries[3].kind(), CrossReferenceEntryKind::Normal);
        EXPECT_EQ(entries[3].offset(), pdf.offset_of(3));
        EXPECT_EQ(entries[4].kind(), CrossReferenceEntryKind::Free);
        EXPECT_EQ(entries[4].generation(), 1);
        EXPECT_EQ(entries[5].offset(), pdf.offset_of(5));
    }
}

TEST(LoadTest, CrossReferenceStreamWithObjectStream) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Objects 4, 5 and 7 live at indices 0, 1 and 2 of object stream 3; 7's whole value is a
    // reference.
    pdf.object_stream(3, {{4, "(in a stream)"}, {5, "<< /Self 5 0 R /Other 4 0 R >>"}, {7, "8 0 R"}});
    pdf.xref_stream(6,
                    {{0, XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2), pdf.normal(3),
                     {4, XrefRow::Type::Compressed, 3, 0}, {5, XrefRow::Type::Compressed, 3, 1},
                     {7, XrefRow::Type::Compressed, 3, 2}},
                    "/Size 8 /Root 1 0 R");
    for (const bool strict : {true, false}) {
        const auto document = load(pdf.bytes(), strict);
        ASSERT_TRUE(document.has_value()) << document.error().message();
        EXPECT_EQ(document->cross_reference_kind(), CrossReferenceKind::Stream);
        EXPECT_EQ(document->trailer().get("Type")->as_name(), "XRef");
        EXPECT_EQ(string_of(*document, 4), "in a stream");
        const PdfDictionary* five = document->object({5, 0})->as_dictionary();
        ASSERT_NE(five, nullptr);
        EXPECT_EQ(five->get("Self")->as_reference(), (PdfObjectRef{5, 0}));
        // The reference in object 7 is returned as is, not followed to object 8.
        EXPECT_EQ(document->object({7, 0})->as_reference(), (PdfObjectRef{8, 0}));
        EXPECT_EQ(document->object_count(), 7u);  // 1-7, the cross-reference stream included
        const auto entries = document->cross_reference_entries();
        ASSERT_EQ(entries.size(), 8u);
        EXPECT_EQ(entries[4].kind(), CrossReferenceEntryKind::Compressed);
        EXPECT_EQ(entries[4].container(), 3u);
        EXPECT_EQ(entries[5].index(), 1u);
        // Entry 6 is not among the listed rows, yet it comes out Normal: it is the cross-reference
        // stream's own object.
        EXPECT_EQ(entries[6].kind(), CrossReferenceEntryKind::Normal);
    }
}

TEST(LoadTest, CrossReferenceStreamIndexOutOfRangeIsRefused) {
    // First and count near the top of the integer range: their sum must not wrap around.
    for (const char* index : {"[9223372036854775807 1]", "[1 9223372036854775807]",
                              "[4294967295 2]"}) {
        // The data holds a single row whose widths match /W [1 4 2], so any /Index claiming a huge
        // first number or count is what must be refused.
        PdfAssembler pdf;
        pdf.object(1, "<< /Type /Catalog >>");
        const std::size_t at = pdf.stream(
            2, "/Type /XRef /W [1 4 2] /Size 3 /Root 1 0 R /Index " + std::string(index),
            std::string("\x01\x00\x00\x00\x09\x00\x00", 7));
        // Points startxref straight at the cross-reference stream, so it is the only section read.
        pdf.startxref(at);
        const auto document = load(pdf.bytes(), true);
        ASSERT_FALSE(document.has_value()) << index;
        EXPECT_EQ(document.error().kind(), PdfParserErrorKind::Xref) << document.error().message();
        (void)load(pdf.bytes(), false);  // recovers or refuses, but stays defined
    }
}

TEST(LoadTest, HybridFileReadsTheStreamBehindTheTable) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    pdf.object_stream(3, {{4, "(only in the stream)"}});
    // The final argument is false, so this stream is reachable only through the table trailer's
    // /XRefStm.
    const std::size_t stream =
        pdf.xref_stream(5, {{4, XrefRow::Type::Compressed, 3, 0}}, "/Size 6", false);
    // The table lists object 4 as free; only the stream behind /XRefStm says it is compressed in
    // object 3.
    pdf.table({{0, XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2), pdf.normal(3),
               {4, XrefRow::Type::Free, 0, 0}},
              "/Size 6 /Root 1 0 R /XRefStm " + std::to_string(stream));
    for (const bool strict : {true, false}) {
        const auto document = load(pdf.bytes(), strict);
        ASSERT_TRUE(document.has_value()) << document.error().message();
        // The kind reported follows the section startxref names, the table, even though object 4
        // came from the stream.
        EXPECT_EQ(document->cross_reference_kind(), CrossReferenceKind::Table);
        EXPECT_EQ(string_of(*document, 4), "only in the stream");
    }
}

TEST(LoadTest, LengthGivenByReference) {
    // Object 6 holds 11, the length of "hello world", so the /Length reference resolves to the
    // exact data length.
    const auto good = load(PdfBuilder::minimal()
                               .object(4, "<< /Length 6 0 R >>\nstream\nhello world\nendstream")
                               .object(6, "11")
                               .build());
    ASSERT_TRUE(good.has_value()) << good.error().message();
    EXPECT_EQ(good->object({4, 0})->stream_value().data(), "hello world");
    // Object 9 does not exist, so the length cannot be resolved and strict loading (the default)
    // fails.
    const auto dangling = load(PdfBuilder::minimal()
                                   .object(4, "<< /Length 9 0 R >>\nstream\nhello world\nendstream")
                                   .build());
    ASSERT_FALSE(dangling.has_value());
    EXPECT_EQ(dangling.error().kind(), PdfParserErrorKind::IndirectObject);
}

TEST(LoadTest, ObjectStreamEntryAtTheWrongIndex) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    pdf.object_stream(2, {{3, "(three)"}, {4, "(four)"}});
    // Both compressed rows claim index 0 of container 2, so row 4 points at object 3's slot.
    pdf.xref_stream(5,
                    {pdf.normal(1), pdf.normal(2), {3, XrefRow::Type::Compressed, 2, 0},
                     {4, XrefRow::Type::Compressed, 2, 0}},
                    "/Size 6 /Root 1 0 R");
    const auto strict = load(pdf.bytes(), true);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error().kind(), PdfParserErrorKind::IndirectObject);
    // Lenient loading still gets both right, so it is not bound to the claimed index alone.
    const auto lenient = load(pdf.bytes(), false);
    ASSERT_TRUE(lenient.has_value()) << lenient.error().message();
    EXPECT_EQ(string_of(*lenient, 3), "three");
    EXPECT_EQ(string_of(*lenient, 4), "four");
}

TEST(LoadTest, RebuildTakesTheLastDefinitionAndTheTrailer) {
    // No cross-reference table at all: the file has only objects and a trailer, so strict loading
    // has nothing to follow.
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    pdf.object(2, "(first)");
    // /Length 3 is shorter than the data, and the data contains text that looks like an object 2
    // definition.
    pdf.object(3, "<< /Length 3 >>\nstream\n2 0 obj (inside data) endobj\nendstream");
    // A second definition of object 2 follows the first; the rebuild keeps whichever comes last in
    // the file.
    pdf.object(2, "(second)");
    pdf.raw("trailer\n<< /Root 1 0 R /Size 4 >>\n%%EOF\n");
    EXPECT_FALSE(load(pdf.bytes(), true).has_value());
    const auto lenient = load(pdf.bytes(), false);
    ASSERT_TRUE(lenient.has_value()) << lenient.error().message();
    EXPECT_EQ(string_of(*lenient, 2), "second");
    // The stream data is read whole, and the fake "2 0 obj" inside it did not replace the real
    // object 2.
    EXPECT_EQ(lenient->object({3, 0})->stream_value().data(), "2 0 obj (inside data) endobj");
    EXPECT_EQ(lenient->trailer().get("Size")->as_integer(), 4);
    const auto entries = lenient->cross_reference_entries();
    // Three rows, one each for objects 1 to 3, so row 1 is object 2 and points at the definition
    // that won.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].offset(), pdf.offset_of(2));
}

TEST(LoadTest, ObjectFilterKeepsWhatItAccepts) {
    PdfLoadOptions options;
    // Rejects object 3 and every stream; with base() that removes 3 and 4 and leaves 1, 2 and 5.
    options.object_filter = [](PdfObjectRef id, const PdfObject& value) {
        return id.number != 3 && !value.is_stream();
    };
    const std::string bytes = base().build();
    const auto document = ParsedDocument::load_from_memory(std::string_view(bytes), options);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->object({3, 0}), nullptr);
    EXPECT_EQ(document->object({4, 0}), nullptr);
    EXPECT_EQ(document->object_count(), 3u);
}

// The load must fail with an Xref error whose message mentions overlap, not spend quadratic time
// rereading nested sections.
TEST(LoadTest, SectionsNestedInsideEachOtherAreRefusedQuickly) {
    // Each table's trailer holds the next table inside a string and points at it with /Prev:
    // read naively, every section would read all the ones after it again.
    constexpr int LEVELS = 20000;
    const std::string head = "%PDF-1.7\n";
    // Ten zero-padded digits keep every prefix the same length. Example: "xref\n0 0\ntrailer\n<<
    // /Prev " is 26 bytes, the number 10, " /S (" 5, so step is 41; section 0 starts at 9 and its
    // /Prev names 50.
    const auto prefix = [](std::size_t prev) {
        char number[16];
        std::snprintf(number, sizeof number, "%010zu", prev);
        return std::string("xref\n0 0\ntrailer\n<< /Prev ") + number + " /S (";
    };
    const std::size_t step = prefix(0).size();
    std::string bytes = head;
    // Each prefix's /Prev names the start of the next prefix, which lies inside this prefix's open
    // string.
    for (int k = 0; k < LEVELS; ++k) bytes += prefix(head.size() + (k + 1) * step);
    bytes += "xref\n0 0\ntrailer\n<< /Root 1 0 R >>";
    // Closes every string and dictionary, innermost first, after the last section, the only one
    // naming /Root.
    for (int k = 0; k < LEVELS; ++k) bytes += ") >>";
    // startxref names the outermost section, just past the header.
    bytes += "\nstartxref\n" + std::to_string(head.size()) + "\n%%EOF\n";
    const auto document = load(bytes, true);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().kind(), PdfParserErrorKind::Xref);
    EXPECT_NE(document.error().message().find("overlap"), std::string::npos);
}

TEST(LoadTest, LongChainOfRevisionsLoadsInLinearTime) {
    // Each small section names the one before it; checking for a loop must not rescan the chain.
    constexpr std::size_t REVISIONS = 400000;
    std::string bytes = PdfBuilder::minimal().build();
    const std::size_t first = bytes.rfind("startxref");
    // "startxref" is nine bytes plus a newline, so the offset text starts ten bytes in.
    const std::size_t first_offset = std::stoul(bytes.substr(first + 10));
    // Drops the old startxref and end marker so new sections can follow the first table.
    bytes.resize(first);
    std::size_t previous = first_offset;
    for (std::size_t k = 0; k < REVISIONS; ++k) {
        const std::size_t at = bytes.size();
        char section[64];
        // Each section is an empty table whose trailer names only the one before it.
        std::snprintf(section, sizeof section, "xref\n0 0\ntrailer\n<< /Prev %zu >>\n", previous);
        bytes += section;
        previous = at;
    }
    // The newest section is the entry point, so all 400000 /Prev links are walked back to the
    // original table.
    bytes += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
    const auto started = std::chrono::steady_clock::now();
    const auto document = load(bytes, true);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(document.has_value()) << document.error().message();
    // Five seconds is a generous bound for linear work; quadratic loop checks over 400000 sections
    // would blow it.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(LoadTest, TableOfManyOneEntrySubsectionsLoadsInLinearTime) {
    constexpr std::size_t SUBSECTIONS = 400000;
    std::string bytes = PdfBuilder::minimal().build();
    bytes.resize(bytes.rfind("xref"));
    const std::size_t at = bytes.size();
    bytes += "xref\n";
    for (std::size_t k = 0; k < SUBSECTIONS; ++k)
        bytes += std::to_string(k + 10) + " 1\n0000000000 00000 f\r\n";
    bytes += "trailer\n<< >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    const auto started = std::chrono::steady_clock::now();
    const auto document = load(bytes, true);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(document.has_value()) << document.error().message();
    // One merged entry per subsection, so none is lost or repeated.
    EXPECT_EQ(document->cross_reference_entries().size(), SUBSECTIONS);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// 1 GiB of zeros in about 1 MiB of Flate data, made once.
const std::string& bomb() {
    // Static, so the costly compression runs at most once and both bomb tests reuse it.
    static const std::string data = test::deflate_zeros(std::size_t{1} << 30);
    return data;
}

TEST(LoadTest, FlateBombInsideAnObjectStreamFailsTheLoad) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    // The object stream's data is the bomb; object 4 sits inside it, so reaching it means
    // inflating past the default 32 MiB limit.
    pdf.stream(2, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", bomb());
    pdf.xref_stream(3, {pdf.normal(1), pdf.normal(2), {4, XrefRow::Type::Compressed, 2, 0}},
                    "/Size 5 /Root 1 0 R");
    for (const bool strict : {true, false}) {
        // Both modes fail with the decoded-size error; lenient recovery does not skip the limit.
        const auto document = load(pdf.bytes(), strict);
        ASSERT_FALSE(document.has_value());
        EXPECT_TRUE(document.error().is_decoded_size_limit()) << document.error().message();
    }
}

TEST(LoadTest, FlateBombAsCrossReferenceStreamFailsTheLoad) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    const std::size_t at =
        pdf.stream(2, "/Type /XRef /W [1 4 2] /Size 3 /Root 1 0 R /Filter /FlateDecode", bomb());
    pdf.startxref(at);
    for (const bool strict : {true, false}) {
        const auto document = load(pdf.bytes(), strict);
        ASSERT_FALSE(document.has_value());
        EXPECT_TRUE(document.error().is_decoded_size_limit()) << document.error().message();
    }
}

TEST(LoadTest, ObjectStreamsTogetherStayWithinABudget) {
    // Each object stream fits the limit, but together they decode to far more than the
    // input could justify.
    constexpr std::size_t LIMIT = 64 << 10;
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog >>");
    std::vector<XrefRow> rows = {pdf.normal(1)};
    for (std::uint32_t k = 0; k < 20; ++k) {
        const std::uint32_t container = 100 + k;
        const std::string header = std::to_string(200 + k) + " 0 ";
        const std::string data = header + "(x)" + std::string(60000, ' ');
        // /First is the header length, so object data starts right after "NNN 0 ".
        pdf.stream(container,
                   "/Type /ObjStm /N 1 /First " + std::to_string(header.size()) +
                       " /Filter /FlateDecode",
                   test::deflate_bytes(data));
        rows.push_back(pdf.normal(container));
        rows.push_back({200 + k, XrefRow::Type::Compressed, container, 0});
    }
    pdf.xref_stream(2, rows, "/Size 300 /Root 1 0 R");
    // The whole file stays under 8 KiB, which is why 1.2 MB of decoded data is more than it could
    // justify.
    ASSERT_LT(pdf.bytes().size(), std::size_t{8} << 10);
    const auto document = load(pdf.bytes(), true, LIMIT);
    ASSERT_FALSE(document.has_value());
    EXPECT_TRUE(document.error().is_decoded_size_limit()) << document.error().message();
    // The message says "in total", so this is the shared budget that tripped, not one stream's own
    // limit.
    EXPECT_NE(document.error().message().find("in total"), std::string::npos);
    // The same streams with enough room load.
    const auto roomy = load(pdf.bytes(), true, std::size_t{4} << 20);
    ASSERT_TRUE(roomy.has_value()) << roomy.error().message();
    // Object 219 is in the last container, so every container was decoded within the 4 MiB room.
    EXPECT_EQ(string_of(*roomy, 219), "x");
}

}  // namespace
}  // namespace karvel::pdf
