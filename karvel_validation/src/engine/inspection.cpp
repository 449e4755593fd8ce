#include "karvel/engine/inspection.hpp"

#include "karvel/content/content_execution.hpp"

#include <span>

#include "karvel/document/parent_tree.hpp"

namespace karvel {

InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) noexcept {
    // The five needs that depend on the document stay open until the content pass; parts 2 and 3
    // require the resource-name check from the start.
    return InspectionPlan{
        .document_features = FeatureDemand::for_profile(profile),
        .font_details = InspectionNeed::Unknown,
        .xobjects = InspectionNeed::Unknown,
        .annotations = InspectionNeed::Unknown,
        .forms = InspectionNeed::Unknown,
        .actions = InspectionNeed::Unknown,
        .unicode_names =
            profile.is_pdfa_2_or_3() ? InspectionNeed::Required : InspectionNeed::Unknown,
    };
}

InspectionNeed InspectionPlan::after_fact(InspectionNeed need, std::optional<bool> fact) noexcept {
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

InspectionPlan InspectionPlan::after_content_discovery(std::optional<bool> fonts,
                                                       std::optional<bool> xobjects,
                                                       std::optional<bool> annotations,
                                                       std::optional<bool> forms,
                                                       std::optional<bool> actions) const noexcept {
    InspectionPlan settled = *this;
    settled.font_details = after_fact(font_details, fonts);
    settled.xobjects = after_fact(this->xobjects, xobjects);
    settled.annotations = after_fact(this->annotations, annotations);
    settled.forms = after_fact(this->forms, forms);
    settled.actions = after_fact(this->actions, actions);
    return settled;
}

}  // namespace karvel

namespace karvel {
namespace {

Result<bool, PdfError> never_stop(InspectionStage, const PdfDocument&, const InspectionSummary&) {
    return false;
}

}  // namespace

Result<InspectedDocument, PdfError> into_inspections(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const InspectionPlan& plan, const EmbeddedPdfValidator& validate_embedded_pdf) {
    auto [prepared, syntax] =
        ValidationPreparation::with_syntax(std::move(preparation), bytes, limits);
    return into_inspections_with_syntax(std::move(prepared), bytes, limits, syntax, plan,
                                        validate_embedded_pdf);
}

Result<InspectedDocument, PdfError> into_inspections_with_syntax(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan,
    const EmbeddedPdfValidator& validate_embedded_pdf) {
    return into_inspections_with_syntax_staged(std::move(preparation), bytes, limits, syntax,
                                               plan, never_stop, validate_embedded_pdf);
}

Result<InspectedDocument, PdfError> into_inspections_with_syntax_staged(
    ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits,
    const SyntaxSummary& syntax, const InspectionPlan& plan,
    const InspectionStageCallback& on_stage, const EmbeddedPdfValidator& validate_embedded_pdf) {
    InspectedDocument result{std::move(preparation.normalized), InspectionSummary{}};
    const PdfDocument& document = result.first;
    InspectionSummary& summary = result.second;
    summary.header = syntax.header;

    // Without readable objects there is nothing to inspect; the rules see the header alone.
    if (document.encrypted_content_unavailable) return result;

    summary.object_limits = syntax.object_limits;
    // Read at most once, by whichever inspector first looks an element up by /StructParent.
    ParentTree parent_tree;
    const std::span<const PageEntry> pages =
        preparation.pages ? std::span<const PageEntry>(*preparation.pages)
                          : std::span<const PageEntry>();

    // Each stage's record is final once its callback has seen it; a stop returns what there is.
#define KARVEL_STAGE_DONE(stage)                                                   \
    do {                                                                           \
        KARVEL_TRY_ASSIGN(const bool stop, on_stage(stage, document, summary));    \
        if (stop) return result;                                                   \
    } while (false)

    KARVEL_TRY_ASSIGN(summary.document_features,
                      document_features::inspect(preparation.document, pages, limits,
                                                 plan.document_features, validate_embedded_pdf));
    KARVEL_STAGE_DONE(InspectionStage::DocumentFeatures);

    // Decoded content streams, kept for the later stages of the run.
    content_support::DecodedStreamCache decoded_streams;
    // The structure walk's (page, MCID) pairs whose element has a language, when the walk
    // gathered them; otherwise no MCID is taken to lack one.
    const content_execution::TaggedTextLanguage* tagged_text_language =
        plan.document_features.contains(FeatureDemand::TAGGED_TEXT_LANGUAGE)
            ? &summary.document_features.tagged_text_language
            : nullptr;
    KARVEL_TRY_ASSIGN(summary.content,
                      content_execution::execute_content(preparation.document, pages,
                                                         decoded_streams, tagged_text_language,
                                                         limits));

    // The needs that depend on what the content pass found; the XObject, interactive and
    // fonts inspectors read them. Until the content pass records annotations and widgets, the
    // annotation and form inspectors find them themselves.
    const bool has_form = summary.document_features.catalog_has_acro_form ||
                          summary.content.has_widget_annotations;
    const InspectionPlan settled = plan.after_content_discovery(
        !summary.content.fonts.empty(), !summary.content.xobjects.empty(), std::nullopt,
        has_form ? std::optional<bool>(true) : std::nullopt,
        summary.document_features.catalog_has_action_candidates ||
            summary.content.has_page_or_annotation_actions);
    KARVEL_STAGE_DONE(InspectionStage::Content);

    KARVEL_TRY_ASSIGN(summary.icc_based,
                      icc_based::inspect(preparation.document, summary.content, limits));
    KARVEL_STAGE_DONE(InspectionStage::IccBased);
    KARVEL_TRY_ASSIGN(summary.xobjects, xobject::inspect(preparation.document, summary.content,
                                                         limits, settled.xobjects));
    KARVEL_STAGE_DONE(InspectionStage::XObjects);
    KARVEL_TRY_ASSIGN(summary.graphics,
                      graphics::inspect(preparation.document, summary.content, pages, limits));
    KARVEL_STAGE_DONE(InspectionStage::Graphics);
    // The settled need knows of page and annotation actions only once the content pass records
    // them; until then the actions of every document are examined.
    KARVEL_TRY_ASSIGN(summary.actions,
                      actions::inspect(preparation.document, pages, limits, plan.actions));
    KARVEL_STAGE_DONE(InspectionStage::Actions);
    KARVEL_TRY_ASSIGN(summary.forms, forms::inspect(preparation.document, pages, limits,
                                                    settled.forms, parent_tree));
    KARVEL_STAGE_DONE(InspectionStage::Forms);
    KARVEL_TRY_ASSIGN(summary.annotations,
                      annotations::inspect(preparation.document, pages,
                                           summary.document_features.catalog_contains_lang,
                                           limits, settled.annotations, parent_tree));
    KARVEL_STAGE_DONE(InspectionStage::Annotations);
    KARVEL_STAGE_DONE(InspectionStage::DocumentFeaturesComplete);

    KARVEL_TRY_ASSIGN(summary.stream_safety,
                      stream_safety::inspect(preparation.document, limits, bytes, syntax,
                                             preparation.raw_scan));
    KARVEL_STAGE_DONE(InspectionStage::StreamSafety);

    KARVEL_TRY_ASSIGN(summary.unicode_names,
                      unicode_names::inspect(preparation.document, pages, limits,
                                             plan.unicode_names));
    KARVEL_STAGE_DONE(InspectionStage::UnicodeNames);

    KARVEL_TRY_ASSIGN(summary.font_embedding,
                      font_embedding::inspect(preparation.document, summary.content, limits,
                                              settled.font_details));
    KARVEL_STAGE_DONE(InspectionStage::Complete);
#undef KARVEL_STAGE_DONE
    return result;
}

}  // namespace karvel
