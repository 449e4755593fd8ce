// The JPEG 2000 header reader on arbitrary bytes: no crash, no read outside the data, and the
// facts agree with what each reader can have seen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "karvel/platform/jpeg2000.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace jpeg2000 = karvel::jpeg2000;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Every depth is a 7-bit value plus one.
    const auto in_range = [](std::uint32_t depth) { return depth >= 1 && depth <= 128; };

    if (const auto siz = jpeg2000::parse_j2k_siz(bytes)) {
        require(siz->depths.size() == siz->components);
        // Three bytes per component entry, all inside the data.
        require(38 + 3 * std::size_t(siz->components) <= size);
        for (std::uint32_t depth : siz->depths) require(in_range(depth));
    }

    jpeg2000::HeaderFacts boxes;
    jpeg2000::parse_jp2_boxes(bytes, boxes);
    // Each colour specification box takes at least 11 bytes, each image header 19.
    require(boxes.methods.size() * 11 <= size);
    require(boxes.approx_one <= boxes.methods.size());
    require(boxes.depths.size() * 19 <= size);
    require(boxes.channels.has_value() == !boxes.depths.empty());
    for (std::uint32_t depth : boxes.depths) require(in_range(depth));

    const jpeg2000::HeaderFacts facts = jpeg2000::read_header(bytes);
    if (!bytes.starts_with("\xFF\x4F")) require(facts == boxes);
    return 0;
}
