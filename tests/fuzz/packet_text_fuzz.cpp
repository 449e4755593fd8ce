// Any bytes decode to valid UTF-8, the control repair never grows the text,
// and the lossy UTF-8 decoder and the quoted form agree with the validator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "karvel/platform/quoted_text.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/xmp/packet_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string text = karvel::decode_xml(bytes);
    if (!karvel::is_valid_utf8(text)) std::abort();
    const std::size_t before = text.size();
    karvel::repair_xml_controls(text);
    if (text.size() > before || !karvel::is_valid_utf8(text)) std::abort();
    (void)karvel::ondrax_actual_encoding_is_utf8(bytes);

    const std::string lossy = karvel::utf8_lossy(bytes);
    if (!karvel::is_valid_utf8(lossy) || karvel::is_valid_utf8(bytes) != (lossy == bytes))
        std::abort();

    const std::string quoted = karvel::quoted_text(bytes);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' ||
        !karvel::is_valid_utf8(quoted))
        std::abort();
    return 0;
}
