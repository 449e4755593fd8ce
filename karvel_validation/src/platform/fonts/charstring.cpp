/*
 * Evaluates one glyph's Type 2 charstring as a small stack machine and turns its path operators
 * into move, line, curve and close calls on a caller's sink. `CharstringEvaluator::evaluate` looks
 * up the glyph's charstring and Private dict and then drives a `Machine` through `run`. `run`
 * decodes numbers onto the argument stack and follows subroutine calls through a fixed array of
 * frames. It passes path and escape operators to helpers, which clear the stack after each drawing
 * operator. One operation budget covers the glyph and, for an accented character, both of its
 * parts, so a looping charstring fails instead of running forever. The two width helpers report
 * only the advance and throw the drawing away.
 */
#include "karvel/platform/fonts/charstring.hpp"

#include <array>
#include <cmath>

#include "platform/fonts/font_bytes.hpp"

namespace karvel::font_tables {

namespace {

using detail::byte_at;

FontTableError error(FontTableErrorKind kind, std::string_view what) { return {kind, what}; }
FontTableError malformed(std::string_view what) { return {FontTableErrorKind::Malformed, what}; }

// Bias added to a subroutine operand, chosen by the size of the subroutine index. For example, 500
// subroutines give 107, so an operand of -107 calls element 0; 2000 give 1131; 40000 give 32768.
std::size_t subr_bias(std::size_t count) {
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// A charstring or subroutine body being run, with `at` as the read position inside it.
struct Frame {
    std::string_view code;
    std::size_t at = 0;
};

// One glyph's evaluation: the argument stack, the current point, the hint
// count and the call frames, all of fixed size.
class Machine {
public:
    // The font, Private dict and sink are held by reference, so they must outlive the machine.
    // `budget` is the number of operations allowed across every `run` on this machine.
    Machine(const CffFont& font, const CffPrivate& priv, CharstringCommandSink& sink,
            std::size_t budget)
        : font_(font), private_(priv), sink_(sink), budget_(budget) {}

    // Runs one charstring. `accent` is set while drawing the parts of an
    // accented character, which may not nest.
    Result<void, FontTableError> run(std::string_view charstring, bool accent);

    // Places the pen before a run, because `run` resets the stack and width but not the current
    // point.
    void set_point(double x, double y) { x_ = x, y_ = y; }

    // Set only when the first stack-clearing operator carries one extra leading operand; `run`
    // resets it.
    std::optional<double> width;
    // The endchar arguments of an accented character: adx, ady, bchar, achar.
    std::optional<std::array<double, 4>> seac;

private:
    // Closes the open subpath, if there is one, when the glyph ends.
    void finish() {
        if (open_) sink_.close_path();
        open_ = false;
    }
    // Fails with a Limit error instead of writing past the fixed stack.
    Result<void, FontTableError> push(double value) {
        if (sp_ >= CharstringEvaluator::max_stack) {
            return fail(error(FontTableErrorKind::Limit, "charstring argument stack"));
        }
        stack_[sp_++] = value;
        return {};
    }
    // The width comes as an extra first argument of the first stack-clearing operator.
    void take_width(bool extra) {
        // Only the first stack-clearing operator can carry the width. Later calls return at once.
        if (width_decided_) return;
        width_decided_ = true;
        if (extra) {
            width = stack_[0];
            // Moves the base past the width, so `args()` and `arg()` no longer see it until the
            // stack is cleared.
            base_ = 1;
        }
    }
    // Operand count without the width. For example, with sp_ 3 after a width was taken, this is 2.
    std::size_t args() const { return sp_ - base_; }
    double arg(std::size_t i) const { return stack_[base_ + i]; }
    void clear() { sp_ = 0, base_ = 0; }

    // Each moveto closes the previous subpath before it starts a new one at the moved point.
    void move(double dx, double dy) {
        if (open_) sink_.close_path();
        x_ += dx, y_ += dy;
        sink_.move_to(x_, y_);
        open_ = true;
    }
    // A drawing operator that comes before any moveto starts its subpath at the current point.
    void start() {
        if (!open_) {
            sink_.move_to(x_, y_);
            open_ = true;
        }
    }
    void line(double dx, double dy) {
        start();
        x_ += dx, y_ += dy;
        sink_.line_to(x_, y_);
    }
    // Each delta is relative to the point before it, so control points chain from the current
    // point to the end point.
    void curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
        start();
        const double x1 = x_ + dx1, y1 = y_ + dy1;
        const double x2 = x1 + dx2, y2 = y1 + dy2;
        x_ = x2 + dx3, y_ = y2 + dy3;
        sink_.curve_to(x1, y1, x2, y2, x_, y_);
    }
    // An odd number of stem operands means the first one is the width. For example, 5 operands
    // give a width and 2 stem pairs, so hints_ grows by 2.
    void stems() {
        take_width(sp_ % 2 == 1);
        hints_ += args() / 2;
    }

    Result<void, FontTableError> path_operator(std::uint8_t op);
    Result<void, FontTableError> escape_operator(std::uint8_t op);
    Result<void, FontTableError> alternating_curves(bool horizontal);

    const CffFont& font_;
    const CffPrivate& private_;
    CharstringCommandSink& sink_;
    // Shared by every `run` on this machine, so an accented character's parts use the same budget
    // as its own charstring.
    std::size_t budget_;
    std::array<double, CharstringEvaluator::max_stack> stack_{};
    // Storage for the `put` and `get` operators. It is not cleared between runs.
    std::array<double, CharstringEvaluator::transient_size> transient_{};
    std::size_t sp_ = 0;
    // Stack index of the first real operand: 1 once a width has been taken, else 0.
    std::size_t base_ = 0;
    // Stem count since the run began. It sets the byte length of each hint mask.
    std::size_t hints_ = 0;
    double x_ = 0, y_ = 0;
    // Whether a subpath is open and still needs `close_path`.
    bool open_ = false;
    bool width_decided_ = false;
};

Result<void, FontTableError> Machine::run(std::string_view charstring, bool accent) {
    // Slot 0 is the charstring itself, and each subroutine call takes the next slot, up to
    // max_subr_depth.
    std::array<Frame, CharstringEvaluator::max_subr_depth + 1> frames{};
    std::size_t depth = 0;
    frames[0] = {charstring, 0};
    // Each run starts with an empty stack, no hints and an undecided width. The current point and
    // budget carry over from earlier runs.
    clear();
    hints_ = 0;
    width_decided_ = false;
    width.reset();
    for (;;) {
        // Read again on every pass, because a call or return changes `depth`.
        Frame& frame = frames[depth];
        if (frame.at >= frame.code.size()) {
            // Running off the end of a subroutine returns from it; a
            // charstring itself must end with endchar.
            if (depth == 0) return fail(malformed("charstring without endchar"));
            --depth;
            continue;
        }
        // Each number or operator costs one unit of the budget.
        if (budget_ == 0) return fail(error(FontTableErrorKind::Limit, "charstring operations"));
        --budget_;
        const std::string_view rest = frame.code.substr(frame.at);
        const std::uint8_t b0 = byte_at(rest, 0);
        // Byte 28 and bytes 32 and above start numbers; other bytes are operators.
        if (b0 >= 32 || b0 == 28) {
            if (b0 == 255) {
                if (rest.size() < 5) return fail(malformed("charstring number"));
                // A 16.16 fixed value. For example, 0x00018000 pushes 1.5.
                KARVEL_TRY(push(static_cast<std::int32_t>(detail::u32_at(rest, 1)) / 65536.0));
                frame.at += 5;
                continue;
            }
            const auto number = cff_number(rest);
            if (!number) return fail(malformed("charstring number"));
            KARVEL_TRY(push(number->value));
            frame.at += number->length;
            continue;
        }
        // The cursor moves past the operator before the call, so a later return resumes after it.
        frame.at += 1;
        switch (b0) {
            case 10:    // callsubr
            case 29: {  // callgsubr
                // The subroutine number is taken from the top of the stack, and a width operand
                // below the base does not count as one.
                if (sp_ == base_) return fail(malformed("subroutine call without index"));
                const CffIndex* subrs = b0 == 10 ? (private_.local_subrs ? &*private_.local_subrs : nullptr)
                                                 : &font_.global_subrs();
                if (!subrs) return fail(malformed("charstring local subroutines"));
                const double raw = stack_[--sp_];
                const double index = raw + double(subr_bias(subrs->count()));
                // The negated check also rejects NaN, which fails every comparison.
                if (!(index >= 0) || index >= double(subrs->count())) {
                    return fail(malformed("charstring subroutine index"));
                }
                if (depth == CharstringEvaluator::max_subr_depth) {
                    return fail(error(FontTableErrorKind::Limit, "charstring subroutine nesting"));
                }
                frames[++depth] = {subrs->element(static_cast<std::size_t>(index)), 0};
                break;
            }
            case 11:  // return
                if (depth == 0) return fail(malformed("charstring return outside a subroutine"));
                --depth;
                break;
            case 14: {  // endchar
                // Operands to endchar: 0, or the 4 of an accented character, each with an optional
                // width in front.
                take_width(args() == 1 || args() == 5);
                if (args() == 4) {
                    if (accent) return fail(malformed("nested accented character"));
                    // The pieces are stored for `evaluate`, which draws them after this run ends.
                    seac = std::array<double, 4>{arg(0), arg(1), arg(2), arg(3)};
                } else if (args() != 0) {
                    return fail(malformed("endchar arguments"));
                }
                finish();
                return {};
            }
            case 12: {
                if (frame.at >= frame.code.size()) return fail(malformed("charstring escape"));
                const std::uint8_t op = byte_at(frame.code, frame.at++);
                KARVEL_TRY(escape_operator(op));
                break;
            }
            case 19:    // hintmask
            case 20: {  // cntrmask
                // Arguments before a mask are the vertical stems of vstemhm.
                if (sp_ > 0) stems();
                else take_width(false);
                clear();
                // One mask bit per stem, rounded up to whole bytes. For example, 10 stems take 2
                // bytes.
                const std::size_t bytes = (hints_ + 7) / 8;
                // The subtraction cannot underflow, because `at` never passes the end of the frame
                // here.
                if (bytes > frame.code.size() - frame.at) return fail(malformed("charstring hint mask"));
                frame.at += bytes;
                break;
            }
            default: KARVEL_TRY(path_operator(b0)); break;
        }
    }
}

Result<void, FontTableError> Machine::path_operator(std::uint8_t op) {
    const auto need = [&](bool ok) -> Result<void, FontTableError> {
        if (!ok) return fail(malformed("charstring operator arguments"));
        return {};
    };
    switch (op) {
        // Stem operators only count hints and may take the width. The stack is cleared below like
        // any other drawing operator.
        case 1: case 3: case 18: case 23:  // hstem vstem hstemhm vstemhm
            stems();
            break;
        case 21:  // rmoveto
            // A moveto with more operands than it needs has a width in front.
            take_width(sp_ > 2);
            KARVEL_TRY(need(args() == 2));
            move(arg(0), arg(1));
            break;
        case 22:  // hmoveto
            take_width(sp_ > 1);
            KARVEL_TRY(need(args() == 1));
            move(arg(0), 0);
            break;
        case 4:  // vmoveto
            take_width(sp_ > 1);
            KARVEL_TRY(need(args() == 1));
            move(0, arg(0));
            break;
        case 5:  // rlineto
            KARVEL_TRY(need(args() >= 2 && args() % 2 == 0));
            for (std::size_t i = 0; i < args(); i += 2) line(arg(i), arg(i + 1));
            break;
        case 6:  // hlineto
        case 7:  // vlineto
            KARVEL_TRY(need(args() >= 1));
            for (std::size_t i = 0; i < args(); ++i) {
                // hlineto starts horizontal and vlineto starts vertical, and the direction
                // alternates with each operand.
                const bool horizontal = (i % 2 == 0) == (op == 6);
                if (horizontal) line(arg(i), 0);
                else line(0, arg(i));
            }
            break;
        case 8:  // rrcurveto
            KARVEL_TRY(need(args() >= 6 && args() % 6 == 0));
            for (std::size_t i = 0; i < args(); i += 6) {
                curve(arg(i), arg(i + 1), arg(i + 2), arg(i + 3), arg(i + 4), arg(i + 5));
            }
            break;
        case 24: {  // rcurveline
            // Pairs of curves end with one line. For example, 8 operands give a curve from 0 to 5
            // and then a line from 6 and 7.
            KARVEL_TRY(need(args() >= 8 && (args() - 2) % 6 == 0));
            std::size_t i = 0;
            for (; i + 2 < args(); i += 6) {
                curve(arg(i), arg(i + 1), arg(i + 2), arg(i + 3), arg(i + 4), arg(i + 5));
            }
            line(arg(i), arg(i + 1));
            break;
        }
        case 25: {  // rlinecurve
            KARVEL_TRY(need(args() >= 8 && (args() - 6) % 2 == 0));
            std::size_t i = 0;
            // Lines are drawn until exactly six operands remain for the final curve. For example,
            // 8 operands give a line from 0 and 1 and then a curve from 2 to 7.
            for (; i + 6 < args(); i += 2) line(arg(i), arg(i + 1));
            curve(arg(i), arg(i + 1), arg(i + 2), arg(i + 3), arg(i + 4), arg(i + 5));
            break;
        }
        case 26:    // vvcurveto
        case 27: {  // hhcurveto
            KARVEL_TRY(need(args() >= 4 && (args() % 4 == 0 || args() % 4 == 1)));
            std::size_t i = 0;
            double lead = 0;
            // An odd leading operand gives the first curve a start offset across its main
            // direction: dx for vvcurveto, dy for hhcurveto. Later curves use 0.
            if (args() % 4 == 1) lead = arg(i++);
            for (; i < args(); i += 4) {
                if (op == 26) curve(lead, arg(i), arg(i + 1), arg(i + 2), 0, arg(i + 3));
                else curve(arg(i), lead, arg(i + 1), arg(i + 2), arg(i + 3), 0);
                lead = 0;
            }
            break;
        }
        case 30: KARVEL_TRY(alternating_curves(false)); break;  // vhcurveto
        case 31: KARVEL_TRY(alternating_curves(true)); break;   // hvcurveto
        default: return fail(malformed("charstring operator"));
    }
    // Every path operator that succeeds empties the stack, the width included.
    clear();
    return {};
}

Result<void, FontTableError> Machine::alternating_curves(bool horizontal) {
    const std::size_t n = args();
    if (n < 4 || (n % 4 != 0 && n % 4 != 1)) return fail(malformed("charstring operator arguments"));
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        // With 5 operands left, the fifth gives the last curve's cross-direction end delta. For
        // example, horizontal with 5 operands draws curve(a0, 0, a1, a2, a4, a3).
        const double last = (n - i == 5) ? arg(i + 4) : 0;
        if (horizontal) curve(arg(i), 0, arg(i + 1), arg(i + 2), last, arg(i + 3));
        else curve(0, arg(i), arg(i + 1), arg(i + 2), arg(i + 3), last);
        horizontal = !horizontal;
    }
    return {};
}

Result<void, FontTableError> Machine::escape_operator(std::uint8_t op) {
    const auto need = [&](std::size_t count) -> Result<void, FontTableError> {
        if (args() < count) return fail(malformed("charstring operator arguments"));
        return {};
    };
    const auto pop = [&] { return stack_[--sp_]; };
    switch (op) {
        // Arguments are dropped and nothing is drawn.
        case 0: clear(); return {};  // dotsection, obsolete
        case 35: {                   // flex
            KARVEL_TRY(need(13));
            // Two curves from twelve deltas. The thirteenth operand is only required to be
            // present.
            curve(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5));
            curve(arg(6), arg(7), arg(8), arg(9), arg(10), arg(11));
            clear();
            return {};
        }
        case 34: {  // hflex
            KARVEL_TRY(need(7));
            const double y0 = y_;
            curve(arg(0), 0, arg(1), arg(2), arg(3), 0);
            // The second control point's dy brings the curve back to the start y, so the ending dy
            // of 0 leaves it there.
            curve(arg(4), 0, arg(5), y0 - y_, arg(6), 0);
            clear();
            return {};
        }
        case 36: {  // hflex1
            KARVEL_TRY(need(9));
            const double y0 = y_;
            curve(arg(0), arg(1), arg(2), arg(3), arg(4), 0);
            const double dy5 = arg(7);
            // The final dy is chosen so that the end point lands on the y the flex started at.
            curve(arg(5), 0, arg(6), dy5, arg(8), y0 - (y_ + dy5));
            clear();
            return {};
        }
        case 37: {  // flex1
            KARVEL_TRY(need(11));
            double dx = 0, dy = 0;
            // The sum of the first five delta pairs decides whether the last operand is an x or a
            // y delta.
            for (std::size_t i = 0; i < 10; i += 2) dx += arg(i), dy += arg(i + 1);
            const double x0 = x_, y0 = y_;
            curve(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5));
            const double x2 = x_ + arg(6) + arg(8), y2 = y_ + arg(7) + arg(9);
            // For example, dx 10 against dy 2: the last operand is dx6, and dy6 returns y to y0.
            // Otherwise x returns to x0.
            if (std::fabs(dx) > std::fabs(dy)) curve(arg(6), arg(7), arg(8), arg(9), arg(10), y0 - y2);
            else curve(arg(6), arg(7), arg(8), arg(9), x0 - x2, arg(10));
            clear();
            return {};
        }
        default: break;
    }
    // Arithmetic and storage operators work on the stack without clearing it.
    const auto binary = [&](auto f) -> Result<void, FontTableError> {
        KARVEL_TRY(need(2));
        const double b = pop(), a = pop();
        stack_[sp_++] = f(a, b);
        return {};
    };
    const auto unary = [&](auto f) -> Result<void, FontTableError> {
        KARVEL_TRY(need(1));
        stack_[sp_ - 1] = f(stack_[sp_ - 1]);
        return {};
    };
    switch (op) {
        // Logical results are pushed as 1.0 or 0.0.
        case 3: return binary([](double a, double b) { return double(a != 0 && b != 0); });
        case 4: return binary([](double a, double b) { return double(a != 0 || b != 0); });
        case 5: return unary([](double a) { return double(a == 0); });
        case 9: return unary([](double a) { return std::fabs(a); });
        case 10: return binary([](double a, double b) { return a + b; });
        case 11: return binary([](double a, double b) { return a - b; });
        // Division by zero yields 0 instead of infinity.
        case 12: return binary([](double a, double b) { return b == 0 ? 0.0 : a / b; });
        case 14: return unary([](double a) { return -a; });
        case 15: return binary([](double a, double b) { return double(a == b); });
        case 24: return binary([](double a, double b) { return a * b; });
        // A negative operand gives 0.
        case 26: return unary([](double a) { return a < 0 ? 0.0 : std::sqrt(a); });
        case 18: KARVEL_TRY(need(1)); --sp_; return {};  // drop
        case 27: KARVEL_TRY(need(1)); return push(stack_[sp_ - 1]);  // dup
        case 28: KARVEL_TRY(need(2)); std::swap(stack_[sp_ - 1], stack_[sp_ - 2]); return {};
        case 20: {  // put
            KARVEL_TRY(need(2));
            const double index = pop(), value = pop();
            if (!(index >= 0) || index >= double(transient_.size())) return fail(malformed("charstring put"));
            transient_[static_cast<std::size_t>(index)] = value;
            return {};
        }
        case 21: {  // get
            KARVEL_TRY(need(1));
            const double index = stack_[sp_ - 1];
            if (!(index >= 0) || index >= double(transient_.size())) return fail(malformed("charstring get"));
            stack_[sp_ - 1] = transient_[static_cast<std::size_t>(index)];
            return {};
        }
        case 22: {  // ifelse
            KARVEL_TRY(need(4));
            const double v2 = pop(), v1 = pop(), s2 = pop(), s1 = pop();
            // Keeps s1 when v1 <= v2, else s2.
            stack_[sp_++] = v1 <= v2 ? s1 : s2;
            return {};
        }
        case 29: {  // index
            KARVEL_TRY(need(1));
            const double raw = pop();
            const std::size_t available = args();
            if (available == 0) return fail(malformed("charstring index"));
            // A negative index clamps to 0, which duplicates the top. An index at or past the
            // remaining operand count fails.
            const std::size_t i = raw < 0 ? 0 : raw >= double(available) ? available : static_cast<std::size_t>(raw);
            if (i >= available) return fail(malformed("charstring index"));
            return push(stack_[sp_ - 1 - i]);
        }
        case 30: {  // roll
            KARVEL_TRY(need(2));
            const double j_raw = pop(), n_raw = pop();
            if (!(n_raw >= 0) || n_raw > double(args()) || !std::isfinite(j_raw)) {
                return fail(malformed("charstring roll"));
            }
            const std::size_t n = static_cast<std::size_t>(n_raw);
            if (n == 0) return {};
            // The shift is reduced modulo n, and a negative shift becomes a right shift. For
            // example, n 3 with j 1 turns a b c into c a b, and j -1 turns it into b c a.
            const long long shift = static_cast<long long>(std::fmod(j_raw, double(n)));
            const std::size_t right = static_cast<std::size_t>((shift % static_cast<long long>(n) + n) % n);
            std::array<double, CharstringEvaluator::max_stack> copy{};
            const std::size_t first = sp_ - n;
            for (std::size_t i = 0; i < n; ++i) copy[(i + right) % n] = stack_[first + i];
            for (std::size_t i = 0; i < n; ++i) stack_[first + i] = copy[i];
            return {};
        }
        default:
            return fail(error(FontTableErrorKind::Unsupported, "charstring operator"));
    }
}

}  // namespace

Result<CharstringOutcome, FontTableError> CharstringEvaluator::evaluate(std::uint32_t glyph,
                                                                       CharstringCommandSink& sink) const {
    // The charstring, its font dict and the Private dict must all resolve before evaluation
    // starts.
    const auto charstring = font_.charstring(glyph);
    if (!charstring) return fail(malformed("glyph without charstring"));
    const auto font_dict = font_.font_dict_index(glyph);
    if (!font_dict) return fail(malformed("glyph outside FDSelect"));
    KARVEL_TRY_ASSIGN(const CffPrivate priv, font_.private_dict(*font_dict));
    Machine machine(font_, priv, sink, budget_);
    KARVEL_TRY(machine.run(*charstring, false));
    CharstringOutcome outcome;
    outcome.width_operand = machine.width;
    // An explicit width operand is added to the nominal width. For example, nominal 500 and
    // operand -20 give 480. Without an operand the default width is used.
    outcome.advance = machine.width ? priv.nominal_width + *machine.width : priv.default_width;
    // The outcome is filled in before any accent run, because `run` resets `width`.
    if (!machine.seac) return outcome;

    // An accented character: the base and the accent by their Standard
    // encoding codes, the accent moved by (adx, ady).
    const auto [adx, ady, bchar, achar] = *machine.seac;
    if (font_.is_cid_keyed()) return fail(malformed("accented character in a CID-keyed font"));
    // Turns a Standard-encoding code into a glyph through its SID. Codes outside 0 to 255, and
    // codes with SID 0, give no glyph.
    const auto part = [&](double code) -> std::optional<std::uint16_t> {
        if (!(code >= 0 && code <= 255)) return std::nullopt;
        const std::uint16_t sid = cff_standard_encoding_sid(static_cast<std::uint8_t>(code));
        if (sid == 0) return std::nullopt;
        return font_.glyph_for_id(sid);
    };
    const auto base = part(bchar);
    const auto accent = part(achar);
    if (!base || !accent) return fail(malformed("accented character parts"));
    // The base is drawn at the origin, and the accent at (adx, ady). Both reuse the same sink and
    // budget.
    machine.set_point(0, 0);
    KARVEL_TRY(machine.run(*font_.charstring(*base), true));
    machine.set_point(adx, ady);
    KARVEL_TRY(machine.run(*font_.charstring(*accent), true));
    return outcome;
}

std::optional<std::uint16_t> cff_type1_glyph_width(const CffFont& font, std::uint32_t glyph) {
    DiscardCharstringCommands sink;
    const auto outcome = CharstringEvaluator(font).evaluate(glyph, sink);
    if (!outcome) return std::nullopt;
    // Widths are 16.16 fixed values narrowed to a 32-bit float.
    const std::int64_t advance = cff_saturating_integer(double(static_cast<float>(outcome->advance)));
    // Only advances that fit in 16 unsigned bits are returned.
    if (advance < 0 || advance > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(advance);
}

std::optional<double> cff_cid_glyph_width(std::string_view program, std::uint16_t glyph) {
    // Reads the name INDEX at offset 4, then the top dict INDEX after it, and uses only the first
    // top dict.
    const auto names = CffIndex::read(program, 4);
    if (!names) return std::nullopt;
    const auto tops = CffIndex::read(program, names->end());
    if (!tops || tops->count() == 0) return std::nullopt;
    const CffDict top(tops->element(0));
    const auto charstrings_at = top.offset(cff_op::charstrings);
    if (!charstrings_at) return std::nullopt;
    const auto charstrings = CffIndex::read(program, *charstrings_at);
    if (!charstrings || glyph >= charstrings->count()) return std::nullopt;
    const auto fd_array_at = top.offset(cff_op::fd_array);
    const auto fd_select_at = top.offset(cff_op::fd_select);
    // The font dict array and FDSelect are both required, because the Private dict comes from the
    // glyph's font dict.
    if (!fd_array_at || !fd_select_at) return std::nullopt;
    const auto select = CffFdSelect::read(program, *fd_select_at);
    if (!select) return std::nullopt;
    const auto fd = select->font_dict_index(glyph);
    const auto fd_array = CffIndex::read(program, *fd_array_at);
    if (!fd || !fd_array || *fd >= fd_array->count()) return std::nullopt;
    const auto private_bytes = cff_private_dict_bytes(program, CffDict(fd_array->element(*fd)));
    if (!private_bytes) return std::nullopt;
    const CffDict private_dict(*private_bytes);
    // First operand of a Private dict operator, or `fallback` when the operator or its operand is
    // absent.
    const auto first_of = [&](std::uint16_t op, double fallback) {
        const auto operands = private_dict.find(op);
        return operands ? operands->first().value_or(fallback) : fallback;
    };
    const std::string_view charstring = charstrings->element(glyph);
    std::optional<double> width;
    // When the charstring opens with a subroutine call, the width may only show up inside the
    // subroutine, so the whole font is opened and evaluated.
    if (const auto op = cff_charstring_first_operator(charstring); op && (*op == 10 || *op == 29)) {
        // Subroutinized programs often push the width and call a subroutine
        // that holds the first stack-clearing operator.
        const auto font = CffFont::open(program);
        if (!font) return std::nullopt;
        DiscardCharstringCommands sink;
        const auto outcome = CharstringEvaluator(*font).evaluate(glyph, sink);
        if (!outcome) return std::nullopt;
        width = outcome->advance;
    } else {
        // Otherwise the width is read from the charstring's own leading operands, with both
        // Private widths defaulting to 0.
        width = cff_charstring_width(charstring, first_of(cff_op::nominal_width_x, 0),
                                     first_of(cff_op::default_width_x, 0));
    }
    if (!width) return std::nullopt;
    const auto matrix = top.find(cff_op::font_matrix);
    const double scale = matrix ? matrix->first().value_or(0.001) : 0.001;
    // Scales into a 1000-unit em through the first FontMatrix value, which defaults to 0.001. For
    // example, a width of 1000 with 0.0005 gives 500.
    return *width * scale * 1000;
}

}  // namespace karvel::font_tables
