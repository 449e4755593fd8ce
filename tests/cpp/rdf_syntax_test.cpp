/*
 * Checks that parse_xmp accepts valid RDF shapes and rejects each broken syntax rule with one
 * exact error message. Most cases are fragments of rdf:RDF content that xmp_packet wraps into a
 * whole packet; the parse result converts to true on success and exposes error() on failure.
 * Further tests push structure nesting to the depth bound and call RdfNodeState directly for a
 * duplicate qualifier, which no packet can produce. The last test pins which characters
 * java_text_is_whitespace treats as white space, including the no-break spaces it refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/xmp/metadata.hpp"
#include "karvel/xmp/rdf_syntax.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using test::xmp_description;
using test::xmp_packet;

// One row of the rule table: the loop below requires an empty message exactly when the parse
// succeeds, and an exact message match otherwise.
struct RuleCase {
    // The contents of rdf:RDF.
    std::string rdf;
    // The parse error; empty when the packet is accepted.
    std::string message;
};

// Gives each description an empty rdf:about, which the cases show can sit beside a 'uuid:1' about
// without a mismatch error. Two of these can be concatenated to test duplicates across separate
// top-level descriptions.
std::string description(const std::string& properties) {
    return "<rdf:Description rdf:about=''>" + properties + "</rdf:Description>";
}

// Each case breaks at most one rule, so the message it expects must be the first error the parser
// meets.
TEST(RdfSyntax, EachViolatedRuleEndsTheParseWithItsMessage) {
    // Cases are grouped by where the rule applies: node elements, property elements, declared
    // names, then shapes that must be accepted.
    const std::vector<RuleCase> cases = {
        // Node elements.
        {"stray text", "expected RDF element"},
        {description("\xC2\xA0"), "expected RDF element"},  // U+00A0 is not white space
        {"<?pi x?>", "expected RDF element"},
        {"<rdf:li/>", "node element must be rdf:Description or a typed node"},
        {description("<ex:p><rdf:li/></ex:p>"),
         "node element must be rdf:Description or a typed node"},
        {"<ex:Thing/>", "top-level typed RDF node is not allowed"},
        {"<rdf:Bag/>", "top-level typed RDF node is not allowed"},
        {"<rdf:Description rdf:about='' rdf:ID='a'/>",
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        // An unprefixed about on rdf:Description is rdf:about.
        {"<rdf:Description about='' rdf:nodeID='a'/>",
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {"<rdf:Description rdf:about='uuid:1'/><rdf:Description rdf:about='uuid:2'/>",
         "mismatched top-level rdf:about values"},
        {"<rdf:Description rdf:about=''/><rdf:Description rdf:about='uuid:1'/>"
         "<rdf:Description rdf:about='uuid:1'/>",
         ""},
        // Nested nodes never meet the package's rdf:about.
        {"<rdf:Description rdf:about='uuid:1'><ex:p><rdf:Description rdf:about='uuid:2'/>"
         "</ex:p></rdf:Description>",
         ""},
        {"<rdf:Description rdf:resource='a'/>", "invalid RDF node-element attribute"},
        {"<rdf:Description rdf:bagID='a'/>", "invalid RDF node-element attribute"},
        // Property elements.
        {description("<rdf:Description/>"), "invalid RDF property-element name"},
        {description("<dc:title rdf:parseType='Literal'>x</dc:title>"),
         "rdf:parseType Literal is not allowed in XMP"},
        {description("<ex:p rdf:parseType='Collection'/>"),
         "rdf:parseType Collection is not allowed in XMP"},
        {description("<ex:p rdf:parseType='resource'/>"), "unsupported rdf:parseType value"},
        {description("<ex:p rdf:parseType='Resource' ex:a='1'/>"),
         "invalid rdf:parseType Resource attribute"},
        {description("<ex:p rdf:datatype='urn:t' ex:a='1'>v</ex:p>"),
         "invalid literal-property attribute"},
        {description("<ex:p rdf:datatype='urn:t'><ex:q/></ex:p>"),
         "invalid child of literal RDF property"},
        {description("<ex:p><rdf:Description/><rdf:Description/></ex:p>"),
         "resource property must contain exactly one RDF node element"},
        {description("<ex:p>text<rdf:Description/></ex:p>"),
         "resource property must contain exactly one RDF node element"},
        // rdf:ID makes the property an empty one.
        {description("<ex:p rdf:ID='a'><ex:q/></ex:p>"),
         "nested content is not allowed on an empty RDF property"},
        {description("<ex:p rdf:nodeID='b' rdf:resource='a'/>"),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {description("<ex:p rdf:value='b' rdf:resource='a'/>"),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {description("<ex:p rdf:resource='a' rdf:nodeID='b'/>"),
         "conflicting rdf:resource and rdf:nodeID"},
        {description("<ex:p rdf:resource='a' rdf:value='b'/>"),
         "conflicting rdf:value and rdf:resource"},
        {description("<ex:p rdf:about='a'/>"), "unrecognized empty-property attribute"},
        // Three attributes make an empty property even when xml:lang comes first.
        {description("<ex:p xml:lang='en' rdf:parseType='Resource' ex:f='1'/>"),
         "unrecognized empty-property attribute"},
        {description("<ex:p xml:lang='en' rdf:resource='a' ex:f='1'/>"), ""},
        {description("<ex:p rdf:resource='a' q='b'/>"), "qualifier has no XML namespace"},
        // Declared names.
        {"<rdf:Description q='1'/>", "property \"q\" has no XML namespace"},
        {description("<rdf:li>a</rdf:li>"), "misplaced rdf:li element"},
        {description("<rdf:value>v</rdf:value>"), "misplaced rdf:value element"},
        {description("<ex:p><rdf:Bag><rdf:value>v</rdf:value></rdf:Bag></ex:p>"),
         "misplaced rdf:value element"},
        {description("<dc:format>a</dc:format><dc:format>b</dc:format>"),
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        {description("<dc:format>a</dc:format>") + description("<dc:format>b</dc:format>"),
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        {"<rdf:Description dc:format='a'/>" + description("<dc:format>b</dc:format>"),
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        {description("<dc:format>a</dc:format><dc11:format>b</dc11:format>"),
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        // xml:lang on a node element is recorded like a property of the package.
        {"<rdf:Description xml:lang='en'/><rdf:Description xml:lang='de'/>",
         "XMP property {http://www.w3.org/XML/1998/namespace}lang is declared more than once"},
        {description("<ex:s rdf:parseType='Resource'><ex:f>1</ex:f><ex:f>2</ex:f></ex:s>"),
         "XMP property {urn:ex}f is declared more than once"},
        {description("<ex:p rdf:parseType='Resource' xml:lang='en'>"
                     "<rdf:value xml:lang='de'>v</rdf:value></ex:p>"),
         "duplicate qualifier on rdf:value property"},
        {description("<ex:p><ex:Thing><rdf:value>v</rdf:value><rdf:type>t</rdf:type>"
                     "</ex:Thing></ex:p>"),
         "duplicate field and qualifier on rdf:value property"},
        // Accepted shapes.
        {description("<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>a</rdf:li></rdf:Bag>"
                     "</dc:subject>"),
         ""},
        {description("<ex:p><ex:Thing><rdf:value>v</rdf:value></ex:Thing></ex:p>"), ""},
        {description("<ex:p><rdf:Description><rdf:value>v</rdf:value><ex:q>x</ex:q>"
                     "</rdf:Description></ex:p>"),
         ""},
        {description("<ex:p xml:lang='en'>\n  <!-- c -->\n  <rdf:Description ex:f='1'/>\n"
                     "</ex:p>"),
         ""},
        // A top-level iX:changes property with element content is passed over unchecked.
        {description("<iX:changes><rdf:li>a</rdf:li></iX:changes>"), ""},
        // Any attribute but xml:lang, or a place below the top level, makes it a property.
        {description("<iX:changes rdf:parseType='Resource'><rdf:li>a</rdf:li></iX:changes>"),
         "misplaced rdf:li element"},
        {description("<ex:p><rdf:Description><iX:changes><rdf:li>a</rdf:li></iX:changes>"
                     "</rdf:Description></ex:p>"),
         "node element must be rdf:Description or a typed node"},
    };
    // Each case is parsed on its own, so no state carries over from one row to the next.
    for (const RuleCase& c : cases) {
        // xmp_packet supplies everything outside rdf:RDF, so c.rdf alone decides the outcome.
        const auto parsed = parse_xmp(xmp_packet(c.rdf));
        if (parsed) {
            // A success counts as correct only when the row's message is empty; streaming c.rdf
            // shows which row failed.
            EXPECT_EQ("", c.message) << c.rdf;
        } else {
            // The whole text must match, so a different rule firing first fails the row even if it
            // also rejects the packet.
            EXPECT_EQ(parsed.error(), c.message) << c.rdf;
        }
    }
}

// Each nested structure keeps its own state on the walk's stack; the
// deepest packet the depth bound lets through is checked to the bottom.
TEST(RdfSyntax, WalksNestedStructuresToTheDepthBound) {
    // Below the three wrapper levels (x:xmpmeta, rdf:RDF, rdf:Description).
    const auto nested = [](int structures, const std::string& inner) {
        // Builds from the inside out: nested(2, "x") gives two ex:s elements with parseType
        // Resource around "x".
        std::string properties = inner;
        for (int i = 0; i < structures; ++i) {
            properties = "<ex:s rdf:parseType='Resource'>" + properties + "</ex:s>";
        }
        // xmp_description adds the three wrapper levels named above.
        return xmp_description(properties);
    };
    // An empty structure 125 levels deep, plus the three wrappers, must still be accepted.
    EXPECT_TRUE(parse_xmp(nested(125, "")));
    // With 124 structures, the two ex:f children sit at the same depth as the innermost structure
    // above. A duplicate found there shows that the deepest allowed level is checked, not just
    // entered.
    const auto duplicate = parse_xmp(nested(124, "<ex:f/><ex:f/>"));
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error(), "XMP property {urn:ex}f is declared more than once");
}

// No packet reaches a duplicate qualifier of its own: attribute names are
// unique per element, and a property adds xml:lang and rdf:type once each.
TEST(RdfSyntax, StateRefusesADuplicateQualifier) {
    // Builds the state directly, since no packet can reach this branch.
    RdfNodeState state(RdfCompoundKind::Struct);
    // The first qualifier with a given namespace and name is accepted.
    ASSERT_TRUE(state.add_qualifier("urn:ex", "q"));
    // The same namespace and local name a second time must be refused, not silently merged.
    const auto twice = state.add_qualifier("urn:ex", "q");
    ASSERT_FALSE(twice);
    // The message names the qualifier as {namespace}local, the same form the parser uses for
    // duplicate properties.
    EXPECT_EQ(twice.error(), "duplicate qualifier {urn:ex}q");
}

TEST(RdfSyntax, JavaWhitespaceExcludesTheNoBreakSpaces) {
    // Empty text counts as white space, because it holds no character that is not.
    EXPECT_TRUE(java_text_is_whitespace(""));
    // Single-byte white space includes the control bytes 0x0B, 0x0C and 0x1C through 0x1F, not
    // only space, tab, CR and LF.
    EXPECT_TRUE(java_text_is_whitespace(" \t\r\n\x0B\x0C\x1C\x1F"));
    // Multi-byte UTF-8 sequences are classified too, so the function decodes the text rather than
    // testing single bytes.
    EXPECT_TRUE(java_text_is_whitespace("\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8"
                                        "\xE2\x81\x9F\xE3\x80\x80"));
    // Each excluded sequence comes after a space, so the test shows that one character that is not
    // white space makes the whole text fail.
    for (const char* no_break : {"\xC2\xA0", "\xE2\x80\x87", "\xE2\x80\xAF", "\xE2\x80\x8B"}) {
        EXPECT_FALSE(java_text_is_whitespace(std::string(" ") + no_break)) << no_break;
    }
}

}  // namespace
}  // namespace karvel
