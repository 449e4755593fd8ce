/*
 * Checks the interactive-form parts of a parsed PDF: the catalog's /AcroForm dictionary, its field
 * tree and every Widget annotation on the pages. inspect runs inspect_acro_form, which tests
 * /NeedAppearances and dynamic XFA and then walks the field tree with for_each_form_field for /TU
 * language, followed by inspect_page_widgets, which checks Form nesting, tooltip or /Alt text and
 * appearances. Both passes share the caller's ParentTree and fill one FormSummary; a PdfError in
 * either ends the inspection. XFA streams are decoded under the size limit and parsed with bounded
 * depth and node counts before being searched.
 */
#include "karvel/interactive/forms.hpp"

#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/page_annotations.hpp"
#include "karvel/interactive/annotations.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/xml_safety.hpp"

namespace karvel {
namespace {

// A widget /Rect whose corners coincide in double precision needs no appearance.
constexpr double ZERO_SIZE_TOLERANCE = std::numeric_limits<double>::epsilon();
// The Hidden bit of /F; a widget with it set is not shown.
constexpr std::int64_t HIDDEN_FLAG = 2;

// Direct objects have no id and so are never deduplicated by id.
std::optional<PdfObjectId> reference_id(const pdf::PdfObject& value) {
    if (!value.is_reference()) return std::nullopt;
    return to_object_id(value.reference_value());
}

// One element of /Fields or /Kids still to visit.
struct PendingField {
    pdf::PdfObject value;
    std::string context;
    // Nesting level: 0 for /Fields items and one more for each /Kids level; compared against
    // max_reference_depth.
    std::size_t depth;
    // True only for direct /Fields items, which are visited even without /T.
    bool top_level;
};

// Appends the array's elements to `pending` so that the first comes off the stack first.
void push_fields(std::vector<PendingField>& pending, std::span<const pdf::PdfObject> items,
                 const std::string& parent_context, std::size_t depth, bool top_level) {
    // Iterates backwards so that, for [a b c], c is pushed first and a is popped first. Contexts
    // read "AcroForm field 2" for the third item and "AcroForm field 2 child 0" for its first kid.
    for (std::size_t i = items.size(); i-- > 0;) {
        std::string context = top_level ? "AcroForm field " + std::to_string(i)
                                        : parent_context + " child " + std::to_string(i);
        pending.push_back(PendingField{items[i], std::move(context), depth, top_level});
    }
}

// A dynamicRender element, in any namespace, whose first child is the text "required".
bool holds_dynamic_render(const xml::XmlTree& tree) {
    // Document order over the parent and sibling links: no stack needed.
    const xml::XmlNode root = tree.root();
    // Pre-order walk: descend to the first child when there is one, otherwise move to the next
    // sibling of the nearest ancestor that has one.
    std::optional<xml::XmlNode> node = root.first_child();
    while (node) {
        // An element's text is its first child's, when that child is a text node.
        if (node->is_element() && node->local_name() == "dynamicRender" &&
            node->text() == std::optional<std::string_view>("required")) {
            return true;
        }
        if (const std::optional<xml::XmlNode> child = node->first_child()) {
            node = child;
            continue;
        }
        // Climbs until an ancestor has a next sibling; reaching the root ends the search, since
        // the root's own siblings lie outside the tree.
        while (node && !node->next_sibling()) {
            node = node->parent();
            if (node == root) return false;
        }
        if (node) node = node->next_sibling();
    }
    return false;
}

// A missing or malformed /Rect is not zero-sized, so such a widget still needs an appearance.
bool zero_size_rectangle(const pdf::PdfObject* rect) {
    if (rect == nullptr) return false;
    const std::optional<std::array<double, 4>> numbers = annotations::rectangle(*rect);
    if (!numbers) return false;
    const std::array<double, 4>& r = *numbers;
    // A not-a-number difference compares false: not zero.
    return std::fabs(r[0] - r[2]) <= ZERO_SIZE_TOLERANCE &&
           std::fabs(r[1] - r[3]) <= ZERO_SIZE_TOLERANCE;
}

RuleFailure widget_failure(const PageAnnotation& at, std::string_view detail) {
    return RuleFailure{at.object_id, "Widget annotation " + std::to_string(at.index) +
                                         " on page " + std::to_string(at.page_number) + " " +
                                         std::string(detail)};
}

}  // namespace

// Visits fields depth-first in document order with an explicit stack rather than recursion;
// repeated references stop at seen_fields, and runaway trees end at the taken count or the depth
// limit.
Result<void, PdfError> for_each_form_field(const pdf::ParsedDocument& document,
                                           const pdf::PdfDictionary& form,
                                           const SafetyLimits& limits,
                                           const FormFieldVisit& visit) {
    const std::size_t max_depth = limits.max_reference_depth;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* fields,
                      resolved_entry(document, form, "Fields", max_depth));
    // No /Fields array means no fields, not an error.
    if (!fields || !fields->is_array()) return {};

    std::set<PdfObjectId> seen_fields;
    std::vector<PendingField> pending;
    push_fields(pending, fields->array_items(), {}, 0, true);
    // Direct fields are visited wherever they are listed, so an indirect /Kids array shared by
    // the direct fields it holds multiplies at every level: the elements taken are counted.
    std::uint64_t taken = 0;
    while (!pending.empty()) {
        // Example: with a limit of 1000, the 1001st element taken returns TooManyObjects.
        if (++taken > limits.max_object_count) {
            return fail(PdfError::TooManyObjects{taken, limits.max_object_count});
        }
        const PendingField field = std::move(pending.back());
        pending.pop_back();
        // Exceeding max_reference_depth fails the whole walk rather than skipping the branch.
        if (field.depth > max_depth) return fail(PdfError::ReferenceDepth{max_depth});
        const std::optional<PdfObjectId> id = reference_id(field.value);
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document, field.value, max_depth));
        if (!resolved) continue;
        const pdf::PdfDictionary* node = dictionary_based(*resolved);
        if (node == nullptr) continue;
        // A kid without /T is a widget of its parent field, not a field of its own.
        if (!field.top_level && !contains_key(*node, "T")) continue;
        // Each indirect field is visited once; a later listing of the same id, including a cycle
        // back to an ancestor, is skipped together with its kids.
        if (id && !seen_fields.insert(*id).second) continue;
        // A PdfError from visit ends the walk.
        KARVEL_TRY(visit(FormField{*node, id, field.context, field.depth}));

        KARVEL_TRY_ASSIGN(const pdf::PdfObject* kids,
                          resolved_entry(document, *node, "Kids", max_depth));
        if (!kids) continue;
        const std::optional<std::span<const pdf::PdfObject>> items = object_as_array(*kids);
        if (!items) continue;
        push_fields(pending, *items, field.context, field.depth + 1, false);
    }
    return {};
}

namespace forms {

// Decode failures other than the size limit, invalid UTF-8, too-deep XML and unparsable text all
// count as not dynamic; only the size limit becomes a PdfError.
Result<bool, PdfError> xfa_stream_is_dynamic(const pdf::PdfStream& stream,
                                             const SafetyLimits& limits) {
    using namespace xml_safety;
    const std::uint64_t limit = limits.max_decoded_stream_size;
    auto decoded = stream.decode_with_limit(limit);
    if (!decoded) {
        if (decoded.error().is_decoded_size_limit()) return fail(PdfError::XfaDecodeLimit{limit});
        return false;
    }
    const std::string& text = *decoded;
    if (!is_valid_utf8(text)) return false;
    // A DTD is refused before parsing, so no entity is ever expanded.
    if (!preflight_xml_depth(text, MAX_XML_DEPTH)) return false;
    const auto parsed = xml::XmlTree::parse(text, bounded_parsing_options(MAX_XML_NODES));
    if (!parsed) return false;
    const xml::XmlTree& tree = *parsed;
    // Depth is checked again on the parsed tree after the textual preflight.
    if (!validate_xml_depth(tree, MAX_XML_DEPTH)) return false;
    return holds_dynamic_render(tree);
}

Result<bool, PdfError> xfa_is_dynamic(const pdf::ParsedDocument& document,
                                      const pdf::PdfObject* xfa, const SafetyLimits& limits) {
    const std::size_t max_depth = limits.max_reference_depth;
    // A missing /XFA means there is no XFA at all.
    if (xfa == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                      resolve_optional(document, *xfa, max_depth));
    if (!value) return false;
    // A single stream holds the whole XFA document.
    if (const pdf::PdfStream* stream = value->as_stream()) {
        return xfa_stream_is_dynamic(*stream, limits);
    }
    const std::optional<std::span<const pdf::PdfObject>> items = value->as_array();
    if (!items) return false;

    // The packet array alternates names and streams; the config packet decides alone.
    const pdf::PdfObject* config = nullptr;
    std::vector<pdf::PdfObject> packets;
    for (std::size_t i = 0; i < items->size(); ++i) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> item,
                          resolve_optional(document, (*items)[i], max_depth));
        if (!item) continue;
        if (i % 2 == 0) {
            const std::optional<std::string_view> key = item->as_string();
            if (key == std::optional<std::string_view>("config")) {
                // Points at the unresolved item after the name, or stays null when config is the
                // last item; a later config name replaces an earlier one.
                config = i + 1 < items->size() ? &(*items)[i + 1] : nullptr;
            }
        } else if (item->is_stream()) {
            // Streams at odd positions are kept for the fallback search, whatever name precedes
            // them.
            packets.push_back(*item);
        }
    }
    // A config packet that resolves to a stream settles the answer on its own, dynamic or not;
    // otherwise every stream packet is searched and any dynamic one wins.
    if (config != nullptr) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> stream,
                          resolve_optional(document, *config, max_depth));
        if (stream && stream->is_stream()) {
            return xfa_stream_is_dynamic(stream->stream_value(), limits);
        }
    }
    for (const pdf::PdfObject& packet : packets) {
        KARVEL_TRY_ASSIGN(const bool dynamic, xfa_stream_is_dynamic(packet.stream_value(), limits));
        if (dynamic) return true;
    }
    return false;
}

Result<bool, PdfError> widget_has_non_empty_tu(const pdf::ParsedDocument& document,
                                               const pdf::PdfDictionary& widget,
                                               const SafetyLimits& limits) {
    const std::size_t max_depth = limits.max_reference_depth;
    // A widget merged with its field has no /Parent field of its own: it is the field.
    const pdf::PdfDictionary* start = &widget;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* parent,
                      resolved_entry(document, widget, "Parent", max_depth));
    if (parent) {
        const pdf::PdfDictionary* field = dictionary_based(*parent);
        // /FT is tested on the unresolved parent dictionary; a parent without /FT leaves the
        // search starting at the widget.
        if (field != nullptr && field->contains("FT")) start = field;
    }
    KARVEL_TRY_ASSIGN(const std::optional<bool> non_empty,
                      walk_inherited(document, *start, limits, "TU",
                                     [&](const pdf::PdfObject& value)
                                         -> Result<std::optional<bool>, PdfError> {
                                         KARVEL_TRY_ASSIGN(
                                             const std::optional<pdf::PdfObject> tu,
                                             resolve_optional(document, value, max_depth));
                                         const std::optional<std::string_view> text =
                                             tu ? tu->as_string() : std::nullopt;
                                         // A /TU that resolves to a non-string or to an empty
                                         // string counts as no tooltip.
                                         return std::optional<bool>(text && !text->empty());
                                     }));
    // No value from the walk is taken as no tooltip.
    return non_empty.value_or(false);
}

Result<void, PdfError> inspect_acro_form(const pdf::ParsedDocument& document,
                                         const SafetyLimits& limits, ParentTree& parent_tree,
                                         FormSummary& summary) {
    const std::size_t max_depth = limits.max_reference_depth;
    KARVEL_TRY_ASSIGN(const std::optional<Catalog> catalog, resolve_catalog(document, limits));
    if (!catalog) return {};
    const pdf::PdfObject* written = catalog->dictionary.get("AcroForm");
    if (written == nullptr) return {};
    const std::optional<PdfObjectId> form_id = reference_id(*written);
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, *written, max_depth));
    if (!resolved) return {};
    const pdf::PdfDictionary* form = dictionary_based(*resolved);
    if (form == nullptr) return {};

    KARVEL_TRY_ASSIGN(const pdf::PdfObject* need_appearances,
                      resolved_entry(document, *form, "NeedAppearances", max_depth));
    // Only an absent, null or boolean false /NeedAppearances passes; true, an integer or a name is
    // recorded.
    if (need_appearances && !need_appearances->is_null() &&
        need_appearances->as_boolean() != std::optional<bool>(false)) {
        summary.invalid_need_appearances.push_back(RuleFailure{
            form_id, "the catalog AcroForm has /NeedAppearances true or a non-boolean value"});
    }
    // /XFA is passed unresolved; xfa_is_dynamic resolves it itself.
    KARVEL_TRY_ASSIGN(const bool dynamic, xfa_is_dynamic(document, form->get("XFA"), limits));
    if (dynamic) {
        summary.dynamic_xfa_forms.push_back(
            RuleFailure{form_id, "the catalog AcroForm contains dynamic XFA"});
    }

    // Nothing is resolved: a /Lang reference counts whatever it names.
    const bool catalog_language = contains_key(catalog->dictionary, "Lang");
    return for_each_form_field(
        document, *form, limits, [&](const FormField& field) -> Result<void, PdfError> {
            KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element,
                              annotations::annotation_structure_element(
                                  document, field.dictionary, limits, parent_tree));
            bool structure_language = false;
            if (element != nullptr) {
                KARVEL_TRY_ASSIGN(structure_language,
                                  has_non_null_entry(document, *element, "Lang", max_depth));
            }
            KARVEL_TRY_ASSIGN(const bool tooltip,
                              has_non_null_entry(document, field.dictionary, "TU", max_depth));
            // Example: a field with /TU, no structure /Lang and a catalog without /Lang is
            // recorded; either /Lang suppresses the finding.
            if (tooltip && !catalog_language && !structure_language) {
                summary.tu_language_failures.push_back(RuleFailure{
                    field.object_id,
                    field.context + " has /TU without an associated structure or catalog /Lang"});
            }
            return {};
        });
}

Result<void, PdfError> inspect_page_widgets(const pdf::ParsedDocument& document,
                                            std::span<const PageEntry> pages,
                                            const SafetyLimits& limits, ParentTree& parent_tree,
                                            FormSummary& summary) {
    const std::size_t max_depth = limits.max_reference_depth;
    // A set of its own, so this walk is independent of the annotation checks' walk.
    std::set<PdfObjectId> visited;
    return for_each_page_annotation(
        document, pages, limits, visited, [&](const PageAnnotation& at) -> Result<void, PdfError> {
            const pdf::PdfDictionary& widget = at.annotation;
            KARVEL_TRY_ASSIGN(const std::optional<std::string_view> subtype,
                              resolved_name(document, widget, "Subtype", max_depth));
            // Every annotation that is not a Widget is skipped.
            if (subtype != std::optional<std::string_view>("Widget")) return {};

            KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> flags,
                              resolved_integer(document, widget, "F", max_depth));
            const bool hidden = flags && (*flags & HIDDEN_FLAG) != 0;
            KARVEL_TRY_ASSIGN(const bool outside, annotations::annotation_is_outside_crop_box(
                                                      document, at.page, widget, limits));
            const bool shown = !hidden && !outside;
            KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element,
                              annotations::annotation_structure_element(document, widget, limits,
                                                                        parent_tree));
            if (shown) {
                KARVEL_TRY_ASSIGN(const std::optional<std::string_view> type,
                                  annotations::annotation_struct_parent_standard_type(
                                      document, element, limits));
                // Example: a shown widget whose element's /S is Figure, with no role mapping to
                // Form, is recorded; a hidden or out-of-box one never is.
                if (type != std::optional<std::string_view>("Form")) {
                    summary.widgets_not_nested_in_form.push_back(widget_failure(
                        at, "is not nested within a Form structure element"));
                }
            }
            bool alternate_text = false;
            if (element != nullptr) {
                KARVEL_TRY_ASSIGN(alternate_text,
                                  has_non_empty_string_entry(document, *element, "Alt", max_depth));
            }
            if (shown) {
                KARVEL_TRY_ASSIGN(const bool tooltip,
                                  widget_has_non_empty_tu(document, widget, limits));
                if (!tooltip && !alternate_text) {
                    summary.widgets_missing_tu_or_alt.push_back(widget_failure(
                        at, "has neither a non-empty inherited /TU entry nor a non-empty /Alt "
                            "entry in its enclosing structure element"));
                }
            }
            KARVEL_TRY_ASSIGN(const pdf::PdfObject* rect,
                      resolved_entry(document, widget, "Rect", max_depth));
            KARVEL_TRY_ASSIGN(const pdf::PdfObject* appearance,
                      resolved_entry(document, widget, "AP", max_depth));
            // /AP must resolve to a dictionary; this test applies to hidden and out-of-box widgets
            // too, unlike the nesting and tooltip checks.
            const bool has_appearance = appearance && appearance->is_dictionary();
            // A /Rect that is zero-sized in double precision, such as [10 10 10 10], exempts the
            // widget.
            if (!has_appearance && !zero_size_rectangle(rect)) {
                summary.widgets_without_appearances.push_back(
                    widget_failure(at, "has no appearance dictionary"));
            }
            return {};
        });
}

Result<FormSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                      std::span<const PageEntry> pages,
                                      const SafetyLimits& limits, InspectionNeed need,
                                      ParentTree& parent_tree) {
    FormSummary summary;
    // NotApplicable returns an empty summary without reading the document.
    if (need == InspectionNeed::NotApplicable) return summary;
    // The AcroForm pass runs first; a PdfError there skips the page widget pass.
    KARVEL_TRY(inspect_acro_form(document, limits, parent_tree, summary));
    KARVEL_TRY(inspect_page_widgets(document, pages, limits, parent_tree, summary));
    return summary;
}

}  // namespace forms
}  // namespace karvel
