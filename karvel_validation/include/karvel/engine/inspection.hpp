// The inspection plan of a run (what each inspector must gather), the stages of the staged
// inspection run, and the summary that collects every inspector's record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "karvel/content/content_support.hpp"
#include "karvel/content/graphics.hpp"
#include "karvel/content/icc_based.hpp"
#include "karvel/content/xobject.hpp"
#include "karvel/document/inspection_need.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/document/unicode_names.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/fonts/font_embedding.hpp"
#include "karvel/interactive/actions.hpp"
#include "karvel/interactive/annotations.hpp"
#include "karvel/interactive/forms.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {

// The inspection step that has just completed. The numbers are what the rule evaluation and the
// quick driver's stop rule test; the run reaches the stages in INSPECTION_STAGE_RUN_ORDER.
enum class InspectionStage : std::uint8_t {
    DocumentFeatures = 0,
    Content = 1,
    IccBased = 2,
    XObjects = 3,
    Graphics = 4,
    Annotations = 5,
    Actions = 6,
    Forms = 7,
    // Evaluation point after the interactive features; no inspector of its own.
    DocumentFeaturesComplete = 8,
    StreamSafety = 9,
    UnicodeNames = 10,
    // Fonts; every inspector has run.
    Complete = 11,
};

// Actions and forms run before annotations.
inline constexpr std::array<InspectionStage, 12> INSPECTION_STAGE_RUN_ORDER = {
    InspectionStage::DocumentFeatures,
    InspectionStage::Content,
    InspectionStage::IccBased,
    InspectionStage::XObjects,
    InspectionStage::Graphics,
    InspectionStage::Actions,
    InspectionStage::Forms,
    InspectionStage::Annotations,
    InspectionStage::DocumentFeaturesComplete,
    InspectionStage::StreamSafety,
    InspectionStage::UnicodeNames,
    InspectionStage::Complete,
};

struct InspectionPlan {
    FeatureDemand document_features;
    InspectionNeed font_details = InspectionNeed::Unknown;
    InspectionNeed xobjects = InspectionNeed::Unknown;
    InspectionNeed annotations = InspectionNeed::Unknown;
    InspectionNeed forms = InspectionNeed::Unknown;
    InspectionNeed actions = InspectionNeed::Unknown;
    InspectionNeed unicode_names = InspectionNeed::Unknown;

    static InspectionPlan for_profile(ValidationProfile profile) noexcept;

    // Settles the five needs that depend on what the content pass found; the demand and
    // unicode_names are kept as they are.
    InspectionPlan after_content_discovery(std::optional<bool> fonts,
                                           std::optional<bool> xobjects,
                                           std::optional<bool> annotations,
                                           std::optional<bool> forms,
                                           std::optional<bool> actions) const noexcept;

    // Unknown becomes Required when the fact holds and NotApplicable when it does not; a decided
    // need, and an Unknown without a fact, stay as they are.
    static InspectionNeed after_fact(InspectionNeed need, std::optional<bool> fact) noexcept;

    friend bool operator==(const InspectionPlan&, const InspectionPlan&) = default;
};

// One run's findings. A field whose stage the run did not come to keeps its default.
struct InspectionSummary {
    // A copy of the syntax summary's header.
    HeaderSummary header;
    ContentExecutionSummary content;
    FontEmbeddingSummary font_embedding;
    IccBasedSummary icc_based;
    XObjectSummary xobjects;
    GraphicsSummary graphics;
    AnnotationSummary annotations;
    ActionSummary actions;
    FormSummary forms;
    DocumentFeatureSummary document_features;
    // A copy of the syntax summary's implementation-limit findings.
    ObjectLimitsSummary object_limits;
    StreamSafetySummary stream_safety;
    UnicodeNameSummary unicode_names;

    friend bool operator==(const InspectionSummary&, const InspectionSummary&) = default;
};

// Told each stage as it completes, with the document and the summary so far; true stops the
// run there, and an error ends it.
using InspectionStageCallback = std::function<Result<bool, PdfError>(
    InspectionStage, const PdfDocument&, const InspectionSummary&)>;

// The normalised document and the findings of the run over it.
using InspectedDocument = std::pair<PdfDocument, InspectionSummary>;

// The staged run over a prepared document (consumed): the syntax inspection, then every
// inspector in the order of INSPECTION_STAGE_RUN_ORDER, without stopping. `bytes` are the input
// the preparation was made from. Embedded PDF files are judged by `validate_embedded_pdf`.
Result<InspectedDocument, PdfError> into_inspections(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const InspectionPlan& plan, const EmbeddedPdfValidator& validate_embedded_pdf = {});

// As into_inspections, with the syntax summary already made.
Result<InspectedDocument, PdfError> into_inspections_with_syntax(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan,
    const EmbeddedPdfValidator& validate_embedded_pdf = {});

// The staged run, calling `on_stage` after each stage; a stop leaves every later field of the
// summary at its default. A document whose encrypted content cannot be read gets only the
// header facts: no inspector runs and `on_stage` is never called.
Result<InspectedDocument, PdfError> into_inspections_with_syntax_staged(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan,
    const InspectionStageCallback& on_stage,
    const EmbeddedPdfValidator& validate_embedded_pdf = {});

}  // namespace karvel
