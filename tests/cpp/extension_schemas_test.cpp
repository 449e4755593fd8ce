/*
 * Tests how parse_xmp checks PDF/A extension schema declarations in an XMP packet and the
 * properties that use them. A fixed container declaring one schema is joined to a property block.
 * Each table row then rewrites that text with string edits and states three results: which
 * numbered tests should fail, which extension properties end up undefined, and which carry values
 * of an invalid type. A last test reads the container alone through
 * extension_schema_property_definitions and compares the collected property and structured-type
 * declarations for each namespace.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "karvel/xmp/extension_schemas.hpp"
#include "karvel/xmp/metadata.hpp"
#include "karvel/xmp/packet_properties.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;
using Keys = std::set<std::string>;

// A schema for "urn:ex" declaring ex:count (Integer) and ex:size of the structured type Size.
const std::string SCHEMA_ITEM =
    "<rdf:li rdf:parseType='Resource'>"
    "<pdfaSchema:schema>Example</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI>urn:ex</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>ex</pdfaSchema:prefix>"
    "<pdfaSchema:property><rdf:Seq>"
    "<rdf:li rdf:parseType='Resource'>"
    "<pdfaProperty:name>count</pdfaProperty:name>"
    "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
    "<pdfaProperty:category>internal</pdfaProperty:category>"
    "<pdfaProperty:description>a count</pdfaProperty:description>"
    "</rdf:li>"
    "<rdf:li rdf:parseType='Resource'>"
    "<pdfaProperty:name>size</pdfaProperty:name>"
    "<pdfaProperty:valueType>Size</pdfaProperty:valueType>"
    "<pdfaProperty:category>external</pdfaProperty:category>"
    "<pdfaProperty:description>a size</pdfaProperty:description>"
    "</rdf:li>"
    "</rdf:Seq></pdfaSchema:property>"
    "<pdfaSchema:valueType><rdf:Seq>"
    "<rdf:li rdf:parseType='Resource'>"
    "<pdfaType:type>Size</pdfaType:type>"
    "<pdfaType:namespaceURI>urn:size</pdfaType:namespaceURI>"
    "<pdfaType:prefix>size</pdfaType:prefix>"
    "<pdfaType:description>a size</pdfaType:description>"
    "<pdfaType:field><rdf:Seq>"
    "<rdf:li rdf:parseType='Resource'>"
    "<pdfaField:name>w</pdfaField:name>"
    "<pdfaField:valueType>Real</pdfaField:valueType>"
    "<pdfaField:description>width</pdfaField:description>"
    "</rdf:li>"
    "</rdf:Seq></pdfaType:field>"
    "</rdf:li>"
    "</rdf:Seq></pdfaSchema:valueType>"
    "</rdf:li>";

// Besides the usual pdfa prefixes, ext, schema and property are bound to the same namespace URIs.
// The rows that swap prefixes therefore keep every element in its namespace and change only the
// prefix it is written with.
const std::string CONTAINER =
    "<rdf:Description rdf:about=''"
    " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#'"
    " xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
    " xmlns:ext='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:schema='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:property='http://www.aiim.org/pdfa/ns/property#'>"
    "<pdfaExtension:schemas><rdf:Bag>" +
    SCHEMA_ITEM +
    "</rdf:Bag></pdfaExtension:schemas></rdf:Description>";

// Uses both declared properties: ex:count as an integer and ex:size as a structure whose size:w
// field is a real. In the WellFormed row both values match their types, so nothing is recorded.
const std::string PROPERTIES =
    "<rdf:Description rdf:about='' xmlns:size='urn:size'>"
    "<ex:count>3</ex:count>"
    "<ex:size rdf:parseType='Resource'><size:w>1.5</size:w></ex:size>"
    "</rdf:Description>";

// Every occurrence of each `from` replaced, in order.
std::string edited(std::string text, const Edits& edits) {
    for (const auto& [from, to] : edits) {
        std::size_t at = text.find(from);
        // Each pattern must occur at least once in the text as it stands after the earlier edits.
        // A row whose edit no longer matches fails here instead of silently testing the unedited
        // packet.
        EXPECT_NE(at, std::string::npos) << from;
        // The next search starts after the inserted text, so a replacement that contains its own
        // pattern is not rewritten again. Without this, turning '</rdf:li>' into
        // '</rdf:Description></rdf:li>' would find the pattern in every result and never end.
        for (; at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// One row: the edits to apply, the numbers of the tests expected to fail, and the keys expected in
// the undefined-property and invalid-value-type lists. The last two lists are turned into sets
// before comparing, so their order and any duplicates in the record do not matter.
struct SchemaCase {
    const char* name;
    Edits edits;
    std::set<std::uint8_t> tests;
    Keys undefined;
    Keys value_types;
};

// Lets googletest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const SchemaCase& c, std::ostream* out) { *out << c.name; }

// Undefined properties use keys of the form {namespace}name. Invalid values add, in parentheses,
// the declared type or 'undefined', for example {urn:ex}count (Integer) when ex:count holds
// 'three'.
const std::vector<SchemaCase>& schema_cases() {
    // Rows under another prefix, such as ContainerUnderAnotherPrefix, record a failed test yet
    // leave no property undefined. So a declaration under a non-standard prefix is reported but
    // still applies.
    static const std::vector<SchemaCase> cases = {
        {"WellFormed", {}, {}, {}, {}},
        // Another valid RDF form of every object: its fields inside an rdf:Description.
        {"ObjectsInsideDescriptions",
         {{"<rdf:li rdf:parseType='Resource'>", "<rdf:li><rdf:Description>"},
          {"</rdf:li>", "</rdf:Description></rdf:li>"}},
         {}, {}, {}},
        {"SchemaFieldsAsAttributes",
         {{"<rdf:li rdf:parseType='Resource'><pdfaSchema:schema>Example</pdfaSchema:schema>"
           "<pdfaSchema:namespaceURI>urn:ex</pdfaSchema:namespaceURI>"
           "<pdfaSchema:prefix>ex</pdfaSchema:prefix>",
           "<rdf:li><rdf:Description pdfaSchema:schema='Example'"
           " pdfaSchema:namespaceURI='urn:ex' pdfaSchema:prefix='ex'>"},
          {"</rdf:li></rdf:Bag>", "</rdf:Description></rdf:li></rdf:Bag>"}},
         {}, {}, {}},
        // Still declares its properties.
        {"ContainerAsSeq", {{"rdf:Bag>", "rdf:Seq>"}}, {2}, {}, {}},
        {"ContainerUnderAnotherPrefix", {{"pdfaExtension:schemas", "ext:schemas"}}, {2}, {}, {}},
        {"ContainerAsSeqAndSchemaPrefixUnderAnotherPrefix",
         {{"rdf:Bag>", "rdf:Seq>"}, {"pdfaSchema:prefix", "schema:prefix"}}, {2, 5}, {}, {}},
        {"SchemaWithoutName",
         {{"<pdfaSchema:schema>Example</pdfaSchema:schema>", ""}}, {3}, {}, {}},
        {"SchemaWithAnUnknownField",
         {{"<pdfaSchema:schema>", "<pdfaSchema:version>1</pdfaSchema:version><pdfaSchema:schema>"}},
         {1}, {}, {}},
        // Still declared, and still checked item by item.
        {"PropertiesAsBag",
         {{"<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property><rdf:Bag>"},
          {"</rdf:Seq></pdfaSchema:property>", "</rdf:Bag></pdfaSchema:property>"}},
         {6}, {}, {}},
        {"PropertyWithAnUnknownField",
         {{"<pdfaProperty:name>count", "<pdfaProperty:unit>m</pdfaProperty:unit>"
                                       "<pdfaProperty:name>count"}},
         {1, 6}, {}, {}},
        {"PropertyFieldsUnderAnotherPrefix", {{"pdfaProperty:", "property:"}}, {8, 9, 10, 11},
         {}, {}},
        {"CategoryInUpperCase", {{">internal<", ">Internal<"}}, {10}, {}, {}},
        {"UnknownPropertyType",
         {{">Integer<", ">Counter<"}}, {9}, {"{urn:ex}count"}, {"{urn:ex}count (undefined)"}},
        {"PropertyWithoutDescription",
         {{"<pdfaProperty:description>a count</pdfaProperty:description>", ""}}, {6, 11}, {}, {}},
        {"TypeWithoutPrefix", {{"<pdfaType:prefix>size</pdfaType:prefix>", ""}}, {7, 14}, {}, {}},
        {"FieldWithoutDescription",
         {{"<pdfaField:description>width</pdfaField:description>", ""}}, {16, 19}, {}, {}},
        // The field is still declared with its type, which no value can match.
        {"UnknownFieldType", {{">Real<", ">Length<"}}, {18}, {}, {"{urn:ex}size (Size)"}},
        {"CountNotAnInteger", {{"<ex:count>3<", "<ex:count>three<"}}, {}, {},
         {"{urn:ex}count (Integer)"}},
        {"SizeWithAWrongWidth", {{"<size:w>1.5<", "<size:w>wide<"}}, {}, {},
         {"{urn:ex}size (Size)"}},
        {"SizeWithAnUndeclaredField", {{"<size:w>1.5</size:w>", "<size:h>1</size:h>"}}, {}, {},
         {"{urn:ex}size (Size)"}},
        {"UndeclaredProperty", {{"<ex:count>3</ex:count>", "<ex:other>3</ex:other>"}}, {},
         {"{urn:ex}other"}, {"{urn:ex}other (undefined)"}},
        // A later schema of the same namespace replaces the earlier one whole.
        {"LaterSchemaReplacesEarlier",
         {{"</rdf:Bag>",
           "<rdf:li rdf:parseType='Resource'>"
           "<pdfaSchema:schema>Again</pdfaSchema:schema>"
           "<pdfaSchema:namespaceURI>urn:ex</pdfaSchema:namespaceURI>"
           "<pdfaSchema:prefix>ex</pdfaSchema:prefix>"
           "<pdfaSchema:property><rdf:Seq/></pdfaSchema:property>"
           "</rdf:li></rdf:Bag>"}},
         {},
         {"{urn:ex}count", "{urn:ex}size"},
         {"{urn:ex}count (undefined)", "{urn:ex}size (undefined)"}},
        {"NoContainer",
         {{"<pdfaExtension:schemas><rdf:Bag>" + SCHEMA_ITEM + "</rdf:Bag></pdfaExtension:schemas>",
           ""}},
         {},
         {"{urn:ex}count", "{urn:ex}size"},
         {"{urn:ex}count (undefined)", "{urn:ex}size (undefined)"}},
    };
    // The rows are built once and returned by reference, and every row starts from the same
    // well-formed packet.
    return cases;
}

class ExtensionSchemaPacket : public testing::TestWithParam<SchemaCase> {};

TEST_P(ExtensionSchemaPacket, RecordsFailedTestsAndUndeclaredProperties) {
    const SchemaCase& c = GetParam();
    // Edits apply to the container and the properties joined together, so one row can rewrite
    // either part. The packet built by test::xmp_packet from that text is what parse_xmp reads.
    const std::string packet = test::xmp_packet(edited(CONTAINER + PROPERTIES, c.edits));
    const auto record = parse_xmp(packet);
    // Every row, even one with a broken schema, must still parse. Problems are expected only as
    // recorded findings, and the parse error is printed if parsing fails.
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->extension_schema_failed_tests, c.tests);
    EXPECT_EQ(Keys(record->undefined_extension_xmp_properties.begin(),
                   record->undefined_extension_xmp_properties.end()),
              c.undefined);
    EXPECT_EQ(Keys(record->invalid_extension_xmp_value_types.begin(),
                   record->invalid_extension_xmp_value_types.end()),
              c.value_types);
    // None of this concerns the predefined schemas.
    EXPECT_TRUE(record->invalid_predefined_xmp_properties.empty());
    EXPECT_TRUE(record->invalid_predefined_xmp_value_types.empty());
}

// One test per row, named after the row's name field.
INSTANTIATE_TEST_SUITE_P(Rows, ExtensionSchemaPacket, testing::ValuesIn(schema_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads the container with no property block. find_xmp_root locates the RDF root, taking header as
// an out argument, and the declarations are then collected straight from that root.
TEST(ExtensionSchemaDefinitions, CollectPropertiesAndTypesByNamespace) {
    const std::string packet = test::xmp_packet(CONTAINER);
    const auto tree = xml::XmlTree::parse(packet);
    ASSERT_TRUE(tree);
    std::optional<std::string_view> header;
    const auto rdf = find_xmp_root(tree->root(), header);
    ASSERT_TRUE(rdf);
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(*rdf);

    ExtensionSchemaDefinitions expected;
    // Each property of urn:ex is paired with the name of its declared value type. The structured
    // type records its own namespace URI and each field with its type.
    expected.properties["urn:ex"] = {{"count", "Integer"}, {"size", "Size"}};
    expected.types["urn:ex"] = {{"size", StructuredExtensionType{"urn:size", {{"w", "Real"}}}}};
    // Compared whole, so any extra namespace, property, type or field would fail the test.
    EXPECT_EQ(definitions, expected);
}

}  // namespace
}  // namespace karvel
