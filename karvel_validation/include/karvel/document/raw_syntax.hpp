// The validator's own reader of raw PDF bytes: the lexical byte classes, a
// bounded parser of one value at a time, and the value model it produces.
// It reads the input exactly as written and never fails on malformed syntax:
// a value that cannot be read is absent. Its only error is a start position
// outside the input.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "karvel/engine/error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// ---------------------------------------------------------------- byte classes

// NUL, HT, LF, FF, CR and SP.
constexpr bool is_pdf_whitespace(unsigned char byte) noexcept {
    return byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D ||
           byte == 0x20;
}

// ( ) < > [ ] { } / %
constexpr bool is_pdf_delimiter(unsigned char byte) noexcept {
    switch (byte) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}':
        case '/': case '%':
            return true;
        default:
            return false;
    }
}

// White space or a delimiter: a byte that ends a regular token.
constexpr bool is_pdf_boundary(unsigned char byte) noexcept {
    return is_pdf_whitespace(byte) || is_pdf_delimiter(byte);
}

constexpr bool is_eol_byte(unsigned char byte) noexcept { return byte == '\r' || byte == '\n'; }

constexpr bool is_ascii_digit(unsigned char byte) noexcept { return byte >= '0' && byte <= '9'; }

constexpr bool is_hex_digit(unsigned char byte) noexcept {
    return is_ascii_digit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// `position` is 0 or follows a CR or LF.
bool is_line_start(std::string_view bytes, std::uint64_t position) noexcept;
// The same test, named for callers that ask whether an EOL marker precedes a keyword.
bool is_eol_before(std::string_view bytes, std::uint64_t position) noexcept;
// The position after one EOL marker (CR LF, a lone CR or a lone LF) at
// `position`; none when no EOL marker starts there.
std::optional<std::uint64_t> single_eol_end(std::string_view bytes,
                                            std::uint64_t position) noexcept;
// `keyword` at `position`, with a boundary (or the start or end of the input) on both sides.
bool bounded_keyword_at(std::string_view bytes, std::uint64_t position,
                        std::string_view keyword) noexcept;

// ----------------------------------------------------------------- value model

// A signed 128-bit integer, the width of raw integer values.
__extension__ typedef __int128 RawInteger;

// The facts of one raw string. The decoded bytes are not kept: they come from
// the input on demand (`decode_raw_string`), so that strings that contain one
// another (an object header inside another object's string) cost no memory twice.
struct RawString {
    // Bytes after escape or hexadecimal decoding.
    std::uint64_t decoded_length = 0;
    // Written between angle brackets.
    bool is_hex = false;
    // For a hexadecimal string, the bytes between the brackets that are not white
    // space, digits or not; 0 for a literal string.
    std::uint64_t hex_count = 0;
    // Every counted byte of a hexadecimal string is a hexadecimal digit; true for
    // a literal string.
    bool contains_only_hex = true;
    // Where the string is written: its opening delimiter and the byte after its closing one.
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;

    friend bool operator==(const RawString&, const RawString&) = default;
};

class RawValue {
public:
    enum class Kind { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Reference, Other };

    using Array = std::vector<RawValue>;
    // Key bytes (without the slash, escapes decoded) and value, in source order;
    // duplicate keys all stay.
    using Entry = std::pair<std::string, RawValue>;
    using Dictionary = std::vector<Entry>;

    RawValue() = default;  // Null

    static RawValue null() { return RawValue(); }
    static RawValue boolean() { return RawValue(BooleanTag{}); }
    static RawValue integer(RawInteger value) { return RawValue(IntegerValue{value}); }
    static RawValue real(double value) { return RawValue(value); }
    static RawValue name(std::string bytes) { return RawValue(std::move(bytes)); }
    static RawValue string(RawString facts) { return RawValue(facts); }
    static RawValue array(Array elements) {
        return RawValue(std::make_shared<const Array>(std::move(elements)));
    }
    static RawValue dictionary(Dictionary entries) {
        return RawValue(std::make_shared<const Dictionary>(std::move(entries)));
    }
    static RawValue reference() { return RawValue(ReferenceTag{}); }
    static RawValue other() { return RawValue(OtherTag{}); }

    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }

    // The value of an Integer; none for any other kind.
    std::optional<RawInteger> integer() const noexcept;
    // An Integer in 0 .. 2^64 - 1; none otherwise.
    std::optional<std::uint64_t> unsigned_integer() const noexcept;
    // The payload of a Real; none for any other kind.
    std::optional<double> real() const noexcept;
    // The decoded bytes of a Name; null for any other kind.
    const std::string* name() const noexcept { return std::get_if<std::string>(&value_); }
    const RawString* string() const noexcept { return std::get_if<RawString>(&value_); }
    // The elements of an Array or the entries of a Dictionary; null for other kinds.
    const Array* array() const noexcept;
    const Dictionary* dictionary() const noexcept;
    // The value of the last entry whose key is `key`; null when this is not a
    // Dictionary or has no such key.
    const RawValue* dictionary_value(std::string_view key) const noexcept;

    bool is_name(std::string_view bytes) const noexcept {
        const std::string* n = name();
        return n != nullptr && *n == bytes;
    }

private:
    struct BooleanTag {};
    struct IntegerValue {
        RawInteger value;
    };
    struct ReferenceTag {};
    struct OtherTag {};
    // Containers are shared: a value found again inside another (an object header
    // in another object's array) is the same tree, not a copy.
    using Storage = std::variant<std::monostate, BooleanTag, IntegerValue, double, std::string,
                                 RawString, std::shared_ptr<const Array>,
                                 std::shared_ptr<const Dictionary>, ReferenceTag, OtherTag>;

    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, RawValue>)
    explicit RawValue(T&& value) : value_(std::forward<T>(value)) {}

    Storage value_;
};

// The decoded bytes of a string the raw parser read from `bytes` (the same input).
std::string decode_raw_string(std::string_view bytes, const RawString& string);

// -------------------------------------------------------------------- the parser

// Values already parsed in one input, kept so that bytes read again (an object
// header inside another object's value, cross-reference sections inside one
// another) are not parsed again: container values by their start, literal
// strings nested in longer strings by their opening parenthesis, and the extent
// of long hexadecimal strings. Every entry is a result that a parser with the
// same maximum depth reproduces exactly; the parser checks the node and depth
// budget before it reuses one. Belongs to one input and one run.
class RawValueCache {
public:
    explicit RawValueCache(std::uint64_t maximum_depth) : maximum_depth_(maximum_depth) {}

    std::uint64_t maximum_depth() const noexcept { return maximum_depth_; }

private:
    friend class RawParser;

    struct ValueEntry {
        RawValue value;
        std::uint64_t end;
        std::uint64_t nodes;         // parse_value calls made inside the value
        std::uint64_t depth_extent;  // deepest call inside, relative to the value
    };
    struct LiteralEntry {
        std::uint64_t end;
        std::uint64_t decoded_length;
    };
    // A run of bytes without '>' read as the inside of a hexadecimal string
    // opened at its key and closed at `close`.
    struct HexRegion {
        std::uint64_t close;
        bool has_bad = false;
        std::uint64_t last_bad = 0;  // last byte that is neither white space nor a hex digit
        // Non-white-space bytes in [position, close) at every multiple of the step
        // inside the region, the first at `first_checkpoint`.
        std::uint64_t first_checkpoint = 0;
        std::deque<std::uint64_t> checkpoints;
        // The count for the last position asked, to serve the next one nearby.
        std::uint64_t cursor = 0;
        std::uint64_t cursor_count = 0;
    };

    std::uint64_t maximum_depth_;
    std::unordered_map<std::uint64_t, ValueEntry> values_;
    std::unordered_map<std::uint64_t, LiteralEntry> literals_;
    std::map<std::uint64_t, HexRegion> hex_regions_;
};

// A bounded parser of one PDF value at a time over borrowed bytes. Every value
// has a depth (0 at the top, one more inside each array or dictionary); a call
// deeper than `maximum_depth`, or more than `maximum_nodes` calls of
// `parse_value`, makes the value fail. Open parentheses inside one literal
// string are capped by `maximum_depth` too.
class RawParser {
public:
    std::string_view bytes;
    std::uint64_t position = 0;
    std::uint64_t maximum_depth = 0;
    std::uint64_t maximum_nodes = 0;
    std::uint64_t nodes = 0;

    // A parser at `position`, which may equal the length of `bytes`. A position
    // beyond the end is an error. With a cache (made for the same bytes and
    // maximum depth), values read before are reused.
    static Result<RawParser, PdfError> at(std::string_view bytes, std::uint64_t position,
                                          std::uint64_t maximum_depth,
                                          std::uint64_t maximum_nodes,
                                          RawValueCache* cache = nullptr);

    // Top-level values are remembered in the cache too, for callers that read
    // values in no particular order.
    void remember_top_level_values(bool remember) noexcept { remember_top_level_ = remember; }

    std::optional<unsigned char> peek() const noexcept;
    void skip_space_and_comments() noexcept;
    void skip_regular_token() noexcept;
    bool consume_keyword(std::string_view keyword) noexcept;
    // The run of ASCII digits at `position`, moved past; none when there is no digit.
    std::optional<std::string_view> take_unsigned_integer_token() noexcept;
    // An optional sign, then digits and at most one full stop, at least one digit.
    std::optional<std::string_view> take_number_token() noexcept;

    std::optional<RawValue> parse_value(std::uint64_t depth);
    std::optional<RawValue> parse_name();
    std::optional<RawValue> parse_literal_string();
    std::optional<RawValue> parse_hex_string();
    std::optional<RawValue> parse_array(std::uint64_t depth);
    std::optional<RawValue> parse_dictionary(std::uint64_t depth);
    std::optional<RawValue> parse_number_or_reference();

private:
    std::optional<RawValue> dispatch(std::uint64_t depth);
    bool read_name(std::string& name);
    std::optional<RawValue> cached_value(std::uint64_t depth);
    bool cached_hex_string(RawString& facts);

    RawValueCache* cache_ = nullptr;
    bool remember_top_level_ = false;
    // The last value read was the keyword "obj" or "trailer": what follows is
    // where an object or a trailer of its own may begin.
    bool after_value_keyword_ = false;
    std::uint64_t deepest_ = 0;
    // Open parentheses of the literal string being read: position, bytes before it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> open_parentheses_;
};

// ------------------------------------------------------------ indirect objects

struct IndirectObjectHeader {
    std::uint32_t object_number;
    std::uint16_t generation;
    // Start of the line after the header line.
    std::uint64_t next_line;

    friend bool operator==(const IndirectObjectHeader&, const IndirectObjectHeader&) = default;
};

// "N G obj" alone on the line that starts at `position` (white space and a
// comment may follow it on the line, nothing may precede it).
std::optional<IndirectObjectHeader> indirect_object_header(std::string_view bytes,
                                                           std::uint64_t position);

}  // namespace karvel
