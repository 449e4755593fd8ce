// Where an XMP packet keeps its properties: the RDF root inside the packet,
// the top-level descriptions and their properties, and the readings of
// language alternatives and ordered arrays that the metadata record and the
// schema checks share.
//
// Every function reads a parsed tree; nodes and properties are handles into
// it and the texts they give view it, except where a copy is returned.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/result.hpp"
#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {

inline constexpr std::string_view XMP_META_NAMESPACE = "adobe:ns:meta/";
inline constexpr std::string_view PDFAID_NAMESPACE = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view PDFUAID_NAMESPACE = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::string_view PDFA_EXTENSION_NAMESPACE =
    "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr std::string_view PDF_NAMESPACE = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view XMP_BASIC_NAMESPACE = "http://ns.adobe.com/xap/1.0/";

// The rdf:RDF element, searched depth-first in document order below `parent`.
// An x:xmpmeta (or x:xapmeta) element ends the search: the answer is what its
// own subtree holds, even none. Each "xpacket" processing instruction met on
// the way replaces `packet_header` with its value, so the header is the last
// one before the root.
std::optional<xml::XmlNode> find_xmp_root(xml::XmlNode parent,
                                          std::optional<std::string_view>& packet_header);

// The offsets in `text` of the CDATA sections that start within `range`. The
// scan steps over comments and over tags (to the first '>' outside quotes);
// it stops where a comment, section or tag does not end within the range.
std::vector<std::size_t> cdata_positions(std::string_view text, xml::XmlRange range);

// An iX:changes property (the prefix as written, not its namespace) that
// carries no attribute but xml:lang and holds element content, a processing
// instruction or a CDATA section. Such a property is left out of every check.
bool is_ignored_ix_changes_property(xml::XmlNode property);

// Refuses a CDATA section anywhere under `rdf` except inside an ignored
// iX:changes property of a top-level description. `text` is the tree's source.
Result<void, std::string> validate_cdata_usage(xml::XmlNode rdf, std::string_view text);

// The rdf:Description children of the root, in order.
std::vector<xml::XmlNode> top_level_descriptions(xml::XmlNode rdf);

// For each top-level description: its attributes other than rdf:ID, rdf:about
// and rdf:nodeID (xml:lang included), then its property elements other than
// ignored iX:changes ones.
std::vector<XmpProperty> top_level_properties(xml::XmlNode rdf);

// The top-level properties without the pdfaExtension:schemas container.
std::vector<XmpProperty> xmp_properties(xml::XmlNode rdf);

// The property elements of the top-level descriptions with that (normalised)
// namespace and local name; attributes are not included, iX:changes
// elements are.
std::vector<xml::XmlNode> property_nodes(xml::XmlNode rdf, std::string_view namespace_uri,
                                         std::string_view local_name);

// The simple values of the properties with that namespace and local name.
std::vector<std::string> property_values(std::span<const XmpProperty> properties,
                                         std::string_view namespace_uri,
                                         std::string_view local_name);

bool contains_namespace_property(std::span<const XmpProperty> properties,
                                 std::string_view namespace_uri);

// A language tag in a comparable form: spaces dropped, "_" written as "-",
// the second subtag upper-cased and the others lower-cased, by simple
// (one-to-one) case mappings. "x-default" stays as it is.
std::string normalize_xmp_language(std::string_view tag);

// The text of a language alternative in one language: the "x-default" item,
// else the first item whose language starts with "x", else the first item.
// None unless the property is an Alt whose items are all simple and all carry
// xml:lang.
std::optional<std::string> localized_text_value(xml::XmlNode property);

std::vector<std::string> localized_text_values(xml::XmlNode rdf, std::string_view namespace_uri,
                                               std::string_view local_name);

// At least two items, every one with xml:lang, none of them "x-default".
bool lang_alt_without_x_default(const XmpProperty& property);

// The item values of a Seq or Alt, or of a property without a container (no
// items); none for a Bag or when some item is not simple or has no value.
std::optional<std::vector<std::string>> ordered_array_values(xml::XmlNode property);

}  // namespace karvel
