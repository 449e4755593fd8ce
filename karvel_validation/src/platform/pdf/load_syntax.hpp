// Byte-level reading of the file structure around objects: numbers, keywords, line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/pdf/lexer.hpp"

namespace karvel::pdf::internal {

inline constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
// White space accepted before an object or section that an offset points at, when loading
// leniently.
inline constexpr std::size_t MAX_WHITE_BEFORE_OBJECT = 256;

// Reads unsigned digits at `pos`; false when there are none or they overflow `max`.
inline bool read_unsigned(std::string_view s, std::size_t& pos, std::uint64_t max, std::uint64_t& value) {
    const std::size_t start = pos;
    value = 0;
    bool overflow = false;
    while (pos < s.size() && is_digit(s[pos])) {
        const auto digit = static_cast<std::uint64_t>(s[pos] - '0');
        if (value > (max - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
        ++pos;
    }
    return pos > start && !overflow;
}

inline bool keyword_at(std::string_view s, std::size_t pos, std::string_view keyword) {
    if (s.substr(pos, keyword.size()) != keyword) return false;
    const std::size_t after = pos + keyword.size();
    return after >= s.size() || !is_regular(s[after]);
}

// Moves past one end-of-line marker (CR LF, CR or LF); false when there is none.
inline bool skip_eol(std::string_view s, std::size_t& pos) {
    if (pos < s.size() && s[pos] == '\r') {
        ++pos;
        if (pos < s.size() && s[pos] == '\n') ++pos;
        return true;
    }
    if (pos < s.size() && s[pos] == '\n') {
        ++pos;
        return true;
    }
    return false;
}

// Moves past spaces and tabs, then one end-of-line marker; false when there is none.
inline bool skip_blanks_and_eol(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    return skip_eol(s, pos);
}

inline std::size_t skip_white(std::string_view s, std::size_t pos, std::size_t end) {
    while (pos < end && is_white(s[pos])) ++pos;
    return pos;
}

}  // namespace karvel::pdf::internal
