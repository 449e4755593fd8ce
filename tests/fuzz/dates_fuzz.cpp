// Info and XMP date texts and identification values come from the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "karvel/xmp/dates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first NUL, if any, splits the input into an Info date and an XMP date.
    const std::size_t split = input.find('\0');
    const std::string_view pdf = input.substr(0, split);
    const std::string_view xmp = split == std::string_view::npos ? input : input.substr(split + 1);

    (void)karvel::dates_equivalent(pdf, xmp);
    if (const auto date = karvel::ParsedDate::from_xmp(input)) (void)date->instant_millis();
    if (const auto date = karvel::ParsedDate::from_pdf(input)) (void)date->instant_millis();
    (void)karvel::xmp_integer_value(input);
    return 0;
}
