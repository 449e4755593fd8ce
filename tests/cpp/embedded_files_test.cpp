// Files carried inside the document: the EmbeddedFiles name tree, /AF associations, embedded-file
// specifications and their streams, and embedded PDF files handed to the validator.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/structure/document_features.hpp"
#include "finding_lines.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"
#include "structure/embedded_files.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;

// There is one demand per PDF/A part and one for PDF/UA-1, and each case picks the demand whose
// rules it exercises.
const FeatureDemand PDFA_1B = FeatureDemand::for_profile(ValidationProfile::PdfA1b);
const FeatureDemand PDFA_2B = FeatureDemand::for_profile(ValidationProfile::PdfA2b);
const FeatureDemand PDFA_3B = FeatureDemand::for_profile(ValidationProfile::PdfA3b);
const FeatureDemand PDFUA_1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);

// Shorthand for PdfBuilder::one_page; inspect below reads the catalog back as object 1.
PdfBuilder document(const std::string& catalog, const std::string& page = "",
                    const std::map<std::uint32_t, std::string>& objects = {}) {
    return PdfBuilder::one_page(catalog, page, objects);
}

// Pairs each summary list with the label that opens its lines in the expected output, as in "EF [5
// 0]: ...".
constexpr test::NamedList<DocumentFeatureSummary> LISTS[] = {
    {"EF", &DocumentFeatureSummary::file_specs_with_embedded_files},
    {"MIME", &DocumentFeatureSummary::embedded_files_with_invalid_mime},
    {"PDF/A", &DocumentFeatureSummary::embedded_files_not_pdfa},
    {"F/UF", &DocumentFeatureSummary::file_specs_missing_f_or_uf},
    {"empty F/UF", &DocumentFeatureSummary::file_specs_missing_or_empty_f_or_uf},
    {"relationship", &DocumentFeatureSummary::file_specs_missing_af_relationship},
    {"associated", &DocumentFeatureSummary::file_specs_not_associated},
};

Lines lines(const DocumentFeatureSummary& summary) {
    return test::summary_lines<DocumentFeatureSummary>(summary, LISTS);
}

// Builds and loads the bytes, collects the pages from catalog object 1, then runs
// document_features::inspect with the caller's limits, demand and validator.
Result<DocumentFeatureSummary, PdfError> inspect(const PdfBuilder& builder, FeatureDemand demand,
                                                 const SafetyLimits& limits = {},
                                                 const EmbeddedPdfValidator& validator = {}) {
    const std::string bytes = builder.build();
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    // EXPECT is used here because an ASSERT cannot sit in a function that returns a value. A
    // failed load is recorded, and an empty summary is returned.
    EXPECT_TRUE(loaded.has_value());
    if (!loaded) return DocumentFeatureSummary{};
    const pdf::ParsedDocument parsed = std::move(loaded).value();
    std::vector<PageEntry> pages;
    if (const pdf::PdfObject* catalog = parsed.object({1, 0});
        catalog != nullptr && catalog->is_dictionary()) {
        // Pages are collected under default limits, so only document_features::inspect meets the
        // limits a test sets. If collection fails, the page list stays empty.
        auto collected = collect_pages(parsed, catalog->dictionary_value(), SafetyLimits{});
        if (collected) pages = std::move(collected).value();
    }
    return document_features::inspect(parsed, pages, limits, demand, validator);
}

// One parameterised row: the document, the profile demand, and every summary line expected, in
// order.
struct FilesCase {
    const char* name;
    PdfBuilder builder;
    FeatureDemand demand;
    Lines expected;
};

// Lets gtest print a row by its name instead of its builder.
void PrintTo(const FilesCase& c, std::ostream* out) { *out << c.name; }

// An embedded-file specification 5 whose /EF /F is stream 6 with `stream` entries.
PdfBuilder with_specification(const std::string& catalog, const std::string& specification,
                              const std::string& stream = "/Subtype /text#2Fplain") {
    // Object 5 is the specification and stream 6 the file. The default /Subtype passes the part 3
    // MIME check, as the AssociatedFromAnAnnotation row shows, whereas /Subtype /text fails it.
    PdfBuilder builder = document(catalog);
    builder.object(5, "<< /Type /Filespec " + specification + " /EF << /F 6 0 R >> >>")
        .stream(6, "/Type /EmbeddedFile " + stream, "hello");
    return builder;
}

std::vector<FilesCase> files_cases() {
    // A name tree whose single pair maps (a) to specification 5.
    const std::string tree = "/Names << /EmbeddedFiles << /Names [(a) 5 0 R] >> >>";
    // Specifications written directly in the tree have no object number, so their lines read [-].
    // In SharedNameTreeNode the kids [7 0 R 7 0 R] walk node 7 twice, which is why the same line
    // is expected twice.
    return {
        {"NameTreeUnderPart1", with_specification(tree, "/F (a)"), PDFA_1B,
         {"EF [5 0]: file specification in the EmbeddedFiles name tree contains an EF entry"}},
        // A direct specification in the tree is judged there, an indirect one by the scan.
        {"DirectSpecificationWithAnEmptyUFUnderPdfUa1",
         document("/Names << /EmbeddedFiles << /Names [(a) << /F (a) /UF () /EF << >> >>] >> "
                  ">>"),
         PDFUA_1,
         {"empty F/UF [-]: embedded-file specification is missing or has an empty /F or /UF"}},
        {"IndirectSpecificationWithAnEmptyUFUnderPdfUa1",
         with_specification(tree, "/F (a) /UF ()"), PDFUA_1,
         {"empty F/UF [5 0]: embedded-file specification is missing or has an empty /F or /UF"}},
        // A node reached along two branches is walked twice.
        {"SharedNameTreeNode",
         document("/Names << /EmbeddedFiles << /Kids [7 0 R 7 0 R] >> >>", "",
                  {{7, "<< /Names [(a) << /EF << >> >>] >>"}}),
         PDFA_1B,
         {"EF [-]: file specification in the EmbeddedFiles name tree contains an EF entry",
          "EF [-]: file specification in the EmbeddedFiles name tree contains an EF entry"}},
        {"SpecificationWithoutUFUnderPart2", with_specification("", "/F (a)"), PDFA_2B,
         {"F/UF [5 0]: embedded-file specification is missing /F or /UF"}},
        // Part 3 asks for a relationship, an association and a MIME type; part 2 does not.
        {"UnassociatedUnderPart3",
         with_specification("/AF [[5 0 R]]", "/F (a) /UF (a)", "/Subtype /text"), PDFA_3B,
         {"MIME [5 0]: embedded-file stream /F has no valid MIME /Subtype",
          "relationship [5 0]: associated-file specification is missing /AFRelationship",
          "associated [5 0]: embedded-file specification is not referenced by an /AF association"}},
        {"AssociatedFromAnAnnotation",
         [] {
             // Object 3 is replaced by a page whose annotation lists specification 5 in /AF, and
             // that reference is what makes the specification associated.
             PdfBuilder b = with_specification("", "/F (a) /UF (a) /AFRelationship /Data");
             b.object(3, "<< /Type /Page /Parent 2 0 R /Annots [<< /AF [5 0 R] >>] >>");
             return b;
         }(),
         PDFA_3B, {}},
        {"MimeTypesAreNotAskedForUnderPart2",
         with_specification("", "/F (a) /UF (a)", "/Subtype /text"), PDFA_2B, {}},
    };
}

// Empty fixture: each row carries everything it needs.
class EmbeddedFiles : public testing::TestWithParam<FilesCase> {};

TEST_P(EmbeddedFiles, ListsExactlyThese) {
    const FilesCase& c = GetParam();
    // Default limits and validator are used, so only the demand varies between rows.
    const auto summary = inspect(c.builder, c.demand);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    // Lines compare as whole ordered vectors, so an extra, missing or reordered finding fails the
    // row.
    EXPECT_EQ(lines(*summary), c.expected);
}

// Rows are named after FilesCase::name, so a failure points at its row.
INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedFiles, testing::ValuesIn(files_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddedFiles, ANameTreeNodeInItsOwnKidsEndsTheRun) {
    // Nodes 7 and 8 list each other as kids, so the walk never reaches a leaf and must stop with
    // ReferenceDepth.
    const auto summary = inspect(document("/Names << /EmbeddedFiles 7 0 R >>", "",
                                          {{7, "<< /Kids [8 0 R] >>"}, {8, "<< /Kids [7 0 R] >>"}}),
                                 PDFA_1B);
    ASSERT_FALSE(summary.has_value());
    EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
}

// A leaf of many pairs reached along many branches costs its pairs each time.
TEST(EmbeddedFiles, NamePairsAreChargedToTheObjectBudget) {
    // Leaf 8 holds fifty pairs, and the root lists it ten times, so the leaf is walked ten times.
    std::string pairs;
    for (int i = 0; i < 50; ++i) pairs += "(n) (v) ";
    std::string kids;
    for (int i = 0; i < 10; ++i) kids += "8 0 R ";
    const PdfBuilder builder = document("/Names << /EmbeddedFiles << /Kids [" + kids + "] >> >>",
                                        "", {{8, "<< /Names [" + pairs + "] >>"}});
    SafetyLimits limits;
    // 500 is less than the ten walks of the leaf need, so the run fails with TooManyObjects.
    limits.max_object_count = 500;
    const auto summary = inspect(builder, PDFA_1B, limits);
    ASSERT_FALSE(summary.has_value());
    EXPECT_TRUE(summary.error().is<PdfError::TooManyObjects>()) << summary.error().display();
    // 1 + 10 * 51 = 511 allows ten walks of 51 each, the 50 pairs plus one, with one more to
    // spare, and the same document then passes.
    limits.max_object_count = 1 + 10 * 51;
    EXPECT_TRUE(inspect(builder, PDFA_1B, limits).has_value());
}

// Embedded data and the validator's answers: what is handed over, and what comes back.
TEST(EmbeddedFiles, OnlyPdfDataIsHandedToTheValidator) {
    std::vector<std::string> handed;
    // Records each byte string it is handed, and judges it valid only when it contains "valid".
    const EmbeddedPdfValidator validator = [&](std::string_view pdf) -> Result<bool, PdfError> {
        handed.emplace_back(pdf);
        return pdf.find("valid") != std::string_view::npos;
    };
    PdfBuilder builder = document("");
    // Specification 5 has a plain-text /F and a Flate-compressed PDF /UF. Specification 8 has a
    // PDF /F that the validator rejects.
    builder.object(5, "<< /F (a) /UF (a) /EF << /F 6 0 R /UF 7 0 R >> >>")
        .stream(6, "", "plain text")
        .stream(7, "/Filter /FlateDecode", test::deflate_bytes("%PDF-1.4 valid"))
        .object(8, "<< /F (b) /UF (b) /EF << /F 9 0 R >> >>")
        .stream(9, "", "%PDF-1.4 broken");
    const auto summary = inspect(builder, PDFA_2B, {}, validator);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    // Both specifications are reported for /F. Specification 5 is reported because its /F is not
    // PDF at all, and 8 because the validator answered false. The valid /UF of 5 does not clear
    // it.
    EXPECT_EQ(lines(*summary),
              (Lines{"PDF/A [5 0]: embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document",
                     "PDF/A [8 0]: embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 "
                     "document"}));
    // Only PDF data was handed over, and stream 7 arrived decoded rather than as compressed bytes.
    // The plain text never reached the validator.
    EXPECT_EQ(handed, (std::vector<std::string>{"%PDF-1.4 valid", "%PDF-1.4 broken"}));

    // Part 3 does not validate embedded files.
    handed.clear();
    ASSERT_TRUE(inspect(builder, PDFA_3B, {}, validator).has_value());
    EXPECT_TRUE(handed.empty());
}

TEST(EmbeddedFiles, LimitsMetWhileJudgingEndTheRun) {
    // This validator always fails, and its error must become the error of the whole run rather
    // than a finding.
    const EmbeddedPdfValidator over_limit = [](std::string_view) -> Result<bool, PdfError> {
        return fail(PdfError::FormInvocationLimit{7});
    };
    PdfBuilder builder = document("");
    // Stream 6 holds ten bytes.
    builder.object(5, "<< /F (a) /UF (a) /EF << /F 6 0 R >> >>").stream(6, "", "%PDF-1.7 x");
    const auto nested = inspect(builder, PDFA_2B, {}, over_limit);
    ASSERT_FALSE(nested.has_value());
    EXPECT_TRUE(nested.error().is<PdfError::FormInvocationLimit>());

    SafetyLimits limits;
    // With a 5-byte decode limit, the ten-byte stream fails to decode before the validator can
    // run. The decode limit is therefore reported, not the validator's FormInvocationLimit.
    limits.max_decoded_stream_size = 5;
    const auto decoded = inspect(builder, PDFA_2B, limits, over_limit);
    ASSERT_FALSE(decoded.has_value());
    const auto* error = decoded.error().get_if<PdfError::ContentDecodeLimit>();
    ASSERT_NE(error, nullptr) << decoded.error().display();
    EXPECT_EQ(error->limit, 5u);
}

TEST(EmbeddedFiles, MimeTypes) {
    // Each valid example has exactly one slash, with text on both sides of it.
    for (const char* valid : {"text/plain", "application/vnd.ms-excel", "image/svg+xml", "A/b_1"}) {
        EXPECT_TRUE(document_features::is_mime_type(valid)) << valid;
    }
    // Each invalid example either lacks a side, has two slashes, contains a space or is empty.
    for (const char* invalid : {"text", "/plain", "text/", "a/b/c", "text/pl ain", ""}) {
        EXPECT_FALSE(document_features::is_mime_type(invalid)) << invalid;
    }
}

}  // namespace
}  // namespace karvel
