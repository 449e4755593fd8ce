/*
 * Tests for the stream-safety inspection, run over small PDFs built in memory. Bytes go through
 * test::load_input, then syntax::inspect, then stream_safety::inspect, which reads the document,
 * the input bytes, the syntax summary and the raw scan together. Parameterised tables cover the
 * filter chains and the stream layout, checking for LZW, the PDF/A-2 filter set, Crypt with
 * Identity, and Length against the end-of-line markers. Direct calls pin the reference-depth
 * bounds and the DER and PKCS#7 helpers used for signatures. Other tests check that positions come
 * from the input bytes even when the document is parsed from other bytes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <limits>
#include <string>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "loaded_input.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"

namespace karvel {

// Lets gtest print an id as "number generation" in failure messages; it sits in namespace karvel
// so argument-dependent lookup finds it for PdfObjectId.
void PrintTo(const PdfObjectId& id, std::ostream* out) {
    *out << id.object_number << ' ' << id.generation;
}

namespace {

using test::PdfBuilder;
using Ids = std::vector<PdfObjectId>;

// Object 4 0 alone when `present`, else nothing.
Ids object_four_if(bool present) { return present ? Ids{{4, 0}} : Ids{}; }

// The syntax summary is built first because stream_safety::inspect takes it as input. Bytes and
// raw scan always come from `input`, while `document` may be parsed from other bytes, as two
// layout tests do.
Result<StreamSafetySummary, PdfError> inspect_loaded(const test::LoadedInput& input,
                                                     const pdf::ParsedDocument& document) {
    const SafetyLimits limits;
    const SyntaxSummary syntax = syntax::inspect(input.bytes, document, limits, input.raw_scan);
    return stream_safety::inspect(document, limits, input.bytes, syntax, input.raw_scan);
}

// On an inspection error this records a non-fatal failure and returns an empty summary, so the
// caller's later expectations still run and report against defaults.
StreamSafetySummary inspect_bytes(std::string bytes) {
    const test::LoadedInput input = test::load_input(std::move(bytes));
    auto summary = inspect_loaded(input, input.document);
    EXPECT_TRUE(summary.has_value());
    return summary ? std::move(*summary) : StreamSafetySummary{};
}

// A minimal file with `objects` added (number, body).
std::string file_with(const std::vector<std::pair<std::uint32_t, std::string>>& objects) {
    PdfBuilder builder = PdfBuilder::minimal();
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.build();
}

// Length 4 matches the four bytes of "data" followed by a single LF, so only the entries under
// test can produce a finding.
std::string stream_body(std::string entries) {
    return "<< " + entries + " /Length 4 >>\nstream\ndata\nendstream";
}

// ------------------------------------------------------------------ filters

struct FilterCase {
    const char* name;
    std::string entries;
    // Whether object 4 is expected in lzw_filters.
    bool lzw;
    // Whether object 4 is expected in invalid_filters_pdfa2.
    bool invalid_pdfa2;
};

// Prints only the case name, so a failing parameter shows its label rather than raw entries.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class Filters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filters, LzwAndPdfa2Set) {
    const FilterCase& c = GetParam();
    // Objects 5, 6 and 7 exist in every case as reference targets: an Identity parameter
    // dictionary, a chain holding LZWDecode, and a bare LZWDecode name.
    const StreamSafetySummary summary = inspect_bytes(file_with({
        {4, stream_body(c.entries)},
        {5, "<< /Name /Identity >>"},
        {6, "[/FlateDecode /LZWDecode]"},
        {7, "/LZWDecode"},
    }));
    // Whole vectors are compared, so no object other than the stream may appear, including the
    // non-stream objects 5 to 7.
    EXPECT_EQ(summary.lzw_filters, object_four_if(c.lzw));
    EXPECT_EQ(summary.invalid_filters_pdfa2, object_four_if(c.invalid_pdfa2));
}

// Rules read from the table: LZWDecode sets both lists, and names are case-sensitive. Nested
// arrays and references are flattened. Crypt passes only with Identity parameters, matched by
// position in the chain; a lone dictionary pairs with the first filter only, and a null /Filter
// counts as no filter.
INSTANTIATE_TEST_SUITE_P(
    Table, Filters,
    ::testing::Values(
        FilterCase{"Lzw", "/Filter /LZWDecode", true, true},
        FilterCase{"FlateThenLzw", "/Filter [/FlateDecode /LZWDecode]", true, true},
        FilterCase{"Flate", "/Filter /FlateDecode", false, false},
        FilterCase{"AllowedChain", "/Filter [/ASCII85Decode /FlateDecode /DCTDecode]", false, false},
        FilterCase{"UnknownName", "/Filter /Foo", false, true},
        FilterCase{"LowerCase", "/Filter /flatedecode", false, true},
        FilterCase{"CryptAlone", "/Filter /Crypt", false, true},
        FilterCase{"CryptStdCF", "/Filter /Crypt /DecodeParms << /Name /StdCF >>", false, true},
        FilterCase{"CryptIdentity", "/Filter /Crypt /DecodeParms << /Name /Identity >>", false, false},
        FilterCase{"CryptIdentityByReference", "/Filter /Crypt /DecodeParms 5 0 R", false, false},
        FilterCase{"CryptInArrays", "/Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]", false,
                   false},
        FilterCase{"FirstTakesDictionary", "/Filter [/Crypt] /DecodeParms << /Name /Identity >>",
                   false, false},
        FilterCase{"SecondGetsNone", "/Filter [/FlateDecode /Crypt] /DecodeParms 5 0 R", false,
                   true},
        FilterCase{"PastParametersEnd",
                   "/Filter [/Crypt /Crypt] /DecodeParms [<< /Name /Identity >>]", false, true},
        FilterCase{"Integer", "/Filter 5", false, true},
        FilterCase{"MissingObject", "/Filter 99 0 R", false, true},
        FilterCase{"Null", "/Filter null", false, false},
        FilterCase{"ArrayByReference", "/Filter 6 0 R", true, true},
        FilterCase{"NameByReferenceInArray", "/Filter [/FlateDecode 7 0 R]", true, true},
        FilterCase{"NestedArrays", "/Filter [[/FlateDecode] [[/LZWDecode]]]", true, true},
        FilterCase{"NestedAllowed", "/Filter [[/FlateDecode] /DCTDecode]", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Arrays 4 and 6 are the shared chains. Array 4 is [/Crypt /FlateDecode /Crypt], so each stream
// needs Identity parameters at positions 0 and 2.
TEST(Filters, SharedChainsAreJudgedPerStream) {
    // Arrays 6 and 9 are shared; what the streams' own parameters reach differs.
    const StreamSafetySummary summary = inspect_bytes(file_with({
        {4, "[/Crypt /FlateDecode /Crypt]"},
        {5, "<< /Name /Identity >>"},
        {6, "[/FlateDecode 4 0 R]"},
        {10, stream_body("/Filter 4 0 R /DecodeParms [5 0 R null 5 0 R]")},
        {11, stream_body("/Filter 4 0 R /DecodeParms [5 0 R]")},
        {12, stream_body("/Filter 4 0 R")},
        {13, stream_body("/Filter 4 0 R /DecodeParms 5 0 R")},
        {14, stream_body("/Filter 4 0 R /DecodeParms [<< /Name /Identity >> 1 5 0 R]")},
        {15, stream_body("/Filter 6 0 R /DecodeParms [null [5 0 R 2 5 0 R]]")},
        {16, stream_body("/Filter 6 0 R /DecodeParms [null [5 0 R]]")},
        {17, stream_body("/Filter 6 0 R")},
    }));
    // Stream 10 has [5 0 R null 5 0 R], with both positions Identity, so it passes. Stream 11
    // lacks position 2, stream 12 has no parameters, and stream 13's single dictionary reaches
    // only position 0. Stream 14 passes; its integer at position 1 sits beside FlateDecode. Stream
    // 15's nested parameter array lines up with the nested chain, while streams 16 and 17 miss the
    // second Crypt.
    EXPECT_EQ(summary.invalid_filters_pdfa2, (Ids{{11, 0}, {12, 0}, {13, 0}, {16, 0}, {17, 0}}));
    EXPECT_TRUE(summary.lzw_filters.empty());
}

// Object 8 holds an array that refers to itself, so only the depth bound ends the walk. Both the
// direct reference and the reference inside an array must fail.
TEST(Filters, ChainThatContainsItselfPassesTheDepthBound) {
    for (const char* filter : {"/Filter 8 0 R", "/Filter [8 0 R]"}) {
        const test::LoadedInput input =
            test::load_input(file_with({{4, stream_body(filter)}, {8, "[/FlateDecode 8 0 R]"}}));
        const auto summary = inspect_loaded(input, input.document);
        ASSERT_FALSE(summary.has_value()) << filter;
        EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
    }
}

TEST(Filters, NestingDeeperThanTheReferenceBound) {
    std::string filter = "/FlateDecode";
    for (int i = 0; i < 100; ++i) filter = "[" + filter + "]";
    const test::LoadedInput input = test::load_input(file_with({{8, filter}}));
    const pdf::PdfObject* value = input.document.object({8, 0});
    ASSERT_NE(value, nullptr);
    // One hundred arrays wrap the name, and each level uses one unit of the bound: a limit of 99
    // runs out, while 100 reaches the name and answers false.
    EXPECT_FALSE(stream_safety::filter_contains_lzw_decode(input.document, *value, 99).has_value());
    EXPECT_EQ(stream_safety::filter_contains_lzw_decode(input.document, *value, 100).value(), false);
}

TEST(Filters, ChainsNestNoDeeperThanAFixedBound) {
    // Each array holds a reference to the next: without a bound of its own the walk would go
    // as deep as the chain is long.
    std::vector<std::pair<std::uint32_t, std::string>> chain;
    // Objects 10 to 2999 each hold an array naming the next, and object 3000 is never defined.
    for (std::uint32_t n = 10; n < 3000; ++n) chain.emplace_back(n, "[" + std::to_string(n + 1) + " 0 R]");
    const test::LoadedInput input = test::load_input(file_with(chain));
    const pdf::PdfObject head = pdf::PdfObject::reference({10, 0});
    const std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    const auto lzw = stream_safety::filter_contains_lzw_decode(input.document, head, unbounded);
    ASSERT_FALSE(lzw.has_value());
    // Even with the largest size_t as the caller's bound, the error reports a cap of 1024, so the
    // walk has its own ceiling.
    EXPECT_EQ(lzw.error().get_if<PdfError::ReferenceDepth>()->limit, 1024u);
    // The PDF/A-2 walk hits the same bound; nullptr means the stream has no /DecodeParms.
    EXPECT_FALSE(stream_safety::filter_contains_invalid_pdfa2_filter(input.document, head, nullptr,
                                                                     unbounded)
                     .has_value());
}

// Object 6 reaches /Identity through a reference to object 9, checking that the /Name value is
// resolved too.
TEST(Filters, CryptNeedsTheIdentityName) {
    const test::LoadedInput input = test::load_input(
        file_with({{5, "<< /Name /Identity >>"}, {6, "<< /Name 9 0 R >>"}, {9, "/Identity"}}));
    const pdf::PdfObject five = pdf::PdfObject::reference({5, 0});
    const pdf::PdfObject six = pdf::PdfObject::reference({6, 0});
    const pdf::PdfObject missing = pdf::PdfObject::reference({50, 0});
    auto allowed = [&](std::string_view name, const pdf::PdfObject* parameters) {
        return stream_safety::pdfa2_filter_is_allowed(input.document, name, parameters, 32).value();
    };
    EXPECT_TRUE(allowed("JBIG2Decode", nullptr));
    EXPECT_TRUE(allowed("Crypt", &five));
    EXPECT_TRUE(allowed("Crypt", &six));
    // A reference to an undefined object and absent parameters are both refused for Crypt, and
    // Identity parameters do not make LZWDecode allowed.
    EXPECT_FALSE(allowed("Crypt", &missing));
    EXPECT_FALSE(allowed("Crypt", nullptr));
    EXPECT_FALSE(allowed("LZWDecode", &five));
}

// ------------------------------------------------------ external data and types

TEST(ExternalData, KeysInFixedOrder) {
    // Stream 4 lists FFilter before F but is reported as F then FFilter, so the keys come in a
    // fixed order, not file order. Stream 5's null /F is not reported; /FDecodeParms is reported
    // though its target 9 is undefined. Object 7 is skipped because it is not a stream.
    const StreamSafetySummary summary = inspect_bytes(file_with({
        {4, stream_body("/FFilter /FlateDecode /F (data.bin)")},
        {5, stream_body("/F null")},
        {6, stream_body("/FDecodeParms 9 0 R")},
        {7, "<< /F (not a stream) >>"},
    }));
    const std::vector<StreamFailure> expected = {
        {{4, 0}, {"F", "FFilter"}},
        {{6, 0}, {"FDecodeParms"}},
    };
    EXPECT_EQ(summary.external_stream_entries, expected);
}

TEST(CrossReferenceStreams, RecordedByTypeAndKind) {
    test::PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Row 0 is the free head of the list and rows 1 and 2 are the catalog and pages; object 3 is
    // the cross-reference stream itself.
    pdf.xref_stream(3, {{0, test::XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2)},
                    "/Size 4 /Root 1 0 R");
    const StreamSafetySummary summary = inspect_bytes(pdf.bytes());
    EXPECT_TRUE(summary.has_xref_stream);
    EXPECT_EQ(summary.xref_streams, (Ids{{3, 0}}));

    // A classic table gives the opposite result: the flag is false and no ids are listed.
    const StreamSafetySummary table = inspect_bytes(PdfBuilder::minimal().build());
    EXPECT_FALSE(table.has_xref_stream);
    EXPECT_TRUE(table.xref_streams.empty());
}

// ------------------------------------------------------- lengths and EOL markers

struct LayoutCase {
    const char* name;
    // The stream object's body.
    std::string body;
    // Whether object 4 is expected in invalid_lengths.
    bool invalid_length;
    // Whether object 4 is expected in invalid_eol_markers.
    bool invalid_eol;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class StreamLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StreamLayout, LengthAndMarkers) {
    const LayoutCase& c = GetParam();
    // Object 5 holds the integer 4, which the IndirectLength case resolves as its /Length.
    const StreamSafetySummary summary = inspect_bytes(file_with({{4, c.body}, {5, "4"}}));
    EXPECT_EQ(summary.invalid_lengths, object_four_if(c.invalid_length));
    EXPECT_EQ(summary.invalid_eol_markers, object_four_if(c.invalid_eol));
}

// After "stream" only LF or CR LF is accepted; a lone CR is not. /Length must equal the data bytes
// before the marker that ends the data. For data "data" with an LF, 4 is exact, while 5 and 3 are
// flagged. Utf16DelimiterCounted has bytes a, b, NUL, CR and then LF, so Length 4 ends on the CR.
// Running data into "endstream" breaks both rules.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamLayout,
    ::testing::Values(
        LayoutCase{"CrLfThenLf", "<< /Length 4 >>\nstream\r\ndata\nendstream", false, false},
        LayoutCase{"LfThenCrLf", "<< /Length 4 >>\nstream\ndata\r\nendstream", false, false},
        LayoutCase{"LoneCrAfterKeyword", "<< /Length 4 >>\nstream\rdata\nendstream", false, true},
        LayoutCase{"LengthCountsTheEol", "<< /Length 5 >>\nstream\ndata\nendstream", true, false},
        LayoutCase{"LengthShort", "<< /Length 3 >>\nstream\ndata\nendstream", true, false},
        LayoutCase{"NoEolBeforeEndstream", "<< /Length 4 >>\nstream\ndataendstream", true, true},
        LayoutCase{"Utf16DelimiterCounted",
                   "<< /Length 4 >>\nstream\nab" + std::string(1, '\0') + "\r\nendstream", false, false},
        // Data ending in 0x0D, then LF: a length ending on that CR is exact whatever byte
        // precedes it; one byte more still differs, one byte less reads CR LF as
        // the marker (LfThenCrLf).
        LayoutCase{"LengthEndsOnFinalCr", "<< /Length 5 >>\nstream\ndata\r\nendstream", false, false},
        LayoutCase{"LengthEndsOnFinalCrBinary",
                   "<< /Length 3 >>\nstream\n\xFF\x8D\r\nendstream", false, false},
        LayoutCase{"LengthPastFinalCr", "<< /Length 6 >>\nstream\ndata\r\nendstream", true, false},
        LayoutCase{"LengthEndsOnLoneCr", "<< /Length 5 >>\nstream\ndata\rendstream", true, false},
        LayoutCase{"IndirectLength", "<< /Length 5 0 R >>\nstream\ndata\nendstream", false, false},
        LayoutCase{"EmptyData", "<< /Length 0 >>\nstream\nendstream", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Input bytes whose objects 4 and 5 do not start a line, so only their content places the
// streams, and a document parsed from other bytes, as from a repaired copy.
TEST(StreamLayout, StreamsPlacedByContent) {
    // The prefix goes before the header, so every byte position in the file shifts by its length.
    auto file = [](std::string_view prefix) {
        test::PdfAssembler pdf(std::string(prefix) + "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        // The "% " keeps "4 0 obj" from starting a line, and the + 2 steps the recorded offset
        // past those two bytes.
        const std::size_t four = pdf.raw("% 4 0 obj\n<< /Length 4 >>\nstream\r\nsame\nendstream\nendobj\n") + 2;
        const std::size_t five = pdf.raw("% 5 0 obj\n<< /Length 4 >>\nstream\rsame\nendstream\nendobj\n") + 2;
        // Offsets minus the prefix length are correct only for the copy without junk. In the
        // "junk" file they are four bytes short, so the objects can be placed only by their
        // content.
        pdf.table({{0, test::XrefRow::Type::Free, 0, 65535}, pdf.normal(1), pdf.normal(2),
                   {4, test::XrefRow::Type::Normal, four - prefix.size(), 0},
                   {5, test::XrefRow::Type::Normal, five - prefix.size(), 0}},
                  "/Size 6 /Root 1 0 R");
        return pdf.bytes();
    };
    const test::LoadedInput copy = test::load_input(file(""));
    ASSERT_NE(copy.document.object({5, 0}), nullptr);
    const test::LoadedInput input = test::load_input(file("junk"));
    // The document is parsed from the clean copy, while the bytes and raw scan come from the
    // junk-prefixed input.
    const auto summary = inspect_loaded(input, copy.document);
    ASSERT_TRUE(summary.has_value());
    // Object 4 takes the first raw stream with its content; object 5 the next one.
    EXPECT_EQ(summary->invalid_eol_markers, (Ids{{5, 0}}));
    EXPECT_TRUE(summary->invalid_lengths.empty());
}

TEST(StreamLayout, RawStreamsTheParserDoesNotHold) {
    const std::string bytes =
        file_with({{4, "<< /Length 3 >>\nstream\ndata\nendstream"}, {5, stream_body("")}});
    const test::LoadedInput input = test::load_input(bytes);
    pdf::PdfLoadOptions options;
    options.strict = false;
    // The non-strict load drops object 4, so the parsed document lacks a stream that the input's
    // raw scan still sees.
    options.object_filter = [](pdf::PdfObjectRef id, const pdf::PdfObject&) { return id.number != 4; };
    auto without_four = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), options);
    ASSERT_TRUE(without_four.has_value());
    const auto summary = inspect_loaded(input, *without_four);
    ASSERT_TRUE(summary.has_value());
    // Stream 4 declares Length 3 for four data bytes, and it is still reported from the raw scan.
    // Object 5 has Length 4 and stays unreported.
    EXPECT_EQ(summary->invalid_lengths, (Ids{{4, 0}}));
}

// --------------------------------------------------------------- signatures

TEST(Signatures, ByteRangeCoverage) {
    struct Case {
        const char* name;
        std::string byte_range;
        bool covers;
    };
    // With a document length of 250, the range must be four non-negative integers starting at 0,
    // the third no smaller than the second, and the last two summing to at least 250: 200 + 50
    // passes and 200 + 49 does not. References are resolved for the whole array and for each
    // element.
    const Case cases[] = {
        {"Covers", "/ByteRange [0 100 200 50]", true},
        {"PassesTheEnd", "/ByteRange [0 100 200 60]", true},
        {"ThirdBelowSecond", "/ByteRange [0 100 50 200]", false},
        {"DoesNotStartAtZero", "/ByteRange [1 100 200 50]", false},
        {"RealNumber", "/ByteRange [0 100 200.0 50]", false},
        {"Negative", "/ByteRange [0 -1 200 50]", false},
        {"ShortOfTheEnd", "/ByteRange [0 100 200 49]", false},
        {"ThreeNumbers", "/ByteRange [0 100 200]", false},
        {"Missing", "", false},
        {"ByReference", "/ByteRange 9 0 R", true},
        {"ElementByReference", "/ByteRange [0 100 10 0 R 50]", true},
    };
    // Object 9 is the array used by ByReference, and object 10 is the 200 used by
    // ElementByReference.
    std::vector<std::pair<std::uint32_t, std::string>> objects = {
        {9, "[0 100 200 50]"}, {10, "200"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Case i becomes the signature dictionary numbered 20 + i; "Missing" gives a dictionary
        // without /ByteRange.
        objects.emplace_back(20 + i, "<< /Type /Sig " + cases[i].byte_range + " >>");
    }
    const test::LoadedInput input = test::load_input(file_with(objects));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const pdf::PdfObject* object = input.document.object({static_cast<std::uint32_t>(20 + i), 0});
        ASSERT_NE(object, nullptr);
        // 32 is the reference-depth bound and 250 the document length every range is measured
        // against.
        const auto covers = stream_safety::signature_byte_range_covers_document(
            input.document, *object->as_dictionary(), 32, 250);
        ASSERT_TRUE(covers.has_value()) << cases[i].name;
        EXPECT_EQ(*covers, cases[i].covers) << cases[i].name;
    }
}

// DER of `content` under `tag`, with the shortest length form.
std::string der(unsigned char tag, const std::string& content) {
    // Short form below 128; 0x81 plus one byte up to 255; otherwise 0x82 plus two bytes, high byte
    // first. For example, 300 bytes of content give the length bytes 0x82 0x01 0x2C.
    std::string out(1, static_cast<char>(tag));
    const std::size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += "\x81";
        out += static_cast<char>(n);
    } else {
        out += "\x82";
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
    return out + content;
}

const std::string SIGNED_DATA_OID("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
const std::string DATA_OID("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 11);
// An INTEGER followed by 40 filler bytes inside a SEQUENCE; the expected counts below depend only
// on how many of these appear, not on their contents.
const std::string SIGNER_INFO = der(0x30, der(0x02, "\x01") + std::string(40, 'x'));

// A ContentInfo with SignedData: version, digest algorithms, content info, the certificates
// when given, then the SignerInfos.
std::string pkcs7(std::optional<std::string> certificates, std::size_t signers,
                  const std::string& oid = SIGNED_DATA_OID) {
    // Each signer adds one copy of SIGNER_INFO inside the closing SET, so `signers` equals the
    // expected count.
    std::string signer_infos;
    for (std::size_t i = 0; i < signers; ++i) signer_infos += SIGNER_INFO;
    std::string signed_data = der(0x02, "\x01") + der(0x31, der(0x30, "\x06\x01\x01")) +
                              der(0x30, DATA_OID);
    // An empty string still produces an empty [0] field, which EmptyCertificates expects to count
    // as certificates present.
    if (certificates) signed_data += der(0xA0, *certificates);
    signed_data += der(0x31, signer_infos);
    return der(0x30, oid + der(0xA0, der(0x30, signed_data)));
}

TEST(Signatures, SignedDataShape) {
    using Facts = stream_safety::SignedDataFacts;
    const std::string certificate = der(0x30, std::string(300, 'c'));
    // The SignerInfos SET ends the encoding, and its content is under 128 bytes. Its single length
    // byte therefore sits just before the last SIGNER_INFO, which is the index the next line
    // computes.
    std::string indefinite = pkcs7(certificate, 1);
    // The SignerInfos' length byte made the indefinite form.
    indefinite[indefinite.size() - SIGNER_INFO.size() - 1] = '\x80';
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Facts> facts;
    };
    // Facts holds whether certificates are present and how many signers there are. Trailing zero
    // bytes are tolerated, but another content type, an indefinite length, truncation and empty
    // input give no facts.
    const Case cases[] = {
        {"OneSigner", pkcs7(certificate, 1), Facts{true, 1}},
        {"TwoSigners", pkcs7(certificate, 2), Facts{true, 2}},
        {"NoSigners", pkcs7(certificate, 0), Facts{true, 0}},
        {"NoCertificates", pkcs7(std::nullopt, 1), Facts{false, 1}},
        {"EmptyCertificates", pkcs7(std::string(), 1), Facts{true, 1}},
        {"ZeroPadding", pkcs7(certificate, 1) + std::string(64, '\0'), Facts{true, 1}},
        {"OtherContentType", pkcs7(certificate, 1, DATA_OID), std::nullopt},
        {"IndefiniteLength", indefinite, std::nullopt},
        {"Truncated", pkcs7(certificate, 1).substr(0, 100), std::nullopt},
        {"Empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream_safety::parse_pkcs7_signed_data(c.bytes), c.facts) << c.name;
    }
}

TEST(Signatures, DerElements) {
    using stream_safety::DerElement;
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<DerElement> element;
    };
    // An element holds the tag, the content range and the end offset of the whole element. Up to
    // four length bytes are read, leading zeros included. Five length bytes, an indefinite length
    // and a length past the input all fail.
    const Case cases[] = {
        {"Short", std::string("\x04\x02" "ab", 4), DerElement{0x04, {2, 4}, 4}},
        {"Empty", std::string("\x05\x00", 2), DerElement{0x05, {2, 2}, 2}},
        {"LongOneByte", std::string("\x04\x81\x01" "a", 4), DerElement{0x04, {3, 4}, 4}},
        {"LeadingZeros", std::string("\x04\x84\x00\x00\x00\x01" "a", 7), DerElement{0x04, {6, 7}, 7}},
        {"Indefinite", std::string("\x30\x80\x00\x00", 4), std::nullopt},
        {"FiveLengthBytes", std::string("\x04\x85\x00\x00\x00\x00\x01" "a", 8), std::nullopt},
        {"PastTheEnd", std::string("\x04\x03" "ab", 4), std::nullopt},
        {"LengthBytesMissing", std::string("\x04\x82\x01", 3), std::nullopt},
        {"HugeLength", std::string("\x04\x84\xFF\xFF\xFF\xFF", 6), std::nullopt},
        {"OneByte", std::string("\x04", 1), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(stream_safety::der_tlv(c.bytes, 0), c.element) << c.name;
    // A start offset beyond the two-byte input yields nothing rather than reading past the end.
    EXPECT_FALSE(stream_safety::der_tlv("\x04\x00", 3).has_value());
}

TEST(Signatures, DerChildrenTileTheRange) {
    using stream_safety::DerRange;
    // A SEQUENCE whose content spans 2 to 9 holds two OCTET STRINGs, at 2 to 5 and 5 to 9. Byte 9
    // is a lone 0x05 tag with no length byte.
    const std::string bytes("\x30\x07\x04\x01" "a" "\x04\x02" "bc" "\x05", 10);
    EXPECT_EQ(stream_safety::der_children(bytes, {2, 9}),
              (std::vector<DerRange>{{2, 5}, {5, 9}}));
    // An empty range has no children but still succeeds.
    EXPECT_EQ(stream_safety::der_children(bytes, {5, 5}), std::vector<DerRange>{});
    EXPECT_FALSE(stream_safety::der_children(bytes, {2, 8}).has_value());  // passes the end
    EXPECT_FALSE(stream_safety::der_children(bytes, {2, 10}).has_value());  // unreadable tail
    // A range whose end comes before its start is refused.
    EXPECT_FALSE(stream_safety::der_children(bytes, {5, 2}).has_value());
}

std::string hex(const std::string& bytes) {
    // Writes a PDF hex string, two uppercase digits per byte inside angle brackets.
    static const char* digits = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

TEST(Signatures, RecordedPerSignatureDictionary) {
    std::string indefinite = pkcs7(std::nullopt, 2);
    // Index 1 is the outer ContentInfo's length byte, so object 5's /Contents cannot be parsed; no
    // certificate or signer finding is recorded for it.
    indefinite[1] = '\x80';
    const StreamSafetySummary summary = inspect_bytes(file_with({
        {4, "<< /Type /Sig /ByteRange [0 10 20 5] /Contents " + hex(pkcs7("", 2)) + " >>"},
        {5, "<< /Type /Sig /ByteRange [0 10 20 99999] /Contents " + hex(indefinite) + " >>"},
        {6, "<< /Type /Sig /ByteRange [0 10 20 99999] /Contents 9 0 R >>"},
        {7, "<< /Type 8 0 R /ByteRange [0 10 20 99999] /Contents 9 0 R >>"},
        {8, "/Sig"},
        {9, hex(pkcs7(std::nullopt, 1))},
        {10, "<< /Type /NotSig /Contents 9 0 R >>"},
        {11, "<< /Type /Sig /Contents 12 >>"},
    }));
    // Object 4's range ends at 25, short of the file, and object 11 has no /ByteRange; the ranges
    // of 5 to 7 reach 99999 and pass.
    EXPECT_EQ(summary.invalid_signature_byte_ranges, (Ids{{4, 0}, {11, 0}}));
    // Object 9's SignedData has no certificates field. Objects 6 and 7 reach it by reference, and
    // 7 also names its /Type by reference, so both are flagged. Object 10 is skipped because its
    // type is not /Sig.
    EXPECT_EQ(summary.invalid_signature_certificates, (Ids{{6, 0}, {7, 0}}));
    // Object 4 carries an empty certificates field with two signers, so it fails only on the
    // signer count.
    EXPECT_EQ(summary.invalid_signature_signer_counts, (Ids{{4, 0}}));
}

// A file with bytes before its header is parsed from a repaired copy, whose stream positions
// are not those of the input.
TEST(Preparation, RepairedCopyAndInput) {
    PdfBuilder builder = PdfBuilder::minimal();
    builder.stream(4, "/Filter /LZWDecode", "data");
    // 4294967296 is 2^32, which the syntax summary lists as an out-of-range integer.
    builder.object(5, "[4294967296]");
    const std::string bytes = "junk" + builder.build();
    const SafetyLimits limits;
    auto prepared = PdfDocument::prepare_for_validation(bytes, limits);
    ASSERT_TRUE(prepared.has_value());
    auto [preparation, syntax] =
        ValidationPreparation::with_syntax(std::move(*prepared), bytes, limits);
    // The header is found after the four bytes of "junk".
    EXPECT_EQ(syntax.header.offset, 4u);
    EXPECT_FALSE(syntax.has_invalid_indirect_object_syntax);
    EXPECT_EQ(syntax.object_limits.out_of_range_integers, (Ids{{5, 0}}));
    // The document comes from the repaired copy, but positions are read from the original bytes.
    // LZW is still found on object 4, and the shifted offsets cause no false length or end-of-line
    // findings.
    const auto summary = stream_safety::inspect(preparation.document, limits, bytes, syntax,
                                                preparation.raw_scan);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->lzw_filters, (Ids{{4, 0}}));
    EXPECT_TRUE(summary->invalid_lengths.empty());
    EXPECT_TRUE(summary->invalid_eol_markers.empty());
}

TEST(Flags, CopiedFromTheSyntaxSummary) {
    SyntaxSummary syntax;
    syntax.has_odd_hex_string = true;
    syntax.has_invalid_xref_eol = true;
    syntax.has_invalid_indirect_object_syntax = true;
    // An empty document, empty bytes and an empty raw scan, so the three flags can come only from
    // the syntax summary.
    const auto summary =
        stream_safety::inspect(pdf::ParsedDocument(), SafetyLimits{}, "", syntax, RawScanIndex{});
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(summary->has_odd_hex_string);
    // Flags left false in the syntax summary stay false here.
    EXPECT_FALSE(summary->has_non_hex_character);
    EXPECT_FALSE(summary->has_invalid_xref_subsection_spacing);
    EXPECT_TRUE(summary->has_invalid_xref_eol);
    EXPECT_TRUE(summary->has_invalid_indirect_object_syntax);
}

}  // namespace
}  // namespace karvel
