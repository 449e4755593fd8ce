// The header facts of JPEG 2000 data (a JP2 file or a bare codestream): channel count, bit
// depths and colour specifications. Reads only box and marker headers; never decodes pixels.
// Malformed data is not an error: it yields fewer facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace karvel::jpeg2000 {

struct HeaderFacts {
    // NC of the last image header box, or Csiz of a codestream's SIZ segment.
    std::optional<std::uint32_t> channels;
    // One per image header box (its BPC), or one per codestream component (its Ssiz); each is
    // the stored value without its sign bit, plus one.
    std::vector<std::uint32_t> depths;
    // METH of every colour specification box, in the order met.
    std::vector<std::uint8_t> methods;
    // Colour specification boxes with APPROX 1.
    std::size_t approx_one = 0;
    // EnumCS of the last colour specification box with METH 1 that holds one.
    std::optional<std::uint32_t> enum_cs;

    friend bool operator==(const HeaderFacts&, const HeaderFacts&) = default;
};

// The SIZ segment of a codestream: the component count and each component's depth.
struct CodestreamSize {
    std::uint32_t components = 0;
    std::vector<std::uint32_t> depths;

    friend bool operator==(const CodestreamSize&, const CodestreamSize&) = default;
};

// Nested superboxes followed before the walk stops descending.
inline constexpr std::size_t MAX_BOX_NESTING = 32;

// The first SIZ marker (FF 51) of `data`, found by a plain byte search; nothing when there is
// none, or its segment or a component's entry does not lie wholly inside the data.
std::optional<CodestreamSize> parse_j2k_siz(std::string_view data);

// Walks the JP2 boxes of `data`, descending into jp2h and jp2c, adding what the image header
// and colour specification boxes say to `facts`. Stops at a box shorter than its header, one
// with an extended or to-the-end length, or one that runs past the data.
void parse_jp2_boxes(std::string_view data, HeaderFacts& facts);

// The facts of `data`: from the SIZ segment when it starts with the codestream marker FF 4F,
// from the JP2 boxes otherwise.
HeaderFacts read_header(std::string_view data);

}  // namespace karvel::jpeg2000
