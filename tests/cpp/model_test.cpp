// Normalisation: the trailer, encryption, Info, metadata, output-intent and font facts of a
// loaded document, and the errors that end the run.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/document/text_strings.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

// Parses the bytes with default load options. On a load failure the EXPECT records a non-fatal
// failure carrying the parser's message, which gtest streams only in that failing branch. A
// default ParsedDocument is then returned, so the calling test still runs to its own assertions.
pdf::ParsedDocument load(const std::string& bytes) {
    auto document = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(document.has_value()) << document.error().message();
    return document ? std::move(document).value() : pdf::ParsedDocument();
}

// Builds, loads and normalises in one step. Passing std::nullopt as the page count makes
// normalisation count pages itself, as PageCountIsGivenOrCounted shows. with_font_summary set to
// false leaves fonts at FontSummary{} and skips the chains only the font scan follows. The Result
// comes back unchanged, so tests can inspect refusals.
Result<PdfDocument, PdfError> normalize(const PdfBuilder& builder, SafetyLimits limits = {},
                                        bool with_font_summary = true) {
    return PdfDocument::normalize(load(builder.build()), limits, std::nullopt, with_font_summary);
}

// For tests that expect success. A refusal becomes a non-fatal failure showing the error's display
// text, and a default PdfDocument takes its place, so later comparisons fail visibly instead of
// touching an empty Result.
PdfDocument normalized(const PdfBuilder& builder, SafetyLimits limits = {}) {
    auto document = normalize(builder, limits);
    EXPECT_TRUE(document.has_value()) << document.error().display();
    return document ? std::move(document).value() : PdfDocument();
}

// Overwrites object 1, the catalog the minimal document's trailer names as 1 0, with one that
// keeps /Pages 2 0 R and appends the given entries, so each test changes only the catalog keys it
// studies.
PdfBuilder catalog_with(const std::string& entries) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R " + entries + " >>");
    return builder;
}

TEST(Normalization, TrailerKeysAreSortedText) {
    PdfBuilder builder = PdfBuilder::minimal();
    // Size appears in the expected keys though the trailer text omits it, so the builder writes
    // it; the list comes out sorted, not in the order the keys were written.
    builder.object(4, "<< >>").trailer("/Root 1 0 R /Info 4 0 R /ID [(a) (b)]");
    EXPECT_EQ(normalized(builder).trailer_keys,
              (std::vector<std::string>{"ID", "Info", "Root", "Size"}));

    // A key that is not UTF-8 becomes text all the same, and sorts by its bytes.
    builder.trailer("/Root 1 0 R /Z#FF 1 /a 2");
    // The second trailer() call replaces the first, so Info and ID are gone. Z#FF decodes to the
    // byte 0xFF, which becomes U+FFFD (EF BF BD); bytewise order then gives R (0x52) < S (0x53) <
    // Z (0x5A) < a (0x61), so the lowercase key sorts last.
    EXPECT_EQ(normalized(builder).trailer_keys,
              (std::vector<std::string>{"Root", "Size", "Z\xEF\xBF\xBD", "a"}));
}

// Only a direct array of exactly two strings yields an ID, and hexadecimal and literal strings
// both give raw bytes. One string, three strings, a non-string member or an indirect reference all
// give std::nullopt.
TEST(Normalization, TrailerIdIsADirectPairOfStrings) {
    using Id = std::optional<std::vector<std::vector<std::uint8_t>>>;
    const std::pair<const char*, Id> cases[] = {
        {"[<0102> (ab)]", Id({{0x01, 0x02}, {'a', 'b'}})},
        {"[<0102>]", std::nullopt},
        {"[(a) (b) (c)]", std::nullopt},
        {"[(a) 5]", std::nullopt},
        {"4 0 R", std::nullopt},
    };
    for (const auto& [id, expected] : cases) {
        PdfBuilder builder = PdfBuilder::minimal();
        // Object 4 holds a valid pair in every iteration, so the 4 0 R row shows the reference is
        // not followed even when its target would qualify.
        builder.object(4, "[(a) (b)]").trailer(std::string("/Root 1 0 R /ID ") + id);
        EXPECT_EQ(normalized(builder).trailer_id, expected) << id;
    }
}

TEST(Normalization, InfoValuesAreText) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder
        .object(4,
                // UTF-16BE "Title" ending in U+0000.
                "<< /Title <FEFF005400690074006C00650000>"
                " /Author true /Subject 20 0 R /Keywords 6 0 R /Creator 5 0 R /Producer null"
                " /CreationDate (D:2020\\000) /ModDate 12 /Trapped /True /Custom (x) >>")
        .object(5, "(Writer\\000)")
        .object(6, "6 0 R")
        .trailer("/Root 1 0 R /Info 4 0 R");
    const PdfDocument document = normalized(builder);
    // Only four keys survive. Title drops the trailing U+0000 of its UTF-16BE text, Creator
    // follows 5 0 R and loses the trailing NUL after Writer, and Author's boolean is rendered by
    // ondrax_object_string. CreationDate keeps its NUL, hence the explicit length 7. The dangling
    // Subject, the self-referencing Keywords object, the null Producer, the integer ModDate, the
    // name-valued Trapped and the non-standard Custom key leave no entry.
    const std::map<std::string, std::string, std::less<>> expected = {
        {"Title", "Title"},
        {"Author", ondrax_object_string(pdf::PdfObject::boolean(true))},
        {"Creator", "Writer"},
        {"CreationDate", std::string("D:2020\0", 7)},
    };
    EXPECT_EQ(document.info.values, expected);
    // info_object records the reference the trailer's /Info used, whatever was read from its
    // target.
    EXPECT_EQ(document.info_object, (PdfObjectId{4, 0}));

    // Same builder with object 4 replaced: a name value becomes text with its leading slash.
    // Trapped and ModDate are kept here as strings, where their name and integer forms above were
    // dropped.
    builder.object(4, "<< /Title /Memo /Trapped (True) /ModDate (D:2021) >>");
    EXPECT_EQ(normalized(builder).info.values,
              (std::map<std::string, std::string, std::less<>>{
                  {"ModDate", "D:2021"}, {"Title", "/Memo"}, {"Trapped", "True"}}));
}

TEST(Normalization, InfoThatIsNoDictionaryIsEmpty) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.object(4, "[(Title)]").trailer("/Root 1 0 R /Info 4 0 R");
    const PdfDocument document = normalized(builder);
    // A target that is not a dictionary yields no values but still records the object the trailer
    // pointed to.
    EXPECT_TRUE(document.info.values.empty());
    EXPECT_EQ(document.info_object, (PdfObjectId{4, 0}));

    // A direct dictionary supplies values but leaves info_object empty, since there is no object
    // number to record.
    builder.trailer("/Root 1 0 R /Info << /Title (Direct) >>");
    const PdfDocument direct = normalized(builder);
    EXPECT_EQ(direct.info.values.at("Title"), "Direct");
    EXPECT_FALSE(direct.info_object.has_value());
}

// A document whose objects are still encrypted: only the trailer facts are read.
TEST(Normalization, UndecryptedDocumentStopsAfterTheTrailer) {
    // /Filter /Unknown leaves the objects encrypted, so Info object 4 and metadata stream 5 are
    // never read. Comparing against an otherwise default PdfDocument proves every other field
    // stays at its default.
    PdfBuilder builder = catalog_with("/Metadata 5 0 R");
    builder.object(4, "<< /Title (Kept back) >>")
        .stream(5, "/Type /Metadata /Subtype /XML", test::xmp_packet(""))
        .trailer("/Root 1 0 R /Info 4 0 R /ID [(a) (b)] /Encrypt << /Filter /Unknown /P -3904 >>");
    const PdfDocument document = normalized(builder);
    PdfDocument expected;
    expected.version = "1.7";
    expected.encrypted = true;
    // /P is stored as the 64-bit two's-complement image of -3904, that is 18446744073709547712.
    expected.encryption_permissions = std::uint64_t{0} - 3904;
    expected.encrypted_content_unavailable = true;
    expected.catalog_reference = PdfObjectId{1, 0};
    expected.trailer_keys = {"Encrypt", "ID", "Info", "Root", "Size"};
    expected.trailer_id = {{'a'}, {'b'}};
    expected.object_count = 5;
    EXPECT_EQ(document, expected);
}

// One row of the metadata table. what labels the case, facts is the expected
// CatalogMetadataStream, parsed says whether an XMP packet results, and error is the expected
// xmp_parse_error. As the rows bear out, the five flags of facts turn on with presence, a stream
// target, the /Type and /Subtype checks (the third and fourth fail together when those values are
// swapped) and a non-null /Filter.
struct MetadataCase {
    const char* what;
    PdfBuilder builder;
    CatalogMetadataStream facts;
    bool parsed;
    std::optional<std::string> error;
};

// gtest calls this overload to print a parameter, so a failing row is named by its label rather
// than a byte dump.
void PrintTo(const MetadataCase& c, std::ostream* out) { *out << c.what; }

class MetadataTest : public testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataTest, ReadsTheCatalogMetadataStream) {
    const MetadataCase& c = GetParam();
    const PdfDocument document = normalized(c.builder);
    EXPECT_EQ(document.catalog_metadata, c.facts);
    EXPECT_EQ(document.xmp.has_value(), c.parsed);
    // Every parsing row uses the packet declaring part 1, so any parsed packet must report
    // pdfa_part 1.
    if (document.xmp) {
        EXPECT_EQ(document.xmp->pdfa_part, "1");
    }
    EXPECT_EQ(document.xmp_parse_error, c.error);
    // xmp_object is set exactly when the catalog has /Metadata, even when that reference dangles
    // or names a dictionary.
    if (c.facts.present) {
        EXPECT_EQ(document.xmp_object, (PdfObjectId{5, 0}));
    } else {
        EXPECT_FALSE(document.xmp_object.has_value());
    }
}

std::vector<MetadataCase> metadata_cases() {
    // packet declares part 1 and conformance B; broken leaves an element unclosed, so parse_xmp
    // rejects it.
    const std::string packet = test::xmp_description(
        "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
    const std::string typed = "/Type /Metadata /Subtype /XML";
    const std::string broken = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><unclosed></x:xmpmeta>";
    // Lookup faults (a dangling reference, a dictionary target) and decode or parse faults are
    // recorded in xmp_parse_error while normalisation still succeeds; the size limit in the next
    // test ends the run instead. The last row takes its expected text from parse_xmp itself, so
    // the parser's message passes through unchanged.
    return {
        {"no metadata", PdfBuilder::minimal(), {}, false, std::nullopt},
        {"a metadata stream", catalog_with("/Metadata 5 0 R").stream(5, typed, packet),
         {true, true, true, true, false}, true, std::nullopt},
        {"a compressed metadata stream",
         catalog_with("/Metadata 5 0 R")
             .stream(5, typed + " /Filter /FlateDecode", test::deflate_bytes(packet)),
         {true, true, true, true, true}, true, std::nullopt},
        {"a stream of another type with a null filter",
         catalog_with("/Metadata 5 0 R").stream(5, "/Type /XML /Subtype /Metadata /Filter null", packet),
         {true, true, false, false, false}, true, std::nullopt},
        {"a reference to a missing object", catalog_with("/Metadata 5 0 R"),
         {true, false, false, false, false}, false,
         "required object has an unexpected type: Metadata reference does not resolve to an object"},
        {"a dictionary", catalog_with("/Metadata 5 0 R").object(5, "<< /Type /Metadata >>"),
         {true, false, false, false, false}, false,
         "required object has an unexpected type: Metadata is not a stream"},
        {"data that does not decode",
         catalog_with("/Metadata 5 0 R").stream(5, typed + " /Filter /FlateDecode", "not deflated"),
         {true, true, true, true, true}, false,
         "could not decode XMP stream: /FlateDecode data is corrupt: incorrect header check"},
        {"a packet that does not parse", catalog_with("/Metadata 5 0 R").stream(5, typed, broken),
         {true, true, true, true, false}, false, parse_xmp(broken).error()},
    };
}

// One test instance per row of metadata_cases().
INSTANTIATE_TEST_SUITE_P(Normalization, MetadataTest, testing::ValuesIn(metadata_cases()));

TEST(Normalization, MetadataOverTheDecodeLimitEndsTheRun) {
    const std::string packet = test::xmp_packet("");
    PdfBuilder builder = catalog_with("/Metadata 5 0 R");
    builder.stream(5, "/Type /Metadata /Subtype /XML /Filter /FlateDecode",
                   test::deflate_bytes(packet));
    SafetyLimits limits;
    // A limit equal to the inflated size is accepted, so the check is inclusive. One byte less
    // makes normalisation return XmpDecodeLimit instead of noting the fault in xmp_parse_error.
    limits.max_decoded_stream_size = packet.size();
    EXPECT_TRUE(normalize(builder, limits).has_value());

    limits.max_decoded_stream_size = packet.size() - 1;
    auto refused = normalize(builder, limits);
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(refused.error().is<PdfError::XmpDecodeLimit>()) << refused.error().display();
    // The display text joins the error's own sentence with the decoder's message, which quotes the
    // configured limit.
    EXPECT_EQ(refused.error().display(),
              "XMP metadata stream exceeds the decoded-size limit: decoded stream exceeds "
              "configured limit of " + std::to_string(limits.max_decoded_stream_size) + " bytes");
}

// The first twenty bytes of an ICC profile: version 2.1, a monitor RGB profile.
std::string icc_profile() {
    // 128 bytes, a whole ICC header, zero except the fields set below. A shorter stream yields no
    // header, as the fourth output intent shows.
    std::string bytes(128, '\0');
    bytes[8] = 2;
    // 0x10 puts minor version 1 in the high nibble; it is read back as the 2, 1 of IccHeader.
    bytes[9] = 0x10;
    // Bytes 12 to 19 hold the device class and colour space, read back as mntr and RGB with its
    // trailing space.
    bytes.replace(12, 8, "mntrRGB ");
    return bytes;
}

// Uppercase hexadecimal, high nibble first, two digits per byte: 0x10 becomes 10. The output
// serves as ASCIIHexDecode stream data.
std::string hex(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

TEST(Normalization, OutputIntentsOfAnArray) {
    // Five entries: a reference, a direct dictionary, the integer 7, a dictionary with a dangling
    // /S 9 0 R, and the first reference again. Each array member gives one summary in order, and
    // the repeated reference gives a second, identical summary instead of being merged.
    PdfBuilder builder = catalog_with("/OutputIntents [5 0 R << /S 8 0 R /DestOutputProfileRef << >> >> 7 "
                                      "<< /S 9 0 R /DestOutputProfile 10 0 R >> 5 0 R]");
    builder.object(5, "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 6 0 R >>")
        .stream(6, "/N 3 /Filter /FlateDecode", test::deflate_bytes(icc_profile()))
        .object(8, "/GTS_PDF#E9")
        .stream(10, "/N 3", "short");
    const OutputIntentsSummary intents = normalized(builder).output_intents_summary;
    EXPECT_TRUE(intents.present);
    EXPECT_TRUE(intents.is_array);

    OutputIntentSummary first;
    // object_id is set only for entries reached through a reference; the direct dictionaries of
    // second and fourth leave it empty.
    first.object_id = PdfObjectId{5, 0};
    first.is_dictionary_based = true;
    first.subtype_present = true;
    first.subtype = "GTS_PDFA1";
    first.dest_output_profile_present = true;
    first.dest_output_profile_id = PdfObjectId{6, 0};
    first.dest_output_profile_is_stream = true;
    // The header is read from the inflated data of stream 6, so the FlateDecode filter is applied
    // first.
    first.dest_output_profile_header = IccHeader{"mntr", "RGB ", 2, 1};
    OutputIntentSummary second;
    second.is_dictionary_based = true;
    second.subtype_present = true;
    second.subtype = "GTS_PDF\xC3\xA9";  // the byte E9 as a Latin-1 character
    // Only the presence of /DestOutputProfileRef is recorded; its empty dictionary adds nothing
    // else.
    second.dest_output_profile_ref_present = true;
    // A dangling /S is present without a subtype; a profile too short for a header has none.
    OutputIntentSummary fourth;
    fourth.is_dictionary_based = true;
    fourth.subtype_present = true;
    fourth.dest_output_profile_present = true;
    fourth.dest_output_profile_id = PdfObjectId{10, 0};
    fourth.dest_output_profile_is_stream = true;
    // The integer member contributes a default summary, not dictionary-based. fourth has no decode
    // error, so a short profile is not treated as a failure.
    const std::vector<OutputIntentSummary> expected = {first, second, OutputIntentSummary{},
                                                       fourth, first};
    ASSERT_EQ(intents.entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(intents.entries[i], expected[i]) << i;
}

TEST(Normalization, OutputIntentsThatAreNoArray) {
    const OutputIntentsSummary single =
        normalized(catalog_with("/OutputIntents << /S /GTS_PDFA1 >>")).output_intents_summary;
    // A dictionary in place of the array counts as present but not an array and gives no entries,
    // even with a valid /S; a catalog without the key gives the all-default summary.
    EXPECT_EQ(single, (OutputIntentsSummary{true, false, {}}));
    EXPECT_EQ(normalized(PdfBuilder::minimal()).output_intents_summary, OutputIntentsSummary{});
}

// A profile the parser does not decode is read once more when it is in hexadecimal digits.
TEST(Normalization, OutputProfileDecodeErrors) {
    // Well-formed hex decodes to the full profile; a trailing x is rejected as bad hex; text that
    // is not zlib data fails FlateDecode.
    const std::pair<std::string, std::string> cases[] = {
        {"/Filter /ASCIIHexDecode", hex(icc_profile())},
        {"/Filter /ASCIIHexDecode", hex(icc_profile()) + "x"},
        {"/Filter /FlateDecode", "not deflated"},
    };
    const std::optional<std::string> expected_errors[] = {
        std::nullopt,
        "could not decode ICC output profile stream: invalid ASCII hexadecimal stream",
        "could not decode ICC output profile stream: /FlateDecode data is corrupt: "
        "incorrect header check",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The intent has no /S; its profile is still examined.
        PdfBuilder builder = catalog_with("/OutputIntents [<< /DestOutputProfile 5 0 R >>]");
        builder.stream(5, cases[i].first, cases[i].second);
        const PdfDocument document = normalized(builder);
        ASSERT_EQ(document.output_intents_summary.entries.size(), 1u);
        const OutputIntentSummary& entry = document.output_intents_summary.entries[0];
        EXPECT_TRUE(entry.dest_output_profile_is_stream);
        EXPECT_EQ(entry.dest_output_profile_decode_error, expected_errors[i]) << i;
        // A header is read exactly when decoding succeeded.
        EXPECT_EQ(entry.dest_output_profile_header.has_value(), !expected_errors[i]) << i;
    }
}

TEST(Normalization, OutputProfileOverTheDecodeLimitEndsTheRun) {
    PdfBuilder builder = catalog_with("/OutputIntents [<< /DestOutputProfile 5 0 R >>]");
    builder.stream(5, "/Filter /FlateDecode", test::deflate_bytes(icc_profile()));
    SafetyLimits limits;
    // 127 is one byte below the 128-byte profile. Unlike the per-entry decode errors of the
    // previous test, exceeding the limit makes normalisation return IccDecodeLimit.
    limits.max_decoded_stream_size = 127;
    auto refused = normalize(builder, limits);
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(refused.error().is<PdfError::IccDecodeLimit>()) << refused.error().display();
    EXPECT_EQ(refused.error().display(),
              "ICC profile stream exceeds the decoded-size limit: decoded stream exceeds "
              "configured limit of 127 bytes");
}

TEST(Normalization, FontsWithDescriptorsThatNameAProgram) {
    PdfBuilder builder = PdfBuilder::minimal();
    // The objects give the font scan varied shapes: a descriptor whose /FontFile2 is null, a
    // descriptor that is a stream holding /FontFile, a stream typed Font with a direct descriptor
    // naming /FontFile3, a dangling descriptor reference, and a /Type reached through 11 0 R.
    builder.object(4, "<< /Type /Font /FontDescriptor 5 0 R >>")
        .object(5, "<< /Type /FontDescriptor /FontFile2 null >>")
        .object(6, "<< /Type /Font /FontDescriptor 7 0 R >>")
        .stream(7, "/FontFile 8 0 R", "")
        .stream(8, "/Type /Font /FontDescriptor << /FontFile3 1 0 R >>", "")
        .object(9, "<< /Type /Font /FontDescriptor 99 0 R >>")
        .object(10, "<< /Type 11 0 R /FontDescriptor 5 0 R >>")
        .object(11, "/Font");
    // These objects sum to FontSummary{4, 2}; with the font scan turned off the summary stays
    // default.
    EXPECT_EQ(normalized(builder).fonts, (FontSummary{4, 2}));
    auto quick = normalize(builder, {}, false);
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->fonts, FontSummary{});

    // Making descriptor 5 a self-reference ends the run with ReferenceDepth only when fonts are
    // summarised, since only the font scan reaches object 5. Without the font summary the same
    // document normalises.
    builder.object(5, "5 0 R");
    auto cycle = normalize(builder);
    ASSERT_FALSE(cycle.has_value());
    EXPECT_TRUE(cycle.error().is<PdfError::ReferenceDepth>());
    EXPECT_TRUE(normalize(builder, {}, false).has_value());
}

// Only the trailer's own chains end the run: those of one Info value lose that value.
TEST(Normalization, ReferenceCyclesEndTheRun) {
    // Object 5 refers to itself, so resolving it never reaches a value. The Info row points the
    // trailer at it. The others pick a catalog through /Root that reaches 5 as /Metadata, as
    // /OutputIntents, as an array member, as an intent's /S or as its /DestOutputProfile. Every
    // path must end in ReferenceDepth.
    const std::pair<const char*, std::string> cases[] = {
        {"/Info", "/Info 5 0 R"},
        {"/Metadata", "/Root 6 0 R"},
        {"/OutputIntents", "/Root 7 0 R"},
        {"an output intent", "/Root 8 0 R"},
        {"its /S", "/Root 9 0 R"},
        {"its /DestOutputProfile", "/Root 10 0 R"},
    };
    for (const auto& [what, trailer] : cases) {
        PdfBuilder builder = PdfBuilder::minimal();
        builder.object(5, "5 0 R")
            .object(6, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
            .object(7, "<< /Type /Catalog /Pages 2 0 R /OutputIntents 5 0 R >>")
            .object(8, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [5 0 R] >>")
            .object(9, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /S 5 0 R >>] >>")
            .object(10, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /DestOutputProfile 5 0 R >>] >>")
            .trailer(std::string("/Root 1 0 R ") + trailer);
        auto result = normalize(builder);
        ASSERT_FALSE(result.has_value()) << what;
        EXPECT_TRUE(result.error().is<PdfError::ReferenceDepth>()) << what;
    }
}

TEST(Normalization, PageCountIsGivenOrCounted) {
    PdfBuilder builder = PdfBuilder::minimal();
    // Loaded once and normalised twice, so the two results differ only in the page count argument.
    const pdf::ParsedDocument document = load(builder.build());
    // A given count of 7 is taken as is; std::nullopt makes normalisation count the minimal
    // document's page tree, which holds one page.
    auto given = PdfDocument::normalize(document, {}, 7, false);
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->page_count, 7u);
    auto counted = PdfDocument::normalize(document, {}, std::nullopt, false);
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(counted->page_count, 1u);
    EXPECT_TRUE(counted->catalog_present);
    EXPECT_FALSE(counted->encrypted);
    EXPECT_EQ(counted->catalog_reference, (PdfObjectId{1, 0}));

    // Object 1 becomes a page tree node, so catalog_present turns false and no pages are counted.
    // catalog_reference still reports the trailer's /Root.
    builder.object(1, "<< /Type /Pages /Kids [3 0 R] >>");
    auto no_catalog = normalize(builder);
    ASSERT_TRUE(no_catalog.has_value());
    EXPECT_EQ(no_catalog->page_count, 0u);
    EXPECT_FALSE(no_catalog->catalog_present);
    EXPECT_EQ(no_catalog->catalog_reference, (PdfObjectId{1, 0}));
}

}  // namespace
}  // namespace karvel
