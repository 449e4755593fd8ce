// The validator's own reader of raw PDF bytes: the lexical byte classes, a
// bounded parser of one value at a time, and the value model it produces.
// It reads the input exactly as written and never fails on malformed syntax:
// a value that cannot be read is absent. Its only error is a start position
// outside the input.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// ---------------------------------------------------------------- byte classes

namespace raw_syntax_detail {
enum : unsigned char { WHITESPACE = 1, DELIMITER = 2 };
constexpr std::array<unsigned char, 256> byte_classes() {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) classes[c] = WHITESPACE;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[c] = DELIMITER;
    return classes;
}
inline constexpr std::array<unsigned char, 256> BYTE_CLASSES = byte_classes();
}  // namespace raw_syntax_detail

// NUL, HT, LF, FF, CR and SP.
constexpr bool is_pdf_whitespace(unsigned char byte) noexcept {
    return raw_syntax_detail::BYTE_CLASSES[byte] == raw_syntax_detail::WHITESPACE;
}

// ( ) < > [ ] { } / %
constexpr bool is_pdf_delimiter(unsigned char byte) noexcept {
    return raw_syntax_detail::BYTE_CLASSES[byte] == raw_syntax_detail::DELIMITER;
}

// White space or a delimiter: a byte that ends a regular token.
constexpr bool is_pdf_boundary(unsigned char byte) noexcept {
    return raw_syntax_detail::BYTE_CLASSES[byte] != 0;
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

class RawValue;

// `size()` items of T after a reference count, in one allocation; shared by
// every value that holds it and never changed once made.
template <class T>
class RawItems {
public:
    const T* data() const noexcept { return reinterpret_cast<const T*>(this + 1); }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Held by more than one value: the same items were read again in another place.
    bool is_shared() const noexcept {
        return this != &EMPTY && references_.load(std::memory_order_relaxed) > 1;
    }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }

    // Takes the items by moving them out of `source`. Every empty run is one
    // shared constant that is never counted.
    static const RawItems* make(std::span<T> source) {
        if (source.empty()) return &EMPTY;
        void* memory = ::operator new(sizeof(RawItems) + source.size() * sizeof(T));
        auto* block = ::new (memory) RawItems(source.size());
        T* items = reinterpret_cast<T*>(block + 1);
        for (std::size_t i = 0; i < source.size(); ++i) ::new (items + i) T(std::move(source[i]));
        return block;
    }
    static void retain(const RawItems* block) noexcept {
        if (block != &EMPTY) block->references_.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(const RawItems* block) noexcept {
        if (drop(block)) destroy(block);
    }

private:
    friend class RawValue;

    explicit constexpr RawItems(std::size_t size) noexcept : references_(1), size_(size) {}

    // Drops one reference; true when it was the last, and the block is the caller's to destroy.
    static bool drop(const RawItems* block) noexcept {
        return block != &EMPTY && block->references_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }
    static void destroy(const RawItems* block) noexcept {
        auto* owned = const_cast<RawItems*>(block);
        std::destroy_n(owned->items(), owned->size_);
        owned->~RawItems();
        ::operator delete(owned);
    }
    T* items() noexcept { return reinterpret_cast<T*>(this + 1); }
    // A dropped block has no count left to keep: the field links it to the next
    // dropped block instead, so that nested blocks are freed without recursion.
    static void link(const RawItems* block, const RawItems* next) noexcept {
        block->references_.store(reinterpret_cast<std::uintptr_t>(next), std::memory_order_relaxed);
    }
    static const RawItems* linked(const RawItems* block) noexcept {
        return reinterpret_cast<const RawItems*>(block->references_.load(std::memory_order_relaxed));
    }

    static const RawItems EMPTY;

    mutable std::atomic<std::size_t> references_;
    std::size_t size_;
};

template <class T>
constinit const RawItems<T> RawItems<T>::EMPTY{0};

// The bytes of a name: up to 23 bytes in place, longer ones shared.
class RawName {
public:
    RawName() noexcept { storage_[TAG] = 0; }
    explicit RawName(std::string_view bytes);
    RawName(const RawName& other) noexcept : RawName() { *this = other; }
    RawName(RawName&& other) noexcept { relocate_from(other); }
    RawName& operator=(const RawName& other) noexcept;
    RawName& operator=(RawName&& other) noexcept;
    ~RawName() { release(); }

    std::string_view view() const noexcept;
    operator std::string_view() const noexcept { return view(); }
    std::size_t size() const noexcept { return view().size(); }
    friend bool operator==(const RawName& a, std::string_view b) noexcept { return a.view() == b; }

private:
    using Block = RawItems<char>;
    static constexpr std::size_t TAG = 23;            // inline length, or SHARED
    static constexpr unsigned char SHARED = 0xFF;
    bool shared() const noexcept { return storage_[TAG] == SHARED; }
    const Block* block() const noexcept;
    void release() noexcept;
    void relocate_from(RawName& other) noexcept;

    alignas(8) unsigned char storage_[24];
};

class RawValue {
public:
    enum class Kind : unsigned char {
        Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Reference, Other
    };

    // Key bytes (without the slash, escapes decoded) and value; a dictionary
    // keeps its entries in source order, duplicate keys included.
    using Entry = std::pair<RawName, RawValue>;
    using Array = RawItems<RawValue>;
    using Dictionary = RawItems<Entry>;

    RawValue() noexcept = default;  // Null
    RawValue(const RawValue& other) noexcept;
    RawValue(RawValue&& other) noexcept { relocate_from(other); }
    RawValue& operator=(const RawValue& other) noexcept;
    RawValue& operator=(RawValue&& other) noexcept {
        if (this != &other) {
            if (owns_memory()) release();
            relocate_from(other);
        }
        return *this;
    }
    ~RawValue() {
        if (owns_memory()) release();
    }

    static RawValue null() noexcept { return RawValue(); }
    static RawValue boolean() noexcept { return RawValue(Kind::Boolean); }
    static RawValue integer(RawInteger value) noexcept;
    static RawValue real(double value) noexcept;
    static RawValue name(std::string_view bytes);
    static RawValue name(RawName bytes) noexcept;
    static RawValue string(const RawString& facts) noexcept;
    // Containers take their items by moving them out of `items`.
    static RawValue array(std::span<RawValue> items);
    static RawValue dictionary(std::span<Entry> items);
    static RawValue reference() noexcept { return RawValue(Kind::Reference); }
    static RawValue other() noexcept { return RawValue(Kind::Other); }

    Kind kind() const noexcept { return kind_; }

    // The value of an Integer; none for any other kind.
    std::optional<RawInteger> integer() const noexcept;
    // An Integer in 0 .. 2^64 - 1; none otherwise.
    std::optional<std::uint64_t> unsigned_integer() const noexcept;
    // The payload of a Real; none for any other kind.
    std::optional<double> real() const noexcept;
    // The decoded bytes of a Name; none for any other kind.
    std::optional<std::string_view> name() const noexcept;
    // The facts of a String; none for any other kind.
    std::optional<RawString> string() const noexcept;
    // The elements of an Array or the entries of a Dictionary; null for other
    // kinds. A value read again inside another shares its items (the same pointer).
    const Array* array() const noexcept;
    const Dictionary* dictionary() const noexcept;
    // The value of the last entry whose key is `key`; null when this is not a
    // Dictionary or has no such key.
    const RawValue* dictionary_value(std::string_view key) const noexcept;

    bool is_name(std::string_view bytes) const noexcept {
        const auto n = name();
        return n && *n == bytes;
    }

private:
    // Flags of a String.
    static constexpr unsigned char HEX = 1;
    static constexpr unsigned char ONLY_HEX_DIGITS = 2;

    explicit RawValue(Kind kind) noexcept : kind_(kind) {}
    template <class T>
    T load(std::size_t offset = 0) const noexcept {
        T value;
        std::memcpy(&value, payload_ + offset, sizeof(T));
        return value;
    }
    template <class T>
    void store(const T& value, std::size_t offset = 0) noexcept {
        std::memcpy(payload_ + offset, &value, sizeof(T));
    }
    const RawName& name_storage() const noexcept {
        return *std::launder(reinterpret_cast<const RawName*>(payload_));
    }
    bool owns_memory() const noexcept {
        return kind_ == Kind::Name || kind_ == Kind::Array || kind_ == Kind::Dictionary;
    }
    void release() noexcept;
    // Leaves this value Null; a block it held the last reference of goes on the
    // matching list of dropped blocks.
    void detach(const Array*& arrays, const Dictionary*& dictionaries) noexcept;
    // Frees the dropped blocks of both lists and every block only they held, one
    // level at a time: a value nested a million deep is freed in a loop.
    static void free_dropped(const Array* arrays, const Dictionary* dictionaries) noexcept;
    // Takes over the payload of `other`, which is left Null without releasing it.
    void relocate_from(RawValue& other) noexcept {
        kind_ = other.kind_;
        flags_ = other.flags_;
        std::memcpy(payload_, other.payload_, sizeof payload_);
        other.kind_ = Kind::Null;
    }

    Kind kind_ = Kind::Null;
    unsigned char flags_ = 0;
    // Integer: 16 bytes; Real: 8; Name: a RawName; String: count (decoded bytes,
    // or counted bytes of a hexadecimal string), start, end; containers: a block.
    alignas(8) unsigned char payload_[24] = {};
};

static_assert(sizeof(RawValue) == 32);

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
    // For parsers that keep whole values.
    explicit RawValueCache(std::uint64_t maximum_depth) : maximum_depth_(maximum_depth) {}
    // For parsers that keep only the dictionary entries named `key`
    // (`RawParser::keep_only_entries`).
    RawValueCache(std::uint64_t maximum_depth, std::string key)
        : maximum_depth_(maximum_depth), kept_key_(std::move(key)) {}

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
    // opened at the region's start (its key in the map) and closed at `close`.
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
    std::optional<std::string> kept_key_;
    std::unordered_map<std::uint64_t, ValueEntry> values_;
    std::unordered_map<std::uint64_t, LiteralEntry> literals_;
    std::map<std::uint64_t, HexRegion> hex_regions_;
};

// A bounded parser of one PDF value at a time over borrowed bytes. Every value
// has a depth (0 at the top, one more inside each array or dictionary); a call
// deeper than `maximum_depth`, or more than `maximum_nodes` calls of
// `parse_value`, makes the value fail. Open parentheses inside one literal
// string are capped by `maximum_depth` too. Containers are read with a stack of
// their own, not by recursion, so that no nesting depth the limits allow can
// exhaust the call stack; each value read inside a container counts as one
// call of `parse_value` at its depth.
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
    // Starts again at `position` as a new parser would (no nodes counted),
    // keeping the buffers of the one before.
    void restart(std::uint64_t position) noexcept;
    // Values are still read in full (the same success, end and node count), but
    // arrays keep no elements and dictionaries only the entries whose key is
    // `key`: for callers that need no more than a value's extent and one entry.
    // Container values are then shared only through a cache made for that key.
    void keep_only_entries(std::string key);

    std::optional<unsigned char> peek() const noexcept;
    void skip_space_and_comments() noexcept {
        // Most calls find a token right away.
        if (position < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[position]);
            if (!is_pdf_whitespace(byte) && byte != '%') return;
        }
        skip_space_and_comments_slow();
    }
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
    // An array or dictionary being read.
    struct OpenContainer {
        std::uint64_t item_depth;
        std::size_t mark;  // its first item on `element_stack_` or `entry_stack_`
        bool dictionary;
        bool watched;      // read through the cache: its `Watch` is the last one
    };
    // A value read through the cache, to be remembered when it ends.
    struct Watch {
        std::uint64_t start;
        std::uint64_t depth;
        std::uint64_t outer_deepest;
        std::uint64_t nodes_before;  // counted after the value's own node
    };

    void skip_space_and_comments_slow() noexcept;
    // The checks and the count of one `parse_value` call at `depth`, then the
    // value. A container is only opened: none with `opened` set.
    std::optional<RawValue> begin_value(std::uint64_t depth, bool& opened);
    std::optional<RawValue> begin_watched_value(std::uint64_t depth, bool& opened);
    bool at_container(bool& dictionary) const noexcept;
    void open_container(bool dictionary, std::uint64_t item_depth, bool watched);
    // Reads items until the container opened at `base` of `open_containers_` ends.
    std::optional<RawValue> read_containers(std::size_t base);
    RawValue close_container();
    std::optional<RawValue> fail_containers(std::size_t base);
    void end_watch(const Watch& watch, const RawValue* value);
    std::optional<RawValue> parse_scalar();
    bool read_name(RawName& name);
    bool cached_hex_string(RawString& facts);

    // Shares container values through the cache: it was made for the same kind
    // of values this parser keeps.
    bool shares_values() const noexcept {
        return cache_ != nullptr && cache_->kept_key_.has_value() == outline_only_ &&
               (!outline_only_ || *cache_->kept_key_ == outline_key_);
    }

    RawValueCache* cache_ = nullptr;
    bool remember_top_level_ = false;
    bool outline_only_ = false;
    std::string outline_key_;
    // The last value read was the keyword "obj" or "trailer": what follows is
    // where an object or a trailer of its own may begin.
    bool after_value_keyword_ = false;
    std::uint64_t deepest_ = 0;
    // Open parentheses of the literal string being read: position, bytes before it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> open_parentheses_;
    // The arrays and dictionaries being read and their items, innermost last.
    std::vector<OpenContainer> open_containers_;
    std::vector<Watch> watches_;
    std::vector<RawValue> element_stack_;
    std::vector<RawValue::Entry> entry_stack_;
    // The key of each open container that is the value of a dictionary entry.
    std::vector<RawName> key_stack_;
};

// ------------------------------------------------------------ indirect objects

struct IndirectObjectHeader {
    std::uint32_t object_number;
    std::uint16_t generation;
    // Start of the line after the header line.
    std::uint64_t next_line;

    friend bool operator==(const IndirectObjectHeader&, const IndirectObjectHeader&) = default;
};

// Reads "N G obj" at the parser's position, white space and comments skipped before and between
// the tokens, and leaves the parser after what it read. True when the header is laid out as
// PDF/A-1 demands: both numbers present, one white-space byte between the tokens, an EOL marker
// (or the start of the input) before it and one right after "obj".
bool read_object_header_layout(RawParser& parser) noexcept;

// "N G obj" alone on the line that starts at `position` (white space and a
// comment may follow it on the line, nothing may precede it).
std::optional<IndirectObjectHeader> indirect_object_header(std::string_view bytes,
                                                           std::uint64_t position);

}  // namespace karvel
