// The logical structure tree: the RoleMap, the walk down the /K entries from the
// StructTreeRoot, the rules on each structure element, the languages in effect and the marked
// content that has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {

// One of the 49 standard structure types, compared byte for byte.
bool is_standard_structure_type(std::string_view name) noexcept;

// Where the chain of mappings from one RoleMap key ends.
struct RoleChain {
    enum class End : std::uint8_t { Standard, Unmapped, Cycle };
    End end = End::Unmapped;
    // Mappings followed from the key to the name where the chain ends.
    std::uint64_t links = 0;
    // The standard type reached (End::Standard); a view of the program's own table.
    std::string_view standard_type;
};

// The root's /RoleMap, read once per run, with every key's chain followed once so that no
// caller walks a chain again.
struct RoleMapSummary {
    using Mappings = std::map<std::string, std::string, std::less<>>;

    // Each key (raw name bytes) to the name it maps to.
    Mappings mappings;
    // Following the mappings from some key comes back to a name already met.
    bool has_cycle = false;
    // Some standard type maps to another name.
    bool has_standard_remap = false;
    // Each key's chain, stopping at the first standard type.
    std::map<std::string, RoleChain, std::less<>> chains;
};

// Reads a /RoleMap value: at most max_object_count entries in the dictionary's order, those
// whose value resolves to a name. Fails only on a reference chain beyond max_reference_depth.
Result<RoleMapSummary, PdfError> inspect_role_map(const pdf::ParsedDocument& document,
                                                  const pdf::PdfObject& value,
                                                  const SafetyLimits& limits);

// The standard type `source` stands for: itself when standard (even when remapped), else the
// end of its chain when that is standard and reached within `max_steps` lookups; none for an
// unmapped name, a cycle, or a chain too long.
std::optional<std::string_view> resolved_standard_type(std::string_view source,
                                                       const RoleMapSummary& role_map,
                                                       std::size_t max_steps) noexcept;

// Whether `source` may be taken to resolve: false only for a chain that ends, within
// `max_steps` lookups, at a name that is neither standard nor mapped. A cycle is reported by
// the RoleMap's own flag, not here.
bool resolves_to_standard_type(std::string_view source, const RoleMapSummary& role_map,
                               std::size_t max_steps) noexcept;

// A direct structure kid of an element: an entry of its /K that resolves to a dictionary with a
// name /S, with the standard type that name stands for.
struct StructureKid {
    std::optional<std::string_view> standard_type;
    const pdf::PdfDictionary* dictionary = nullptr;
    // The reference the kid was written as, if any.
    std::optional<PdfObjectId> id;
};

// Shows `visit` the direct structure kids of `element` in order, at most max_object_count of
// an array, until it answers true; answers whether it did. MCIDs, marked-content and object
// references and streams are not kids.
Result<bool, PdfError> any_structure_kid(const pdf::ParsedDocument& document,
                                         const pdf::PdfDictionary& element,
                                         const RoleMapSummary& role_map,
                                         const SafetyLimits& limits,
                                         const std::function<bool(const StructureKid&)>& visit);

// 1 to 6 for H1 to H6, else none.
std::optional<std::uint8_t> heading_level(std::optional<std::string_view> standard_type) noexcept;

// Walks the structure tree of `catalog` for the bits of `demand` and fills the structure
// fields of `summary`: the StructTreeRoot and RoleMap facts, the element findings,
// `tagged_text_language`, and the element language and structure-name findings (appended to
// whatever the lists hold). Fails on a /K cycle, a walk deeper than max_reference_depth, more
// /K values than max_object_count, more attribute and class items of Form elements than
// max_object_count, or a reference chain beyond max_reference_depth; the summary is then to be
// discarded.
Result<void, PdfError> inspect_structure_tree(const pdf::ParsedDocument& document,
                                              const pdf::PdfDictionary& catalog,
                                              const SafetyLimits& limits, FeatureDemand demand,
                                              DocumentFeatureSummary& summary);

}  // namespace karvel
