/*
 * Checks the XMP value-type helpers: turning a declared type name into a lookup key, recognising
 * known types through array wrappings, recognising signed decimals, matching a parsed property
 * against a predefined or declared extension type, and listing the fields of predefined
 * structures. Each property snippet is wrapped by test::PropertyPacket, and its first element
 * becomes the XmpProperty under test. value_type_matches optionally takes an ExtensionTypes map
 * whose entries take precedence over the built-in types of the same name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/xmp/value_types.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

XmpProperty first_property(const test::PropertyPacket& packet) {
    // The packet is a local of the calling loop and stays alive while the property is checked.
    return XmpProperty(packet.first_element());
}

TEST(XmpTypeKey, DropsChoiceWordingAndReadsBareArraysAsText) {
    // Keys are lower-cased and trimmed, "Open/Closed Choice of" and "Choice of" are dropped, a
    // bare array word gains "text" ("bag" becomes "bag text") and an empty name becomes "text".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Open Choice of Text", "text"},
        {"Seq Closed Choice of Integer", "seq integer"},
        {"Closed Choice of Text", "text"},
        {"Lang Alt", "lang alt"},
        {"Bag ProperName", "bag propername"},
        {"bag", "bag text"},
        {"Seq Closed Choice", "seq text"},
        {"", "text"},
        {"  Integer\t", "integer"},
        {"Choice of URI", "uri"},
        {"MIMEType", "mimetype"},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(xmp_type_key(name), key) << name;
}

TEST(XmpTypeIsKnown, LooksThroughArrayWrappings) {
    // The transparent std::less<> comparator allows lookups without first building a std::string.
    const std::set<std::string, std::less<>> known = {"text", "lang alt"};
    // Seq and Bag wrappers are peeled off before lookup and "Lang Alt" is looked up whole; neither
    // "Set" nor a bare "lang" is treated as a wrapper or a known key.
    EXPECT_TRUE(xmp_type_is_known("Seq Bag Text", known));
    EXPECT_TRUE(xmp_type_is_known("bag", known));
    EXPECT_TRUE(xmp_type_is_known("Lang Alt", known));
    EXPECT_FALSE(xmp_type_is_known("Integer", known));
    EXPECT_FALSE(xmp_type_is_known("Set Text", known));
    EXPECT_FALSE(xmp_type_is_known("seq lang", known));
}

TEST(SignedDecimal, AcceptsDigitsWithAnOptionalSignAndFraction) {
    struct Case {
        std::string text;
        bool integer;
        bool real;
    };
    const std::vector<Case> cases = {
        {"12", true, true},   {"-3", true, true},    {"+.5", false, true}, {"1.25", false, true},
        {"1.0", false, true}, {"1.", false, false},  {".", false, false},  {"", false, false},
        {"1e5", false, false}, {"1.2.3", false, false}, {"+-1", false, false}, {" 1", false, false},
    };
    for (const Case& c : cases) {
        // The flag allows a fractional part: a point then needs a digit after it but not before
        // ("+.5" passes, "1." fails), and neither form takes an exponent, a second sign or leading
        // space.
        EXPECT_EQ(signed_decimal(c.text, false), c.integer) << c.text;
        EXPECT_EQ(signed_decimal(c.text, true), c.real) << c.text;
    }
}

// One property snippet, the type name it is checked against, and the expected verdict.
struct MatchCase {
    std::string property;
    std::string type;
    bool matches;
};

TEST(ValueTypeMatches, JudgesScalarsArraysAndPredefinedStructures) {
    // Scalars: an empty element counts as a Date but not as an XPath, Boolean takes "True" but not
    // "true", and Integer refuses a fraction that Real accepts. GPSCoordinate wants up to three
    // digits of degrees, two of minutes, then either two digits of seconds or a fraction with
    // digits, and a capital direction letter. MIMEType wants one slash with text on both sides,
    // and an unknown type name never matches.
    const std::vector<MatchCase> cases = {
        {"<ex:p>2024-01-01T10:00:00+01:00</ex:p>", "Date", true},
        {"<ex:p>yesterday</ex:p>", "Date", false},
        {"<ex:p/>", "date", true},
        {"<ex:p>True</ex:p>", "Boolean", true},
        {"<ex:p>true</ex:p>", "Boolean", false},
        {"<ex:p>1.0</ex:p>", "Integer", false},
        {"<ex:p>1.0</ex:p>", "Real", true},
        {"<ex:p>1/0, whatever</ex:p>", "Rational", true},
        {"<ex:p>12,34,56N</ex:p>", "GPSCoordinate", true},
        {"<ex:p>12,34.56N</ex:p>", "GPSCoordinate", true},
        {"<ex:p>123,4.5678W</ex:p>", "GPSCoordinate", true},
        {"<ex:p>3,4,5E</ex:p>", "GPSCoordinate", true},
        {"<ex:p>12,34,56n</ex:p>", "GPSCoordinate", false},
        {"<ex:p>1234,34,56E</ex:p>", "GPSCoordinate", false},
        {"<ex:p>12,345,56N</ex:p>", "GPSCoordinate", false},
        {"<ex:p>12,34,567N</ex:p>", "GPSCoordinate", false},
        {"<ex:p>12,34.N</ex:p>", "GPSCoordinate", false},
        {"<ex:p>12,34,56</ex:p>", "GPSCoordinate", false},
        {"<ex:p>application/pdf</ex:p>", "MIMEType", true},
        {"<ex:p>/pdf</ex:p>", "MIMEType", false},
        {"<ex:p>application/</ex:p>", "MIMEType", false},
        {"<ex:p>a/b/c</ex:p>", "MIMEType", false},
        {"<ex:p>/a/b[1]</ex:p>", "XPath", true},
        {"<ex:p>/a/b[</ex:p>", "XPath", false},
        {"<ex:p/>", "XPath", false},
        {"<ex:p>v</ex:p>", "Unknown", false},
        // A structure is not text, whatever its fields; "any" takes everything.
        {"<ex:p rdf:parseType='Resource'><ex:q>1</ex:q></ex:p>", "Text", false},
        {"<ex:p rdf:parseType='Resource'><ex:q>1</ex:q></ex:p>", "Any", true},
        {"<ex:p><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></ex:p>", "Lang Alt",
         true},
        {"<ex:p><rdf:Alt><rdf:li>T</rdf:li></rdf:Alt></ex:p>", "Lang Alt", false},
        {"<ex:p><rdf:Alt/></ex:p>", "Lang Alt", true},
        {"<ex:p><rdf:Seq><rdf:li xml:lang='en'>T</rdf:li></rdf:Seq></ex:p>", "Lang Alt", false},
        {"<ex:p>Writer</ex:p>", "Seq ProperName", false},
        {"<ex:p><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></ex:p>",
         "Seq ProperName", true},
        {"<ex:p><rdf:Seq><rdf:li>1</rdf:li><rdf:li>x</rdf:li></rdf:Seq></ex:p>",
         "Seq Closed Choice of Integer", false},
        {"<ex:p><rdf:Bag/></ex:p>", "Seq Integer", false},
        // A resource reference in each of its written forms.
        {"<ex:p rdf:parseType='Resource'><stRef:instanceID>uuid:1</stRef:instanceID></ex:p>",
         "ResourceRef", true},
        {"<ex:p><rdf:Description stRef:documentID='uuid:2'><stRef:instanceID>uuid:1"
         "</stRef:instanceID></rdf:Description></ex:p>",
         "ResourceRef", true},
        {"<ex:p stRef:instanceID='uuid:1' stRef:documentID='uuid:2'/>", "ResourceRef", true},
        {"<ex:p rdf:resource='uuid:1'/>", "ResourceRef", false},
        {"<ex:p>uuid:1</ex:p>", "ResourceRef", false},
        {"<ex:p rdf:parseType='Resource'><stRef:instanceId>uuid:1</stRef:instanceId></ex:p>",
         "ResourceRef", false},
        {"<ex:p rdf:parseType='Resource'><ex:instanceID>uuid:1</ex:instanceID></ex:p>",
         "ResourceRef", false},
        {"<ex:p><rdf:Seq><rdf:li stEvt:action='converted' stEvt:when='2024-01-01T10:00:00Z'/>"
         "</rdf:Seq></ex:p>",
         "Seq ResourceEvent", true},
        {"<ex:p><rdf:Seq><rdf:li stEvt:action='converted' stEvt:when='yesterday'/>"
         "</rdf:Seq></ex:p>",
         "Seq ResourceEvent", false},
        {"<ex:p rdf:parseType='Resource'><stDim:w>1.5</stDim:w><stDim:h>2</stDim:h>"
         "<stDim:unit>inch</stDim:unit></ex:p>",
         "Dimensions", true},
        {"<ex:p rdf:parseType='Resource'><stDim:w>wide</stDim:w></ex:p>", "Dimensions", false},
    };
    // Arrays must be present and of the named kind, with every item checked, and Lang Alt needs
    // xml:lang on each item. A ResourceRef may be a parseType structure, a nested rdf:Description
    // or a set of attributes, but its field names and the stRef prefix must match exactly.
    for (const MatchCase& c : cases) {
        const test::PropertyPacket packet(c.property);
        EXPECT_EQ(value_type_matches(first_property(packet), c.type), c.matches)
            << c.type << ": " << c.property;
    }
}

TEST(ValueTypeMatches, DeclaredTypesComeBeforeThePredefinedOnes) {
    // Keys are lower-case type keys. "size" is a structure in namespace urn:f whose b field is a
    // Seq of size itself, so matching recurses through declared types, and "dimensions" replaces
    // the predefined structure of that name with a plain value.
    const ExtensionTypes declared = {
        {"size", StructuredExtensionType{"urn:f", {{"a", "Integer"}, {"b", "Seq Size"}}}},
        {"token", SimpleExtensionType{}},
        // Redefines a predefined structure as a plain value.
        {"dimensions", SimpleExtensionType{}},
    };
    // A declared structure may have no fields at all, but every field present must be declared,
    // use the f prefix and hold its declared type; a plain value is not a structure, and a simple
    // declared type takes any plain text but no structure.
    const std::vector<MatchCase> cases = {
        {"<ex:p rdf:parseType='Resource'><f:a>1</f:a></ex:p>", "Size", true},
        {"<ex:p rdf:parseType='Resource'/>", "Size", true},
        {"<ex:p rdf:parseType='Resource'><f:a>x</f:a></ex:p>", "Size", false},
        {"<ex:p rdf:parseType='Resource'><f:c>1</f:c></ex:p>", "Size", false},
        {"<ex:p rdf:parseType='Resource'><ex:a>1</ex:a></ex:p>", "Size", false},
        {"<ex:p>1</ex:p>", "Size", false},
        // Nested declared structures.
        {"<ex:p rdf:parseType='Resource'><f:b><rdf:Seq><rdf:li f:a='2'/></rdf:Seq></f:b></ex:p>",
         "Size", true},
        {"<ex:p rdf:parseType='Resource'><f:b><rdf:Seq><rdf:li f:a='x'/></rdf:Seq></f:b></ex:p>",
         "Size", false},
        {"<ex:p>anything</ex:p>", "Token", true},
        {"<ex:p rdf:parseType='Resource'><f:a>1</f:a></ex:p>", "Token", false},
        {"<ex:p>1 inch</ex:p>", "Dimensions", true},
    };
    for (const MatchCase& c : cases) {
        const test::PropertyPacket packet(c.property);
        EXPECT_EQ(value_type_matches(first_property(packet), c.type, &declared), c.matches)
            << c.type << ": " << c.property;
    }
}

TEST(StructuredXmpType, KeepsTheFieldsOfEachTypeTogether) {
    // Lookup is by type key, so names are given lower-case; a non-structure such as "text" returns
    // an empty list.
    const auto resource_ref = structured_xmp_type("resourceref");
    ASSERT_EQ(resource_ref.size(), 9u);
    // The field order is fixed: managerVariant comes first and a field typed renditionclass last,
    // nine fields in all.
    EXPECT_EQ(resource_ref.front().namespace_uri, "http://ns.adobe.com/xap/1.0/sType/ResourceRef#");
    EXPECT_EQ(resource_ref.front().name, "managerVariant");
    EXPECT_EQ(resource_ref.back().value_type, "renditionclass");
    EXPECT_EQ(structured_xmp_type("colorant").size(), 13u);
    EXPECT_EQ(structured_xmp_type("marker")[0].value_type, "any");
    EXPECT_TRUE(structured_xmp_type("text").empty());
    // Every field type is already a type key.
    for (const std::string_view key : {"version", "flash", "media", "font", "oecf/sfr"}) {
        for (const StructuredXmpField& field : structured_xmp_type(key)) {
            EXPECT_EQ(xmp_type_key(field.value_type), field.value_type) << field.name;
        }
    }
}

}  // namespace
}  // namespace karvel
