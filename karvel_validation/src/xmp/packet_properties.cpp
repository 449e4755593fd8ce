/*
 * Walks a parsed XMP tree to find the RDF root, list the properties of its top-level
 * rdf:Description elements, and read values from them. find_xmp_root and validate_cdata_usage work
 * on the tree and the decoded text. The other lookups start from top_level_descriptions, so
 * properties nested deeper, or outside an rdf:Description, are never seen. Property lists skip the
 * Id, About and NodeId attributes and any iX:changes element that holds markup; xmp_properties
 * also drops the extension schema container. Language alternatives are compared after
 * normalize_xmp_language, so tags written with '_' or in another case still match "x-default".
 */
#include "karvel/xmp/packet_properties.hpp"

#include "karvel/platform/unicode.hpp"
#include "karvel/xmp/xml_safety.hpp"

namespace karvel {
namespace {

using xml::XmlAttribute;
using xml::XmlNode;
using xml::XmlNodeKind;
using xml::XmlRange;

bool is_xml_lang(const XmlAttribute& attribute) noexcept {
    return attribute.is(xml::XML_NAMESPACE, "lang");
}

// Compared after normalized_xmp_namespace, so a namespace written in a form that normalizes to the
// target still matches.
bool has_namespace(const XmlNode& element, std::string_view namespace_uri) noexcept {
    const auto uri = element.namespace_uri();
    return uri && normalized_xmp_namespace(*uri) == namespace_uri;
}

std::string owned(std::string_view text) { return std::string(text); }

}  // namespace

std::optional<XmlNode> find_xmp_root(XmlNode parent,
                                     std::optional<std::string_view>& packet_header) {
    // The nodes still to visit, the next one on top: a node's first child is
    // pushed above its next sibling, which gives document order. The stack
    // holds at most one node per level of the tree.
    std::vector<XmlNode> pending;
    // The start node itself is never tested, only its descendants.
    if (const auto child = parent.first_child()) pending.push_back(*child);
    while (!pending.empty()) {
        const XmlNode node = pending.back();
        pending.pop_back();
        // The sibling goes below the children pushed later, so this node's whole subtree is
        // visited before the sibling.
        if (const auto sibling = node.next_sibling()) pending.push_back(*sibling);
        if (node.kind() == XmlNodeKind::ProcessingInstruction) {
            // Each xpacket instruction overwrites the header, so it ends up holding the last one
            // met before the root; with none, the caller's value is left as it was.
            if (node.pi_target() == "xpacket") packet_header = node.pi_value();
            continue;
        }
        if (!node.is_element()) continue;
        // The first rdf:RDF in document order wins, even outside any xmpmeta wrapper.
        if (node.is(RDF_NAMESPACE, "RDF")) return node;
        if (node.is(XMP_META_NAMESPACE, "xmpmeta") || node.is(XMP_META_NAMESPACE, "xapmeta")) {
            // The wrapper's subtree is the whole answer.
            pending.clear();
        }
        if (const auto child = node.first_child()) pending.push_back(*child);
    }
    return std::nullopt;
}

// Returns the offsets in `text` of each "<![CDATA[" opener inside the range, skipping comments and
// tags so that an opener written inside them is not counted. A range outside the text gives an
// empty list; an unterminated comment, section or tag ends the scan and keeps what was found.
std::vector<std::size_t> cdata_positions(std::string_view text, XmlRange range) {
    std::vector<std::size_t> positions;
    if (range.begin > range.end || range.end > text.size()) return positions;
    const std::string_view scan = text.substr(range.begin, range.end - range.begin);
    std::size_t pos = 0;
    while (pos < scan.size()) {
        const std::size_t open = scan.find('<', pos);
        if (open == scan.npos) break;
        const std::string_view rest = scan.substr(open);
        std::size_t end;
        if (rest.starts_with("<!--")) {
            end = scan.find("-->", open + 4);
            if (end == scan.npos) break;
            pos = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            // Recorded before its end is sought, so an unterminated section still counts.
            positions.push_back(range.begin + open);
            end = scan.find("]]>", open + 9);
            if (end == scan.npos) break;
            pos = end + 3;
        } else {
            // Any other '<' starts a tag; scanning resumes just past the end that xml_tag_end
            // reports.
            const auto close = xml_safety::xml_tag_end(scan, open);
            if (!close) break;
            pos = *close + 1;
        }
    }
    return positions;
}

// True for an iX:changes element with no attribute other than xml:lang whose content has an
// element, a processing instruction or a CDATA section; such an element is left out of the
// property lists and is the one place CDATA is accepted.
bool is_ignored_ix_changes_property(XmlNode property) {
    // Matched on the qualified name as written, so the same element under another prefix is not
    // ignored.
    if (source_element_qname(property) != "iX:changes") return false;
    for (const XmlAttribute attribute : property.attributes()) {
        if (!is_xml_lang(attribute)) return false;
    }
    for (const XmlNode child : property.children()) {
        if (child.is_element() || child.kind() == XmlNodeKind::ProcessingInstruction) return true;
    }
    // Scans the element's own source text, so positions here start at 0.
    const std::string_view source = property.source_text();
    return !cdata_positions(source, {0, source.size()}).empty();
}

Result<void, std::string> validate_cdata_usage(XmlNode rdf, std::string_view text) {
    // Both lists come in document order and the ranges do not overlap, so one
    // merge pass decides.
    std::vector<XmlRange> ignored;
    // Only ignored iX:changes children of top-level descriptions may contain CDATA.
    for (const XmlNode description : top_level_descriptions(rdf)) {
        for (const XmlNode child : description.children()) {
            if (child.is_element() && is_ignored_ix_changes_property(child)) {
                ignored.push_back(child.range());
            }
        }
    }
    std::size_t next = 0;
    for (const std::size_t position : cdata_positions(text, rdf.range())) {
        while (next < ignored.size() && ignored[next].end <= position) ++next;
        if (next == ignored.size() || position < ignored[next].begin) {
            return fail(std::string("CDATA nodes are not accepted by the XMP 2004 RDF parser"));
        }
    }
    return {};
}

std::vector<XmlNode> top_level_descriptions(XmlNode rdf) {
    std::vector<XmlNode> descriptions;
    for (const XmlNode child : rdf.children()) {
        if (child.is(RDF_NAMESPACE, "Description")) descriptions.push_back(child);
    }
    return descriptions;
}

// Attributes of each description come before its child elements, and descriptions come in document
// order; this order decides which duplicate first_property and first_of see.
std::vector<XmpProperty> top_level_properties(XmlNode rdf) {
    std::vector<XmpProperty> properties;
    for (const XmlNode description : top_level_descriptions(rdf)) {
        for (const XmlAttribute attribute : description.attributes()) {
            const RdfTerm term = rdf_attribute_term(description, attribute);
            if (term == RdfTerm::Id || term == RdfTerm::About || term == RdfTerm::NodeId) continue;
            properties.emplace_back(attribute);
        }
        for (const XmlNode child : description.children()) {
            if (child.is_element() && !is_ignored_ix_changes_property(child)) {
                properties.emplace_back(child);
            }
        }
    }
    return properties;
}

std::vector<XmpProperty> xmp_properties(XmlNode rdf) {
    std::vector<XmpProperty> properties = top_level_properties(rdf);
    // Only the top-level container is dropped; the extension checks read it from the RDF root
    // directly.
    std::erase_if(properties, [](const XmpProperty& property) {
        return property.namespace_uri() == PDFA_EXTENSION_NAMESPACE &&
               property.name() == "schemas";
    });
    return properties;
}

std::vector<XmlNode> property_nodes(XmlNode rdf, std::string_view namespace_uri,
                                    std::string_view local_name) {
    std::vector<XmlNode> nodes;
    for (const XmlNode description : top_level_descriptions(rdf)) {
        for (const XmlNode child : description.children()) {
            if (child.is_element() && child.local_name() == local_name &&
                has_namespace(child, namespace_uri)) {
                nodes.push_back(child);
            }
        }
    }
    return nodes;
}

// Keeps duplicates in list order and skips properties without a value; e.g. two pdfaid:part
// properties "2" and "3" give {"2", "3"}.
std::vector<std::string> property_values(std::span<const XmpProperty> properties,
                                         std::string_view namespace_uri,
                                         std::string_view local_name) {
    std::vector<std::string> values;
    for (const XmpProperty& property : properties) {
        if (property.name() != local_name || property.namespace_uri() != namespace_uri) continue;
        if (const auto value = property.value()) values.push_back(owned(*value));
    }
    return values;
}

bool contains_namespace_property(std::span<const XmpProperty> properties,
                                 std::string_view namespace_uri) {
    for (const XmpProperty& property : properties) {
        if (property.namespace_uri() == namespace_uri) return true;
    }
    return false;
}

// Spaces are dropped, '-' and '_' both become '-', the second subtag is uppercased and all others
// are lowercased; e.g. "en_us" becomes "en-US" and "DE-ch-x" becomes "de-CH-x". Only the exact
// text "x-default" is returned as is; "X-Default" becomes "x-DEFAULT".
std::string normalize_xmp_language(std::string_view tag) {
    if (tag == "x-default") return std::string(tag);
    std::string normalized;
    normalized.reserve(tag.size());
    unsigned subtag = 1;
    while (!tag.empty()) {
        const Utf8Step step = decode_utf8(tag);
        tag.remove_prefix(step.length);
        const char32_t c = step.code_point;
        if (c == U' ') continue;
        if (c == U'-' || c == U'_') {
            normalized.push_back('-');
            ++subtag;
            continue;
        }
        append_utf8(normalized, subtag == 2 ? simple_uppercase(c) : simple_lowercase(c));
    }
    return normalized;
}

// Picks the text of an rdf:Alt: the first x-default item, else the first item whose normalized tag
// starts with 'x', else the first item. Every item is still checked after x-default is found, so
// any item without xml:lang, or any non-simple item, empties the result.
std::optional<std::string> localized_text_value(XmlNode property) {
    const XmpProperty alternative(property);
    if (alternative.array_kind() != ArrayKind::Alt) return std::nullopt;
    const std::vector<XmlNode> items = alternative.array_items();
    if (items.empty()) return std::nullopt;
    std::optional<XmlNode> x_default;
    std::optional<XmlNode> x_language;
    for (const XmlNode item : items) {
        const auto language = item.attribute(xml::XML_NAMESPACE, "lang");
        if (!language || !XmpProperty(item).is_simple()) return std::nullopt;
        if (x_default) continue;
        const std::string normalized = normalize_xmp_language(language->value());
        if (normalized == "x-default") {
            x_default = item;
        } else if (!x_language && normalized.starts_with('x')) {
            x_language = item;
        }
    }
    const XmlNode chosen = x_default ? *x_default : x_language ? *x_language : items.front();
    const auto value = XmpProperty(chosen).value();
    // The chosen item has no value, so there is no text.
    if (!value) return std::nullopt;
    return owned(*value);
}

std::vector<std::string> localized_text_values(XmlNode rdf, std::string_view namespace_uri,
                                               std::string_view local_name) {
    std::vector<std::string> values;
    for (const XmlNode node : property_nodes(rdf, namespace_uri, local_name)) {
        if (auto value = localized_text_value(node)) values.push_back(std::move(*value));
    }
    return values;
}

// True only for two or more items, each with xml:lang and none normalizing to x-default; one item,
// or any item lacking xml:lang, gives false. The array kind is not checked.
bool lang_alt_without_x_default(const XmpProperty& property) {
    const std::vector<XmlNode> items = property.array_items();
    if (items.size() < 2) return false;
    for (const XmlNode item : items) {
        const auto language = item.attribute(xml::XML_NAMESPACE, "lang");
        if (!language || normalize_xmp_language(language->value()) == "x-default") return false;
    }
    return true;
}

// Any kind other than Bag gives its item values in order, and an array with no items gives an
// empty list; one valueless or non-simple item discards the whole array.
std::optional<std::vector<std::string>> ordered_array_values(XmlNode property) {
    const XmpProperty array(property);
    if (array.array_kind() == ArrayKind::Bag) return std::nullopt;
    std::vector<std::string> values;
    for (const XmlNode item : array.array_items()) {
        const XmpProperty member(item);
        const auto value = member.value();
        if (!value || !member.is_simple()) return std::nullopt;
        values.push_back(owned(*value));
    }
    return values;
}

}  // namespace karvel
