// The predefined CMaps the program carries, each the complete text of its CMap resource,
// found by their exact /CMapName.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace karvel::predefined_cmaps {

// The text of the CMap of that name (exact, case-sensitive), handed out without copying.
std::optional<std::string_view> get(std::string_view name) noexcept;

// The number of carried CMaps, and the name of the one at `index` in byte order of names.
std::size_t count() noexcept;
std::string_view name_at(std::size_t index) noexcept;

}  // namespace karvel::predefined_cmaps
