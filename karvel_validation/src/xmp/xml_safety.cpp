/*
 * Guards XML input against deep nesting in two stages. preflight_xml_depth scans the raw text
 * before any parsing: it counts open element tags, skips comments, CDATA sections and processing
 * instructions whole, and refuses any other `<!` construct. validate_xml_depth checks depth again
 * on an already parsed tree, without recursion or an explicit stack. Both return a Result that
 * carries a message on failure. xml_tag_end, which the scan uses to find where a tag ends, steps
 * over quoted attribute values.
 */
#include "karvel/xmp/xml_safety.hpp"

#include <optional>

namespace karvel::xml_safety {
namespace {

using Check = Result<void, std::string>;

std::string depth_exceeded(std::uint32_t max_depth) {
    return "XML nesting depth exceeds " + std::to_string(max_depth);
}

// The position just after the first `delimiter` at or after `start`.
Result<std::size_t, std::string> find_xml_delimiter(std::string_view text, std::size_t start,
                                                    std::string_view delimiter) {
    // A start past the end counts as a missing delimiter rather than going to find. Example: in
    // `<!--a-->` with start 4, `-->` is found at 5 and the result is 8.
    const std::size_t found = start <= text.size() ? text.find(delimiter, start) : text.npos;
    if (found == text.npos) return fail(std::string("unterminated XML construct"));
    return found + delimiter.size();
}

struct TagEnd {
    std::size_t close;  // the tag's '>'
    bool self_closing;
};

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The '>' that ends the tag opened by the '<' at `open`, and whether the tag
// closes itself.
Result<TagEnd, std::string> find_xml_tag_end(std::string_view text, std::size_t open) {
    const auto close = xml_tag_end(text, open);
    if (!close) return fail(std::string("unterminated XML tag"));
    const std::size_t first = open + 1;
    // Step back over whitespace before '>' so that `<br />` counts as self-closing: close is 5, j
    // stops at 4, and text[3] is '/'. Stopping at `first` keeps the '<' itself out of the check,
    // so `<>` is not self-closing.
    std::size_t j = *close;
    while (j > first && is_space(text[j - 1])) --j;
    return TagEnd{*close, j > first && text[j - 1] == '/'};
}

}  // namespace

std::optional<std::size_t> xml_tag_end(std::string_view text, std::size_t open) noexcept {
    char quote = 0;
    // A quote opens a run that only the same quote character closes, so in `<a b='x>y'>` the first
    // '>' is skipped and the last one is returned. No '>' before the end, or an unclosed quote,
    // gives nullopt.
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::nullopt;
}

Check preflight_xml_depth(std::string_view text, std::uint32_t max_depth) {
    std::size_t pos = 0;
    std::uint64_t depth = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        // Text between tags is never examined; the scan jumps from one '<' to the next.
        if (open == text.npos) break;
        const std::string_view rest = text.substr(open);
        if (rest.starts_with("<!--")) {
            KARVEL_TRY_ASSIGN(pos, find_xml_delimiter(text, open + 4, "-->"));
        } else if (rest.starts_with("<![CDATA[")) {
            KARVEL_TRY_ASSIGN(pos, find_xml_delimiter(text, open + 9, "]]>"));
        } else if (rest.starts_with("<?")) {
            KARVEL_TRY_ASSIGN(pos, find_xml_delimiter(text, open + 2, "?>"));
        } else if (rest.starts_with("<!")) {
            return fail(std::string(
                "DTD and XML declarations other than comments or CDATA are disabled"));
        } else {
            KARVEL_TRY_ASSIGN(const TagEnd tag, find_xml_tag_end(text, open));
            // Closing tags lower the depth without matching them to open tags, and never below
            // zero, so stray closing tags cannot wrap the unsigned counter.
            if (rest.starts_with("</")) {
                if (depth > 0) --depth;
            } else if (!tag.self_closing && ++depth > max_depth) {
                return fail(depth_exceeded(max_depth));
            }
            pos = tag.close + 1;
        }
    }
    return {};
}

Check validate_xml_depth(const xml::XmlTree& tree, std::uint32_t max_depth) {
    // A walk in document order over the parent and sibling links: no stack needed.
    const xml::XmlNode root = tree.root();
    xml::XmlNode container = root;
    std::uint64_t level = 0;  // elements from the root down to `container`
    std::optional<xml::XmlNode> child = root.first_child();
    for (;;) {
        if (child) {
            if (child->is_element()) {
                // Checked before descending: with max_depth 1, an element directly under root
                // reaches level 1, and an element inside it would need level 2 and fails.
                if (level + 1 > max_depth) return fail(depth_exceeded(max_depth));
                container = *child;
                ++level;
                child = container.first_child();
            } else {
                child = child->next_sibling();
            }
            continue;
        }
        // With no children left, the walk ends once it is back at root. Otherwise the container's
        // next sibling must be read before container becomes its parent, or the walk would jump to
        // the parent's sibling.
        if (container == root) return {};
        child = container.next_sibling();
        container = *container.parent();
        --level;
    }
}

xml::XmlParseOptions bounded_parsing_options(std::uint32_t node_limit) noexcept {
    xml::XmlParseOptions options;
    // Only the node cap changes; every other option keeps the default of XmlParseOptions.
    options.nodes_limit = node_limit;
    return options;
}

}  // namespace karvel::xml_safety
