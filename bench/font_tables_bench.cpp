// Cost per glyph of the font-table readers on installed fonts, with FreeType
// loading the same glyphs unscaled as the baseline of the same run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <sstream>
#include <string>

#include "karvel/platform/fonts/cff.hpp"
#include "karvel/platform/fonts/charstring.hpp"
#include "karvel/platform/fonts/sfnt.hpp"
#include "karvel/platform/fonts/type1.hpp"

namespace {

using namespace karvel::font_tables;

// Reads a whole file as bytes; a missing file gives an empty string, which the benchmarks then
// report as "no font".
std::string read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string& truetype() {
    // Fonts come from fixed system paths and are each read only once, on first use.
    static const std::string bytes = read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return bytes;
}
const std::string& cff() {
    // Only the "CFF " table is kept from the OpenType file; the string is empty when the file does
    // not parse or has no such table.
    static const std::string bytes = [] {
        const std::string otf = read("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
        const auto font = SfntFont::parse(otf);
        if (!font) return std::string();
        return std::string(font->table(sfnt_tag("CFF ")).value_or(""));
    }();
    return bytes;
}
const std::string& type1() {
    static const std::string bytes = read("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb");
    return bytes;
}

// kIsIterationInvariantRate multiplies the glyph count by the iterations and divides by elapsed
// time, and kInvert turns the result into seconds per glyph. For example, 3,000 glyphs each taking
// 1.5 ms per iteration show as 500n.
void per_glyph(benchmark::State& state, double glyphs) {
    state.counters["per_glyph"] = benchmark::Counter(glyphs, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

// Opening the font, then the glyph and advance of every BMP character it maps.
void BM_SfntCmapAndAdvance(benchmark::State& state) {
    std::size_t mapped = 0;
    for (auto _ : state) {
        const auto font = SfntFont::parse(truetype());
        // Returning here ends the benchmark before per_glyph runs, so no per-glyph counter is
        // reported.
        if (!font) return state.SkipWithError("no font");
        const auto cmap = SfntCmapTable::parse(*font->table(sfnt_tag("cmap")));
        const SfntMetrics metrics = SfntMetrics::read(*font);
        std::optional<CmapSubtable> unicode;
        // The subtable used is platform 3, encoding 1 (Windows Unicode BMP); if several records
        // match, the last one wins.
        for (std::uint16_t i = 0; i < cmap->record_count(); ++i) {
            const auto record = cmap->record(i);
            if (record.platform_id == 3 && record.encoding_id == 1) unicode = cmap->subtable(record);
        }
        mapped = 0;
        // A 32-bit counter lets the loop reach 0xFFFF inclusive without wrapping.
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            if (const auto glyph = unicode->glyph_index(code)) {
                benchmark::DoNotOptimize(metrics.hor_advance(*glyph));
                ++mapped;
            }
        }
    }
    // mapped holds the count from the last iteration, and it is the same on every iteration.
    per_glyph(state, double(mapped));
}
BENCHMARK(BM_SfntCmapAndAdvance);

// Opening the program, its charset, and the outline and advance of every glyph.
void BM_CffEvaluateAll(benchmark::State& state) {
    std::size_t glyphs = 0;
    for (auto _ : state) {
        const auto font = CffFont::open(cff());
        if (!font) return state.SkipWithError("no font");
        benchmark::DoNotOptimize(font->charset_ids());
        // Opening the font, reading the charset and building the evaluator all fall inside the
        // timed loop, as they would on first use of a font.
        const CharstringEvaluator evaluator(*font);
        DiscardCharstringCommands sink;
        glyphs = font->glyph_count();
        for (std::uint32_t g = 0; g < glyphs; ++g) benchmark::DoNotOptimize(evaluator.evaluate(g, sink));
    }
    per_glyph(state, double(glyphs));
}
BENCHMARK(BM_CffEvaluateAll);

// The glyph names and the widths of the whole program, each a pass of its own.
void BM_Type1NamesAndWidths(benchmark::State& state) {
    std::size_t glyphs = 0;
    for (auto _ : state) {
        const auto names = type1_program_char_names(type1());
        // Widths come from a second independent pass over the same program, not from the names
        // already read.
        benchmark::DoNotOptimize(type1_program_charstring_widths(type1()));
        glyphs = names.size();
    }
    per_glyph(state, double(glyphs));
}
BENCHMARK(BM_Type1NamesAndWidths);

void freetype_all_glyphs(benchmark::State& state, const std::string& bytes) {
    FT_Library library;
    // The library is set up once outside the timed loop; each iteration opens and closes a face
    // from memory, matching the readers, which parse the font afresh each time.
    FT_Init_FreeType(&library);
    long glyphs = 0;
    for (auto _ : state) {
        FT_Face face;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                               &face) != 0) {
            state.SkipWithError("no font");
            break;
        }
        glyphs = face->num_glyphs;
        // With no scaling and no hinting, outlines load in font units, comparable to the unscaled
        // evaluation above; errors on a glyph are not checked.
        for (long g = 0; g < glyphs; ++g) FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    per_glyph(state, double(glyphs));
}
// Both baselines use the same bytes as the CFF and Type 1 benchmarks, so per_glyph figures compare
// directly.
void BM_BaselineFreeTypeCff(benchmark::State& state) { freetype_all_glyphs(state, cff()); }
void BM_BaselineFreeTypeType1(benchmark::State& state) { freetype_all_glyphs(state, type1()); }
BENCHMARK(BM_BaselineFreeTypeCff);
BENCHMARK(BM_BaselineFreeTypeType1);

}  // namespace

BENCHMARK_MAIN();
