// The rules on colour: the document's output intents and their profiles, the ICC-based and
// DeviceN findings of the colour-space inspector, and the device colour spaces in use against
// the PDF/A output colour space. Each family only appends to the run's failures; the
// dispatcher decides when each runs.
#pragma once

#include <optional>
#include <string>

#include "karvel/content/icc_based.hpp"
#include "karvel/document/model.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

// Output profiles that fail the part's output-intent test or have no header (one failure for
// them all), intents naming different indirect profiles, and (parts 2 and 3) a PDF/X intent
// with /DestOutputProfileRef.
void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures);

// ICC profiles of colour spaces in use, their /N, DeviceN components and (parts 2 and 3)
// colorants, and Separation consistency.
void validate_color_spaces(ValidationProfile profile, const IccBasedSummary& colors,
                           ValidationFailures& failures);

// DeviceRGB, DeviceCMYK and DeviceGray in use without a matching output colour space.
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& colors, ValidationFailures& failures);

}  // namespace karvel
