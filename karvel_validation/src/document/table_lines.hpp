// Lines of cross-reference tables, as the revision walk and the parser repair
// read them: a line ends at CR LF, a lone CR or a lone LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace karvel::table_lines {

struct Line {
    std::uint64_t start;
    std::uint64_t end;   // the CR or LF that ends the line
    std::uint64_t next;  // after the EOL marker

    std::string_view text(std::string_view bytes) const { return bytes.substr(start, end - start); }
};

// The line that starts at `start`; none when no CR or LF follows.
std::optional<Line> read_line(std::string_view bytes, std::uint64_t start) noexcept;

// A cross-reference entry in use: the third field, split at runs of ASCII white
// space, is exactly "n".
bool is_in_use_entry(std::string_view line) noexcept;

// Passes over runs of table lines. Lines are read one by one until the bytes read
// that way exceed the input, as happens only when sections are read inside one
// another; from then on a checkpoint index over the whole input makes every
// skip cost a bounded walk.
class LineSkipper {
public:
    LineSkipper(std::string_view bytes, bool count_in_use) : bytes_(bytes), count_in_use_(count_in_use) {}

    struct Skipped {
        std::uint64_t next;    // after the EOL marker of the last line passed
        std::uint64_t in_use;  // lines passed that are in-use entries (when counted)
    };
    // Passes `count` lines from `from`; none when one of them has no EOL marker.
    std::optional<Skipped> skip(std::uint64_t from, std::uint64_t count);

private:
    struct Checkpoint {
        std::uint64_t position;  // a line start
        std::uint64_t ordinal;   // lines before it
        std::uint64_t in_use;    // in-use entries before it
    };
    void build_index();
    bool is_indexed_line_start(std::uint64_t position) const noexcept;
    // Walks from the checkpoint at or before `position` (a line start) to it.
    Checkpoint locate_position(std::uint64_t position) const noexcept;
    // Walks from the checkpoint at or before line `ordinal` to its start.
    Checkpoint locate_ordinal(std::uint64_t ordinal) const noexcept;
    Checkpoint walk_one(Checkpoint at) const noexcept;

    std::string_view bytes_;
    bool count_in_use_;
    std::uint64_t walked_ = 0;
    bool indexed_ = false;
    std::vector<Checkpoint> checkpoints_;
    std::uint64_t total_lines_ = 0;  // EOL markers in the input
};

}  // namespace karvel::table_lines
