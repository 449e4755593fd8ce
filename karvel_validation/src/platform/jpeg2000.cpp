/*
 * Pulls channel counts, bit depths and colour specification facts out of JPEG 2000 data. A raw
 * codestream is read from its SIZ marker segment, and a JP2 file is walked box by box down into
 * the jp2h and jp2c superboxes. read_header picks the path from the first two bytes and fills a
 * HeaderFacts; malformed input leaves fields at their defaults instead of failing.
 */
#include "karvel/platform/jpeg2000.hpp"

#include <algorithm>
#include <array>

namespace karvel::jpeg2000 {
namespace {

std::uint32_t read_u16(std::string_view data, std::size_t at) noexcept {
    return (std::uint32_t(std::uint8_t(data[at])) << 8) | std::uint8_t(data[at + 1]);
}

std::uint32_t read_u32(std::string_view data, std::size_t at) noexcept {
    return (read_u16(data, at) << 16) | read_u16(data, at + 2);
}

// The low seven bits hold depth minus one and the top bit marks signed samples, so 0x07 and 0x87
// both give 8.
std::uint32_t depth_of(std::uint8_t stored) noexcept { return (stored & 0x7Fu) + 1; }

}  // namespace

std::optional<CodestreamSize> parse_j2k_siz(std::string_view data) {
    const std::size_t marker = data.find("\xFF\x51");
    if (marker == std::string_view::npos) return std::nullopt;
    const std::string_view segment = data.substr(marker + 2);
    if (segment.size() < 2) return std::nullopt;
    // Lsiz counts itself: the fixed fields take 38 bytes before the component entries.
    const std::uint32_t length = read_u16(segment, 0);
    if (length < 38 || length > segment.size()) return std::nullopt;
    const std::string_view body = segment.substr(2, length - 2);
    CodestreamSize size;
    // Csiz follows Rsiz and eight four-byte size fields at body offset 34; each component then
    // takes three bytes from offset 36.
    size.components = read_u16(body, 34);
    // Capping by the entries the body can hold keeps a large declared count from reserving memory
    // for absent entries.
    size.depths.reserve(std::min<std::size_t>(size.components, (body.size() - 36) / 3 + 1));
    for (std::uint32_t component = 0; component < size.components; ++component) {
        const std::size_t at = 36 + 3 * std::size_t(component);
        if (at >= body.size()) return std::nullopt;
        size.depths.push_back(depth_of(std::uint8_t(body[at])));
    }
    return size;
}

void parse_jp2_boxes(std::string_view data, HeaderFacts& facts) {
    // An explicit stack of the superboxes being walked, innermost last.
    std::array<std::string_view, MAX_BOX_NESTING + 1> levels{};
    std::size_t depth = 0;
    levels[0] = data;
    while (true) {
        std::string_view& rest = levels[depth];
        if (rest.size() < 8) {
            if (depth == 0) return;
            --depth;
            continue;
        }
        const std::uint32_t length = read_u32(rest, 0);
        // A length below 8, which covers the 0 and 1 forms, or one past the level's end abandons
        // that level and resumes in its parent.
        if (length < 8 || length > rest.size()) {
            if (depth == 0) return;
            --depth;
            continue;
        }
        const std::string_view box = rest.substr(0, length);
        const std::string_view type = box.substr(4, 4);
        rest.remove_prefix(length);
        // In ihdr the channel count follows height and width at offset 16 and the depth byte sits
        // at 18; each ihdr adds a depth, and the last one sets channels.
        if (type == "ihdr" && length >= 19) {
            facts.channels = read_u16(box, 16);
            facts.depths.push_back(depth_of(std::uint8_t(box[18])));
        } else if (type == "colr" && length >= 11) {
            const std::uint8_t method = std::uint8_t(box[8]);
            facts.methods.push_back(method);
            if (std::uint8_t(box[10]) == 1) ++facts.approx_one;
            if (method == 1 && length >= 15) facts.enum_cs = read_u32(box, 11);
        } else if ((type == "jp2h" || type == "jp2c") && depth < MAX_BOX_NESTING) {
            levels[++depth] = box.substr(8);
        }
    }
}

HeaderFacts read_header(std::string_view data) {
    HeaderFacts facts;
    if (data.starts_with("\xFF\x4F")) {
        if (std::optional<CodestreamSize> size = parse_j2k_siz(data)) {
            facts.channels = size->components;
            facts.depths = std::move(size->depths);
        }
    } else {
        parse_jp2_boxes(data, facts);
    }
    return facts;
}

}  // namespace karvel::jpeg2000
