/*
 * Parses a UTF-8 XML text into a flat tree whose nodes link to parent, first child and next
 * sibling by 32-bit index, and provides read-only accessors over that tree. XmlParser reads the
 * text once with a single cursor. It appends node and attribute records while a stack of open
 * elements tracks nesting and a chain of prefix bindings tracks namespace scope. Texts that need
 * no reference or line-end decoding are kept as offsets into the source, and decoded ones go into
 * the tree's owned string with a flag. DTDs are refused. The XmlNode and XmlAttribute methods read
 * names from the source and texts through those offsets.
 */
#include "karvel/platform/xml/xml_tree.hpp"

#include "karvel/platform/unicode.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace karvel::xml {
namespace {

// Sentinel for a missing index or offset. parse_document refuses texts of NONE bytes or more, so
// every source offset stays below it.
constexpr std::uint32_t NONE = 0xFFFFFFFF;
// Cap on distinct namespace URIs in one tree, counting the built-in xml namespace at index 0.
constexpr std::size_t MAX_NAMESPACES = 65536;
// UTF-8 byte order mark, skipped only at offset 0.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

bool is_space(unsigned char b) noexcept {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

// Tab, LF, CR and the listed ranges. Surrogates and U+FFFE/U+FFFF are excluded. Used to vet the
// targets of character references.
bool is_xml_char(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// ASCII takes a fast path. The colon counts as a start character here; parse_qname applies the
// qualified-name rules separately.
bool is_name_start(char32_t c) noexcept {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds digits, '-', '.', U+00B7 and two combining ranges to the start characters.
bool is_name_char(char32_t c) noexcept {
    if (is_name_start(c)) return true;
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The length of a UTF-8 sequence from its lead byte; the text is valid UTF-8.
std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Offset of the first byte that does not belong to a well-formed UTF-8
// sequence, or the size of the text when there is none.
std::size_t invalid_utf8_offset(std::string_view text) noexcept {
    // ASCII bytes are skipped without decoding, and any other byte must begin a whole valid
    // sequence. For example, "a\xC3" yields 1.
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8(text.substr(i));
        if (!step.valid) return i;
        i += step.length;
    }
    return i;
}

// A character as a message shows it in quotes: control characters escaped,
// everything else as itself.
std::string quoted_char(char32_t c) {
    std::string out = "'";
    switch (c) {
        case 0: out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) {
                static constexpr char HEX[] = "0123456789abcdef";
                std::string digits;
                // Each nibble is inserted at the front, so the most significant digit comes first.
                // c is nonzero here because 0 was handled above.
                for (char32_t v = c; v != 0; v >>= 4) digits.insert(digits.begin(), HEX[v & 0xF]);
                out += "\\u{" + digits + "}";
            } else {
                append_utf8(out, c);
            }
    }
    out += "'";
    return out;
}

// Row and column of a byte offset: rows count line feeds, columns code points.
std::string text_position(std::string_view text, std::size_t offset) {
    // Clamped, so an offset past the end reports the position just after the last byte.
    offset = std::min(offset, text.size());
    std::size_t row = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++row;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return std::to_string(row) + ":" + std::to_string(column);
}

// Chooses which replacements decode performs on a range of the source.
enum class DecodeMode {
    Text,       // references replaced, line ends normalised to LF
    Attribute,  // references replaced, line ends and tabs become spaces
    Markup,     // comments, CDATA, processing instructions: line ends only
};

// begin is the byte offset of the name in the source and length covers the whole name. The local
// part starts prefix_length + 1 bytes after begin.
struct QName {
    std::uint32_t begin;
    std::uint32_t length;
    std::uint32_t prefix_length;  // 0 without a prefix
};

// last_child lets add_node append a child in constant time. bindings_begin is the size of
// bindings_ before this element's declarations, so closing the element pops exactly those.
struct OpenElement {
    std::uint32_t node;
    std::uint32_t last_child;
    std::uint32_t bindings_begin;
};

// Bindings of one prefix form a chain through shadowed, from the innermost back to the outermost.
struct Binding {
    std::string_view prefix;
    std::uint32_t namespace_index;
    std::uint32_t shadowed;  // the binding of the same prefix it hides, or NONE
};

using Error = XmlParseError;
using Status = Result<void, XmlParseError>;

}  // namespace

// Builds one tree; lives for one call of XmlTree::parse.
class XmlParser {
public:
    // The tree records the source text; element names, attribute names and unowned texts are
    // offsets into it.
    XmlParser(std::string_view text, const XmlParseOptions& options)
        : s_(text), n_(text.size()), options_(options) {
        tree_.source_ = text;
    }

    // On failure the partly built tree is dropped with the parser. On success it is moved out, so
    // the parser no longer holds it.
    Result<XmlTree, XmlParseError> run() {
        Status status = parse_document();
        if (!status) return fail(std::move(status).error());
        return std::move(tree_);
    }

private:
    using NodeRecord = XmlTree::NodeRecord;
    using AttributeRecord = XmlTree::AttributeRecord;

    // How a start tag ended: with ">", with "/>", or with the end of the text.
    enum class TagEnd { Open, Empty, Unterminated };

    // No bounds check; every caller keeps i below n_, or relies on the text being valid UTF-8 when
    // it reads the bytes after a lead byte.
    unsigned char at(std::size_t i) const noexcept { return static_cast<unsigned char>(s_[i]); }
    bool at_end() const noexcept { return pos_ >= n_; }
    bool starts_with(std::string_view prefix) const noexcept {
        return s_.substr(pos_, prefix.size()) == prefix;
    }
    // Returns whether any whitespace was consumed; callers use this to demand separation between
    // items.
    bool skip_spaces() noexcept {
        const std::size_t start = pos_;
        while (pos_ < n_ && is_space(at(pos_))) ++pos_;
        return pos_ != start;
    }
    // Decodes the whole sequence starting at i, so i must be a lead byte.
    char32_t code_point_at(std::size_t i) const noexcept {
        return decode_utf8(s_.substr(i)).code_point;
    }

    // --- errors -------------------------------------------------------------

    std::string position(std::size_t offset) const { return text_position(s_, offset); }
    Error error(std::string message) const { return Error{std::move(message)}; }
    // The message is before + "row:column" + after.
    Error error_at(std::string_view before, std::size_t offset, std::string_view after = {}) const {
        std::string message(before);
        message += position(offset);
        message += after;
        return Error{std::move(message)};
    }
    Error invalid_name(std::size_t offset) const {
        return error_at("invalid name token at ", offset);
    }
    Error end_of_stream() const { return error("unexpected end of stream"); }
    // "expected <what> not '<found>'" for the byte at the current position.
    Error expected_not(std::string_view what) const {
        std::string message = "expected ";
        message += what;
        message += " not ";
        // Callers check at_end before this, since at does not check bounds.
        message += quoted_char(at(pos_));
        message += " at ";
        return error_at(message, pos_);
    }
    Error expected_char(char wanted) const {
        return expected_not(std::string("'") + wanted + "'");
    }
    Error expected_string(std::string_view wanted) const {
        return error_at("expected '" + std::string(wanted) + "' at ", pos_);
    }

    // The character at `i` is allowed in XML text; fails with its position otherwise.
    Result<std::size_t, Error> char_length(std::size_t i) const {
        // The ASCII controls other than tab, LF and CR are refused here.
        const unsigned char b = at(i);
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
                return fail(error_at("a non-XML character " + quoted_char(b) + " found at ", i));
            }
            return std::size_t{1};
        }
        const std::size_t len = sequence_length(b);
        // The whole text is already checked as UTF-8, so multibyte sequences only need this test:
        // EF BF BE and EF BF BF encode U+FFFE and U+FFFF, which are refused.
        if (b == 0xEF && at(i + 1) == 0xBF && (at(i + 2) == 0xBE || at(i + 2) == 0xBF)) {
            return fail(error_at(
                "a non-XML character " + quoted_char(code_point_at(i)) + " found at ", i));
        }
        return len;
    }

    // Advances to the first occurrence of `terminator` (left unconsumed),
    // checking every character on the way; false when the text ends first.
    Result<bool, Error> scan_to(std::string_view terminator) {
        // The first byte is compared before the whole terminator, so a substring comparison
        // happens only at candidate positions.
        const unsigned char first = static_cast<unsigned char>(terminator[0]);
        while (pos_ < n_) {
            const unsigned char b = at(pos_);
            if (b == first && starts_with(terminator)) return true;
            // Printable ASCII needs no character check.
            if (b >= 0x20 && b < 0x80) {
                ++pos_;
                continue;
            }
            KARVEL_TRY_ASSIGN(const std::size_t len, char_length(pos_));
            pos_ += len;
        }
        return false;
    }

    // As scan_to, failing with "expected '<terminator>'" at the end of the text.
    Status scan_past(std::string_view terminator) {
        KARVEL_TRY_ASSIGN(const bool found, scan_to(terminator));
        if (!found) return fail(expected_string(terminator));
        return {};
    }

    // --- names --------------------------------------------------------------

    // A Name (colons allowed) from `i`, not beyond `limit`: its end, or `i` when none starts there.
    std::size_t name_end(std::size_t i, std::size_t limit) const noexcept {
        std::size_t p = i;
        while (p < limit) {
            const unsigned char b = at(p);
            const std::size_t len = sequence_length(b);
            // Stops before a sequence that would cross limit, so a name never extends past the end
            // of an entity reference.
            if (p + len > limit) break;
            const char32_t c = b < 0x80 ? b : code_point_at(p);
            if (p == i ? !is_name_start(c) : !is_name_char(c)) break;
            p += len;
        }
        return p;
    }

    bool name_starts_well(std::size_t i, std::size_t end) const noexcept {
        // i < end rejects an empty part, and excluding ':' keeps a colon from starting a prefix or
        // local part.
        return i < end && is_name_start(code_point_at(i)) && at(i) != ':';
    }

    // A qualified name at the current position: at most one colon, with a
    // non-empty prefix and local part on either side.
    Result<QName, Error> parse_qname() {
        const std::size_t start = pos_;
        std::size_t colon = NONE;
        while (pos_ < n_) {
            const unsigned char b = at(pos_);
            // Colons are taken here before is_name_char, which would accept them, so a second
            // colon is caught. "a:b" gives prefix_length 1, while "a:b:c", ":a", "a:" and "1a"
            // fail.
            if (b == ':') {
                if (colon != NONE) return fail(invalid_name(start));
                colon = pos_++;
                continue;
            }
            const char32_t c = b < 0x80 ? b : code_point_at(pos_);
            if (!is_name_char(c)) break;
            pos_ += sequence_length(b);
        }
        const std::size_t local = colon == NONE ? start : colon + 1;
        if (!name_starts_well(local, pos_)) return fail(invalid_name(start));
        if (colon != NONE && !name_starts_well(start, colon)) return fail(invalid_name(start));
        return QName{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos_ - start),
                     colon == NONE ? 0u : static_cast<std::uint32_t>(colon - start)};
    }

    std::string_view view(std::size_t begin, std::size_t length) const noexcept {
        return s_.substr(begin, length);
    }
    std::string_view prefix_of(const QName& q) const noexcept {
        return view(q.begin, q.prefix_length);
    }
    std::string_view local_of(const QName& q) const noexcept {
        // Skips the prefix and its colon. For "ns:item", prefix_length is 2, skip is 3 and the
        // local part is "item".
        const std::uint32_t skip = q.prefix_length == 0 ? 0 : q.prefix_length + 1;
        return view(q.begin + skip, q.length - skip);
    }

    // --- nodes --------------------------------------------------------------

    Result<std::uint32_t, Error> add_node(XmlNodeKind kind, std::size_t begin, std::size_t end) {
        // The limit is checked before adding, so a tree holds at most nodes_limit records, the
        // root included.
        if (tree_.nodes_.size() >= options_.nodes_limit) return fail(error("nodes limit reached"));
        const auto index = static_cast<std::uint32_t>(tree_.nodes_.size());
        NodeRecord record{};
        record.begin = static_cast<std::uint32_t>(begin);
        record.end = static_cast<std::uint32_t>(end);
        record.parent = NONE;
        record.first_child = NONE;
        record.next_sibling = NONE;
        record.namespace_index = NONE;
        record.kind = kind;
        tree_.nodes_.push_back(record);
        // Only the root is added while open_ is empty, so it alone has parent NONE. Comments and
        // PIs around the root element become children of node 0.
        if (!open_.empty()) {
            OpenElement& parent = open_.back();
            tree_.nodes_[index].parent = parent.node;
            // last_child NONE means the parent has no children yet, so the new node becomes its
            // first child.
            if (parent.last_child == NONE) {
                tree_.nodes_[parent.node].first_child = index;
            } else {
                tree_.nodes_[parent.last_child].next_sibling = index;
            }
            parent.last_child = index;
        }
        return index;
    }

    // Appends the decoded form of source[begin, end) to `out`.
    Status decode(std::size_t begin, std::size_t end, DecodeMode mode, std::string& out) {
        // run marks the first byte not yet copied. Unchanged stretches are appended in one call,
        // and only replaced characters break them.
        std::size_t run = begin;
        std::size_t i = begin;
        while (i < end) {
            const unsigned char b = at(i);
            // Markup mode leaves '&' literal, as comments, CDATA and PI values require.
            if (b == '&' && mode != DecodeMode::Markup) {
                out.append(s_.data() + run, i - run);
                KARVEL_TRY_ASSIGN(i, append_reference(i, end, out));
                run = i;
            } else if (b == '\r') {
                out.append(s_.data() + run, i - run);
                out.push_back(mode == DecodeMode::Attribute ? ' ' : '\n');
                // A CR LF pair becomes a single character, and so does a lone CR. "a\r\nb" becomes
                // "a\nb" in Text mode and "a b" in Attribute mode.
                i += (i + 1 < end && at(i + 1) == '\n') ? 2 : 1;
                run = i;
            } else if (mode == DecodeMode::Attribute && (b == '\n' || b == '\t')) {
                out.append(s_.data() + run, i - run);
                out.push_back(' ');
                run = ++i;
            } else {
                ++i;
            }
        }
        // Appends the stretch after the last replacement, or the whole range when nothing was
        // replaced.
        out.append(s_.data() + run, end - run);
        return {};
    }

    // The reference starting with the '&' at `amp`, appended to `out`; the
    // position after its ';'.
    Result<std::size_t, Error> append_reference(std::size_t amp, std::size_t end,
                                                std::string& out) {
        // Every malformed case reports the position of the '&'.
        auto malformed = [&] { return error_at("malformed entity reference at ", amp); };
        std::size_t p = amp + 1;
        if (p < end && at(p) == '#') {
            ++p;
            // Only a lowercase 'x' introduces a hexadecimal reference.
            const bool hex = p < end && at(p) == 'x';
            if (hex) ++p;
            const std::size_t digits = p;
            std::uint64_t value = 0;
            bool overflow = false;
            for (; p < end; ++p) {
                const unsigned char d = at(p);
                unsigned digit;
                if (d >= '0' && d <= '9') {
                    digit = d - '0';
                } else if (hex && d >= 'a' && d <= 'f') {
                    digit = d - 'a' + 10;
                } else if (hex && d >= 'A' && d <= 'F') {
                    digit = d - 'A' + 10;
                } else {
                    break;
                }
                // Accumulation stops once the value exceeds 0xFFFFFFFF, but digits are still
                // consumed so the ';' check sees where they end. At most 0xFFFFFFFF * 16 + 15 is
                // ever computed, which fits in 64 bits.
                if (!overflow) {
                    value = value * (hex ? 16 : 10) + digit;
                    overflow = value > 0xFFFFFFFFu;
                }
            }
            // Needs at least one digit followed by ';' inside the range. "&#;", "&#x41" and
            // "&#12a;" fail.
            if (p == digits || overflow || p >= end || at(p) != ';') return fail(malformed());
            // A number that names no Unicode scalar value reads as U+FFFD.
            char32_t c = static_cast<char32_t>(value);
            // "&#xD800;" and "&#x110000;" both become U+FFFD. "&#0;" and "&#xFFFE;" fail at the
            // next check.
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
            if (!is_xml_char(c)) return fail(malformed());
            append_utf8(out, c);
            return p + 1;
        }
        // The name may contain colons here, but only the five predefined names are accepted.
        // "&amp;" appends '&' and returns the offset just past ';'.
        const std::size_t name_stop = name_end(p, end);
        if (name_stop == p || name_stop >= end || at(name_stop) != ';') return fail(malformed());
        const std::string_view name = view(p, name_stop - p);
        char c;
        // No other entity can exist, because documents with a DTD are refused.
        if (name == "lt") c = '<';
        else if (name == "gt") c = '>';
        else if (name == "amp") c = '&';
        else if (name == "apos") c = '\'';
        else if (name == "quot") c = '"';
        else return fail(error_at("unknown entity reference '" + std::string(name) + "' at ", amp));
        out.push_back(c);
        return name_stop + 1;
    }

    // A text's location: in the source, or in the tree's owned texts.
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint8_t flags;
    };

    // Without decoding, the source range itself is returned and nothing is copied. Otherwise the
    // decoded text is appended to owned_ and its offset and length there are returned.
    Result<Span, Error> store_text(std::size_t begin, std::size_t end, DecodeMode mode,
                                   bool needs_decoding) {
        if (!needs_decoding) {
            return Span{static_cast<std::uint32_t>(begin),
                        static_cast<std::uint32_t>(end - begin), 0};
        }
        std::string& owned = tree_.owned_;
        const std::size_t offset = owned.size();
        KARVEL_TRY(decode(begin, end, mode, owned));
        return Span{static_cast<std::uint32_t>(offset),
                    static_cast<std::uint32_t>(owned.size() - offset), XmlTree::OWNED};
    }

    // For text, comment and PI nodes, first, count and flags locate the text. Elements use first
    // and count for their attribute range instead.
    void attach_text(std::uint32_t index, const Span& span) noexcept {
        NodeRecord& node = tree_.nodes_[index];
        node.first = span.offset;
        node.count = span.length;
        node.flags = span.flags;
    }

    // Adds a piece of character data (text or CDATA) to the current element:
    // it joins a text node that is the element's last child, or starts one.
    Status add_character_data(std::size_t begin, std::size_t end, std::size_t node_begin,
                              std::size_t node_end, DecodeMode mode, bool needs_decoding) {
        // open_ always holds an element here, because character data is parsed only inside
        // parse_root_element's loop.
        const std::uint32_t last = open_.back().last_child;
        if (last != NONE && tree_.nodes_[last].kind == XmlNodeKind::Text) {
            std::string& owned = tree_.owned_;
            NodeRecord& node = tree_.nodes_[last];
            // A source-backed text is first copied to the end of owned_, so its bytes and the new
            // piece end up adjacent.
            if (!(node.flags & XmlTree::OWNED)) {
                // Nothing else is written to the owned texts while a text is
                // being joined, so the joined text stays contiguous at the end.
                const std::size_t offset = owned.size();
                owned.append(s_.data() + node.first, node.count);
                node.first = static_cast<std::uint32_t>(offset);
                node.flags |= XmlTree::OWNED;
            }
            const std::size_t before = owned.size();
            if (needs_decoding) {
                KARVEL_TRY(decode(begin, end, mode, owned));
            } else {
                owned.append(s_.data() + begin, end - begin);
            }
            // count grows by the bytes just appended. "a<![CDATA[b]]>c" becomes one Text node
            // "abc".
            tree_.nodes_[last].count += static_cast<std::uint32_t>(owned.size() - before);
            return {};
        }
        // A new Text node spans the markup it came from, which for CDATA is the whole section,
        // while span locates only its content.
        KARVEL_TRY_ASSIGN(const Span span, store_text(begin, end, mode, needs_decoding));
        KARVEL_TRY_ASSIGN(const std::uint32_t index,
                          add_node(XmlNodeKind::Text, node_begin, node_end));
        attach_text(index, span);
        return {};
    }

    // --- document -----------------------------------------------------------

    Status parse_document() {
        // Offsets and lengths are stored as 32-bit values, so a text this large is refused before
        // anything else.
        if (n_ >= NONE) return fail(error("the XML text is larger than 4 GiB"));
        // After this check every multibyte sequence is well formed, which sequence_length,
        // code_point_at and char_length depend on.
        const std::size_t bad = invalid_utf8_offset(s_);
        if (bad != n_) return fail(error_at("unknown token at ", bad));

        // Every node takes at least one byte and texts alternate with markup,
        // so this bounds the node count without reserving for the limit alone.
        tree_.nodes_.reserve(std::min<std::size_t>(options_.nodes_limit, n_ / 5 * 2 + 3));
        // Namespace 0 is the xml namespace. The xml prefix is bound to it with nothing shadowed,
        // so it resolves in every scope.
        tree_.namespaces_.emplace_back(XML_NAMESPACE);
        namespace_ids_.emplace(tree_.namespaces_.back(), 0);
        bindings_.push_back(Binding{"xml", 0, NONE});
        current_binding_.emplace("xml", 0);

        // Node 0 is the document root and spans the whole text.
        KARVEL_TRY(add_node(XmlNodeKind::Root, 0, n_));
        // bindings_begin lies past the xml binding, so that binding is never popped. This entry
        // stays on open_ for the whole parse.
        open_.push_back(OpenElement{0, NONE, static_cast<std::uint32_t>(bindings_.size())});

        if (starts_with(BOM)) pos_ = BOM.size();
        // The name after "<?" must end right after "xml", so "<?xml-stylesheet" is parsed later as
        // a PI rather than as a declaration.
        if (starts_with("<?xml") && name_end(pos_ + 2, n_) == pos_ + 5) {
            KARVEL_TRY(parse_declaration());
        }

        KARVEL_TRY(parse_misc());
        // Only whitespace, comments or PIs were found, so no root element exists.
        if (at_end()) return fail(error("the document does not have a root node"));
        // A DTD is refused outright, whatever it contains.
        if (starts_with("<!DOCTYPE")) return fail(error("XML with DTD detected"));
        if (at(pos_) != '<') return fail(error_at("unknown token at ", pos_));
        KARVEL_TRY(parse_root_element());
        KARVEL_TRY(parse_misc());
        // Anything after the root element and the trailing misc items, such as a second element,
        // fails here.
        if (!at_end()) return fail(error_at("unknown token at ", pos_));
        return {};
    }

    // White space, comments and processing instructions around the root element.
    Status parse_misc() {
        // Repeats until the next item is neither a comment nor a PI; whitespace may separate
        // items.
        for (;;) {
            skip_spaces();
            if (starts_with("<!--")) {
                KARVEL_TRY(parse_comment());
            } else if (starts_with("<?")) {
                KARVEL_TRY(parse_pi());
            } else {
                return {};
            }
        }
    }

    // XMLDecl ::= '<?xml' VersionInfo EncodingDecl? SDDecl? S? '?>'; the values are not judged.
    Status parse_declaration() {
        // Steps over "<?xml", which the caller has already matched.
        pos_ += 5;
        KARVEL_TRY(declaration_spaces());
        // version is required and must come first; encoding and standalone are optional and follow
        // in that order.
        if (!declaration_attribute_is("version")) return fail(expected_string("version"));
        KARVEL_TRY(parse_declaration_attribute());
        KARVEL_TRY(declaration_spaces());
        if (declaration_attribute_is("encoding")) {
            KARVEL_TRY(parse_declaration_attribute());
            KARVEL_TRY(declaration_spaces());
        }
        if (declaration_attribute_is("standalone")) KARVEL_TRY(parse_declaration_attribute());
        skip_spaces();
        if (!starts_with("?>")) return fail(expected_string("?>"));
        pos_ += 2;
        return {};
    }

    bool declaration_attribute_is(std::string_view name) const noexcept {
        // The name must end exactly after name, so "versionx" does not match.
        return starts_with(name) && name_end(pos_, n_) == pos_ + name.size();
    }

    Status declaration_spaces() {
        // Missing whitespace is accepted only before "?>" or at the end of the text; later steps
        // then report what is missing.
        if (skip_spaces() || at_end() || starts_with("?>")) return {};
        return fail(expected_not("a whitespace"));
    }

    Status parse_declaration_attribute() {
        // Consumes the name that declaration_attribute_is has already matched.
        pos_ = name_end(pos_, n_);
        KARVEL_TRY(parse_eq());
        KARVEL_TRY_ASSIGN(const unsigned char quote, parse_quote());
        const char terminator = static_cast<char>(quote);
        // The value is checked only for XML characters up to the matching quote. scan_to leaves
        // the quote, which the next line steps over.
        KARVEL_TRY_ASSIGN(const bool closed, scan_to(std::string_view(&terminator, 1)));
        if (!closed) return fail(end_of_stream());
        ++pos_;
        return {};
    }

    // Whitespace is allowed on both sides of '='.
    Status parse_eq() {
        skip_spaces();
        if (at_end()) return fail(end_of_stream());
        if (at(pos_) != '=') return fail(expected_char('='));
        ++pos_;
        skip_spaces();
        return {};
    }

    Result<unsigned char, Error> parse_quote() {
        if (at_end()) return fail(end_of_stream());
        const unsigned char quote = at(pos_);
        if (quote != '\'' && quote != '"') return fail(expected_not("a quote"));
        ++pos_;
        return quote;
    }

    // Comment ::= '<!--' ((Char - '-') | ('-' (Char - '-')))* '-->'
    Status parse_comment() {
        const std::size_t start = pos_;
        pos_ += 4;
        const std::size_t content = pos_;
        KARVEL_TRY(scan_past("-->"));
        const std::string_view text = view(content, pos_ - content);
        // "--" anywhere, or a trailing '-' as in "<!-- a--->" whose content is " a-", is refused.
        if (text.find("--") != std::string_view::npos || (!text.empty() && text.back() == '-')) {
            return fail(error_at("comment at ", start, " contains '--'"));
        }
        const std::size_t content_end = pos_;
        pos_ += 3;
        KARVEL_TRY_ASSIGN(const Span span,
                          store_text(content, content_end, DecodeMode::Markup,
                                     text.find('\r') != std::string_view::npos));
        KARVEL_TRY_ASSIGN(const std::uint32_t index, add_node(XmlNodeKind::Comment, start, pos_));
        attach_text(index, span);
        return {};
    }

    // PI ::= '<?' PITarget (S (Char* - (Char* '?>' Char*)))? '?>'
    Status parse_pi() {
        const std::size_t start = pos_;
        pos_ += 2;
        const std::size_t target_end = name_end(pos_, n_);
        // A PI needs a target name, and name_end accepts colons in it.
        if (target_end == pos_) return fail(invalid_name(pos_));
        // Only the exact target "xml" is refused, because a declaration is parsed only at the
        // start of the document.
        if (view(pos_, target_end - pos_) == "xml") {
            return fail(error_at("unexpected XML declaration at ", start));
        }
        const auto target_length = static_cast<std::uint32_t>(target_end - pos_);
        pos_ = target_end;
        std::size_t value = pos_;
        // A target directly followed by "?>" gets an empty value at that position.
        if (!starts_with("?>")) {
            if (at_end()) return fail(expected_string("?>"));
            // The target and value must be separated by whitespace. "<?a-b?>" has target "a-b",
            // while "<?a%b?>" fails at '%'.
            if (!skip_spaces()) return fail(expected_not("a whitespace"));
            value = pos_;
            KARVEL_TRY(scan_past("?>"));
        }
        const std::size_t value_end = pos_;
        pos_ += 2;
        const bool has_cr = view(value, value_end - value).find('\r') != std::string_view::npos;
        KARVEL_TRY_ASSIGN(const Span span,
                          store_text(value, value_end, DecodeMode::Markup, has_cr));
        KARVEL_TRY_ASSIGN(const std::uint32_t index,
                          add_node(XmlNodeKind::ProcessingInstruction, start, pos_));
        // pi_target reads the target from begin + 2 with this length.
        tree_.nodes_[index].name_length = target_length;
        attach_text(index, span);
        return {};
    }

    // The root element and everything in it, with an explicit stack of open elements.
    Status parse_root_element() {
        // Text ending inside the root start tag counts as an unclosed root. An empty root element
        // leaves only the document entry on open_, so the loop is skipped.
        KARVEL_TRY_ASSIGN(const TagEnd root, parse_start_tag());
        if (root == TagEnd::Unterminated) {
            return fail(error("the root node was opened but never closed"));
        }
        // open_[0] is the document root, so the loop ends when the root element's end tag pops its
        // entry.
        while (open_.size() > 1) {
            if (at_end()) return fail(error("the root node was opened but never closed"));
            if (at(pos_) != '<') {
                KARVEL_TRY(parse_text());
                continue;
            }
            // The second byte decides the construct. At the end of the text it is 0 and falls
            // through to parse_start_tag, which fails on the empty name.
            const unsigned char next = pos_ + 1 < n_ ? at(pos_ + 1) : 0;
            if (next == '!') {
                if (starts_with("<!--")) {
                    KARVEL_TRY(parse_comment());
                } else if (starts_with("<![CDATA[")) {
                    KARVEL_TRY(parse_cdata());
                } else {
                    return fail(error_at("unknown token at ", pos_));
                }
            } else if (next == '?') {
                KARVEL_TRY(parse_pi());
            } else if (next == '/') {
                KARVEL_TRY(parse_end_tag());
            } else {
                // The result is ignored: Unterminated happens only at the end of the text, which
                // the next iteration reports.
                KARVEL_TRY(parse_start_tag());
            }
        }
        return {};
    }

    Status parse_text() {
        const std::size_t start = pos_;
        bool needs_decoding = false;
        bool cdata_end = false;
        while (pos_ < n_) {
            const unsigned char b = at(pos_);
            if (b == '<') break;
            // '&' and CR force decoding; without them the text stays a slice of the source.
            if (b == '&' || b == '\r') {
                needs_decoding = true;
            } else if (b == '>' && pos_ - start >= 2 && at(pos_ - 1) == ']' &&
                       at(pos_ - 2) == ']') {
                cdata_end = true;
            }
            if (b >= 0x20 && b < 0x80) {
                ++pos_;
                continue;
            }
            KARVEL_TRY_ASSIGN(const std::size_t len, char_length(pos_));
            pos_ += len;
        }
        if (cdata_end) {
            return fail(error_at("']]>' at ", pos_, " is not allowed inside a character data"));
        }
        return add_character_data(start, pos_, start, pos_, DecodeMode::Text, needs_decoding);
    }

    // CDSect ::= '<![CDATA[' CData ']]>'; its text joins the neighbouring text.
    Status parse_cdata() {
        const std::size_t start = pos_;
        // Steps over "<![CDATA[", which is 9 bytes.
        pos_ += 9;
        const std::size_t content = pos_;
        KARVEL_TRY(scan_past("]]>"));
        const std::size_t content_end = pos_;
        pos_ += 3;
        const bool has_cr =
            view(content, content_end - content).find('\r') != std::string_view::npos;
        // Markup mode keeps references literal and normalises only line ends. The node range
        // passed covers the whole section.
        return add_character_data(content, content_end, start, pos_, DecodeMode::Markup, has_cr);
    }

    // '<' QName (S Attribute)* S? ('>' | '/>')
    Result<TagEnd, Error> parse_start_tag() {
        const std::size_t start = pos_;
        ++pos_;
        KARVEL_TRY_ASSIGN(const QName name, parse_qname());
        // An element may not use the reserved xmlns prefix.
        if (prefix_of(name) == "xmlns") {
            return fail(
                error_at("the 'xmlns' prefix is used at ", name.begin, ", but it must not be"));
        }
        // Bindings and attribute records made by this tag start at these indices.
        const auto bindings_begin = static_cast<std::uint32_t>(bindings_.size());
        const auto attributes_begin = static_cast<std::uint32_t>(tree_.attributes_.size());
        bool empty = false;
        for (;;) {
            const bool spaced = skip_spaces();
            // Running out of text inside the tag is returned as a result rather than an error, and
            // the caller decides how to report it.
            if (at_end()) return TagEnd::Unterminated;
            const unsigned char b = at(pos_);
            if (b == '/') {
                ++pos_;
                if (at_end()) return fail(end_of_stream());
                if (at(pos_) != '>') return fail(expected_char('>'));
                ++pos_;
                empty = true;
                break;
            }
            if (b == '>') {
                ++pos_;
                break;
            }
            // Attributes need whitespace before them, so <a b="1"c="2"> fails.
            if (!spaced) return fail(expected_not("a whitespace"));
            KARVEL_TRY(parse_attribute(bindings_begin));
        }

        // Resolution waits until the whole tag is read, so declarations anywhere in it apply to
        // its name and all its attributes. <p:a p:x="1" xmlns:p="u"> resolves.
        KARVEL_TRY(resolve_attributes(attributes_begin));
        std::uint32_t namespace_index = NONE;
        if (name.prefix_length != 0) {
            KARVEL_TRY_ASSIGN(namespace_index, lookup_prefix(prefix_of(name), name.begin));
        } else if (const auto found = current_binding_.find(std::string_view{});
                   found != current_binding_.end()) {
            namespace_index = bindings_[found->second].namespace_index;
        }

        KARVEL_TRY_ASSIGN(const std::uint32_t index,
                          add_node(XmlNodeKind::Element, start, empty ? pos_ : start));
        NodeRecord& node = tree_.nodes_[index];
        node.namespace_index = namespace_index;
        node.name_length = name.length;
        node.prefix_length = name.prefix_length;
        // Namespace declarations are not stored as attributes, so they are not counted here.
        node.first = attributes_begin;
        node.count = static_cast<std::uint32_t>(tree_.attributes_.size()) - attributes_begin;
        if (empty) {
            // An empty element has no children, so its declarations go out of scope at once.
            pop_bindings(bindings_begin);
            return TagEnd::Empty;
        }
        open_.push_back(OpenElement{index, NONE, bindings_begin});
        return TagEnd::Open;
    }

    // Attribute ::= QName Eq AttValue; namespace declarations bind, the rest are kept.
    Status parse_attribute(std::uint32_t bindings_begin) {
        KARVEL_TRY_ASSIGN(const QName name, parse_qname());
        KARVEL_TRY(parse_eq());
        KARVEL_TRY_ASSIGN(const unsigned char quote, parse_quote());
        const std::size_t value = pos_;
        bool needs_decoding = false;
        while (pos_ < n_) {
            const unsigned char b = at(pos_);
            // A '<' ends the scan, and the quote check below then fails.
            if (b == quote || b == '<') break;
            // Tabs and line ends become spaces in attribute values, so they also need decoding.
            if (b == '&' || b == '\r' || b == '\n' || b == '\t') needs_decoding = true;
            if (b >= 0x20 && b < 0x80) {
                ++pos_;
                continue;
            }
            KARVEL_TRY_ASSIGN(const std::size_t len, char_length(pos_));
            pos_ += len;
        }
        if (at_end()) return fail(end_of_stream());
        if (at(pos_) != quote) return fail(expected_char(static_cast<char>(quote)));
        const std::size_t value_end = pos_;
        ++pos_;

        const std::string_view prefix = prefix_of(name);
        const std::string_view local = local_of(name);
        // "xmlns:p" declares prefix p, and a bare "xmlns" declares the default namespace under the
        // empty prefix.
        const bool declares_prefix = prefix == "xmlns";
        const bool declares_default = prefix.empty() && local == "xmlns";
        if (declares_prefix || declares_default) {
            std::string_view uri = view(value, value_end - value);
            // scratch_ is reused for each decoded URI; the view into it is read only inside
            // declare.
            if (needs_decoding) {
                scratch_.clear();
                KARVEL_TRY(decode(value, value_end, DecodeMode::Attribute, scratch_));
                uri = scratch_;
            }
            return declare(declares_prefix ? local : std::string_view{}, uri, name.begin,
                           bindings_begin);
        }

        KARVEL_TRY_ASSIGN(const Span span,
                          store_text(value, value_end, DecodeMode::Attribute, needs_decoding));
        if (tree_.attributes_.size() >= std::numeric_limits<std::uint32_t>::max()) {
            return fail(error("more than 2^32 attributes were parsed"));
        }
        // namespace_index stays NONE until resolve_attributes sets it, and it stays NONE for
        // unprefixed attributes.
        tree_.attributes_.push_back(AttributeRecord{name.begin, name.length, name.prefix_length,
                                                    NONE, span.offset, span.length, span.flags});
        return {};
    }

    Status declare(std::string_view prefix, std::string_view uri, std::size_t at_offset,
                   std::uint32_t bindings_begin) {
        // The xml prefix may be declared only with its own URI, and no other prefix may take that
        // URI.
        if (prefix == "xml") {
            if (uri != XML_NAMESPACE) {
                return fail(error_at("'xml' namespace prefix mapped to wrong URI at ", at_offset));
            }
        } else if (uri == XML_NAMESPACE) {
            return fail(error_at("the 'xml' namespace URI is used for not 'xml' prefix at ",
                                 at_offset));
        }
        if (uri == XMLNS_NAMESPACE) {
            return fail(error_at("the 'xmlns' URI is used at ", at_offset,
                                 ", but it must not be declared"));
        }
        const auto found = current_binding_.find(prefix);
        // A binding at or after bindings_begin was made by this same tag, which makes this a
        // duplicate. A binding from an ancestor is shadowed instead.
        if (found != current_binding_.end() && found->second >= bindings_begin) {
            if (prefix.empty()) {
                return fail(error_at("attribute 'xmlns' at ", at_offset, " is already defined"));
            }
            return fail(error_at("namespace '" + std::string(prefix) + "' at ", at_offset,
                                 " is already defined"));
        }

        std::uint32_t namespace_index;
        // Equal URIs share one index, so namespace equality is an index comparison; same_name
        // relies on this.
        if (const auto known = namespace_ids_.find(uri); known != namespace_ids_.end()) {
            namespace_index = known->second;
        } else {
            if (tree_.namespaces_.size() >= MAX_NAMESPACES) {
                return fail(error("more than 2^16 unique namespaces were parsed"));
            }
            namespace_index = static_cast<std::uint32_t>(tree_.namespaces_.size());
            tree_.namespaces_.emplace_back(uri);
            namespace_ids_.emplace(tree_.namespaces_.back(), namespace_index);
        }

        const auto binding = static_cast<std::uint32_t>(bindings_.size());
        // The new binding remembers the previous innermost one for its prefix. If the root binds a
        // to u1 and a child binds a to u2, closing the child restores u1.
        if (found != current_binding_.end()) {
            bindings_.push_back(Binding{prefix, namespace_index, found->second});
            found->second = binding;
        } else {
            bindings_.push_back(Binding{prefix, namespace_index, NONE});
            current_binding_.emplace(prefix, binding);
        }
        return {};
    }

    // Pops in reverse order, so each prefix returns to its earlier binding. A prefix first bound
    // in this scope is erased.
    void pop_bindings(std::uint32_t bindings_begin) {
        while (bindings_.size() > bindings_begin) {
            const Binding& binding = bindings_.back();
            if (binding.shadowed == NONE) {
                current_binding_.erase(binding.prefix);
            } else {
                current_binding_[binding.prefix] = binding.shadowed;
            }
            bindings_.pop_back();
        }
    }

    Error unknown_prefix(std::string_view prefix, std::size_t at_offset) const {
        return error_at("an unknown namespace prefix '" + std::string(prefix) + "' at ", at_offset);
    }

    Result<std::uint32_t, Error> lookup_prefix(std::string_view prefix,
                                               std::size_t at_offset) const {
        // The xml prefix always resolves, because its binding is never popped.
        const auto found = current_binding_.find(prefix);
        if (found == current_binding_.end()) return fail(unknown_prefix(prefix, at_offset));
        return bindings_[found->second].namespace_index;
    }

    // Gives the element's attributes their namespaces and refuses two with
    // the same namespace and local name; the first error in document order wins.
    Status resolve_attributes(std::uint32_t begin) {
        auto& attributes = tree_.attributes_;
        const auto end = static_cast<std::uint32_t>(attributes.size());
        std::uint32_t unknown = end;
        // Stops at the first unknown prefix. Unprefixed attributes are skipped, since the default
        // namespace does not apply to them.
        for (std::uint32_t i = begin; i < end && unknown == end; ++i) {
            AttributeRecord& attribute = attributes[i];
            if (attribute.prefix_length == 0) continue;
            const auto found = current_binding_.find(prefix_of(attribute_name(attribute)));
            if (found == current_binding_.end()) {
                unknown = i;
            } else {
                attribute.namespace_index = bindings_[found->second].namespace_index;
            }
        }
        // Duplicates are searched only before the unknown attribute, so whichever error comes
        // first in document order is reported.
        const std::uint32_t duplicate = first_duplicate(begin, unknown);
        if (duplicate != NONE) {
            const QName name = attribute_name(attributes[duplicate]);
            return fail(error_at("attribute '" + std::string(local_of(name)) + "' at ",
                                 name.begin, " is already defined"));
        }
        if (unknown != end) {
            const QName name = attribute_name(attributes[unknown]);
            return fail(unknown_prefix(prefix_of(name), name.begin));
        }
        return {};
    }

    static QName attribute_name(const AttributeRecord& attribute) noexcept {
        return {attribute.name_begin, attribute.name_length, attribute.prefix_length};
    }

    bool same_name(const AttributeRecord& a, const AttributeRecord& b) const noexcept {
        // Compares namespace indices, so with a and b both bound to "u", a:x and b:x clash.
        return a.namespace_index == b.namespace_index &&
               local_of(attribute_name(a)) == local_of(attribute_name(b));
    }

    // The first attribute in [begin, end) whose name an earlier one has, or NONE.
    std::uint32_t first_duplicate(std::uint32_t begin, std::uint32_t end) {
        const auto& attributes = tree_.attributes_;
        // Pairwise comparison is quickest for the few attributes elements
        // usually have; many go through an open-addressing table of indices.
        constexpr std::uint32_t FEW = 16;
        // Sixteen or fewer attributes need at most 120 comparisons.
        if (end - begin <= FEW) {
            for (std::uint32_t i = begin + 1; i < end; ++i) {
                for (std::uint32_t j = begin; j < i; ++j) {
                    if (same_name(attributes[i], attributes[j])) return i;
                }
            }
            return NONE;
        }
        // The capacity is a power of two, at least 64 and at least twice the count, so the mask
        // works and the table stays at most half full. 40 attributes give 128 slots.
        std::size_t capacity = 64;
        while (capacity < 2 * std::size_t{end - begin}) capacity *= 2;
        const std::size_t mask = capacity - 1;
        // The slot vector is reused from element to element; it is only refilled here.
        attribute_slots_.assign(capacity, NONE);
        for (std::uint32_t i = begin; i < end; ++i) {
            const AttributeRecord& attribute = attributes[i];
            // The hash mixes the local name with the namespace index, and collisions probe
            // linearly to the next slot.
            std::size_t slot = (std::hash<std::string_view>{}(local_of(attribute_name(attribute))) ^
                                attribute.namespace_index * std::size_t{0x9E3779B97F4A7C15u}) &
                               mask;
            while (attribute_slots_[slot] != NONE) {
                if (same_name(attributes[attribute_slots_[slot]], attribute)) return i;
                slot = (slot + 1) & mask;
            }
            attribute_slots_[slot] = i;
        }
        return NONE;
    }

    // ETag ::= '</' QName S? '>'
    Status parse_end_tag() {
        const std::size_t start = pos_;
        pos_ += 2;
        KARVEL_TRY_ASSIGN(const QName name, parse_qname());
        skip_spaces();
        if (at_end()) return fail(end_of_stream());
        if (at(pos_) != '>') return fail(expected_char('>'));
        ++pos_;

        // The end tag must match the innermost open element by raw qualified name, not by resolved
        // namespace.
        const OpenElement open = open_.back();
        NodeRecord& node = tree_.nodes_[open.node];
        // The element name starts right after its '<'.
        const std::string_view expected = view(node.begin + 1, node.name_length);
        const std::string_view actual = view(name.begin, name.length);
        if (expected != actual) {
            return fail(error_at("expected '" + std::string(expected) + "' tag, not '" +
                                     std::string(actual) + "' at ",
                                 start));
        }
        // The element's end now lies just past the '>' of its end tag.
        node.end = static_cast<std::uint32_t>(pos_);
        // Bindings are popped before the element leaves open_, restoring the scope of the
        // enclosing element.
        pop_bindings(open.bindings_begin);
        open_.pop_back();
        return {};
    }

    // s_ and n_ are the whole source, and pos_ is the single read cursor shared by all parse
    // methods.
    std::string_view s_;
    std::size_t n_;
    std::size_t pos_ = 0;
    // A copy of the options for the parser's lifetime.
    XmlParseOptions options_;
    XmlTree tree_;

    // The stack of open elements; entry 0 is the document root node.
    std::vector<OpenElement> open_;
    // All bindings in scope, in declaration order; scopes are truncated from the back.
    std::vector<Binding> bindings_;
    // The innermost binding of each prefix in scope; the default namespace has the empty prefix.
    std::unordered_map<std::string_view, std::uint32_t> current_binding_;
    // Maps each URI already seen to its index in tree_.namespaces_.
    std::unordered_map<std::string_view, std::uint32_t> namespace_ids_;
    std::vector<std::uint32_t> attribute_slots_;
    std::string scratch_;
};

// Each call builds its own parser, so no state is carried between parses.
Result<XmlTree, XmlParseError> XmlTree::parse(std::string_view text,
                                              const XmlParseOptions& options) {
    return XmlParser(text, options).run();
}

// --- attributes ---------------------------------------------------------------

std::optional<std::string_view> XmlAttribute::namespace_uri() const noexcept {
    const std::uint32_t index = record().namespace_index;
    // NONE marks an unprefixed attribute, which belongs to no namespace.
    if (index == NONE) return std::nullopt;
    return std::string_view(tree_->namespaces_[index]);
}

std::string_view XmlAttribute::qualified_name() const noexcept {
    // Read from the source at the attribute's name offset.
    return tree_->source_.substr(record().name_begin, record().name_length);
}

std::string_view XmlAttribute::prefix() const noexcept {
    return qualified_name().substr(0, record().prefix_length);
}

std::string_view XmlAttribute::local_name() const noexcept {
    const std::uint32_t prefix = record().prefix_length;
    // Skips the prefix and its colon when there is a prefix.
    return qualified_name().substr(prefix == 0 ? 0 : prefix + 1);
}

XmlRange XmlAttribute::qualified_name_range() const noexcept {
    // The end is computed in size_t, so begin + length does not wrap.
    return {record().name_begin, std::size_t{record().name_begin} + record().name_length};
}

std::string_view XmlAttribute::value() const noexcept {
    const auto& r = record();
    // text_of chooses the source or the owned texts from the flags.
    return tree_->text_of(r.value_offset, r.value_length, r.flags);
}

bool XmlAttribute::is(std::optional<std::string_view> namespace_uri,
                      std::string_view local_name) const noexcept {
    // A nullopt namespace_uri matches only attributes in no namespace.
    return this->local_name() == local_name && this->namespace_uri() == namespace_uri;
}

// --- nodes --------------------------------------------------------------------

std::optional<std::string_view> XmlNode::namespace_uri() const noexcept {
    const std::uint32_t index = record().namespace_index;
    // Nodes other than elements never have a namespace.
    if (!is_element() || index == NONE) return std::nullopt;
    return std::string_view(tree_->namespaces_[index]);
}

std::string_view XmlNode::qualified_name() const noexcept {
    if (!is_element()) return {};
    // begin + 1 skips the '<' of the start tag.
    return tree_->source_.substr(record().begin + 1, record().name_length);
}

std::string_view XmlNode::prefix() const noexcept {
    return qualified_name().substr(0, record().prefix_length);
}

std::string_view XmlNode::local_name() const noexcept {
    const std::uint32_t prefix = record().prefix_length;
    return qualified_name().substr(prefix == 0 ? 0 : prefix + 1);
}

bool XmlNode::is(std::optional<std::string_view> namespace_uri,
                 std::string_view local_name) const noexcept {
    return is_element() && this->local_name() == local_name &&
           this->namespace_uri() == namespace_uri;
}

XmlAttributes XmlNode::attributes() const noexcept {
    // Other node kinds use first and count for their text, so they get an empty attribute range.
    if (!is_element()) return XmlAttributes(tree_, 0, 0);
    return XmlAttributes(tree_, record().first, record().count);
}

std::optional<XmlAttribute> XmlNode::attribute(std::optional<std::string_view> namespace_uri,
                                               std::string_view local_name) const noexcept {
    // A linear scan. Parsing refuses two attributes with the same namespace and local name, so at
    // most one matches.
    for (XmlAttribute attribute : attributes()) {
        if (attribute.is(namespace_uri, local_name)) return attribute;
    }
    return std::nullopt;
}

std::optional<std::string_view> XmlNode::text() const noexcept {
    const auto& r = record();
    switch (r.kind) {
        case XmlNodeKind::Text:
        case XmlNodeKind::Comment:
            return tree_->text_of(r.first, r.count, r.flags);
        case XmlNodeKind::Element: {
            // An element's text is its first child's text only when that child is a text node.
            // Because adjacent text and CDATA are merged, "<a>x<![CDATA[y]]><b/>z</a>" gives "xy".
            const std::optional<XmlNode> child = first_child();
            if (child && child->is_text()) return child->text();
            return std::nullopt;
        }
        default:
            // The root, PIs and other kinds have no text here; pi_value gives a PI's text.
            return std::nullopt;
    }
}

std::string_view XmlNode::pi_target() const noexcept {
    if (kind() != XmlNodeKind::ProcessingInstruction) return {};
    // begin + 2 skips "<?".
    return tree_->source_.substr(record().begin + 2, record().name_length);
}

std::string_view XmlNode::pi_value() const noexcept {
    const auto& r = record();
    if (r.kind != XmlNodeKind::ProcessingInstruction) return {};
    return tree_->text_of(r.first, r.count, r.flags);
}

}  // namespace karvel::xml
