// The RDF/XML rules an XMP packet must follow before any value is read: which
// elements stand where, which attributes each kind of element may carry, no
// property declared twice in one place, rdf:li and rdf:value only where they
// belong, and no colliding qualifiers.
//
// The first violated rule ends the check with its own message; there is no
// recovery and no list of findings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "karvel/platform/result.hpp"
#include "karvel/platform/xml/xml_tree.hpp"

namespace karvel {

// What an RDF node stands for: the package of top-level properties, a
// structure, an array.
enum class RdfCompoundKind : std::uint8_t { Schema, Struct, Array };

// A declared name: namespace URI and local name. Both view the parsed tree
// (or a constant URI), which outlives every state.
using RdfName = std::pair<std::string_view, std::string_view>;

// The names declared at one node of the descent.
struct RdfNodeState {
    RdfNodeState() = default;
    explicit RdfNodeState(RdfCompoundKind node_kind) : kind(node_kind) {}

    // Records a property (a struct field, a top-level property) under its
    // normalised namespace. rdf:li is accepted only in an array and is never
    // recorded; rdf:value only in a struct. Gives whether the name is rdf:value.
    Result<bool, std::string> add_child(std::optional<std::string_view> namespace_uri,
                                        std::string_view local_name);
    // Records a qualifier of this node's value, namespace as written.
    Result<void, std::string> add_qualifier(std::string_view namespace_uri,
                                            std::string_view local_name);
    // With an rdf:value property, its qualifiers and the fields beside it
    // become qualifiers of the value; none may collide.
    Result<void, std::string> fixup_qualified_value();

    std::set<RdfName> children;
    std::set<RdfName> qualifiers;
    // The state of this node's rdf:value property, kept until the node's own
    // fixup has run.
    std::unique_ptr<RdfNodeState> value_child;
    // None for a plain literal, or an empty property that is not a struct.
    std::optional<RdfCompoundKind> kind;
};

// Checks the node elements under `rdf` (the rdf:RDF element) and everything
// below them. The walk keeps its own stack; its depth is that of the tree.
Result<void, std::string> validate_rdf_syntax(xml::XmlNode rdf);

// Every character is one of U+0009-U+000D, U+001C-U+001F, U+0020, U+1680,
// U+2000-U+2006, U+2008-U+200A, U+2028, U+2029, U+205F, U+3000; the no-break
// spaces U+00A0, U+2007 and U+202F are not white space. The empty text is.
bool java_text_is_whitespace(std::string_view text) noexcept;

}  // namespace karvel
