/*
 * Gathers optional-content findings from the catalog's /OCProperties. The default configuration /D
 * comes first, then each /Configs entry, and messages number the configurations in that order.
 * Each configuration is checked for a nonempty /Name and for /AS. Under OPTIONAL_CONTENT_ORDER,
 * duplicate names are also reported, and so is an /Order that leaves out a group listed by
 * reference in /OCGs. A missing or non-dictionary /OCProperties yields empty findings, and no
 * finding carries an object id.
 */
#include "karvel/structure/optional_content.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// Builds a message around a configuration index. ("configuration ", 2, " contains /AS") gives
// "configuration 2 contains /AS".
std::string numbered(std::string_view before, std::size_t index, std::string_view after) {
    std::string text(before);
    text.append(std::to_string(index)).append(after);
    return text;
}

// The configuration's /Name when it is a string, as text.
Result<std::optional<std::string>, PdfError> configuration_name(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& configuration,
    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                      resolved_entry(document, configuration, "Name", limits.max_reference_depth));
    if (value == nullptr || !value->is_string()) return std::optional<std::string>();
    // The bytes go through utf8_lossy, so a name that is not valid UTF-8 still yields text for the
    // duplicate check.
    return std::optional<std::string>(utf8_lossy(value->string_bytes()));
}

// The ids of the references among `values` and inside the arrays written in them, however
// deeply nested; arrays behind references are not entered.
void collect_object_references(std::span<const pdf::PdfObject> values,
                               std::set<PdfObjectId>& ids) {
    // A stack of spans still to scan. Nested arrays are pushed as they are met, and the order does
    // not matter because the results go into a set.
    std::vector<std::span<const pdf::PdfObject>> open{values};
    while (!open.empty()) {
        const std::span<const pdf::PdfObject> items = open.back();
        open.pop_back();
        for (const pdf::PdfObject& item : items) {
            if (const auto ref = item.as_reference()) {
                ids.insert(to_object_id(*ref));
            } else if (const auto nested = item.as_array()) {
                open.push_back(*nested);
            }
        }
    }
}

}  // namespace

Result<OptionalContentFindings, PdfError> inspect_optional_content(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& catalog,
    const SafetyLimits& limits, FeatureDemand demand) {
    OptionalContentFindings findings;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* properties_value,
                      resolved_entry(document, catalog, "OCProperties",
                                     limits.max_reference_depth));
    const pdf::PdfDictionary* properties =
        properties_value ? dictionary_based(*properties_value) : nullptr;
    if (properties == nullptr) return findings;

    // When /D is a dictionary it is configuration 0. Otherwise the first usable /Configs entry
    // takes index 0. A dictionary that is both /D and in /Configs is checked twice.
    std::vector<const pdf::PdfDictionary*> configurations;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* default_configuration,
                      resolved_entry(document, *properties, "D",
                                     limits.max_reference_depth));
    if (default_configuration) {
        if (const pdf::PdfDictionary* dictionary = dictionary_based(*default_configuration)) {
            configurations.push_back(dictionary);
        }
    }
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* configs,
                      resolved_entry(document, *properties, "Configs",
                                     limits.max_reference_depth));
    // A /Configs that is not an array is ignored, and so are entries that do not resolve to a
    // dictionary.
    if (configs && configs->is_array()) {
        for (const pdf::PdfObject& element : configs->array_items()) {
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> configuration,
                              resolve_optional(document, element, limits.max_reference_depth));
            if (!configuration) continue;
            if (const pdf::PdfDictionary* dictionary = dictionary_based(*configuration)) {
                configurations.push_back(dictionary);
            }
        }
    }

    const bool judge_order = demand.contains(FeatureDemand::OPTIONAL_CONTENT_ORDER);
    // Only groups named by reference can be looked for in an /Order.
    std::set<PdfObjectId> groups;
    // Groups are gathered only when /Order is judged. Groups written directly in /OCGs are not
    // tracked.
    if (judge_order) {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* ocgs,
                          resolved_entry(document, *properties, "OCGs",
                                         limits.max_reference_depth));
        if (ocgs && ocgs->is_array()) {
            for (const pdf::PdfObject& group : ocgs->array_items()) {
                if (const auto ref = group.as_reference()) groups.insert(to_object_id(*ref));
            }
        }
    }

    // Names across all configurations. The first holder of a name is never reported, only later
    // ones.
    std::set<std::string> seen_names;
    // The verdict of each /Order array met, so that a configuration listed many times, or many
    // configurations sharing one /Order, cost one comparison with the groups.
    std::map<const pdf::PdfObject*, bool> omissions;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const pdf::PdfDictionary& configuration = *configurations[i];
        KARVEL_TRY_ASSIGN(const std::optional<std::string> name,
                          configuration_name(document, configuration, limits));
        // An empty name is reported as missing and never enters seen_names.
        if (!name || name->empty()) {
            findings.missing_names.push_back(
                {std::nullopt, numbered("optional-content configuration ", i,
                                        " has no nonempty /Name")});
        } else if (judge_order && !seen_names.insert(*name).second) {
            findings.duplicate_names.push_back(
                {std::nullopt,
                 numbered("optional-content configuration ", i, " duplicates /Name ") + *name});
        }
        if (contains_key(configuration, "AS")) {
            findings.as_entries.push_back(
                {std::nullopt, numbered("optional-content configuration ", i, " contains /AS")});
        }
        if (!judge_order) continue;
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* order,
                          resolved_entry(document, configuration, "Order",
                                         limits.max_reference_depth));
        // A missing or non-array /Order yields no finding, even when groups exist.
        if (!order || !order->is_array()) continue;
        const std::span<const pdf::PdfObject> items = order->array_items();
        // The key is the address of the array's items. Two configurations share a verdict only
        // when their /Order resolves to the same stored array.
        auto [known, added] = omissions.try_emplace(items.data(), false);
        if (added) {
            std::set<PdfObjectId> ordered;
            collect_object_references(items, ordered);
            // The /Order is invalid when any listed group is absent from it. /OCGs [5 0 R 6 0 R]
            // with /Order [5 0 R [(Label) 6 0 R]] finds both and passes. With no groups, no /Order
            // is ever invalid.
            known->second = std::any_of(groups.begin(), groups.end(),
                                        [&](const PdfObjectId& id) { return !ordered.contains(id); });
        }
        if (known->second) {
            findings.invalid_orders.push_back(
                {std::nullopt,
                 numbered("optional-content configuration ", i, " /Order omits an OCG")});
        }
    }
    return findings;
}

}  // namespace karvel
