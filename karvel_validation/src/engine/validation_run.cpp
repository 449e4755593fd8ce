// The two runs over the input bytes: the full run that reports every failure, and the quick
// run that stops at the first stage whose rules fail.
#include <utility>

#include "engine/allocation_failure.hpp"
#include "karvel/content/content_support.hpp"
#include "karvel/engine/document_rules.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/engine/object_limits.hpp"
#include "karvel/engine/validation.hpp"

namespace karvel {
namespace {

Result<ValidationProfile, ValidationError> run_profile(
    const PdfDocument& document, std::optional<ValidationProfile> profile) {
    if (profile) return *profile;
    return declared_profile(document);
}

ValidationReport validate_document(PdfDocument document, InspectionSummary summary,
                                   ValidationProfile profile, ValidationMode mode) {
    ValidationFailures failures =
        collect_validation_failures(document, summary, profile, mode, std::nullopt);
    for (ValidationFailure& failure : failures.entries) {
        failure.rule_id = remap_local_rule_id(profile, failure.rule_id);
    }
    return ValidationReport::assemble(profile, std::move(document), std::move(failures.entries),
                                      failures.failed_checks);
}

// A cheap look that already shows non-conformance: the document-level rules of the profile
// that read only the document model and the header.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                           ValidationProfile profile) {
    ValidationFailures found;
    if (profile == ValidationProfile::PdfUa1) {
        validate_pdfua_identification_schema(document, found);
        validate_pdfua_identification_part(document, found);
        validate_pdfua_part_prefix(document, found);
        validate_pdfua_amd_prefix(document, found);
        validate_pdfua_corr_prefix(document, found);
        validate_pdfua_encryption_permissions(document, found);
        validate_pdfua_header(header, found);
        validate_pdfua_metadata_structure(document, found);
        validate_pdfua_metadata_title(document, found);
        return !found.is_empty();
    }
    validate_header(profile, header, found);
    validate_trailer_id(profile, header, document, found);
    validate_linearized_trailer_id(profile, header, found);
    validate_encryption(document, found);
    validate_catalog(document, found);
    validate_metadata_structure(document, found);
    validate_metadata_filter(document, found);
    validate_xmp_parse(document, found);
    validate_xmp_model(profile, document, found);
    validate_identification_schema(document, found);
    validate_identification_values(profile, document, found);
    return !found.is_empty();
}

bool evaluates_after(ValidationProfile profile, InspectionStage stage) {
    if (profile != ValidationProfile::PdfUa1) return stage != InspectionStage::DocumentFeatures;
    switch (stage) {
        case InspectionStage::DocumentFeatures:
        case InspectionStage::Content:
        case InspectionStage::Annotations:
        case InspectionStage::Actions:
        case InspectionStage::Forms:
        case InspectionStage::Complete: return true;
        default: return false;
    }
}

Result<ValidationReport, ValidationError> run_full(std::string_view bytes,
                                                   std::optional<ValidationProfile> profile,
                                                   const SafetyLimits& limits,
                                                   ValidationMode mode) {
    KARVEL_TRY_ASSIGN(ValidationPreparation preparation,
                      PdfDocument::prepare_for_validation(bytes, limits));
    KARVEL_TRY_ASSIGN(const ValidationProfile chosen,
                      run_profile(preparation.normalized, profile));
    const InspectionPlan plan = InspectionPlan::for_profile(chosen);
    KARVEL_TRY_ASSIGN(InspectedDocument inspected,
                      into_inspections(std::move(preparation), bytes, limits, plan));
    return validate_document(std::move(inspected.first), std::move(inspected.second), chosen,
                             mode);
}

Result<ComplianceResult, ValidationError> run_quick(std::string_view bytes,
                                                    std::optional<ValidationProfile> profile,
                                                    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(ValidationPreparation prepared,
                      PdfDocument::prepare_for_validation_without_font_summary(bytes, limits));
    KARVEL_TRY_ASSIGN(const ValidationProfile chosen, run_profile(prepared.normalized, profile));
    auto [preparation, syntax] = ValidationPreparation::with_syntax(std::move(prepared), bytes,
                                                                    limits);

    if (has_preflight_failure(preparation.normalized, syntax.header, chosen)) {
        // The answer is already no, but a content stream over a decoded-size limit must still
        // end the run as the error it is.
        if (preparation.pages) {
            KARVEL_TRY(content_support::check_content_limits(preparation.document,
                                                             *preparation.pages, limits));
        }
        return ComplianceResult{.profile = chosen, .is_compliant = false};
    }

    bool stop = false;
    const InspectionStageCallback evaluate =
        [&](InspectionStage stage, const PdfDocument& document,
            const InspectionSummary& summary) -> Result<bool, PdfError> {
        if (!evaluates_after(chosen, stage)) return stop;
        stop = !collect_validation_failures(document, summary, chosen, ValidationMode::Lazy, stage)
                    .is_empty();
        return stop;
    };
    const InspectionPlan plan = InspectionPlan::for_profile(chosen);
    KARVEL_TRY(into_inspections_with_syntax_staged(std::move(preparation), bytes, limits, syntax,
                                                   plan, evaluate));

    // A document whose content cannot be decrypted reaches no stage; it has no XMP model
    // either, so the preflight has already answered for it under every profile.
    return ComplianceResult{.profile = chosen, .is_compliant = !stop};
}

}  // namespace

Result<ValidationReport, ValidationError> validate_bytes_with_mode(
    std::string_view bytes, std::optional<ValidationProfile> profile,
    const SafetyLimits& limits, ValidationMode mode) {
    return detail::or_allocation_error([&] { return run_full(bytes, profile, limits, mode); });
}

Result<ComplianceResult, ValidationError> validate_bytes_lazy(
    std::string_view bytes, std::optional<ValidationProfile> profile,
    const SafetyLimits& limits) {
    return detail::or_allocation_error([&] { return run_quick(bytes, profile, limits); });
}

}  // namespace karvel
