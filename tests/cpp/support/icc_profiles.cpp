/*
 * Writes a zero-filled ICC profile in which only the version, device class and colour space header
 * fields are set.
 */
#include "icc_profiles.hpp"

#include <algorithm>

namespace karvel::test {

std::string icc_profile(std::string_view device_class, std::string_view space, int major,
                        int minor, std::size_t size) {
    // The buffer is at least 20 bytes so every header write stays in range. The final resize cuts
    // it back, so a size under 20 drops part of those fields.
    std::string bytes(std::max<std::size_t>(size, 20), '\0');
    bytes[8] = static_cast<char>(major);
    // The minor version goes in the high four bits: minor 2 gives byte 0x20.
    bytes[9] = static_cast<char>(minor << 4);
    bytes.replace(12, 4, device_class.substr(0, 4));
    bytes.replace(16, 4, space.substr(0, 4));
    bytes.resize(size);
    return bytes;
}

}  // namespace karvel::test
