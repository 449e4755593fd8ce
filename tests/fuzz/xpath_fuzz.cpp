// Judges arbitrary text as an XPath expression; it must answer, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "karvel/platform/xml/xpath.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)karvel::xml::compile_xpath(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
