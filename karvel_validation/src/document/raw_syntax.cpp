/*
 * Stores the raw syntax layer's parsed PDF values and reads indirect object headers. Each array,
 * dictionary and long name lives in one reference-counted allocation, a header followed by its
 * items, managed through RawItemsOwner. Integers, reals, string facts and short names sit inline
 * in a value's payload. When a release drops the last reference to a block, its child blocks are
 * detached onto linked lists and freed in a loop, so deep nesting never recurses. String values
 * keep only positions and lengths, and decode_raw_string turns them back into bytes from the
 * source they came from.
 */
#include "karvel/document/raw_syntax.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "document/byte_search.hpp"
#include "document/raw_parser.hpp"
#include "karvel/platform/checked_arithmetic.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {

// ----------------------------------------------------------------- value model

// The reference counting of item blocks. A dropped block has no count left to
// keep: its count field links it to the next dropped block instead, so that
// nested blocks are freed without recursion.
struct RawItemsOwner {
    template <class T>
    using Items = RawItems<T>;

    // Takes the items by moving them out of `source`. Every empty run is the
    // one shared constant.
    template <class T>
    static const Items<T>* make(std::span<T> source) {
        // An empty run allocates nothing. retain, drop and release all skip the shared constant,
        // so its count is never touched.
        if (source.empty()) return &Items<T>::EMPTY;
        // Header and items share one allocation. The items start right after the header, at block
        // + 1, which is where items() finds them again.
        void* memory = ::operator new(sizeof(Items<T>) + source.size() * sizeof(T));
        auto* block = ::new (memory) Items<T>(source.size());
        T* items = reinterpret_cast<T*>(block + 1);
        // Each source element is moved, so the caller's span holds moved-from values afterwards.
        for (std::size_t i = 0; i < source.size(); ++i) ::new (items + i) T(std::move(source[i]));
        return block;
    }
    template <class T>
    static void retain(const Items<T>* block) noexcept {
        // A relaxed increment is enough because the caller already holds a reference, so the block
        // cannot be freed meanwhile.
        if (block != &Items<T>::EMPTY) block->references_.fetch_add(1, std::memory_order_relaxed);
    }
    template <class T>
    static void release(const Items<T>* block) noexcept {
        if (drop(block)) destroy(block);
    }
    // Drops one reference; true when it was the last, and the block is the caller's to destroy.
    template <class T>
    static bool drop(const Items<T>* block) noexcept {
        // acq_rel makes writes made through other references visible to the thread that sees the
        // count reach zero and destroys the block. With a count of 2 the first drop returns false
        // and the second returns true.
        return block != &Items<T>::EMPTY &&
               block->references_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }
    template <class T>
    static void destroy(const Items<T>* block) noexcept {
        // Blocks are handed around as const, so the const is cast away here; the caller holds the
        // last reference.
        auto* owned = const_cast<Items<T>*>(block);
        // The items are destroyed before the header, and then the raw allocation from make is
        // returned with the matching operator delete.
        std::destroy_n(items(owned), owned->size_);
        owned->~Items<T>();
        ::operator delete(owned);
    }
    template <class T>
    static T* items(Items<T>* block) noexcept {
        return reinterpret_cast<T*>(block + 1);
    }
    template <class T>
    static void link(const Items<T>* block, const Items<T>* next) noexcept {
        // Valid only on a block whose count has dropped to zero: the count field is overwritten
        // with the next block's address and is no longer a count.
        block->references_.store(reinterpret_cast<std::uintptr_t>(next), std::memory_order_relaxed);
    }
    template <class T>
    static const Items<T>* linked(const Items<T>* block) noexcept {
        return reinterpret_cast<const Items<T>*>(block->references_.load(std::memory_order_relaxed));
    }
};

RawName::RawName(std::string_view bytes) {
    // A name of up to TAG bytes is stored inline, with its length in the byte at index TAG. A
    // longer name goes to a shared char block, and that byte holds SHARED instead.
    if (bytes.size() <= TAG) {
        std::memcpy(storage_, bytes.data(), bytes.size());
        storage_[TAG] = static_cast<unsigned char>(bytes.size());
        return;
    }
    // The temporary string supplies a mutable span for make to move from, and its bytes are copied
    // into the block.
    std::string copy(bytes);
    const Block* shared = RawItemsOwner::make(std::span<char>(copy));
    // The block pointer is stored with memcpy in the leading bytes of storage_, and block() reads
    // it back the same way.
    std::memcpy(storage_, &shared, sizeof shared);
    storage_[TAG] = SHARED;
}

RawName& RawName::operator=(const RawName& other) noexcept {
    if (this == &other) return *this;
    // The other name's block is retained before ours is released, so a block that both names share
    // stays alive through the release.
    if (other.shared()) RawItemsOwner::retain(other.block());
    release();
    // Copying the whole of storage_ carries either the inline bytes with their length, or the
    // block pointer with the SHARED tag.
    std::memcpy(storage_, other.storage_, sizeof storage_);
    return *this;
}

RawName& RawName::operator=(RawName&& other) noexcept {
    if (this == &other) return *this;
    release();
    // The source is left as an empty inline name, so the moved block is released only once, by
    // this name.
    relocate_from(other);
    return *this;
}

std::string_view RawName::view() const noexcept {
    if (shared()) {
        const Block* b = block();
        return std::string_view(b->data(), b->size());
    }
    // The inline length is the tag byte itself.
    return std::string_view(reinterpret_cast<const char*>(storage_), storage_[TAG]);
}

const RawName::Block* RawName::block() const noexcept {
    const Block* b;
    std::memcpy(&b, storage_, sizeof b);
    return b;
}

void RawName::release() noexcept {
    if (shared()) RawItemsOwner::release(block());
    // Tag 0 leaves an empty inline name, so a later release or view touches no block.
    storage_[TAG] = 0;
}

void RawName::relocate_from(RawName& other) noexcept {
    std::memcpy(storage_, other.storage_, sizeof storage_);
    other.storage_[TAG] = 0;
}

RawValue::RawValue(const RawValue& other) noexcept : kind_(other.kind_), flags_(other.flags_) {
    // A name is copied through RawName's copy constructor rather than byte by byte, since its
    // storage may hold a block pointer.
    if (kind_ == Kind::Name) {
        ::new (payload_) RawName(other.name_storage());
        return;
    }
    // The other kinds are plain bytes or a block pointer, and each copy of a pointer adds one
    // reference.
    std::memcpy(payload_, other.payload_, sizeof payload_);
    if (kind_ == Kind::Array) RawItemsOwner::retain(load<const Array*>());
    if (kind_ == Kind::Dictionary) RawItemsOwner::retain(load<const Dictionary*>());
}

RawValue& RawValue::operator=(const RawValue& other) noexcept {
    if (this != &other) {
        // The copy is made before release. Assigning from a value that sits inside a block this
        // value is about to free therefore still reads live memory.
        RawValue copy(other);
        release();
        relocate_from(copy);
    }
    return *this;
}

void RawValue::release() noexcept {
    switch (kind_) {
        case Kind::Name:
            std::launder(reinterpret_cast<RawName*>(payload_))->~RawName();
            break;
        case Kind::Array:
        case Kind::Dictionary: {
            const Array* arrays = nullptr;
            const Dictionary* dictionaries = nullptr;
            // The reference is dropped first and the freeing then happens in a loop, which keeps
            // the release of deeply nested arrays and dictionaries off the call stack.
            detach(arrays, dictionaries);
            if (arrays != nullptr || dictionaries != nullptr) free_dropped(arrays, dictionaries);
            break;
        }
        default:
            break;
    }
    kind_ = Kind::Null;
}

// Drops this value's reference to its array or dictionary block. When that was the last reference,
// the block is pushed on the matching list and this value becomes Null, so destroying it later
// drops nothing again. Other kinds are left untouched.
void RawValue::detach(const Array*& arrays, const Dictionary*& dictionaries) noexcept {
    if (kind_ == Kind::Array) {
        const Array* block = load<const Array*>();
        if (RawItemsOwner::drop(block)) {
            RawItemsOwner::link(block, arrays);
            arrays = block;
        }
    } else if (kind_ == Kind::Dictionary) {
        const Dictionary* block = load<const Dictionary*>();
        if (RawItemsOwner::drop(block)) {
            RawItemsOwner::link(block, dictionaries);
            dictionaries = block;
        }
    } else {
        return;
    }
    kind_ = Kind::Null;
}

void RawValue::free_dropped(const Array* arrays, const Dictionary* dictionaries) noexcept {
    // Each pass pops one block, arrays before dictionaries, moves its children's last references
    // onto the lists, and only then destroys the block. An array holding a dictionary that holds
    // an array takes three passes, with the call depth staying at one.
    while (arrays != nullptr || dictionaries != nullptr) {
        if (arrays != nullptr) {
            const Array* block = arrays;
            // The next pointer is read before destroy, because destroy frees the field that holds
            // it.
            arrays = RawItemsOwner::linked(block);
            RawValue* items = RawItemsOwner::items(const_cast<Array*>(block));
            for (std::size_t i = 0; i < block->size(); ++i) items[i].detach(arrays, dictionaries);
            RawItemsOwner::destroy(block);
        } else {
            const Dictionary* block = dictionaries;
            dictionaries = RawItemsOwner::linked(block);
            Entry* entries = RawItemsOwner::items(const_cast<Dictionary*>(block));
            for (std::size_t i = 0; i < block->size(); ++i) entries[i].second.detach(arrays, dictionaries);
            RawItemsOwner::destroy(block);
        }
    }
}

RawValue RawValue::integer(RawInteger value) noexcept {
    RawValue v(Kind::Integer);
    v.store(value);
    return v;
}

RawValue RawValue::real(double value) noexcept {
    RawValue v(Kind::Real);
    v.store(value);
    return v;
}

RawValue RawValue::name(std::string_view bytes) { return name(RawName(bytes)); }

RawValue RawValue::name(RawName bytes) noexcept {
    RawValue v(Kind::Name);
    ::new (v.payload_) RawName(std::move(bytes));
    return v;
}

RawValue RawValue::string(const RawString& facts) noexcept {
    RawValue v(Kind::String);
    v.flags_ = static_cast<unsigned char>((facts.is_hex ? HEX : 0) |
                                          (facts.contains_only_hex ? ONLY_HEX_DIGITS : 0));
    // The payload holds three 8-byte fields at offsets 0, 8 and 16. The first holds the digit
    // count for a hex string and the decoded length for a literal one.
    v.store(facts.is_hex ? facts.hex_count : facts.decoded_length, 0);
    v.store(facts.source_start, 8);
    v.store(facts.source_end, 16);
    return v;
}

RawValue RawValue::array(std::span<RawValue> items) {
    RawValue v(Kind::Array);
    v.store(static_cast<const Array*>(RawItemsOwner::make(items)));
    return v;
}

RawValue RawValue::dictionary(std::span<Entry> items) {
    RawValue v(Kind::Dictionary);
    v.store(static_cast<const Dictionary*>(RawItemsOwner::make(items)));
    return v;
}

std::optional<RawInteger> RawValue::integer() const noexcept {
    if (kind_ != Kind::Integer) return std::nullopt;
    return load<RawInteger>();
}

std::optional<std::uint64_t> RawValue::unsigned_integer() const noexcept {
    const auto v = integer();
    // Negative integers and integers above UINT64_MAX_VALUE give nothing rather than wrapping.
    if (!v || *v < 0 || *v > static_cast<RawInteger>(UINT64_MAX_VALUE)) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

std::optional<double> RawValue::real() const noexcept {
    if (kind_ != Kind::Real) return std::nullopt;
    return load<double>();
}

std::optional<std::string_view> RawValue::name() const noexcept {
    if (kind_ != Kind::Name) return std::nullopt;
    return name_storage().view();
}

std::optional<RawString> RawValue::string() const noexcept {
    if (kind_ != Kind::String) return std::nullopt;
    RawString facts;
    const auto count = load<std::uint64_t>(0);
    facts.is_hex = (flags_ & HEX) != 0;
    facts.hex_count = facts.is_hex ? count : 0;
    // A hex string decodes to half its digits, rounded up: 5 digits give 5/2 + 5%2 = 3 bytes.
    facts.decoded_length = facts.is_hex ? count / 2 + count % 2 : count;
    // The flag is stored only for hex strings, so a literal string always reports only hex digits.
    facts.contains_only_hex = !facts.is_hex || (flags_ & ONLY_HEX_DIGITS) != 0;
    facts.source_start = load<std::uint64_t>(8);
    facts.source_end = load<std::uint64_t>(16);
    return facts;
}

const RawValue::Array* RawValue::array() const noexcept {
    return kind_ == Kind::Array ? load<const Array*>() : nullptr;
}

const RawValue::Dictionary* RawValue::dictionary() const noexcept {
    return kind_ == Kind::Dictionary ? load<const Dictionary*>() : nullptr;
}

const RawValue* RawValue::dictionary_value(std::string_view key) const noexcept {
    const Dictionary* entries = dictionary();
    if (entries == nullptr) return nullptr;
    // Searching from the back makes the last of any duplicate keys win. A non-dictionary or a
    // missing key gives null.
    for (std::size_t i = entries->size(); i > 0; --i) {
        if ((*entries)[i - 1].first == key) return &(*entries)[i - 1].second;
    }
    return nullptr;
}

std::string decode_raw_string(std::string_view bytes, const RawString& string) {
    std::string out;
    // Out-of-range or inverted positions, or a span shorter than its two delimiters, give an empty
    // string.
    if (string.source_end > bytes.size() || string.source_start >= string.source_end ||
        string.source_end - string.source_start < 2) {
        return out;
    }
    // One delimiter byte is dropped at each end: for a source spanning 10..14, the inside is bytes
    // 11..13.
    const std::string_view inside =
        bytes.substr(string.source_start + 1, string.source_end - string.source_start - 2);
    if (string.is_hex) {
        // Two digits make one byte, and an odd last digit makes one more: 5 digits need 3 bytes,
        // within the 5/2 + 1 reserved. The buffer is then cut to the decoded length.
        out.resize(inside.size() / 2 + 1);
        out.resize(pdf::decode_hex_string<pdf::HexStringOther::Zero>(inside, out.data()).length);
    } else {
        out.resize(inside.size());
        out.resize(pdf::decode_literal_string(inside, out.data()));
    }
    return out;
}

// ------------------------------------------------------------ indirect objects

std::optional<IndirectObjectHeader> indirect_object_header(std::string_view bytes,
                                                           std::uint64_t position) {
    // The header must be a whole line that ends in an EOL marker inside bytes, so a last line
    // without one is rejected.
    if (position >= bytes.size()) return std::nullopt;
    const std::uint64_t eol = byte_search::find_eol(bytes, position);
    if (eol >= bytes.size()) return std::nullopt;
    const std::string_view line = bytes.substr(position, eol - position);
    // A leading digit means the number token exists, which is why the first
    // take_unsigned_integer_token below is dereferenced unchecked.
    if (line.empty() || !pdf::is_digit(static_cast<unsigned char>(line[0]))) return std::nullopt;
    const std::uint64_t next_line = *pdf::single_eol_end(bytes, eol);

    RawParser parser(line);
    // Object numbers above the uint32 maximum and generations above the uint16 maximum are refused
    // rather than cut.
    const auto number = pdf::decimal_value(*parser.take_unsigned_integer_token(),
                                           std::numeric_limits<std::uint32_t>::max());
    if (!number) return std::nullopt;
    std::uint64_t before = parser.position();
    parser.skip_space_and_comments();
    // Space or a comment must follow each number, so "12 0obj" fails at the check before obj.
    if (parser.position() == before) return std::nullopt;
    const auto generation_digits = parser.take_unsigned_integer_token();
    if (!generation_digits) return std::nullopt;
    const auto generation =
        pdf::decimal_value(*generation_digits, std::numeric_limits<std::uint16_t>::max());
    if (!generation) return std::nullopt;
    before = parser.position();
    parser.skip_space_and_comments();
    if (parser.position() == before || !parser.consume_keyword("obj")) return std::nullopt;
    parser.skip_space_and_comments();
    // Only space and comments may follow obj on the line: "12 0 obj" is accepted and "12 0 obj <<"
    // is not.
    if (parser.position() != line.size()) return std::nullopt;
    return IndirectObjectHeader{static_cast<std::uint32_t>(*number),
                                static_cast<std::uint16_t>(*generation), next_line};
}

}  // namespace karvel
