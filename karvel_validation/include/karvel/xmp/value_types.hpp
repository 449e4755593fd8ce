// XMP value types: the normal form of a type name, the structures the XMP
// schemas define, and whether a property's value has the shape its type
// demands.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "karvel/xmp/xmp_property.hpp"

namespace karvel {

// A value type that an extension schema declares: one without fields, or a
// structure whose fields (name to value type as written) lie in one namespace.
struct SimpleExtensionType {
    friend bool operator==(const SimpleExtensionType&, const SimpleExtensionType&) = default;
};
struct StructuredExtensionType {
    std::string namespace_uri;
    std::map<std::string, std::string, std::less<>> fields;
    friend bool operator==(const StructuredExtensionType&,
                           const StructuredExtensionType&) = default;
};
using ExtensionTypeDefinition = std::variant<SimpleExtensionType, StructuredExtensionType>;

// The types one schema declares, by type key.
using ExtensionTypes = std::map<std::string, ExtensionTypeDefinition, std::less<>>;

// A type key: lower case, "choice" wording dropped, a bare array kind read
// as an array of text ("Seq Closed Choice of Integer" is "seq integer",
// "Bag" is "bag text", the empty name "text").
std::string xmp_type_key(std::string_view value_type);

// The type is in `known` (keys), possibly under any number of "bag ", "seq "
// or "alt " array wrappings.
bool xmp_type_is_known(std::string_view value_type,
                       const std::set<std::string, std::less<>>& known);

// One field of a structure the XMP schemas define. The fields of one type
// are contiguous and share the type key and the namespace.
struct StructuredXmpField {
    std::string_view type_key;
    std::string_view namespace_uri;
    std::string_view name;
    std::string_view value_type;
};

// The fields of a predefined structured type, in order; empty for any other key.
std::span<const StructuredXmpField> structured_xmp_type(std::string_view type_key) noexcept;

// The fields of a structured value: of its qualified value when it has one;
// the fields of an rdf:parseType="Resource" element or of its single
// rdf:Description child; or, for an element with no child element and no
// rdf:value or rdf:resource, its property attributes when it has some. None
// when the property is no structure.
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property);

// An optionally signed run of ASCII digits, with a fraction of at least one
// digit when `allow_point` (the whole part may then be empty: ".5").
bool signed_decimal(std::string_view text, bool allow_point) noexcept;

// Whether the property's value has the shape of `value_type` (any spelling
// that `xmp_type_key` normalises). `declared` holds the types of the
// property's extension schema, which come before the predefined structures.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* declared = nullptr);

}  // namespace karvel
