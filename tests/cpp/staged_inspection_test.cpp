// The staged inspection run: its order, a stop requested after a stage, and a document whose
// objects cannot be decrypted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/inspection.hpp"
#include "pdf_builder.hpp"
#include "qpdf_rewrite.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

// A stream under LZWDecode (a stream-safety finding), an array over the PDF/A-1 length
// limit (an object-limit finding of the syntax summary), a page too small (a document-feature
// finding) and a font name that is not UTF-8 (a resource-name finding).
std::string document_with_findings() {
    std::string array = "[";
    for (int i = 0; i < 8192; ++i) array += "0 ";
    array += "]";
    return PdfBuilder::minimal()
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2 2] "
                   "/Resources << /Font << /F1 6 0 R >> >> >>")
        .stream(4, "/Filter /LZWDecode", "x")
        .object(5, array)
        .object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /#FF >>")
        .build();
}

struct StagedRun {
    Result<InspectedDocument, PdfError> result;
    SyntaxSummary syntax;
    std::vector<InspectionStage> stages;
};

// The staged run over `bytes`, recording every stage and stopping after `stop_after`.
StagedRun run_staged(const std::string& bytes, std::optional<InspectionStage> stop_after,
                     std::optional<InspectionStage> fail_after = std::nullopt) {
    const SafetyLimits limits;
    auto prepared = PdfDocument::prepare_for_validation(bytes, limits);
    EXPECT_TRUE(prepared.has_value()) << prepared.error().display();
    auto [preparation, syntax] =
        ValidationPreparation::with_syntax(std::move(prepared).value(), bytes, limits);
    std::vector<InspectionStage> stages;
    auto result = into_inspections_with_syntax_staged(
        std::move(preparation), bytes, limits, syntax,
        InspectionPlan::for_profile(ValidationProfile::PdfA1b),
        [&](InspectionStage stage, const PdfDocument&,
            const InspectionSummary&) -> Result<bool, PdfError> {
            stages.push_back(stage);
            if (stage == fail_after) return fail(PdfError(PdfError::UnexpectedObject{"stop"}));
            return stage == stop_after;
        });
    return {std::move(result), std::move(syntax), std::move(stages)};
}

using enum InspectionStage;
using Stages = std::vector<InspectionStage>;

TEST(StagedInspection, RunsEveryStageInRunOrder) {
    const StagedRun run = run_staged(document_with_findings(), std::nullopt);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().display();
    // Actions and forms come before annotations.
    EXPECT_EQ(run.stages, (Stages{DocumentFeatures, Content, IccBased, XObjects, Graphics, Actions,
                                  Forms, Annotations, DocumentFeaturesComplete, StreamSafety,
                                  UnicodeNames, Complete}));
    const InspectionSummary& summary = run.result->second;
    EXPECT_EQ(summary.header, run.syntax.header);
    EXPECT_EQ(summary.object_limits, run.syntax.object_limits);
    EXPECT_EQ(summary.object_limits.oversized_arrays.size(), 1u);
    EXPECT_EQ(summary.stream_safety.lzw_filters, (std::vector<PdfObjectId>{{4, 0}}));
    EXPECT_EQ(run.result->first.page_count, 1u);
    EXPECT_EQ(summary.document_features.catalog_id, (PdfObjectId{1, 0}));
    EXPECT_EQ(summary.document_features.invalid_page_boundaries.size(), 1u);
    // Under PDF/A-1b the resource names are still walked, though no rule reads them.
    EXPECT_EQ(summary.unicode_names.failures,
              (std::vector<RuleFailure>{{PdfObjectId{6, 0},
                                         "a font /BaseFont name is not valid UTF-8"}}));
}

TEST(StagedInspection, StopAfterAStageLeavesLaterSummariesAtTheirDefaults) {
    const StagedRun run = run_staged(document_with_findings(), InspectionStage::Actions);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().display();
    EXPECT_EQ(run.stages,
              (Stages{DocumentFeatures, Content, IccBased, XObjects, Graphics, Actions}));
    const InspectionSummary& summary = run.result->second;
    EXPECT_EQ(summary.object_limits, run.syntax.object_limits);
    EXPECT_EQ(summary.document_features.invalid_page_boundaries.size(), 1u);
    // The LZW filter that the stream-safety stage records is not there.
    EXPECT_EQ(summary.stream_safety, StreamSafetySummary{});
    // Nor the resource-name finding of a later stage.
    EXPECT_EQ(summary.unicode_names, UnicodeNameSummary{});
}

TEST(StagedInspection, CallbackErrorEndsTheRun) {
    const StagedRun run =
        run_staged(document_with_findings(), std::nullopt, InspectionStage::Graphics);
    ASSERT_FALSE(run.result.has_value());
    EXPECT_TRUE(std::holds_alternative<PdfError::UnexpectedObject>(run.result.error().variant()));
    EXPECT_EQ(run.stages.back(), Graphics);
}

TEST(StagedInspection, UndecryptableDocumentGetsOnlyTheHeader) {
    const std::optional<std::string> encrypted =
        test::qpdf_rewrite(document_with_findings(), "--encrypt user owner 128 --use-aes=y --");
    ASSERT_TRUE(encrypted.has_value()) << "qpdf could not be run";
    const StagedRun run = run_staged(*encrypted, std::nullopt);
    ASSERT_TRUE(run.result.has_value()) << run.result.error().display();
    ASSERT_TRUE(run.result->first.encrypted_content_unavailable);
    EXPECT_TRUE(run.stages.empty());
    const InspectionSummary& summary = run.result->second;
    EXPECT_EQ(summary.header, run.syntax.header);
    EXPECT_EQ(summary.object_limits, ObjectLimitsSummary{});
    EXPECT_EQ(summary.stream_safety, StreamSafetySummary{});
}

}  // namespace
}  // namespace karvel
