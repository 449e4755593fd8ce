// Opens arbitrary bytes as a CFF font and reads everything a consumer would:
// charset, encoding, names, FontMatrix, the Private DICTs and the outlines of
// the first glyphs; also the INDEX, DICT and FDSelect readers on raw bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "font_fuzz_checks.hpp"
#include "karvel/platform/fonts/cff.hpp"
#include "karvel/platform/fonts/charstring.hpp"

namespace {

using namespace karvel::font_tables;
using font_fuzz::inside;
using font_fuzz::require;

// Counts what it receives, so the evaluation is not optimised away.
class CountingSink final : public CharstringCommandSink {
public:
    void move_to(double, double) override { ++commands; }
    void line_to(double, double) override { ++commands; }
    void curve_to(double, double, double, double, double, double) override { ++commands; }
    void close_path() override { ++commands; }
    std::size_t commands = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto index = CffIndex::read(bytes, 0)) {
        require(index->end() <= size);
        for (std::size_t i = 0; i < index->count(); ++i) require(inside(index->element(i), bytes));
    }
    const CffDict dict(bytes);
    for (const std::uint16_t op : {cff_op::private_dict, cff_op::font_matrix, cff_op::charstrings}) {
        if (const auto operands = dict.find(op)) (void)operands->first();
    }
    if (const auto select = CffFdSelect::read(bytes, 0)) {
        for (std::uint32_t glyph = 0; glyph < 64; ++glyph) (void)select->font_dict_index(glyph);
    }

    for (std::uint16_t glyph = 0; glyph < 8; ++glyph) (void)cff_cid_glyph_width(bytes, glyph);
    (void)cff_charstring_width(bytes, 0, 0);

    const auto font = CffFont::open(bytes);
    if (!font) return 0;
    (void)font->font_matrix();
    if (const auto ids = font->charset_ids()) require(ids->size() == font->glyph_count());
    (void)font->encoding_glyphs();
    for (std::size_t fd = 0; fd <= font->font_dict_count() && fd < 8; ++fd) (void)font->private_dict(fd);
    const CharstringEvaluator evaluator(*font, 20000);
    CountingSink sink;
    for (std::uint32_t glyph = 0; glyph < font->glyph_count() && glyph < 64; ++glyph) {
        (void)font->glyph_name(glyph);
        if (const auto charstring = font->charstring(glyph)) require(inside(*charstring, bytes));
        (void)evaluator.evaluate(glyph, sink);
        if (glyph < 4) (void)cff_type1_glyph_width(*font, glyph);
    }
    return 0;
}
