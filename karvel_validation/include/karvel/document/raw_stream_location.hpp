// Where one stream's data lies in the raw bytes of the input.
#pragma once

#include <cstdint>
#include <optional>

namespace karvel {

struct RawStreamLocation {
    // First byte of the data, after the `stream` keyword and its EOL marker.
    std::uint64_t data_start = 0;
    // Position of the `endstream` keyword chosen for this stream.
    std::optional<std::uint64_t> endstream;
    // The stream dictionary's /Length when it is a direct non-negative integer.
    std::optional<std::uint64_t> declared_length;

    friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

}  // namespace karvel
