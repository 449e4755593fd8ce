// Execution over the whole document: pages, their annotation appearances, and what content
// invokes (Form and image XObjects, patterns, Type 3 glyph procedures).
#include <algorithm>

#include "karvel/content/content_execution.hpp"
#include "karvel/content/content_tokens.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/document/simple_font_encoding.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::content_execution {
namespace {

using content_support::XObjectUseKind;

// Only an indirect reference yields an id. A direct object yields nullopt, so it is never put on
// the guard, never counted per id and never looked up in the decode cache by id.
std::optional<PdfObjectId> id_of(const pdf::PdfObject& value) noexcept {
    if (const auto ref = value.as_reference()) return to_object_id(*ref);
    return std::nullopt;
}

// Builds the string with a single allocation. For example, ("page 1", "/", "Group") gives "page
// 1/Group" and ("x", "/Alternate ", "2") gives "x/Alternate 2".
std::string joined(std::string_view context, std::string_view separator,
                   std::string_view suffix) {
    std::string text;
    text.reserve(context.size() + separator.size() + suffix.size());
    text.append(context).append(separator).append(suffix);
    return text;
}

// Adds `id` to the guard for one invocation; an id already there is left to its owner.
class GuardEntry {
public:
    // If the id is already on the guard, insert reports no insertion and the id is dropped. This
    // entry then never erases it, so a nested entry cannot remove the outer invocation's mark
    // early.
    GuardEntry(std::set<PdfObjectId>& guard, std::optional<PdfObjectId> id)
        : guard_(guard), id_(id) {
        if (id_ && !guard_.insert(*id_).second) id_.reset();
    }
    // Erases only an id that this entry itself inserted.
    ~GuardEntry() {
        if (id_) guard_.erase(*id_);
    }
    // A copy would erase the same id twice, so copying is forbidden.
    GuardEntry(const GuardEntry&) = delete;
    GuardEntry& operator=(const GuardEntry&) = delete;

private:
    // The guard must outlive the entry. Here it is the executor's guard_, shared by all Form,
    // pattern and glyph invocations.
    std::set<PdfObjectId>& guard_;
    // Empty when there was no id or when another entry already owns it.
    std::optional<PdfObjectId> id_;
};

}  // namespace

// One executor runs every page in order, so the summary, decode total and form invocation count
// build up across the whole document. The first error returns at once, and later pages are not
// run.
Result<ContentExecutionSummary, PdfError> execute_content(
    const pdf::ParsedDocument& document, std::span<const PageEntry> pages,
    content_support::DecodedStreamCache& cache, const TaggedTextLanguage* tagged_text_language,
    const SafetyLimits& limits) {
    // Used when the caller supplies no language data. Being static, it outlives the executor that
    // holds a reference to it.
    static const TaggedTextLanguage unknown;
    ContentExecutor executor(document, limits, cache,
                             tagged_text_language ? *tagged_text_language : unknown);
    // With no language data, any marked-content id may carry a language.
    executor.every_mcid_may_have_language = tagged_text_language == nullptr;
    // Page numbers start at 1, because the counter is incremented before each page runs.
    std::uint32_t number = 0;
    for (const PageEntry& page : pages) {
        ++number;
        KARVEL_TRY(executor.execute_page(page, number));
    }
    // The running total is kept on the executor during execution and copied into the summary only
    // once, at the end.
    executor.summary.decoded_content_bytes = executor.decoded_total;
    return std::move(executor.summary);
}

// Runs the page's own content first and then the appearance streams of its annotations, all under
// the same current_page. Transparency and untagged-content findings are attributed to that page.
Result<void, PdfError> ContentExecutor::execute_page(const PageEntry& page, std::uint32_t number) {
    const pdf::PdfDictionary* dictionary = page.resolve(document_);
    if (dictionary == nullptr) {
        return fail(PdfError(PdfError::UnexpectedObject{"page is not a dictionary"}));
    }
    // Set before any Group or content is examined, because mark_transparency_group and the SMask
    // check insert current_page.
    current_page = number;
    current_page_object_id = page.object_id();
    KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* page_resources,
                      inherited_page_resources(document_, *dictionary, limits_));
    // True only when the page itself carries Resources. When it does not, the resources came from
    // an ancestor and the context is marked as inherited.
    const bool own_resources = dictionary->contains("Resources");
    const std::size_t max_depth = limits_.max_reference_depth;
    KARVEL_TRY_ASSIGN(const bool page_actions,
                      has_non_null_entry(document_, *dictionary, "AA", max_depth));
    if (page_actions) summary.has_page_or_annotation_actions = true;

    // Every page starts with an empty guard.
    guard_.clear();
    const std::string context = "page " + std::to_string(number);
    // Page content is built with the fourth flag set. Appearance streams and Type 3 glyphs build
    // their contexts with it cleared, and Form XObjects copy whatever their caller has.
    const ResourceContext resources{page_resources, page_resources, !own_resources, true, false,
                                    false};
    // Records the page Group's colour space under the context "page N/Group". It also marks the
    // page if the Group is a transparency group.
    KARVEL_TRY(record_group_color_space(*dictionary, resources, context + "/Group"));
    // A page without Contents still has its annotations examined. Content that is present starts
    // from a default graphics state, an empty save stack and no marked content, at depth 0.
    if (const pdf::PdfObject* contents = dictionary->get("Contents")) {
        GraphicsState state;
        std::vector<GraphicsState> saved_states;
        MarkedContentStack marked_content;
        KARVEL_TRY(execute_contents(*contents, resources, state, saved_states, marked_content,
                                    context, 0));
    }

    const pdf::PdfObject* annots = dictionary->get("Annots");
    // A missing or non-array Annots ends the page without error.
    if (annots == nullptr) return {};
    KARVEL_TRY_ASSIGN(const auto list, resolve_optional(document_, *annots, max_depth));
    const auto elements = list ? list->as_array() : std::nullopt;
    if (!elements) return {};
    // Set for any non-empty array, even if none of its elements turns out to be a dictionary.
    if (!elements->empty()) summary.has_annotations = true;
    std::size_t index = 0;
    for (const pdf::PdfObject& element : *elements) {
        // Counts every element, skipped ones included, so the context index equals the array
        // index. For example, the third element gives "page 2/annotation 2/appearance /N".
        const std::size_t position = index++;
        KARVEL_TRY_ASSIGN(const auto annotation, resolve_optional(document_, element, max_depth));
        const pdf::PdfDictionary* fields = annotation ? annotation->as_dictionary() : nullptr;
        if (fields == nullptr) continue;
        KARVEL_TRY_ASSIGN(const auto subtype, resolved_name(document_, *fields, "Subtype",
                                                            max_depth));
        // An absent Subtype compares unequal, so only an explicit /Widget sets the flag.
        if (subtype == std::optional<std::string_view>("Widget")) {
            summary.has_widget_annotations = true;
        }
        KARVEL_TRY_ASSIGN(const bool action, has_non_null_entry(document_, *fields, "A",
                                                                max_depth));
        KARVEL_TRY_ASSIGN(const bool actions, has_non_null_entry(document_, *fields, "AA",
                                                                 max_depth));
        // Either a non-null A or a non-null AA on any annotation is enough.
        if (action || actions) summary.has_page_or_annotation_actions = true;
        const pdf::PdfObject* appearance = fields->get("AP");
        if (appearance == nullptr) continue;
        KARVEL_TRY_ASSIGN(const auto appearances,
                          resolve_optional(document_, *appearance, max_depth));
        const pdf::PdfDictionary* states = appearances ? appearances->as_dictionary() : nullptr;
        if (states == nullptr) continue;
        // N, R and D are visited in this fixed order. Each is run against the page resources, and
        // appearance entries start at depth 0.
        for (const std::string_view kind : {"N", "R", "D"}) {
            const pdf::PdfObject* entry = states->get(kind);
            if (entry == nullptr) continue;
            std::string entry_context = context + "/annotation " + std::to_string(position) +
                                        "/appearance /" + std::string(kind);
            KARVEL_TRY(execute_appearance_entry(*entry, page_resources, entry_context, 0));
        }
    }
    return {};
}

// An entry is either a single appearance stream or a dictionary of named states, which is walked
// recursively. Each level adds one to depth, so nesting is bounded by max_reference_depth.
Result<void, PdfError> ContentExecutor::execute_appearance_entry(
    const pdf::PdfObject& entry, const pdf::PdfDictionary* page_resources,
    std::string_view context, std::size_t depth) {
    if (depth > limits_.max_reference_depth) {
        return fail(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
    }
    KARVEL_TRY_ASSIGN(const auto resolved,
                      resolve_optional(document_, entry, limits_.max_reference_depth));
    // A missing or null entry is ignored.
    if (!resolved) return {};
    if (resolved->is_stream()) {
        // The appearance uses page resources for both pointers and all flags cleared, so no
        // inherited-resource or PDF/UA tagging checks apply. The Appearance route makes
        // execute_xobject treat any stream as a Form, and no invoker is passed.
        const ResourceContext resources{page_resources, page_resources, false, false, false,
                                        false};
        MarkedContentStack marked_content;
        return execute_xobject(entry, XObjectUseKind::Appearance, resources, GraphicsState{},
                               marked_content, context, std::nullopt, depth + 1);
    }
    const pdf::PdfDictionary* states = resolved->as_dictionary();
    if (states == nullptr) return {};
    // States are visited in key order rather than dictionary order, so results are deterministic.
    // For example, /Off runs before /On, because 'f' sorts before 'n'.
    std::vector<const pdf::PdfDictionaryEntry*> ordered;
    ordered.reserve(states->size());
    for (const pdf::PdfDictionaryEntry& state : *states) ordered.push_back(&state);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto* left, const auto* right) { return left->key() < right->key(); });
    for (const pdf::PdfDictionaryEntry* state : ordered) {
        std::string state_context(context);
        state_context.push_back('/');
        // State names are raw bytes. The lossy UTF-8 conversion keeps the context printable, for
        // example "page 1/annotation 0/appearance /N/On".
        append_utf8_lossy(state_context, state->key());
        KARVEL_TRY(execute_appearance_entry(state->value(), page_resources, state_context,
                                            depth + 1));
    }
    return {};
}

// Gives the invoked content its own copy of the caller's graphics state and an empty save stack.
// Changes inside a Form or pattern therefore never leak back, while the marked-content stack is
// shared with the caller.
Result<void, PdfError> ContentExecutor::run_invoked_contents(
    const pdf::PdfObject& contents, const ResourceContext& resources, const GraphicsState& state,
    MarkedContentStack& marked_content, std::string_view context, std::size_t depth) {
    GraphicsState own_state = state;
    std::vector<GraphicsState> saved_states;
    return execute_contents(contents, resources, own_state, saved_states, marked_content, context,
                            depth);
}

// Records one use of an XObject under the given route, then either runs it as a Form or checks it
// as an Image. For an Image it follows Mask, SMask and Alternates, each of which recurses with
// depth + 1.
Result<void, PdfError> ContentExecutor::execute_xobject(
    const pdf::PdfObject& value, XObjectUseKind route, const ResourceContext& resources,
    const GraphicsState& state, MarkedContentStack& marked_content, std::string_view context,
    std::optional<PdfObjectId> invoker, std::size_t depth) {
    const std::size_t max_depth = limits_.max_reference_depth;
    if (depth > max_depth) return fail(PdfError(PdfError::ReferenceDepth{max_depth}));
    // The key is computed from the unresolved value and context, before resolution.
    ResourceKey key = resource_key(value, context);
    const std::optional<PdfObjectId> id = id_of(value);
    KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document_, value, max_depth));
    // An unresolvable or null value is not recorded at all.
    if (!resolved) return {};
    // Each key gets one entry, and every further call only adds its route to it.
    auto use = summary.xobjects.find(key);
    if (use == summary.xobjects.end()) {
        content_support::XObjectUse added{key, *resolved};
        use = summary.xobjects.emplace(std::move(key), std::move(added)).first;
    }
    use->second.record(route);

    const pdf::PdfStream* stream = resolved->as_stream();
    const pdf::PdfDictionary* dictionary =
        stream != nullptr ? &stream->dictionary() : resolved->as_dictionary();
    // Anything that is neither a stream nor a dictionary stops here, after its use has been
    // recorded.
    if (dictionary == nullptr) return {};
    KARVEL_TRY_ASSIGN(const auto subtype, resolved_name(document_, *dictionary, "Subtype",
                                                        max_depth));
    // An appearance stream counts as a Form even without /Subtype /Form.
    const bool form = subtype == std::optional<std::string_view>("Form") ||
                      (route == XObjectUseKind::Appearance && stream != nullptr);
    if (form) {
        // An id already on the guard means this Form is already running further up the chain, so
        // the invocation is a cycle.
        const bool reentered = id && guard_.contains(*id);
        if (!reentered) {
            // Only fresh invocations count toward the limit. With a limit of 100, the 101st fresh
            // invocation in the document fails.
            if (form_invocations >= limits_.max_form_invocations) {
                return fail(PdfError(PdfError::FormInvocationLimit{limits_.max_form_invocations}));
            }
            ++form_invocations;
        }
        // Reentered invocations are still counted as references.
        if (id) ++summary.form_xobjects[*id].references;
        // A transparency group marks the page even when the Form runs no further.
        if (reentered) {
            KARVEL_TRY(mark_transparency_group(*dictionary));
            return {};
        }
        // Keeps the id on the guard while the Form's content runs, so a Form that invokes itself
        // is stopped at the check above.
        const GuardEntry entry(guard_, id);
        if (id) form_stack.push_back(*id);
        // The Form sees only its own Resources, never its caller's. The page-resource pointer and
        // the other flags are kept.
        ResourceContext own = resources;
        own.resources = nullptr;
        own.resources_are_inherited = false;
        if (const pdf::PdfObject* entries = dictionary->get("Resources")) {
            KARVEL_TRY_ASSIGN(const auto found, resolve_optional(document_, *entries, max_depth));
            if (found && found->is_dictionary()) own.resources = &found->dictionary_value();
        }
        // A failure from the Group step skips the content, but the form stack is still popped
        // before the error is returned. A Form that resolves to a plain dictionary records its
        // Group and runs nothing.
        auto done = record_group_color_space(*dictionary, own, joined(context, "/", "Group"));
        if (done && stream != nullptr) {
            done = run_invoked_contents(value, own, state, marked_content, context, depth + 1);
        }
        if (id) form_stack.pop_back();
        return done;
    }
    // Subtypes other than Form and Image need nothing further.
    if (subtype != std::optional<std::string_view>("Image")) return {};

    // In a context with PDF/UA content inspection, a painted image must lie inside /Artifact or
    // tagged marked content. Otherwise a failure naming the invoker is recorded. Masks, alternates
    // and appearance images are exempt.
    if (route == XObjectUseKind::Painted && resources.inspect_pdfua_content) {
        if (!marked_content.any_artifact() && !marked_content.any_tagged_content()) {
            summary.untagged_content.push_back(RuleFailure{
                invoker, std::string(context) +
                                  " contains image XObject that is neither /Artifact nor tagged "
                                  "real content"});
        }
    }
    if (const pdf::PdfObject* soft_mask = dictionary->get("SMask")) {
        KARVEL_TRY_ASSIGN(const auto mask, resolve_optional(document_, *soft_mask, max_depth));
        // Any non-null SMask counts as transparency on the current page.
        if (mask && !mask->is_null()) summary.pages_with_transparency.insert(current_page);
    }
    if (route == XObjectUseKind::Painted || route == XObjectUseKind::Alternate) {
        KARVEL_TRY_ASSIGN(const auto image_mask, resolved_bool(document_, *dictionary,
                                                               "ImageMask", max_depth));
        const pdf::PdfObject* space = dictionary->get("ColorSpace");
        // An absent or false ImageMask still records the colour space. Only an explicit true skips
        // it.
        if (space != nullptr && image_mask != std::optional<bool>(true)) {
            InheritedNames names;
            KARVEL_TRY(record_color_space(*space, resources, resources.resources_are_inherited,
                                          std::string(context), names));
        }
    }
    // The Mask entry is followed under the ExplicitMask route, so the tagging and colour-space
    // checks above do not apply to it.
    if (const pdf::PdfObject* mask = dictionary->get("Mask")) {
        KARVEL_TRY(execute_xobject(*mask, XObjectUseKind::ExplicitMask, resources, state,
                                   marked_content, joined(context, "/", "Mask"), invoker,
                                   depth + 1));
    }
    // The SMask has already marked transparency above. It is now followed as its own XObject under
    // the SoftMask route.
    if (const pdf::PdfObject* soft_mask = dictionary->get("SMask")) {
        KARVEL_TRY(execute_xobject(*soft_mask, XObjectUseKind::SoftMask, resources, state,
                                   marked_content, joined(context, "/", "SMask"), invoker,
                                   depth + 1));
    }
    // Only the Image entry of each alternate is run. The index counts every item, so "/Alternate
    // 2" always refers to array position 2.
    if (const pdf::PdfObject* alternates = dictionary->get("Alternates")) {
        KARVEL_TRY_ASSIGN(const auto list, resolve_optional(document_, *alternates, max_depth));
        if (const auto items = list ? list->as_array() : std::nullopt) {
            std::size_t position = 0;
            for (const pdf::PdfObject& item : *items) {
                const std::size_t index = position++;
                KARVEL_TRY_ASSIGN(const auto alternate,
                                  resolve_optional(document_, item, max_depth));
                const pdf::PdfDictionary* fields =
                    alternate ? alternate->as_dictionary() : nullptr;
                const pdf::PdfObject* image = fields ? fields->get("Image") : nullptr;
                if (image == nullptr) continue;
                KARVEL_TRY(execute_xobject(*image, XObjectUseKind::Alternate, resources, state,
                                           marked_content,
                                           joined(context, "/Alternate ", std::to_string(index)),
                                           invoker, depth + 1));
            }
        }
    }
    return {};
}

// Examines a pattern reached from content. A shading pattern contributes only its shading's colour
// space. Any other pattern stream is run as content with its own resources.
Result<void, PdfError> ContentExecutor::execute_pattern(
    const pdf::PdfObject& value, const ResourceContext& resources, const GraphicsState& state,
    MarkedContentStack& marked_content, std::string_view context, std::size_t depth) {
    const std::size_t max_depth = limits_.max_reference_depth;
    if (depth > max_depth) return fail(PdfError(PdfError::ReferenceDepth{max_depth}));
    const std::optional<PdfObjectId> id = id_of(value);
    // A pattern already on the guard is skipped without error. Unlike Forms, it is not counted.
    if (id && guard_.contains(*id)) return {};
    // The guard entry is placed before resolution, so the pattern's id stays marked while its
    // content runs.
    const GuardEntry entry(guard_, id);
    KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document_, value, max_depth));
    if (!resolved) return {};
    const pdf::PdfStream* stream = resolved->as_stream();
    const pdf::PdfDictionary* dictionary =
        stream != nullptr ? &stream->dictionary() : resolved->as_dictionary();
    if (dictionary == nullptr) return {};
    KARVEL_TRY_ASSIGN(const auto type, resolved_integer(document_, *dictionary, "PatternType",
                                                        max_depth));
    // For PatternType 2 the shading may be a stream or a dictionary. Its ColorSpace is recorded
    // under "context/Shading", and nothing else runs.
    if (type == std::optional<std::int64_t>(2)) {
        const pdf::PdfObject* shading_entry = dictionary->get("Shading");
        if (shading_entry == nullptr) return {};
        KARVEL_TRY_ASSIGN(const auto shading, resolve_optional(document_, *shading_entry,
                                                               max_depth));
        const pdf::PdfDictionary* fields =
            !shading                 ? nullptr
            : shading->is_stream()   ? &shading->stream_value().dictionary()
                                     : shading->as_dictionary();
        const pdf::PdfObject* space = fields ? fields->get("ColorSpace") : nullptr;
        if (space == nullptr) return {};
        InheritedNames names;
        KARVEL_TRY(record_color_space(*space, resources, resources.resources_are_inherited,
                                      joined(context, "/", "Shading"), names));
        return {};
    }
    // A non-shading pattern must be a stream. A plain dictionary does nothing.
    if (stream == nullptr) return {};
    // Pattern content is checked with its own resources only, without PDF/UA tagging checks, and
    // with page colour spaces treated as hidden.
    ResourceContext own = resources;
    own.resources = nullptr;
    own.resources_are_inherited = false;
    own.inspect_pdfua_content = false;
    own.page_color_spaces_hidden = true;
    if (const pdf::PdfObject* entries = dictionary->get("Resources")) {
        KARVEL_TRY_ASSIGN(const auto found, resolve_optional(document_, *entries, max_depth));
        if (found && found->is_dictionary()) own.resources = &found->dictionary_value();
    }
    return run_invoked_contents(value, own, state, marked_content, context, depth + 1);
}

// Runs the glyph procedures of the selected font that the shown string uses. The procedures run in
// name order, each with a copy of the caller's state. A font that is not Type 3 returns at once.
Result<void, PdfError> ContentExecutor::execute_type3_glyphs(
    std::uint32_t font, std::string_view shown, const pdf::PdfDictionary* page_resources,
    const GraphicsState& state, bool uncolored, bool page_color_spaces_hidden,
    MarkedContentStack& marked_content, std::size_t depth) {
    const std::size_t max_depth = limits_.max_reference_depth;
    // Most fonts are not Type 3: each selected font is asked once.
    if (!type3_fonts_[font]) {
        const pdf::PdfDictionary* type3 = nullptr;
        KARVEL_TRY_ASSIGN(const auto resolved,
                          resolve_optional(document_, selected_fonts_[font].object, max_depth));
        if (resolved && resolved->is_dictionary()) {
            KARVEL_TRY_ASSIGN(const auto subtype, resolved_name(document_,
                                                                resolved->dictionary_value(),
                                                                "Subtype", max_depth));
            if (subtype == std::optional<std::string_view>("Type3")) {
                type3 = &resolved->dictionary_value();
            }
        }
        // Storing nullptr remembers "asked, not Type 3", which is distinct from the empty entry
        // that means "not asked yet".
        type3_fonts_[font] = type3;
    }
    const pdf::PdfDictionary* dictionary = *type3_fonts_[font];
    if (dictionary == nullptr) return {};

    // Glyphs see the font's own Resources, or none, with the page resources as the second pointer.
    // The uncolored and page-colour-space flags come from the caller.
    ResourceContext resources{nullptr, page_resources, false, false, uncolored,
                              page_color_spaces_hidden};
    if (const pdf::PdfObject* entries = dictionary->get("Resources")) {
        KARVEL_TRY_ASSIGN(const auto found, resolve_optional(document_, *entries, max_depth));
        if (found && found->is_dictionary()) resources.resources = &found->dictionary_value();
    }
    const pdf::PdfObject* procedures_entry = dictionary->get("CharProcs");
    // A font without a CharProcs dictionary runs nothing.
    if (procedures_entry == nullptr) return {};
    KARVEL_TRY_ASSIGN(const auto procedures_value,
                      resolve_optional(document_, *procedures_entry, max_depth));
    if (!procedures_value || !procedures_value->is_dictionary()) return {};
    const pdf::PdfDictionary& procedures = procedures_value->dictionary_value();
    // Glyph names come from the shown bytes through the font. Sorting fixes the order in which
    // procedures run.
    KARVEL_TRY_ASSIGN(std::vector<std::string> names,
                      type3_glyph_names(document_, *dictionary, shown, limits_));
    std::sort(names.begin(), names.end());
    // Copied: the glyphs may select fonts of their own.
    const std::string description = selected_fonts_[font].description;
    for (const std::string& name : names) {
        const pdf::PdfObject* procedure = procedures.get(name);
        if (procedure == nullptr) continue;
        const std::optional<PdfObjectId> id = id_of(*procedure);
        // A glyph procedure that is already running, for example one that shows its own glyph, is
        // skipped.
        if (id && guard_.contains(*id)) continue;
        const GuardEntry entry(guard_, id);
        KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document_, *procedure, max_depth));
        const pdf::PdfStream* stream = resolved ? resolved->as_stream() : nullptr;
        if (stream == nullptr) continue;
        // Decoded bytes are cached by id, and their size is added to decoded_total.
        KARVEL_TRY_ASSIGN(auto bytes, content_support::decode_content_stream_cached(
                                          *stream, id, cache_, limits_, decoded_total));
        ResourceContext glyph = resources;
        // A glyph is treated as uncolored if the caller says so or if its own content says so.
        glyph.uncolored_type3_glyph = uncolored || content_tokens::is_uncolored_type3_glyph(*bytes);
        // For example, the context becomes "<font description>/CharProc /a".
        std::string context = description;
        context.append("/CharProc /").append(name);
        GraphicsState own_state = state;
        std::vector<GraphicsState> saved_states;
        // The decoded bytes are handed to execute_stream, together with a fresh save stack and a
        // copy of the caller's state.
        KARVEL_TRY(execute_stream(std::move(bytes), id, glyph, own_state, saved_states,
                                  marked_content, context, depth + 1));
    }
    return {};
}

// Marks the current page when the owner's Group resolves to a dictionary with /S /Transparency.
// Any other or missing Group is ignored.
Result<void, PdfError> ContentExecutor::mark_transparency_group(
    const pdf::PdfDictionary& owner) {
    const std::size_t max_depth = limits_.max_reference_depth;
    const pdf::PdfObject* entry = owner.get("Group");
    if (entry == nullptr) return {};
    KARVEL_TRY_ASSIGN(const auto group, resolve_optional(document_, *entry, max_depth));
    if (!group || !group->is_dictionary()) return {};
    KARVEL_TRY_ASSIGN(const auto type, resolved_name(document_, group->dictionary_value(), "S",
                                                     max_depth));
    if (type == std::optional<std::string_view>("Transparency")) {
        summary.pages_with_transparency.insert(current_page);
    }
    return {};
}

// Marks transparency first, then records the Group's CS colour space if there is one. The Group is
// resolved a second time here. Its colour space is always recorded as not inherited, whatever the
// resources context says.
Result<void, PdfError> ContentExecutor::record_group_color_space(
    const pdf::PdfDictionary& owner, const ResourceContext& resources, std::string_view context) {
    KARVEL_TRY(mark_transparency_group(owner));
    const pdf::PdfObject* entry = owner.get("Group");
    if (entry == nullptr) return {};
    KARVEL_TRY_ASSIGN(const auto group,
                      resolve_optional(document_, *entry, limits_.max_reference_depth));
    const pdf::PdfObject* space =
        group && group->is_dictionary() ? group->dictionary_value().get("CS") : nullptr;
    if (space == nullptr) return {};
    InheritedNames names;
    KARVEL_TRY(record_color_space(*space, resources, false, std::string(context), names));
    return {};
}

}  // namespace karvel::content_execution
