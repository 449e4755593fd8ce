/*
 * Resolves PDF indirect references through one walk, follow, which reports each result as found,
 * missing or too deep. Each public helper then maps a missing object its own way: resolve makes it
 * an error, resolve_optional an empty value, and resolved_entry with its typed wrappers a null.
 * resolve_optional_or_none also turns depth failures into an empty value. A reference cycle is
 * reported with the same error as a chain too deep. Visited is a small duplicate-detecting set
 * that keeps ids inline until full, then spills them into a vector; find_inherited uses it while
 * walking /Parent links.
 */
#include "karvel/document/object_resolution.hpp"

#include <algorithm>
#include <string>

namespace karvel {
namespace {

// Cycles are folded into TooDeep; there is no separate outcome for them.
enum class Outcome { Found, Missing, TooDeep };

struct Followed {
    Outcome outcome;
    const pdf::PdfObject* object;  // set when Found
};

// The one reference walk behind every helper. It reports a missing object as an outcome, so
// that the helpers which turn it into nothing never build an error text.
Followed follow(const pdf::ParsedDocument& document, const pdf::PdfObject& value,
                std::size_t max_depth) {
    // A direct value is found as it stands, even with max_depth 0.
    if (!value.is_reference()) return {Outcome::Found, &value};
    // Nearly every reference names a direct object: that hop cannot close a cycle and needs
    // no set.
    const pdf::PdfObjectRef first = value.reference_value();
    const pdf::PdfObject* current = document.object(first);
    if (current == nullptr) return {Outcome::Missing, nullptr};
    // A missing target is reported before the depth bound: with max_depth 0 a dangling reference
    // is Missing and a live one TooDeep.
    if (max_depth == 0) return {Outcome::TooDeep, nullptr};
    if (!current->is_reference()) return {Outcome::Found, current};

    Visited visited;
    // The first id goes in before the loop, so a chain leading back to it, even an object that
    // refers to itself, is caught on the next hop.
    visited.insert(first);
    // hops counts lookups after the first, so at most max_depth lookups may succeed. With
    // max_depth 2, a reference whose object is a second reference leading to a final value is
    // found. A chain needing a third lookup stops at TooDeep even when that object is final.
    for (std::size_t hops = 1; current->is_reference(); ++hops) {
        const pdf::PdfObjectRef ref = current->reference_value();
        // A cycle is met first, a missing object next, the depth bound last.
        if (!visited.insert(ref)) return {Outcome::TooDeep, nullptr};
        current = document.object(ref);
        if (current == nullptr) return {Outcome::Missing, nullptr};
        if (hops == max_depth) return {Outcome::TooDeep, nullptr};
    }
    return {Outcome::Found, current};
}

// Cycles get this same error, carrying the bound as its number.
PdfError too_deep(std::size_t max_depth) { return PdfError::ReferenceDepth{max_depth}; }

// The resolved entry through one of the object's checked accessors.
template <class T, std::optional<T> (pdf::PdfObject::*As)() const noexcept>
Result<std::optional<T>, PdfError> resolved_as(const pdf::ParsedDocument& document,
                                               const pdf::PdfDictionary& dictionary,
                                               std::string_view key, std::size_t max_depth) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                      resolved_entry(document, dictionary, key, max_depth));
    // An absent key and a dangling reference both end here as an empty value; otherwise the
    // accessor decides.
    if (value == nullptr) return std::optional<T>();
    return (value->*As)();
}

}  // namespace

// An absent key and a dangling reference both give null, so callers cannot tell them apart; only a
// chain too deep or a cycle is an error.
Result<const pdf::PdfObject*, PdfError> resolved_entry(const pdf::ParsedDocument& document,
                                                       const pdf::PdfDictionary& dictionary,
                                                       std::string_view key,
                                                       std::size_t max_depth) {
    const pdf::PdfObject* value = dictionary.get(key);
    if (value == nullptr) return nullptr;
    const Followed followed = follow(document, *value, max_depth);
    switch (followed.outcome) {
    case Outcome::Found:
        return followed.object;
    case Outcome::Missing:
        return nullptr;
    case Outcome::TooDeep:
        break;
    }
    return fail(too_deep(max_depth));
}


// Returns false when the id is already present, searching linearly. Ids fill the inline array
// first; the next one copies them all, plus itself, into spilled_. From then on only spilled_ is
// searched and grown.
bool Visited::insert(PdfObjectId id) {
    if (spilled_.empty()) {
        const auto used = inline_.begin() + static_cast<std::ptrdiff_t>(inline_size_);
        if (std::find(inline_.begin(), used, id) != used) return false;
        if (inline_size_ < INLINE_CAPACITY) {
            inline_[inline_size_++] = id;
            return true;
        }
        // Twice the inline capacity leaves room for a few more ids before the vector reallocates.
        spilled_.reserve(2 * INLINE_CAPACITY);
        spilled_.assign(inline_.begin(), inline_.end());
        spilled_.push_back(id);
        return true;
    }
    if (std::find(spilled_.begin(), spilled_.end(), id) != spilled_.end()) return false;
    spilled_.push_back(id);
    return true;
}

// Unlike resolve_optional, a dangling reference is an error with its own message.
Result<pdf::PdfObject, PdfError> resolve(const pdf::ParsedDocument& document,
                                         const pdf::PdfObject& value, std::size_t max_depth) {
    const Followed followed = follow(document, value, max_depth);
    switch (followed.outcome) {
    case Outcome::Found:
        return *followed.object;
    case Outcome::Missing:
        return fail(PdfError::UnexpectedObject{"missing indirect object"});
    case Outcome::TooDeep:
        break;
    }
    return fail(too_deep(max_depth));
}

// A dangling reference gives an empty value; only depth and cycle failures are errors.
Result<std::optional<pdf::PdfObject>, PdfError> resolve_optional(
    const pdf::ParsedDocument& document, const pdf::PdfObject& value, std::size_t max_depth) {
    const Followed followed = follow(document, value, max_depth);
    switch (followed.outcome) {
    case Outcome::Found:
        return std::optional<pdf::PdfObject>(*followed.object);
    case Outcome::Missing:
        return std::optional<pdf::PdfObject>();
    case Outcome::TooDeep:
        break;
    }
    return fail(too_deep(max_depth));
}

// Nothing fails here: missing, too deep and cyclic all give an empty value.
std::optional<pdf::PdfObject> resolve_optional_or_none(const pdf::ParsedDocument& document,
                                                       const pdf::PdfObject& value,
                                                       std::size_t max_depth) {
    const Followed followed = follow(document, value, max_depth);
    if (followed.outcome != Outcome::Found) return std::nullopt;
    return *followed.object;
}

Result<std::optional<std::string_view>, PdfError> resolved_name(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    std::string_view key, std::size_t max_depth) {
    // Each typed wrapper only picks the accessor; an absent key or a dangling reference gives an
    // empty optional.
    return resolved_as<std::string_view, &pdf::PdfObject::as_name>(document, dictionary, key,
                                                                   max_depth);
}

Result<std::optional<std::int64_t>, PdfError> resolved_integer(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    std::string_view key, std::size_t max_depth) {
    return resolved_as<std::int64_t, &pdf::PdfObject::as_integer>(document, dictionary, key,
                                                                  max_depth);
}

Result<std::optional<bool>, PdfError> resolved_bool(const pdf::ParsedDocument& document,
                                                    const pdf::PdfDictionary& dictionary,
                                                    std::string_view key, std::size_t max_depth) {
    return resolved_as<bool, &pdf::PdfObject::as_boolean>(document, dictionary, key, max_depth);
}

// False for an absent key, a dangling reference, a non-string or an empty string; depth errors
// still propagate.
Result<bool, PdfError> has_non_empty_string_entry(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& dictionary,
                                                  std::string_view key, std::size_t max_depth) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                      resolved_entry(document, dictionary, key, max_depth));
    return value != nullptr && value->is_string() && !value->string_bytes().empty();
}

// A dangling reference counts as absent, and a resolved null is false as well.
Result<bool, PdfError> has_non_null_entry(const pdf::ParsedDocument& document,
                                          const pdf::PdfDictionary& dictionary,
                                          std::string_view key, std::size_t max_depth) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                      resolved_entry(document, dictionary, key, max_depth));
    return value != nullptr && !value->is_null();
}

namespace detail {

// Returns the first value of key found on start or its /Parent ancestors, unresolved, so it may
// itself be a reference. Null means no node holds the key, a /Parent is dangling or a parent is
// not dictionary-based.
Result<const pdf::PdfObject*, PdfError> find_inherited(const pdf::ParsedDocument& document,
                                                       const pdf::PdfDictionary& start,
                                                       const SafetyLimits& limits,
                                                       std::string_view key) {
    const std::size_t max_depth = limits.max_reference_depth;
    // The start node is not in the set: a cycle shows when an ancestor is met again.
    Visited parents;
    std::size_t steps = 0;
    const pdf::PdfDictionary* node = &start;
    for (;;) {
        if (const pdf::PdfObject* value = node->get(key)) return value;
        const pdf::PdfObject* parent = node->get("Parent");
        if (parent == nullptr) return nullptr;
        // Only parents written as references enter the set; meeting one again is a cycle, reported
        // as too deep.
        if (const auto ref = parent->as_reference(); ref && !parents.insert(*ref)) {
            return fail(too_deep(max_depth));
        }
        const Followed followed = follow(document, *parent, max_depth);
        // The /Parent value itself may be a chain of references, which follow bounds separately.
        if (followed.outcome == Outcome::TooDeep) return fail(too_deep(max_depth));
        if (followed.outcome == Outcome::Missing) return nullptr;
        node = dictionary_based(*followed.object);
        if (node == nullptr) return nullptr;
        // steps also bounds chains of direct parents, which the set cannot see. With max_depth 3,
        // at most three ancestors are searched before the error.
        if (++steps > max_depth) return fail(too_deep(max_depth));
    }
}

}  // namespace detail
}  // namespace karvel
