// Reads arbitrary bytes as a Type 1 program: glyph names, widths, the PFB and
// eexec layers, and as a /CharSet string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "font_fuzz_checks.hpp"
#include "karvel/platform/fonts/type1.hpp"

namespace {

using namespace karvel::font_tables;
using font_fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string storage;
    const std::string_view payload = type1_pfb_payload(bytes, storage);
    // The decoded PFB payload and the eexec ciphertext may be no larger than the raw input.
    require(payload.size() <= size);
    std::string hex;
    require(type1_eexec_ciphertext(bytes, hex).size() <= size);
    const auto names = type1_program_char_names(bytes);
    const auto widths = type1_program_charstring_widths(bytes);
    // Every glyph name the program yields, from either reader, must be non-empty and shorter than
    // the whole input.
    for (const auto& name : names) require(!name.empty() && name.size() < size);
    for (const auto& [name, width] : widths) require(!name.empty() && name.size() < size);
    (void)type1_charset_names(bytes);
    (void)parse_ascii_integer(bytes);
    (void)type1_charstring_width(bytes, size > 0 ? data[0] % 8 : 4);
    return 0;
}
