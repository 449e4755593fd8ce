// One face for every XMP property, whether written as an element or as an
// attribute of its description, and the classification of RDF names.
//
// Properties are short-lived handles into a parsed tree and own nothing; the
// tree's source text is the packet text they read qualified names from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "karvel/platform/xml/xml_tree.hpp"

namespace karvel {

inline constexpr std::string_view RDF_NAMESPACE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view DC_NAMESPACE = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view LEGACY_DC_NAMESPACE = "http://purl.org/dc/1.1/";

enum class ArrayKind : std::uint8_t { Bag, Seq, Alt };

// The class of a name in the RDF vocabulary.
enum class RdfTerm : std::uint8_t {
    Other, Rdf, Id, About, ParseType, Resource, NodeId, Datatype, Description, Li, Old,
};

class XmpProperty {
public:
    explicit XmpProperty(xml::XmlNode element) : handle_(element) {}
    explicit XmpProperty(xml::XmlAttribute attribute) : handle_(attribute) {}

    std::optional<xml::XmlNode> element() const noexcept;
    std::optional<xml::XmlAttribute> attribute() const noexcept;

    // The namespace URI, with the legacy Dublin Core URI read as the current
    // one; none when the name has no namespace.
    std::optional<std::string_view> namespace_uri() const noexcept;
    std::string_view name() const noexcept;
    // The prefix the author wrote, whatever namespace it is bound to.
    std::optional<std::string_view> prefix() const noexcept;

    // The simple value: of the qualified value when there is one; else the
    // rdf:value or rdf:resource attribute; else the first child when it is
    // text; else empty when there is no child element; none otherwise.
    std::optional<std::string_view> value() const noexcept;
    bool is_simple() const noexcept;
    // The rdf:value child, or the rdf:value grandchild under a single child element.
    std::optional<XmpProperty> qualified_value() const noexcept;
    // From the first child rdf:Bag, rdf:Seq or rdf:Alt container.
    std::optional<ArrayKind> array_kind() const noexcept;
    // The rdf:li children of that container, in order.
    std::vector<xml::XmlNode> array_items() const;

    friend bool operator==(const XmpProperty&, const XmpProperty&) = default;

private:
    // The end of the chain of qualified values: the property that answers.
    XmpProperty innermost() const noexcept;

    std::variant<xml::XmlNode, xml::XmlAttribute> handle_;
};

// The fields of a structure: its attributes outside the XML and RDF
// namespaces, in order, then all its child elements.
std::vector<XmpProperty> child_properties(xml::XmlNode element);

RdfTerm rdf_term(std::optional<std::string_view> namespace_uri,
                 std::string_view local_name) noexcept;
// As rdf_term; an unprefixed "ID" or "about" counts as RDF on an RDF element.
RdfTerm rdf_attribute_term(xml::XmlNode owner, xml::XmlAttribute attribute) noexcept;

std::string_view normalized_xmp_namespace(std::string_view namespace_uri) noexcept;

// The element's qualified name as written in the source text.
std::optional<std::string_view> source_element_qname(xml::XmlNode element) noexcept;

}  // namespace karvel
