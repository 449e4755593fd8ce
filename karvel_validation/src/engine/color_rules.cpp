/*
 * Reports output intent and colour space failures. validate_output_intents runs three checks in
 * order: the header of each stream destination profile in a dictionary-based intent, whether the
 * indirect destination profiles are one object, and, for parts 2 and 3, a forbidden
 * /DestOutputProfileRef in a PDF/X intent. validate_color_spaces maps ICC-based and DeviceN
 * findings to rules by part. validate_device_color_spaces compares each device colour space in use
 * against the output colour space.
 */
#include "karvel/engine/color_rules.hpp"

#include <string_view>
#include <vector>

#include "karvel/platform/quoted_text.hpp"

namespace karvel {
namespace {

// A finding on one output profile, under the profile's identity when it is indirect.
struct ProfileFinding {
    // Empty for a direct profile, whose message then names it as "direct profile".
    std::optional<PdfObjectId> profile;
    std::string text;
};

std::vector<ProfileFinding> output_profile_findings(bool part_1,
                                                    const OutputIntentsSummary& intents) {
    std::vector<ProfileFinding> findings;
    for (const OutputIntentSummary& entry : intents.entries) {
        // Intents that are not dictionaries, or whose destination profile is not a stream, give no
        // finding.
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
        std::string text;
        // Three outcomes: a header that conforms for the part gives no finding; a non-conforming
        // header is described, e.g. major 4 minor 2 gives "version 4.2"; with no header, the
        // decode error text is used if present, otherwise the short-profile text.
        if (const auto& header = entry.dest_output_profile_header) {
            const bool conforms = part_1 ? header->conforms_to_pdfa_1_output_intent()
                                         : header->conforms_to_pdfa_2_output_intent();
            if (conforms) continue;
            text = "ICC output profile has class " + header->device_class + ", colour space " +
                   header->color_space + ", and version " + std::to_string(header->version_major) +
                   "." + std::to_string(header->version_minor);
        } else if (entry.dest_output_profile_decode_error) {
            text = *entry.dest_output_profile_decode_error;
        } else {
            text = "ICC output profile is shorter than the 20-byte header prefix required by "
                   "this check";
        }
        findings.push_back({entry.dest_output_profile_id, std::move(text)});
    }
    return findings;
}

void validate_output_intent_profiles(bool part_1, const OutputIntentsSummary& intents,
                                     ValidationFailures& failures) {
    const std::vector<ProfileFinding> findings = output_profile_findings(part_1, intents);
    // No finding means no failure at all for this rule.
    if (findings.empty()) return;
    std::string message;
    // Every finding goes into one message, separated by "; " and prefixed by "number generation: "
    // or "direct profile: ", e.g. "7 0: ...; direct profile: ...".
    for (const ProfileFinding& finding : findings) {
        if (!message.empty()) message += "; ";
        if (finding.profile) {
            message += std::to_string(finding.profile->object_number) + " " +
                       std::to_string(finding.profile->generation) + ": ";
        } else {
            message += "direct profile: ";
        }
        message += finding.text;
    }
    // Only a single finding lends its object to the failure; two or more give none, as does a
    // single direct profile.
    const std::optional<PdfObjectId> object_id =
        findings.size() == 1 ? findings.front().profile : std::nullopt;
    failures.push(failure("PDFA1B-OUTPUTINTENT-001", std::move(message), object_id,
                          FailureCategory::Conformance));
}

void validate_output_intent_identity(const PdfDocument& document, ValidationFailures& failures) {
    // Identity of the first dictionary-based intent that has an indirect destination profile; the
    // others are compared with it.
    std::optional<PdfObjectId> first;
    for (const OutputIntentSummary& entry : document.output_intents_summary.entries) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
        const PdfObjectId id = *entry.dest_output_profile_id;
        if (!first) {
            first = id;
            continue;
        }
        // Example: profiles 5 0, 5 0, 9 0 give one failure naming "5 0 and 9 0"; the return means
        // at most one failure whatever follows.
        if (id == *first) continue;
        failures.push(failure("PDFA1B-OUTPUTINTENT-IDENTITY-001",
                              "output intents reference different indirect destination "
                              "profiles: " +
                                  std::to_string(first->object_number) + " " +
                                  std::to_string(first->generation) + " and " +
                                  std::to_string(id.object_number) + " " +
                                  std::to_string(id.generation),
                              document.catalog_reference, FailureCategory::Conformance));
        return;
    }
}

void validate_pdfx_profile_reference(const PdfDocument& document, ValidationFailures& failures) {
    for (const OutputIntentSummary& entry : document.output_intents_summary.entries) {
        // Only the first PDF/X intent carrying the entry is reported.
        if (entry.subtype != "GTS_PDFX" || !entry.dest_output_profile_ref_present) continue;
        failures.push(failure("PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                              "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef "
                              "entry",
                              document.catalog_reference, FailureCategory::Conformance));
        return;
    }
}

// "Some(\"RGB \")", or "None".
std::string debug_form(const std::optional<std::string>& text) {
    return text ? "Some(" + quoted_text(*text) + ")" : std::string("None");
}

}  // namespace

void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures) {
    // True for every profile that is not PDF/A-2 or 3.
    const bool part_1 = !profile.is_pdfa_2_or_3();
    validate_output_intent_profiles(part_1, document.output_intents_summary, failures);
    validate_output_intent_identity(document, failures);
    if (!part_1) validate_pdfx_profile_reference(document, failures);
}

void validate_color_spaces(ValidationProfile profile, const IccBasedSummary& colors,
                           ValidationFailures& failures) {
    // Location labels handed to aggregate_failures_with_location, one for the profile rules and
    // one for the DeviceN rules.
    constexpr std::string_view PROFILE = "direct profile";
    constexpr std::string_view DEVICEN = "direct DeviceN space";
    const bool part_1 = !profile.is_pdfa_2_or_3();
    aggregate_failures_with_location(part_1 ? colors.failures : colors.failures_pdfa2,
                                     "PDFA1B-ICCBASED-001", PROFILE, failures);
    aggregate_failures_with_location(colors.component_failures, "PDFA1B-ICCBASED-COMPONENTS-001",
                                     PROFILE, failures);
    aggregate_failures_with_location(part_1 ? colors.invalid_devicen_components
                                            : colors.invalid_devicen_components_pdfa2,
                                     "PDFA1B-DEVICEN-COMPONENTS-001", DEVICEN, failures);
    // Colourant and separation-consistency rules apply only when part_1 is false.
    if (part_1) return;
    aggregate_failures_with_location(colors.invalid_devicen_colorants,
                                     "PDFA1B-DEVICEN-COLORANTS-001", DEVICEN, failures);
    aggregate_failures(colors.inconsistent_separations, "PDFA1B-SEPARATION-CONSISTENCY-001",
                       failures);
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& colors, ValidationFailures& failures) {
    // Called with no profile check here; fires when DeviceRGB is used and the output colour space
    // is anything but exactly "RGB ", including absent.
    if (colors.device_rgb_context && output_color_space != "RGB ") {
        failures.push(failure("PDFA1B-DEVICE-RGB-001",
                              "DeviceRGB is selected in " + *colors.device_rgb_context +
                                  ", but the PDF/A-1 output colour space is " +
                                  debug_form(output_color_space),
                              std::nullopt, FailureCategory::Conformance));
    }
    // Likewise fires unless the output colour space is exactly "CMYK".
    if (colors.device_cmyk_context && output_color_space != "CMYK") {
        failures.push(failure("PDFA1B-DEVICE-CMYK-001",
                              "DeviceCMYK is selected in " + *colors.device_cmyk_context +
                                  ", but the PDF/A-1 output colour space is " +
                                  debug_form(output_color_space),
                              std::nullopt, FailureCategory::Conformance));
    }
    // DeviceGray is satisfied by any output colour space and fires only when there is none.
    if (colors.device_gray_context && !output_color_space) {
        failures.push(failure("PDFA1B-DEVICE-GRAY-001",
                              "DeviceGray is selected in " + *colors.device_gray_context +
                                  ", but no PDF/A-1 output colour space is defined",
                              std::nullopt, FailureCategory::Conformance));
    }
}

}  // namespace karvel
