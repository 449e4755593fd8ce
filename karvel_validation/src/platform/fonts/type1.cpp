/*
 * Reads Type 1 font programs: it unwraps PFB segments into plain text, finds the eexec-encrypted
 * private part in binary or hex form, and decrypts it. It then scans the /CharStrings section of
 * that part for glyph names and for widths taken from each charstring's first operator.
 * type1_private_portion is the front end that both scans call. type1_decrypt serves both the eexec
 * layer and each charstring, with different keys and skip counts. The scans are byte-level and
 * tolerant: a malformed spot ends or skips that part and keeps what was gathered before it.
 */
#include "karvel/platform/fonts/type1.hpp"

#include <charconv>
#include <vector>

#include "karvel/platform/unicode.hpp"
#include "platform/fonts/font_bytes.hpp"

namespace karvel::font_tables {

namespace {

using detail::byte_at;

bool is_white(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
int hex_value(unsigned char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
bool is_delimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}
std::size_t skip_white(std::string_view text, std::size_t at) {
    while (at < text.size() && is_white(byte_at(text, at))) ++at;
    return at;
}

// Where a charstring defined as "<length> RD " begins and how long it is,
// when the bytes at `at` read so.
struct RdDefinition {
    std::size_t begin;
    std::size_t length;
};
// Reads an optional minus and decimal digits, then white space and the literal RD; begin is three
// bytes past R, taking one separator byte after RD. For " 120 RD x" at 0 the digits end at 4, RD
// sits at 5, so begin is 8 and length 120.
std::optional<RdDefinition> rd_definition(std::string_view text, std::size_t at) {
    at = skip_white(text, at);
    const std::size_t start = at;
    if (at < text.size() && text[at] == '-') ++at;
    const std::size_t digits = at;
    while (at < text.size() && is_digit(byte_at(text, at))) ++at;
    if (at == digits) return std::nullopt;
    const auto length = parse_ascii_integer(text.substr(start, at - start));
    at = skip_white(text, at);
    if (text.substr(at, 2) != "RD" || !length) return std::nullopt;
    // A negative length is still a definition; it has no bytes to skip.
    return RdDefinition{at + 3, *length < 0 ? 0 : static_cast<std::size_t>(*length)};
}

}  // namespace

// Concatenates the bodies of PFB segments, each led by a 0x80 byte, a type byte and a four-byte
// little-endian length; type 3 ends the file. Data not starting with 0x80 0x01 is returned
// unchanged and storage is untouched; otherwise the result views storage and lives only while
// storage stays unchanged.
std::string_view type1_pfb_payload(std::string_view data, std::string& storage) {
    if (data.size() < 2 || byte_at(data, 0) != 0x80 || byte_at(data, 1) != 0x01) return data;
    storage.clear();
    std::size_t at = 0;
    while (at < data.size()) {
        if (byte_at(data, at) != 0x80) break;
        if (data.size() - at < 6) break;
        const std::uint8_t type = byte_at(data, at + 1);
        if (type == 3) break;
        const std::uint32_t length = std::uint32_t{byte_at(data, at + 2)} |
                                     (std::uint32_t{byte_at(data, at + 3)} << 8) |
                                     (std::uint32_t{byte_at(data, at + 4)} << 16) |
                                     (std::uint32_t{byte_at(data, at + 5)} << 24);
        at += 6;
        // A truncated segment stops the walk; segments already appended are still returned.
        if (!detail::fits(data, at, length)) break;
        storage.append(data.substr(at, length));
        at += length;
    }
    return storage;
}

// Decides between binary and hex eexec data from the first four non-white bytes: any non-hex byte
// among them means binary, and the input after its leading white space is returned as a view of
// it.
std::string_view type1_eexec_ciphertext(std::string_view after_eexec, std::string& storage) {
    const std::size_t start = skip_white(after_eexec, 0);
    const std::string_view rest = after_eexec.substr(start);
    std::size_t seen = 0;
    for (std::size_t at = 0; at < rest.size() && seen < 4; ++at) {
        const unsigned char c = byte_at(rest, at);
        if (is_white(c)) continue;
        if (hex_value(c) < 0) return rest;
        ++seen;
    }
    // Hex form: white space is skipped, digit pairs become bytes, the first non-hex byte ends the
    // data and an unpaired last digit is dropped; "A1 b2Z" gives 0xA1 0xB2.
    storage.clear();
    int high = -1;
    for (std::size_t at = 0; at < rest.size(); ++at) {
        const unsigned char c = byte_at(rest, at);
        if (is_white(c)) continue;
        const int value = hex_value(c);
        if (value < 0) break;
        if (high < 0) {
            high = value;
        } else {
            storage.push_back(static_cast<char>(high * 16 + value));
            high = -1;
        }
    }
    return storage;
}

// Each plain byte is the cipher byte XOR the high byte of the running key r, and r then advances
// from the cipher byte, not the plain one, so decryption must start at the first cipher byte. The
// first skip plain bytes still advance r but are left out; with no more than skip cipher bytes the
// result is empty.
std::string type1_decrypt(std::string_view cipher, std::uint16_t key, std::size_t skip) {
    std::string plain;
    if (cipher.size() > skip) plain.reserve(cipher.size() - skip);
    std::uint16_t r = key;
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        const std::uint8_t c = byte_at(cipher, i);
        if (i >= skip) plain.push_back(static_cast<char>(c ^ (r >> 8)));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    }
    return plain;
}

// Takes optional white space, an optional minus, digits and optional white space, and ignores
// everything from the first byte that is none of these, so "4 def" reads 4 and "  -12 RD" reads
// -12. A second number or misplaced minus in that run, as in "1 2" or "3-4", gives nullopt, as do
// empty input and values outside int64, which from_chars reports as an error.
std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes) noexcept {
    std::size_t end = 0;
    while (end < bytes.size()) {
        const unsigned char c = byte_at(bytes, end);
        if (!is_white(c) && !is_digit(c) && c != '-') break;
        ++end;
    }
    std::size_t begin = skip_white(bytes, 0);
    while (end > begin && is_white(byte_at(bytes, end - 1))) --end;
    if (begin == end) return std::nullopt;
    std::size_t digits = begin;
    if (bytes[digits] == '-') ++digits;
    if (digits == end) return std::nullopt;
    for (std::size_t i = digits; i < end; ++i) {
        if (!is_digit(byte_at(bytes, i))) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(bytes.data() + begin, bytes.data() + end, value);
    if (ec != std::errc() || ptr != bytes.data() + end) return std::nullopt;
    return value;
}

// Returns the decrypted text after the eexec keyword with its four leading bytes dropped, or an
// empty string when there is no eexec or fewer than five cipher bytes. The PFB and hex buffers are
// locals, so only the decrypted copy leaves.
std::string type1_private_portion(std::string_view program) {
    std::string pfb;
    const std::string_view text = type1_pfb_payload(program, pfb);
    const std::size_t eexec = text.find("eexec");
    if (eexec == std::string_view::npos) return {};
    std::string hex;
    const std::string_view cipher = type1_eexec_ciphertext(text.substr(eexec + 5), hex);
    if (cipher.size() < 5) return {};
    return type1_decrypt(cipher, type1_eexec_key, 4);
}

// Keeps each name after /CharStrings whose definition follows as a {...} procedure or as "<length>
// RD <bytes>" and that is valid UTF-8; the set drops repeated names.
std::set<std::string> type1_program_char_names(std::string_view program) {
    std::set<std::string> names;
    const std::string portion = type1_private_portion(program);
    if (portion.size() < 12) return names;
    const std::string_view text = portion;
    std::size_t at = text.find("/CharStrings");
    if (at == std::string_view::npos) return names;
    while ((at = text.find('/', at)) != std::string_view::npos) {
        const std::size_t begin = at + 1;
        std::size_t end = begin;
        while (end < text.size() && !is_white(byte_at(text, end)) && !is_delimiter(byte_at(text, end))) ++end;
        at = end;
        if (end == begin) continue;
        const std::string_view name = text.substr(begin, end - begin);
        const std::size_t next = skip_white(text, end);
        bool defined = next < text.size() && text[next] == '{';
        if (!defined) {
            if (const auto rd = rd_definition(text, end)) {
                defined = true;
                // Skip the binary charstring, as far as the text goes.
                if (rd->begin <= text.size() && rd->length <= text.size() - rd->begin) {
                    at = rd->begin + rd->length;
                }
            }
        }
        if (defined && is_valid_utf8(name)) names.emplace(name);
    }
    return names;
}

// Decrypts one charstring without its first len_iv bytes and decodes numbers up to the first
// operator. Operator 13 takes side bearing then width, so the width is the second number; escape
// 12 followed by 7 takes four numbers with the x width third. Any other first operator, too few
// numbers or running out of bytes gives nullopt.
std::optional<double> type1_charstring_width(std::string_view encrypted, std::size_t len_iv) {
    if (encrypted.size() <= len_iv) return std::nullopt;
    const std::string plain = type1_decrypt(encrypted, type1_charstring_key, len_iv);
    std::vector<double> numbers;
    std::size_t at = 0;
    while (at < plain.size()) {
        const std::uint8_t b0 = byte_at(plain, at);
        if (b0 < 32) {
            if (b0 == 13 && numbers.size() >= 2) return numbers[1];
            if (b0 == 12 && at + 1 < plain.size() && byte_at(plain, at + 1) == 7 && numbers.size() >= 3) {
                return numbers[2];
            }
            return std::nullopt;
        }
        // Bytes 32 to 246 encode -107 to 107 as b0 - 139; 247 to 250 and 251 to 254 add one byte
        // for larger positive and negative values, so 247 0 gives 108 and 251 0 gives -108; 255
        // takes a four-byte integer.
        if (b0 <= 246) {
            numbers.push_back(int(b0) - 139);
            at += 1;
        } else if (b0 <= 254) {
            if (at + 1 >= plain.size()) return std::nullopt;
            const int b1 = byte_at(plain, at + 1);
            numbers.push_back(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108);
            at += 2;
        } else {
            if (!detail::fits(plain, at + 1, 4)) return std::nullopt;
            numbers.push_back(static_cast<std::int32_t>(detail::u32_at(plain, at + 1)));
            at += 5;
        }
    }
    return std::nullopt;
}

// Maps each charstring name to its width, reading lenIV from the private portion when present,
// else 4, and walking "/name <length> RD <bytes>" entries after /CharStrings. Name bytes are
// digits, dots and ASCII letters; c | 0x20 folds case only for that test.
std::map<std::string, double> type1_program_charstring_widths(std::string_view program) {
    std::map<std::string, double> widths;
    const std::string portion = type1_private_portion(program);
    if (portion.size() < 6) return widths;
    const std::string_view text = portion;
    std::size_t len_iv = 4;
    if (const std::size_t at = text.find("/lenIV"); at != std::string_view::npos) {
        const auto value = parse_ascii_integer(text.substr(at + 6));
        if (value && *value >= 0) len_iv = static_cast<std::size_t>(*value);
    }
    if (portion.size() < 12) return widths;
    std::size_t at = text.find("/CharStrings");
    if (at == std::string_view::npos) return widths;
    at += 12;
    while (at < text.size()) {
        const std::size_t slash = text.find('/', at);
        if (slash == std::string_view::npos) break;
        std::size_t end = slash + 1;
        while (end < text.size()) {
            const unsigned char c = byte_at(text, end);
            if (!is_digit(c) && c != '.' && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) break;
            ++end;
        }
        if (end == slash + 1) {
            at = slash + 1;
            continue;
        }
        const std::string name = utf8_lossy(text.substr(slash + 1, end - slash - 1));
        std::size_t pos = skip_white(text, end);
        const auto length = parse_ascii_integer(text.substr(pos));
        // A missing or negative length ends the whole scan, keeping the widths found so far.
        if (!length || *length < 0) break;
        while (pos < text.size() && !is_white(byte_at(text, pos))) ++pos;
        pos = skip_white(text, pos);
        if (text.substr(pos, 2) != "RD") {
            at = pos;
            continue;
        }
        const std::size_t begin = pos + 3;
        if (begin > text.size() || static_cast<std::uint64_t>(*length) > text.size() - begin) break;
        const std::size_t size = static_cast<std::size_t>(*length);
        if (const auto width = type1_charstring_width(text.substr(begin, size), len_iv)) {
            // A name defined twice keeps its later width; charstrings whose width cannot be read
            // are left out.
            widths.insert_or_assign(name, *width);
        }
        at = begin + size;
    }
    return widths;
}

// Splits on slashes and white space, so "/a/b c" gives {a, b, c}; input that is not valid UTF-8
// gives an empty set.
std::set<std::string> type1_charset_names(std::string_view charset) {
    std::set<std::string> names;
    if (!is_valid_utf8(charset)) return names;
    std::size_t at = 0;
    while (at < charset.size()) {
        const unsigned char c = byte_at(charset, at);
        if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
            ++at;
            continue;
        }
        const std::size_t begin = at;
        while (at < charset.size()) {
            const unsigned char d = byte_at(charset, at);
            if (d == '/' || d == ' ' || d == '\t' || d == '\n' || d == '\f' || d == '\r') break;
            ++at;
        }
        names.emplace(charset.substr(begin, at - begin));
    }
    return names;
}

}  // namespace karvel::font_tables
