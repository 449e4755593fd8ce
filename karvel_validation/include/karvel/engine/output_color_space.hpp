// The colour space of the document's PDF/A output intent, read once per run and shared by
// the device-colour, graphics and annotation-colour rules.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "karvel/document/model.hpp"

namespace karvel {

// Among the dictionary-based entries whose /DestOutputProfile is a stream and whose subtype
// is exactly GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3, the last one decides: the four-character
// colour space of its profile header (such as "RGB "), or nothing when that profile has no
// readable header. No such entry: nothing.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries);

}  // namespace karvel
