/*
 * Looks up predefined CMap data by name in a table that is sorted by name, and lists the table's
 * names by index.
 */
#include "karvel/fonts/predefined_cmaps.hpp"

#include <algorithm>

#include "fonts/predefined_cmap_data.hpp"

namespace karvel::predefined_cmaps {

std::optional<std::string_view> get(std::string_view name) noexcept {
    const auto table = detail::entries();
    // lower_bound needs the table in ascending name order; the equality test below rejects the
    // nearest larger name.
    const auto found = std::lower_bound(
        table.begin(), table.end(), name,
        [](const detail::Entry& entry, std::string_view key) { return entry.name < key; });
    if (found == table.end() || found->name != name) return std::nullopt;
    // The data is the byte range from begin up to, but not including, end.
    return std::string_view(found->begin, static_cast<std::size_t>(found->end - found->begin));
}

std::size_t count() noexcept { return detail::entries().size(); }

std::string_view name_at(std::size_t index) noexcept {
    const auto table = detail::entries();
    // An out-of-range index gives an empty view rather than failing.
    return index < table.size() ? table[index].name : std::string_view();
}

}  // namespace karvel::predefined_cmaps
