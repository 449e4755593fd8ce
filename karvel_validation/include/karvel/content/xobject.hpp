// The image and form XObject inspector's findings.
#pragma once

#include <array>
#include <vector>

#include "karvel/core/findings.hpp"

namespace karvel {

struct XObjectSummary {
    std::vector<RuleFailure> image_alternates;
    std::vector<RuleFailure> image_opi;
    std::vector<RuleFailure> image_interpolate;
    std::vector<RuleFailure> image_bits_per_component;
    std::vector<RuleFailure> image_bits_per_component_pdfa2;
    // JPEG 2000 images, one list per check: channel count, colour specifications, colour
    // method, enumerated colour space, bit depth.
    std::array<std::vector<RuleFailure>, 5> jpeg2000_failures;
    std::vector<RuleFailure> mask_bits_per_component;
    std::vector<RuleFailure> form_opi;
    std::vector<RuleFailure> form_postscript;
    std::vector<RuleFailure> form_reference;
    std::vector<RuleFailure> postscript_xobject;

    friend bool operator==(const XObjectSummary&, const XObjectSummary&) = default;
};

}  // namespace karvel
