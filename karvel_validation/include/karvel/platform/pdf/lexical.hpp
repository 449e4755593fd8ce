// The lexical rules of PDF syntax that every reader of it shares: the byte classes, end-of-line
// markers, keywords, and the decoding of literal strings, hexadecimal strings, names and digit
// runs. The object parser and the validator's raw reader differ in what they do with a token,
// never in how its bytes read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace karvel::pdf {

// ---------------------------------------------------------------- byte classes

inline constexpr std::uint8_t BYTE_REGULAR = 0;
inline constexpr std::uint8_t BYTE_WHITE = 1;
inline constexpr std::uint8_t BYTE_DELIMITER = 2;

inline constexpr std::array<std::uint8_t, 256> BYTE_CLASSES = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) classes[c] = BYTE_WHITE;
    for (unsigned char c : std::string_view("()<>[]{}/%")) classes[c] = BYTE_DELIMITER;
    return classes;
}();

// NUL, HT, LF, FF, CR and SP.
constexpr bool is_white(unsigned char byte) noexcept { return BYTE_CLASSES[byte] == BYTE_WHITE; }
// ( ) < > [ ] { } / %
constexpr bool is_delimiter(unsigned char byte) noexcept {
    return BYTE_CLASSES[byte] == BYTE_DELIMITER;
}
// Neither white space nor a delimiter: a byte of a regular token.
constexpr bool is_regular(unsigned char byte) noexcept {
    return BYTE_CLASSES[byte] == BYTE_REGULAR;
}
constexpr bool is_eol(unsigned char byte) noexcept { return byte == '\r' || byte == '\n'; }
constexpr bool is_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '9'; }
constexpr bool is_octal_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '7'; }

inline constexpr std::array<std::int8_t, 256> HEX_VALUES = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::int8_t>(10 + i);
        values['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}();

// The value of a hexadecimal digit (either case); -1 for any other byte.
constexpr int hex_value(unsigned char byte) noexcept { return HEX_VALUES[byte]; }
constexpr bool is_hex_digit(unsigned char byte) noexcept { return HEX_VALUES[byte] >= 0; }

// ------------------------------------------- white space, lines and keywords

// The first position at or after `position` that does not hold white space.
constexpr std::uint64_t skip_white(std::string_view bytes, std::uint64_t position) noexcept {
    while (position < bytes.size() && is_white(static_cast<unsigned char>(bytes[position]))) {
        ++position;
    }
    return position;
}

// `position` is 0 or follows a CR or LF.
bool is_line_start(std::string_view bytes, std::uint64_t position) noexcept;
// The position after one EOL marker (CR LF, a lone CR or a lone LF) at `position`; none when no
// EOL marker starts there.
std::optional<std::uint64_t> single_eol_end(std::string_view bytes,
                                            std::uint64_t position) noexcept;
// `keyword` at `position`, with a byte that is not regular (or the start or end of the input) on
// both sides.
bool bounded_keyword_at(std::string_view bytes, std::uint64_t position,
                        std::string_view keyword) noexcept;

// ---------------------------------------------------------------- digit runs

// A run of ASCII digits as a number no greater than `maximum`; none when the run is empty, holds
// another byte, or exceeds `maximum`.
std::optional<std::uint64_t> decimal_value(std::string_view digits,
                                           std::uint64_t maximum) noexcept;

// ------------------------------------------------------------ token decoding

// Decodes the escape sequence whose backslash is at `position` into `sink` (`add(unsigned char)`)
// and moves past it; false when the backslash is the last byte. \n \r \t \b \f give their control
// bytes; one to three octal digits give a byte (modulo 256); a backslash before an EOL marker
// (CR LF, CR or LF) gives nothing; before any other byte, that byte.
template <class Sink>
bool decode_escape(std::string_view bytes, std::uint64_t& position, Sink& sink) {
    const std::uint64_t size = bytes.size();
    if (position + 1 >= size) return false;
    const auto next = static_cast<unsigned char>(bytes[position + 1]);
    position += 2;
    switch (next) {
        case 'n': sink.add('\n'); break;
        case 'r': sink.add('\r'); break;
        case 't': sink.add('\t'); break;
        case 'b': sink.add(0x08); break;
        case 'f': sink.add(0x0C); break;
        case '\n': break;
        case '\r':
            if (position < size && bytes[position] == '\n') ++position;
            break;
        default:
            if (is_octal_digit(next)) {
                unsigned value = next - '0';
                for (int extra = 0; extra < 2 && position < size &&
                                    is_octal_digit(static_cast<unsigned char>(bytes[position]));
                     ++extra, ++position) {
                    value = value * 8 + static_cast<unsigned>(bytes[position] - '0');
                }
                sink.add(static_cast<unsigned char>(value & 0xFF));
            } else {
                sink.add(next);
            }
    }
    return true;
}

// The bytes of a literal string written as `inside` (between its outer parentheses), into `out`,
// which has room for `inside.size()` bytes; returns how many. Escapes decode as `decode_escape`
// says, and an EOL marker that is not escaped reads as one LF.
std::size_t decode_literal_string(std::string_view inside, char* out) noexcept;

// What a hexadecimal string does with a byte that is neither a digit nor white space.
enum class HexStringOther : std::uint8_t {
    Stop,  // the decoding ends there
    Skip,  // the byte is left out
    Zero,  // the byte reads as the digit 0
};

// The bytes of a hexadecimal string written as `inside` (between its angle brackets), into `out`,
// which has room for `inside.size() / 2 + 1` bytes: two digits a byte, white space skipped, and a
// final odd digit read as the high half of a byte. Returns how many bytes, and under `Stop` the
// position in `inside` of the byte that ended it (none when every byte was read).
struct HexStringDecoding {
    std::size_t length = 0;
    std::optional<std::size_t> stopped_at;
};
template <HexStringOther OTHER>
HexStringDecoding decode_hex_string(std::string_view inside, char* out) noexcept {
    HexStringDecoding result;
    std::size_t n = 0;
    int high = -1;
    for (std::size_t k = 0; k < inside.size(); ++k) {
        const auto byte = static_cast<unsigned char>(inside[k]);
        int value = hex_value(byte);
        if (value < 0) {
            if (is_white(byte)) continue;
            if constexpr (OTHER == HexStringOther::Stop) {
                result.stopped_at = k;
                break;
            } else if constexpr (OTHER == HexStringOther::Skip) {
                continue;
            } else {
                value = 0;
            }
        }
        if (high < 0) {
            high = value;
        } else {
            out[n++] = static_cast<char>((high << 4) | value);
            high = -1;
        }
    }
    if (high >= 0 && !result.stopped_at) out[n++] = static_cast<char>(high << 4);
    result.length = n;
    return result;
}

// The bytes of a name written as `written` (after its slash), into `out`, which has room for
// `written.size()` bytes; returns how many. '#' and two hexadecimal digits give one byte; a '#'
// without them stays as written.
std::size_t decode_name(std::string_view written, char* out) noexcept;

}  // namespace karvel::pdf
