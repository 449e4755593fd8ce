// Bounds-checked big-endian reads over a font program held by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace karvel::font_tables::detail {

inline std::uint8_t byte_at(std::string_view data, std::size_t at) noexcept {
    return static_cast<std::uint8_t>(data[at]);
}

// True when `length` bytes from `offset` lie inside `data`, without overflow.
inline bool fits(std::string_view data, std::size_t offset, std::size_t length) noexcept {
    return offset <= data.size() && length <= data.size() - offset;
}

inline std::optional<std::uint8_t> u8(std::string_view data, std::size_t at) noexcept {
    if (at >= data.size()) return std::nullopt;
    return byte_at(data, at);
}

inline std::optional<std::uint16_t> u16(std::string_view data, std::size_t at) noexcept {
    if (!fits(data, at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((byte_at(data, at) << 8) | byte_at(data, at + 1));
}

inline std::optional<std::uint32_t> u32(std::string_view data, std::size_t at) noexcept {
    if (!fits(data, at, 4)) return std::nullopt;
    return (std::uint32_t{byte_at(data, at)} << 24) | (std::uint32_t{byte_at(data, at + 1)} << 16) |
           (std::uint32_t{byte_at(data, at + 2)} << 8) | std::uint32_t{byte_at(data, at + 3)};
}

// An unsigned big-endian value of 1 to 4 bytes.
inline std::optional<std::uint32_t> offset_of_size(std::string_view data, std::size_t at,
                                                   unsigned size) noexcept {
    if (size < 1 || size > 4 || !fits(data, at, size)) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) value = (value << 8) | byte_at(data, at + i);
    return value;
}

// Unchecked reads, for positions already proven inside the data.
inline std::uint16_t u16_at(std::string_view data, std::size_t at) noexcept {
    return static_cast<std::uint16_t>((byte_at(data, at) << 8) | byte_at(data, at + 1));
}
inline std::uint32_t u32_at(std::string_view data, std::size_t at) noexcept {
    return (std::uint32_t{u16_at(data, at)} << 16) | u16_at(data, at + 2);
}

}  // namespace karvel::font_tables::detail
