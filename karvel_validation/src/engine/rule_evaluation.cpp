#include "karvel/engine/rule_evaluation.hpp"

#include "karvel/engine/action_rules.hpp"
#include "karvel/engine/annotation_rules.hpp"
#include "karvel/engine/color_rules.hpp"
#include "karvel/engine/form_rules.hpp"
#include "karvel/engine/content_rules.hpp"
#include "karvel/engine/document_feature_rules.hpp"
#include "karvel/engine/document_rules.hpp"
#include "karvel/engine/graphics_rules.hpp"
#include "karvel/engine/font_rules.hpp"
#include "karvel/engine/metadata_consistency.hpp"
#include "karvel/engine/object_limits.hpp"
#include "karvel/engine/output_color_space.hpp"

namespace karvel {
namespace {

constexpr std::string_view MARKED_MESSAGE =
    "the document catalog MarkInfo dictionary must contain boolean /Marked true";

// The failures of one evaluation, and when it ends early.
class Evaluation {
public:
    Evaluation(ValidationMode mode, std::optional<InspectionStage> stage)
        : lazy_(mode == ValidationMode::Lazy), stage_(stage) {}

    // A lazy evaluation ends at the first check point that has a failure.
    bool check_point() const noexcept { return lazy_ && !failures.is_empty(); }
    // A lazy evaluation after `stage` ends once the families of that stage have run.
    bool stops_at(InspectionStage stage) const noexcept { return lazy_ && stage_ == stage; }

    ValidationFailures failures;

private:
    bool lazy_;
    std::optional<InspectionStage> stage_;
};

// ------------------------------------------------------------------------ PDF/A families
//
// The families on the document model and its XMP packet live in document_rules and
// metadata_consistency, those on the document features in document_feature_rules. Families
// that stay empty here wait for the inspectors whose summaries they read: a rule that fires on
// a missing fact must not run before the inspector that records the fact exists, or every
// document would fail it.




// Unicode mappings and values of the glyphs shown.
void validate_unicode_mappings(ValidationProfile, const FontEmbeddingSummary&,
                               ValidationFailures&) {}

// Private-use characters without ActualText, and .notdef glyphs.
void validate_glyphs(ValidationProfile, const FontEmbeddingSummary&, ValidationFailures&) {}

// ---------------------------------------------------------------------- PDF/UA-1 families


// Dynamic XFA, annotations, links, media clips, trap nets, printer marks, page tabs, form
// fields, widgets and form references.
void validate_pdfua_interactive(const FormSummary& forms, const AnnotationSummary& annotations,
                                const XObjectSummary& xobjects, const ActionSummary& actions,
                                ValidationFailures& failures) {
    // The dynamic-XFA row comes before the annotation rows, the widget rows after them, then
    // the form references, then the media clips.
    validate_pdfua_dynamic_xfa(forms, failures);
    validate_pdfua_annotations(annotations, failures);
    validate_pdfua_widgets(forms, failures);
    validate_pdfua_form_reference(xobjects, failures);
    validate_pdfua_media_clips(actions, failures);
}

// ------------------------------------------------------------------------------- paths

void evaluate_pdfa(const PdfDocument& document, const InspectionSummary& summary,
                   ValidationProfile profile, Evaluation& run) {
    ValidationFailures& failures = run.failures;
    const bool part_1 = !profile.is_pdfa_2_or_3();
    const HeaderSummary& header = summary.header;

    validate_encryption(document, failures);
    // Nothing else can be judged of a document whose encrypted content cannot be read.
    if (document.encrypted_content_unavailable) return;
    if (run.check_point()) return;
    validate_header(profile, header, failures);
    if (run.check_point()) return;
    validate_trailer_id(profile, header, document, failures);
    if (run.check_point()) return;
    validate_linearized_trailer_id(profile, header, failures);
    if (run.check_point()) return;
    validate_catalog(document, failures);
    if (run.check_point()) return;
    validate_metadata_structure(document, failures);
    if (run.check_point()) return;
    validate_metadata_filter(document, failures);
    if (run.check_point()) return;
    validate_xmp_parse(document, failures);
    if (run.check_point()) return;
    validate_xmp_model(profile, document, failures);
    if (run.check_point()) return;
    validate_identification_schema(document, failures);
    if (run.check_point()) return;
    validate_identification_values(profile, document, failures);
    if (run.check_point()) return;
    if (part_1) validate_info_consistency(document, failures);
    if (run.check_point()) return;
    if (profile.pdfa_conformance() == 'a') {
        validate_mark_info(summary.document_features, "PDFA1A-TAGGED-DOCUMENT-001",
                           MARKED_MESSAGE, failures);
        validate_structure_tree(summary.document_features, failures);
        validate_pdfa_languages(profile, summary.document_features, summary.content, failures);
    }
    if (run.check_point()) return;
    validate_output_intents(profile, document, failures);
    if (run.check_point() || run.stops_at(InspectionStage::Content)) return;
    validate_color_spaces(profile, summary.icc_based, failures);
    if (run.check_point()) return;
    const std::optional<std::string> output_color_space =
        pdfa_output_color_space(document.output_intents_summary);
    validate_device_color_spaces(output_color_space, summary.icc_based, failures);
    if (run.check_point() || run.stops_at(InspectionStage::IccBased)) return;
    validate_xobjects(profile, summary.xobjects, failures);
    if (run.check_point() || run.stops_at(InspectionStage::XObjects)) return;
    validate_graphics(profile, summary.graphics, summary.content, output_color_space, failures);
    if (run.check_point() || run.stops_at(InspectionStage::Graphics)) return;
    validate_annotations(output_color_space, profile, summary.annotations, failures);
    if (run.check_point() || run.stops_at(InspectionStage::Annotations)) return;
    validate_actions(profile, summary.actions, failures);
    if (run.check_point() || run.stops_at(InspectionStage::Actions)) return;
    validate_forms(summary.forms, failures);
    if (run.check_point() || run.stops_at(InspectionStage::Forms)) return;
    validate_document_features(profile, summary.document_features, summary.actions, failures);
    if (run.check_point() || run.stops_at(InspectionStage::DocumentFeaturesComplete)) return;
    if (!part_1) validate_unicode_names(summary.unicode_names, summary.document_features, failures);
    validate_pdf_specifications(profile, summary.document_features, summary.actions, failures);
    validate_object_limits(profile, summary.object_limits, summary.content, failures);
    validate_stream_safety(profile, summary.stream_safety, summary.content, failures);
    if (run.check_point() || run.stops_at(InspectionStage::StreamSafety) ||
        run.stops_at(InspectionStage::UnicodeNames)) {
        return;
    }
    validate_font_dictionaries(profile, summary.font_embedding, failures);
    validate_unicode_mappings(profile, summary.font_embedding, failures);
    if (run.check_point()) return;
    validate_glyphs(profile, summary.font_embedding, failures);
    validate_font_embedding(summary.font_embedding, failures);
}

void evaluate_pdfua1(const PdfDocument& document, const InspectionSummary& summary,
                     Evaluation& run) {
    ValidationFailures& failures = run.failures;
    const DocumentFeatureSummary& features = summary.document_features;

    // The catalog-level rules, each followed by a check point.
    validate_pdfua_identification_schema(document, failures);
    if (run.check_point()) return;
    validate_pdfua_identification_part(document, failures);
    if (run.check_point()) return;
    validate_pdfua_part_prefix(document, failures);
    if (run.check_point()) return;
    validate_pdfua_amd_prefix(document, failures);
    if (run.check_point()) return;
    validate_pdfua_corr_prefix(document, failures);
    if (run.check_point()) return;
    validate_pdfua_header(summary.header, failures);
    if (run.check_point()) return;
    validate_pdfua_encryption_permissions(document, failures);
    if (run.check_point()) return;
    validate_pdfua_metadata_structure(document, failures);
    if (run.check_point()) return;
    validate_pdfua_metadata_title(document, failures);
    if (run.check_point()) return;
    validate_pdfua_metadata_language(document, features, failures);
    if (run.check_point()) return;
    validate_viewer_preferences(features, failures);
    if (run.check_point()) return;
    validate_mark_info(features, "PDFUA1-TAGGED-DOCUMENT-001", MARKED_MESSAGE, failures);
    if (run.check_point()) return;
    validate_suspects(features, failures);
    if (run.check_point()) return;
    validate_struct_tree_root_presence(
        features, "PDFUA1-STRUCT-TREE-ROOT-001",
        "the document catalog must contain a StructTreeRoot entry describing the logical "
        "structure hierarchy",
        failures);
    if (run.check_point()) return;

    // From here on only the stage stops end the path early.
    validate_pdfua_role_map(features, failures);
    validate_pdfua_structure_tree(features, summary.actions, failures);
    if (run.stops_at(InspectionStage::DocumentFeatures)) return;
    validate_pdfua_content_tagging(summary.content, failures);
    if (run.stops_at(InspectionStage::Content)) return;
    validate_pdfua_languages(features, summary.content, summary.actions, summary.annotations,
                             summary.forms, failures);
    validate_pdfua_interactive(summary.forms, summary.annotations, summary.xobjects,
                               summary.actions, failures);
    if (run.stops_at(InspectionStage::Annotations) || run.stops_at(InspectionStage::Actions) ||
        run.stops_at(InspectionStage::Forms)) {
        return;
    }
    validate_pdfua_fonts(summary.font_embedding, failures);
}

// The prefix of parts 2 and 3; nothing for the profiles whose identifiers are written as they
// are reported.
std::optional<std::string_view> run_prefix(ValidationProfile profile) noexcept {
    switch (profile) {
        case ValidationProfile::PdfA2b: return "PDFA2B";
        case ValidationProfile::PdfA2a: return "PDFA2A";
        case ValidationProfile::PdfA2u: return "PDFA2U";
        case ValidationProfile::PdfA3b: return "PDFA3B";
        case ValidationProfile::PdfA3a: return "PDFA3A";
        case ValidationProfile::PdfA3u: return "PDFA3U";
        case ValidationProfile::PdfA1b:
        case ValidationProfile::PdfA1a:
        case ValidationProfile::PdfUa1: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& summary,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    Evaluation run(mode, stage);
    if (profile == ValidationProfile::PdfUa1) {
        evaluate_pdfua1(document, summary, run);
    } else {
        evaluate_pdfa(document, summary, profile, run);
    }
    return std::move(run.failures);
}

std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id) {
    const std::optional<std::string_view> prefix = run_prefix(profile);
    if (!prefix || !(rule_id.starts_with("PDFA1A-") || rule_id.starts_with("PDFA1B-"))) {
        return std::string(rule_id);
    }
    std::string remapped;
    remapped.reserve(rule_id.size());
    remapped.append(*prefix).append(rule_id.substr(6));
    return remapped;
}

}  // namespace karvel
