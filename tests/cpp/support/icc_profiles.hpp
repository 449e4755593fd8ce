// ICC profile bytes for tests: only the header fields that the PDF/A profile tests read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace karvel::test {

// A profile of `size` bytes (zero bytes beyond the header) naming `device_class` ("mntr"),
// `space` ("RGB ", four characters) and version `major`.`minor`.
std::string icc_profile(std::string_view device_class, std::string_view space, int major,
                        int minor = 0, std::size_t size = 128);

}  // namespace karvel::test
