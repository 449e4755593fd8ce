// Reads arbitrary bytes as an sfnt font: the table directory, every cmap
// subtable with a spread of codes, and the metrics of the first glyphs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "font_fuzz_checks.hpp"
#include "karvel/platform/fonts/sfnt.hpp"

namespace {

using namespace karvel::font_tables;
using font_fuzz::inside;
using font_fuzz::require;

}  // namespace

// Entry point for libFuzzer. It returns 0 for every input, so a broken promise shows only as a
// `require` trap or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Bytes that do not parse as an sfnt font end the run here, so every later check sees a font
    // with a readable directory.
    const auto font = SfntFont::parse(bytes);
    if (!font) return 0;
    for (const auto tag : {sfnt_tag("cmap"), sfnt_tag("head"), sfnt_tag("hmtx"), sfnt_tag("loca")}) {
        // Each of these tables that the font reports must lie within the input bytes, as judged by
        // `inside`.
        if (const auto table = font->table(tag)) require(inside(*table, bytes));
    }
    if (const auto cmap_bytes = font->table(sfnt_tag("cmap"))) {
        if (const auto cmap = SfntCmapTable::parse(*cmap_bytes)) {
            // At most 16 cmap records are probed, which bounds the work per input even when
            // `record_count` is large.
            for (std::uint16_t i = 0; i < cmap->record_count() && i < 16; ++i) {
                const auto subtable = cmap->subtable(cmap->record(i));
                if (!subtable) continue;
                for (std::uint32_t code = 0; code < 300; ++code) (void)subtable->glyph_index(code);
                // Boundary codes, including the last BMP code, the first code above it and the
                // largest 32-bit value.
                for (const std::uint32_t code : {0xF020u, 0xFFFFu, 0x10000u, 0x1F600u, 0xFFFFFFFFu}) {
                    (void)subtable->glyph_index(code);
                }
                // The last two input bytes form a little-endian code the fuzzer can steer. For
                // example, trailing bytes 0x41 then 0x00 give code 0x0041.
                if (size >= 4) (void)subtable->glyph_index(std::uint32_t(data[size - 1]) << 8 | data[size - 2]);
            }
        }
    }
    const SfntMetrics metrics = SfntMetrics::read(*font);
    for (std::uint32_t glyph = 0; glyph < 512; ++glyph) {
        const auto advance = metrics.hor_advance(glyph);
        // A glyph with an advance must be reported present. A glyph without one passes whatever
        // `glyph_is_present` says.
        require(!advance || metrics.glyph_is_present(glyph));
    }
    return 0;
}
