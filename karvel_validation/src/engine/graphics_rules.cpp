/*
 * Maps XObject and graphics-state findings to PDF/A rule failures, choosing per profile which
 * findings lists apply. Most rows are member-pointer tables walked by aggregate_rules, so each
 * table's order is the order its failures are pushed; the remaining rows are single aggregate
 * calls placed between the tables. Part 1 and parts 2 and 3 share some rule ids but read different
 * lists, such as the bits-per-component and blend-mode findings. Content-execution findings for
 * operators and inline images are added at the end of validate_graphics in both branches.
 */
#include "karvel/engine/graphics_rules.hpp"

namespace karvel {
namespace {

using XObjectFindings = std::vector<RuleFailure> XObjectSummary::*;
using GraphicsFindings = std::vector<RuleFailure> GraphicsSummary::*;

// Pairs a pointer to a findings-list member of a summary with the rule id its findings are
// reported under.
template <class Findings>
struct AggregatedRule {
    Findings findings;
    std::string_view rule_id;
};

// Takes the table by array reference so N is deduced; rows are aggregated in table order, which
// sets the order of the pushed failures.
template <class Summary, class Findings, std::size_t N>
void aggregate_rules(const AggregatedRule<Findings> (&rules)[N], const Summary& summary,
                     ValidationFailures& failures) {
    for (const AggregatedRule<Findings>& rule : rules) {
        // summary.*rule.findings reads the list that the member pointer names in this particular
        // summary.
        aggregate_failures(summary.*rule.findings, rule.rule_id, failures);
    }
}

// Aggregated before the image bits-per-component row, with XOBJECT_RULES after it, in every
// profile.
constexpr AggregatedRule<XObjectFindings> IMAGE_RULES[] = {
    {&XObjectSummary::image_alternates, "PDFA1B-IMAGE-ALTERNATES-001"},
    {&XObjectSummary::image_opi, "PDFA1B-XOBJECT-OPI-001"},
    {&XObjectSummary::image_interpolate, "PDFA1B-IMAGE-INTERPOLATE-001"},
};

constexpr AggregatedRule<XObjectFindings> XOBJECT_RULES[] = {
    {&XObjectSummary::mask_bits_per_component, "PDFA1B-IMAGE-MASK-BPC-001"},
    {&XObjectSummary::form_reference, "PDFA1B-FORM-REFERENCE-001"},
    {&XObjectSummary::postscript_xobject, "PDFA1B-XOBJECT-POSTSCRIPT-001"},
};

// In the order of XObjectSummary::jpeg2000_failures.
constexpr std::string_view JPEG2000_RULES[] = {
    "PDFA1B-JPEG2000-CHANNELS-001",     "PDFA1B-JPEG2000-COLOR-SPECS-001",
    "PDFA1B-JPEG2000-COLOR-METHOD-001", "PDFA1B-JPEG2000-COLOR-SPACE-001",
    "PDFA1B-JPEG2000-BIT-DEPTH-001",
};

constexpr AggregatedRule<GraphicsFindings> ALL_PARTS_GRAPHICS_RULES[] = {
    {&GraphicsSummary::transfer_functions, "PDFA1B-EXTGSTATE-TR-001"},
    {&GraphicsSummary::transfer_functions_2, "PDFA1B-EXTGSTATE-TR2-001"},
    {&GraphicsSummary::rendering_intents, "PDFA1B-RENDERING-INTENT-001"},
};

// Transparency is forbidden in part 1 alone.
constexpr AggregatedRule<GraphicsFindings> PART_1_TRANSPARENCY_RULES[] = {
    {&GraphicsSummary::extgstate_soft_masks, "PDFA1B-EXTGSTATE-SMASK-001"},
    {&GraphicsSummary::xobject_soft_masks, "PDFA1B-XOBJECT-SMASK-001"},
    {&GraphicsSummary::transparency_groups, "PDFA1B-TRANSPARENCY-GROUP-001"},
    {&GraphicsSummary::blend_modes, "PDFA1B-EXTGSTATE-BLEND-MODE-001"},
    {&GraphicsSummary::stroke_alpha, "PDFA1B-EXTGSTATE-STROKE-ALPHA-001"},
    {&GraphicsSummary::fill_alpha, "PDFA1B-EXTGSTATE-FILL-ALPHA-001"},
};

// Read only for parts 2 and 3.
constexpr AggregatedRule<GraphicsFindings> PARTS_2_3_HALFTONE_RULES[] = {
    {&GraphicsSummary::extgstate_htp, "PDFA1B-EXTGSTATE-HTP-001"},
    {&GraphicsSummary::halftone_types, "PDFA1B-HALFTONE-TYPE-001"},
    {&GraphicsSummary::halftone_names, "PDFA1B-HALFTONE-NAME-001"},
};

// The rows fed by what content execution found: operators beyond PDF 1.4 and inline images.
void validate_content_rows(const ContentExecutionSummary& content, ValidationFailures& failures) {
    // All undefined operators go into one failure with no object id, joined as name and context
    // pairs; entries (A, ctx1) and (B, ctx2) give "...: A: ctx1; B: ctx2".
    if (!content.undefined_operators.empty()) {
        std::string message = "content uses operators not defined by PDF 1.4: ";
        bool first = true;
        for (const auto& [name, context] : content.undefined_operators) {
            if (!first) message.append("; ");
            first = false;
            message.append(name).append(": ").append(context);
        }
        failures.push(failure("PDFA1B-CONTENT-OPERATOR-001", std::move(message), std::nullopt,
                              FailureCategory::Conformance));
    }
    // The context is a single optional string, so this case yields at most one failure.
    if (content.inline_image_lzw_context) {
        failures.push(failure("PDFA1B-INLINE-IMAGE-LZW-001",
                              *content.inline_image_lzw_context +
                                  " declares the forbidden LZW inline-image filter",
                              std::nullopt, FailureCategory::Conformance));
    }
    if (content.inline_image_interpolate_context) {
        // Shares its rule id with the interpolate row of IMAGE_RULES, so image XObjects and inline
        // images report under the same id.
        failures.push(failure("PDFA1B-IMAGE-INTERPOLATE-001",
                              *content.inline_image_interpolate_context +
                                  " sets the forbidden true inline-image interpolation flag",
                              std::nullopt, FailureCategory::Conformance));
    }
}

}  // namespace

void validate_xobjects(ValidationProfile profile, const XObjectSummary& xobjects,
                       ValidationFailures& failures) {
    const bool part_1 = !profile.is_pdfa_2_or_3();
    if (part_1) {
        // Part 1 reports form OPI under the same rule id as image OPI, and form PostScript under
        // its own id.
        aggregate_failures(xobjects.form_opi, "PDFA1B-XOBJECT-OPI-001", failures);
        aggregate_failures(xobjects.form_postscript, "PDFA1B-FORM-POSTSCRIPT-001", failures);
    } else {
        // Parts 2 and 3 fold form OPI and form PostScript findings into one call under the
        // PostScript rule id.
        aggregate_joined(xobjects.form_opi, xobjects.form_postscript, "PDFA1B-FORM-POSTSCRIPT-001",
                         failures);
    }
    aggregate_rules(IMAGE_RULES, xobjects, failures);
    // The rule id stays the same; only the findings list differs by part.
    aggregate_failures(part_1 ? xobjects.image_bits_per_component
                              : xobjects.image_bits_per_component_pdfa2,
                       "PDFA1B-IMAGE-BPC-001", failures);
    aggregate_rules(XOBJECT_RULES, xobjects, failures);
    // Part 1 returns here, so JPEG2000 findings are reported for parts 2 and 3 only.
    if (part_1) return;
    for (std::size_t check = 0; check < xobjects.jpeg2000_failures.size(); ++check) {
        // The index picks both the findings list and the rule id at the same position.
        aggregate_failures(xobjects.jpeg2000_failures[check], JPEG2000_RULES[check], failures);
    }
}

void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures) {
    const bool part_1 = !profile.is_pdfa_2_or_3();
    // Transfer functions and rendering intents are checked for every part.
    aggregate_rules(ALL_PARTS_GRAPHICS_RULES, graphics, failures);
    if (part_1) {
        // Part 1 gets the transparency rows and the content rows, then returns before any of the
        // parts 2 and 3 rows.
        aggregate_rules(PART_1_TRANSPARENCY_RULES, graphics, failures);
        validate_content_rows(content, failures);
        return;
    }
    // Parts 2 and 3 report blend modes under the part 1 rule id but from their own list.
    aggregate_failures(graphics.blend_modes_pdfa2, "PDFA1B-EXTGSTATE-BLEND-MODE-001", failures);
    // An output intent supplies the blending colour space that a group lacks.
    if (!output_color_space) {
        // Groups and pages share one rule id; both lists are reported only when no output colour
        // space was given.
        aggregate_failures(graphics.transparency_groups_missing_cs,
                           "PDFA1B-TRANSPARENCY-GROUP-CS-001", failures);
        aggregate_failures(graphics.pages_with_transparency_missing_cs,
                           "PDFA1B-TRANSPARENCY-GROUP-CS-001", failures);
    }
    aggregate_rules(PARTS_2_3_HALFTONE_RULES, graphics, failures);
    // The overprint, inherited-resource and halftone transfer-function rows are read only here, so
    // part 1 never reports them.
    aggregate_failures(content.icc_cmyk_overprint, "PDFA1B-ICCBased-CMYK-OVERPRINT-001", failures);
    aggregate_failures(content.inherited_resources, "PDFA1B-CONTENT-RESOURCES-001", failures);
    aggregate_failures(graphics.halftone_transfer_functions,
                       "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", failures);
    // Content rows come last in both branches.
    validate_content_rows(content, failures);
}

// Reports the form_reference findings again under a PDF/UA rule id, with no location.
void validate_pdfua_form_reference(const XObjectSummary& xobjects, ValidationFailures& failures) {
    aggregate_failures_with_location(xobjects.form_reference, "PDFUA1-FORM-REFERENCE-001",
                                     std::nullopt, failures);
}

}  // namespace karvel
