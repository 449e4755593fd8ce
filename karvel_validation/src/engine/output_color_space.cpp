#include "karvel/engine/output_color_space.hpp"

namespace karvel {

namespace {

bool is_pdfa_subtype(const std::optional<std::string>& subtype) {
    return subtype == "GTS_PDFA1" || subtype == "GTS_PDFA2" || subtype == "GTS_PDFA3";
}

}  // namespace

std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> entries) {
    const OutputIntentSummary* deciding = nullptr;
    for (const OutputIntentSummary& entry : entries) {
        if (entry.is_dictionary_based && entry.dest_output_profile_is_stream &&
            is_pdfa_subtype(entry.subtype)) {
            deciding = &entry;
        }
    }
    if (deciding == nullptr || !deciding->dest_output_profile_header) return std::nullopt;
    return deciding->dest_output_profile_header->color_space;
}

}  // namespace karvel
