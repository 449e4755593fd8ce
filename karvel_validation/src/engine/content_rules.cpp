#include "karvel/engine/content_rules.hpp"

#include <span>
#include <string_view>

namespace karvel {
namespace {

constexpr auto CONFORMANCE = FailureCategory::Conformance;

// The lists whose rules only part 1 has read as empty under parts 2 and 3.
std::span<const RuleFailure> part_1_only(bool part_1, const std::vector<RuleFailure>& findings) {
    if (!part_1) return {};
    return findings;
}

}  // namespace

void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures) {
    const bool part_1 = !profile.is_pdfa_2_or_3();
    aggregate_failures(graphics.transfer_functions, "PDFA1B-EXTGSTATE-TR-001", failures);
    aggregate_failures(graphics.transfer_functions_2, "PDFA1B-EXTGSTATE-TR2-001", failures);
    aggregate_failures(graphics.rendering_intents, "PDFA1B-RENDERING-INTENT-001", failures);
    aggregate_failures(part_1_only(part_1, graphics.extgstate_soft_masks),
                       "PDFA1B-EXTGSTATE-SMASK-001", failures);
    aggregate_failures(part_1_only(part_1, graphics.xobject_soft_masks),
                       "PDFA1B-XOBJECT-SMASK-001", failures);
    aggregate_failures(part_1_only(part_1, graphics.transparency_groups),
                       "PDFA1B-TRANSPARENCY-GROUP-001", failures);
    aggregate_failures(part_1 ? graphics.blend_modes : graphics.blend_modes_pdfa2,
                       "PDFA1B-EXTGSTATE-BLEND-MODE-001", failures);
    aggregate_failures(part_1_only(part_1, graphics.stroke_alpha),
                       "PDFA1B-EXTGSTATE-STROKE-ALPHA-001", failures);
    aggregate_failures(part_1_only(part_1, graphics.fill_alpha),
                       "PDFA1B-EXTGSTATE-FILL-ALPHA-001", failures);
    if (!part_1) {
        if (!output_color_space) {
            aggregate_failures(graphics.transparency_groups_missing_cs,
                               "PDFA1B-TRANSPARENCY-GROUP-CS-001", failures);
            aggregate_failures(graphics.pages_with_transparency_missing_cs,
                               "PDFA1B-TRANSPARENCY-GROUP-CS-001", failures);
        }
        aggregate_failures(graphics.extgstate_htp, "PDFA1B-EXTGSTATE-HTP-001", failures);
        aggregate_failures(graphics.halftone_types, "PDFA1B-HALFTONE-TYPE-001", failures);
        aggregate_failures(graphics.halftone_names, "PDFA1B-HALFTONE-NAME-001", failures);
        aggregate_failures(content.icc_cmyk_overprint, "PDFA1B-ICCBased-CMYK-OVERPRINT-001",
                           failures);
        aggregate_failures(content.inherited_resources, "PDFA1B-CONTENT-RESOURCES-001",
                           failures);
        aggregate_failures(graphics.halftone_transfer_functions,
                           "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", failures);
    }
    if (!content.undefined_operators.empty()) {
        std::string message = "content uses operators not defined by PDF 1.4: ";
        bool first = true;
        for (const auto& [name, context] : content.undefined_operators) {
            if (!first) message.append("; ");
            first = false;
            message.append(name).append(": ").append(context);
        }
        failures.push(failure("PDFA1B-CONTENT-OPERATOR-001", std::move(message), std::nullopt,
                              CONFORMANCE));
    }
    if (content.inline_image_lzw_context) {
        failures.push(failure("PDFA1B-INLINE-IMAGE-LZW-001",
                              *content.inline_image_lzw_context +
                                  " declares the forbidden LZW inline-image filter",
                              std::nullopt, CONFORMANCE));
    }
    if (content.inline_image_interpolate_context) {
        failures.push(failure("PDFA1B-IMAGE-INTERPOLATE-001",
                              *content.inline_image_interpolate_context +
                                  " sets the forbidden true inline-image interpolation flag",
                              std::nullopt, CONFORMANCE));
    }
}

void validate_pdfua_content_tagging(const ContentExecutionSummary& content,
                                    ValidationFailures& failures) {
    aggregate_failures(content.artifacts_inside_tagged_content, "PDFUA1-ARTIFACT-NESTED-001",
                       failures);
    aggregate_failures(content.tagged_content_inside_artifacts,
                       "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", failures);
    aggregate_failures(content.untagged_content, "PDFUA1-CONTENT-TAGGING-001", failures);
    for (const auto& [id, use] : content.form_xobjects) {
        if (!use.contains_mcid || use.references < 2) continue;
        failures.push(failure("PDFUA1-FORM-STRUCTURE-001",
                              "Form XObject (" + std::to_string(id.object_number) + ", " +
                                  std::to_string(id.generation) +
                                  ") contains marked content with MCIDs and is referenced " +
                                  std::to_string(use.references) +
                                  " times; its semantic parent is not unique",
                              id, CONFORMANCE));
    }
}

}  // namespace karvel
