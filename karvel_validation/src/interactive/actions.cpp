/*
 * Gathers one document's action findings into an ActionSummary. inspect resolves the catalog and
 * runs a single Inspector. inspect_catalog visits the catalog's /OpenAction and /AA, then the
 * outline tree, then each page's /AA and annotations, and finally the /AA of each form field.
 * Every action reached goes through inspect_action_value_with_shape, which judges its /S and
 * kind-specific entries and queues its /Next actions; file-specification and media-clip checks
 * branch off from there. The seen_* sets are shared by all of these walks, so an indirect object
 * reached twice is reported only under the context where it was met first, and any resolution or
 * limit error ends the whole run.
 */
#include "karvel/interactive/actions.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/interactive/file_spec.hpp"
#include "karvel/interactive/forms.hpp"

namespace karvel::actions {
namespace {

// The /S values accepted under Part 1; any other value, or a missing /S, is recorded in
// invalid_action_types.
constexpr std::array<std::string_view, 6> PDFA1_ACTION_TYPES = {"GoTo", "GoToR", "Thread",
                                                                "URI",  "Named", "SubmitForm"};
// Part 2 and 3 also allow going to an embedded file.
constexpr std::string_view EMBEDDED_GO_TO = "GoToE";
// The only /N values a Named action may carry; any other value, or none, is recorded in
// invalid_named_actions.
constexpr std::array<std::string_view, 4> NAMED_ACTIONS = {"NextPage", "PrevPage", "FirstPage",
                                                           "LastPage"};

// The additional-action triggers examined, per owner; other keys are not looked at.
constexpr std::array<std::string_view, 5> CATALOG_TRIGGERS = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::array<std::string_view, 2> PAGE_TRIGGERS = {"O", "C"};
constexpr std::array<std::string_view, 10> ANNOTATION_TRIGGERS = {"E",  "X",  "D",  "U",  "Fo",
                                                                  "Bl", "PO", "PC", "PV", "PI"};
// Read from a field's /AA, which may be a stream's dictionary.
constexpr std::array<std::string_view, 4> FIELD_TRIGGERS = {"K", "F", "V", "C"};

// Linear search; the arrays are small and unsorted.
bool is_one_of(std::string_view name, std::span<const std::string_view> names) noexcept {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Returns null when the value is absent or has the wrong shape. dictionary_based_source lets a
// stream's dictionary count, through dictionary_based; otherwise object_as_dictionary decides.
const pdf::PdfDictionary* as_dictionary(const std::optional<pdf::PdfObject>& value,
                                        bool dictionary_based_source) noexcept {
    if (!value) return nullptr;
    return dictionary_based_source ? dictionary_based(*value) : object_as_dictionary(*value);
}

// Holds one run's state: the summary being filled and the sets that stop an indirect object from
// being judged twice. It is meant to be used once, through inspect_catalog followed by
// take_summary.
class Inspector {
public:
    Inspector(const pdf::ParsedDocument& document, std::span<const PageEntry> pages,
              const SafetyLimits& limits)
        : document_(document), pages_(pages), limits_(limits) {}

    Result<void, PdfError> inspect_catalog(const Catalog& catalog);
    // Rvalue-qualified: the summary is moved out, which leaves the inspector spent.
    ActionSummary take_summary() && { return std::move(summary_); }

private:
    Result<void, PdfError> inspect_outlines(const pdf::PdfObject* outlines);
    Result<void, PdfError> inspect_outline(const pdf::PdfObject& first);
    Result<void, PdfError> inspect_pages();
    Result<void, PdfError> inspect_acro_form(const pdf::PdfObject* value);
    Result<void, PdfError> inspect_annotation(const pdf::PdfObject& value,
                                              const std::string& context);
    Result<void, PdfError> inspect_additional_actions(const pdf::PdfObject* value,
                                                      std::span<const std::string_view> keys,
                                                      const std::string& context,
                                                      std::size_t depth,
                                                      bool dictionary_based_source);
    // Accepts plain dictionaries only; outline items call the _with_shape form directly so that a
    // stream's dictionary also counts.
    Result<void, PdfError> inspect_action_value(const pdf::PdfObject& value, std::string context,
                                                std::size_t depth) {
        return inspect_action_value_with_shape(value, std::move(context), depth, false);
    }
    Result<void, PdfError> inspect_action_value_with_shape(const pdf::PdfObject& value,
                                                           std::string context,
                                                           std::size_t depth,
                                                           bool dictionary_based_source);
    Result<void, PdfError> inspect_action_file_spec(const pdf::PdfObject& file,
                                                    const std::string& context,
                                                    std::optional<PdfObjectId> action_id);
    Result<void, PdfError> inspect_rendition_media_clip(const pdf::PdfDictionary& action,
                                                        const std::string& context);
    Result<bool, PdfError> has_correct_media_clip_alt(const pdf::PdfDictionary& clip);
    // depth counts /Next steps or outline levels from 0. A depth equal to the limit still passes,
    // and one above it fails the run.
    Result<void, PdfError> ensure_depth(std::size_t depth) const {
        if (depth > limits_.max_reference_depth) {
            return fail(PdfError::ReferenceDepth{limits_.max_reference_depth});
        }
        return {};
    }
    // Callers treat an empty result as if the entry were absent and skip it.
    Result<std::optional<pdf::PdfObject>, PdfError> resolve(const pdf::PdfObject& value) const {
        return resolve_optional(document_, value, limits_.max_reference_depth);
    }

    const pdf::ParsedDocument& document_;
    std::span<const PageEntry> pages_;
    const SafetyLimits& limits_;
    ActionSummary summary_;
    // Each indirect object of a kind is examined once per run; direct ones cannot recur.
    std::set<PdfObjectId> seen_actions_;
    std::set<PdfObjectId> seen_annotations_;
    std::set<PdfObjectId> seen_outlines_;
    std::set<PdfObjectId> seen_media_clips_;
};

// The order of the walks decides which context a shared object is reported under: catalog, then
// outlines, then pages, then the form.
Result<void, PdfError> Inspector::inspect_catalog(const Catalog& catalog) {
    const pdf::PdfDictionary& dictionary = catalog.dictionary;
    // The presence of /AA is a finding on its own, whatever it holds; the triggers inside are
    // judged separately below.
    if (contains_key(dictionary, "AA")) {
        summary_.catalog_with_additional_actions.push_back(
            {catalog.object_id, "document catalog contains /AA"});
    }
    // A destination array is no action and is passed over by the dictionary test.
    if (const pdf::PdfObject* open = dictionary.get("OpenAction")) {
        KARVEL_TRY(inspect_action_value(*open, "catalog /OpenAction", 0));
    }
    // false: the catalog's /AA must be a plain dictionary; a stream in its place is skipped.
    KARVEL_TRY(inspect_additional_actions(dictionary.get("AA"), CATALOG_TRIGGERS, "catalog /AA", 0,
                                          false));
    KARVEL_TRY(inspect_outlines(dictionary.get("Outlines")));
    KARVEL_TRY(inspect_pages());
    return inspect_acro_form(dictionary.get("AcroForm"));
}

// The /AA of every field of the form; a field's /AA may be a stream's dictionary.
Result<void, PdfError> Inspector::inspect_acro_form(const pdf::PdfObject* value) {
    // A missing or non-dictionary /AcroForm means there are no fields to check; it is not an
    // error.
    if (value == nullptr) return {};
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(*value));
    const pdf::PdfDictionary* form = as_dictionary(resolved, true);
    if (form == nullptr) return {};
    // The field's own depth becomes the starting depth of its actions, so nested fields leave less
    // room for /Next chains.
    return for_each_form_field(
        document_, *form, limits_, [&](const FormField& field) -> Result<void, PdfError> {
            if (contains_key(field.dictionary, "AA")) {
                summary_.fields_with_additional_actions.push_back(
                    {field.object_id, field.context + " contains /AA"});
            }
            return inspect_additional_actions(field.dictionary.get("AA"), FIELD_TRIGGERS,
                                              field.context + " /AA", field.depth, true);
        });
}

Result<void, PdfError> Inspector::inspect_outlines(const pdf::PdfObject* outlines) {
    if (outlines == nullptr) return {};
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> root, resolve(*outlines));
    const pdf::PdfDictionary* dictionary = as_dictionary(root, true);
    if (dictionary == nullptr) return {};
    // Only /First of the outline root is followed; the root itself is not examined as an item.
    if (const pdf::PdfObject* first = dictionary->get("First")) {
        KARVEL_TRY(inspect_outline(*first));
    }
    return {};
}

// Depth first, an item before its children and its children before its next sibling. A /Next
// chain is walked in a loop at its own depth, so a long flat outline is no deep one; only
// /First goes one level down. Siblings are named by their position in the chain, so contexts
// stay short however long the chain.
Result<void, PdfError> Inspector::inspect_outline(const pdf::PdfObject& first) {
    // One open /Next chain: the item still to visit, the context its items share, how many items
    // have been taken, and its nesting level.
    struct Chain {
        std::optional<pdf::PdfObject> next;
        std::string context;
        std::size_t position = 0;
        std::size_t depth = 0;
    };
    // The back of the stack is the deepest open level, so a child subtree is finished before the
    // parent's next sibling.
    std::vector<Chain> chains;
    chains.push_back({first, "outline item", 0, 0});
    // Counts every item taken from any chain, even those skipped below, so max_object_count bounds
    // the whole walk.
    std::uint64_t items = 0;
    while (!chains.empty()) {
        Chain& chain = chains.back();
        // An exhausted chain closes its level, and the parent chain resumes at the /Next it saved.
        if (!chain.next) {
            chains.pop_back();
            continue;
        }
        // The value is copied before the slot is reset, because the slot is refilled below.
        const pdf::PdfObject value = *chain.next;
        chain.next.reset();
        // Example: the third item of a chain gets position 2, which gives the context "outline
        // item sibling 2".
        const std::size_t position = chain.position++;
        const std::size_t depth = chain.depth;
        KARVEL_TRY(ensure_depth(depth));
        if (++items > limits_.max_object_count) {
            return fail(PdfError::TooManyObjects{items, limits_.max_object_count});
        }
        // The id is taken before resolving, so it belongs to the reference itself; a direct item
        // has no id and is never deduplicated.
        const std::optional<PdfObjectId> id = reference_id(value);
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(value));
        const pdf::PdfDictionary* item = as_dictionary(resolved, true);
        // A non-dictionary item ends its chain, because it has no /Next to read.
        if (item == nullptr) continue;
        // A revisited indirect item also ends its chain here, which stops /Next and /First cycles.
        if (id && !seen_outlines_.insert(*id).second) continue;

        std::string context = chain.context;
        if (position > 0) context.append(" sibling ").append(std::to_string(position));
        summary_.outline_entries.push_back({id, context + " is an outline entry"});
        if (const pdf::PdfObject* action = item->get("A")) {
            // true lets /A be a stream's dictionary. The outline depth becomes the action's
            // starting depth.
            KARVEL_TRY(inspect_action_value_with_shape(*action, context + " /A", depth, true));
        }
        // `chain` is not used past this point: the push below may move it.
        if (const pdf::PdfObject* next = item->get("Next")) chains.back().next = *next;
        if (const pdf::PdfObject* child = item->get("First")) {
            // A child's context grows by " child", e.g. "outline item sibling 1 child sibling 2".
            chains.push_back({*child, context + " child", 0, depth + 1});
        }
    }
    return {};
}

Result<void, PdfError> Inspector::inspect_pages() {
    // Numbering is 1-based and counts entries that fail to resolve, so labels match page
    // positions.
    std::size_t number = 0;
    for (const PageEntry& entry : pages_) {
        ++number;
        const pdf::PdfDictionary* page = entry.resolve(document_);
        if (page == nullptr) continue;
        const std::string label = "page " + std::to_string(number);
        if (contains_key(*page, "AA")) {
            summary_.pages_with_additional_actions.push_back(
                {entry.object_id(), label + " contains /AA"});
        }
        // false: a page's /AA must be a plain dictionary.
        KARVEL_TRY(inspect_additional_actions(page->get("AA"), PAGE_TRIGGERS, label + " /AA", 0,
                                              false));
        const pdf::PdfObject* annots = page->get("Annots");
        if (annots == nullptr) continue;
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(*annots));
        // An /Annots value that is not an array is ignored.
        const auto annotations = resolved ? object_as_array(*resolved) : std::nullopt;
        if (!annotations) continue;
        // Annotations are numbered from 0 and pages from 1, giving e.g. "annotation 0 on page 1".
        for (std::size_t i = 0; i < annotations->size(); ++i) {
            KARVEL_TRY(inspect_annotation((*annotations)[i], "annotation " + std::to_string(i) +
                                                                 " on " + label));
        }
    }
    return {};
}

Result<void, PdfError> Inspector::inspect_annotation(const pdf::PdfObject& value,
                                                     const std::string& context) {
    // The id is taken from the reference before resolving; a direct annotation is never
    // deduplicated.
    const std::optional<PdfObjectId> id = reference_id(value);
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(value));
    // false: an annotation must be a plain dictionary, not a stream's.
    const pdf::PdfDictionary* annotation = as_dictionary(resolved, false);
    if (annotation == nullptr) return {};
    // An annotation listed on two pages is examined under the first.
    if (id && !seen_annotations_.insert(*id).second) return {};

    // A missing /Subtype gives nullopt, which is never "Widget".
    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> subtype,
                      resolved_name(document_, *annotation, "Subtype",
                                    limits_.max_reference_depth));
    // A Widget's /A or /AA is a finding in itself, in addition to the checks of the actions below.
    if (subtype == "Widget") {
        if (contains_key(*annotation, "A")) {
            summary_.widgets_with_actions.push_back({id, context + " is a Widget containing /A"});
        }
        if (contains_key(*annotation, "AA")) {
            summary_.widgets_with_additional_actions.push_back(
                {id, context + " is a Widget containing /AA"});
        }
    }
    // Annotation actions start at depth 0, whatever the page.
    if (const pdf::PdfObject* action = annotation->get("A")) {
        KARVEL_TRY(inspect_action_value(*action, context + " /A", 0));
    }
    return inspect_additional_actions(annotation->get("AA"), ANNOTATION_TRIGGERS, context + " /AA",
                                      0, false);
}

Result<void, PdfError> Inspector::inspect_additional_actions(
    const pdf::PdfObject* value, std::span<const std::string_view> keys,
    const std::string& context, std::size_t depth, bool dictionary_based_source) {
    if (value == nullptr) return {};
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(*value));
    const pdf::PdfDictionary* triggers = as_dictionary(resolved, dictionary_based_source);
    if (triggers == nullptr) return {};
    // Only the listed keys are read, in the array's order, so findings follow that order and not
    // the dictionary's.
    for (const std::string_view key : keys) {
        const pdf::PdfObject* action = triggers->get(key);
        if (action == nullptr) continue;
        std::string trigger_context = context;
        // Example: "page 1 /AA" and key O give "page 1 /AA /O".
        trigger_context.append(" /").append(key);
        KARVEL_TRY(inspect_action_value(*action, std::move(trigger_context), depth));
    }
    return {};
}

// An action and everything its /Next entries lead to, in the order a depth-first walk meets
// them, with an explicit stack so that the chain's length never grows the call stack.
Result<void, PdfError> Inspector::inspect_action_value_with_shape(const pdf::PdfObject& value,
                                                                  std::string context,
                                                                  std::size_t depth,
                                                                  bool dictionary_based_source) {
    // A queued action together with what is needed to rebuild its context once it is popped.
    struct Pending {
        pdf::PdfObject value;
        // The context of the action whose /Next this is, or the whole context of the first.
        std::shared_ptr<const std::string> base;
        // Absent for the first action; 0 for a /Next dictionary; j + 1 for /Next[j].
        std::optional<std::size_t> next_slot;
        std::size_t depth = 0;
    };
    // A LIFO stack gives the depth-first order. The entries of one /Next array share a single base
    // string instead of each copying it.
    std::vector<Pending> pending;
    pending.push_back(
        {value, std::make_shared<const std::string>(std::move(context)), std::nullopt, depth});
    while (!pending.empty()) {
        Pending step = std::move(pending.back());
        pending.pop_back();
        // Example: base "catalog /OpenAction" with next_slot 2 gives "catalog /OpenAction
        // /Next[1]".
        std::string action_context = *step.base;
        // An empty optional compares unequal to 0, so the first action takes neither branch.
        if (step.next_slot == 0) {
            action_context.append(" /Next");
        } else if (step.next_slot) {
            action_context.append(" /Next[").append(std::to_string(*step.next_slot - 1)).append("]");
        }
        // Only the first action may be a stream's dictionary (an outline item's /A).
        const bool stream_counts = !step.next_slot && dictionary_based_source;

        // Each /Next level adds one, so a chain deeper than max_reference_depth fails the run
        // instead of being cut short.
        KARVEL_TRY(ensure_depth(step.depth));
        const std::optional<PdfObjectId> id = reference_id(step.value);
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(step.value));
        const pdf::PdfDictionary* action = as_dictionary(resolved, stream_counts);
        // Non-dictionaries, such as a destination array in /OpenAction, are skipped without a
        // finding.
        if (action == nullptr) continue;
        // A shared action, and its /Next chain, are judged once.
        if (id && !seen_actions_.insert(*id).second) continue;

        // A missing /S gives nullopt, which counts as a forbidden type below.
        KARVEL_TRY_ASSIGN(const std::optional<std::string_view> type,
                          resolved_name(document_, *action, "S", limits_.max_reference_depth));
        // A Rendition action's media clip is checked whatever verdict /S gets below.
        if (type == "Rendition") KARVEL_TRY(inspect_rendition_media_clip(*action, action_context));
        const bool part_1_type = type && is_one_of(*type, PDFA1_ACTION_TYPES);
        if (!part_1_type) {
            summary_.invalid_action_types.push_back(
                {id, action_context + " has a missing or forbidden /S"});
        }
        // The Part 2 list is the Part 1 list plus GoToE. An action with /S GoToE lands only in
        // invalid_action_types, while /S JavaScript lands in both lists.
        if (!part_1_type && type != EMBEDDED_GO_TO) {
            summary_.invalid_action_types_pdfa2.push_back(
                {id, action_context + " has a missing or forbidden /S"});
        }
        if (type == "Named") {
            KARVEL_TRY_ASSIGN(const std::optional<std::string_view> named,
                              resolved_name(document_, *action, "N", limits_.max_reference_depth));
            if (!named || !is_one_of(*named, NAMED_ACTIONS)) {
                summary_.invalid_named_actions.push_back(
                    {id, action_context + " has a missing or forbidden named action /N"});
            }
        }
        // Only these two kinds have their /F checked.
        if (type == "GoToR" || type == "SubmitForm") {
            if (const pdf::PdfObject* file = action->get("F")) {
                KARVEL_TRY(inspect_action_file_spec(*file, action_context, id));
            }
        }

        const pdf::PdfObject* next = action->get("Next");
        if (next == nullptr) continue;
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> following, resolve(*next));
        // A /Next that resolves to nothing ends the chain there.
        if (!following) continue;
        // The context is moved once into a shared string, which every /Next entry queued below
        // then shares.
        auto base = std::make_shared<const std::string>(std::move(action_context));
        // The shape is tested on the resolved value, but the unresolved *next is queued so that
        // its reference id is kept for deduplication.
        if (following->is_dictionary()) {
            pending.push_back({*next, std::move(base), std::size_t{0}, step.depth + 1});
        } else if (const auto chain = object_as_array(*following)) {
            // Pushed last first, so that the first is examined first.
            for (std::size_t j = chain->size(); j-- > 0;) {
                // Array elements are queued as they stand, so any references among them keep their
                // ids for the seen check.
                pending.push_back({(*chain)[j], base, j + 1, step.depth + 1});
            }
        }
    }
    return {};
}

Result<void, PdfError> Inspector::inspect_action_file_spec(const pdf::PdfObject& file,
                                                           const std::string& context,
                                                           std::optional<PdfObjectId> action_id) {
    const std::size_t max_depth = limits_.max_reference_depth;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(file));
    // true: the specification may be a stream's dictionary.
    const pdf::PdfDictionary* specification = as_dictionary(resolved, true);
    // Only specifications with /EF get these checks; all /F values reach file_spec::inspect below.
    if (specification != nullptr && contains_key(*specification, "EF")) {
        // Only presence is tested here; whether the values are non-empty strings is tested next.
        if (!(contains_key(*specification, "F") && contains_key(*specification, "UF"))) {
            summary_.file_specs_missing_f_or_uf.push_back(
                {action_id, context + " /F embedded-file specification is missing /F or /UF"});
        }
        // An indirect specification is judged by the scan of every object, under its own id.
        if (!file.is_reference()) {
            // named stays true only when /F and /UF are both non-empty strings; /UF is read only
            // after /F passes.
            KARVEL_TRY_ASSIGN(bool named, has_non_empty_string_entry(document_, *specification,
                                                                     "F", max_depth));
            if (named) {
                KARVEL_TRY_ASSIGN(named, has_non_empty_string_entry(document_, *specification,
                                                                    "UF", max_depth));
            }
            if (!named) {
                summary_.file_specs_missing_or_empty_f_or_uf.push_back(
                    {action_id, context + " /F embedded-file specification is missing or has an "
                                          "empty /F or /UF"});
            }
        }
    }
    // file_spec::inspect runs for every /F, and any finding it returns is kept as is.
    KARVEL_TRY_ASSIGN(std::optional<RuleFailure> embedded,
                      file_spec::inspect(document_, file, limits_, context + " /F"));
    if (embedded) summary_.file_specs_with_embedded_files.push_back(std::move(*embedded));
    return {};
}

Result<void, PdfError> Inspector::inspect_rendition_media_clip(const pdf::PdfDictionary& action,
                                                               const std::string& context) {
    const std::size_t max_depth = limits_.max_reference_depth;
    const pdf::PdfObject* rendition_value = action.get("R");
    if (rendition_value == nullptr) return {};
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> rendition_object,
                      resolve(*rendition_value));
    const pdf::PdfDictionary* rendition = as_dictionary(rendition_object, true);
    if (rendition == nullptr) return {};
    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> kind,
                      resolved_name(document_, *rendition, "S", max_depth));
    // Only a media rendition (/S MR) has its clip checked; other rendition kinds are passed over.
    if (kind != "MR") return {};
    const pdf::PdfObject* clip_value = rendition->get("C");
    if (clip_value == nullptr) return {};
    // The id is taken before resolving, so that a clip shared by reference is judged once.
    const std::optional<PdfObjectId> clip_id = reference_id(*clip_value);
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> clip_object, resolve(*clip_value));
    const pdf::PdfDictionary* clip = as_dictionary(clip_object, true);
    if (clip == nullptr) return {};

    // /CT counts as present when it is any non-null entry.
    KARVEL_TRY_ASSIGN(const bool has_content_type,
                      has_non_null_entry(document_, *clip, "CT", max_depth));
    KARVEL_TRY_ASSIGN(const bool has_alternate_text, has_correct_media_clip_alt(*clip));
    // Both facts are read first: their errors end the run even for a clip already judged.
    if (clip_id && !seen_media_clips_.insert(*clip_id).second) return {};
    if (!has_content_type) {
        summary_.media_clips_missing_ct.push_back({clip_id, context + " media clip is missing /CT"});
    }
    if (!has_alternate_text) {
        summary_.media_clips_missing_alt.push_back(
            {clip_id, context + " media clip is missing /Alt or /Alt has an incorrect value"});
    }
    return {};
}

// /Alt is an array of language and text pairs whose texts are not empty; an empty array is
// correct.
Result<bool, PdfError> Inspector::has_correct_media_clip_alt(const pdf::PdfDictionary& clip) {
    const pdf::PdfObject* alt = clip.get("Alt");
    if (alt == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved, resolve(*alt));
    const auto pairs = resolved ? object_as_array(*resolved) : std::nullopt;
    // An odd count cannot form pairs; e.g. three elements fail.
    if (!pairs || pairs->size() % 2 != 0) return false;
    // Only the odd indices, which hold the texts, are checked; the language entries are not looked
    // at. Example: [(en) (Clip)] passes, but [(en) ()] fails.
    for (std::size_t i = 1; i < pairs->size(); i += 2) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> text, resolve((*pairs)[i]));
        const auto bytes = text ? text->as_string() : std::nullopt;
        // A text that resolves to something other than a string also fails.
        if (!bytes || bytes->empty()) return false;
    }
    return true;
}

}  // namespace

Result<ActionSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                        std::span<const PageEntry> pages,
                                        const SafetyLimits& limits, InspectionNeed need) {
    // NotApplicable, and a document without a resolvable catalog, both give an empty summary
    // rather than an error.
    if (need == InspectionNeed::NotApplicable) return ActionSummary{};
    KARVEL_TRY_ASSIGN(const std::optional<Catalog> catalog, resolve_catalog(document, limits));
    if (!catalog) return ActionSummary{};
    Inspector inspector(document, pages, limits);
    // An error from any walk is returned at once, and the partial summary is dropped.
    KARVEL_TRY(inspector.inspect_catalog(*catalog));
    return std::move(inspector).take_summary();
}

}  // namespace karvel::actions
