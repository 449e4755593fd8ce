/*
 * Splits cross-reference table bytes into lines and passes over runs of them, optionally counting
 * in-use entries on the way. read_line and is_in_use_entry serve the line-by-line walk in
 * LineSkipper::skip. Once the bytes read that way exceed the input, build_index scans the input
 * once and records a checkpoint whenever 64 lines or 4096 bytes have passed since the last one.
 * From then on, skips of 64 or more lines that begin at a line start go through locate_position
 * and locate_ordinal instead: these binary-search the checkpoints and then walk forward with
 * walk_one.
 */
#include "document/table_lines.hpp"

#include <algorithm>
#include <cstdint>

#include "document/byte_search.hpp"

namespace karvel::table_lines {
namespace {

// A walk from a checkpoint stops after this many lines or bytes.
constexpr std::uint64_t CHECKPOINT_LINES = 64;
// A checkpoint is added as soon as either limit is reached, so any line start lies fewer than 64
// lines after the checkpoint before it.
constexpr std::uint64_t CHECKPOINT_BYTES = 4096;

bool is_ascii_space(char c) noexcept {
    // Vertical tab and NUL do not count as white space here.
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::uint64_t after_eol(std::string_view bytes, std::uint64_t eol) noexcept {
    // A CR followed by LF is one two-byte marker; a lone CR or an LF is one byte. Example: in
    // "a\r\nb", eol 1 gives 3.
    const bool pair = bytes[eol] == '\r' && eol + 1 < bytes.size() && bytes[eol + 1] == '\n';
    return eol + (pair ? 2 : 1);
}

}  // namespace

std::optional<Line> read_line(std::string_view bytes, std::uint64_t start) noexcept {
    if (start >= bytes.size()) return std::nullopt;
    const std::uint64_t eol = byte_search::find_eol(bytes, start);
    // Trailing bytes with no EOL marker after them are not a line, so they yield nothing.
    if (eol >= bytes.size()) return std::nullopt;
    return Line{start, eol, after_eol(bytes, eol)};
}

bool is_in_use_entry(std::string_view line) noexcept {
    std::size_t i = 0;
    // A field is a maximal run of non-space bytes, and the space before each one is skipped.
    // Example: "0000000017 00000 n" gives true, while a third field "f" or "nx" gives false. A
    // line with fewer than three fields also gives false, and anything after the third field is
    // ignored.
    for (int field = 0; field < 3; ++field) {
        while (i < line.size() && is_ascii_space(line[i])) ++i;
        if (i == line.size()) return false;
        const std::size_t start = i;
        while (i < line.size() && !is_ascii_space(line[i])) ++i;
        if (field == 2) return i - start == 1 && line[start] == 'n';
    }
    return false;
}

std::optional<LineSkipper::Skipped> LineSkipper::skip(std::uint64_t from, std::uint64_t count) {
    std::uint64_t position = from;
    std::uint64_t in_use = 0;
    // Short runs, and every run until tables are seen read again, go line by line.
    while (count > 0 && (!indexed_ || count < CHECKPOINT_LINES ||
                         !is_indexed_line_start(position))) {
        // walked_ adds up the bytes read line by line over every call, so exceeding the input size
        // means some bytes were read more than once. The index is then built once and the loop
        // condition checked again, which may hand the rest of this run to the index.
        if (!indexed_ && walked_ > bytes_.size()) {
            build_index();
            continue;
        }
        const std::optional<Line> line = read_line(bytes_, position);
        if (!line) return std::nullopt;
        if (count_in_use_ && is_in_use_entry(line->text(bytes_))) ++in_use;
        walked_ += line->next - position;
        position = line->next;
        --count;
    }
    if (count == 0) return Skipped{position, in_use};
    const Checkpoint from_line = locate_position(position);
    if (count > total_lines_ - from_line.ordinal) return std::nullopt;
    const Checkpoint to_line = locate_ordinal(from_line.ordinal + count);
    // Checkpoint in_use values are running totals, so their difference counts the in-use entries
    // between the two line starts; with counting off, both are zero.
    return Skipped{to_line.position, in_use + (to_line.in_use - from_line.in_use)};
}

void LineSkipper::build_index() {
    indexed_ = true;
    // A checkpoint at position 0 means every target has a checkpoint at or before it, so std::prev
    // in the locate functions is always valid.
    Checkpoint current{0, 0, 0};
    checkpoints_.push_back(current);
    Checkpoint last = current;
    while (true) {
        const std::uint64_t eol = byte_search::find_eol(bytes_, current.position);
        if (eol >= bytes_.size()) break;
        const bool in_use =
            count_in_use_ && is_in_use_entry(bytes_.substr(current.position, eol - current.position));
        // Positions and ordinals only grow, so checkpoints_ is sorted by both keys, as the
        // upper_bound searches require.
        current = Checkpoint{after_eol(bytes_, eol), current.ordinal + 1, current.in_use + in_use};
        if (current.ordinal - last.ordinal >= CHECKPOINT_LINES ||
            current.position - last.position >= CHECKPOINT_BYTES) {
            checkpoints_.push_back(current);
            last = current;
        }
    }
    total_lines_ = current.ordinal;
}

bool LineSkipper::is_indexed_line_start(std::uint64_t position) const noexcept {
    if (position == 0) return true;
    if (position > bytes_.size()) return false;
    const char before = bytes_[position - 1];
    if (before == '\n') return true;
    // Chaining after_eol from 0 reaches only these positions: after an LF, or after a CR that does
    // not begin CR LF. The end of input counts when the last byte is CR or LF. From any other
    // position, a walk from a checkpoint would step past the target instead of landing on it.
    return before == '\r' && (position == bytes_.size() || bytes_[position] != '\n');
}

LineSkipper::Checkpoint LineSkipper::walk_one(Checkpoint at) const noexcept {
    const std::uint64_t eol = byte_search::find_eol(bytes_, at.position);
    // Past the last EOL marker the position becomes UINT64_MAX, which no target exceeds, so the
    // locate_position loop stops; the ordinal still advances, so locate_ordinal's loop ends too.
    if (eol >= bytes_.size()) return Checkpoint{UINT64_MAX, at.ordinal + 1, at.in_use};
    const bool in_use =
        count_in_use_ && is_in_use_entry(bytes_.substr(at.position, eol - at.position));
    return Checkpoint{after_eol(bytes_, eol), at.ordinal + 1, at.in_use + in_use};
}

LineSkipper::Checkpoint LineSkipper::locate_position(std::uint64_t position) const noexcept {
    auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                               [](std::uint64_t p, const Checkpoint& c) { return p < c.position; });
    // upper_bound finds the first checkpoint beyond position, so the one before it is the last one
    // at or before it.
    Checkpoint current = *std::prev(it);
    while (current.position < position) current = walk_one(current);
    return current;
}

LineSkipper::Checkpoint LineSkipper::locate_ordinal(std::uint64_t ordinal) const noexcept {
    auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), ordinal,
                               [](std::uint64_t n, const Checkpoint& c) { return n < c.ordinal; });
    Checkpoint current = *std::prev(it);
    while (current.ordinal < ordinal) current = walk_one(current);
    return current;
}

}  // namespace karvel::table_lines
