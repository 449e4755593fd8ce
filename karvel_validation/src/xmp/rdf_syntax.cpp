/*
 * Checks the RDF/XML structure of an XMP packet without recursion. RdfSyntaxWalk keeps one stack
 * of Level entries, which are sibling lists still being walked, and one stack of RdfNodeState
 * entries, which record the fields and qualifiers already declared in the compound value currently
 * open. Each element of a node-element list is checked as a node element, which pushes a level
 * over its properties. Each property element is classed as parseType Resource, literal, resource
 * or empty, and the compound kinds push a state together with a level. When a level that closes a
 * state runs out, close_level merges any rdf:value qualifiers and pops the state. The first
 * violation ends the walk.
 */
#include "karvel/xmp/rdf_syntax.hpp"

#include <vector>

#include "karvel/platform/quoted_text.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/xmp/packet_properties.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {
namespace {

using xml::XmlAttribute;
using xml::XmlNode;
using xml::XmlNodeKind;
using Check = Result<void, std::string>;

// Wraps the message as the failure value of a Check.
Failure<std::string> violation(std::string_view message) {
    return fail(std::string(message));
}

bool is_xml_lang(const XmlAttribute& attribute) noexcept {
    return attribute.is(xml::XML_NAMESPACE, "lang");
}

// Elements and processing instructions make structure; text and comments do not.
bool is_structural(const XmlNode& node) noexcept {
    return node.is_element() || node.kind() == XmlNodeKind::ProcessingInstruction;
}

// A text node with no value is read as the empty string, which counts as whitespace, so it is
// blank too.
bool is_blank(const XmlNode& node) noexcept {
    return node.kind() == XmlNodeKind::Comment ||
           (node.is_text() && java_text_is_whitespace(node.text().value_or("")));
}

// The RDF containers that make a resource property an array rather than a struct.
bool is_array_container(const XmlNode& node) noexcept {
    return node.is(RDF_NAMESPACE, "Bag") || node.is(RDF_NAMESPACE, "Seq") ||
           node.is(RDF_NAMESPACE, "Alt");
}

// One list of elements being walked: the children of rdf:RDF (node elements),
// or the property elements of a node element or of an rdf:parseType Resource
// property. They declare into the state on top of the state stack.
struct Level {
    // The next sibling to examine; nullopt once the list is exhausted, which makes run close the
    // level.
    std::optional<XmlNode> next;
    // True only for the children of rdf:RDF, where every element must be a node element.
    bool node_element_list;
    // Set for the properties of a top-level description, where the ignored ix-changes property may
    // appear.
    bool properties_are_top_level;
    // The level ends a property that opened the top state: when the list is
    // done, that state gets its fixup and is dropped, or kept as the parent's
    // value child when the property is rdf:value.
    bool closes_state;
    // Whether the property that opened the state is rdf:value, so the finished state is kept on
    // its parent.
    bool is_value;
};

// The descent over the tree, with explicit stacks of lists and states in
// place of recursion.
class RdfSyntaxWalk {
public:
    // The bottom Schema state receives the properties of every top-level description, so the same
    // property declared in two top-level descriptions is reported as a duplicate.
    Check run(XmlNode rdf) {
        states_.emplace_back(RdfCompoundKind::Schema);
        // The root level walks the children of rdf:RDF as node elements and owns no state.
        levels_.push_back({rdf.first_child(), true, false, false, false});
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (!level.next) {
                KARVEL_TRY(close_level());
                continue;
            }
            const XmlNode node = *level.next;
            level.next = node.next_sibling();
            // `level` may move once the checks below push.
            const bool node_element_list = level.node_element_list;
            const bool top_level = level.properties_are_top_level;
            if (is_blank(node)) continue;
            // Non-blank text and processing instructions are not allowed where an element is
            // expected.
            if (!node.is_element()) return violation("expected RDF element");
            if (node_element_list) {
                // Top-level descriptions open no state of their own; their properties declare into
                // the Schema state.
                KARVEL_TRY(validate_node_element(node, true, false, false));
            } else {
                KARVEL_TRY(validate_property_element(node, top_level));
            }
        }
        return {};
    }

private:
    RdfNodeState& parent() noexcept { return states_.back(); }

    // Called only after the value's own state has been popped, or for states that were never
    // pushed, so parent() is the compound that contains the rdf:value property and later merges
    // its qualifiers.
    void keep_as_value_child(RdfNodeState state) {
        parent().value_child = std::make_unique<RdfNodeState>(std::move(state));
    }

    Check close_level() {
        // Copied before pop_back, because the reference from back() dangles once the element is
        // removed.
        const Level done = levels_.back();
        levels_.pop_back();
        if (!done.closes_state) return {};
        // The fixup must run while the state is still on top, before it is moved out and dropped.
        KARVEL_TRY(states_.back().fixup_qualified_value());
        RdfNodeState state = std::move(states_.back());
        states_.pop_back();
        if (done.is_value) keep_as_value_child(std::move(state));
        return {};
    }

    // Checks the element and its attributes against the top state, then
    // queues its property elements.
    Check validate_node_element(XmlNode element, bool top_level, bool closes_state,
                                bool is_value) {
        const RdfTerm node_term = rdf_term(element.namespace_uri(), element.local_name());
        // Names other than rdf:Description that rdf_term maps to a special RDF term are rejected;
        // any other name is a typed node.
        if (node_term != RdfTerm::Description && node_term != RdfTerm::Other) {
            return violation("node element must be rdf:Description or a typed node");
        }
        if (top_level && node_term == RdfTerm::Other) {
            return violation("top-level typed RDF node is not allowed");
        }
        bool identified = false;
        // At most one of rdf:about, rdf:ID and rdf:nodeID may appear; every other attribute must
        // be a property attribute.
        for (const XmlAttribute attribute : element.attributes()) {
            const RdfTerm term = rdf_attribute_term(element, attribute);
            switch (term) {
                case RdfTerm::Id:
                case RdfTerm::About:
                case RdfTerm::NodeId:
                    if (identified) {
                        return violation(
                            "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes");
                    }
                    identified = true;
                    // Every non-empty top-level rdf:about must be the same. For example, an empty
                    // one is ignored, "a" is then recorded, and a later "b" fails.
                    if (top_level && term == RdfTerm::About && !attribute.value().empty()) {
                        if (package_about_ && *package_about_ != attribute.value()) {
                            return violation("mismatched top-level rdf:about values");
                        }
                        package_about_ = attribute.value();
                    }
                    break;
                case RdfTerm::Other:
                    // A property attribute declares a field of the current state, which for a
                    // top-level description is the Schema state.
                    KARVEL_TRY(parent().add_child(attribute.namespace_uri(),
                                                  attribute.local_name()));
                    break;
                default:
                    return violation("invalid RDF node-element attribute");
            }
        }
        // The element's children become a property list. closes_state and is_value carry over from
        // the resource property that pushed the state, if any.
        levels_.push_back({element.first_child(), false, top_level, closes_state, is_value});
        return {};
    }

    Check validate_property_element(XmlNode element, bool is_top_level) {
        // The ignored ix-changes property is skipped only at the top level, so it never reaches
        // add_child there.
        if (is_top_level && is_ignored_ix_changes_property(element)) return {};
        const RdfTerm term = rdf_term(element.namespace_uri(), element.local_name());
        if (term != RdfTerm::Other && term != RdfTerm::Li) {
            return violation("invalid RDF property-element name");
        }
        // With three or more attributes, the property is handled as an empty property without
        // looking at its children.
        if (element.attributes().size() >= 3) return validate_empty_property(element);
        // Only the first attribute other than xml:lang decides the kind, because every branch of
        // the switch returns.
        for (const XmlAttribute attribute : element.attributes()) {
            if (is_xml_lang(attribute)) continue;
            switch (rdf_attribute_term(element, attribute)) {
                case RdfTerm::ParseType: {
                    const std::string_view parse_type = attribute.value();
                    if (parse_type == "Literal") {
                        return violation("rdf:parseType Literal is not allowed in XMP");
                    }
                    if (parse_type == "Resource") return validate_parse_type_resource(element);
                    if (parse_type == "Collection") {
                        return violation("rdf:parseType Collection is not allowed in XMP");
                    }
                    return violation("unsupported rdf:parseType value");
                }
                case RdfTerm::Datatype:
                    return validate_literal_property(element);
                default:
                    return validate_empty_property(element);
            }
        }
        // Without a deciding attribute, the children decide: any element or processing instruction
        // makes a resource property, any other child, even a comment or whitespace, makes a
        // literal, and none makes an empty property.
        bool has_child = false;
        for (const XmlNode child : element.children()) {
            if (is_structural(child)) return validate_resource_property(element);
            has_child = true;
        }
        if (has_child) return validate_literal_property(element);
        return validate_empty_property(element);
    }

    Check validate_resource_property(XmlNode element) {
        // Declared in the enclosing state before the new state is pushed, so duplicates are caught
        // at the right level.
        KARVEL_TRY_ASSIGN(const bool is_value,
                          parent().add_child(element.namespace_uri(), element.local_name()));
        bool has_language = false;
        for (const XmlAttribute attribute : element.attributes()) {
            if (is_xml_lang(attribute)) {
                has_language = true;
            } else if (rdf_attribute_term(element, attribute) != RdfTerm::Id) {
                return violation("invalid resource-property attribute");
            }
        }
        // Exactly one element child is allowed apart from blanks; non-blank text, a processing
        // instruction or a second element fails.
        std::optional<XmlNode> node;
        bool single_element = true;
        for (const XmlNode child : element.children()) {
            if (is_blank(child)) continue;
            if (node || !child.is_element()) {
                single_element = false;
                break;
            }
            node = child;
        }
        if (!node || !single_element) {
            return violation("resource property must contain exactly one RDF node element");
        }
        const RdfCompoundKind kind =
            is_array_container(*node) ? RdfCompoundKind::Array : RdfCompoundKind::Struct;
        RdfNodeState state(kind);
        // xml:lang on the property qualifies the new compound value.
        if (has_language) KARVEL_TRY(state.add_qualifier(xml::XML_NAMESPACE, "lang"));
        // Adds an rdf:type qualifier only when the node element is both outside the RDF namespace
        // and not named Description, as the condition reads.
        if (kind == RdfCompoundKind::Struct && node->namespace_uri() != RDF_NAMESPACE &&
            node->local_name() != "Description") {
            KARVEL_TRY(state.add_qualifier(RDF_NAMESPACE, "type"));
        }
        // Pushed before the node element is checked, so its attributes and properties declare into
        // this state; closes_state true pops it when the property list ends.
        states_.push_back(std::move(state));
        return validate_node_element(*node, false, true, is_value);
    }

    // xml:lang qualifies the property's value; rdf:ID and the attribute that
    // chose this kind of property are allowed; anything else is refused.
    static Check qualify_by_attributes(XmlNode element, RdfNodeState& state, RdfTerm chosen_by,
                                       std::string_view refusal) {
        for (const XmlAttribute attribute : element.attributes()) {
            if (is_xml_lang(attribute)) {
                KARVEL_TRY(state.add_qualifier(xml::XML_NAMESPACE, "lang"));
                continue;
            }
            const RdfTerm term = rdf_attribute_term(element, attribute);
            if (term != RdfTerm::Id && term != chosen_by) return violation(refusal);
        }
        return {};
    }

    // The property's children are walked directly as fields of a new struct state, with no node
    // element between them.
    Check validate_parse_type_resource(XmlNode element) {
        KARVEL_TRY_ASSIGN(const bool is_value,
                          parent().add_child(element.namespace_uri(), element.local_name()));
        RdfNodeState state(RdfCompoundKind::Struct);
        KARVEL_TRY(qualify_by_attributes(element, state, RdfTerm::ParseType,
                                         "invalid rdf:parseType Resource attribute"));
        states_.push_back(std::move(state));
        // Not top-level, so the ix-changes exemption does not apply inside.
        levels_.push_back({element.first_child(), false, false, true, is_value});
        return {};
    }

    Check validate_literal_property(XmlNode element) {
        KARVEL_TRY_ASSIGN(const bool is_value,
                          parent().add_child(element.namespace_uri(), element.local_name()));
        // A state with no kind holds only qualifiers; it is kept only when the property is
        // rdf:value, so fixup_qualified_value can see its xml:lang.
        RdfNodeState state;
        KARVEL_TRY(qualify_by_attributes(element, state, RdfTerm::Datatype,
                                         "invalid literal-property attribute"));
        // Text and comments are allowed, but any element or processing instruction fails.
        for (const XmlNode child : element.children()) {
            if (is_structural(child)) return violation("invalid child of literal RDF property");
        }
        if (is_value) keep_as_value_child(std::move(state));
        return {};
    }

    Check validate_empty_property(XmlNode element) {
        // Only comments may appear, so even whitespace text fails here.
        for (const XmlNode child : element.children()) {
            if (child.kind() != XmlNodeKind::Comment) {
                return violation("nested content is not allowed on an empty RDF property");
            }
        }
        // The rdf:resource or rdf:value attribute that gives the value.
        std::optional<XmlAttribute> value_attribute;
        bool resource_seen = false;
        bool node_id_seen = false;
        bool has_fields = false;
        for (const XmlAttribute attribute : element.attributes()) {
            switch (rdf_attribute_term(element, attribute)) {
                case RdfTerm::Id:
                    break;
                case RdfTerm::Resource:
                    // rdf:resource conflicts with an earlier rdf:nodeID or with any earlier value
                    // attribute; a later nodeID after resource is caught by the next case.
                    if (node_id_seen || value_attribute) {
                        return violation("conflicting rdf:resource, rdf:nodeID, or rdf:value");
                    }
                    resource_seen = true;
                    value_attribute = attribute;
                    break;
                case RdfTerm::NodeId:
                    if (resource_seen) {
                        return violation("conflicting rdf:resource and rdf:nodeID");
                    }
                    node_id_seen = true;
                    break;
                case RdfTerm::Other:
                    if (attribute.is(RDF_NAMESPACE, "value")) {
                        if (resource_seen) {
                            return violation("conflicting rdf:value and rdf:resource");
                        }
                        value_attribute = attribute;
                    } else if (!is_xml_lang(attribute)) {
                        // Any other attribute except xml:lang is a field, written in the compact
                        // struct form.
                        has_fields = true;
                    }
                    break;
                default:
                    return violation("unrecognized empty-property attribute");
            }
        }
        // Declared only after all attributes have passed, so a conflicting property is never
        // recorded.
        KARVEL_TRY_ASSIGN(const bool is_value,
                          parent().add_child(element.namespace_uri(), element.local_name()));
        RdfNodeState state;
        // A struct only when there are fields and no value attribute. Otherwise the state has no
        // kind, and the remaining attributes qualify the value.
        if (has_fields && !value_attribute) state.kind = RdfCompoundKind::Struct;
        for (const XmlAttribute attribute : element.attributes()) {
            if (attribute == value_attribute) continue;
            const RdfTerm term = rdf_attribute_term(element, attribute);
            if (term == RdfTerm::Id || term == RdfTerm::NodeId) continue;
            // In a struct, xml:lang qualifies it and every other attribute is declared as a field,
            // so add_child refuses rdf:li here.
            if (state.kind) {
                if (is_xml_lang(attribute)) {
                    KARVEL_TRY(state.add_qualifier(xml::XML_NAMESPACE, "lang"));
                } else {
                    KARVEL_TRY(state.add_child(attribute.namespace_uri(), attribute.local_name()));
                }
                continue;
            }
            const auto namespace_uri = attribute.namespace_uri();
            if (!namespace_uri) return violation("qualifier has no XML namespace");
            // For example, rdf:value="v" with foo:q="1" gives a value qualified by {foo}q.
            KARVEL_TRY(state.add_qualifier(*namespace_uri, attribute.local_name()));
        }
        if (is_value) keep_as_value_child(std::move(state));
        return {};
    }

    // Bottom entry is the Schema state pushed by run; each compound state above it is popped by
    // close_level.
    std::vector<RdfNodeState> states_;
    std::vector<Level> levels_;
    // The first non-empty rdf:about of a top-level description.
    std::optional<std::string_view> package_about_;
};

}  // namespace

// The namespace is normalised by normalized_xmp_namespace before comparison, so the duplicate
// check works on normalised names. rdf:li is allowed only in an array and returns false without
// being recorded, so items repeat freely. rdf:value is allowed only in a struct. Returns whether
// the property is rdf:value.
Result<bool, std::string> RdfNodeState::add_child(std::optional<std::string_view> namespace_uri,
                                                  std::string_view local_name) {
    if (!namespace_uri) {
        return fail("property " + quoted_text(local_name) + " has no XML namespace");
    }
    const std::string_view uri = normalized_xmp_namespace(*namespace_uri);
    bool is_value = false;
    if (uri == RDF_NAMESPACE) {
        if (local_name == "li") {
            if (kind != RdfCompoundKind::Array) return violation("misplaced rdf:li element");
            return false;
        }
        if (local_name == "value") {
            if (kind != RdfCompoundKind::Struct) return violation("misplaced rdf:value element");
            is_value = true;
        }
    }
    // A second declaration of the same normalised name fails.
    if (!children.emplace(uri, local_name).second) {
        std::string message = "XMP property {";
        message.append(uri).append("}").append(local_name).append(" is declared more than once");
        return fail(std::move(message));
    }
    return is_value;
}

Result<void, std::string> RdfNodeState::add_qualifier(std::string_view namespace_uri,
                                                      std::string_view local_name) {
    // A qualifier repeated on the same value fails.
    if (!qualifiers.emplace(namespace_uri, local_name).second) {
        std::string message = "duplicate qualifier {";
        message.append(namespace_uri).append("}").append(local_name);
        return fail(std::move(message));
    }
    return {};
}

// For a struct with an rdf:value child, the value's qualifiers and the struct's other fields all
// become qualifiers of the whole. For example, xml:lang on a resource property together with
// xml:lang on its rdf:value literal fails as a duplicate.
Result<void, std::string> RdfNodeState::fixup_qualified_value() {
    if (!value_child) return {};
    for (const RdfName& qualifier : value_child->qualifiers) {
        if (!qualifiers.insert(qualifier).second) {
            return violation("duplicate qualifier on rdf:value property");
        }
    }
    for (const RdfName& child : children) {
        if (child == RdfName(RDF_NAMESPACE, "value")) continue;
        if (!qualifiers.insert(child).second) {
            return violation("duplicate field and qualifier on rdf:value property");
        }
    }
    return {};
}

// A fresh walk per call, so stacks and the recorded rdf:about never carry over between packets.
Result<void, std::string> validate_rdf_syntax(XmlNode rdf) { return RdfSyntaxWalk().run(rdf); }

// Decodes the UTF-8 text and accepts only the listed code points: 0x09 to 0x0D, 0x1C to 0x20, and
// several Unicode spaces, leaving out 0x2007 and 0x00A0. Empty text returns true.
bool java_text_is_whitespace(std::string_view text) noexcept {
    while (!text.empty()) {
        const Utf8Step step = decode_utf8(text);
        text.remove_prefix(step.length);
        const char32_t c = step.code_point;
        const bool space = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
                           c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
        if (!space) return false;
    }
    return true;
}

}  // namespace karvel
