// The graphics-state and transparency inspector's findings.
#pragma once

#include <vector>

#include "karvel/core/findings.hpp"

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

}  // namespace karvel
