// CMap text from a file: the CID CMap reader with its carried bases, the decoders, the facts
// read from the text and the bfchar/bfrange reader under a small mapping budget. No crash, and
// the invariants that tie the results together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "karvel/fonts/cmap_syntax.hpp"
#include "karvel/fonts/cmaps.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

class Counter final : public karvel::BfMappingSink {
public:
    void map(std::string_view code, std::string_view value) override {
        require(!code.empty() && !value.empty());
        ++count;
    }
    std::size_t count = 0;
};

void check_cmap(const karvel::ParsedCmap& cmap, std::string_view shown) {
    std::uint8_t previous = 0;
    for (const auto& space : cmap.code_spaces()) {
        require(space.bytes >= 1 && space.bytes <= 4 && space.start <= space.end && space.bytes >= previous);
        previous = space.bytes;
    }
    for (const auto& range : cmap.ranges()) {
        require(range.start <= range.end && range.first_cid + std::uint64_t{range.end - range.start} <= 0xFFFF);
    }
    const auto codes = cmap.codes(shown);
    const auto cids = cmap.decode(shown);
    if (codes) {
        std::string joined;
        for (const auto code : *codes) joined += code;
        require(joined == shown);
    }
    if (cids) require(codes && codes->size() == cids->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The last few bytes double as shown text.
    const std::string_view shown = bytes.substr(size - std::min<std::size_t>(size, 8));

    require(karvel::cmap_tokens(bytes).size() == karvel::count_cmap_tokens(bytes));
    if (const auto own = karvel::parse_cmap(bytes)) check_cmap(*own, shown);
    if (const auto full = karvel::parse_cmap_with_predefined_bases(bytes)) check_cmap(*full, shown);

    const auto decoder = karvel::cmap_decoder_for_text(bytes);
    const auto codes = decoder.codes(shown);
    const auto cids = decoder.decode(shown);
    if (codes && cids) require(codes->size() == cids->size());

    (void)karvel::cmap_maximal_cid(bytes);
    (void)karvel::cmap_content_wmode(bytes);
    (void)karvel::cmap_bytes_system_info(bytes);
    (void)karvel::cmap_content_name(bytes);

    Counter counter;
    const auto read = karvel::read_bf_mappings(bytes, 4096, counter);
    require(counter.count <= 4096);
    if (!read) require(read.error().is<karvel::PdfError::UnicodeCmapMappingLimit>());
    return 0;
}
