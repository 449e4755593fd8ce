// Reading the loaded document: references followed under the depth bound, typed look-ups of
// dictionary entries, inherited attributes along /Parent, and the visited set of walks.
//
// Every operation has three outcomes: a value, nothing, or a PdfError that ends the run. A
// value of the wrong kind or a reference to an absent object is nothing, for the caller to
// record as a finding; only a bound exceeded (a cycle counts as one) is an error. Results are
// views into the document: nothing here copies an object or allocates on the common path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/document/resource_key.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

constexpr PdfObjectId to_object_id(pdf::PdfObjectRef ref) noexcept {
    return {ref.number, ref.generation};
}
constexpr pdf::PdfObjectRef to_object_ref(PdfObjectId id) noexcept {
    return {id.object_number, id.generation};
}

// The id of a value written as a reference; nothing for a direct object.
inline std::optional<PdfObjectId> reference_id(const pdf::PdfObject& value) noexcept {
    if (const auto ref = value.as_reference()) return to_object_id(*ref);
    return std::nullopt;
}

// The objects met on one walk, to stop at cycles. The first eight are kept in place, so short
// walks never allocate; nothing is ever removed.
class Visited {
public:
    Visited() noexcept = default;

    // True when the id was added, false when it was already there.
    bool insert(PdfObjectId id);
    bool insert(pdf::PdfObjectRef ref) { return insert(to_object_id(ref)); }

    std::size_t size() const noexcept { return spilled_.empty() ? inline_size_ : spilled_.size(); }
    bool is_spilled() const noexcept { return !spilled_.empty(); }

private:
    static constexpr std::size_t INLINE_CAPACITY = 8;

    std::array<PdfObjectId, INLINE_CAPACITY> inline_{};
    std::size_t inline_size_ = 0;
    std::vector<PdfObjectId> spilled_;
};

// Follows references from `value` to the first object that is not one. Fails with
// ReferenceDepth (carrying `max_depth`) on a cycle or after `max_depth` hops, and with
// UnexpectedObject when a reference names an object the document does not hold.
Result<pdf::PdfObject, PdfError> resolve(const pdf::ParsedDocument& document,
                                         const pdf::PdfObject& value, std::size_t max_depth);

// As resolve, but a reference to an absent object gives nothing.
Result<std::optional<pdf::PdfObject>, PdfError> resolve_optional(
    const pdf::ParsedDocument& document, const pdf::PdfObject& value, std::size_t max_depth);

// As resolve_optional, with a cycle or an over-long chain also giving nothing.
std::optional<pdf::PdfObject> resolve_optional_or_none(const pdf::ParsedDocument& document,
                                                       const pdf::PdfObject& value,
                                                       std::size_t max_depth);

// The entry `key`, resolved: nullptr when the key is absent or the chain ends at a missing
// object. The object lives in the document.
Result<const pdf::PdfObject*, PdfError> resolved_entry(const pdf::ParsedDocument& document,
                                                       const pdf::PdfDictionary& dictionary,
                                                       std::string_view key,
                                                       std::size_t max_depth);

// The entry `key`, resolved, when it is of the kind wanted; a real is not an integer.
Result<std::optional<std::string_view>, PdfError> resolved_name(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    std::string_view key, std::size_t max_depth);
Result<std::optional<std::int64_t>, PdfError> resolved_integer(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    std::string_view key, std::size_t max_depth);
Result<std::optional<bool>, PdfError> resolved_bool(const pdf::ParsedDocument& document,
                                                    const pdf::PdfDictionary& dictionary,
                                                    std::string_view key, std::size_t max_depth);

// The entry resolves to a string of at least one byte.
Result<bool, PdfError> has_non_empty_string_entry(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& dictionary,
                                                  std::string_view key, std::size_t max_depth);

// The entry resolves to an object other than null.
Result<bool, PdfError> has_non_null_entry(const pdf::ParsedDocument& document,
                                          const pdf::PdfDictionary& dictionary,
                                          std::string_view key, std::size_t max_depth);

// The entry is there and, as written, not null: a reference counts whatever it names.
inline bool contains_key(const pdf::PdfDictionary& dictionary, std::string_view key) noexcept {
    const pdf::PdfObject* value = dictionary.get(key);
    return value != nullptr && !value->is_null();
}

// The value of a direct integer or real (widened from single precision); nothing otherwise.
inline std::optional<double> object_number(const pdf::PdfObject& value) noexcept {
    if (value.is_integer()) return static_cast<double>(value.integer_value());
    if (value.is_real()) return static_cast<double>(value.real_value());
    return std::nullopt;
}

// The dictionary of a dictionary, or of a stream; nullptr for any other kind.
inline const pdf::PdfDictionary* dictionary_based(const pdf::PdfObject& value) noexcept {
    if (value.is_stream()) return &value.stream_value().dictionary();
    return value.as_dictionary();
}

// The value itself, unresolved, when it is of the kind named; a reference is nothing.
inline std::optional<std::span<const pdf::PdfObject>> object_as_array(
    const pdf::PdfObject& value) noexcept {
    return value.as_array();
}
// A stream's dictionary does not count.
inline const pdf::PdfDictionary* object_as_dictionary(const pdf::PdfObject& value) noexcept {
    return value.as_dictionary();
}
inline std::optional<std::int64_t> object_as_integer(const pdf::PdfObject& value) noexcept {
    return value.as_integer();
}
inline std::optional<std::string_view> object_as_name(const pdf::PdfObject& value) noexcept {
    return value.as_name();
}
inline const pdf::PdfStream* object_as_stream(const pdf::PdfObject& value) noexcept {
    return value.as_stream();
}

namespace detail {
// The unresolved value of `key` on the nearest of `start` and its /Parent ancestors that has
// it; nullptr when none has, or the chain ends at something that is not a dictionary.
Result<const pdf::PdfObject*, PdfError> find_inherited(const pdf::ParsedDocument& document,
                                                       const pdf::PdfDictionary& start,
                                                       const SafetyLimits& limits,
                                                       std::string_view key);
}  // namespace detail

// An inheritable attribute: the nearest node that has `key` decides, even when `extract`
// yields nothing for its value. `extract` takes the value as written and returns
// Result<std::optional<T>, PdfError>; that is the result. A /Parent cycle, or more than
// `max_reference_depth` steps to parents, fails with ReferenceDepth.
template <class Extract>
auto walk_inherited(const pdf::ParsedDocument& document, const pdf::PdfDictionary& start,
                    const SafetyLimits& limits, std::string_view key, Extract&& extract)
    -> std::invoke_result_t<Extract&, const pdf::PdfObject&> {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                      detail::find_inherited(document, start, limits, key));
    if (value == nullptr) return std::nullopt;
    return extract(*value);
}

}  // namespace karvel
