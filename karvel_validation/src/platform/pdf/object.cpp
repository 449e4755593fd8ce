/*
 * Builds PdfObject values, compares them in depth, looks up dictionary keys and turns a stream's
 * /Filter and /DecodeParms into decode steps. The factories store only pointers and sizes into the
 * bytes or items they are given, so those must outlive the object. Stream decoding runs from
 * decode_with_limit to decode_stream, then filter_steps, then decode_filter_chain. References are
 * resolved through the stream's object table, and decoder errors come back as PdfParserError with
 * a DecompressFailure.
 */
#include "karvel/platform/pdf/object.hpp"

#include <algorithm>

#include "platform/pdf/storage.hpp"
#include "platform/pdf/stream_decode.hpp"

namespace karvel::pdf {

PdfObject PdfObject::name(std::string_view bytes) noexcept {
    PdfObject object(PdfObjectKind::Name);
    object.bytes_ = bytes.data();
    object.size_ = static_cast<std::uint32_t>(bytes.size());
    return object;
}

PdfObject PdfObject::string(std::string_view bytes, PdfStringForm form) noexcept {
    PdfObject object(PdfObjectKind::String);
    object.bytes_ = bytes.data();
    object.size_ = static_cast<std::uint32_t>(bytes.size());
    // The string form is kept in flags_, so operator== can tell a literal string from a hex string
    // with the same bytes.
    object.flags_ = static_cast<std::uint8_t>(form);
    return object;
}

PdfObject PdfObject::array(std::span<const PdfObject> items) noexcept {
    PdfObject object(PdfObjectKind::Array);
    object.items_ = items.data();
    object.size_ = static_cast<std::uint32_t>(items.size());
    return object;
}

PdfObject PdfObject::dictionary(const PdfDictionary* dictionary) noexcept {
    PdfObject object(PdfObjectKind::Dictionary);
    object.dictionary_ = dictionary;
    return object;
}

PdfObject PdfObject::stream(const PdfStream* stream) noexcept {
    PdfObject object(PdfObjectKind::Stream);
    object.stream_ = stream;
    return object;
}

namespace {

bool dictionaries_equal(const PdfDictionary& left, const PdfDictionary& right) noexcept {
    // Entry order does not matter: the sizes must match, and each key on the left must find an
    // equal value on the right.
    if (left.size() != right.size()) return false;
    for (const PdfDictionaryEntry& entry : left) {
        const PdfObject* other = right.get(entry.key());
        if (other == nullptr || !(entry.value() == *other)) return false;
    }
    return true;
}

}  // namespace

// Recursion depth is bounded: parsed values nest at most MAX_NESTING_DEPTH deep.
bool operator==(const PdfObject& left, const PdfObject& right) noexcept {
    if (left.kind_ != right.kind_) return false;
    switch (left.kind_) {
        case PdfObjectKind::Null:
            return true;
        case PdfObjectKind::Boolean:
        case PdfObjectKind::Integer:
            // Booleans and integers share the integer_ field.
            return left.integer_ == right.integer_;
        case PdfObjectKind::Real:
            return left.real_ == right.real_;
        case PdfObjectKind::Name:
            return left.name_bytes() == right.name_bytes();
        case PdfObjectKind::String:
            return left.flags_ == right.flags_ && left.string_bytes() == right.string_bytes();
        case PdfObjectKind::Array: {
            const auto a = left.array_items();
            const auto b = right.array_items();
            // Compares element by element, recursing through operator==; arrays of different
            // lengths are unequal.
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
        case PdfObjectKind::Dictionary:
            return dictionaries_equal(*left.dictionary_, *right.dictionary_);
        case PdfObjectKind::Stream:
            // Streams compare their raw bytes and dictionaries, not their decoded content.
            return left.stream_->data() == right.stream_->data() &&
                   dictionaries_equal(left.stream_->dictionary(), right.stream_->dictionary());
        case PdfObjectKind::Reference:
            // Two references are equal when size_ and generation_ match; the objects they point to
            // are not looked at.
            return left.size_ == right.size_ && left.generation_ == right.generation_;
    }
    return false;
}

const PdfObject* PdfDictionary::get(std::string_view key) const noexcept {
    // With no sorted index, a linear scan returns the first entry with the key.
    if (sorted_ == nullptr) {
        for (std::uint32_t i = 0; i < size_; ++i) {
            if (entries_[i].key() == key) return &entries_[i].value_;
        }
        return nullptr;
    }
    // sorted_ lists entry indices in key order, and this finds the first key not less than `key`.
    // For keys [A, C, F] and key D: half 1 sees C < D, so first moves to F with count 1; then F <
    // D is false, count drops to 0, and F != D gives nullptr.
    const std::uint32_t* first = sorted_;
    std::size_t count = size_;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (entries_[first[half]].key() < key) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // first equals the end when the key is greater than every key.
    if (first != sorted_ + size_ && entries_[*first].key() == key) return &entries_[*first].value_;
    return nullptr;
}

Result<std::string, PdfParserError> PdfStream::decode_with_limit(std::size_t limit) const {
    // The table pointer is copied into the resolver, so the lambda does not capture this.
    const internal::ObjectTable* objects = objects_;
    const internal::Resolver resolve = [objects](const PdfObject& value) -> const PdfObject* {
        const PdfObject* current = &value;
        // A short fixed bound: decode parameters are never reached through long chains.
        for (int hops = 0; hops < 32; ++hops) {
            if (!current->is_reference()) return current;
            if (objects == nullptr) return nullptr;
            current = objects->find(current->reference_value());
            if (current == nullptr) return nullptr;
        }
        return nullptr;
    };
    return internal::decode_stream(dictionary_, data(), limit, resolve);
}

namespace internal {
namespace {

FilterParams filter_params(const PdfObject* parameters, const Resolver& resolve) {
    FilterParams params;
    // Absent or non-dictionary parameters leave every FilterParams default.
    if (parameters == nullptr) return params;
    const PdfDictionary* dictionary = parameters->as_dictionary();
    if (dictionary == nullptr) return params;
    const auto read = [&](std::string_view key, long long& target) {
        const PdfObject* value = dictionary->get(key);
        if (value == nullptr) return;
        value = resolve(*value);
        // A value that is missing, does not resolve or is not an integer leaves the default in
        // place.
        if (value != nullptr && value->is_integer()) target = value->integer_value();
    };
    read("Predictor", params.predictor);
    read("Colors", params.colors);
    read("BitsPerComponent", params.bits_per_component);
    read("Columns", params.columns);
    read("EarlyChange", params.early_change);
    return params;
}

PdfParserError corrupt(std::string message) {
    return PdfParserError(PdfParserErrorKind::Decompress, std::move(message),
                          DecompressFailure::CorruptData);
}

}  // namespace

Result<std::vector<FilterStep>, PdfParserError> filter_steps(const PdfDictionary& dictionary,
                                                             const Resolver& resolve) {
    std::vector<FilterStep> steps;
    const PdfObject* filter = dictionary.get("Filter");
    // With no /Filter there are no steps; a /Filter that resolves to null is treated the same way,
    // but one that does not resolve is an error.
    if (filter == nullptr) return steps;
    filter = resolve(*filter);
    if (filter == nullptr) return fail(corrupt("stream /Filter does not resolve"));
    if (filter->is_null()) return steps;

    const PdfObject* parameters = dictionary.get("DecodeParms");
    if (parameters != nullptr) parameters = resolve(*parameters);

    std::span<const PdfObject> names;
    if (filter->is_name()) {
        // A single name is treated as a one-element array.
        names = std::span<const PdfObject>(filter, 1);
    } else if (filter->is_array()) {
        names = filter->array_items();
    } else {
        return fail(corrupt("stream /Filter is neither a name nor an array"));
    }
    steps.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const PdfObject* name = resolve(names[i]);
        if (name == nullptr || !name->is_name())
            return fail(corrupt("stream /Filter holds an entry that is not a name"));
        // Parameters: element i of an array, or the value itself for the first filter.
        const PdfObject* step_parameters = nullptr;
        // A single dictionary given with several filters applies only to the first filter; a
        // parameter array shorter than the filter list leaves the later filters on defaults.
        if (parameters != nullptr) {
            if (parameters->is_array()) {
                const auto items = parameters->array_items();
                if (i < items.size()) step_parameters = resolve(items[i]);
            } else if (i == 0) {
                step_parameters = parameters;
            }
        }
        FilterStep step;
        step.name = name->name_bytes();
        step.kind = filter_kind(step.name);
        // Crypt steps are dropped, but the loop index still advances, so the parameters of later
        // filters stay aligned with their positions in /Filter.
        if (step.kind == FilterKind::Crypt) continue;
        step.params = filter_params(step_parameters, resolve);
        steps.push_back(step);
    }
    return steps;
}

PdfParserError decode_failure(const DecodeError& error) {
    // Starts as CorruptData, and the switch replaces it for the other decode error kinds.
    DecompressFailure failure = DecompressFailure::CorruptData;
    switch (error.kind) {
        case DecodeErrorKind::SizeLimitExceeded:
            failure = DecompressFailure::DecodedSizeLimitExceeded;
            break;
        case DecodeErrorKind::UnsupportedFilter:
            failure = DecompressFailure::UnsupportedFilter;
            break;
        case DecodeErrorKind::CorruptData:
            failure = DecompressFailure::CorruptData;
            break;
    }
    return PdfParserError(PdfParserErrorKind::Decompress, error.message, failure);
}

Result<std::string, PdfParserError> decode_stream(const PdfDictionary& dictionary,
                                                  std::string_view data, std::size_t limit,
                                                  const Resolver& resolve) {
    // KARVEL_TRY_ASSIGN returns a filter error before any decoding starts.
    KARVEL_TRY_ASSIGN(const std::vector<FilterStep> steps, filter_steps(dictionary, resolve));
    auto decoded = decode_filter_chain(steps, data, limit);
    // Decoder errors become Decompress errors, so a size-limit failure turns into
    // DecodedSizeLimitExceeded.
    if (!decoded) return fail(decode_failure(decoded.error()));
    return std::move(decoded).value();
}

}  // namespace internal
}  // namespace karvel::pdf
