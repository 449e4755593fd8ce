/*
 * Walks the logical structure tree under the catalog's /StructTreeRoot with an explicit stack and
 * records into DocumentFeatureSummary. It records the types used, language findings and the MCIDs
 * covered by a language, and under STRUCTURE_RULES the containment, kid, table, heading, Note,
 * Figure and Formula rules. inspect_role_map turns the RoleMap into mappings, a cycle flag and
 * chains settled once; resolved_standard_type then maps a name to its standard type through those
 * chains. StructureWalk owns one ItemBudget that its RoleAttributes and TableModel draw on as
 * well. After the walk, inspect_structure_tree checks for unmapped types and keeps the pending H
 * findings only when H1 to H6 were used.
 */
#include "karvel/structure/structure_tree.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "karvel/document/language.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/structure/table_model.hpp"

namespace karvel {
namespace {

// Sorted by bytes, for the binary search.
constexpr std::array<std::string_view, 49> STANDARD_STRUCTURE_TYPES = {
    "Annot",     "Art",   "BibEntry", "BlockQuote", "Caption", "Code",   "Div",  "Document",
    "Figure",    "Form",  "Formula",  "H",          "H1",      "H2",     "H3",   "H4",
    "H5",        "H6",    "Index",    "L",          "LBody",   "LI",     "Lbl",  "Link",
    "NonStruct", "Note",  "P",        "Part",       "Private", "Quote",  "RB",   "RP",
    "RT",        "Reference", "Ruby", "Sect",       "Span",    "TBody",  "TD",   "TFoot",
    "TH",        "THead", "TOC",      "TOCI",       "TR",      "Table",  "WP",   "WT",
    "Warichu",
};

// The table's own view of a standard type, so that results outlive the document's names.
std::optional<std::string_view> standard_name(std::string_view name) noexcept {
    // lower_bound needs the table sorted byte-wise. An unsorted entry would make names near it
    // unfindable.
    const auto found =
        std::lower_bound(STANDARD_STRUCTURE_TYPES.begin(), STANDARD_STRUCTURE_TYPES.end(), name);
    if (found == STANDARD_STRUCTURE_TYPES.end() || *found != name) return std::nullopt;
    return *found;
}

std::optional<PdfObjectId> reference_id(const pdf::PdfObject& value) noexcept {
    if (const auto ref = value.as_reference()) return to_object_id(*ref);
    return std::nullopt;
}

// Each key's chain of mappings, stopping at the first standard type, followed once for all
// keys: a name's end is settled the first time a chain passes through it.
std::map<std::string, RoleChain, std::less<>> follow_chains(
    const RoleMapSummary::Mappings& mappings) {
    // Settled names and their chains. on_path and path belong to the current key's walk and are
    // cleared for each key.
    std::map<std::string, RoleChain, std::less<>> chains;
    std::set<std::string_view> on_path;
    std::vector<std::string_view> path;
    for (const auto& entry : mappings) {
        // Keys settled by an earlier key's walk are skipped.
        if (chains.contains(entry.first)) continue;
        path.clear();
        on_path.clear();
        std::string_view current = entry.first;
        RoleChain end;
        for (;;) {
            // The standard test comes first, so a standard name that is also a key ends the chain
            // here and its own mapping is ignored.
            if (const auto standard = standard_name(current)) {
                end = {RoleChain::End::Standard, 0, *standard};
                break;
            }
            const auto mapped = mappings.find(current);
            // A name that is not a key ends the chain as Unmapped, 0 links from that name.
            if (mapped == mappings.end()) {
                end = {RoleChain::End::Unmapped, 0, {}};
                break;
            }
            // Meeting a settled name reuses its end, and the names on the path are counted from
            // its link count.
            if (const auto known = chains.find(current); known != chains.end()) {
                end = known->second;
                break;
            }
            // Revisiting a name of this walk means the chain loops.
            if (!on_path.insert(current).second) {
                end = {RoleChain::End::Cycle, 0, {}};
                break;
            }
            path.push_back(current);
            current = mapped->second;
        }
        // The name where the walk stopped is `end.links` away from the end; each earlier name
        // on the path is one more link away.
        std::uint64_t links = end.links;
        // The walk goes back from the nearest name. With A→B and B→P, where P is standard, the
        // walk stops at P with 0 links; B gets 1 and A gets 2.
        for (auto name = path.rbegin(); name != path.rend(); ++name) {
            ++links;
            RoleChain chain = end;
            // Every name leading into a cycle gets 0 links.
            chain.links = end.end == RoleChain::End::Cycle ? 0 : links;
            chains.emplace(std::string(*name), chain);
        }
        // A key that is itself standard never enters the path.
        if (path.empty()) chains.emplace(entry.first, end);
    }
    return chains;
}

// A cycle among the mappings, ignoring standard types, that a walk from one of its own keys
// notices within `max_steps` rounds: a cycle of c names is seen in round c + 1.
bool has_detectable_cycle(const RoleMapSummary::Mappings& mappings, std::size_t max_steps) {
    // OnPath names carry their index on the current path; Done names were finished by an earlier
    // walk.
    enum class Mark : std::uint8_t { OnPath, Done };
    std::map<std::string_view, std::pair<Mark, std::size_t>> marks;
    std::vector<std::string_view> path;
    for (const auto& entry : mappings) {
        if (marks.contains(entry.first)) continue;
        path.clear();
        std::string_view current = entry.first;
        for (;;) {
            const auto mark = marks.find(current);
            // A Done name ends the walk, because any cycle through it was already measured.
            if (mark != marks.end()) {
                if (mark->second.first == Mark::OnPath) {
                    // For A→B and B→A, the walk from A is at path [A, B] when it returns to A at
                    // index 0, so the length is 2. This is detectable only when max_steps is 3 or
                    // more.
                    const std::size_t cycle_length = path.size() - mark->second.second;
                    if (cycle_length < max_steps) return true;
                }
                break;
            }
            const auto mapped = mappings.find(current);
            // A name that is not a key ends the chain without a cycle. This includes standard
            // types, which are followed only when they are keys.
            if (mapped == mappings.end()) break;
            marks.emplace(current, std::make_pair(Mark::OnPath, path.size()));
            path.push_back(current);
            current = mapped->second;
        }
        for (const std::string_view name : path) marks[name].first = Mark::Done;
    }
    return false;
}

// ------------------------------------------------------------------ element entries

// The entry resolved to a string: its bytes, or none.
Result<std::optional<std::string_view>, PdfError> string_entry(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    std::string_view key, const SafetyLimits& limits) {
    // Strings only: a value of another type gives none.
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                      resolved_entry(document, dictionary, key, limits.max_reference_depth));
    if (value == nullptr) return std::optional<std::string_view>();
    return value->as_string();
}

Result<bool, PdfError> has_text_attribute(const pdf::ParsedDocument& document,
                                          const pdf::PdfDictionary& dictionary,
                                          const SafetyLimits& limits, std::string_view key) {
    // An empty string still counts as present.
    KARVEL_TRY_ASSIGN(const auto text, string_entry(document, dictionary, key, limits));
    return text.has_value();
}

Result<std::optional<std::string_view>, PdfError> non_empty_text_attribute_bytes(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    const SafetyLimits& limits, std::string_view key) {
    KARVEL_TRY_ASSIGN(const auto text, string_entry(document, dictionary, key, limits));
    // An empty string is treated as absent.
    if (!text || text->empty()) return std::optional<std::string_view>();
    return text;
}

Result<bool, PdfError> has_non_empty_text_attribute(const pdf::ParsedDocument& document,
                                                    const pdf::PdfDictionary& dictionary,
                                                    const SafetyLimits& limits,
                                                    std::string_view key) {
    KARVEL_TRY_ASSIGN(const auto text,
                      non_empty_text_attribute_bytes(document, dictionary, limits, key));
    return text.has_value();
}

// The items of an array, or the value alone.
std::span<const pdf::PdfObject> items_or_self(const pdf::PdfObject& value) noexcept {
    // A non-array value becomes a one-item span over the value itself, so the span is only usable
    // while `value` lives.
    if (const auto items = value.as_array()) return *items;
    return {&value, 1};
}

// Whether a Form element carries a PrintField attribute with a /Role, through /A or through
// the ClassMap entries of its /C classes. Every attribute and class item read counts against
// one budget for the whole walk, and a list reached by reference is read once, so lists that
// many elements share, or that multiply (many classes, each with a long attribute list), cost
// their length once.
class RoleAttributes {
public:
    // All four are held by reference. The budget is the walk's, shared with its TableModel.
    RoleAttributes(const pdf::ParsedDocument& document, const SafetyLimits& limits,
                   const pdf::PdfDictionary& root, ItemBudget& budget) noexcept
        : document_(document), limits_(limits), root_(root), budget_(budget) {}

    Result<bool, PdfError> has_role_attribute(const pdf::PdfDictionary& element) {
        // /A is read first. The class map is consulted only when /A has no PrintField role.
        if (const pdf::PdfObject* attributes = element.get("A")) {
            KARVEL_TRY_ASSIGN(const bool found, attributes_contain_role(*attributes));
            if (found) return true;
        }
        const pdf::PdfObject* classes = element.get("C");
        if (classes == nullptr) return false;
        // /C is resolved only to see that it leads somewhere. The value as written is passed on as
        // well, so a referenced class list can be cached by its id.
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document_, *classes, limits_.max_reference_depth));
        if (!resolved) return false;
        // The class map is looked up only when some Form element has a resolvable /C.
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* map, class_map());
        if (map == nullptr) return false;
        return classes_contain_role(*classes, *resolved, *map);
    }

private:
    Result<void, PdfError> charge() { return budget_.charge(); }

    // The root's /ClassMap, looked up on first need.
    Result<const pdf::PdfDictionary*, PdfError> class_map() {
        // An empty optional means not looked up yet. A stored nullptr means it was looked up and
        // there is none, so a missing /ClassMap is read once.
        if (!class_map_) {
            KARVEL_TRY_ASSIGN(const pdf::PdfObject* map,
                              resolved_entry(document_, root_, "ClassMap",
                                             limits_.max_reference_depth));
            class_map_ = map ? dictionary_based(*map) : nullptr;
        }
        return *class_map_;
    }

    // An attribute dictionary, or a list of them, as written.
    Result<bool, PdfError> attributes_contain_role(const pdf::PdfObject& written) {
        const std::optional<PdfObjectId> id = reference_id(written);
        // Only a referenced list can be cached; a direct one is read again for each element.
        if (id) {
            if (const auto known = attribute_lists_.find(*id); known != attribute_lists_.end()) {
                return known->second;
            }
        }
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                          resolve_optional(document_, written, limits_.max_reference_depth));
        bool found = false;
        if (value) {
            const std::span<const pdf::PdfObject> items = items_or_self(*value);
            // Besides the shared budget, a single list is capped at max_object_count items.
            const std::size_t count = std::min<std::size_t>(items.size(), limits_.max_object_count);
            // The loop stops at the first role attribute found.
            for (std::size_t i = 0; i < count && !found; ++i) {
                KARVEL_TRY(charge());
                KARVEL_TRY_ASSIGN(found, is_role_attribute(items[i]));
            }
        }
        // A negative result is cached too, so a shared list is never read twice.
        if (id) attribute_lists_.emplace(*id, found);
        return found;
    }

    Result<bool, PdfError> is_role_attribute(const pdf::PdfObject& item) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document_, item, limits_.max_reference_depth));
        const pdf::PdfDictionary* attribute = resolved ? resolved->as_dictionary() : nullptr;
        if (attribute == nullptr) return false;
        KARVEL_TRY_ASSIGN(const auto owner, resolved_name(document_, *attribute, "O",
                                                          limits_.max_reference_depth));
        // The owner must be the name PrintField. An absent or non-name /O never matches.
        if (owner != "PrintField") return false;
        KARVEL_TRY_ASSIGN(const auto role, resolved_name(document_, *attribute, "Role",
                                                         limits_.max_reference_depth));
        // Any /Role that resolves to a name is enough; its value is not checked.
        return role.has_value();
    }

    // Class names, one or a list, as written and resolved.
    Result<bool, PdfError> classes_contain_role(const pdf::PdfObject& written,
                                                const pdf::PdfObject& classes,
                                                const pdf::PdfDictionary& map) {
        const std::optional<PdfObjectId> id = reference_id(written);
        if (id) {
            if (const auto known = class_lists_.find(*id); known != class_lists_.end()) {
                return known->second;
            }
        }
        bool found = false;
        const std::span<const pdf::PdfObject> names = items_or_self(classes);
        const std::size_t count = std::min<std::size_t>(names.size(), limits_.max_object_count);
        for (std::size_t i = 0; i < count && !found; ++i) {
            KARVEL_TRY(charge());
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> name,
                              resolve_optional(document_, names[i], limits_.max_reference_depth));
            const std::optional<std::string_view> class_name =
                name ? name->as_name() : std::nullopt;
            if (!class_name) continue;
            // The ClassMap entry is passed as written, so class attribute lists written by
            // reference are also read once.
            const pdf::PdfObject* attributes = map.get(*class_name);
            if (attributes == nullptr) continue;
            KARVEL_TRY_ASSIGN(found, attributes_contain_role(*attributes));
        }
        if (id) class_lists_.emplace(*id, found);
        return found;
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    const pdf::PdfDictionary& root_;
    ItemBudget& budget_;
    std::optional<const pdf::PdfDictionary*> class_map_;
    std::map<PdfObjectId, bool> attribute_lists_;
    std::map<PdfObjectId, bool> class_lists_;
};

// True when /K is a dictionary, or an array of exactly one item, that is an OBJR whose /Obj is a
// reference resolving to a Widget annotation. A direct /Obj, an array of two or more kids, or an
// integer /K gives false.
Result<bool, PdfError> has_one_interactive_child(const pdf::ParsedDocument& document,
                                                 const pdf::PdfDictionary& element,
                                                 const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* kids,
                      resolved_entry(document, element, "K", limits.max_reference_depth));
    if (kids == nullptr) return false;
    pdf::PdfObject kid;
    if (kids->is_dictionary()) {
        kid = *kids;
    } else if (const auto items = kids->as_array(); items && items->size() == 1) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document, items->front(), limits.max_reference_depth));
        if (!resolved) return false;
        kid = *resolved;
    } else {
        return false;
    }
    const pdf::PdfDictionary* reference = kid.as_dictionary();
    if (reference == nullptr) return false;
    KARVEL_TRY_ASSIGN(const auto type,
                      resolved_name(document, *reference, "Type", limits.max_reference_depth));
    if (type != "OBJR") return false;
    const pdf::PdfObject* object = reference->get("Obj");
    if (object == nullptr || !object->is_reference()) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> annotation,
                      resolve_optional(document, *object, limits.max_reference_depth));
    const pdf::PdfDictionary* dictionary = annotation ? annotation->as_dictionary() : nullptr;
    if (dictionary == nullptr) return false;
    KARVEL_TRY_ASSIGN(const auto subtype, resolved_name(document, *dictionary, "Subtype",
                                                        limits.max_reference_depth));
    return subtype == "Widget";
}

// ---------------------------------------------------------------------------- the walk

// What an element hands to the kids below it.
struct Context {
    // The standard type of the element whose /K holds the kid; only under the element rules.
    std::optional<std::string_view> parent_standard_type;
    // The nearest /Pg on the way down.
    std::optional<PdfObjectId> parent_page_id;
    // The enclosing element or one of its ancestors has its own /Lang.
    bool parent_has_lang = false;
};

// One item of pending work. The walk is depth-first with an explicit stack, because the
// document decides how deep the tree goes.
struct Frame {
    // Kids: a /K value still to resolve. Items: an array of kids being read one at a time. Leave:
    // takes an element off the path once its subtree is done.
    enum class Kind : std::uint8_t { Kids, Items, Leave };
    Kind kind = Kind::Kids;
    // Kids: a /K value as written.
    pdf::PdfObject value;
    // Items: the rest of an array of kids.
    std::span<const pdf::PdfObject> items;
    // Items: the index of the next kid in `items`.
    std::size_t next = 0;
    // The depth handed to visit_kids for this frame's kids; each /K level and each array adds one.
    std::size_t depth = 0;
    Context context;
    // Leave: the element whose subtree is done, to take off the current path.
    PdfObjectId element_id;
};

// Reported for each element whose dictionary has no /P key; the value of /P is not examined.
constexpr std::string_view MISSING_PARENT =
    "a structure element dictionary does not contain the /P parent entry";

// Holds the walk stack, the ids of the elements on the current path, the step count and the state
// that spans elements: structure types, Note ids, the last heading level and the pending H
// findings. One walk covers one tree.
class StructureWalk {
public:
    // role_attributes_ and tables_ take budget_ by reference. This relies on budget_ being
    // declared before them, so it is constructed first.
    StructureWalk(const pdf::ParsedDocument& document, const pdf::PdfDictionary& root,
                  const SafetyLimits& limits, FeatureDemand demand,
                  const RoleMapSummary& role_map, DocumentFeatureSummary& summary)
        : document_(document), limits_(limits), demand_(demand), role_map_(role_map),
          summary_(summary), budget_(limits.max_object_count),
          role_attributes_(document, limits, root, budget_),
          tables_(document, role_map, limits, budget_) {}

    Result<void, PdfError> run(const pdf::PdfObject& root_kids,
                               std::optional<PdfObjectId> root_id) {
        // The root's id counts as an ancestor, so a kid that refers back to the root fails.
        if (root_id) ancestors_.insert(*root_id);
        push_kids(root_kids, 0, Context{});
        while (!stack_.empty()) {
            // `top` may dangle once visit_kids pushes a frame. Each case therefore takes what it
            // needs from it before visiting.
            Frame& top = stack_.back();
            switch (top.kind) {
                // A Leave frame lies below its element's Kids frame, so it runs only after the
                // whole subtree.
                case Frame::Kind::Leave:
                    ancestors_.erase(top.element_id);
                    stack_.pop_back();
                    break;
                case Frame::Kind::Items: {
                    if (top.next == top.items.size()) {
                        stack_.pop_back();
                        break;
                    }
                    // The Items frame stays on the stack while each item's subtree is pushed above
                    // it and finished first, so kids are walked in document order.
                    const pdf::PdfObject item = top.items[top.next++];
                    const std::size_t depth = top.depth;
                    const Context context = top.context;
                    KARVEL_TRY(visit_kids(item, depth, context));
                    break;
                }
                case Frame::Kind::Kids: {
                    // The frame is copied and popped before the visit, because visit_kids pushes
                    // new frames.
                    const Frame frame = top;
                    stack_.pop_back();
                    KARVEL_TRY(visit_kids(frame.value, frame.depth, frame.context));
                    break;
                }
            }
        }
        return {};
    }

    const std::set<std::string, std::less<>>& structure_types() const noexcept {
        return structure_types_;
    }
    // Meaningful only after run: whether any H1 to H6 was met under STRUCTURE_RULES.
    bool uses_hn() const noexcept { return uses_hn_; }
    std::vector<RuleFailure>& h_heading_elements() noexcept { return h_heading_elements_; }

private:
    void push_kids(const pdf::PdfObject& value, std::size_t depth, const Context& context) {
        Frame frame;
        frame.value = value;
        frame.depth = depth;
        frame.context = context;
        stack_.push_back(frame);
    }

    std::optional<std::string_view> standard_type_of(std::string_view name) const noexcept {
        // The step bound for role mapping is max_object_count.
        return resolved_standard_type(name, role_map_, limits_.max_object_count);
    }

    // One /K value, a kid or an array of kids.
    Result<void, PdfError> visit_kids(const pdf::PdfObject& value, std::size_t depth,
                                      const Context& context) {
        // Depth counts arrays as well as elements. An element's kid array at depth d is read at d
        // + 1, and its items at d + 2.
        if (depth > limits_.max_reference_depth) {
            return fail(PdfError::ReferenceDepth{limits_.max_reference_depth});
        }
        // Every /K value counts as a step, arrays and skipped values included.
        if (++steps_ > limits_.max_object_count) {
            return fail(PdfError::TooManyObjects{steps_, limits_.max_object_count});
        }
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document_, value, limits_.max_reference_depth));
        // A kid that does not resolve is ignored.
        if (!resolved) return {};
        if (const auto items = resolved->as_array()) {
            Frame frame;
            frame.kind = Frame::Kind::Items;
            frame.items = *items;
            frame.depth = depth + 1;
            frame.context = context;
            stack_.push_back(frame);
            return {};
        }
        const pdf::PdfDictionary* dictionary = resolved->as_dictionary();
        if (dictionary == nullptr) return {};
        // MCR dictionaries are recorded here; they have no /S, so visit_element stops with them
        // after the language checks.
        if (context.parent_has_lang) record_marked_content_reference(*dictionary, context);
        // The id comes from the value as written. A direct element has none, so it cannot be
        // caught looping.
        const std::optional<PdfObjectId> id = reference_id(value);
        if (id) {
            // An element already on the path (or the root) would make the walk endless.
            if (!ancestors_.insert(*id).second) {
                return fail(PdfError::ReferenceDepth{limits_.max_reference_depth});
            }
            // Pushed before visit_element pushes the kids, so the element leaves the path after
            // its subtree.
            Frame leave;
            leave.kind = Frame::Kind::Leave;
            leave.element_id = *id;
            stack_.push_back(leave);
        }
        return visit_element(*dictionary, id, depth, context);
    }

    // An MCR kid of an element with a language in effect.
    void record_marked_content_reference(const pdf::PdfDictionary& dictionary,
                                         const Context& context) {
        const pdf::PdfObject* type = dictionary.get("Type");
        // Only a dictionary whose /Type is the name MCR is recorded.
        if (type == nullptr || type->as_name() != "MCR") return;
        std::optional<PdfObjectId> page = context.parent_page_id;
        if (const pdf::PdfObject* pg = dictionary.get("Pg")) {
            // The MCR's own /Pg, when it is a reference, replaces the one inherited from its
            // elements.
            if (const auto id = reference_id(*pg)) page = id;
        }
        const pdf::PdfObject* mcid = dictionary.get("MCID");
        // Nothing is recorded without a page or an integer /MCID.
        if (!page || mcid == nullptr || !mcid->is_integer()) return;
        summary_.tagged_text_language.emplace(*page, mcid->integer_value());
    }

    Result<void, PdfError> visit_element(const pdf::PdfDictionary& element,
                                         std::optional<PdfObjectId> id, std::size_t depth,
                                         const Context& context) {
        // Language is judged before the /S test, so dictionaries without a name /S are judged too.
        judge_language(element, id);
        const pdf::PdfObject* type_value = element.get("S");
        const std::optional<std::string_view> type =
            type_value ? type_value->as_name() : std::nullopt;
        // Without a name /S the element's /K is never walked.
        if (!type) return {};
        // Types are recorded as written, before any role mapping.
        if (!structure_types_.contains(*type)) structure_types_.emplace(*type);
        if (demand_.needs_structure_names() && !is_valid_utf8(*type)) {
            summary_.invalid_unicode_structure_types.push_back(
                {id, "a structure element /S name is not valid UTF-8"});
        }
        std::optional<std::string_view> standard_type;
        // The standard type is worked out only under STRUCTURE_RULES. Otherwise the kids see no
        // parent standard type.
        if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
            standard_type = standard_type_of(*type);
            KARVEL_TRY(apply_element_rules(element, id, *type, standard_type, context));
        }
        return visit_children(element, id, depth, context, standard_type);
    }

    void judge_language(const pdf::PdfDictionary& element, std::optional<PdfObjectId> id) {
        constexpr std::string_view CONTEXT = "structure element";
        if (demand_.contains(FeatureDemand::PDFA_ELEMENT_LANGUAGE)) {
            if (auto finding =
                    language::inspect_dictionary(document_, limits_, element, id, CONTEXT)) {
                summary_.language_failures.push_back(std::move(*finding));
            }
            if (auto finding = language::inspect_dictionary_pdfa23(document_, limits_, element,
                                                                   id, CONTEXT)) {
                summary_.language_failures_pdfa23.push_back(std::move(*finding));
            }
        }
        if (demand_.contains(FeatureDemand::PDFUA_ELEMENT_LANGUAGE)) {
            if (auto finding = language::inspect_dictionary_pdfua1(document_, limits_, element,
                                                                   id, CONTEXT)) {
                summary_.language_failures_pdfua1.push_back(std::move(*finding));
            }
        }
    }

    // The rules on one element, in a fixed order; the tests that look at an element's kids
    // join them where their lists are.
    Result<void, PdfError> apply_element_rules(const pdf::PdfDictionary& element,
                                               std::optional<PdfObjectId> id,
                                               std::string_view type,
                                               std::optional<std::string_view> standard_type,
                                               const Context& context) {
        // The standard type of the element holding this one. It is none at the top level, without
        // STRUCTURE_RULES, or when the parent's type does not map to a standard one.
        const std::optional<std::string_view> parent = context.parent_standard_type;
        // Compares the mapped standard type; a type that does not map matches no name.
        const auto is = [&](std::string_view name) { return standard_type == name; };
        const auto report = [&](std::vector<RuleFailure>& list, std::string_view message) {
            list.push_back({id, std::string(message)});
        };

        if (!contains_key(element, "P")) {
            report(summary_.structure_elements_missing_parent, MISSING_PARENT);
        }
        // The type as written, not the mapped one.
        if (type == "TOCI" && parent != "TOC") {
            report(summary_.toci_elements_not_contained_in_toc,
                   "a TOCI structure element is not contained in a TOC structure element");
        }
        // The OBJR test runs only when no PrintField /Role attribute is found.
        if (is("Form")) {
            KARVEL_TRY_ASSIGN(const bool has_role,
                              role_attributes_.has_role_attribute(element));
            if (!has_role) {
                KARVEL_TRY_ASSIGN(const bool interactive,
                                  has_one_interactive_child(document_, element, limits_));
                if (!interactive) {
                    report(summary_.form_elements_without_role_with_invalid_children,
                           "a Form structure element without a /Role attribute does not have "
                           "exactly one OBJR child identifying a Widget annotation");
                }
            }
        }
        // A TR at the top level, where parent is none, is reported too.
        if (is("TR") && parent != "Table" && parent != "THead" && parent != "TBody" &&
            parent != "TFoot") {
            report(summary_.tr_elements_not_contained_in_table_section,
                   "a TR structure element is not contained in a Table, THead, TBody, or TFoot "
                   "structure element");
        }
        struct Containment {
            std::string_view type;
            std::string_view parent;
            // The summary list a failure of this rule goes to.
            std::vector<RuleFailure> DocumentFeatureSummary::*list;
            std::string_view message;
        };
        static constexpr Containment CONTAINMENTS[] = {
            {"LI", "L", &DocumentFeatureSummary::li_elements_not_contained_in_list,
             "an LI structure element is not contained in an L structure element"},
            {"LBody", "LI", &DocumentFeatureSummary::lbody_elements_not_contained_in_li,
             "an LBody structure element is not contained in an LI structure element"},
            {"THead", "Table", &DocumentFeatureSummary::thead_elements_not_contained_in_table,
             "a THead structure element is not contained in a Table structure element"},
            {"TBody", "Table", &DocumentFeatureSummary::tbody_elements_not_contained_in_table,
             "a TBody structure element is not contained in a Table structure element"},
            {"TFoot", "Table", &DocumentFeatureSummary::tfoot_elements_not_contained_in_table,
             "a TFoot structure element is not contained in a Table structure element"},
            {"TH", "TR", &DocumentFeatureSummary::th_elements_not_contained_in_tr,
             "a TH structure element is not contained in a TR structure element"},
            {"TD", "TR", &DocumentFeatureSummary::td_elements_not_contained_in_tr,
             "a TD structure element is not contained in a TR structure element"},
        };
        for (const Containment& rule : CONTAINMENTS) {
            // A parent of no standard type never matches, so the rule reports the element.
            if (is(rule.type) && parent != rule.parent) report(summary_.*rule.list, rule.message);
        }
        if (is("TR")) {
            // A kid of no standard type is let through in a row, not in a section.
            KARVEL_TRY_ASSIGN(const bool invalid, any_kid(element, [](KidType kid) {
                                  // Answers true only for a kid with a standard type other than TH
                                  // or TD.
                                  return kid && *kid != "TH" && *kid != "TD";
                              }));
            if (invalid) {
                report(summary_.tr_elements_with_invalid_children,
                       "a TR structure element contains a child other than TH or TD");
            }
        }
        // The level comes from the mapped type, so a custom type mapped to H2 is judged as H2.
        if (const std::optional<std::uint8_t> level = heading_level(standard_type)) {
            judge_heading_nesting(*level, id);
        }
        if (is("H")) {
            // Kept back in h_heading_elements_ until the walk ends.
            h_heading_elements_.push_back(
                {id, "an H structure element is present together with H1-H6 structure elements"});
        }
        // Every element, whatever its type, is checked for two or more H kids.
        KARVEL_TRY_ASSIGN(const bool many_h, has_multiple_kids_of_type(element, "H"));
        if (many_h) {
            report(summary_.structure_elements_with_multiple_h_children,
                   "a structure element contains more than one H child");
        }
        if (is("Figure")) {
            KARVEL_TRY_ASSIGN(const bool described, has_alternative_text(element));
            if (!described) {
                report(summary_.figure_elements_missing_alternative_text,
                       "a Figure structure element has neither a non-empty /Alt nor an "
                       "/ActualText string");
            }
        }
        // A kid of no standard type under a TOC is reported, because it matches none of the three.
        if (parent == "TOC" && !is("TOC") && !is("TOCI") && !is("Caption")) {
            report(summary_.toc_elements_with_invalid_children,
                   "a TOC structure element contains a child other than TOC, TOCI, or Caption");
        }
        if (is("Formula")) {
            KARVEL_TRY_ASSIGN(const bool described, has_alternative_text(element));
            if (!described) {
                report(summary_.formula_elements_missing_alternative_text,
                       "a Formula structure element has neither a non-empty /Alt nor an "
                       "/ActualText string");
            }
        }
        // Note IDs are compared across the whole walk.
        if (is("Note")) KARVEL_TRY(judge_note_id(element, id));
        // The kid rules run last, after every rule on the element itself.
        KARVEL_TRY(apply_kid_rules(element, id, standard_type));
        return {};
    }

    using KidType = std::optional<std::string_view>;

    // Asks `predicate` about the standard type of each direct structure kid of `element`, in
    // order, until it answers true. Kids that are not dictionaries with a name /S (MCIDs,
    // marked-content and object references) are not shown to it.
    template <class Predicate>
    Result<bool, PdfError> any_kid(const pdf::PdfDictionary& element, Predicate&& predicate) {
        // Passes only the kid's standard type to `predicate`; it is none when the /S does not map
        // to a standard type.
        return any_structure_kid(document_, element, role_map_, limits_,
                                 [&](const StructureKid& kid) {
                                     return predicate(kid.standard_type);
                                 });
    }

    Result<bool, PdfError> has_multiple_kids_of_type(const pdf::PdfDictionary& element,
                                                     std::string_view type) {
        std::size_t count = 0;
        // The count grows only for matching kids, because && skips the increment otherwise. The
        // second match stops the scan.
        return any_kid(element, [&](KidType kid) { return kid == type && ++count > 1; });
    }

    // A Caption anywhere but at the first direct structure kid.
    Result<bool, PdfError> has_caption_not_first(const pdf::PdfDictionary& element) {
        std::size_t position = 0;
        return any_kid(element, [&](KidType kid) {
            // Position counts every structure kid, unknown types included. With kids [P, Caption],
            // the Caption sits at position 1 and is reported.
            if (kid == "Caption" && position > 0) return true;
            ++position;
            return false;
        });
    }

    Result<bool, PdfError> has_kid_outside(const pdf::PdfDictionary& element,
                                           std::initializer_list<std::string_view> allowed) {
        return any_kid(element, [&](KidType kid) {
            // A kid of no standard type counts as outside the allowed list, unlike in the TR rule.
            return !kid || std::find(allowed.begin(), allowed.end(), *kid) == allowed.end();
        });
    }

    Result<bool, PdfError> has_kid_without_other(const pdf::PdfDictionary& element,
                                                 std::string_view type,
                                                 std::string_view required_type) {
        bool contains = false;
        bool contains_required = false;
        KARVEL_TRY(any_kid(element, [&](KidType kid) {
            contains = contains || kid == type;
            contains_required = contains_required || kid == required_type;
            // The scan stops once both kinds are seen, which already settles the answer as false.
            return contains && contains_required;
        }));
        // Table kids [THead, TR] give contains true and contains_required false, so the result is
        // true.
        return contains && !contains_required;
    }

    // The rules that judge an element by the standard types of its direct structure kids, and
    // the table model.
    Result<void, PdfError> apply_kid_rules(const pdf::PdfDictionary& element,
                                           std::optional<PdfObjectId> id,
                                           std::optional<std::string_view> standard_type) {
        const auto report_if = [&](bool found, std::vector<RuleFailure>& list,
                                   std::string_view message) {
            if (found) list.push_back({id, std::string(message)});
        };
        // The branches are exclusive, so each element gets at most one family of kid rules.
        if (standard_type == "TOC") {
            KARVEL_TRY_ASSIGN(const bool late, has_caption_not_first(element));
            report_if(late, summary_.toc_elements_with_caption_not_first,
                      "a TOC structure element contains a Caption child after its first child");
        } else if (standard_type == "L") {
            KARVEL_TRY_ASSIGN(const bool late, has_caption_not_first(element));
            report_if(late, summary_.list_elements_with_caption_not_first,
                      "an L structure element contains a Caption child after its first child");
            KARVEL_TRY_ASSIGN(const bool invalid, has_kid_outside(element, {"L", "LI", "Caption"}));
            report_if(invalid, summary_.list_elements_with_invalid_children,
                      "an L structure element contains a child other than L, LI, or Caption");
        } else if (standard_type == "LI") {
            KARVEL_TRY_ASSIGN(const bool invalid, has_kid_outside(element, {"Lbl", "LBody"}));
            report_if(invalid, summary_.list_items_with_invalid_children,
                      "an LI structure element contains a child other than Lbl or LBody");
        } else if (standard_type == "Table") {
            KARVEL_TRY(apply_table_rules(element, id));
        } else if (standard_type == "THead" || standard_type == "TBody" ||
                   standard_type == "TFoot") {
            KARVEL_TRY_ASSIGN(const bool invalid, has_kid_outside(element, {"TR"}));
            // Selects which summary list the section's failure goes to.
            auto list = standard_type == "THead"   ? &DocumentFeatureSummary::thead_elements_with_invalid_children
                        : standard_type == "TBody" ? &DocumentFeatureSummary::tbody_elements_with_invalid_children
                                                   : &DocumentFeatureSummary::tfoot_elements_with_invalid_children;
            report_if(invalid, summary_.*list,
                      "a " + std::string(*standard_type) +
                          " structure element contains a child other than TR");
        }
        return {};
    }

    Result<void, PdfError> apply_table_rules(const pdf::PdfDictionary& table,
                                             std::optional<PdfObjectId> id) {
        const auto report_if = [&](bool found, std::vector<RuleFailure>& list,
                                   std::string_view message) {
            if (found) list.push_back({id, std::string(message)});
        };
        KARVEL_TRY_ASSIGN(const bool invalid,
                          has_kid_outside(table, {"TR", "THead", "TBody", "TFoot", "Caption"}));
        report_if(invalid, summary_.table_elements_with_invalid_children,
                  "a Table structure element contains a child other than TR, THead, TBody, "
                  "TFoot, or Caption");
        KARVEL_TRY_ASSIGN(const bool captions, has_multiple_kids_of_type(table, "Caption"));
        report_if(captions, summary_.table_elements_with_multiple_captions,
                  "a Table structure element contains more than one Caption child");
        // The table model judges Caption position; the first-or-last test is left to it.
        KARVEL_TRY_ASSIGN(const bool caption_inside, tables_.caption_not_first_or_last(table));
        report_if(caption_inside, summary_.table_elements_with_caption_not_first_or_last,
                  "a Table structure element contains a Caption child that is neither first nor "
                  "last");
        KARVEL_TRY_ASSIGN(const bool theads, has_multiple_kids_of_type(table, "THead"));
        report_if(theads, summary_.table_elements_with_multiple_theads,
                  "a Table structure element contains more than one THead child");
        KARVEL_TRY_ASSIGN(const bool tfoots, has_multiple_kids_of_type(table, "TFoot"));
        report_if(tfoots, summary_.table_elements_with_multiple_tfoots,
                  "a Table structure element contains more than one TFoot child");
        KARVEL_TRY_ASSIGN(const bool lone_tfoot, has_kid_without_other(table, "TFoot", "TBody"));
        report_if(lone_tfoot, summary_.table_elements_with_tfoot_without_tbody,
                  "a Table structure element contains a TFoot child but no TBody child");
        KARVEL_TRY_ASSIGN(const bool lone_thead, has_kid_without_other(table, "THead", "TBody"));
        report_if(lone_thead, summary_.table_elements_with_thead_without_tbody,
                  "a Table structure element contains a THead child but no TBody child");
        // The model's cell-level findings are appended below as they are.
        KARVEL_TRY_ASSIGN(TableFindings model, tables_.inspect(table));
        report_if(model.unequal_column_row_spans,
                  summary_.table_elements_with_unequal_column_row_spans,
                  "a Table structure element has columns spanning different numbers of rows");
        report_if(model.unequal_row_column_spans,
                  summary_.table_elements_with_unequal_row_column_spans,
                  "a Table structure element has rows spanning different numbers of columns");
        const auto append = [](std::vector<RuleFailure>& list, std::vector<RuleFailure>& more) {
            // The findings are moved, leaving the model's lists in a moved-from state.
            list.insert(list.end(), std::make_move_iterator(more.begin()),
                        std::make_move_iterator(more.end()));
        };
        append(summary_.table_cells_with_intersections, model.intersections);
        append(summary_.table_cells_with_undetermined_headers, model.undetermined_headers);
        append(summary_.table_cells_with_undefined_headers, model.undefined_headers);
        return {};
    }

    Result<bool, PdfError> has_alternative_text(const pdf::PdfDictionary& element) {
        // /Alt must be non-empty, but an empty /ActualText string is still accepted.
        KARVEL_TRY_ASSIGN(const bool alt,
                          has_non_empty_text_attribute(document_, element, limits_, "Alt"));
        if (alt) return true;
        // Any /ActualText string, even an empty one, counts as alternative text.
        return has_text_attribute(document_, element, limits_, "ActualText");
    }

    // Headings in walk order over the whole document: a level may go down by any amount but
    // up by one only, and the first one must be H1.
    void judge_heading_nesting(std::uint8_t level, std::optional<PdfObjectId> id) {
        // H1 then H3 fails, because 3 > 1 + 1. H3 then H1 passes. A first heading of H2 fails.
        const bool nested = last_heading_level_ ? level <= *last_heading_level_ + 1 : level == 1;
        if (!nested) {
            summary_.heading_elements_with_invalid_nesting.push_back(
                {id, "heading level H" + std::to_string(level) +
                         " skips an intervening heading level"});
        }
        // The level is stored even after a failure, so H1, H3, H4 reports only the H3.
        last_heading_level_ = level;
        uses_hn_ = true;
    }

    // The first Note with an ID owns it; when a second one comes, the owner is reported once,
    // then every Note that shares it.
    Result<void, PdfError> judge_note_id(const pdf::PdfDictionary& element,
                                         std::optional<PdfObjectId> id) {
        constexpr std::string_view SHARED =
            "a Note structure element has an ID shared with another Note";
        // An empty /ID counts as missing.
        KARVEL_TRY_ASSIGN(const std::optional<std::string_view> note_id,
                          non_empty_text_attribute_bytes(document_, element, limits_, "ID"));
        if (!note_id) {
            summary_.note_elements_missing_id.push_back(
                {id, "a Note structure element does not contain a non-empty /ID string"});
            return {};
        }
        // The map's std::less<> lets the string_view be looked up without building a string.
        const auto owner = note_id_owners_.find(*note_id);
        if (owner == note_id_owners_.end()) {
            // The owner's id is kept even when it is none, for a direct Note.
            note_id_owners_.emplace(std::string(*note_id), id);
            return {};
        }
        // With three Notes sharing "n1", the second reports the owner and itself, and the third
        // reports only itself, for three entries in all.
        if (!duplicate_note_ids_.contains(*note_id)) {
            duplicate_note_ids_.emplace(*note_id);
            summary_.note_elements_with_duplicate_id.push_back(
                {owner->second, std::string(SHARED)});
        }
        summary_.note_elements_with_duplicate_id.push_back({id, std::string(SHARED)});
        return {};
    }

    // The language and marked-content work of an element, then the descent into its /K.
    Result<void, PdfError> visit_children(const pdf::PdfDictionary& element,
                                          std::optional<PdfObjectId> id, std::size_t depth,
                                          const Context& context,
                                          std::optional<std::string_view> standard_type) {
        // Only the presence of /Lang counts, not its value.
        const bool contains_lang = contains_key(element, "Lang");
        const bool has_lang = contains_lang || context.parent_has_lang;
        std::optional<PdfObjectId> page_id = context.parent_page_id;
        if (const pdf::PdfObject* pg = element.get("Pg")) {
            // Only a /Pg written as a reference replaces the inherited page.
            if (const auto page = reference_id(*pg)) page_id = page;
        }
        if (demand_.contains(FeatureDemand::STRUCTURE_RULES)) {
            struct TextEntry {
                std::string_view key;
                std::vector<RuleFailure> DocumentFeatureSummary::*list;
                std::string_view message;
            };
            static constexpr TextEntry TEXT_ENTRIES[] = {
                {"ActualText", &DocumentFeatureSummary::actual_text_language_failures,
                 "a structure element /ActualText string has no local, inherited, or catalog "
                 "/Lang"},
                {"Alt", &DocumentFeatureSummary::alt_text_language_failures,
                 "a structure element /Alt string has no local, inherited, or catalog /Lang"},
                {"E", &DocumentFeatureSummary::expansion_text_language_failures,
                 "a structure element /E string has no local, inherited, or catalog /Lang"},
            };
            for (const TextEntry& entry : TEXT_ENTRIES) {
                // The text only has to be present; an empty string still needs a language.
                KARVEL_TRY_ASSIGN(const bool text,
                                  has_text_attribute(document_, element, limits_, entry.key));
                if (text && !has_lang) {
                    (summary_.*entry.list).push_back({id, std::string(entry.message)});
                }
            }
        }
        const pdf::PdfObject* kids = element.get("K");
        // Integer MCIDs in /K, alone or as direct items of its array, are recorded with the
        // element's page. Integers in nested arrays are not.
        if (demand_.contains(FeatureDemand::TAGGED_TEXT_LANGUAGE) && has_lang && page_id &&
            kids != nullptr) {
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                              resolve_optional(document_, *kids, limits_.max_reference_depth));
            if (resolved && resolved->is_integer()) {
                summary_.tagged_text_language.emplace(*page_id, resolved->integer_value());
            } else if (const auto items = resolved ? resolved->as_array() : std::nullopt) {
                for (const pdf::PdfObject& item : *items) {
                    if (item.is_integer()) {
                        summary_.tagged_text_language.emplace(*page_id, item.integer_value());
                    }
                }
            }
        }
        if (kids == nullptr) return {};
        // The context the kids inherit: this element's standard type, page and language state.
        Context child;
        child.parent_standard_type = standard_type;
        child.parent_page_id = page_id;
        child.parent_has_lang = has_lang;
        // The kids go on the stack above this element's Leave frame.
        push_kids(*kids, depth + 1, child);
        return {};
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    FeatureDemand demand_;
    const RoleMapSummary& role_map_;
    DocumentFeatureSummary& summary_;

    std::vector<Frame> stack_;
    // The references of the elements on the current path, and the root's.
    std::set<PdfObjectId> ancestors_;
    // Counts /K values visited, against max_object_count.
    std::uint64_t steps_ = 0;
    // Attribute, class and header items, for the whole walk.
    ItemBudget budget_;
    RoleAttributes role_attributes_;
    TableModel tables_;

    // Types as written; std::less<> allows lookups by string_view.
    std::set<std::string, std::less<>> structure_types_;
    // The first Note holding each ID string, with its id if it has one.
    std::map<std::string, std::optional<PdfObjectId>, std::less<>> note_id_owners_;
    // IDs whose owner has already been reported.
    std::set<std::string, std::less<>> duplicate_note_ids_;
    // Empty until the first H1 to H6 is met.
    std::optional<std::uint8_t> last_heading_level_;
    // H findings wait for the end of the walk: they stand only when H1 to H6 are used too.
    std::vector<RuleFailure> h_heading_elements_;
    bool uses_hn_ = false;
};

}  // namespace

bool is_standard_structure_type(std::string_view name) noexcept {
    // A byte-exact match against the table; case matters.
    return standard_name(name).has_value();
}

Result<RoleMapSummary, PdfError> inspect_role_map(const pdf::ParsedDocument& document,
                                                  const pdf::PdfObject& value,
                                                  const SafetyLimits& limits) {
    RoleMapSummary summary;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, value, limits.max_reference_depth));
    const pdf::PdfDictionary* dictionary = resolved ? dictionary_based(*resolved) : nullptr;
    // A RoleMap that does not resolve to a dictionary yields an empty summary.
    if (dictionary == nullptr) return summary;
    const std::span<const pdf::PdfDictionaryEntry> entries = dictionary->entries();
    // Entries past max_object_count are ignored.
    const std::size_t count = std::min<std::size_t>(entries.size(), limits.max_object_count);
    for (std::size_t i = 0; i < count; ++i) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> target,
                          resolve_optional(document, entries[i].value(),
                                           limits.max_reference_depth));
        const std::optional<std::string_view> name = target ? target->as_name() : std::nullopt;
        // An entry whose value does not resolve to a name is left out of the mappings.
        if (!name) continue;
        // emplace keeps the first of two identical keys.
        summary.mappings.emplace(std::string(entries[i].key()), std::string(*name));
        // Only a standard key mapped to a different name counts as a remap; a self-mapping does
        // not.
        if (*name != entries[i].key() && is_standard_structure_type(entries[i].key())) {
            summary.has_standard_remap = true;
        }
    }
    // With max_object_count 0 the cycle search is skipped and the flag stays false.
    summary.has_cycle = limits.max_object_count > 0 &&
                        has_detectable_cycle(summary.mappings, limits.max_object_count);
    summary.chains = follow_chains(summary.mappings);
    return summary;
}

std::optional<std::string_view> resolved_standard_type(std::string_view source,
                                                       const RoleMapSummary& role_map,
                                                       std::size_t max_steps) noexcept {
    // With no steps allowed, not even a standard name is recognised.
    if (max_steps == 0) return std::nullopt;
    // A standard name is returned as is, whatever the RoleMap says about it.
    if (const auto standard = standard_name(source)) return standard;
    const auto chain = role_map.chains.find(source);
    // A name in no chain, or whose chain ends Unmapped or in a Cycle, has no standard type.
    if (chain == role_map.chains.end() || chain->second.end != RoleChain::End::Standard) {
        return std::nullopt;
    }
    // A chain of n links needs n + 1 lookups to reach its standard type.
    if (chain->second.links >= max_steps) return std::nullopt;
    // With A→B→P the chain of A has 2 links. max_steps 2 gives none, and 3 gives P.
    return chain->second.standard_type;
}

bool resolves_to_standard_type(std::string_view source, const RoleMapSummary& role_map,
                               std::size_t max_steps) noexcept {
    // With no steps allowed, every name counts as resolving.
    if (max_steps == 0 || is_standard_structure_type(source)) return true;
    const auto chain = role_map.chains.find(source);
    // A name that is neither standard nor a key does not resolve.
    if (chain == role_map.chains.end()) return false;
    // A chain ending in a standard type, or in a cycle, counts as resolving; cycles are reported
    // by has_cycle instead.
    if (chain->second.end != RoleChain::End::Unmapped) return true;
    // The unmapped name is only seen in lookup links + 1; a bound below that runs out first.
    return chain->second.links >= max_steps;
}

Result<bool, PdfError> any_structure_kid(const pdf::ParsedDocument& document,
                                         const pdf::PdfDictionary& element,
                                         const RoleMapSummary& role_map,
                                         const SafetyLimits& limits,
                                         const std::function<bool(const StructureKid&)>& visit) {
    const pdf::PdfObject* kids = element.get("K");
    if (kids == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, *kids, limits.max_reference_depth));
    if (!resolved) return false;
    const std::span<const pdf::PdfObject> items = items_or_self(*resolved);
    // A /K that is not an array is one kid. Then `items` points at the local `resolved`.
    const std::size_t count =
        resolved->is_array() ? std::min<std::size_t>(items.size(), limits.max_object_count) : 1;
    for (std::size_t i = 0; i < count; ++i) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> kid,
                          resolve_optional(document, items[i], limits.max_reference_depth));
        const pdf::PdfDictionary* dictionary = kid ? kid->as_dictionary() : nullptr;
        // Integers and non-dictionary kids are skipped without a call to `visit`.
        if (dictionary == nullptr) continue;
        const pdf::PdfObject* type = dictionary->get("S");
        const std::optional<std::string_view> name = type ? type->as_name() : std::nullopt;
        if (!name) continue;
        // The kid's standard type, its dictionary, and the id of the item as written in /K.
        const StructureKid structure_kid{
            resolved_standard_type(*name, role_map, limits.max_object_count), dictionary,
            reference_id(items[i])};
        // The scan stops at the first kid for which `visit` answers true.
        if (visit(structure_kid)) return true;
    }
    return false;
}

std::optional<std::uint8_t> heading_level(std::optional<std::string_view> standard_type) noexcept {
    // Only two-character names starting with H. "H" and "H10" give none.
    if (!standard_type || standard_type->size() != 2 || (*standard_type)[0] != 'H') {
        return std::nullopt;
    }
    const char digit = (*standard_type)[1];
    // "H0" and "H7" are not headings.
    if (digit < '1' || digit > '6') return std::nullopt;
    return static_cast<std::uint8_t>(digit - '0');
}

Result<void, PdfError> inspect_structure_tree(const pdf::ParsedDocument& document,
                                              const pdf::PdfDictionary& catalog,
                                              const SafetyLimits& limits, FeatureDemand demand,
                                              DocumentFeatureSummary& summary) {
    const pdf::PdfObject* entry = catalog.get("StructTreeRoot");
    // A missing or null root leaves every structure flag in the summary as it was.
    if (entry == nullptr || entry->is_null()) return {};
    const std::optional<PdfObjectId> root_id = reference_id(*entry);
    // The id comes from the entry as written; it is none when the root is a direct dictionary.
    summary.struct_tree_root_object_id = root_id;
    // The root counts as present even when it does not resolve to a dictionary.
    // struct_tree_root_valid tells the two cases apart.
    summary.struct_tree_root_present = true;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, *entry, limits.max_reference_depth));
    const pdf::PdfDictionary* root = resolved ? resolved->as_dictionary() : nullptr;
    if (root == nullptr) return {};
    summary.struct_tree_root_valid = true;

    // Only the profiles that resolve types through it read the RoleMap at all.
    RoleMapSummary role_map;
    // Without TAGGED_TEXT_LANGUAGE the role map stays empty, so the walk's element rules see only
    // types that are standard as written.
    const bool reads_role_map = demand.contains(FeatureDemand::TAGGED_TEXT_LANGUAGE);
    if (reads_role_map) {
        if (const pdf::PdfObject* value = root->get("RoleMap")) {
            KARVEL_TRY_ASSIGN(role_map, inspect_role_map(document, *value, limits));
        }
    }
    summary.struct_tree_role_map_has_cycle = role_map.has_cycle;
    summary.struct_tree_role_map_has_standard_remap = role_map.has_standard_remap;

    StructureWalk walk(document, *root, limits, demand, role_map, summary);
    // A root without /K is not walked, so no structure types are recorded.
    if (const pdf::PdfObject* kids = root->get("K")) KARVEL_TRY(walk.run(*kids, root_id));

    if (reads_role_map) {
        for (const std::string& type : walk.structure_types()) {
            if (!is_standard_structure_type(type) &&
                !resolves_to_standard_type(type, role_map, limits.max_object_count)) {
                summary.struct_tree_has_unmapped_type = true;
                break;
            }
        }
    }
    // The pending H findings are kept only when H1 to H6 were also used; otherwise they are
    // dropped with the walk.
    if (demand.contains(FeatureDemand::STRUCTURE_RULES) && walk.uses_hn()) {
        std::vector<RuleFailure>& pending = walk.h_heading_elements();
        summary.heading_elements_with_h_in_presence_of_hn.insert(
            summary.heading_elements_with_h_in_presence_of_hn.end(),
            std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
    }
    return {};
}

}  // namespace karvel
