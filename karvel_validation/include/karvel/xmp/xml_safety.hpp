// The guards around every parse of XML taken from a PDF: a scan of the raw
// text before parsing, the parser's options, and a depth check of the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/platform/result.hpp"
#include "karvel/platform/xml/xml_tree.hpp"

namespace karvel::xml_safety {

// The bounds both XML callers (XMP metadata, XFA forms) use.
inline constexpr std::uint32_t MAX_XML_DEPTH = 128;
inline constexpr std::uint32_t MAX_XML_NODES = 100000;

// One forward pass over the raw text: refuses any "<!" construct other than
// a comment or a CDATA section, a comment, CDATA section, processing
// instruction or tag that never closes, and elements nested deeper than
// `max_depth` (the outermost element is level 1). End tags are not matched
// against start tags; they only lower the depth.
Result<void, std::string> preflight_xml_depth(std::string_view text, std::uint32_t max_depth);

// The position of the '>' that ends the tag whose '<' stands at `open`: the
// first one outside a single- or double-quoted run. None when the text ends
// before it.
std::optional<std::size_t> xml_tag_end(std::string_view text, std::size_t open) noexcept;

// Refuses a tree whose elements nest deeper than `max_depth`; texts, comments
// and processing instructions do not count as a level.
Result<void, std::string> validate_xml_depth(const xml::XmlTree& tree, std::uint32_t max_depth);

// The parser options for untrusted text: DTDs refused (the parser knows none)
// and at most `node_limit` nodes.
xml::XmlParseOptions bounded_parsing_options(std::uint32_t node_limit) noexcept;

}  // namespace karvel::xml_safety
