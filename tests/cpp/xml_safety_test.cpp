/*
 * Tests the two XML nesting checks and the bounded parser options. preflight_xml_depth scans raw
 * text before any parse, refusing DTD-style declarations and unterminated comments, CDATA
 * sections, processing instructions and tags, and it counts element depth as it goes.
 * validate_xml_depth measures a parsed xml::XmlTree instead. The expected strings are the exact
 * messages returned, compared through outcome.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/xmp/xml_safety.hpp"

namespace karvel::xml_safety {
namespace {

const std::string DTD = "DTD and XML declarations other than comments or CDATA are disabled";
const std::string CONSTRUCT = "unterminated XML construct";
const std::string TAG = "unterminated XML tag";

// For example nested(2, "x") is "<e><e>x</e></e>", two levels deep.
std::string nested(int depth, const std::string& inner = "") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

std::string outcome(const Result<void, std::string>& result) {
    // Folds success and failure into one string, so each case needs a single comparison.
    return result ? "pass" : result.error();
}

TEST(XmlSafety, PreflightRefusesDeclarationsAndUnterminatedConstructs) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Any "<!" not followed by a full comment or CDATA opener is a declaration, even when cut
    // short, and "<!-->" opens a comment with no closing "-->". A '>' inside quoted attribute
    // values does not end a tag.
    const std::vector<Case> cases = {
        {"", "pass"},
        {"no markup > at all", "pass"},
        {"<?xml version='1.0'?><a/>", "pass"},
        {"<!DOCTYPE a><a/>", DTD},
        {"<a><!ENTITY x 'y'></a>", DTD},
        {"<a><!-", DTD},
        {"<a><![CDA", DTD},
        {"<a><!-- x", CONSTRUCT},
        {"<a><!-->", CONSTRUCT},
        {"<a><![CDATA[ x ]>", CONSTRUCT},
        {"<?xpacket begin='' ", CONSTRUCT},
        {"<a>x<", TAG},
        {"<a x='>", TAG},
        {"<a x='>' y=\"'>\">text</a>", "pass"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(preflight_xml_depth(c.text, MAX_XML_DEPTH)), c.expected) << c.text;
    }
}

// The raw scan and the tree walk measure the same nesting on well-formed text.
TEST(XmlSafety, BothChecksMeasureTheSameDepth) {
    struct Case {
        std::string text;
        std::uint32_t max_depth;
        bool passes;
    };
    // A nesting of 128 passes a limit of 128 and 129 fails; comments, CDATA and processing
    // instructions add no depth, and a '/' inside quotes does not make a tag self-closing.
    const std::vector<Case> cases = {
        {nested(128), 128, true},
        {nested(129), 128, false},
        {nested(128, "text<!-- c --><?pi x?><![CDATA[<x>]]>"), 128, true},
        {"<a><!-- <b> <c> --><![CDATA[<d><e>]]><?p <f>?></a>", 1, true},
        {"<a><b/><b /><b\n/></a>", 2, true},
        {"<a><b x='/'></b></a>", 1, false},
        {"<a><b><c></c></b><b/></a>", 2, false},
        {"<a><b/><b/><b>x > y</b></a>", 2, true},
    };
    for (const Case& c : cases) {
        const std::string expected =
            c.passes ? "pass" : "XML nesting depth exceeds " + std::to_string(c.max_depth);
        EXPECT_EQ(outcome(preflight_xml_depth(c.text, c.max_depth)), expected) << c.text;
        const auto tree = xml::XmlTree::parse(c.text, bounded_parsing_options(MAX_XML_NODES));
        ASSERT_TRUE(tree) << tree.error().message;
        // The tree check must return the same message as the scan for the same limit.
        EXPECT_EQ(outcome(validate_xml_depth(*tree, c.max_depth)), expected) << c.text;
    }
}

// An empty-element tag adds no level to the raw scan; in the tree it is an
// element like any other, so the tree check catches what the scan let through.
TEST(XmlSafety, OnlyTheTreeCountsAnEmptyElementAsALevel) {
    const std::string text = nested(128, "<x/>");
    EXPECT_TRUE(preflight_xml_depth(text, 128));
    const auto tree = xml::XmlTree::parse(text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(outcome(validate_xml_depth(*tree, 128)), "XML nesting depth exceeds 128");
}

TEST(XmlSafety, PreflightReadsSelfClosingTagsLeniently) {
    EXPECT_TRUE(preflight_xml_depth("<a><b / ><c/\r\n></a>", 1));
    // "<b/x>" is not self-closing, so b counts as a level and the depth reaches 2.
    EXPECT_FALSE(preflight_xml_depth("<a><b/x></b></a>", 1));
}

TEST(XmlSafety, PreflightKeepsEndTagsFromLoweringBelowZero) {
    EXPECT_TRUE(preflight_xml_depth("</a></a></a><b><c/></b>", 1));
    // Depth stays at zero on stray end tags, so three extra closers cannot hide later openings:
    // "<b><c></c></b>" still reaches 2.
    EXPECT_FALSE(preflight_xml_depth("</a></a></a><b><c></c></b>", 1));
}

TEST(XmlSafety, BoundedOptionsCarryTheNodeLimit) {
    const std::string three_nodes = "<a><b/></a>";
    EXPECT_TRUE(xml::XmlTree::parse(three_nodes, bounded_parsing_options(3)));
    // Two nodes are too few for this text, and the parser reports its own message.
    const auto refused = xml::XmlTree::parse(three_nodes, bounded_parsing_options(2));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "nodes limit reached");
}

}  // namespace
}  // namespace karvel::xml_safety
