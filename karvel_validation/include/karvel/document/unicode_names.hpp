// The facts of the resource-name inspection: font and colourant names in page resources that
// are not valid UTF-8.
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

struct UnicodeNameSummary {
    // One finding per name, sorted by object id then description, without repeats.
    std::vector<RuleFailure> failures;

    friend bool operator==(const UnicodeNameSummary&, const UnicodeNameSummary&) = default;
};

namespace unicode_names {

// Walks every page's resources (its own or inherited) and everything reachable from them, once
// per indirect object, for /BaseFont names of font dictionaries and the colourants of
// Separation and DeviceN arrays. A finding names the last reference followed to reach the name
// (the page for a name written in place). NotApplicable reads nothing. Fails with
// ReferenceDepth for an object more than max_reference_depth levels below a resources
// dictionary, and with the errors of resolving references and /Parent chains.
Result<UnicodeNameSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                             std::span<const PageEntry> pages,
                                             const SafetyLimits& limits, InspectionNeed need);

}  // namespace unicode_names
}  // namespace karvel
