// The XMP schemas PDF/A predefines: which properties each namespace has and
// the value type of each, and the checks of a packet's properties against
// them. PDF/A-2 and PDF/A-3 know a later set of properties, searched before
// the original one, which it partly redefines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/metadata.hpp"

namespace karvel {

// "{namespace}name", the key by which findings name a property.
std::string xmp_property_key(std::string_view namespace_uri, std::string_view name);

// Every predefined property as "{namespace}name=type", in search order: the
// later set first when `pdfa_2_or_3`, then the original one.
std::vector<std::string> predefined_xmp2004_lines(bool pdfa_2_or_3);

// The value type (a type key) of the first predefined property with that
// namespace and local name.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view name,
                                                        bool pdfa_2_or_3) noexcept;

// Some predefined property lies in the namespace.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3) noexcept;

// The keys "{namespace}name" of the top-level properties of a predefined
// namespace that it does not define.
XmpKeySet inspect_predefined_xmp_properties(xml::XmlNode rdf, bool pdfa_2_or_3);

// The keys "{namespace}name (type)" of the predefined properties whose value
// does not match their type, and "{namespace}name (undefined)" of those of a
// predefined namespace that it does not define.
XmpKeySet inspect_predefined_xmp_value_types(xml::XmlNode rdf, bool pdfa_2_or_3);

}  // namespace karvel
