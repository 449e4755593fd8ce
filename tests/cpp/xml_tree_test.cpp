/*
 * Checks XmlTree::parse against a shared table of vectors and against further inline cases,
 * rendering each result as one line of text. It then checks the node API, the node limit,
 * duplicate-attribute detection, deep nesting and memory use. unescape turns the table's escaped
 * inputs into real text. describe walks the parsed tree into the notation the table expects, using
 * quoted and range_text for texts and byte ranges. Inline cases are C++ literals, so a byte
 * written there as \xFF stays one raw byte.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "karvel/platform/unicode.hpp"
#include "karvel/platform/xml/xml_tree.hpp"
#include "paths.hpp"

namespace karvel::xml {
namespace {

// The vector file's input escapes: \n \r \xHH \u{HEX}.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        // The pre-increment moves i onto the escape letter, so the branches below index from the
        // letter, not from the backslash.
        const char kind = text[++i];
        if (kind == 'n') {
            out.push_back('\n');
        } else if (kind == 'r') {
            out.push_back('\r');
        } else if (kind == 'x') {
            // The two hex digits are read as a number and passed to append_utf8 as a char32_t code
            // point rather than pushed as a raw byte. i += 2 leaves i on the last digit, so the
            // loop's ++i continues after it.
            append_utf8(out, static_cast<char32_t>(std::stoul(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (kind == 'u') {
            const std::size_t close = text.find('}', i);
            append_utf8(out, static_cast<char32_t>(
                                 std::stoul(text.substr(i + 2, close - i - 2), nullptr, 16)));
            i = close;
        } else {
            // ADD_FAILURE is non-fatal, so the row still runs, with the backslash and the unknown
            // letter both left out of the output.
            ADD_FAILURE() << "unknown escape in " << text;
        }
    }
    return out;
}

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    std::ostringstream hex;
                    // unsigned{b} makes the stream print the number instead of the character.
                    hex << "\\u{" << std::hex << unsigned{b} << "}";
                    out += hex.str();
                } else {
                    out.push_back(ch);
                }
        }
    }
    return out + "\"";
}

std::string range_text(XmlRange range) {
    // An element covering the first 16 bytes renders as 0..16.
    return std::to_string(range.begin) + ".." + std::to_string(range.end);
}

// The result in the vector file's notation: the error, or the node count and
// every element and text in document order.
std::string describe(std::string_view input) {
    // The count covers every node, including the root, comments and processing instructions, even
    // though only elements and texts are printed. For <a xmlns='u'><b xmlns=''><c/></b></a> it is
    // 4: the root plus three elements.
    const auto parsed = XmlTree::parse(input);
    if (!parsed) return "ERR " + parsed.error().message;
    const XmlTree& tree = *parsed;
    std::string out = "OK nodes=" + std::to_string(tree.node_count());
    // An explicit stack gives a pre-order walk without recursion. The root is neither element nor
    // text, so it prints nothing but pushes its children.
    std::vector<XmlNode> pending{tree.root()};
    while (!pending.empty()) {
        const XmlNode node = pending.back();
        pending.pop_back();
        if (node.is_element()) {
            const auto ns = node.namespace_uri();
            // xmlns='' prints as {Some("")}, which is kept distinct from {None}.
            out += ns ? " {Some(" + quoted(*ns) + ")}" : " {None}";
            out += std::string(node.local_name()) + range_text(node.range());
        } else if (node.is_text()) {
            out += " T" + quoted(*node.text()) + range_text(node.range());
        }
        std::vector<XmlNode> children(node.children().begin(), node.children().end());
        // Children are pushed in reverse so that the first child is popped next, keeping document
        // order.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return out;
}

TEST(XmlTree, GivesTheExpectedResultForEveryVector) {
    // Each row is an escaped input, a tab, then the expected describe output. Blank lines and
    // lines starting with # are skipped.
    const std::string path = test::shared_dir() + "/design/xml-parse-vectors.tsv";
    std::istringstream lines(test::read_file_bytes(path));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string input = unescape(line.substr(0, tab));
        // The failure message shows the input as written in the file, before unescaping.
        EXPECT_EQ(describe(input), line.substr(tab + 1)) << "input: " << line.substr(0, tab);
        ++rows;
    }
    // The count must equal the file's row count exactly, so a truncated or unread file fails here.
    // Adding or removing a vector means changing this number.
    EXPECT_EQ(rows, 70);
}

struct Case {
    std::string input;
    std::string expected;
};

// Inputs beyond the vector file: errors of the other constructs, and the
// details of decoding.
TEST(XmlTree, DescribesFurtherInputs) {
    // Positions are 1-based line:column. "<a xmlns='u' " is 13 characters, so the second xmlns is
    // at 1:14. The last two error cases show that the first offending attribute in document order
    // decides the message. A text node merged from text, CDATA and a reference keeps only the
    // range of its first piece: 3..4 for "x".
    const std::vector<Case> cases = {
        {"<a xmlns='u' xmlns='v'/>", "ERR attribute 'xmlns' at 1:14 is already defined"},
        {"<?xml version='1.0'?><!-- c -->", "ERR the document does not have a root node"},
        {"<a/><!-- x", "ERR expected '-->' at 1:11"},
        {"<a><![CDATA[x</a>", "ERR expected ']]>' at 1:18"},
        {"<a><?pi", "ERR expected '?>' at 1:8"},
        {"<?pi!?><a/>", "ERR expected a whitespace not '!' at 1:5"},
        {"<a><?xml?></a>", "ERR unexpected XML declaration at 1:4"},
        {"<?xml?><a/>", "ERR expected 'version' at 1:6"},
        {"<?xml version='1.0' other='x'?><a/>", "ERR expected '?>' at 1:21"},
        {"<a:b:c/>", "ERR invalid name token at 1:2"},
        {"<:a/>", "ERR invalid name token at 1:2"},
        {"<a:/>", "ERR invalid name token at 1:2"},
        {"<a\x01/>", "ERR expected a whitespace not '\\u{1}' at 1:3"},
        {"<a>\xFF</a>", "ERR unknown token at 1:4"},
        {"<a><!DOCTYPE x></a>", "ERR unknown token at 1:4"},
        {"<a/><!DOCTYPE x>", "ERR unknown token at 1:5"},
        {"<a>&#x41</a>", "ERR malformed entity reference at 1:4"},
        {"<a>&#X41;</a>", "ERR malformed entity reference at 1:4"},
        {"<a>&#99999999999;</a>", "ERR malformed entity reference at 1:4"},
        {"<a x='1' / >", "ERR expected '>' not ' ' at 1:11"},
        {"<a x='\x02'/>", "ERR a non-XML character '\\u{2}' found at 1:7"},
        {"<a><!-- \x02 --></a>", "ERR a non-XML character '\\u{2}' found at 1:9"},
        {"<a></a", "ERR unexpected end of stream"},
        {"<a", "ERR the root node was opened but never closed"},
        {"<a><b xmlns:p='u'/><p:c/></a>", "ERR an unknown namespace prefix 'p' at 1:21"},
        {"<a p:x='1' x='1' x='2'/>", "ERR an unknown namespace prefix 'p' at 1:4"},
        {"<a x='1' x='2' p:y='1'/>", "ERR attribute 'x' at 1:10 is already defined"},
        // Line ends in text become LF, a character reference stays as written.
        {"<a>x\r\ny&#13;</a>", "OK nodes=3 {None}a0..16 T\"x\\ny\\r\"3..12"},
        // Text, CDATA and text again are one node; a comment separates texts.
        {"<a>x<![CDATA[<y>]]><![CDATA[]]>&amp;<!---->z</a>",
         "OK nodes=5 {None}a0..48 T\"x<y>&\"3..4 T\"z\"43..44"},
        {"<a>&#xD800;</a>", "OK nodes=3 {None}a0..15 T\"\xEF\xBF\xBD\"3..11"},
        {"\xEF\xBB\xBF<?xml version='1.0'?><a/>", "OK nodes=2 {None}a24..28"},
        {"<a xmlns='u'><b xmlns=''><c/></b></a>",
         "OK nodes=4 {Some(\"u\")}a0..37 {Some(\"\")}b13..33 {Some(\"\")}c25..29"},
        {"<a xmlns:p='1'><b xmlns:p='2'><p:c/></b><p:d/></a>",
         "OK nodes=5 {None}a0..50 {None}b15..40 {Some(\"2\")}c30..36 {Some(\"1\")}d40..46"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(XmlTree, ReadsNamesAttributesAndOtherNodes) {
    const std::string input =
        "<?pi  a b?><r xmlns='u' xmlns:p='v'><!-- note -->"
        "<p:e p:a='1' b='x\ty\r\nz&#9;' xml:lang='en'>t</p:e></r>";
    // The processing instruction's value comes out as "a b", without the two spaces after its
    // target.
    const auto parsed = XmlTree::parse(input);
    ASSERT_TRUE(parsed) << parsed.error().message;
    const XmlTree& tree = *parsed;
    EXPECT_EQ(tree.root().kind(), XmlNodeKind::Root);
    // The root's range spans the whole input.
    EXPECT_EQ(tree.root().range(), (XmlRange{0, input.size()}));

    const XmlNode pi = *tree.root().first_child();
    EXPECT_EQ(pi.kind(), XmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(pi.pi_target(), "pi");
    EXPECT_EQ(pi.pi_value(), "a b");

    const XmlNode r = *pi.next_sibling();
    EXPECT_TRUE(r.is("u", "r"));
    EXPECT_TRUE(r.attributes().empty()) << "namespace declarations are no attributes";
    const XmlNode comment = *r.first_child();
    EXPECT_EQ(comment.kind(), XmlNodeKind::Comment);
    EXPECT_EQ(comment.text(), " note ");

    const XmlNode e = *comment.next_sibling();
    EXPECT_EQ(e.namespace_uri(), "v");
    EXPECT_EQ(e.prefix(), "p");
    EXPECT_EQ(e.local_name(), "e");
    EXPECT_EQ(e.qualified_name(), "p:e");
    EXPECT_EQ(e.text(), "t");
    EXPECT_EQ(*e.parent(), r);

    const XmlAttributes attributes = e.attributes();
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_TRUE(attributes[0].is("v", "a"));
    EXPECT_EQ(attributes[0].prefix(), "p");
    const XmlRange name = attributes[0].qualified_name_range();
    EXPECT_EQ(input.substr(name.begin, name.end - name.begin), "p:a");
    // b has no namespace even though r declares a default one.
    EXPECT_EQ(attributes[1].namespace_uri(), std::nullopt) << "no default namespace for attributes";
    // The literal tab and the CRLF each become one space, while the &#9; reference stays a tab.
    EXPECT_EQ(attributes[1].value(), "x y z\t");
    // The xml prefix resolves to XML_NAMESPACE with no declaration in the input.
    EXPECT_TRUE(attributes[2].is(XML_NAMESPACE, "lang"));

    EXPECT_EQ(e.attribute(std::nullopt, "b"), attributes[1]);
    EXPECT_EQ(e.attribute("v", "a")->value(), "1");
    // Lookup matches namespace and local name together: a exists only in namespace v, and b only
    // without a namespace.
    EXPECT_FALSE(e.attribute(std::nullopt, "a"));
    EXPECT_FALSE(e.attribute("u", "b"));
}

TEST(XmlTree, RefusesTheNodeBeyondTheLimit) {
    // The six nodes are the root, a, b, the text t, the comment and the processing instruction.
    const std::string input = "<a><b/>t<!--c--><?p?></a>";  // 6 nodes with the root
    XmlParseOptions options;
    // The limit is inclusive: 6 nodes parse under a limit of 6, and the same input fails under 5.
    options.nodes_limit = 6;
    const auto fits = XmlTree::parse(input, options);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->node_count(), 6u);
    options.nodes_limit = 5;
    const auto refused = XmlTree::parse(input, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "nodes limit reached");
}

TEST(XmlTree, ManyAttributesAreCheckedForDuplicates) {
    std::string distinct = "<a";
    for (int i = 0; i < 40; ++i) distinct += " x" + std::to_string(i) + "='1'";
    EXPECT_TRUE(XmlTree::parse(distinct + "/>"));
    const auto duplicate = XmlTree::parse(distinct + " x7='2'/>");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().message,
              "attribute 'x7' at 1:" + std::to_string(distinct.size() + 2) + " is already defined");
}

TEST(XmlTree, DeepNestingNeedsNoRecursion) {
    constexpr int DEPTH = 300000;
    std::string input;
    for (int i = 0; i < DEPTH; ++i) input += "<a>";
    for (int i = 0; i < DEPTH; ++i) input += "</a>";
    XmlParseOptions options;
    // The limit equals the node count exactly, one per <a> plus the root. A parser using one call
    // frame per level would risk running out of stack at this depth.
    options.nodes_limit = DEPTH + 1;
    const auto parsed = XmlTree::parse(input, options);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->node_count(), DEPTH + 1u);
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a peak, not current usage, so a difference of two readings counts only growth
    // beyond the highest point already reached. On Linux the unit is KiB.
    return usage.ru_maxrss;
}

// A flood of empty elements stops at the node limit, and the tree's memory
// follows the limit, not the 64 MiB of input.
TEST(XmlTree, FloodOfElementsStopsAtTheNodeLimit) {
    const std::string open = "<r>";
    std::string input;
    // 64u << 20 is 67,108,864 bytes. Reserving it up front keeps the string from reallocating, and
    // building the input before the first reading keeps it out of the measured growth.
    input.reserve(64u << 20);
    input += open;
    while (input.size() + 4 <= (64u << 20)) input += "<a/>";
    const long before = peak_rss_kib();
    // Default options are used, so the default node limit must stop the parse. <r> is never
    // closed, so reaching the end of the input would give a different error.
    const auto parsed = XmlTree::parse(input);
    const long growth_kib = peak_rss_kib() - before;
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "nodes limit reached");
    // 8 * 1024 KiB is 8 MiB of new peak memory.
    EXPECT_LT(growth_kib, 8 * 1024);
}

}  // namespace
}  // namespace karvel::xml
