// The PDF object model: compact, immutable values produced by the parser.
//
// A PdfObject is a 16-byte tagged value. Names, strings, arrays, dictionaries and streams refer
// to storage owned by the ParsedDocument (or the ContentOperations) that produced them: the
// input buffer for bytes that needed no decoding, an arena for everything else. Values are
// cheap to copy and stay valid as long as their owner lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/platform/pdf/parser_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::pdf {

enum class PdfObjectKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Stream,
    Reference,
};

// How a string was written: (literal) or <hexadecimal>.
enum class PdfStringForm : std::uint8_t { Literal, Hexadecimal };

// The identity of an indirect object.
struct PdfObjectRef {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    friend bool operator==(const PdfObjectRef&, const PdfObjectRef&) = default;
    friend auto operator<=>(const PdfObjectRef&, const PdfObjectRef&) = default;
};

class PdfDictionary;
class PdfStream;

class PdfObject {
public:
    // The null object.
    constexpr PdfObject() noexcept : integer_(0) {}

    static constexpr PdfObject boolean(bool value) noexcept {
        PdfObject object(PdfObjectKind::Boolean);
        object.integer_ = value ? 1 : 0;
        return object;
    }
    static constexpr PdfObject integer(std::int64_t value) noexcept {
        PdfObject object(PdfObjectKind::Integer);
        object.integer_ = value;
        return object;
    }
    static PdfObject real(float value) noexcept {
        PdfObject object(PdfObjectKind::Real);
        object.real_ = value;
        return object;
    }
    static constexpr PdfObject reference(PdfObjectRef ref) noexcept {
        PdfObject object(PdfObjectKind::Reference);
        object.size_ = ref.number;
        object.generation_ = ref.generation;
        object.integer_ = 0;
        return object;
    }
    // Views of bytes and storage that the caller keeps alive (used by the parser).
    static PdfObject name(std::string_view bytes) noexcept;
    static PdfObject string(std::string_view bytes, PdfStringForm form) noexcept;
    static PdfObject array(std::span<const PdfObject> items) noexcept;
    static PdfObject dictionary(const PdfDictionary* dictionary) noexcept;
    static PdfObject stream(const PdfStream* stream) noexcept;

    PdfObjectKind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == PdfObjectKind::Null; }
    bool is_boolean() const noexcept { return kind_ == PdfObjectKind::Boolean; }
    bool is_integer() const noexcept { return kind_ == PdfObjectKind::Integer; }
    bool is_real() const noexcept { return kind_ == PdfObjectKind::Real; }
    bool is_name() const noexcept { return kind_ == PdfObjectKind::Name; }
    bool is_string() const noexcept { return kind_ == PdfObjectKind::String; }
    bool is_array() const noexcept { return kind_ == PdfObjectKind::Array; }
    bool is_dictionary() const noexcept { return kind_ == PdfObjectKind::Dictionary; }
    bool is_stream() const noexcept { return kind_ == PdfObjectKind::Stream; }
    bool is_reference() const noexcept { return kind_ == PdfObjectKind::Reference; }

    // Checked access: the value when the object is of that kind, else nothing.
    std::optional<bool> as_boolean() const noexcept {
        if (!is_boolean()) return std::nullopt;
        return integer_ != 0;
    }
    std::optional<std::int64_t> as_integer() const noexcept {
        if (!is_integer()) return std::nullopt;
        return integer_;
    }
    std::optional<float> as_real() const noexcept {
        if (!is_real()) return std::nullopt;
        return real_;
    }
    std::optional<std::string_view> as_name() const noexcept {
        if (!is_name()) return std::nullopt;
        return std::string_view(bytes_, size_);
    }
    std::optional<std::string_view> as_string() const noexcept {
        if (!is_string()) return std::nullopt;
        return std::string_view(bytes_, size_);
    }
    std::optional<std::span<const PdfObject>> as_array() const noexcept {
        if (!is_array()) return std::nullopt;
        return std::span<const PdfObject>(items_, size_);
    }
    // The dictionary of a Dictionary object (a stream's dictionary is not returned here).
    const PdfDictionary* as_dictionary() const noexcept {
        return is_dictionary() ? dictionary_ : nullptr;
    }
    const PdfStream* as_stream() const noexcept { return is_stream() ? stream_ : nullptr; }
    std::optional<PdfObjectRef> as_reference() const noexcept {
        if (!is_reference()) return std::nullopt;
        return PdfObjectRef{size_, generation_};
    }

    // Unchecked access; the object must be of the kind named.
    bool boolean_value() const noexcept { return integer_ != 0; }
    std::int64_t integer_value() const noexcept { return integer_; }
    float real_value() const noexcept { return real_; }
    std::string_view name_bytes() const noexcept { return {bytes_, size_}; }
    std::string_view string_bytes() const noexcept { return {bytes_, size_}; }
    PdfStringForm string_form() const noexcept { return static_cast<PdfStringForm>(flags_); }
    std::span<const PdfObject> array_items() const noexcept { return {items_, size_}; }
    const PdfDictionary& dictionary_value() const noexcept { return *dictionary_; }
    const PdfStream& stream_value() const noexcept { return *stream_; }
    PdfObjectRef reference_value() const noexcept { return {size_, generation_}; }

    // Structural equality: the same kind and the same value. Integers never equal reals,
    // strings compare by bytes and by form, dictionaries by their entries whatever their
    // order, streams by dictionary and stored data, references by number and generation.
    friend bool operator==(const PdfObject& left, const PdfObject& right) noexcept;

private:
    constexpr explicit PdfObject(PdfObjectKind kind) noexcept : kind_(kind), integer_(0) {}

    PdfObjectKind kind_ = PdfObjectKind::Null;
    std::uint8_t flags_ = 0;  // string form
    std::uint16_t generation_ = 0;
    std::uint32_t size_ = 0;  // byte count, item count, or object number
    union {
        std::int64_t integer_;
        float real_;
        const char* bytes_;
        const PdfObject* items_;
        const PdfDictionary* dictionary_;
        const PdfStream* stream_;
    };
};
static_assert(sizeof(PdfObject) == 16);

// One key and its value. Keys are name bytes without the slash, #xx escapes decoded.
class PdfDictionaryEntry {
public:
    PdfDictionaryEntry(std::string_view key, PdfObject value) noexcept
        : key_(key.data()), key_size_(static_cast<std::uint32_t>(key.size())), value_(value) {}

    std::string_view key() const noexcept { return {key_, key_size_}; }
    const PdfObject& value() const noexcept { return value_; }

private:
    friend class PdfDictionary;
    const char* key_;
    std::uint32_t key_size_;
    PdfObject value_;
};

// A dictionary: entries in source order, one per key (a repeated key keeps the place of its
// first occurrence and the value of its last). A key present with the value null is present.
class PdfDictionary {
public:
    constexpr PdfDictionary() noexcept = default;
    // `sorted` (optional) lists entry indexes in ascending key order, for large dictionaries.
    PdfDictionary(std::span<const PdfDictionaryEntry> entries, const std::uint32_t* sorted) noexcept
        : entries_(entries.data()), size_(static_cast<std::uint32_t>(entries.size())),
          sorted_(sorted) {}

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::span<const PdfDictionaryEntry> entries() const noexcept { return {entries_, size_}; }
    const PdfDictionaryEntry* begin() const noexcept { return entries_; }
    const PdfDictionaryEntry* end() const noexcept { return entries_ + size_; }

    // The value under `key`, or nullptr when the key is absent.
    const PdfObject* get(std::string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return get(key) != nullptr; }

    // Large dictionaries carry a sorted index; small ones are searched in order.
    static constexpr std::size_t LINEAR_LOOKUP_MAX = 12;

private:
    const PdfDictionaryEntry* entries_ = nullptr;
    std::uint32_t size_ = 0;
    const std::uint32_t* sorted_ = nullptr;
};

namespace internal {
class ObjectTable;
}

// A stream: its dictionary, its stored data (still encoded by its filters; already decrypted
// when the document was) and the position of that data in the parsed buffer.
class PdfStream {
public:
    PdfStream(PdfDictionary dictionary, std::string_view data,
              std::optional<std::uint64_t> data_position,
              const internal::ObjectTable* objects) noexcept
        : dictionary_(dictionary), data_(data.data()), data_size_(data.size()),
          data_position_(data_position ? *data_position : NO_POSITION), objects_(objects) {}

    const PdfDictionary& dictionary() const noexcept { return dictionary_; }
    std::string_view data() const noexcept { return {data_, data_size_}; }
    std::optional<std::uint64_t> data_position() const noexcept {
        if (data_position_ == NO_POSITION) return std::nullopt;
        return data_position_;
    }

    // Decodes the data through the /Filter chain with its /DecodeParms (references in either
    // are followed within the document). The chain stops before the first image filter.
    // Fails with kind Decompress: DecodedSizeLimitExceeded when the result (or the stored data
    // alone) would be longer than `limit`, UnsupportedFilter or CorruptData otherwise.
    Result<std::string, PdfParserError> decode_with_limit(std::size_t limit) const;

private:
    static constexpr std::uint64_t NO_POSITION = ~std::uint64_t{0};

    PdfDictionary dictionary_;
    const char* data_;
    std::size_t data_size_;
    std::uint64_t data_position_;
    const internal::ObjectTable* objects_;
};

}  // namespace karvel::pdf
