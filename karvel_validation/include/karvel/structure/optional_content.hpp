// The optional-content configurations of the catalog's /OCProperties: names, /AS entries and
// the coverage of every group by each configuration's /Order.
#pragma once

#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {

// The findings of the configurations, none with an object id. A configuration is named in them
// by its position: /D first, then the usable entries of /Configs.
struct OptionalContentFindings {
    std::vector<RuleFailure> missing_names;
    std::vector<RuleFailure> duplicate_names;
    std::vector<RuleFailure> invalid_orders;
    std::vector<RuleFailure> as_entries;
};

// Names and /AS are always judged; unique names and /Order coverage only under
// FeatureDemand::OPTIONAL_CONTENT_ORDER. Fails only when a reference cannot be resolved within
// max_reference_depth.
Result<OptionalContentFindings, PdfError> inspect_optional_content(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& catalog,
    const SafetyLimits& limits, FeatureDemand demand);

}  // namespace karvel
