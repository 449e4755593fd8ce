// Evaluation of Type 2 charstrings of a CFF font into an outline sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "karvel/platform/fonts/cff.hpp"
#include "karvel/platform/fonts/font_table_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::font_tables {

// Receives the outline in glyph space, absolute coordinates.
class CharstringCommandSink {
public:
    virtual ~CharstringCommandSink() = default;
    virtual void move_to(double x, double y) = 0;
    virtual void line_to(double x, double y) = 0;
    virtual void curve_to(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void close_path() = 0;
};

// For callers that want the width only.
class DiscardCharstringCommands final : public CharstringCommandSink {
public:
    void move_to(double, double) override {}
    void line_to(double, double) override {}
    void curve_to(double, double, double, double, double, double) override {}
    void close_path() override {}
};

struct CharstringOutcome {
    std::optional<double> width_operand;  // the charstring's own width argument
    double advance = 0;                   // nominal + width operand, else the default width
};

class CharstringEvaluator {
public:
    // Fixed bounds of the format; an operation budget per glyph keeps a
    // hostile program from spinning through subroutines.
    static constexpr std::size_t max_stack = 48;
    static constexpr std::size_t max_subr_depth = 10;
    static constexpr std::size_t transient_size = 32;
    static constexpr std::size_t default_operation_budget = 200000;

    explicit CharstringEvaluator(const CffFont& font,
                                 std::size_t operation_budget = default_operation_budget) noexcept
        : font_(font), budget_(operation_budget) {}

    // Evaluates a glyph with the Private DICT its font DICT selects, following
    // subroutines and the accented characters of endchar.
    Result<CharstringOutcome, FontTableError> evaluate(std::uint32_t glyph,
                                                       CharstringCommandSink& sink) const;

private:
    const CffFont& font_;
    std::size_t budget_;
};

// The advance of a glyph of a name-keyed font in font units, evaluated with
// the Private DICT its font DICT selects; none when the evaluation fails or
// the advance, truncated toward zero, lies outside 0 to 65,535.
std::optional<std::uint16_t> cff_type1_glyph_width(const CffFont& font, std::uint32_t glyph);

// The width of a glyph of a CID-keyed program in thousandths of text space,
// read straight from the program bytes (Name INDEX at offset 4, Top DICT,
// CharStrings, FDArray and FDSelect, the font DICT's Private DICT, the
// charstring's leading width, the FontMatrix scale). When the leading numbers
// end at a subroutine call, the width may be inside the subroutine, so the
// charstring is evaluated instead. None when any step fails.
std::optional<double> cff_cid_glyph_width(std::string_view program, std::uint16_t glyph);

}  // namespace karvel::font_tables
