// The image and form XObject inspector: alternates, OPI, interpolation, bits per component,
// explicit masks and the JPEG 2000 header of images; OPI, PostScript and reference XObjects of
// Forms; PostScript XObjects.
#pragma once

#include <array>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/inspection_need.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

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

namespace xobject {

// Judges every XObject that `content` recorded, once each. NotApplicable gives the empty
// summary. Fails when a reference chain exceeds the depth bound, and when the data of a
// JPEG 2000 image exceeds `max_decoded_stream_size` (ContentDecodeLimit) or its other filters
// will not decode (Parse).
Result<XObjectSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                         const ContentExecutionSummary& content,
                                         const SafetyLimits& limits, InspectionNeed need);

}  // namespace xobject

}  // namespace karvel
