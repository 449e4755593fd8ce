// The PDF/A output colour space: what the device colour spaces in use are judged against.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "karvel/document/model.hpp"

namespace karvel {

// The colour-space text of the profile header ("RGB ", "CMYK", four characters) of the last
// output intent whose subtype is exactly GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3 and whose
// /DestOutputProfile is a stream; nothing when that intent's profile has no header, or when
// there is no such intent.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries);

}  // namespace karvel
