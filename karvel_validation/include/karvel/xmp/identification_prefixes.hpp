// Whether the identification properties are written with their conventional prefixes, "pdfaid"
// and "pdfuaid". Namespace-aware reading forgets prefixes, so the prefix is taken as written.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {

// The first top-level property with that namespace and local name.
std::optional<XmpProperty> first_document_property(xml::XmlNode rdf,
                                                   std::string_view namespace_uri,
                                                   std::string_view local_name);

// The first such property is written with a prefix other than `expected_prefix` (bytewise). A
// property without a prefix, or no property at all, is not wrong.
bool identification_property_has_wrong_prefix(xml::XmlNode rdf, std::string_view namespace_uri,
                                              std::string_view local_name,
                                              std::string_view expected_prefix);

// The failed pdfaid tests: 4 part, 5 conformance, 6 amd, 7 corr.
std::set<std::uint8_t> inspect_identification_prefixes(xml::XmlNode rdf);

// The failed pdfuaid tests: 3 part, 4 amd, 5 corr.
std::set<std::uint8_t> inspect_pdfua_identification_prefixes(xml::XmlNode rdf);

}  // namespace karvel
