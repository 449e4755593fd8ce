/*
 * Finds the color space named in the ICC profile header of a document's PDF/A output intent. It
 * returns nothing when no intent qualifies or the chosen intent has no parsed header.
 */
#include "karvel/engine/output_color_space.hpp"

namespace karvel {

std::optional<std::string> pdfa_output_color_space(const OutputIntentsSummary& intents) {
    const OutputIntentSummary* chosen = nullptr;
    for (const OutputIntentSummary& intent : intents.entries) {
        if (!intent.is_dictionary_based || !intent.dest_output_profile_is_stream) continue;
        if (intent.subtype == "GTS_PDFA1" || intent.subtype == "GTS_PDFA2" ||
            intent.subtype == "GTS_PDFA3") {
            // Later matches overwrite earlier ones, so the last qualifying intent in the list
            // decides.
            chosen = &intent;
        }
    }
    if (chosen == nullptr || !chosen->dest_output_profile_header) return std::nullopt;
    return chosen->dest_output_profile_header->color_space;
}

}  // namespace karvel
