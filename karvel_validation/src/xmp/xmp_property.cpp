/*
 * Reads XMP properties from a parsed RDF/XML tree, where one property handle holds either an
 * element or a shorthand attribute. Reads on an element first follow rdf:value qualifiers down to
 * the innermost node. They then decide whether that node holds text, a resource, a struct or a
 * Bag, Seq or Alt array of rdf:li items. Free functions list a node's property children, sort RDF
 * vocabulary names into RdfTerm values, map the legacy Dublin Core namespace to the current one,
 * and read an element's qualified name from its source text.
 */
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {
namespace {

using xml::XmlAttribute;
using xml::XmlNode;

bool is_rdf(const XmlNode& node, std::string_view local_name) noexcept {
    return node.is(RDF_NAMESPACE, local_name);
}

std::optional<XmlNode> first_child_element(const XmlNode& node) noexcept {
    for (const XmlNode child : node.children()) {
        if (child.is_element()) return child;
    }
    return std::nullopt;
}

std::optional<XmlNode> first_rdf_child(const XmlNode& node, std::string_view local_name) noexcept {
    for (const XmlNode child : node.children()) {
        if (is_rdf(child, local_name)) return child;
    }
    return std::nullopt;
}

std::optional<XmlNode> first_array_container(const XmlNode& node) noexcept {
    for (const XmlNode child : node.children()) {
        if (is_rdf(child, "Bag") || is_rdf(child, "Seq") || is_rdf(child, "Alt")) return child;
    }
    return std::nullopt;
}

std::optional<std::string_view> rdf_attribute_value(const XmlNode& node,
                                                    std::string_view local_name) noexcept {
    if (const auto attribute = node.attribute(RDF_NAMESPACE, local_name)) return attribute->value();
    return std::nullopt;
}

}  // namespace

std::optional<XmlNode> XmpProperty::element() const noexcept {
    // Gives the handle only when it holds an XmlNode; attribute() below is the counterpart for
    // XmlAttribute.
    if (const auto* node = std::get_if<XmlNode>(&handle_)) return *node;
    return std::nullopt;
}

std::optional<XmlAttribute> XmpProperty::attribute() const noexcept {
    if (const auto* attribute = std::get_if<XmlAttribute>(&handle_)) return *attribute;
    return std::nullopt;
}

std::optional<std::string_view> XmpProperty::namespace_uri() const noexcept {
    // Both handle kinds expose namespace_uri, so one generic lambda serves either. A name with no
    // namespace gives nullopt before any normalization.
    const auto uri = std::visit([](const auto& h) { return h.namespace_uri(); }, handle_);
    if (!uri) return std::nullopt;
    return normalized_xmp_namespace(*uri);
}

std::string_view XmpProperty::name() const noexcept {
    return std::visit([](const auto& h) { return h.local_name(); }, handle_);
}

std::optional<std::string_view> XmpProperty::prefix() const noexcept {
    std::optional<std::string_view> qname;
    if (const auto node = element()) {
        // An element's prefix comes from its tag as written in the source; an attribute's comes
        // from its qualified name. Example: `dc:title` gives `dc`, and a name without a colon
        // gives nullopt.
        qname = source_element_qname(*node);
    } else {
        qname = attribute()->qualified_name();
    }
    if (!qname) return std::nullopt;
    const std::size_t colon = qname->find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return qname->substr(0, colon);
}

std::optional<XmpProperty> XmpProperty::qualified_value() const noexcept {
    const auto node = element();
    if (!node) return std::nullopt;
    // A direct rdf:value child wins. Otherwise the node must have exactly one child element, such
    // as a wrapping rdf:Description, and that element's rdf:value child is used. Two or more child
    // elements give nullopt.
    if (const auto value = first_rdf_child(*node, "value")) return XmpProperty(*value);
    std::optional<XmlNode> only;
    for (const XmlNode child : node->children()) {
        if (!child.is_element()) continue;
        if (only) return std::nullopt;
        only = child;
    }
    if (!only) return std::nullopt;
    if (const auto value = first_rdf_child(*only, "value")) return XmpProperty(*value);
    return std::nullopt;
}

XmpProperty XmpProperty::innermost() const noexcept {
    // Each step goes one level or two down the tree, so the chain ends.
    XmpProperty property = *this;
    while (const auto inner = property.qualified_value()) property = *inner;
    return property;
}

std::optional<std::string_view> XmpProperty::value() const noexcept {
    const XmpProperty property = innermost();
    const auto node = property.element();
    // Checked in order: the attribute's own text for attribute properties, then an rdf:value
    // attribute, an rdf:resource attribute, and a text first child. An element with no text first
    // child and no child elements, such as `<x:a/>`, gives an empty string. One with child
    // elements is structured and gives nullopt.
    if (!node) return property.attribute()->value();
    if (const auto value = rdf_attribute_value(*node, "value")) return value;
    if (const auto resource = rdf_attribute_value(*node, "resource")) return resource;
    const auto first = node->first_child();
    if (first && first->is_text()) return first->text();
    if (!first_child_element(*node)) return std::string_view{};
    return std::nullopt;
}

bool XmpProperty::is_simple() const noexcept {
    const auto node = innermost().element();
    // Attribute properties are always simple. rdf:parseType="Resource" marks a struct even with no
    // child elements; otherwise any child element makes the property non-simple.
    if (!node) return true;
    if (rdf_attribute_value(*node, "parseType") == "Resource") return false;
    return !first_child_element(*node);
}

std::optional<ArrayKind> XmpProperty::array_kind() const noexcept {
    const auto node = innermost().element();
    if (!node) return std::nullopt;
    // Only the first Bag, Seq or Alt child counts. first_array_container matches only those three
    // names, so whatever is neither Bag nor Seq is Alt.
    const auto container = first_array_container(*node);
    if (!container) return std::nullopt;
    const std::string_view kind = container->local_name();
    if (kind == "Bag") return ArrayKind::Bag;
    if (kind == "Seq") return ArrayKind::Seq;
    return ArrayKind::Alt;
}

std::vector<XmlNode> XmpProperty::array_items() const {
    std::vector<XmlNode> items;
    const auto node = innermost().element();
    if (!node) return items;
    const auto container = first_array_container(*node);
    if (!container) return items;
    // Children of the container other than rdf:li, text and comments among them, are left out;
    // items keep document order.
    for (const XmlNode child : container->children()) {
        if (is_rdf(child, "li")) items.push_back(child);
    }
    return items;
}

std::vector<XmpProperty> child_properties(XmlNode element) {
    std::vector<XmpProperty> fields;
    // Attributes come before child elements in the result. xml: and rdf: attributes such as
    // xml:lang or rdf:about are syntax and are skipped. An attribute with no namespace is kept,
    // because nullopt equals neither URI.
    for (const XmlAttribute attribute : element.attributes()) {
        const auto uri = attribute.namespace_uri();
        if (uri == xml::XML_NAMESPACE || uri == RDF_NAMESPACE) continue;
        fields.emplace_back(attribute);
    }
    for (const XmlNode child : element.children()) {
        if (child.is_element()) fields.emplace_back(child);
    }
    return fields;
}

RdfTerm rdf_term(std::optional<std::string_view> namespace_uri,
                 std::string_view local_name) noexcept {
    // Anything outside the RDF namespace, including no namespace at all, is Other.
    if (namespace_uri != RDF_NAMESPACE) return RdfTerm::Other;
    struct Entry {
        std::string_view name;
        RdfTerm term;
    };
    // bagID, aboutEach and aboutEachPrefix all map to Old. Names are matched exactly, and a name
    // missing from the table is Other.
    static constexpr Entry TERMS[] = {
        {"RDF", RdfTerm::Rdf},
        {"ID", RdfTerm::Id},
        {"about", RdfTerm::About},
        {"parseType", RdfTerm::ParseType},
        {"resource", RdfTerm::Resource},
        {"nodeID", RdfTerm::NodeId},
        {"datatype", RdfTerm::Datatype},
        {"Description", RdfTerm::Description},
        {"li", RdfTerm::Li},
        {"bagID", RdfTerm::Old},
        {"aboutEach", RdfTerm::Old},
        {"aboutEachPrefix", RdfTerm::Old},
    };
    for (const Entry& entry : TERMS) {
        if (entry.name == local_name) return entry.term;
    }
    return RdfTerm::Other;
}

RdfTerm rdf_attribute_term(XmlNode owner, XmlAttribute attribute) noexcept {
    const auto uri = attribute.namespace_uri();
    // A namespaced attribute is classified by its own namespace. An unprefixed ID or about counts
    // as RDF only on an element in the RDF namespace: `<rdf:Description about="x">` gives About,
    // while the same attribute on another element gives Other.
    if (uri) return rdf_term(uri, attribute.local_name());
    const std::string_view name = attribute.local_name();
    if ((name == "ID" || name == "about") && owner.namespace_uri() == RDF_NAMESPACE) {
        return rdf_term(RDF_NAMESPACE, name);
    }
    return RdfTerm::Other;
}

std::string_view normalized_xmp_namespace(std::string_view namespace_uri) noexcept {
    // Only the legacy Dublin Core URI is rewritten; every other URI comes back unchanged.
    return namespace_uri == LEGACY_DC_NAMESPACE ? DC_NAMESPACE : namespace_uri;
}

std::optional<std::string_view> source_element_qname(XmlNode element) noexcept {
    std::string_view source = element.source_text();
    // Source that does not start with '<' is not a tag, so no name is read.
    if (!source.starts_with('<')) return std::nullopt;
    source.remove_prefix(1);
    // The name ends at the first whitespace, '/' or '>': `<dc:title xml:lang="x">` gives
    // `dc:title`. If none of these occurs, the rest of the source is returned.
    return source.substr(0, source.find_first_of("\t\n\f\r />"));
}

}  // namespace karvel
