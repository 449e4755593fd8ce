/*
 * Rewrites a damaged PDF's bytes so the parser can read it, through a fixed series of repairs. It
 * moves the header to the start and shifts offsets, fixes the version digit and header padding,
 * startxref, entry line ends and subsection headers. It also corrects entry offsets from the
 * object headers found, and non-hex bytes in hex strings. All repairs share one RepairCopy, which
 * reads the input until the first change and then works on its own copy. The length-changing
 * repairs run first, and the endstream index is built once afterwards for the last two. The
 * exported repair_* functions run single repairs in place.
 */
#include "karvel/document/repair.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/byte_search.hpp"
#include "document/raw_parser.hpp"
#include "document/table_lines.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "karvel/document/revisions.hpp"
#include "karvel/platform/checked_arithmetic.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

// Ten digits is the width of a classic entry's offset field, and positions at or above this limit
// are left unwritten.
constexpr std::uint64_t TEN_DIGIT_LIMIT = 10'000'000'000ULL;
// The bounds of every value the repairs parse.
constexpr std::uint64_t REPAIR_MAXIMUM_DEPTH = 128;
constexpr std::uint64_t REPAIR_MAXIMUM_NODES = 32768;

// The bytes the repairs work on: the input until a repair changes a byte, then
// a private copy. A well-formed file is never copied.
class RepairCopy {
public:
    explicit RepairCopy(std::string_view input) : input_(input) {}
    // Edits `target` in place from the start.
    explicit RepairCopy(std::string& target) : input_(target), target_(&target) {}
    RepairCopy(const RepairCopy&) = delete;
    RepairCopy& operator=(const RepairCopy&) = delete;

    std::string_view bytes() const noexcept { return target_ != nullptr ? *target_ : input_; }
    // The bytes to change; the first call makes the copy.
    std::string& edit() {
        // The first edit copies the input into owned_. In in-place mode a target already exists
        // and nothing is copied.
        if (target_ == nullptr) {
            owned_.assign(input_);
            target_ = &owned_;
        }
        return *target_;
    }
    // Removes the first `count` bytes (copying only what stays).
    void drop_prefix(std::uint64_t count) {
        if (target_ == nullptr) {
            // Without a target, only the kept suffix is copied, rather than copying everything and
            // then erasing.
            owned_.assign(input_.substr(count));
            target_ = &owned_;
        } else {
            target_->erase(0, count);
        }
    }
    // Replaces all bytes.
    void replace_all(std::string bytes) {
        if (target_ == nullptr) target_ = &owned_;
        *target_ = std::move(bytes);
    }
    // Only the owned copy is returned, and in in-place mode it stays empty. repair_for_parser
    // calls this only after a change, and each of its changes goes through edit, drop_prefix or
    // replace_all, which fill owned_.
    std::string take() && { return std::move(owned_); }

private:
    std::string_view input_;
    std::string* target_ = nullptr;
    std::string owned_;
};

bool is_ascii_space(unsigned char c) noexcept {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

unsigned char at(std::string_view bytes, std::uint64_t i) noexcept {
    return static_cast<unsigned char>(bytes[i]);
}

std::string ten_digits(std::uint64_t value) {
    std::string digits(10, '0');
    // The digits are filled from the right until the value runs out: 1234 gives "0000001234". Only
    // the low ten digits fit, so callers keep values below TEN_DIGIT_LIMIT.
    for (int i = 9; i >= 0 && value > 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    return digits;
}

template <class T>
std::optional<T> unsigned_field(std::string_view digits) noexcept {
    // The bound passed refuses any value above T's maximum, so the cast never narrows.
    const auto value = pdf::decimal_value(digits, std::numeric_limits<T>::max());
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
}

// The first `N` fields of a line split at runs of ASCII white space, and how many there are.
template <std::size_t N>
std::size_t split_fields(std::string_view line, std::array<std::string_view, N>& fields) noexcept {
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && is_ascii_space(static_cast<unsigned char>(line[i]))) ++i;
        if (i == line.size()) return count;
        const std::size_t start = i;
        while (i < line.size() && !is_ascii_space(static_cast<unsigned char>(line[i]))) ++i;
        // Fields past N are counted but not stored, so "0000000010 00000 n" gives 3 and a line
        // with extra words still reports them.
        if (count < N) fields[count] = line.substr(start, i - start);
        ++count;
    }
}

// More than two fields, the third the single byte 'n' or 'f'.
bool is_table_entry(std::string_view line) noexcept {
    std::array<std::string_view, 3> fields;
    return split_fields(line, fields) > 2 && fields[2].size() == 1 &&
           (fields[2][0] == 'n' || fields[2][0] == 'f');
}

std::optional<std::uint64_t> first_at_or_after(const std::vector<std::uint64_t>& positions,
                                               std::uint64_t start) noexcept {
    // positions must be ascending for lower_bound to work.
    const auto it = std::lower_bound(positions.begin(), positions.end(), start);
    if (it == positions.end()) return std::nullopt;
    return *it;
}

std::vector<std::uint64_t> bounded_endstreams(std::string_view bytes) {
    return index_raw_keyword_positions(bytes).endstream;
}

// ------------------------------------------------------------ header and offsets

bool repair_header(RepairCopy& copy) {
    bool changed = false;
    // The header is searched for anywhere, and the bytes before it are dropped so that it lands at
    // offset 0.
    const std::size_t header = copy.bytes().find("%PDF-");
    if (header != std::string_view::npos && header > 0) {
        copy.drop_prefix(header);
        changed = true;
    }
    const std::string_view bytes = copy.bytes();
    if (bytes.size() < 5) return changed;
    const std::uint64_t eol = byte_search::find_eol(bytes, 5);
    if (eol >= bytes.size()) return changed;
    // A non-digit before ".digit" becomes '1', so "%PDF-x.7" turns into "%PDF-1.7".
    if (bytes.size() >= 8 && bytes[6] == '.' && pdf::is_digit(at(bytes, 7)) &&
        !pdf::is_digit(at(bytes, 5))) {
        copy.edit()[5] = '1';
        changed = true;
    }
    // The version, then only blanks to the end of the line: the first blank ends it.
    const std::string_view padded = copy.bytes();
    // "%PDF-1.4  " followed by LF becomes "%PDF-1.4", LF, " ", LF, with the length unchanged.
    // "%PDF-1.4" alone fails the four-byte test.
    if (eol - 5 >= 4 && std::all_of(padded.begin() + 8, padded.begin() + static_cast<std::ptrdiff_t>(eol),
                                    [](char c) { return c == ' ' || c == '\t'; })) {
        copy.edit()[8] = '\n';
        changed = true;
    }
    return changed;
}

// Moves every classic entry offset and the last startxref value down by header_offset, the byte
// count repair_header dropped. With 12 junk bytes removed, entry 0000000100 becomes 0000000088 and
// startxref 500 becomes 488.
bool repair_offsets(RepairCopy& copy, std::uint64_t header_offset) {
    bool changed = false;
    std::uint64_t position = 0;
    bool in_table = false;
    // Lines end at every CR and every LF.
    while (position < copy.bytes().size()) {
        const std::string_view bytes = copy.bytes();
        const std::uint64_t eol = byte_search::find_eol(bytes, position);
        const std::string_view line = bytes.substr(position, eol - position);
        if (line == "xref") {
            in_table = true;
        } else if (line == "trailer") {
            in_table = false;
        } else if (in_table && line.size() >= 18 && line[10] == ' ' && line[16] == ' ' &&
                   (line[17] == 'n' || line[17] == 'f') &&
                   std::all_of(line.begin(), line.begin() + 10,
                               [](char c) { return pdf::is_digit(static_cast<unsigned char>(c)); })) {
            // Only lines laid out as fixed-width entries reach this point: ten digits, spaces at
            // 10 and 16, and n or f at 17. Ten digits always fit uint64, so the value is present.
            const auto value = *unsigned_field<std::uint64_t>(line.substr(0, 10));
            // Offsets below header_offset pointed into the dropped bytes and are left alone.
            if (value >= header_offset) {
                copy.edit().replace(position, 10, ten_digits(value - header_offset));
                changed = true;
            }
        }
        // A CR LF pair yields an empty line between its two bytes, and that line matches nothing.
        position = eol + 1;
    }

    const std::string_view bytes = copy.bytes();
    const std::uint64_t size = bytes.size();
    const std::uint64_t keyword = byte_search::rfind_keyword(bytes, size, "startxref");
    // There is nothing to do when the keyword is missing or nothing follows it.
    if (keyword >= size || keyword + 9 >= size) return changed;
    std::uint64_t digits_start = keyword + 9;
    while (digits_start < size && !pdf::is_digit(at(bytes, digits_start))) ++digits_start;
    if (digits_start >= size) return changed;
    std::uint64_t digits_end = digits_start;
    while (digits_end < size && pdf::is_digit(at(bytes, digits_end))) ++digits_end;
    const auto value = unsigned_field<std::uint64_t>(bytes.substr(digits_start, digits_end - digits_start));
    if (!value || *value < header_offset) return changed;
    // The number may get shorter (1005 - 12 = 993), so this change is made after the line walk,
    // whose positions it would shift.
    copy.edit().replace(digits_start, digits_end - digits_start, std::to_string(*value - header_offset));
    return true;
}

// When startxref points at white space just before "xref", it is moved onto the keyword. This
// happens only if the new number has the same count of digits, so no byte moves: 998 may become
// 999 but never 1000.
bool repair_startxref(RepairCopy& copy) {
    const std::string_view bytes = copy.bytes();
    const auto parts = final_startxref_parts(bytes);
    if (!parts || parts->value >= bytes.size()) return false;
    const std::uint64_t target = pdf::skip_white(bytes, parts->value);
    // When target equals the value, the value already lands on a non-white byte and nothing is
    // changed.
    if (target == parts->value || target + 4 > bytes.size() || bytes.compare(target, 4, "xref") != 0) {
        return false;
    }
    const std::string digits = std::to_string(target);
    if (digits.size() != parts->digits_end - parts->digits_start) return false;
    copy.edit().replace(parts->digits_start, digits.size(), digits);
    return true;
}

// Adds a space before the EOL of each entry line in the table that startxref names, when that line
// ends in a one-byte EOL with no space before it. "0000000010 00000 n" followed by LF becomes
// "0000000010 00000 n " followed by LF.
bool repair_entry_eols(RepairCopy& copy) {
    const std::string_view bytes = copy.bytes();
    const auto parts = final_startxref_parts(bytes);
    if (!parts) return false;
    const std::uint64_t size = bytes.size();
    const std::uint64_t table =
        parts->value < size ? pdf::skip_white(bytes, parts->value) : parts->value;
    if (table > size || size - table < 4 || bytes.compare(table, 4, "xref") != 0) return false;
    // Positions of the one-byte EOL markers that get a SP before them.
    std::vector<std::uint64_t> insertions;
    std::uint64_t position = table + 4;
    while (position < size) {
        const std::uint64_t eol = byte_search::find_eol(bytes, position);
        const std::string_view line = bytes.substr(position, eol - position);
        // The walk stops at the trailer, or at a last line with no EOL marker after it.
        if (line == "trailer" || eol >= size) break;
        // next == eol + 1 means the EOL is a single byte, whereas a CR LF entry already has two.
        const std::uint64_t next = *pdf::single_eol_end(bytes, eol);
        if (next == eol + 1 && is_table_entry(line) && line.back() != ' ') insertions.push_back(eol);
        position = next;
    }
    if (insertions.empty()) return false;
    std::string repaired;
    repaired.reserve(size + insertions.size());
    std::uint64_t copied = 0;
    for (const std::uint64_t eol : insertions) {
        // Each EOL byte is copied after the inserted space, so it leads the next chunk.
        repaired.append(bytes.substr(copied, eol - copied));
        repaired.push_back(' ');
        copied = eol;
    }
    repaired.append(bytes.substr(copied));
    // Every insertion lies after the table start, so the table itself stays at `table`, and the
    // last startxref, which the insertions moved, is set to it. Offsets of objects after the table
    // shift and are not updated here.
    if (const auto moved = final_startxref_parts(repaired)) {
        repaired.replace(moved->digits_start, moved->digits_end - moved->digits_start,
                         std::to_string(table));
    }
    copy.replace_all(std::move(repaired));
    return true;
}

// ------------------------------------------------------------ table syntax walk

// Reads the chain of classic tables and collects the byte changes; they are
// written when the walk is over, so every section is read as the bytes stood
// before the walk.
class TableSyntaxWalk {
public:
    explicit TableSyntaxWalk(std::string_view bytes)
        : bytes_(bytes), lines_(bytes, false), cache_(REPAIR_MAXIMUM_DEPTH) {}

    bool run(RepairCopy& copy);

private:
    // Each change overwrites `length` bytes at `position` in place, so the length never changes.
    struct Change {
        std::uint64_t position;
        std::uint64_t length;
        bool leading_space;  // SP then '0' bytes; otherwise all '0'
    };
    enum class Next { Section, End };
    Next read_section(std::uint64_t offset, std::uint64_t& next_offset);
    // One line read where a subsection header or the trailer may stand; moves
    // `position` to the next such line. None: go on with the section.
    std::optional<Next> read_header_line(std::uint64_t& position, std::uint64_t& next_offset);

    std::string_view bytes_;
    table_lines::LineSkipper lines_;
    RawValueCache cache_;
    std::vector<Change> changes_;
};

// Starts at the table that startxref names and follows each trailer's Prev. A repeated offset, or
// one that does not start with "xref", ends the chain, so a Prev loop stops.
bool TableSyntaxWalk::run(RepairCopy& copy) {
    const auto parts = final_startxref_parts(bytes_);
    if (!parts) return false;
    std::uint64_t offset =
        parts->value < bytes_.size() ? pdf::skip_white(bytes_, parts->value) : parts->value;
    std::unordered_set<std::uint64_t> visited;
    while (true) {
        if (!visited.insert(offset).second) break;
        if (offset > bytes_.size() || bytes_.size() - offset < 4 ||
            bytes_.compare(offset, 4, "xref") != 0) {
            break;
        }
        if (read_section(offset, offset) == Next::End) break;
    }
    bool changed = false;
    // A byte that already holds the target value is not counted as a change, so a file without
    // these faults returns false.
    for (const Change& change : changes_) {
        for (std::uint64_t i = 0; i < change.length; ++i) {
            const char byte = i == 0 && change.leading_space ? ' ' : '0';
            if (copy.bytes()[change.position + i] != byte) {
                copy.edit()[change.position + i] = byte;
                changed = true;
            }
        }
    }
    return changed;
}

TableSyntaxWalk::Next TableSyntaxWalk::read_section(std::uint64_t offset,
                                                    std::uint64_t& next_offset) {
    const std::uint64_t size = bytes_.size();
    const std::uint64_t after = offset + 4;
    std::uint64_t position;
    // When "xref" is followed by two LFs, the first becomes a space, so only one line end stands
    // before the first subsection.
    if (after + 1 < size && bytes_[after] == '\n' && bytes_[after + 1] == '\n') {
        changes_.push_back(Change{after, 1, true});
        position = after + 2;
    } else {
        // Otherwise the section starts after the first LF that follows the keyword, and a table
        // with no LF after it ends the walk.
        const void* lf = std::memchr(bytes_.data() + after, '\n', size - after);
        if (lf == nullptr) return Next::End;
        position = static_cast<std::uint64_t>(static_cast<const char*>(lf) - bytes_.data()) + 1;
    }
    while (true) {
        if (const auto outcome = read_header_line(position, next_offset)) return *outcome;
    }
}

std::optional<TableSyntaxWalk::Next> TableSyntaxWalk::read_header_line(
    std::uint64_t& position, std::uint64_t& next_offset) {
    const std::uint64_t size = bytes_.size();
    const std::uint64_t start = position;
    // A blank run before a digit becomes '0' bytes; the line then runs on to the
    // EOL marker after the digit.
    std::uint64_t digits_start = start;
    while (digits_start < size && is_ascii_space(at(bytes_, digits_start))) ++digits_start;
    // "  0 6" becomes "000 6", and the leading zeros keep the number's value.
    const bool zeroed =
        digits_start > start && digits_start < size && pdf::is_digit(at(bytes_, digits_start));
    if (zeroed) {
        changes_.push_back(Change{start, digits_start - start, false});
    } else {
        digits_start = start;
    }
    const std::uint64_t eol = byte_search::find_eol(bytes_, digits_start);
    if (eol >= size) return Next::End;
    // position moves past this line first, so an empty line, returned as nullopt, is simply
    // skipped by the caller's loop. The dereference holds because eol < size.
    position = *pdf::single_eol_end(bytes_, eol);

    const std::string_view line = bytes_.substr(digits_start, eol - digits_start);
    // The dictionary after trailer is parsed only for its Prev. A missing or negative Prev, or one
    // at or beyond the file size, ends the chain.
    if (!zeroed && line == "trailer") {
        auto parser =
            RawParser::at(bytes_, position, REPAIR_MAXIMUM_DEPTH, REPAIR_MAXIMUM_NODES, &cache_);
        parser->remember_top_level_values(true);
        parser->skip_space_and_comments();
        const std::optional<RawValue> trailer = parser->parse_value(0);
        const RawValue* prev = trailer ? trailer->dictionary_value("Prev") : nullptr;
        const auto target = prev != nullptr ? prev->unsigned_integer() : std::nullopt;
        if (!target || *target >= size) return Next::End;
        next_offset = *target;
        return Next::Section;
    }
    if (line.empty()) return std::nullopt;

    // A subsection header. Only a line that starts with a number is taken for
    // one; any other line is left as it is and ends the walk, and so does a
    // line without a second number.
    std::uint64_t i = digits_start;
    while (i < eol && pdf::is_digit(at(bytes_, i))) ++i;
    if (i == digits_start) return Next::End;
    const std::uint64_t separator_start = i;
    while (i < eol && !pdf::is_digit(at(bytes_, i))) ++i;
    if (i == eol) return Next::End;
    // A separator other than a single space is overwritten in place as a space followed by zeros:
    // "0", two tabs, "6" becomes "0 06".
    if (i - separator_start != 1 || bytes_[separator_start] != ' ') {
        changes_.push_back(Change{separator_start, i - separator_start, true});
    }
    // Neither change alters the entry count.
    const std::optional<SubsectionHeader> header = parse_subsection_header(line);
    if (!header) return Next::End;
    // The entry lines are stepped over by count, without reading them.
    const auto entries = lines_.skip(position, header->entry_count);
    if (!entries) return Next::End;
    position = entries->next;
    return std::nullopt;
}

// ------------------------------------------------------------- offsets of entries

// (object number, generation) to the position of its last header line.
using HeaderPositions = std::unordered_map<std::uint64_t, std::uint64_t>;

// The generation fills the low 16 bits, so each (number, generation) pair gets its own key: 12 0
// gives 786432.
std::uint64_t header_key(std::uint32_t number, std::uint16_t generation) noexcept {
    return (static_cast<std::uint64_t>(number) << 16) | generation;
}

// Records where each "N G obj" line starts, with the last one winning for a repeated pair. Stream
// data is jumped over to its endstream, so bytes inside a stream are never taken for headers.
HeaderPositions find_header_positions(std::string_view bytes,
                                      const std::vector<std::uint64_t>& endstreams) {
    HeaderPositions headers;
    // Only a value's extent, kind and Length matter here.
    RawValueCache cache(REPAIR_MAXIMUM_DEPTH, "Length");
    RawParser parser = *RawParser::at(bytes, 0, REPAIR_MAXIMUM_DEPTH, REPAIR_MAXIMUM_NODES, &cache);
    parser.keep_only_entries("Length");
    const std::uint64_t size = bytes.size();
    std::uint64_t position = 0;
    while (position < size) {
        if (pdf::is_digit(at(bytes, position))) {
            if (const auto header = indirect_object_header(bytes, position)) {
                headers[header_key(header->object_number, header->generation)] = position;
                parser.restart(header->next_line);
                // The object's value is parsed only to learn whether a stream follows it and what
                // its Length is.
                const std::optional<RawValue> value = parser.parse_value(0);
                std::optional<std::uint64_t> data;
                if (value && value->dictionary()) {
                    parser.skip_space_and_comments();
                    if (parser.consume_keyword("stream")) {
                        data = stream_data_start_after_keyword(bytes, parser.position());
                    }
                }
                // For an object that is not a stream, the scan goes on from the line after the
                // header, through the object's body.
                if (!data) {
                    position = header->next_line;
                    continue;
                }
                std::optional<std::uint64_t> endstream;
                const RawValue* length = value->dictionary_value("Length");
                const auto declared = length != nullptr ? length->unsigned_integer() : std::nullopt;
                // The first endstream at or after data + Length is taken, with the sum checked
                // against overflow. When there is no usable Length, or no endstream after it, the
                // first endstream after the data start is taken instead.
                if (declared && *declared <= UINT64_MAX_VALUE - *data) {
                    endstream = first_at_or_after(endstreams, *data + *declared);
                }
                if (!endstream) endstream = first_at_or_after(endstreams, *data);
                // A stream with no endstream after it ends the scan.
                if (!endstream) break;
                // 9 is the length of "endstream".
                position = *endstream + 9;
                continue;
            }
        }
        const std::uint64_t eol = byte_search::find_eol(bytes, position);
        if (eol >= size) break;
        position = *pdf::single_eol_end(bytes, eol);
    }
    return headers;
}

// Walks every classic table. For each in-use entry whose object header was found, it writes the
// header's position into the entry's first ten bytes. Object numbers come from the subsection
// header: after "10 3", the entries are objects 10, 11 and 12.
bool repair_entry_offsets(RepairCopy& copy, const std::vector<std::uint64_t>& endstreams) {
    const HeaderPositions headers = find_header_positions(copy.bytes(), endstreams);
    bool changed = false;
    bool in_table = false;
    bool in_subsection = false;
    std::uint32_t next_number = 0;
    std::uint64_t position = 0;
    // Writes keep the length, so the view stays good after the first copy.
    std::string_view bytes = copy.bytes();
    const std::uint64_t size = bytes.size();
    while (position < size) {
        const std::uint64_t eol = byte_search::find_eol(bytes, position);
        const std::string_view line = bytes.substr(position, eol - position);
        if (line == "xref") {
            in_table = true;
            in_subsection = false;
        } else if (line == "trailer") {
            in_table = false;
        } else if (in_table) {
            std::array<std::string_view, 3> fields;
            const std::size_t count = split_fields(line, fields);
            const auto first = count == 2 ? unsigned_field<std::uint32_t>(fields[0]) : std::nullopt;
            // A line of exactly two numbers is a subsection header, and it resets the object
            // number.
            if (first && unsigned_field<std::uint32_t>(fields[1])) {
                in_subsection = true;
                next_number = *first;
            } else if (count > 2 && in_subsection && fields[2].size() == 1 &&
                       (fields[2][0] == 'n' || fields[2][0] == 'f')) {
                const auto generation = unsigned_field<std::uint16_t>(fields[1]);
                // Free entries, unreadable generations and lines shorter than ten bytes only
                // advance the number.
                if (fields[2][0] == 'n' && line.size() >= 10 && generation) {
                    const auto found = headers.find(header_key(next_number, *generation));
                    // Positions that need more than ten digits do not fit the field and are
                    // skipped.
                    if (found != headers.end() && found->second < TEN_DIGIT_LIMIT) {
                        const std::string digits = ten_digits(found->second);
                        if (line.substr(0, 10) != digits) {
                            copy.edit().replace(position, 10, digits);
                            bytes = copy.bytes();
                            changed = true;
                        }
                    }
                }
                // The number stops at the uint32 maximum instead of wrapping to 0, and any later
                // entries of that subsection are ignored.
                if (next_number == std::numeric_limits<std::uint32_t>::max()) {
                    in_subsection = false;
                } else {
                    ++next_number;
                }
            }
        }
        position = eol + 1;
    }
    return changed;
}

// ------------------------------------------------------------ hexadecimal strings

bool repair_hex_digits(RepairCopy& copy, const std::vector<std::uint64_t>& endstreams) {
    // Writes keep the length, so the view stays good after the first copy.
    std::string_view bytes = copy.bytes();
    // Each byte inside a hex string that is neither white space nor a hex digit becomes '0',
    // keeping the length: <4G1> becomes <401>. Literal strings, comments and stream data are
    // skipped so their bytes are not read as '<'.
    const std::uint64_t size = bytes.size();
    bool changed = false;
    std::uint64_t open = 0;  // open literal-string parentheses
    std::uint64_t i = 0;
    while (i < size) {
        const unsigned char byte = at(bytes, i);
        // Inside a literal string only nesting and escapes matter. A backslash skips the byte
        // after it, so an escaped parenthesis changes no level.
        if (open > 0) {
            if (byte == '(') {
                ++open;
            } else if (byte == ')') {
                --open;
            } else if (byte == '\\') {
                ++i;
            }
            ++i;
            continue;
        }
        switch (byte) {
            case '%': {
                const std::uint64_t eol = byte_search::find_eol(bytes, i);
                if (eol >= size) return changed;
                i = eol;
                continue;
            }
            case '<': {
                // "<<" opens a dictionary, not a string.
                if (i + 1 < size && bytes[i + 1] == '<') {
                    i += 2;
                    continue;
                }
                std::uint64_t j = i + 1;
                for (; j < size && bytes[j] != '>'; ++j) {
                    const auto c = at(bytes, j);
                    if (!pdf::is_white(c) && !pdf::is_hex_digit(c)) {
                        copy.edit()[j] = '0';
                        bytes = copy.bytes();
                        changed = true;
                    }
                }
                // An unterminated hex string ends the scan.
                if (j >= size) return changed;
                i = j + 1;
                continue;
            }
            case '(':
                open = 1;
                break;
            case 's':
                // Stream data runs up to the first endstream after the keyword, and its bytes are
                // not scanned.
                if (pdf::bounded_keyword_at(bytes, i, "stream")) {
                    const auto endstream = first_at_or_after(endstreams, i + 6);
                    if (!endstream) return changed;
                    i = *endstream + 9;
                    continue;
                }
                break;
            default:
                break;
        }
        ++i;
    }
    return changed;
}

}  // namespace

// Returns the repaired bytes, or nothing when no repair changed a byte.
std::optional<std::string> repair_for_parser(std::string_view bytes) {
    RepairCopy copy(bytes);
    // The header position is taken from the input before repair_header drops the bytes in front of
    // it, because repair_offsets needs that count.
    const std::size_t header = bytes.find("%PDF-");
    bool changed = repair_header(copy);
    if (header != std::string_view::npos && header > 0) changed |= repair_offsets(copy, header);
    changed |= repair_startxref(copy);
    changed |= repair_entry_eols(copy);
    // The walk reads the bytes as they stand after the length-changing repairs above.
    changed |= TableSyntaxWalk(copy.bytes()).run(copy);
    // The last two repairs cannot make or unmake an endstream keyword.
    const std::vector<std::uint64_t> endstreams = bounded_endstreams(copy.bytes());
    changed |= repair_entry_offsets(copy, endstreams);
    changed |= repair_hex_digits(copy, endstreams);
    if (!changed) return std::nullopt;
    return std::move(copy).take();
}

// This and the wrappers below edit the caller's string in place, and no copy is made.
bool repair_header_syntax(std::string& copy) {
    RepairCopy in_place(copy);
    return repair_header(in_place);
}

bool repair_offsets_for_header(std::string& copy, std::uint64_t header_offset) {
    RepairCopy in_place(copy);
    return repair_offsets(in_place, header_offset);
}

bool repair_startxref_whitespace(std::string& copy) {
    RepairCopy in_place(copy);
    return repair_startxref(in_place);
}

bool repair_xref_entry_eols(std::string& copy) {
    RepairCopy in_place(copy);
    return repair_entry_eols(in_place);
}

bool repair_xref_syntax(std::string& copy) {
    RepairCopy in_place(copy);
    // The walk views the same string it writes to, and it writes only after reading every section.
    return TableSyntaxWalk(copy).run(in_place);
}

bool repair_xref_offsets(std::string& copy) {
    RepairCopy in_place(copy);
    // The endstream index is built before any entry is rewritten, and the rewrites keep the
    // length.
    return repair_entry_offsets(in_place, bounded_endstreams(copy));
}

bool repair_hex_strings(std::string& copy) {
    RepairCopy in_place(copy);
    return repair_hex_digits(in_place, bounded_endstreams(copy));
}

// Returns the first "endstream" at or after start that bounded_keyword_at accepts. A match that
// fails the check is passed by one byte and the search goes on; nothing is returned when no match
// is left.
std::optional<std::uint64_t> find_bounded_keyword(std::string_view bytes, std::uint64_t start) {
    std::uint64_t from = start;
    while (true) {
        const std::uint64_t at = byte_search::find_keyword(bytes, from, "endstream");
        if (at >= bytes.size()) return std::nullopt;
        if (pdf::bounded_keyword_at(bytes, at, "endstream")) return at;
        from = at + 1;
    }
}

}  // namespace karvel
