// Parses arbitrary bytes as XML under the safety checks and walks the tree,
// reading every element as an XMP property, trapping when a structural
// promise of the tree does not hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/xml_safety.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace {

using karvel::xml::XmlNode;
using karvel::xml::XmlRange;
using karvel::xml::XmlTree;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool within(XmlRange inner, XmlRange outer) {
    return outer.begin <= inner.begin && inner.begin <= inner.end && inner.end <= outer.end;
}

// Every character of a text the tree hands out is valid UTF-8.
void touch(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        require(b < 0x80 || (b >= 0xC2 && b <= 0xF4));
        require(i + len <= text.size());
        for (std::size_t k = 1; k < len; ++k) {
            require((static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80);
        }
        i += len;
    }
}

void read_as_property(XmlNode element) {
    const karvel::XmpProperty property(element);
    if (auto value = property.value()) touch(*value);
    (void)property.is_simple();
    (void)property.array_kind();
    (void)property.prefix();
    for (const XmlNode item : property.array_items()) require(item.is_element());
    for (const auto& field : karvel::child_properties(element)) {
        if (auto value = field.value()) touch(*value);
    }
    for (const auto attribute : element.attributes()) {
        (void)karvel::rdf_attribute_term(element, attribute);
    }
}

void walk(const XmlTree& tree) {
    const XmlRange whole{0, tree.source().size()};
    std::size_t nodes = 0;
    // Document order without a stack, as the depth check walks.
    XmlNode node = tree.root();
    for (;;) {
        ++nodes;
        const XmlRange range = node.range();
        require(within(range, whole));
        if (auto parent = node.parent()) require(within(range, parent->range()));
        if (node.is_element()) {
            require(tree.source().substr(range.begin + 1, node.qualified_name().size()) ==
                    node.qualified_name());
            touch(node.local_name());
            if (auto ns = node.namespace_uri()) touch(*ns);
            for (const auto attribute : node.attributes()) {
                const XmlRange name = attribute.qualified_name_range();
                require(within(name, range));
                require(tree.source().substr(name.begin, name.end - name.begin) ==
                        attribute.qualified_name());
                require(node.attribute(attribute.namespace_uri(), attribute.local_name()) ==
                        attribute);
                touch(attribute.value());
            }
            read_as_property(node);
        }
        if (auto text = node.text()) touch(*text);
        touch(node.pi_value());
        if (auto child = node.first_child()) {
            node = *child;
            continue;
        }
        for (;;) {
            if (auto sibling = node.next_sibling()) {
                require(node.range().end <= sibling->range().begin);
                node = *sibling;
                break;
            }
            auto parent = node.parent();
            if (!parent) {
                require(nodes == tree.node_count());
                return;
            }
            node = *parent;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace safety = karvel::xml_safety;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A small node limit and depth keep both limits within the fuzzer's reach.
    const std::uint32_t node_limit = size > 0 ? 16 + data[0] * 8u : 16;
    const auto tree = XmlTree::parse(text, safety::bounded_parsing_options(node_limit));
    const auto preflight = safety::preflight_xml_depth(text, 4);
    if (!tree) return 0;
    require(tree->node_count() <= node_limit);
    walk(*tree);
    // On well-formed text the raw scan sees the tree's nesting, except that
    // it does not count an empty element as a level. A quoted "?>" in the
    // XML declaration ends the declaration early for the scan, so texts with
    // a declaration are left out.
    const auto depth = safety::validate_xml_depth(*tree, 4);
    if (text.starts_with("<?xml") || text.starts_with("\xEF\xBB\xBF<?xml")) return 0;
    if (!preflight) require(!depth && preflight.error() == depth.error());
    if (!depth) require(!safety::preflight_xml_depth(text, 3));
    return 0;
}
