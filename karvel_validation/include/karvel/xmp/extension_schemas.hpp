// The PDF/A extension schemas of a packet: the structural tests of the
// pdfaExtension:schemas container and its schema, property, value-type and
// field objects, the declarations they make, and the properties outside the
// predefined schemas judged against those declarations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/metadata.hpp"
#include "karvel/xmp/value_types.hpp"

namespace karvel {

// What the packet's extension schemas declare, by schema namespace as written.
struct ExtensionSchemaDefinitions {
    // Property name to value type as written.
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> properties;
    std::map<std::string, ExtensionTypes, std::less<>> types;

    friend bool operator==(const ExtensionSchemaDefinitions&,
                           const ExtensionSchemaDefinitions&) = default;
};

// The numbers of the failed structural tests: 1 a field outside an object's
// namespace or names; 2 the container; 3-7 a schema (name, namespace, prefix,
// property sequence, value-type sequence); 8-11 a property (name, value type,
// category, description); 12-16 a value type (name, namespace, prefix,
// description, field sequence); 17-19 a field (name, value type, description).
std::set<std::uint8_t> inspect_extension_schemas(xml::XmlNode rdf);

// Every schema of every container, a later schema of a namespace replacing
// an earlier one whole. Declarations count whatever tests their objects fail.
ExtensionSchemaDefinitions extension_schema_property_definitions(xml::XmlNode rdf);

// The keys "{namespace}name" of top-level properties outside the predefined
// namespaces that no schema declares.
XmpKeySet inspect_undefined_extension_xmp_properties(xml::XmlNode rdf,
                                                     const ExtensionSchemaDefinitions& definitions,
                                                     bool pdfa_2_or_3);

// The same properties as "{namespace}name (undefined)", and the declared ones
// whose value does not match their type as "{namespace}name (type)".
XmpKeySet inspect_extension_xmp_value_types(xml::XmlNode rdf,
                                            const ExtensionSchemaDefinitions& definitions,
                                            bool pdfa_2_or_3);

}  // namespace karvel
