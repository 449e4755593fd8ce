// The two runs over the input bytes: the full run that reports every failure, and the quick
// run that stops at the first stage whose rules fail.
#include <algorithm>
#include <utility>

#include "engine/allocation_failure.hpp"
#include "karvel/content/content_support.hpp"
#include "karvel/engine/document_rules.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/engine/object_limits.hpp"
#include "karvel/engine/validation.hpp"
#include "karvel/xmp/dates.hpp"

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

bool is_single_integer(const std::vector<std::string>& values, std::int32_t expected) {
    return values.size() == 1 && xmp_integer_value(values.front()) == expected;
}

bool has_pdfua_preflight_failure(const PdfDocument& document, const HeaderSummary& header) {
    if (!document.xmp || !document.xmp->pdfua_identification_present) return true;
    const XmpMetadata& xmp = *document.xmp;
    if (!is_single_integer(xmp.pdfua_parts, 1)) return true;
    const auto& prefix_tests = xmp.pdfua_identification_prefix_failed_tests;
    if (prefix_tests.contains(3) || prefix_tests.contains(4) || prefix_tests.contains(5)) {
        return true;
    }
    // Assistive technology must be allowed to extract the content (permission bit 10).
    if (document.encrypted &&
        (!document.encryption_permissions || (*document.encryption_permissions & 0x200) == 0)) {
        return true;
    }
    if (!header.has_valid_pdfa23_header) return true;
    return !document.catalog_metadata.is_valid() || !xmp.dc_title_present;
}

bool accepts_conformance(ValidationProfile profile, char letter) {
    switch (profile) {
        case ValidationProfile::PdfA1b: return letter == 'A' || letter == 'B';
        case ValidationProfile::PdfA1a:
        case ValidationProfile::PdfA2a:
        case ValidationProfile::PdfA3a: return letter == 'A';
        case ValidationProfile::PdfA2b:
        case ValidationProfile::PdfA3b: return letter == 'B';
        case ValidationProfile::PdfA2u:
        case ValidationProfile::PdfA3u: return letter == 'U';
        case ValidationProfile::PdfUa1: return false;
    }
    return false;
}

bool has_pdfa_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                                ValidationProfile profile) {
    const std::uint8_t part = *profile.pdfa_part();
    ValidationFailures found;
    validate_header(profile, header, found);
    validate_trailer_id(profile, header, document, found);
    validate_linearized_trailer_id(profile, header, found);
    if (!found.is_empty()) return true;

    if (document.encrypted || !document.catalog_present) return true;
    if (!document.catalog_metadata.is_valid() || document.catalog_metadata.has_filter ||
        document.xmp_parse_error || !document.xmp) {
        return true;
    }
    const XmpMetadata& xmp = *document.xmp;
    if (!xmp.pdfa_identification_present || xmp.packet_header_has_bytes ||
        xmp.packet_header_has_encoding) {
        return true;
    }
    if (part != 1 && !xmp.actual_encoding_is_utf8) return true;
    if (!xmp.invalid_predefined_xmp_properties.empty() ||
        !xmp.invalid_predefined_xmp_value_types.empty() ||
        !xmp.undefined_extension_xmp_properties.empty() ||
        !xmp.invalid_extension_xmp_value_types.empty() ||
        !xmp.extension_schema_failed_tests.empty()) {
        return true;
    }
    // Part 1 tolerates the failure of test 7 alone.
    const auto& prefix_tests = xmp.identification_prefix_failed_tests;
    const bool prefix_failed =
        part == 1 ? std::any_of(prefix_tests.begin(), prefix_tests.end(),
                                [](std::uint8_t test) { return test != 7; })
                  : !prefix_tests.empty();
    if (prefix_failed) return true;
    if (!is_single_integer(xmp.pdfa_parts, part)) return true;
    return xmp.pdfa_conformances.size() != 1 || xmp.pdfa_conformances.front().size() != 1 ||
           !accepts_conformance(profile, xmp.pdfa_conformances.front().front());
}

// A cheap look at the document model and the header that already shows non-conformance.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                           ValidationProfile profile) {
    if (profile == ValidationProfile::PdfUa1) return has_pdfua_preflight_failure(document, header);
    return has_pdfa_preflight_failure(document, header, profile);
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
