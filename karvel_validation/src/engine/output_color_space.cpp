#include "karvel/engine/output_color_space.hpp"

#include <ranges>

namespace karvel {

std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries) {
    for (const OutputIntentSummary& entry : entries | std::views::reverse) {
        if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
        if (entry.subtype != "GTS_PDFA1" && entry.subtype != "GTS_PDFA2" &&
            entry.subtype != "GTS_PDFA3") {
            continue;
        }
        if (!entry.dest_output_profile_header) return std::nullopt;
        return entry.dest_output_profile_header->color_space;
    }
    return std::nullopt;
}

}  // namespace karvel
