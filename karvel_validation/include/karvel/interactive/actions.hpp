// The action inspector's findings: actions, additional actions, outlines, and the file
// specifications and media clips that actions reach.
#pragma once

#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel {

struct ActionSummary {
    std::vector<RuleFailure> invalid_action_types;
    std::vector<RuleFailure> invalid_action_types_pdfa2;
    std::vector<RuleFailure> invalid_named_actions;
    std::vector<RuleFailure> widgets_with_actions;
    std::vector<RuleFailure> widgets_with_additional_actions;
    std::vector<RuleFailure> fields_with_additional_actions;
    std::vector<RuleFailure> catalog_with_additional_actions;
    std::vector<RuleFailure> pages_with_additional_actions;
    // One finding per outline item reached.
    std::vector<RuleFailure> outline_entries;
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    std::vector<RuleFailure> media_clips_missing_ct;
    std::vector<RuleFailure> media_clips_missing_alt;

    friend bool operator==(const ActionSummary&, const ActionSummary&) = default;
};

}  // namespace karvel
