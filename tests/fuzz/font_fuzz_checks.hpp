// Checks shared by the font-table fuzz targets.
#pragma once

#include <string_view>

namespace font_fuzz {

inline void require(bool condition) {
    if (!condition) __builtin_trap();
}

// True when `part` views bytes of `whole`.
inline bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace font_fuzz
