/*
 * Tests XmpProperty, which wraps an XML element or attribute of an XMP packet, together with the
 * free helpers for source names, structure fields and RDF terms. Each test wraps a fragment in
 * test::PropertyPacket, asserts that its tree parsed, and builds properties from its first element
 * or an attribute. value, is_simple, array_kind and array_items are checked together because a
 * property can report both a value and an array kind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "karvel/xmp/xmp_property.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using xml::XmlNode;

using Packet = test::PropertyPacket;

// One row holds the fragment, its expected value (nullopt for none), whether it is simple, its
// container kind and its rdf:li count.
struct ModelCase {
    std::string property;
    std::optional<std::string> value;
    bool simple;
    std::optional<ArrayKind> kind;
    std::size_t items;
};

TEST(XmpProperty, ReadsValuesArraysAndQualifiedValues) {
    // Among the rows: an rdf:value attribute wins over rdf:resource and over text. A comment
    // before the text leaves the value empty. Text and CDATA join into one value.
    // rdf:parseType='Resource' makes a property non-simple even with no children.
    const std::vector<ModelCase> cases = {
        {"<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>",
         std::nullopt, false, ArrayKind::Seq, 2},
        {"<dc:creator>\n   <rdf:Seq>\n   </rdf:Seq>\n</dc:creator>", "\n   ", false,
         ArrayKind::Seq, 0},
        {"<dc:subject><rdf:Bag><rdf:li>k</rdf:li></rdf:Bag></dc:subject>", std::nullopt, false,
         ArrayKind::Bag, 1},
        {"<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li>"
         "<rdf:li xml:lang='de'>D</rdf:li></rdf:Alt></dc:title>",
         std::nullopt, false, ArrayKind::Alt, 2},
        // The container need not be the first child element; only rdf:li are items.
        {"<ex:p><ex:x/><rdf:Alt><rdf:li>1</rdf:li><ex:y/></rdf:Alt></ex:p>", std::nullopt, false,
         ArrayKind::Alt, 1},
        {"<ex:p><rdf:value>v</rdf:value><ex:q>x</ex:q></ex:p>", "v", true, std::nullopt, 0},
        {"<ex:p><rdf:Description><rdf:value>v</rdf:value><ex:q>x</ex:q></rdf:Description></ex:p>",
         "v", true, std::nullopt, 0},
        {"<ex:p><rdf:value><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></rdf:value><ex:q/></ex:p>",
         std::nullopt, false, ArrayKind::Bag, 1},
        {"<ex:p rdf:resource='uuid:1'/>", "uuid:1", true, std::nullopt, 0},
        {"<ex:p rdf:value='a' rdf:resource='b'>t</ex:p>", "a", true, std::nullopt, 0},
        {"<ex:p/>", "", true, std::nullopt, 0},
        {"<ex:p>a&amp;b<![CDATA[c]]></ex:p>", "a&bc", true, std::nullopt, 0},
        {"<ex:p><ex:f>1</ex:f></ex:p>", std::nullopt, false, std::nullopt, 0},
        {"<ex:p><!--c-->text</ex:p>", "", true, std::nullopt, 0},
        {"<ex:p rdf:parseType='Resource'><ex:f>1</ex:f></ex:p>", std::nullopt, false,
         std::nullopt, 0},
        {"<ex:p rdf:parseType='Resource'/>", "", false, std::nullopt, 0},
    };
    for (const ModelCase& c : cases) {
        const Packet packet(c.property);
        ASSERT_TRUE(packet.tree) << packet.tree.error().message;
        const XmpProperty property(packet.first_element());
        const auto value = property.value();
        // value() yields a string_view, so it is copied into an optional string that compares with
        // the row and prints on failure.
        EXPECT_EQ(value ? std::optional<std::string>(std::string(*value)) : std::nullopt, c.value)
            << c.property;
        EXPECT_EQ(property.is_simple(), c.simple) << c.property;
        EXPECT_EQ(property.array_kind(), c.kind) << c.property;
        EXPECT_EQ(property.array_items().size(), c.items) << c.property;
    }
}

TEST(XmpProperty, QualifiedValueIsTheRdfValueChildOrGrandchild) {
    const Packet direct("<ex:p><ex:q/><rdf:value>v</rdf:value></ex:p>");
    // rdf:value is found as a direct child even when it follows another child element.
    const auto value = XmpProperty(direct.first_element()).qualified_value();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->element()->qualified_name(), "rdf:value");

    const Packet two_children("<ex:p><ex:s><rdf:value>v</rdf:value></ex:s><ex:t/></ex:p>");
    // rdf:value sits under ex:s here, but ex:p has a second child ex:t, and no qualified value is
    // reported.
    EXPECT_FALSE(XmpProperty(two_children.first_element()).qualified_value());
}

TEST(XmpProperty, NamesPrefixesAndNamespaces) {
    const Packet packet(
        "<pdfaid2:part xmlns:pdfaid2='http://www.aiim.org/pdfa/ns/id/' ex:a='1'>1</pdfaid2:part>"
        "<t xmlns='urn:default'>x</t>"
        "<old:title xmlns:old='http://purl.org/dc/1.1/'>x</old:title>");
    ASSERT_TRUE(packet.tree) << packet.tree.error().message;
    std::vector<XmlNode> elements;
    for (const XmlNode child : packet.tree->root().first_child()->children()) {
        elements.push_back(child);
    }
    ASSERT_EQ(elements.size(), 3u);

    const XmpProperty part(elements[0]);
    EXPECT_EQ(part.prefix(), "pdfaid2");
    EXPECT_EQ(part.namespace_uri(), "http://www.aiim.org/pdfa/ns/id/");
    EXPECT_EQ(part.name(), "part");
    // An attribute also works as a property: its value is the attribute value, and it is simple
    // with no qualified value or items.
    const XmpProperty attribute(*elements[0].attributes().begin());
    EXPECT_EQ(attribute.prefix(), "ex");
    EXPECT_EQ(attribute.value(), "1");
    EXPECT_TRUE(attribute.is_simple());
    EXPECT_FALSE(attribute.qualified_value());
    EXPECT_TRUE(attribute.array_items().empty());

    const XmpProperty unprefixed(elements[1]);
    EXPECT_EQ(unprefixed.prefix(), std::nullopt);
    EXPECT_EQ(unprefixed.namespace_uri(), "urn:default");
    EXPECT_EQ(source_element_qname(elements[1]), "t");

    // namespace_uri reports DC_NAMESPACE for the old prefix's declaration, while
    // source_element_qname keeps the name as written.
    EXPECT_EQ(XmpProperty(elements[2]).namespace_uri(), DC_NAMESPACE);
    EXPECT_EQ(source_element_qname(elements[2]), "old:title");
}

TEST(XmpProperty, StructureFieldsLeaveOutXmlAndRdfAttributes) {
    const Packet packet(
        "<ex:s xml:lang='en' rdf:about='' ex:a='1' b='2'><ex:c/>text<ex:d/></ex:s>");
    ASSERT_TRUE(packet.tree) << packet.tree.error().message;
    std::vector<std::string> names;
    for (const XmpProperty& field : child_properties(packet.first_element())) {
        names.emplace_back(field.name());
    }
    // Attribute fields come before child elements in order. xml: and rdf: attributes are dropped,
    // and text between children is ignored.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(XmpProperty, ClassifiesRdfNames) {
    const std::optional<std::string_view> rdf = RDF_NAMESPACE;
    // Only names in RDF_NAMESPACE are classified. The same local name with no namespace or another
    // namespace is Other, and aboutEachPrefix is classed Old.
    EXPECT_EQ(rdf_term(rdf, "RDF"), RdfTerm::Rdf);
    EXPECT_EQ(rdf_term(rdf, "nodeID"), RdfTerm::NodeId);
    EXPECT_EQ(rdf_term(rdf, "aboutEachPrefix"), RdfTerm::Old);
    EXPECT_EQ(rdf_term(rdf, "Seq"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(std::nullopt, "about"), RdfTerm::Other);
    EXPECT_EQ(rdf_term("urn:ex", "li"), RdfTerm::Other);

    const Packet packet(
        "<rdf:Description about='' ID='i' resource='r'/><ex:Thing about='' rdf:about=''/>");
    ASSERT_TRUE(packet.tree) << packet.tree.error().message;
    const XmlNode description = packet.first_element();
    const XmlNode thing = *description.next_sibling();
    const auto terms = [](XmlNode owner) {
        std::vector<RdfTerm> out;
        for (const auto attribute : owner.attributes()) {
            out.push_back(rdf_attribute_term(owner, attribute));
        }
        return out;
    };
    // On rdf:Description the unprefixed about and ID count as RDF terms but resource does not. On
    // ex:Thing only the prefixed rdf:about does.
    EXPECT_EQ(terms(description),
              (std::vector<RdfTerm>{RdfTerm::About, RdfTerm::Id, RdfTerm::Other}));
    EXPECT_EQ(terms(thing), (std::vector<RdfTerm>{RdfTerm::Other, RdfTerm::About}));
}

}  // namespace
}  // namespace karvel
