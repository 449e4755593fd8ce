// The PDF/A output colour space: what device colour and annotation colours are judged against.
#pragma once

#include <optional>
#include <string>

#include "karvel/document/model.hpp"

namespace karvel {

// The colour space of the last GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3 output intent whose
// /DestOutputProfile is a stream, as its profile header writes it (four characters, "RGB "
// with its blank); nothing when that profile has no header or there is no such intent.
std::optional<std::string> pdfa_output_color_space(const OutputIntentsSummary& intents);

}  // namespace karvel
