#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "karvel/platform/xml/xml_tree.hpp"
#include "paths.hpp"

namespace karvel::xml {
namespace {

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The vector file's input escapes: \n \r \xHH \u{HEX}.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char kind = text[++i];
        if (kind == 'n') {
            out.push_back('\n');
        } else if (kind == 'r') {
            out.push_back('\r');
        } else if (kind == 'x') {
            append_utf8(out, std::stoul(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (kind == 'u') {
            const std::size_t close = text.find('}', i);
            append_utf8(out, std::stoul(text.substr(i + 2, close - i - 2), nullptr, 16));
            i = close;
        } else {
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
    return std::to_string(range.begin) + ".." + std::to_string(range.end);
}

// The result in the vector file's notation: the error, or the node count and
// every element and text in document order.
std::string describe(std::string_view input) {
    const auto parsed = XmlTree::parse(input);
    if (!parsed) return "ERR " + parsed.error().message;
    const XmlTree& tree = *parsed;
    std::string out = "OK nodes=" + std::to_string(tree.node_count());
    std::vector<XmlNode> pending{tree.root()};
    while (!pending.empty()) {
        const XmlNode node = pending.back();
        pending.pop_back();
        if (node.is_element()) {
            const auto ns = node.namespace_uri();
            out += ns ? " {Some(" + quoted(*ns) + ")}" : " {None}";
            out += std::string(node.local_name()) + range_text(node.range());
        } else if (node.is_text()) {
            out += " T" + quoted(*node.text()) + range_text(node.range());
        }
        std::vector<XmlNode> children(node.children().begin(), node.children().end());
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return out;
}

TEST(XmlTree, GivesTheExpectedResultForEveryVector) {
    const std::string path = test::shared_dir() + "/design/xml-parse-vectors.tsv";
    std::istringstream lines(test::read_file_bytes(path));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string input = unescape(line.substr(0, tab));
        EXPECT_EQ(describe(input), line.substr(tab + 1)) << "input: " << line.substr(0, tab);
        ++rows;
    }
    EXPECT_EQ(rows, 70);
}

}  // namespace
}  // namespace karvel::xml
