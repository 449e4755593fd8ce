/*
 * Splits CMap program text into tokens and reads hex codes, decimal integers and bfchar/bfrange
 * blocks from them. CmapTokenizer keeps its position between calls, so each next() returns the
 * following token as a view into the text without copying. cmap_tokens and count_cmap_tokens drive
 * it to the end. read_bf_mappings looks for a count followed by a block keyword, decodes each
 * entry and hands codes with their destination bytes to the sink, charging every mapping against a
 * limit. low_word and set_low_word let a range step through codes by rewriting only their last
 * four bytes.
 */
#include "karvel/fonts/cmap_syntax.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

// Reads all of `digits` as an unsigned number; one leading "+" is tolerated.
template <class T>
std::optional<T> read_unsigned(std::string_view digits, int base) noexcept {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    T value = 0;
    // std::from_chars rejects a leading "+", hence the strip above; a value too large for T
    // reports an error, so "1FF" read as std::uint8_t yields nothing.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string_view hex_digits(std::string_view token) noexcept {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') return {};
    return token.substr(1, token.size() - 2);
}

// The number held by the last four bytes (all of them when shorter), big-endian.
std::uint32_t low_word(std::string_view bytes) noexcept {
    std::uint32_t value = 0;
    // Starts four bytes from the end: for bytes 01 02 03 04 05 the value is 0x02030405; an empty
    // string gives 0.
    for (std::size_t i = bytes.size() - std::min<std::size_t>(bytes.size(), 4); i < bytes.size(); ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// Writes `value` back into the last four bytes (all of them when shorter), big-endian.
void set_low_word(std::string& bytes, std::uint32_t value) noexcept {
    const std::size_t width = std::min<std::size_t>(bytes.size(), 4);
    for (std::size_t i = 0; i < width; ++i) {
        // Bytes before the last four keep their values, and bits of `value` above the width are
        // dropped: 0x0142 written into a one-byte string leaves 0x42.
        bytes[bytes.size() - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::optional<std::string_view> CmapTokenizer::next() noexcept {
    const std::size_t size = text_.size();
    std::size_t& at = position_;
    // Whitespace and comments may alternate, so the skip repeats until the next byte starts
    // neither; a comment is skipped up to its end-of-line byte.
    while ((at = pdf::skip_white(text_, at)) < size && text_[at] == '%') {
        while (at < size && !pdf::is_eol(static_cast<unsigned char>(text_[at]))) ++at;
    }
    if (at >= size) return std::nullopt;
    const std::size_t start = at;
    switch (text_[at]) {
    case '<':
        // A "<<" dictionary opener is one token; otherwise a hex string runs to the first ">", or
        // to the end of the text when none follows.
        if (at + 1 < size && text_[at + 1] == '<') {
            at += 2;
        } else {
            const std::size_t close = text_.find('>', at + 1);
            at = close == std::string_view::npos ? size : close + 1;
        }
        break;
    case '>':
        at += at + 1 < size && text_[at + 1] == '>' ? 2 : 1;
        break;
    case '(': {
        // The opening parenthesis raises depth to 1 and nested pairs balance it; a backslash hides
        // the next byte from the count, and an unclosed string takes the rest of the text.
        std::size_t depth = 0;
        while (at < size) {
            const char byte = text_[at++];
            if (byte == '\\') {
                if (at < size) ++at;
            } else if (byte == '(') {
                ++depth;
            } else if (byte == ')' && --depth == 0) {
                break;
            }
        }
        break;
    }
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
        ++at;
        break;
    default:
        // A name keeps its slash; any other regular run ends at a boundary byte.
        if (text_[at] == '/') ++at;
        while (at < size && pdf::is_regular(static_cast<unsigned char>(text_[at]))) ++at;
        break;
    }
    return text_.substr(start, at - start);
}

std::vector<std::string_view> cmap_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    CmapTokenizer tokenizer(text);
    while (const auto token = tokenizer.next()) tokens.push_back(*token);
    return tokens;
}

std::optional<CmapCode> parse_cmap_code(std::string_view token) noexcept {
    const std::string_view digits = hex_digits(token);
    // Codes are one to four bytes, i.e. 2, 4, 6 or 8 hex digits: "<8140>" gives a two-byte code of
    // value 0x8140, while "<123>" is rejected for its odd length.
    if (digits.size() < 2 || digits.size() > 8 || digits.size() % 2 != 0) return std::nullopt;
    const auto value = read_unsigned<std::uint32_t>(digits, 16);
    if (!value) return std::nullopt;
    return CmapCode{static_cast<std::uint8_t>(digits.size() / 2), *value};
}

std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) noexcept {
    return read_unsigned<std::uint32_t>(token, 10);
}

bool append_cmap_bytes(std::string_view token, std::string& out) {
    const std::string_view digits = hex_digits(token);
    // Bytes of the pairs read before a bad pair stay appended to `out`, so callers reusing a
    // buffer clear it first.
    if (digits.empty() || digits.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto byte = read_unsigned<std::uint8_t>(digits.substr(i, 2), 16);
        if (!byte) return false;
        out.push_back(static_cast<char>(*byte));
    }
    return true;
}

std::optional<std::string> parse_cmap_bytes(std::string_view token) {
    std::string bytes;
    if (!append_cmap_bytes(token, bytes)) return std::nullopt;
    return bytes;
}

std::size_t bounded_cmap_entry_count(std::uint64_t declared, std::size_t token_count,
                                     std::size_t entries_start, std::size_t entry_width) noexcept {
    if (entry_width == 0 || entries_start >= token_count) return 0;
    // Only whole entries count: with 10 tokens, entries starting at index 4 and 3 tokens per
    // entry, (10 - 4) / 3 = 2, so a declared count of 100 becomes 2.
    const std::uint64_t whole = (token_count - entries_start) / entry_width;
    return static_cast<std::size_t>(std::min(declared, whole));
}

std::size_t count_cmap_tokens(std::string_view text) noexcept {
    std::size_t count = 0;
    CmapTokenizer tokenizer(text);
    while (tokenizer.next()) ++count;
    return count;
}

Result<bool, PdfError> read_bf_mappings(std::string_view text, std::size_t max_mappings, BfMappingSink& sink) {
    std::size_t mappings = 0;
    const auto charge = [&](std::size_t more) -> bool {
        // Saturates at the size_t maximum so a huge range cannot wrap the total back below the
        // limit.
        mappings = more > std::numeric_limits<std::size_t>::max() - mappings
                       ? std::numeric_limits<std::size_t>::max()
                       : mappings + more;
        return mappings <= max_mappings;
    };
    CmapTokenizer tokenizer(text);
    // The bytes of the next entry token; false when the text ends or the token is no hex string.
    const auto next_bytes = [&](std::string& out) {
        out.clear();
        const auto token = tokenizer.next();
        return token && append_cmap_bytes(*token, out);
    };
    std::string code;
    std::string high;
    std::string value;
    std::string shifted;
    std::vector<std::string> elements;
    auto current = tokenizer.next();
    while (current) {
        const auto following = tokenizer.next();
        if (!following) break;
        const auto declared = parse_cmap_integer(*current);
        const bool chars = *following == "beginbfchar";
        const bool ranges = *following == "beginbfrange";
        // Tokens are examined in overlapping pairs; only a count directly followed by a bf block
        // keyword opens a block, and anything else moves the pair on by one token.
        if (!declared || (!chars && !ranges)) {
            current = following;
            continue;
        }
        // Each entry consumes tokens or ends the read, so a forged count costs nothing.
        for (std::uint32_t entry = 0; entry < *declared; ++entry) {
            if (chars) {
                // A missing or non-hex token ends the read with false rather than an error; only
                // the mapping limit produces an error.
                if (!next_bytes(code) || !next_bytes(value)) return false;
                if (!charge(1)) return fail(PdfError::UnicodeCmapMappingLimit{mappings, max_mappings});
                sink.map(code, value);
                continue;
            }
            if (!next_bytes(code) || !next_bytes(high)) return false;
            // Equal lengths make the string comparison byte-wise big-endian, so it agrees with the
            // numeric order of the codes.
            if (code.size() != high.size() || code > high) return false;
            const std::uint32_t first = low_word(code);
            const std::uint32_t last = low_word(high);
            // At most 65536 codes per range; only the last four bytes vary, so for longer codes
            // the leading bytes are shared by the whole range.
            if (last < first || last - first > 0xFFFF) return false;
            const std::size_t span = last - first;
            const auto destination = tokenizer.next();
            if (!destination) return false;
            if (*destination == "[") {
                // One string per code; codes without one stay unmapped, extra strings are unused.
                elements.clear();
                while (true) {
                    const auto element = tokenizer.next();
                    if (!element) return false;
                    if (*element == "]") break;
                    // Once span + 1 strings are held, later elements are still consumed up to "]"
                    // but neither kept nor checked as hex.
                    if (elements.size() > span) continue;
                    if (!append_cmap_bytes(*element, elements.emplace_back())) return false;
                }
                if (!charge(elements.size())) return fail(PdfError::UnicodeCmapMappingLimit{mappings, max_mappings});
                for (std::size_t offset = 0; offset < elements.size(); ++offset) {
                    set_low_word(code, first + static_cast<std::uint32_t>(offset));
                    sink.map(code, elements[offset]);
                }
                continue;
            }
            value.clear();
            if (!append_cmap_bytes(*destination, value)) return false;
            if (!charge(span + 1)) return fail(PdfError::UnicodeCmapMappingLimit{mappings, max_mappings});
            // A copy is stepped so `value` keeps the base: <0041> for codes <20> to <22> maps <20>
            // to <0041>, <21> to <0042> and <22> to <0043>.
            shifted = value;
            const std::uint32_t base = low_word(value);
            for (std::size_t offset = 0; offset <= span; ++offset) {
                set_low_word(code, first + static_cast<std::uint32_t>(offset));
                set_low_word(shifted, base + static_cast<std::uint32_t>(offset));
                sink.map(code, shifted);
            }
        }
        // The token after a block, normally its end keyword, becomes the first of the next pair.
        current = tokenizer.next();
    }
    return true;
}

}  // namespace karvel
