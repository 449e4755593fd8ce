// The colour-space inspector's findings: ICC-based profiles, device, DeviceN and Separation
// colour spaces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct IccBasedSummary {
    // One finding per profile, in profile-key order: the PDF/A-1 input-profile test (with the
    // undecodable and too-short profiles), the PDF/A-2/3 test, and /N against the data colour
    // space.
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> failures_pdfa2;
    std::vector<RuleFailure> component_failures;
    // The first context in which each device colour space is used; the engine compares them
    // with the output intent.
    std::optional<std::string> device_gray_context;
    std::optional<std::string> device_rgb_context;
    std::optional<std::string> device_cmyk_context;
    // DeviceN spaces over 8 and over 32 components, and those naming a spot colorant their
    // /Colorants lacks: from content without object id, then from the whole document with the
    // id of the object they are written in; sorted and without repeats.
    std::vector<RuleFailure> invalid_devicen_components;
    std::vector<RuleFailure> invalid_devicen_components_pdfa2;
    std::vector<RuleFailure> invalid_devicen_colorants;
    // One per recorded use that meets a colorant name again with another alternate space or
    // tint transform.
    std::vector<RuleFailure> inconsistent_separations;

    friend bool operator==(const IccBasedSummary&, const IccBasedSummary&) = default;
};

namespace icc_based {

// Judges the colour spaces that content execution recorded and every DeviceN array of the
// document. Each ICC profile is decoded (under `max_decoded_stream_size`) and judged once
// however often it is used; a profile over that size is IccDecodeLimit.
Result<IccBasedSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                          const ContentExecutionSummary& execution,
                                          const SafetyLimits& limits);

}  // namespace icc_based

}  // namespace karvel
