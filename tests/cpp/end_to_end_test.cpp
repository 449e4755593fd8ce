// Whole runs from input bytes to report: one row per fixture and profile, with every rule the
// report must name, in report order.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/validation.hpp"
#include "pdf_builder.hpp"
#include "qpdf_rewrite.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

constexpr const char* TRAILER_ID =
    "/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";

// A one-page document declaring PDF/A part `part`, conformance `conformance`, with a
// metadata stream and a trailer ID: what PDF/A asks of the document level.
PdfBuilder pdfa_document(const std::string& header, int part, char conformance) {
    PdfBuilder builder(header);
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>")
        .stream(4, "/Type /Metadata /Subtype /XML",
                test::xmp_description("<pdfaid:part>" + std::to_string(part) +
                                      "</pdfaid:part><pdfaid:conformance>" + conformance +
                                      "</pdfaid:conformance>"))
        .trailer(std::string("/Root 1 0 R ") + TRAILER_ID);
    return builder;
}

const std::string PDF_14 = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
const std::string PDF_17 = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

std::string conforming_pdfa_1b() { return pdfa_document(PDF_14, 1, 'B').build(); }

std::string pdf_20_declaring_2b() {
    return pdfa_document("%PDF-2.0\n%\xE2\xE3\xCF\xD3\n", 2, 'B').build();
}

std::string without_metadata() {
    return PdfBuilder::minimal().trailer(std::string("/Root 1 0 R ") + TRAILER_ID).build();
}

// A page whose content stream decodes to `size` bytes.
PdfBuilder with_content(PdfBuilder builder, std::size_t size) {
    builder.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> "
                      "/Contents 7 0 R >>")
        .stream(7, "", std::string(size, ' '));
    return builder;
}

// Three arrays one element longer than PDF/A-1 allows, two of them in one object.
std::string three_oversized_arrays() {
    std::string array = "[";
    for (int i = 0; i < 8192; ++i) array += "0 ";
    array += "]";
    return pdfa_document(PDF_14, 1, 'B')
        .object(5, "<< /A " + array + " /B " + array + " >>")
        .object(6, array)
        .build();
}

// The conforming PDF/A-2u document with a user password, written by qpdf.
std::optional<std::string> encrypted_with_user_password() {
    return test::qpdf_rewrite(pdfa_document(PDF_17, 2, 'U').build(),
                              "--encrypt user owner 128 --use-aes=y --");
}

struct ExpectedFailure {
    std::string rule_id;
    // Checked when given.
    std::optional<std::string> message;
    std::optional<PdfObjectId> object_id;
};

struct EndToEndCase {
    const char* name;
    std::function<std::optional<std::string>()> fixture;
    ValidationProfile profile;
    std::vector<ExpectedFailure> failures;
    std::uint64_t failed_checks;
};

void PrintTo(const EndToEndCase& c, std::ostream* out) { *out << c.name; }

const std::vector<EndToEndCase>& end_to_end_cases() {
    static const std::vector<EndToEndCase> cases = {
        {"ConformingPdfA1b", conforming_pdfa_1b, ValidationProfile::PdfA1b, {}, 0},
        {"Pdf20HeaderUnderPart2",
         pdf_20_declaring_2b,
         ValidationProfile::PdfA2b,
         {{"PDFA2B-HEADER-001", "the file must start with a PDF header in the form %PDF-n.m"}},
         1},
        // Part 1 accepts any version number; only the declared part is wrong.
        {"Pdf20HeaderUnderPart1",
         pdf_20_declaring_2b,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ID-PART-001",
           "XMP declares PDF/A part values [\"2\"], expected exactly one value 1",
           PdfObjectId{4, 0}}},
         1},
        // Only the encryption rule can judge a document whose objects cannot be read.
        {"UndecryptableUnderPdfA2u",
         encrypted_with_user_password,
         ValidationProfile::PdfA2u,
         {{"PDFA2U-ENCRYPTION-001", "PDF/A-1b does not permit encryption"}},
         1},
        {"NoMetadataUnderPdfA1b",
         without_metadata,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema"},
          {"PDFA1B-METADATA-STRUCTURE-001",
           "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML"}},
         2},
        {"NoMetadataUnderPdfUa1",
         without_metadata,
         ValidationProfile::PdfUa1,
         {{"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration"},
          {"PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema"},
          {"PDFUA1-METADATA-STRUCTURE-001",
           "the document catalog Metadata entry must resolve to a stream with /Type /Metadata "
           "and /Subtype /XML"},
          {"PDFUA1-METADATA-TITLE-001",
           "the catalog Metadata stream must contain a dc:title entry"}},
         4},
        // One failure for the rule, no object id (two objects), one failed check per array.
        {"ThreeOversizedArraysInTwoObjects",
         three_oversized_arrays,
         ValidationProfile::PdfA1b,
         {{"PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit"}},
         3},
    };
    return cases;
}

class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEnd, ReportsExactlyTheseRules) {
    const EndToEndCase& c = GetParam();
    const std::optional<std::string> bytes = c.fixture();
    if (!bytes) GTEST_SKIP() << "fixture could not be made";
    const auto report = validate_bytes_with_mode(*bytes, c.profile, SafetyLimits{},
                                                 ValidationMode::Exhaustive);
    ASSERT_TRUE(report.has_value()) << report.error().display();
    std::string actual;
    for (const ValidationFailure& failure : report->failures()) actual += failure.display() + "\n";
    ASSERT_EQ(report->failures().size(), c.failures.size()) << actual;
    for (std::size_t i = 0; i < c.failures.size(); ++i) {
        const ValidationFailure& failure = report->failures()[i];
        const ExpectedFailure& expected = c.failures[i];
        EXPECT_EQ(failure.rule_id, expected.rule_id) << actual;
        if (expected.message) EXPECT_EQ(failure.message, *expected.message);
        EXPECT_EQ(failure.object_id, expected.object_id) << failure.rule_id;
    }
    EXPECT_EQ(report->checks().failed, c.failed_checks) << actual;

    // The counts follow from the failures and the profile's fixed total.
    std::vector<std::string> distinct;
    for (const ExpectedFailure& failure : c.failures) {
        if (distinct.empty() || distinct.back() != failure.rule_id) distinct.push_back(failure.rule_id);
    }
    const std::uint64_t total = implemented_check_count(c.profile);
    EXPECT_EQ(report->rules(), (ValidationCounts{total, total - distinct.size(), distinct.size()}));
    EXPECT_EQ(report->is_compliant(), c.failures.empty());

    // The quick run agrees on the verdict.
    const auto quick = validate_bytes_lazy(*bytes, c.profile, SafetyLimits{});
    ASSERT_TRUE(quick.has_value()) << quick.error().display();
    EXPECT_EQ(quick->is_compliant, c.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, EndToEnd, testing::ValuesIn(end_to_end_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

SafetyLimits decoded_stream_limit(std::uint64_t bytes) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = bytes;
    return limits;
}

struct QuickCase {
    const char* name;
    std::function<std::string()> fixture;
    std::optional<ValidationProfile> profile;
    SafetyLimits limits;
    // Nothing: the run must fail with the error checked by `error_is`.
    std::optional<bool> compliant;
    std::function<bool(const ValidationError&)> error_is;
};

void PrintTo(const QuickCase& c, std::ostream* out) { *out << c.name; }

template <class Variant>
std::function<bool(const ValidationError&)> pdf_error() {
    return [](const ValidationError& error) {
        const auto* pdf = error.get_if<ValidationError::Pdf>();
        return pdf != nullptr && std::holds_alternative<Variant>(pdf->error.variant());
    };
}

const std::vector<QuickCase>& quick_cases() {
    static const std::vector<QuickCase> cases = {
        {"ConformingUnderItsDeclaredProfile", conforming_pdfa_1b, std::nullopt, {}, true, {}},
        // Part 1 conformance B accepts a declared A.
        {"DeclaredLevelAUnderPdfA1b",
         [] { return pdfa_document(PDF_14, 1, 'A').build(); },
         ValidationProfile::PdfA1b, {}, true, {}},
        {"DeclaredLevelAUnderPdfA2b",
         [] { return pdfa_document(PDF_14, 2, 'A').build(); },
         ValidationProfile::PdfA2b, {}, false, {}},
        // Found by the evaluation after the content stage.
        {"OversizedArrays", three_oversized_arrays, ValidationProfile::PdfA1b, {}, false, {}},
        // Already not conforming, yet the content over the limit is still the run's error.
        {"FailedPreflightStillEnforcesContentLimits",
         [] { return with_content(PdfBuilder::minimal().trailer("/Root 1 0 R"), 200).build(); },
         ValidationProfile::PdfA1b, decoded_stream_limit(100), std::nullopt,
         pdf_error<PdfError::ContentDecodeLimit>()},
        {"FailedPreflightWithinContentLimits",
         [] { return with_content(PdfBuilder::minimal().trailer("/Root 1 0 R"), 100).build(); },
         ValidationProfile::PdfA1b, decoded_stream_limit(100), false, {}},
        {"NoProfileAndNoDeclaration", without_metadata, std::nullopt, {}, std::nullopt,
         [](const ValidationError& error) {
             return error.is<ValidationError::MissingProfileDeclaration>();
         }},
    };
    return cases;
}

class QuickRun : public testing::TestWithParam<QuickCase> {};

TEST_P(QuickRun, AnswersOrFails) {
    const QuickCase& c = GetParam();
    const auto result = validate_bytes_lazy(c.fixture(), c.profile, c.limits);
    if (c.compliant) {
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(result->is_compliant, *c.compliant);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(c.error_is(result.error())) << result.error().display();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, QuickRun, testing::ValuesIn(quick_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FullRun, DeclaredProfileAndTheRunsDocumentModel) {
    const auto report = validate_bytes_with_mode(conforming_pdfa_1b(), std::nullopt, SafetyLimits{},
                                                 ValidationMode::Exhaustive);
    ASSERT_TRUE(report.has_value()) << report.error().display();
    EXPECT_EQ(report->profile(), ValidationProfile::PdfA1b);
    EXPECT_EQ(report->document().version, "1.4");
    EXPECT_EQ(report->document().page_count, 1u);
    EXPECT_EQ(report->document().object_count, 4u);

    const auto missing = validate_bytes_with_mode(without_metadata(), std::nullopt, SafetyLimits{},
                                                  ValidationMode::Exhaustive);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is<ValidationError::MissingProfileDeclaration>());
}

}  // namespace
}  // namespace karvel
