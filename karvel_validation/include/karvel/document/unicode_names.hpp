// The facts of the resource-name inspection: font and colourant names in page resources that
// are not valid UTF-8.
#pragma once

#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel {

struct UnicodeNameSummary {
    // One finding per name, sorted by object id then description, without repeats.
    std::vector<RuleFailure> failures;

    friend bool operator==(const UnicodeNameSummary&, const UnicodeNameSummary&) = default;
};

}  // namespace karvel
