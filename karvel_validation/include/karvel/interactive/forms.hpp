// The interactive-form inspector's findings.
#pragma once

#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel {

struct FormSummary {
    // At most one finding per run.
    std::vector<RuleFailure> invalid_need_appearances;
    std::vector<RuleFailure> widgets_without_appearances;
    std::vector<RuleFailure> widgets_missing_tu_or_alt;
    std::vector<RuleFailure> widgets_not_nested_in_form;
    std::vector<RuleFailure> tu_language_failures;
    // At most one finding per run.
    std::vector<RuleFailure> dynamic_xfa_forms;

    friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

}  // namespace karvel
