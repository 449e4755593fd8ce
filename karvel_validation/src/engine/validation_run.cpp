// The two runs over the input bytes: the full run that reports every failure, and the quick
// run that stops at the first stage whose rules fail.
#include <utility>

#include "engine/allocation_failure.hpp"
#include "engine/embedded_runs.hpp"
#include "karvel/content/content_support.hpp"
#include "karvel/engine/document_rules.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/engine/object_limits.hpp"
#include "karvel/engine/validation.hpp"
#include "karvel/platform/checked_arithmetic.hpp"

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

// The quick runs over the embedded PDF files of one call, at every level. Besides the depth,
// the embedded data they are given is bounded, all levels together, by
// max_total_decoded_content_size: the most decoded content one run may hold. A shared stream
// named by many file specifications is charged each time it is judged.
class EmbeddedRuns {
public:
    explicit EmbeddedRuns(const SafetyLimits& limits) noexcept : limits_(limits) {}
    EmbeddedRuns(const EmbeddedRuns&) = delete;
    EmbeddedRuns& operator=(const EmbeddedRuns&) = delete;

    // Judges the files embedded in a document at `level` (0: the caller's document).
    EmbeddedPdfValidator validator_below(std::size_t level) {
        return [this, level](std::string_view pdf) { return judge(pdf, level + 1); };
    }

private:
    Result<bool, PdfError> judge(std::string_view pdf, std::size_t level);

    const SafetyLimits& limits_;
    std::uint64_t judged_bytes_ = 0;
};

Result<ValidationReport, ValidationError> run_full(std::string_view bytes,
                                                   std::optional<ValidationProfile> profile,
                                                   const SafetyLimits& limits,
                                                   ValidationMode mode) {
    KARVEL_TRY_ASSIGN(ValidationPreparation preparation,
                      PdfDocument::prepare_for_validation(bytes, limits));
    KARVEL_TRY_ASSIGN(const ValidationProfile chosen,
                      run_profile(preparation.normalized, profile));
    const InspectionPlan plan = InspectionPlan::for_profile(chosen);
    EmbeddedRuns embedded(limits);
    KARVEL_TRY_ASSIGN(InspectedDocument inspected,
                      into_inspections(std::move(preparation), bytes, limits, plan,
                                       embedded.validator_below(0)));
    return validate_document(std::move(inspected.first), std::move(inspected.second), chosen,
                             mode);
}

Result<ComplianceResult, ValidationError> run_quick_prepared(
    ValidationPreparation prepared, ValidationProfile chosen, std::string_view bytes,
    const SafetyLimits& limits, const EmbeddedPdfValidator& validate_embedded_pdf) {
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
                                                   plan, evaluate, validate_embedded_pdf));

    // A document whose content cannot be decrypted reaches no stage; it has no XMP model
    // either, so the preflight has already answered for it under every profile.
    return ComplianceResult{.profile = chosen, .is_compliant = !stop};
}

Result<ComplianceResult, ValidationError> run_quick(std::string_view bytes,
                                                    std::optional<ValidationProfile> profile,
                                                    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(ValidationPreparation prepared,
                      PdfDocument::prepare_for_validation_without_font_summary(bytes, limits));
    KARVEL_TRY_ASSIGN(const ValidationProfile chosen, run_profile(prepared.normalized, profile));
    EmbeddedRuns embedded(limits);
    return run_quick_prepared(std::move(prepared), chosen, bytes, limits,
                              embedded.validator_below(0));
}

// A safety limit met in a nested run ends the caller's run with it; any other error only makes
// the file not valid under that profile.
Result<bool, PdfError> not_valid_unless_limit(ValidationError error) {
    const auto* pdf = error.get_if<ValidationError::Pdf>();
    if (pdf == nullptr || !pdf->error.is_safety_limit()) return false;
    return fail(std::move(const_cast<ValidationError::Pdf*>(pdf)->error));
}

Result<bool, PdfError> EmbeddedRuns::judge(std::string_view pdf, std::size_t level) {
    if (level > MAX_EMBEDDED_NESTING) return fail(PdfError::ReferenceDepth{MAX_EMBEDDED_NESTING});
    judged_bytes_ = saturating_add<std::uint64_t>(judged_bytes_, pdf.size());
    if (judged_bytes_ > limits_.max_total_decoded_content_size) {
        return fail(PdfError::TotalContentDecodeLimit{limits_.max_total_decoded_content_size});
    }

    auto prepared = PdfDocument::prepare_for_validation_without_font_summary(pdf, limits_);
    if (!prepared) return not_valid_unless_limit(ValidationError(std::move(prepared).error()));
    std::optional<ValidationProfile> declared;
    if (auto found = declared_profile(prepared->normalized)) declared = *found;
    std::optional<ValidationPreparation> preparation(std::move(*prepared));
    for (const ValidationProfile profile : embedded_pdf_profiles(declared)) {
        // Each run consumes its preparation; a second profile loads the file again.
        if (!preparation) {
            auto again = PdfDocument::prepare_for_validation_without_font_summary(pdf, limits_);
            if (!again) return not_valid_unless_limit(ValidationError(std::move(again).error()));
            preparation.emplace(std::move(*again));
        }
        auto result = run_quick_prepared(std::move(*preparation), profile, pdf, limits_,
                                         validator_below(level));
        preparation.reset();
        if (result) {
            if (result->is_compliant) return true;
            continue;
        }
        KARVEL_TRY(not_valid_unless_limit(std::move(result).error()));
    }
    return false;
}

}  // namespace

std::vector<ValidationProfile> embedded_pdf_profiles(std::optional<ValidationProfile> declared) {
    if (declared && (declared->pdfa_part() == 1 || declared->pdfa_part() == 2)) return {*declared};
    return {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b};
}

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
