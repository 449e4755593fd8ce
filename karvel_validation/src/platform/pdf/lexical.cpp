/*
 * Byte-level helpers for PDF syntax: tests for line starts and end-of-line markers, keyword
 * matching bounded by non-regular bytes, overflow-checked decimal parsing, and decoding of literal
 * strings and names. The two decoders write into a buffer the caller supplies and return how many
 * bytes they wrote, so the caller sizes that buffer and then trims it to the returned count.
 */
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel::pdf {
namespace {

// Writes decoded bytes to a buffer with room for all of them.
struct BufferSink {
    char* out;
    std::size_t n = 0;
    // There is no bounds check here, so the caller's buffer must hold every decoded byte.
    void add(unsigned char byte) noexcept { out[n++] = static_cast<char>(byte); }
};

}  // namespace

bool is_line_start(std::string_view bytes, std::uint64_t position) noexcept {
    // Offset 0 counts as a line start even though no end-of-line byte comes before it.
    if (position == 0) return true;
    // A position past the end gives false; otherwise the byte just before it must be an
    // end-of-line byte.
    return position <= bytes.size() && is_eol(static_cast<unsigned char>(bytes[position - 1]));
}

std::optional<std::uint64_t> single_eol_end(std::string_view bytes,
                                            std::uint64_t position) noexcept {
    if (position >= bytes.size()) return std::nullopt;
    const char byte = bytes[position];
    // CR LF is one marker: for "\r\nX" at 0 the end is 2, while a lone "\r" gives 1.
    if (byte == '\r') {
        const bool pair = position + 1 < bytes.size() && bytes[position + 1] == '\n';
        return position + (pair ? 2 : 1);
    }
    if (byte == '\n') return position + 1;
    return std::nullopt;
}

bool bounded_keyword_at(std::string_view bytes, std::uint64_t position,
                        std::string_view keyword) noexcept {
    const std::uint64_t size = bytes.size();
    // Comparing size - position with the keyword length, after checking position <= size, keeps
    // the bound from overflowing.
    if (position > size || size - position < keyword.size()) return false;
    if (bytes.compare(position, keyword.size(), keyword) != 0) return false;
    // A regular byte just before the match means it is the tail of a longer word, as "endobj"
    // inside "xendobj".
    if (position > 0 && is_regular(static_cast<unsigned char>(bytes[position - 1]))) return false;
    const std::uint64_t end = position + keyword.size();
    return end == size || !is_regular(static_cast<unsigned char>(bytes[end]));
}

std::optional<std::uint64_t> decimal_value(std::string_view digits,
                                           std::uint64_t maximum) noexcept {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(static_cast<unsigned char>(c))) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying that value * 10 + digit stays within maximum. With maximum 255
        // and value 25, digit 6 gives (255-6)/10 = 24 < 25, which rejects 256, while digit 5 gives
        // 25, which accepts 255.
        if (value > (maximum - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::size_t decode_literal_string(std::string_view inside, char* out) noexcept {
    BufferSink sink{out};
    const std::uint64_t size = inside.size();
    std::uint64_t position = 0;
    while (position < size) {
        const char byte = inside[position];
        if (byte == '\\') {
            // decode_escape moves the position and writes through the sink; when it returns false,
            // decoding stops and the bytes written so far are kept.
            if (!decode_escape(inside, position, sink)) break;
        } else if (byte == '\r') {
            sink.add('\n');
            position += (position + 1 < size && inside[position + 1] == '\n') ? 2 : 1;
        } else {
            sink.add(static_cast<unsigned char>(byte));
            ++position;
        }
    }
    return sink.n;
}

std::size_t decode_name(std::string_view written, char* out) noexcept {
    std::size_t n = 0;
    for (std::size_t k = 0; k < written.size(); ++k) {
        // A '#' counts as an escape only when two more bytes follow it and both are hex digits;
        // for example "A#20B" decodes to "A B".
        if (written[k] == '#' && k + 2 < written.size()) {
            const int high = hex_value(static_cast<unsigned char>(written[k + 1]));
            const int low = hex_value(static_cast<unsigned char>(written[k + 2]));
            if (high >= 0 && low >= 0) {
                out[n++] = static_cast<char>((high << 4) | low);
                k += 2;
                continue;
            }
        }
        // A '#' that does not start a valid escape is copied as written, and so is every other
        // byte.
        out[n++] = written[k];
    }
    return n;
}

}  // namespace karvel::pdf
