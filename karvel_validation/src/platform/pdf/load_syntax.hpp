// Byte-level reading of the file structure around objects: numbers, keywords, line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "karvel/platform/pdf/lexical.hpp"
#include "platform/pdf/lexer.hpp"

namespace karvel::pdf::internal {

inline constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
// White space accepted before an object or section that an offset points at, when loading
// leniently.
inline constexpr std::size_t MAX_WHITE_BEFORE_OBJECT = 256;

// Reads unsigned digits at `pos` and moves past them; false when there are none or they overflow
// `max`.
inline bool read_unsigned(std::string_view s, std::size_t& pos, std::uint64_t max, std::uint64_t& value) {
    const std::size_t start = pos;
    while (pos < s.size() && is_digit(s[pos])) ++pos;
    const std::optional<std::uint64_t> read = decimal_value(s.substr(start, pos - start), max);
    value = read.value_or(0);
    return read.has_value();
}

// Unlike `bounded_keyword_at`, the byte before the keyword is not looked at: an offset names
// where the keyword starts.
inline bool keyword_at(std::string_view s, std::size_t pos, std::string_view keyword) {
    if (s.substr(pos, keyword.size()) != keyword) return false;
    const std::size_t after = pos + keyword.size();
    return after >= s.size() || !is_regular(s[after]);
}

// Moves past one end-of-line marker (CR LF, CR or LF); false when there is none.
inline bool skip_eol(std::string_view s, std::size_t& pos) {
    const std::optional<std::uint64_t> end = single_eol_end(s, pos);
    if (!end) return false;
    pos = static_cast<std::size_t>(*end);
    return true;
}

// Moves past spaces and tabs, then one end-of-line marker; false when there is none.
inline bool skip_blanks_and_eol(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    return skip_eol(s, pos);
}

inline std::size_t skip_white(std::string_view s, std::size_t pos, std::size_t end) {
    return static_cast<std::size_t>(pdf::skip_white(s.substr(0, end), pos));
}

}  // namespace karvel::pdf::internal
