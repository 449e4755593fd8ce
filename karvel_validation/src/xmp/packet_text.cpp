/*
 * Turns raw XMP packet bytes into UTF-8 text for the XML parser and blanks characters XML forbids.
 * decode_xml chooses UTF-32, UTF-16 or 8-bit decoding from a byte-order mark or from where zero
 * bytes fall among the first four bytes. For 8-bit input that is not valid UTF-8, well-formed
 * multibyte sequences are kept and other high bytes are read as Windows-1252 or Latin-1.
 * repair_xml_controls turns forbidden controls, raw or as numeric references, into spaces;
 * parse_xmp calls it again before its retry. ondrax_actual_encoding_is_utf8 makes its own simpler
 * guess from the first two bytes.
 */
#include "karvel/xmp/packet_text.hpp"

#include <array>
#include <cstdint>

#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

unsigned char at(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// Windows-1252 at 0x80-0x9F; its unassigned positions read as a space.
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0020, 0x017D, 0x0020,
    0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
};

// Controls below 0x20 other than tab, line feed and carriage return, plus DEL.
bool is_forbidden_control(std::uint32_t v) {
    return (v < 0x20 && v != 0x09 && v != 0x0A && v != 0x0D) || v == 0x7F;
}

// The length of a numeric character reference at `pos` (just past "&#") that
// names a forbidden control, or 0 when there is none.
std::size_t forbidden_reference_length(std::string_view text, std::size_t pos) {
    const bool hex = pos < text.size() && text[pos] == 'x';
    const std::size_t digits_start = hex ? pos + 1 : pos;
    const std::size_t max_digits = hex ? 4 : 5;
    std::uint32_t value = 0;
    std::size_t i = digits_start;
    // One digit past the limit is read so a longer number is rejected rather than cut short; e.g.
    // "&#x0001;" reads 4 digits naming 1 and gives 6 ('x', 4 digits, ';'), while "&#x00001;" has 5
    // digits and gives 0. Only a lowercase 'x' marks hex.
    while (i < text.size() && i - digits_start <= max_digits) {
        const int digit = hex ? pdf::hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        ++i;
    }
    const std::size_t digits = i - digits_start;
    if (digits == 0 || digits > max_digits) return 0;
    if (i >= text.size() || text[i] != ';') return 0;
    return is_forbidden_control(value) ? i + 1 - pos : 0;
}

}  // namespace

std::string decode_utf32(std::string_view bytes, ByteOrder order) {
    std::string out;
    out.reserve(bytes.size() / 4 + 3);
    // A trailing partial unit is not decoded but becomes one U+FFFD below.
    const std::size_t whole = bytes.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        const std::uint32_t a = at(bytes, i), b = at(bytes, i + 1), c = at(bytes, i + 2),
                            d = at(bytes, i + 3);
        const std::uint32_t value = order == ByteOrder::BigEndian
                                        ? (a << 24 | b << 16 | c << 8 | d)
                                        : (d << 24 | c << 16 | b << 8 | a);
        append_utf8(out, static_cast<char32_t>(value));  // writes U+FFFD for non-characters
    }
    if (whole != bytes.size()) append_utf8(out, REPLACEMENT_CHARACTER);
    return out;
}

std::string decode_utf16_lossy(std::string_view bytes, ByteOrder order) {
    std::string out;
    append_utf16_lossy(out, bytes, order);
    return out;
}

std::string repair_latin1_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = at(bytes, i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // The lead byte's count of leading 1 bits is the sequence length k, and the bytes are
        // copied as they are when all k fit and the k-1 after the lead are continuation bytes;
        // e.g. C3 A9 is copied, while E9 followed by 'a' falls through as one character.
        if (b >= 0xC0) {
            std::size_t k = 0;
            for (unsigned char probe = b; probe & 0x80; probe = static_cast<unsigned char>(probe << 1))
                ++k;
            bool sequence = k <= n - i;
            for (std::size_t j = 1; sequence && j < k; ++j)
                sequence = (at(bytes, i + j) & 0xC0) == 0x80;
            if (sequence) {
                out.append(bytes.substr(i, k));
                i += k;
                continue;
            }
        }
        // Bytes 0x80-0x9F come from the table; 0xA0 and up, and stray continuation bytes that land
        // here, stand for the code point of the same number.
        append_utf8(out, b < 0xA0 ? char32_t{WINDOWS_1252_HIGH[b - 0x80]} : char32_t{b});
        ++i;
    }
    return out;
}

void repair_xml_controls(std::string& text) {
    // The result is never longer than the text, so it is written in place.
    std::size_t write = 0;
    std::size_t read = 0;
    while (read < text.size()) {
        const char c = text[read];
        // A reference to a forbidden control, e.g. "&#1;", becomes one space; any other reference
        // is copied unchanged.
        if (c == '&' && read + 1 < text.size() && text[read + 1] == '#') {
            if (const std::size_t length = forbidden_reference_length(text, read + 2)) {
                text[write++] = ' ';
                read += 2 + length;
                continue;
            }
        }
        // The cast keeps bytes of multibyte sequences at 0x80 or above, so they pass unchanged.
        text[write++] = is_forbidden_control(static_cast<unsigned char>(c)) ? ' ' : c;
        ++read;
    }
    text.resize(write);
}

// Decides from the first two bytes only: a leading zero byte, a high first byte other than 0xEF,
// or an ASCII first byte followed by a zero byte means not UTF-8. Fewer than two bytes counts as
// UTF-8, and so does a packet starting with ASCII or 0xEF whatever follows.
bool ondrax_actual_encoding_is_utf8(std::string_view packet) noexcept {
    if (packet.size() < 2) return true;
    const unsigned char first = at(packet, 0);
    if (first == 0x00) return false;
    if (first >= 0x80) return first == 0xEF;
    return at(packet, 1) != 0x00;
}

std::string decode_xml(std::string_view packet) {
    const std::size_t n = packet.size();
    const auto b = [&](std::size_t i) { return at(packet, i); };

    // Four-byte patterns are tested first so that UTF-32 is not taken for UTF-16; e.g. FF FE 00 00
    // is UTF-32 little-endian, not a UTF-16 mark followed by a NUL.
    if (n >= 4) {
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF)
            return decode_utf32(packet.substr(4), ByteOrder::BigEndian);
        // Without a mark, three leading zero bytes mean big-endian UTF-32; a nonzero first byte
        // followed by two zeros means little-endian.
        if (b(0) == 0x00) {
            if (b(1) == 0x00 && b(2) == 0x00) return decode_utf32(packet, ByteOrder::BigEndian);
        } else {
            if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00)
                return decode_utf32(packet.substr(4), ByteOrder::LittleEndian);
            if (b(1) == 0x00 && b(2) == 0x00) return decode_utf32(packet, ByteOrder::LittleEndian);
        }
    }
    if (n >= 2) {
        if (b(0) == 0xFE && b(1) == 0xFF)
            return decode_utf16_lossy(packet.substr(2), ByteOrder::BigEndian);
        // Without a mark, a zero byte next to a nonzero one sets the UTF-16 order, e.g. 00 3C
        // reads as '<' big-endian.
        if (b(0) == 0x00 && b(1) != 0x00) return decode_utf16_lossy(packet, ByteOrder::BigEndian);
        if (b(0) == 0xFF && b(1) == 0xFE)
            return decode_utf16_lossy(packet.substr(2), ByteOrder::LittleEndian);
        if (b(0) != 0x00 && b(1) == 0x00)
            return decode_utf16_lossy(packet, ByteOrder::LittleEndian);
    }

    std::string_view rest = packet;
    if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) rest.remove_prefix(3);
    // Valid UTF-8 is returned without blanking controls; parse_xmp blanks them only if the first
    // parse fails.
    if (is_valid_utf8(rest)) return std::string(rest);
    // Otherwise the Latin-1 repair runs first, utf8_lossy is applied to its result, and the
    // controls are blanked at once.
    std::string text = utf8_lossy(repair_latin1_utf8(rest));
    repair_xml_controls(text);
    return text;
}

}  // namespace karvel
