// The PDF/A output colour space: what device colour, transparency groups and annotation
// colours are judged against.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "karvel/document/model.hpp"

namespace karvel {

// Of the output intents that are dictionaries with a /DestOutputProfile stream and the subtype
// GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3, the last decides: the colour space of its profile header
// ("RGB ", "CMYK", four characters), or nothing when that profile has no header. Nothing when
// there is no such intent.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries);

}  // namespace karvel
