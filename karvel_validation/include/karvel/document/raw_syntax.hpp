// The values that the validator's own reader of raw PDF bytes produces. The
// reader takes the input exactly as written and never fails on malformed
// syntax: a value that cannot be read is absent.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace karvel {

struct RawItemsOwner;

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

private:
    // Makes, counts and frees the blocks; only the value model's own code.
    friend struct RawItemsOwner;

    explicit constexpr RawItems(std::size_t size) noexcept : references_(1), size_(size) {}

    // Every empty run is this one constant, never counted.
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
