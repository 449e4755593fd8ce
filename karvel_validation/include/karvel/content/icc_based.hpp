// The colour-space inspector's findings: ICC-based profiles, device, DeviceN and Separation
// colour spaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel {

struct IccBasedSummary {
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> failures_pdfa2;
    std::vector<RuleFailure> component_failures;
    // The first context in which each device colour space is used; the engine compares them
    // with the output intent.
    std::optional<std::string> device_gray_context;
    std::optional<std::string> device_rgb_context;
    std::optional<std::string> device_cmyk_context;
    std::vector<RuleFailure> invalid_devicen_components;
    std::vector<RuleFailure> invalid_devicen_components_pdfa2;
    std::vector<RuleFailure> invalid_devicen_colorants;
    std::vector<RuleFailure> inconsistent_separations;

    friend bool operator==(const IccBasedSummary&, const IccBasedSummary&) = default;
};

}  // namespace karvel
