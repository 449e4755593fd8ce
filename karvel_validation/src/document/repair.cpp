#include "karvel/document/repair.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/byte_search.hpp"
#include "document/table_lines.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "karvel/document/revisions.hpp"

namespace karvel {
namespace {

constexpr std::uint64_t UINT64_MAX_VALUE = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t TEN_DIGIT_LIMIT = 10'000'000'000ULL;
// The bounds of every value the repairs parse.
constexpr std::uint64_t REPAIR_MAXIMUM_DEPTH = 128;
constexpr std::uint64_t REPAIR_MAXIMUM_NODES = 32768;

bool is_ascii_space(unsigned char c) noexcept {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

unsigned char at(std::string_view bytes, std::uint64_t i) noexcept {
    return static_cast<unsigned char>(bytes[i]);
}

std::uint64_t skip_pdf_whitespace(std::string_view bytes, std::uint64_t position) noexcept {
    while (position < bytes.size() && is_pdf_whitespace(at(bytes, position))) ++position;
    return position;
}

std::string ten_digits(std::uint64_t value) {
    std::string digits(10, '0');
    for (int i = 9; i >= 0 && value > 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    return digits;
}

template <class T>
std::optional<T> unsigned_field(std::string_view digits) noexcept {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!is_ascii_digit(static_cast<unsigned char>(c))) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return static_cast<T>(value);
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
    const auto it = std::lower_bound(positions.begin(), positions.end(), start);
    if (it == positions.end()) return std::nullopt;
    return *it;
}

// ------------------------------------------------------------ table syntax walk

// Reads the chain of classic tables and collects the byte changes; they are
// written when the walk is over, so every section is read as the copy stood
// before the walk.
class TableSyntaxWalk {
public:
    explicit TableSyntaxWalk(std::string_view bytes)
        : bytes_(bytes), lines_(bytes, false), cache_(REPAIR_MAXIMUM_DEPTH) {}

    bool run(std::string& copy);

private:
    struct Change {
        std::uint64_t position;
        std::uint64_t length;
        bool leading_space;  // SP then '0' bytes; otherwise all '0'
    };
    enum class Next { Section, End };
    Next read_section(std::uint64_t offset, std::uint64_t& next_offset);
    // One header-state line from `position`; sets `position` to the next line.
    std::optional<Next> read_header_line(std::uint64_t& position, std::uint64_t& next_offset);

    std::string_view bytes_;
    table_lines::LineSkipper lines_;
    RawValueCache cache_;
    std::vector<Change> changes_;
};

bool TableSyntaxWalk::run(std::string& copy) {
    const auto parts = final_startxref_parts(bytes_);
    if (!parts) return false;
    std::uint64_t offset =
        parts->value < bytes_.size() ? skip_pdf_whitespace(bytes_, parts->value) : parts->value;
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
    for (const Change& change : changes_) {
        for (std::uint64_t i = 0; i < change.length; ++i) {
            const char byte = i == 0 && change.leading_space ? ' ' : '0';
            if (copy[change.position + i] != byte) {
                copy[change.position + i] = byte;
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
    if (after + 1 < size && bytes_[after] == '\n' && bytes_[after + 1] == '\n') {
        changes_.push_back(Change{after, 1, true});
        position = after + 2;
    } else {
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
    const bool zeroed =
        digits_start > start && digits_start < size && is_ascii_digit(at(bytes_, digits_start));
    if (zeroed) {
        changes_.push_back(Change{start, digits_start - start, false});
    } else {
        digits_start = start;
    }
    const std::uint64_t eol = byte_search::find_eol(bytes_, digits_start);
    if (eol >= size) return Next::End;
    position = *single_eol_end(bytes_, eol);

    const std::string_view line = bytes_.substr(digits_start, eol - digits_start);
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
    while (i < eol && is_ascii_digit(at(bytes_, i))) ++i;
    if (i == digits_start) return Next::End;
    const std::uint64_t separator_start = i;
    while (i < eol && !is_ascii_digit(at(bytes_, i))) ++i;
    if (i == eol) return Next::End;
    if (i - separator_start != 1 || bytes_[separator_start] != ' ') {
        changes_.push_back(Change{separator_start, i - separator_start, true});
    }
    // Neither change alters the entry count.
    const std::optional<SubsectionHeader> header = parse_subsection_header(line);
    if (!header) return Next::End;
    const auto entries = lines_.skip(position, header->entry_count);
    if (!entries) return Next::End;
    position = entries->next;
    return std::nullopt;
}

// ------------------------------------------------------------- offsets of entries

// (object number, generation) to the position of its last header line.
using HeaderPositions = std::unordered_map<std::uint64_t, std::uint64_t>;

std::uint64_t header_key(std::uint32_t number, std::uint16_t generation) noexcept {
    return (static_cast<std::uint64_t>(number) << 16) | generation;
}

HeaderPositions find_header_positions(std::string_view bytes,
                                      const std::vector<std::uint64_t>& endstreams) {
    HeaderPositions headers;
    RawValueCache cache(REPAIR_MAXIMUM_DEPTH);
    const std::uint64_t size = bytes.size();
    std::uint64_t position = 0;
    while (position < size) {
        if (is_ascii_digit(at(bytes, position))) {
            if (const auto header = indirect_object_header(bytes, position)) {
                headers[header_key(header->object_number, header->generation)] = position;
                auto parser = RawParser::at(bytes, header->next_line, REPAIR_MAXIMUM_DEPTH,
                                            REPAIR_MAXIMUM_NODES, &cache);
                const std::optional<RawValue> value = parser->parse_value(0);
                std::optional<std::uint64_t> data;
                if (value && value->dictionary() != nullptr) {
                    parser->skip_space_and_comments();
                    if (parser->consume_keyword("stream")) {
                        data = stream_data_start_after_keyword(bytes, parser->position);
                    }
                }
                if (!data) {
                    position = header->next_line;
                    continue;
                }
                std::optional<std::uint64_t> endstream;
                const RawValue* length = value->dictionary_value("Length");
                const auto declared = length != nullptr ? length->unsigned_integer() : std::nullopt;
                if (declared && *declared <= UINT64_MAX_VALUE - *data) {
                    endstream = first_at_or_after(endstreams, *data + *declared);
                }
                if (!endstream) endstream = first_at_or_after(endstreams, *data);
                if (!endstream) break;
                position = *endstream + 9;
                continue;
            }
        }
        const std::uint64_t eol = byte_search::find_eol(bytes, position);
        if (eol >= size) break;
        position = *single_eol_end(bytes, eol);
    }
    return headers;
}

bool repair_entry_offsets(std::string& copy, const std::vector<std::uint64_t>& endstreams) {
    const HeaderPositions headers = find_header_positions(copy, endstreams);
    const std::string_view bytes = copy;
    const std::uint64_t size = bytes.size();
    bool changed = false;
    bool in_table = false;
    bool in_subsection = false;
    std::uint32_t next_number = 0;
    std::uint64_t position = 0;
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
            if (first && unsigned_field<std::uint32_t>(fields[1])) {
                in_subsection = true;
                next_number = *first;
            } else if (count > 2 && in_subsection && fields[2].size() == 1 &&
                       (fields[2][0] == 'n' || fields[2][0] == 'f')) {
                const auto generation = unsigned_field<std::uint16_t>(fields[1]);
                if (fields[2][0] == 'n' && line.size() >= 10 && generation) {
                    const auto found = headers.find(header_key(next_number, *generation));
                    if (found != headers.end() && found->second < TEN_DIGIT_LIMIT) {
                        const std::string digits = ten_digits(found->second);
                        if (line.substr(0, 10) != digits) {
                            copy.replace(position, 10, digits);
                            changed = true;
                        }
                    }
                }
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

bool repair_hex_strings_with(std::string& copy, const std::vector<std::uint64_t>& endstreams) {
    const std::uint64_t size = copy.size();
    bool changed = false;
    std::uint64_t open = 0;  // open literal-string parentheses
    std::uint64_t i = 0;
    while (i < size) {
        const unsigned char byte = static_cast<unsigned char>(copy[i]);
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
                const std::uint64_t eol = byte_search::find_eol(copy, i);
                if (eol >= size) return changed;
                i = eol;
                continue;
            }
            case '<': {
                if (i + 1 < size && copy[i + 1] == '<') {
                    i += 2;
                    continue;
                }
                std::uint64_t j = i + 1;
                for (; j < size && copy[j] != '>'; ++j) {
                    const auto c = static_cast<unsigned char>(copy[j]);
                    if (!is_pdf_whitespace(c) && !is_hex_digit(c)) {
                        copy[j] = '0';
                        changed = true;
                    }
                }
                if (j >= size) return changed;
                i = j + 1;
                continue;
            }
            case '(':
                open = 1;
                break;
            case 's':
                if (bounded_keyword_at(copy, i, "stream")) {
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

std::vector<std::uint64_t> bounded_endstreams(std::string_view bytes) {
    return index_raw_keyword_positions(bytes).endstream;
}

}  // namespace

std::optional<std::string> repair_for_parser(std::string_view bytes) {
    std::string copy(bytes);
    const std::size_t header = bytes.find("%PDF-");
    bool changed = repair_header_syntax(copy);
    if (header != std::string_view::npos && header > 0) {
        changed |= repair_offsets_for_header(copy, header);
    }
    changed |= repair_startxref_whitespace(copy);
    changed |= repair_xref_entry_eols(copy);
    changed |= repair_xref_syntax(copy);
    // The last two repairs cannot make or unmake an endstream keyword.
    const std::vector<std::uint64_t> endstreams = bounded_endstreams(copy);
    changed |= repair_entry_offsets(copy, endstreams);
    changed |= repair_hex_strings_with(copy, endstreams);
    if (!changed) return std::nullopt;
    return copy;
}

bool repair_header_syntax(std::string& copy) {
    bool changed = false;
    const std::size_t header = copy.find("%PDF-");
    if (header != std::string::npos && header > 0) {
        copy.erase(0, header);
        changed = true;
    }
    if (copy.size() < 5) return changed;
    const std::uint64_t eol = byte_search::find_eol(copy, 5);
    if (eol >= copy.size()) return changed;
    if (copy.size() >= 8 && copy[6] == '.' && is_ascii_digit(at(copy, 7)) && !is_ascii_digit(at(copy, 5))) {
        copy[5] = '1';
        changed = true;
    }
    // "%PDF-1.4" then only blanks to the end of the line: the first blank ends it.
    if (eol - 5 >= 4 &&
        std::all_of(copy.begin() + 8, copy.begin() + static_cast<std::ptrdiff_t>(eol),
                    [](char c) { return c == ' ' || c == '\t'; })) {
        copy[8] = '\n';
        changed = true;
    }
    return changed;
}

bool repair_offsets_for_header(std::string& copy, std::uint64_t header_offset) {
    bool changed = false;
    const std::uint64_t size = copy.size();
    bool in_table = false;
    std::uint64_t position = 0;
    // Lines end at every CR and every LF.
    while (position < size) {
        const std::uint64_t eol = byte_search::find_eol(copy, position);
        const std::string_view line = std::string_view(copy).substr(position, eol - position);
        if (line == "xref") {
            in_table = true;
        } else if (line == "trailer") {
            in_table = false;
        } else if (in_table && line.size() >= 18 && line[10] == ' ' && line[16] == ' ' &&
                   (line[17] == 'n' || line[17] == 'f') &&
                   std::all_of(line.begin(), line.begin() + 10,
                               [](char c) { return is_ascii_digit(static_cast<unsigned char>(c)); })) {
            const auto value = *unsigned_field<std::uint64_t>(line.substr(0, 10));
            if (value >= header_offset) {
                copy.replace(position, 10, ten_digits(value - header_offset));
                changed = true;
            }
        }
        position = eol + 1;
    }

    const std::uint64_t keyword = byte_search::rfind_keyword(copy, size, "startxref");
    if (keyword >= size || keyword + 9 >= size) return changed;
    std::uint64_t digits_start = keyword + 9;
    while (digits_start < size && !is_ascii_digit(at(copy, digits_start))) ++digits_start;
    if (digits_start >= size) return changed;
    std::uint64_t digits_end = digits_start;
    while (digits_end < size && is_ascii_digit(at(copy, digits_end))) ++digits_end;
    const auto value =
        unsigned_field<std::uint64_t>(std::string_view(copy).substr(digits_start, digits_end - digits_start));
    if (!value || *value < header_offset) return changed;
    copy.replace(digits_start, digits_end - digits_start, std::to_string(*value - header_offset));
    return true;
}

bool repair_startxref_whitespace(std::string& copy) {
    const auto parts = final_startxref_parts(copy);
    if (!parts || parts->value >= copy.size()) return false;
    const std::uint64_t target = skip_pdf_whitespace(copy, parts->value);
    if (target == parts->value || target + 4 > copy.size() || copy.compare(target, 4, "xref") != 0) {
        return false;
    }
    const std::string digits = std::to_string(target);
    if (digits.size() != parts->digits_end - parts->digits_start) return false;
    copy.replace(parts->digits_start, digits.size(), digits);
    return true;
}

bool repair_xref_entry_eols(std::string& copy) {
    const auto parts = final_startxref_parts(copy);
    if (!parts) return false;
    const std::uint64_t size = copy.size();
    const std::uint64_t table =
        parts->value < size ? skip_pdf_whitespace(copy, parts->value) : parts->value;
    if (table > size || size - table < 4 || copy.compare(table, 4, "xref") != 0) return false;
    // Positions of the one-byte EOL markers that get a SP before them.
    std::vector<std::uint64_t> insertions;
    std::uint64_t position = table + 4;
    while (position < size) {
        const std::uint64_t eol = byte_search::find_eol(copy, position);
        const std::string_view line = std::string_view(copy).substr(position, eol - position);
        if (line == "trailer" || eol >= size) break;
        const std::uint64_t next = *single_eol_end(copy, eol);
        if (next == eol + 1 && is_table_entry(line) && line.back() != ' ') insertions.push_back(eol);
        position = next;
    }
    if (insertions.empty()) return false;
    std::string repaired;
    repaired.reserve(size + insertions.size());
    std::uint64_t copied = 0;
    for (const std::uint64_t eol : insertions) {
        repaired.append(copy, copied, eol - copied);
        repaired.push_back(' ');
        copied = eol;
    }
    repaired.append(copy, copied, std::string::npos);
    copy = std::move(repaired);
    if (const auto moved = final_startxref_parts(copy)) {
        copy.replace(moved->digits_start, moved->digits_end - moved->digits_start,
                     std::to_string(table));
    }
    return true;
}

bool repair_xref_syntax(std::string& copy) {
    // The walk reads the copy and writes its changes only when it is over.
    return TableSyntaxWalk(copy).run(copy);
}

bool repair_xref_offsets(std::string& copy) {
    return repair_entry_offsets(copy, bounded_endstreams(copy));
}

bool repair_hex_strings(std::string& copy) {
    return repair_hex_strings_with(copy, bounded_endstreams(copy));
}

std::optional<std::uint64_t> find_bounded_keyword(std::string_view bytes, std::uint64_t start) {
    std::uint64_t from = start;
    while (true) {
        const std::uint64_t at = byte_search::find_keyword(bytes, from, "endstream");
        if (at >= bytes.size()) return std::nullopt;
        if (bounded_keyword_at(bytes, at, "endstream")) return at;
        from = at + 1;
    }
}

}  // namespace karvel
