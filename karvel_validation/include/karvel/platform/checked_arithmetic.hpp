// Size arithmetic that cannot wrap: sizes and offsets read from input may be anything.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace karvel {

inline constexpr std::uint64_t UINT64_MAX_VALUE = std::numeric_limits<std::uint64_t>::max();

// a + b, or the type's maximum when the sum does not fit.
template <class T>
    requires std::is_unsigned_v<T>
constexpr T saturating_add(T a, T b) noexcept {
    constexpr T MAX = std::numeric_limits<T>::max();
    return a > MAX - b ? MAX : a + b;
}

}  // namespace karvel
