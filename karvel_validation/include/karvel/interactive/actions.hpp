// The action inspector's findings: actions, additional actions, outlines, and the file
// specifications and media clips that actions reach.
#pragma once

#include <span>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/inspection_need.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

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

namespace actions {

// The actions the document can trigger from the catalog (/OpenAction, /AA), the outline, the
// pages' /AA, the annotations of the pages' /Annots and the form fields' /AA, with their /Next
// chains. Each indirect
// action, annotation, outline item and media clip is examined once, under the first place it
// was reached from. Without a catalog, or when `need` is NotApplicable, the summary is empty.
// Fails with ReferenceDepth on a chain deeper than max_reference_depth and with
// TooManyObjects on an outline of more than max_object_count items.
Result<ActionSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                        std::span<const PageEntry> pages,
                                        const SafetyLimits& limits, InspectionNeed need);

}  // namespace actions

}  // namespace karvel
