// The graphics-state and transparency inspector: the ExtGStates, XObjects and rendering intents
// that content uses, the transparency groups of pages, and halftones anywhere in the document.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct GraphicsSummary {
    std::vector<RuleFailure> transfer_functions;
    std::vector<RuleFailure> transfer_functions_2;
    std::vector<RuleFailure> rendering_intents;
    std::vector<RuleFailure> extgstate_soft_masks;
    std::vector<RuleFailure> xobject_soft_masks;
    std::vector<RuleFailure> transparency_groups;
    // Read by the engine beside pages_with_transparency_missing_cs; no check fills it yet.
    std::vector<RuleFailure> transparency_groups_missing_cs;
    std::vector<RuleFailure> pages_with_transparency_missing_cs;
    std::vector<RuleFailure> blend_modes;
    std::vector<RuleFailure> blend_modes_pdfa2;
    std::vector<RuleFailure> stroke_alpha;
    std::vector<RuleFailure> fill_alpha;
    std::vector<RuleFailure> extgstate_htp;
    std::vector<RuleFailure> halftone_types;
    std::vector<RuleFailure> halftone_names;
    std::vector<RuleFailure> halftone_transfer_functions;

    friend bool operator==(const GraphicsSummary&, const GraphicsSummary&) = default;
};

namespace graphics {

// The four rendering intents of PDF, as exact name bytes.
bool is_standard_rendering_intent(std::string_view name) noexcept;

// Judges what `content` recorded (each ExtGState key once, at its first use; each XObject once),
// the transparency groups of `pages`, and every dictionary object of the document for
// halftones and /HTP. Fails only when a reference chain exceeds the depth bound.
Result<GraphicsSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                          const ContentExecutionSummary& content,
                                          std::span<const PageEntry> pages,
                                          const SafetyLimits& limits);

}  // namespace graphics

}  // namespace karvel
