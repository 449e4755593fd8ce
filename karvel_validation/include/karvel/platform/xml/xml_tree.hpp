// A non-validating XML 1.0 parser with namespaces, built for untrusted text.
//
// One pass with an explicit stack. There is no DTD support: a document type
// declaration fails the parse, and only the five predefined entities and
// character references are known. A CDATA section joins the neighbouring text
// into one text node; whitespace-only text is kept. Every node records its
// byte range in the source. The node count is bounded while parsing, so a
// flood of markup costs no more than the limit allows; beyond the nodes, only
// attributes and texts that decoding changed take space of their own.
//
// The text is UTF-8 (other bytes fail the parse) of less than 4 GiB. The tree
// refers to it: the text must outlive the tree, and the tree must not move
// while node or attribute handles into it are in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/result.hpp"

namespace karvel::xml {

inline constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/";

inline constexpr std::uint32_t DEFAULT_XML_NODE_LIMIT = 100000;

struct XmlParseOptions {
    // The most nodes a tree may hold: the root, elements, texts, comments and
    // processing instructions all count; attributes do not.
    std::uint32_t nodes_limit = DEFAULT_XML_NODE_LIMIT;
};

// Why a text could not be parsed; positions in it are written row:column,
// the row counting line feeds and the column counting code points.
struct XmlParseError {
    std::string message;
};

enum class XmlNodeKind : std::uint8_t { Root, Element, Text, Comment, ProcessingInstruction };

// Byte offsets into the source text, end exclusive.
struct XmlRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const XmlRange&, const XmlRange&) = default;
};

class XmlNode;
class XmlAttribute;
class XmlAttributes;
class XmlChildren;

class XmlTree {
public:
    static Result<XmlTree, XmlParseError> parse(std::string_view text,
                                                const XmlParseOptions& options = {});

    XmlNode root() const noexcept;
    std::string_view source() const noexcept { return source_; }
    std::size_t node_count() const noexcept { return nodes_.size(); }

private:
    friend class XmlNode;
    friend class XmlAttribute;
    friend class XmlAttributes;
    friend class XmlChildren;
    friend class XmlParser;

    XmlTree() = default;

    static constexpr std::uint32_t NONE = 0xFFFFFFFF;
    // A text held in the source (not owned) or in `owned_` (decoding changed it).
    static constexpr std::uint8_t OWNED = 1;

    struct NodeRecord {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t parent;
        std::uint32_t first_child;
        std::uint32_t next_sibling;
        std::uint32_t namespace_index;  // elements; NONE without a namespace
        // Elements: the qualified name as written starts after "<"; a
        // processing instruction's target starts after "<?".
        std::uint32_t name_length;
        std::uint32_t prefix_length;    // elements; 0 without a prefix
        // Elements: their attributes. Texts, comments, processing instructions: the text.
        std::uint32_t first;
        std::uint32_t count;
        XmlNodeKind kind;
        std::uint8_t flags;
    };

    struct AttributeRecord {
        std::uint32_t name_begin;
        std::uint32_t name_length;
        std::uint32_t prefix_length;  // 0 without a prefix
        std::uint32_t namespace_index;
        std::uint32_t value_offset;
        std::uint32_t value_length;
        std::uint8_t flags;
    };

    std::string_view text_of(std::uint32_t offset, std::uint32_t length,
                             std::uint8_t flags) const noexcept {
        const char* base = (flags & OWNED) ? owned_.data() : source_.data();
        return {base + offset, length};
    }

    std::string_view source_;
    std::vector<NodeRecord> nodes_;
    std::vector<AttributeRecord> attributes_;
    std::string owned_;
    // Every distinct namespace URI once; a deque keeps them in place as it grows.
    std::deque<std::string> namespaces_;
};

// One attribute of an element. Namespace declarations are not attributes.
class XmlAttribute {
public:
    std::optional<std::string_view> namespace_uri() const noexcept;
    std::string_view local_name() const noexcept;
    // The prefix as written; empty without one.
    std::string_view prefix() const noexcept;
    std::string_view qualified_name() const noexcept;
    XmlRange qualified_name_range() const noexcept;
    // The value with references replaced and white space normalised.
    std::string_view value() const noexcept;
    // In the namespace `namespace_uri` (none: in no namespace) with that local name.
    bool is(std::optional<std::string_view> namespace_uri,
            std::string_view local_name) const noexcept;

    friend bool operator==(const XmlAttribute& a, const XmlAttribute& b) noexcept {
        return a.tree_ == b.tree_ && a.index_ == b.index_;
    }

private:
    friend class XmlAttributes;
    friend class XmlNode;
    XmlAttribute(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    const XmlTree::AttributeRecord& record() const noexcept { return tree_->attributes_[index_]; }

    const XmlTree* tree_;
    std::uint32_t index_;
};

// The attributes of an element in document order.
class XmlAttributes {
public:
    class iterator {
    public:
        using value_type = XmlAttribute;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        iterator() = default;
        XmlAttribute operator*() const noexcept { return XmlAttribute(tree_, index_); }
        iterator& operator++() noexcept { ++index_; return *this; }
        iterator operator++(int) noexcept { iterator old = *this; ++index_; return old; }
        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        friend class XmlAttributes;
        iterator(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
        const XmlTree* tree_ = nullptr;
        std::uint32_t index_ = 0;
    };

    iterator begin() const noexcept { return {tree_, first_}; }
    iterator end() const noexcept { return {tree_, first_ + count_}; }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // `i` below size().
    XmlAttribute operator[](std::size_t i) const noexcept {
        return XmlAttribute(tree_, first_ + static_cast<std::uint32_t>(i));
    }

private:
    friend class XmlNode;
    XmlAttributes(const XmlTree* tree, std::uint32_t first, std::uint32_t count)
        : tree_(tree), first_(first), count_(count) {}
    const XmlTree* tree_;
    std::uint32_t first_;
    std::uint32_t count_;
};

class XmlNode {
public:
    XmlNodeKind kind() const noexcept { return record().kind; }
    bool is_element() const noexcept { return kind() == XmlNodeKind::Element; }
    bool is_text() const noexcept { return kind() == XmlNodeKind::Text; }

    // Elements: the namespace (none when the element has none; an empty
    // default namespace gives the empty URI), the names as written.
    std::optional<std::string_view> namespace_uri() const noexcept;
    std::string_view local_name() const noexcept;
    std::string_view prefix() const noexcept;
    std::string_view qualified_name() const noexcept;
    // An element in the namespace `namespace_uri` (none: in no namespace) with that local name.
    bool is(std::optional<std::string_view> namespace_uri,
            std::string_view local_name) const noexcept;

    XmlAttributes attributes() const noexcept;
    std::optional<XmlAttribute> attribute(std::optional<std::string_view> namespace_uri,
                                          std::string_view local_name) const noexcept;

    // A text node's text, a comment's content, an element's first child's
    // text when that child is a text node; none otherwise.
    std::optional<std::string_view> text() const noexcept;
    // Processing instructions: the target, and the text after it and its white space.
    std::string_view pi_target() const noexcept;
    std::string_view pi_value() const noexcept;

    std::optional<XmlNode> parent() const noexcept { return link(record().parent); }
    std::optional<XmlNode> first_child() const noexcept { return link(record().first_child); }
    std::optional<XmlNode> next_sibling() const noexcept { return link(record().next_sibling); }
    XmlChildren children() const noexcept;

    // From the first byte of the node to the end of its last: an element runs
    // from its "<" to the end of its end tag or "/>"; the root covers the text.
    XmlRange range() const noexcept { return {record().begin, record().end}; }
    // The bytes of that range.
    std::string_view source_text() const noexcept {
        return tree_->source_.substr(record().begin, record().end - record().begin);
    }

    friend bool operator==(const XmlNode& a, const XmlNode& b) noexcept {
        return a.tree_ == b.tree_ && a.index_ == b.index_;
    }

private:
    friend class XmlTree;
    friend class XmlChildren;
    XmlNode(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    const XmlTree::NodeRecord& record() const noexcept { return tree_->nodes_[index_]; }
    std::optional<XmlNode> link(std::uint32_t index) const noexcept {
        if (index == XmlTree::NONE) return std::nullopt;
        return XmlNode(tree_, index);
    }

    const XmlTree* tree_;
    std::uint32_t index_;
};

// The children of a node in document order.
class XmlChildren {
public:
    class iterator {
    public:
        using value_type = XmlNode;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        iterator() = default;
        XmlNode operator*() const noexcept { return XmlNode(tree_, index_); }
        iterator& operator++() noexcept {
            index_ = tree_->nodes_[index_].next_sibling;
            return *this;
        }
        iterator operator++(int) noexcept { iterator old = *this; ++*this; return old; }
        friend bool operator==(const iterator& a, const iterator& b) noexcept {
            return a.index_ == b.index_;
        }

    private:
        friend class XmlChildren;
        iterator(const XmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
        const XmlTree* tree_ = nullptr;
        std::uint32_t index_ = XmlTree::NONE;
    };

    iterator begin() const noexcept { return {tree_, first_}; }
    iterator end() const noexcept { return {tree_, XmlTree::NONE}; }
    bool empty() const noexcept { return first_ == XmlTree::NONE; }

private:
    friend class XmlNode;
    XmlChildren(const XmlTree* tree, std::uint32_t first) : tree_(tree), first_(first) {}
    const XmlTree* tree_;
    std::uint32_t first_;
};

inline XmlNode XmlTree::root() const noexcept { return XmlNode(this, 0); }

inline XmlChildren XmlNode::children() const noexcept {
    return XmlChildren(tree_, record().first_child);
}

}  // namespace karvel::xml
