// Loading an input: the limits checked before the work they guard, the sequence of strict and
// lenient attempts with the error it reports, the encryption decision and the page list.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/load_attempts.hpp"
#include "karvel/document/loading.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/raw_scan.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"
#include "qpdf_rewrite.hpp"

namespace karvel {
namespace {

using detail::LoadAttempt;
using test::PdfAssembler;
using test::PdfBuilder;
using test::XrefRow;

std::string replaced(std::string bytes, std::string_view from, std::string_view to) {
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

constexpr std::string_view HEADER = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

// A catalog and one page, after `prefix` (offsets count it, as a writer's would).
PdfBuilder minimal(std::string_view prefix = "") {
    PdfBuilder builder(std::string(prefix) + std::string(HEADER));
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .trailer("/Root 1 0 R");
    return builder;
}

// With object 4, a stream whose /Length misses its data: only a lenient load reads it.
PdfBuilder with_wrong_length(std::string_view prefix = "") {
    PdfBuilder builder = minimal(prefix);
    builder.object(4, "<< /Length 99 >>\nstream\nabc\nendstream");
    return builder;
}

// A hexadecimal string with a stray letter: the repairs change it, so a repaired copy exists.
constexpr std::string_view STRAY_HEX = "<< /Note <4z> >>";

// Object 4's /Length misses its data, and object 6 lies in an object stream that decodes to
// more than 1000 bytes: the strict load fails on object 4, the lenient one on the decode limit.
std::string over_decode_limit(bool stray_hex) {
    PdfAssembler pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    if (stray_hex) pdf.object(3, STRAY_HEX);
    pdf.object(4, "<< /Length 99 >>\nstream\nabc\nendstream");
    const std::string members = "6 0 << /Pad (" + std::string(5000, 'x') + ") >>";
    pdf.stream(5, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", test::deflate_bytes(members));
    std::vector<XrefRow> rows = {pdf.normal(1), pdf.normal(2), pdf.normal(4), pdf.normal(5),
                                 {6, XrefRow::Type::Compressed, 5, 0}};
    if (stray_hex) rows.push_back(pdf.normal(3));
    pdf.xref_stream(7, rows, "/Size 8 /Root 1 0 R");
    return pdf.bytes();
}

SafetyLimits decode_limit_1000() {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    return limits;
}

struct AttemptCase {
    const char* what;
    std::string bytes;
    // The attempt that reads the document; nothing when every attempt fails.
    std::optional<LoadAttempt> attempt;
    SafetyLimits limits = {};
};

void PrintTo(const AttemptCase& c, std::ostream* out) { *out << c.what; }

std::vector<AttemptCase> attempt_cases() {
    const std::string well_formed = minimal().build();
    const std::string no_startxref = replaced(well_formed, "startxref", "startxrex");
    return {
        // Nothing to repair.
        {"well-formed", well_formed, LoadAttempt::StrictInput},
        {"an object only a lenient load reads", with_wrong_length().build(),
         LoadAttempt::LenientInput},
        {"no startxref: no lenient attempt", no_startxref, std::nullopt},
        {"the lenient load fails too", over_decode_limit(false), std::nullopt, decode_limit_1000()},

        // Bytes before the header.
        {"leading bytes", minimal("garbage\n").build(), LoadAttempt::StrictRepaired},
        {"leading bytes and an object only a lenient load reads",
         with_wrong_length("garbage\n").build(), LoadAttempt::LenientInputAfterLeadingBytes},
        {"leading bytes and nothing else", "junk%PDF-1.7\n", std::nullopt},

        // A repair that breaks a file which needed none: stream data that looks like the end of
        // the stream followed by an unclosed hexadecimal string.
        {"a repair that breaks the file",
         minimal().stream(4, "", "endstream <").build(),
         LoadAttempt::StrictInputAfterRepaired},
        {"a repair and an object only a lenient load reads",
         with_wrong_length().object(5, std::string(STRAY_HEX)).build(),
         LoadAttempt::LenientInputAfterRepaired},
        {"a repair, and the lenient loads fail too", over_decode_limit(true), std::nullopt,
         decode_limit_1000()},
        {"a repair, and no startxref",
         replaced(minimal().object(5, std::string(STRAY_HEX)).build(), "startxref", "startxrex"),
         std::nullopt},
        // No fixture reaches the remaining attempts: the parser answers a repeated strict read
        // of the same bytes alike, reads no input with bytes before its header strictly, and
        // reads leniently whatever a repair would have to mend for it.
    };
}

class LoadAttemptTest : public testing::TestWithParam<AttemptCase> {};

TEST_P(LoadAttemptTest, TakesTheAttemptThatReadsTheDocument) {
    const AttemptCase& c = GetParam();
    auto scan = scan_raw_index(c.bytes, c.limits);
    ASSERT_TRUE(scan.has_value());
    auto load = detail::load_document_attempts(c.bytes, *scan, c.limits);
    if (c.attempt) {
        ASSERT_TRUE(load.has_value()) << load.error().display();
        EXPECT_EQ(static_cast<int>(load->attempt), static_cast<int>(*c.attempt));
        // An attempt on the input views the caller's bytes; one on the repaired copy owns it.
        const bool repaired = *c.attempt == LoadAttempt::StrictRepaired ||
                              *c.attempt == LoadAttempt::LenientRepaired;
        EXPECT_EQ(load->document.buffer().data() == c.bytes.data(), !repaired);
        return;
    }
    // A failure reports the strict read of the input.
    ASSERT_FALSE(load.has_value()) << "attempt " << static_cast<int>(load->attempt);
    pdf::PdfLoadOptions strict;
    strict.max_decoded_size = c.limits.max_decoded_stream_size;
    auto expected = pdf::ParsedDocument::load_from_memory(std::string_view(c.bytes), strict);
    ASSERT_FALSE(expected.has_value());
    EXPECT_TRUE(load.error().is<PdfError::Parse>());
    EXPECT_EQ(load.error().display(), "PDF parser rejected the input: " + expected.error().message());
}

INSTANTIATE_TEST_SUITE_P(Loading, LoadAttemptTest, testing::ValuesIn(attempt_cases()));

// Input exactly at the size limit is scanned (and here refused for its revisions); one byte
// more is refused before the scan.
TEST(Preparation, InputOverTheSizeLimitIsRefusedBeforeScanning) {
    const std::string bytes = minimal().build();
    SafetyLimits limits;
    limits.max_xref_revisions = 0;
    limits.max_input_size = bytes.size();
    auto at_limit = PdfDocument::prepare_for_validation(bytes, limits);
    ASSERT_FALSE(at_limit.has_value());
    EXPECT_TRUE(at_limit.error().is<PdfError::ReferenceDepth>()) << at_limit.error().display();

    limits.max_input_size = bytes.size() - 1;
    const auto check = [&](const Result<ValidationPreparation, PdfError>& prepared) {
        ASSERT_FALSE(prepared.has_value());
        const auto* error = prepared.error().get_if<PdfError::InputTooLarge>();
        ASSERT_NE(error, nullptr) << prepared.error().display();
        EXPECT_EQ(error->actual, bytes.size());
        EXPECT_EQ(error->limit, bytes.size() - 1);
    };
    check(PdfDocument::prepare_for_validation(bytes, limits));
    check(PdfDocument::prepare_for_validation_without_font_summary(bytes, limits));
}

// An object stream of twenty members in a file without cross-reference data: the raw scan
// sees three objects, the lenient load twenty-three.
std::string hidden_objects() {
    PdfAssembler pdf("garbage%PDF-1.7\n");
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::vector<std::pair<std::uint32_t, std::string>> members;
    for (std::uint32_t n = 10; n < 30; ++n) members.emplace_back(n, std::to_string(n));
    pdf.object_stream(3, members);
    return pdf.bytes();
}

struct ObjectLimitCase {
    const char* what;
    std::string bytes;
    std::uint64_t actual;
    // The parser would read the file: the limit is what stops it.
    bool parses;
};

void PrintTo(const ObjectLimitCase& c, std::ostream* out) { *out << c.what; }

class ObjectLimitTest : public testing::TestWithParam<ObjectLimitCase> {};

TEST_P(ObjectLimitTest, TooManyObjectsAreRefused) {
    const ObjectLimitCase& c = GetParam();
    SafetyLimits limits;
    auto unlimited = PdfDocument::prepare_for_validation(c.bytes, limits);
    EXPECT_EQ(unlimited.has_value(), c.parses);

    limits.max_object_count = 10;
    auto prepared = PdfDocument::prepare_for_validation(c.bytes, limits);
    ASSERT_FALSE(prepared.has_value());
    const auto* error = prepared.error().get_if<PdfError::TooManyObjects>();
    ASSERT_NE(error, nullptr) << prepared.error().display();
    EXPECT_EQ(error->actual, c.actual);
    EXPECT_EQ(error->limit, 10u);
    EXPECT_EQ(prepared.error().display(),
              "PDF contains " + std::to_string(c.actual) + " objects, exceeding the 10-object limit");
}

std::vector<ObjectLimitCase> object_limit_cases() {
    PdfBuilder eleven = minimal();
    for (std::uint32_t n = 4; n <= 11; ++n) eleven.object(n, std::to_string(n));
    // Twelve rows in use, all naming the one object written.
    PdfAssembler twelve;
    twelve.object(1, "<< /Type /Catalog >>");
    std::vector<XrefRow> rows;
    for (std::uint32_t n = 1; n <= 12; ++n) rows.push_back({n, XrefRow::Type::Normal, twelve.offset_of(1), 0});
    twelve.table(rows, "/Size 13 /Root 1 0 R");
    return {
        {"eleven object headers, in a file the parser refuses",
         replaced(eleven.build(), "startxref", "startxrex"), 11, false},
        {"a table of twelve objects in use", twelve.bytes(), 12, true},
        {"more objects parsed than scanned", hidden_objects(), 23, true},
    };
}

INSTANTIATE_TEST_SUITE_P(Loading, ObjectLimitTest, testing::ValuesIn(object_limit_cases()));

TEST(Preparation, RawObjectCountIsTheLargerOfHeadersAndDeclaredObjects) {
    RawScanIndex scan;
    scan.object_header_count = 7;
    scan.revisions.resize(2);
    scan.revisions[0].object_count = 5;
    scan.revisions[1].object_count = 5;
    SafetyLimits limits;
    limits.max_object_count = 10;
    EXPECT_TRUE(scan.enforce_object_limit(limits).has_value());
    limits.max_object_count = 9;
    auto refused = scan.enforce_object_limit(limits);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get_if<PdfError::TooManyObjects>()->actual, 10u);

    // The sum saturates.
    scan.revisions[1].object_count = ~std::uint64_t{0};
    limits.max_object_count = ~std::size_t{0} - 1;
    refused = scan.enforce_object_limit(limits);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get_if<PdfError::TooManyObjects>()->actual, ~std::uint64_t{0});
}

TEST(Preparation, WellFormedDocumentGivesItsPagesAndModel) {
    PdfBuilder builder = minimal();
    builder.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .object(4, "<< /Type /Page /Parent 2 0 R >>")
        .object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string bytes = builder.build();
    auto prepared = PdfDocument::prepare_for_validation(bytes, SafetyLimits{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    ASSERT_TRUE(prepared->pages.has_value());
    ASSERT_EQ(prepared->pages->size(), 2u);
    EXPECT_EQ(prepared->pages->at(1).object_id(), (PdfObjectId{4, 0}));
    EXPECT_EQ(prepared->normalized.page_count, 2u);
    EXPECT_EQ(prepared->normalized.object_count, 5u);
    EXPECT_EQ(prepared->normalized.version, "1.7");
    EXPECT_TRUE(prepared->normalized.catalog_present);
    EXPECT_EQ(prepared->normalized.fonts, (FontSummary{1, 0}));
    EXPECT_EQ(prepared->document.object_count(), 5u);
    EXPECT_EQ(prepared->raw_scan.object_header_count, 5u);

    auto quick = PdfDocument::prepare_for_validation_without_font_summary(bytes, SafetyLimits{});
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->normalized.fonts, (FontSummary{0, 0}));
}

TEST(Preparation, WithoutCatalogThePageListIsEmpty) {
    PdfBuilder builder = minimal();
    builder.object(1, "<< /Type /Pages /Kids [3 0 R] >>");
    const std::string bytes = builder.build();
    auto prepared = PdfDocument::prepare_for_validation(bytes, SafetyLimits{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    ASSERT_TRUE(prepared->pages.has_value());
    EXPECT_TRUE(prepared->pages->empty());
    EXPECT_EQ(prepared->normalized.page_count, 0u);
    EXPECT_FALSE(prepared->normalized.catalog_present);
}

TEST(Preparation, PageTreeErrorsEndTheRun) {
    PdfBuilder builder = minimal();
    builder.object(2, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>");
    const std::string bytes = builder.build();
    auto prepared = PdfDocument::prepare_for_validation(bytes, SafetyLimits{});
    ASSERT_FALSE(prepared.has_value());
    EXPECT_TRUE(prepared.error().is<PdfError::ReferenceDepth>()) << prepared.error().display();
}

// A one-page document with an Info title and a metadata stream, encrypted by the qpdf tool.
std::optional<std::string> encrypted_by_qpdf(const std::string& arguments) {
    PdfBuilder builder = minimal();
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>")
        .object(4, "<< /Title (Secret) >>")
        .stream(5, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>")
        .trailer("/Root 1 0 R /Info 4 0 R /ID [<00112233> <44556677>]");
    return test::qpdf_rewrite(builder.build(),
                              "--allow-weak-crypto --encrypt " + arguments + " --");
}

TEST(Preparation, UndecryptableDocumentGivesOnlyTheTrailerFacts) {
    const auto bytes = encrypted_by_qpdf("secret owner 256");
    ASSERT_TRUE(bytes.has_value()) << "qpdf could not be run";
    auto prepared = PdfDocument::prepare_for_validation(*bytes, SafetyLimits{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    EXPECT_TRUE(encryption_status(prepared->document));
    EXPECT_FALSE(prepared->pages.has_value());

    const PdfDocument& model = prepared->normalized;
    EXPECT_TRUE(model.encrypted);
    EXPECT_TRUE(model.encrypted_content_unavailable);
    EXPECT_EQ(model.page_count, 0u);
    EXPECT_TRUE(model.info.values.empty());
    EXPECT_FALSE(model.info_object.has_value());
    EXPECT_FALSE(model.xmp.has_value());
    EXPECT_FALSE(model.xmp_parse_error.has_value());
    EXPECT_FALSE(model.catalog_present);
    EXPECT_FALSE(model.catalog_metadata.present);
    EXPECT_EQ(model.fonts, FontSummary{});
    EXPECT_TRUE(model.catalog_reference.has_value());
    EXPECT_TRUE(model.encryption_dictionary_object.has_value());
    EXPECT_TRUE(model.encryption_permissions.has_value());
    EXPECT_EQ(model.trailer_keys,
              (std::vector<std::string>{"Encrypt", "ID", "Info", "Root", "Size"}));
    ASSERT_TRUE(model.trailer_id.has_value());
    EXPECT_EQ(model.trailer_id->at(0), (std::vector<std::uint8_t>{0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(model.object_count, prepared->document.object_count());
    EXPECT_GT(model.object_count, 0u);
    EXPECT_EQ(model.version, std::string(prepared->document.version()));
}

TEST(Preparation, DecryptedDocumentKeepsItsPermissions) {
    const auto bytes = encrypted_by_qpdf(
        "'' owner 128 --use-aes=n --print=none --modify=none --extract=n --annotate=n --form=n "
        "--assemble=n --accessibility=n");
    ASSERT_TRUE(bytes.has_value()) << "qpdf could not be run";
    auto prepared = PdfDocument::prepare_for_validation(*bytes, SafetyLimits{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    EXPECT_FALSE(encryption_status(prepared->document));
    ASSERT_TRUE(prepared->document.was_encrypted());

    const PdfDocument& model = prepared->normalized;
    EXPECT_TRUE(model.encrypted);
    EXPECT_FALSE(model.encrypted_content_unavailable);
    EXPECT_EQ(model.encryption_permissions, std::optional<std::uint64_t>(std::uint64_t{0} - 3904));
    const auto& dictionary_id = prepared->document.decryption()->dictionary_id;
    ASSERT_TRUE(dictionary_id.has_value());
    EXPECT_EQ(model.encryption_dictionary_object, to_object_id(*dictionary_id));
    ASSERT_TRUE(prepared->pages.has_value());
    EXPECT_EQ(model.page_count, 1u);
    EXPECT_EQ(model.info.values.at("Title"), "Secret");
    EXPECT_TRUE(model.xmp.has_value()) << model.xmp_parse_error.value_or("");
    EXPECT_EQ(std::count(model.trailer_keys.begin(), model.trailer_keys.end(), "Encrypt"), 0);
}

}  // namespace
}  // namespace karvel
