/*
 * Finds the name of the CMap that a CMap dictionary's /UseCMap entry refers to. Indirect
 * references are resolved no deeper than max_reference_depth. The entry may be a name, or an
 * object accepted by dictionary_based whose /CMapName holds the name. Any other value gives an
 * empty optional, and resolution errors are passed up.
 */
#include "karvel/fonts/embedded_cmaps.hpp"

#include "karvel/document/object_resolution.hpp"

namespace karvel {

Result<std::optional<std::string_view>, PdfError> resolved_cmap_reference_name(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& cmap, const SafetyLimits& limits) {
    const pdf::PdfObject* entry = cmap.get("UseCMap");
    if (entry == nullptr) return std::optional<std::string_view>();
    auto base = resolve_optional(document, *entry, limits.max_reference_depth);
    if (!base) return fail(std::move(base).error());
    // A resolution that succeeds but yields no object is treated the same as an absent entry.
    if (!*base) return std::optional<std::string_view>();
    if (const auto name = object_as_name(**base)) return name;
    if (const pdf::PdfDictionary* dictionary = dictionary_based(**base)) {
        return resolved_name(document, *dictionary, "CMapName", limits.max_reference_depth);
    }
    return std::optional<std::string_view>();
}

}  // namespace karvel
