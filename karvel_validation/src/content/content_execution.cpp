/*
 * Runs PDF content streams operator by operator and gathers findings into summary: colour spaces,
 * fonts and shown text, ExtGState use and transparency, overprint, marked-content tagging and
 * language, undefined operators and inline image properties. execute_contents resolves a contents
 * object, or an array of streams, into one decoded buffer. execute_stream checks inline images and
 * syntax, parses once without effect, then sends each operation through execute_operation to the
 * per-operator methods. Graphics state, saved states and the marked-content stack belong to the
 * caller and persist across nested runs. Per-run duplicate filtering lives in a StreamRun. Every
 * resource lookup goes through resource(), whose inherited names are reported once at the end of
 * each run.
 */
#include "karvel/content/content_execution.hpp"

#include <algorithm>
#include <array>

#include "karvel/content/content_tokens.hpp"
#include "karvel/document/language.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/simple_font_encoding.hpp"
#include "karvel/platform/pdf/content.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::content_execution {
namespace {

// The operators with an effect; every other operator of PDF 1.4 is `Inert`.
enum class Op : std::uint8_t {
    // Unknown marks any name absent from the table below. Inert operators are accepted but change
    // nothing that is tracked here.
    Unknown, Inert,
    q, Q, gs, ri, Tf, Tr, ShowText,
    CS, cs, G, g, RG, rg, K, k, sh, BI, Do, SCN, scn,
    Stroke, Fill, FillStroke,
    BMC, BDC, DP, EMC,
};

struct OperatorEntry {
    std::string_view name;
    Op op;
};

// The 73 operators of PDF 1.4, sorted for search.
constexpr auto OPERATORS = [] {
    // The order written here does not matter: the entries are sorted at compile time below, which
    // lets operator_of use a binary search.
    std::array<OperatorEntry, 73> entries{{
        {"\"", Op::ShowText}, {"'", Op::ShowText}, {"B", Op::FillStroke}, {"F", Op::Fill},
        {"G", Op::G}, {"J", Op::Inert}, {"K", Op::K}, {"M", Op::Inert}, {"Q", Op::Q},
        {"S", Op::Stroke}, {"W", Op::Inert}, {"b", Op::FillStroke}, {"c", Op::Inert},
        {"d", Op::Inert}, {"f", Op::Fill}, {"g", Op::g}, {"h", Op::Inert}, {"i", Op::Inert},
        {"j", Op::Inert}, {"k", Op::k}, {"l", Op::Inert}, {"m", Op::Inert}, {"n", Op::Inert},
        {"q", Op::q}, {"s", Op::Stroke}, {"v", Op::Inert}, {"w", Op::Inert}, {"y", Op::Inert},
        {"cm", Op::Inert}, {"ri", Op::ri}, {"gs", Op::gs}, {"re", Op::Inert}, {"f*", Op::Fill},
        {"B*", Op::FillStroke}, {"b*", Op::FillStroke}, {"W*", Op::Inert}, {"BT", Op::Inert},
        {"ET", Op::Inert}, {"Tc", Op::Inert}, {"Tw", Op::Inert}, {"Tz", Op::Inert},
        {"TL", Op::Inert}, {"Tf", Op::Tf}, {"Tr", Op::Tr}, {"Ts", Op::Inert}, {"Td", Op::Inert},
        {"TD", Op::Inert}, {"Tm", Op::Inert}, {"T*", Op::Inert}, {"Tj", Op::ShowText},
        {"TJ", Op::ShowText}, {"d0", Op::Inert}, {"d1", Op::Inert}, {"CS", Op::CS},
        {"cs", Op::cs}, {"SC", Op::Inert}, {"sc", Op::Inert}, {"RG", Op::RG}, {"rg", Op::rg},
        {"sh", Op::sh}, {"BI", Op::BI}, {"ID", Op::Inert}, {"EI", Op::Inert}, {"Do", Op::Do},
        {"MP", Op::Inert}, {"DP", Op::DP}, {"BX", Op::Inert}, {"EX", Op::Inert},
        {"SCN", Op::SCN}, {"scn", Op::scn}, {"BMC", Op::BMC}, {"BDC", Op::BDC},
        {"EMC", Op::EMC},
    }};
    std::sort(entries.begin(), entries.end(),
              [](const OperatorEntry& a, const OperatorEntry& b) { return a.name < b.name; });
    return entries;
}();

Op operator_of(std::string_view name) noexcept {
    // No entry is longer than three characters, so longer names fail before searching. In the
    // search, "Tx" lands on "Tz", whose name differs, so the result is Unknown.
    if (name.empty() || name.size() > 3) return Op::Unknown;
    const auto found = std::lower_bound(
        OPERATORS.begin(), OPERATORS.end(), name,
        [](const OperatorEntry& entry, std::string_view key) { return entry.name < key; });
    if (found == OPERATORS.end() || found->name != name) return Op::Unknown;
    return found->op;
}

// Where a colour space was met, as part of the key of its one record per stream run.
enum ColourSite : std::uint8_t {
    STROKING_SPACE,
    NONSTROKING_SPACE,
    DEVICE_GRAY,
    DEVICE_RGB,
    DEVICE_CMYK,
    SHADING,
    INLINE_IMAGE,
};

// Builds context plus suffix with a single allocation.
std::string with_suffix(std::string_view context, std::string_view suffix) {
    std::string text;
    text.reserve(context.size() + suffix.size());
    text.append(context).append(suffix);
    return text;
}

}  // namespace

// ------------------------------------------------------------------ marked content

void MarkedContentStack::push(const MarkedContent& level, bool mcid_has_language) {
    // The flags byte keeps what this level added, so pop can undo the counters without the
    // original MarkedContent. The counters let the any_ queries answer without walking the stack.
    Level entry;
    entry.flags = std::uint8_t((level.actual_text_present ? ACTUAL_TEXT : 0) |
                               (level.lang_present ? LANG : 0) |
                               (level.is_artifact ? ARTIFACT : 0) |
                               (level.is_tagged_content ? TAGGED : 0) |
                               (mcid_has_language ? MCID_WITH_LANGUAGE : 0));
    // innermost_mcid_level is the one-based position of the nearest level with an MCID, or 0 if
    // there is none. Pushing an MCID level onto two levels stores 3, and a later level without an
    // MCID copies that 3.
    if (level.mcid) {
        entry.mcid = *level.mcid;
        entry.innermost_mcid_level = levels_.size() + 1;
    } else if (!levels_.empty()) {
        entry.innermost_mcid_level = levels_.back().innermost_mcid_level;
    }
    // Each bool adds 0 or 1, so every counter equals the number of open levels with that property.
    actual_text_levels_ += level.actual_text_present;
    lang_levels_ += level.lang_present;
    artifact_levels_ += level.is_artifact;
    tagged_levels_ += level.is_tagged_content;
    language_mcid_levels_ += mcid_has_language;
    levels_.push_back(entry);
}

void MarkedContentStack::pop() noexcept {
    // An EMC without a matching begin is ignored, so the counters never go below zero.
    if (levels_.empty()) return;
    const std::uint8_t flags = levels_.back().flags;
    actual_text_levels_ -= (flags & ACTUAL_TEXT) != 0;
    lang_levels_ -= (flags & LANG) != 0;
    artifact_levels_ -= (flags & ARTIFACT) != 0;
    tagged_levels_ -= (flags & TAGGED) != 0;
    language_mcid_levels_ -= (flags & MCID_WITH_LANGUAGE) != 0;
    levels_.pop_back();
}

std::optional<std::int64_t> MarkedContentStack::innermost_mcid() const noexcept {
    if (levels_.empty() || levels_.back().innermost_mcid_level == 0) return std::nullopt;
    // The stored position is one-based. For example, a top level holding 3 reads levels_[2].mcid.
    return levels_[levels_.back().innermost_mcid_level - 1].mcid;
}

// ------------------------------------------------------------------ small helpers

ResourceKey resource_key(const pdf::PdfObject& value, std::string_view context) {
    // An indirect object keys by its object id, so it is the same key wherever it is met. A direct
    // object keys by the context text, so each place where it appears is its own key.
    if (const auto ref = value.as_reference()) return ResourceKey::indirect(to_object_id(*ref));
    return ResourceKey::direct(std::string(context));
}

std::string describe_font(const pdf::PdfObject& value, std::string_view context,
                          std::string_view name) {
    // For example, the reference 12 0 is described as "font object 12 0".
    if (const auto ref = value.as_reference()) {
        return "font object " + std::to_string(ref->number) + " " +
               std::to_string(ref->generation);
    }
    std::string text = "direct font /";
    // The resource name is appended lossily as UTF-8, since PDF names may hold any bytes.
    append_utf8_lossy(text, name);
    text.append(" in ").append(context);
    return text;
}

bool is_standard_rendering_intent(std::string_view name) noexcept {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

bool is_pdf_1_4_operator(std::string_view name) noexcept {
    // True for any of the 73 table names, whether Inert or not.
    return operator_of(name) != Op::Unknown;
}

Result<bool, PdfError> extgstate_has_transparency(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& dictionary,
                                                  const SafetyLimits& limits) {
    // Transparency is found when CA or ca resolves to a number below 1, when SMask resolves to
    // anything other than null or the name None, or when BM names a blend other than Normal or
    // Compatible. An entry that resolves to nothing counts as absent.
    const std::size_t max_depth = limits.max_reference_depth;
    for (const std::string_view key : {"CA", "ca"}) {
        if (const pdf::PdfObject* entry = dictionary.get(key)) {
            KARVEL_TRY_ASSIGN(const auto value, resolve_optional(document, *entry, max_depth));
            if (value) {
                // For example, ca 0.5 returns true, while CA 1 goes on to the next check.
                if (const auto number = object_number(*value); number && *number < 1) return true;
            }
        }
    }
    if (const pdf::PdfObject* entry = dictionary.get("SMask")) {
        KARVEL_TRY_ASSIGN(const auto value, resolve_optional(document, *entry, max_depth));
        const bool none = value && value->as_name() == std::optional<std::string_view>("None");
        if (value && !value->is_null() && !none) {
            return true;
        }
    }
    KARVEL_TRY_ASSIGN(const auto blend, resolved_name(document, dictionary, "BM", max_depth));
    // A missing BM, or one that is not a name, gives false here.
    return blend && *blend != "Normal" && *blend != "Compatible";
}

// ------------------------------------------------------------------ stream runs

// What one stream run keeps besides the caller's state and stacks.
struct ContentExecutor::StreamRun {
    // These members refer to the caller's objects. Changes to the graphics state, the saved states
    // and the marked-content stack made in this run stay visible to the caller after it returns.
    const ResourceContext& resources;
    GraphicsState& state;
    std::vector<GraphicsState>& saved_states;
    MarkedContentStack& marked_content;
    std::string_view context;
    std::optional<PdfObjectId> object_id;
    // The nesting level of this run. Nested XObjects, patterns and Type 3 glyphs are run at depth
    // plus one.
    std::size_t depth;
    // Resource names found only through the page's resources. execute_stream reports them together
    // once the run ends.
    InheritedNames inherited_names;
    // Colour selections already recorded in this run, by operator family and operand, so that
    // a repeated operator stores nothing again.
    std::map<std::pair<std::uint8_t, std::string_view>, ColorSpaceSelection> colour_selections;
    // ExtGState names already recorded in this run.
    std::set<std::string_view> extgstate_names;
    // Fonts already selected in this run, by resource name.
    std::map<std::string_view, std::uint32_t> fonts_by_name;
    // The bytes of the current text operator, reused.
    std::string shown;
};

Result<std::optional<pdf::PdfObject>, PdfError> ContentExecutor::resource_once(
    const pdf::PdfDictionary* resources, std::string_view category, std::string_view name) {
    // A missing resource dictionary, category or name, or a category that does not resolve to a
    // dictionary, each give nullopt. A found entry is returned unresolved, for the caller to
    // resolve.
    if (resources == nullptr) return std::nullopt;
    const pdf::PdfObject* entry = resources->get(category);
    if (entry == nullptr) return std::nullopt;
    KARVEL_TRY_ASSIGN(const auto resolved,
                      resolve_optional(document_, *entry, limits_.max_reference_depth));
    if (!resolved || !resolved->is_dictionary()) return std::nullopt;
    const pdf::PdfObject* value = resolved->dictionary_value().get(name);
    if (value == nullptr) return std::nullopt;
    return *value;
}

Result<std::optional<pdf::PdfObject>, PdfError> ContentExecutor::resource(
    const ResourceContext& resources, std::string_view category, std::string_view name,
    InheritedNames* names) {
    // Records the name as inherited, if the caller asked for that.
    const auto note = [&] {
        if (names != nullptr) names->insert(utf8_lossy(name));
    };
    KARVEL_TRY_ASSIGN(auto own, resource_once(resources.resources, category, name));
    if (own) {
        // A name from the stream's own resources counts as inherited only when those resources are
        // themselves marked inherited.
        if (resources.resources_are_inherited) note();
        return own;
    }
    // With page colour spaces hidden, a colour space name absent from the own resources counts as
    // undefined instead of falling back to the page.
    if (resources.page_color_spaces_hidden && category == "ColorSpace") return std::nullopt;
    KARVEL_TRY_ASSIGN(auto inherited, resource_once(resources.page_resources, category, name));
    if (inherited) note();
    return inherited;
}

Result<void, PdfError> ContentExecutor::execute_contents(
    const pdf::PdfObject& contents, const ResourceContext& resources, GraphicsState& state,
    std::vector<GraphicsState>& saved_states, MarkedContentStack& marked_content,
    std::string_view context, std::size_t depth) {
    // depth counts nesting through XObjects, patterns and glyphs. It is capped by the same limit
    // as reference chains, so self-referencing content fails instead of recursing without end.
    if (depth > limits_.max_reference_depth) {
        return fail(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
    }
    std::optional<PdfObjectId> object_id;
    if (const auto ref = contents.as_reference()) object_id = to_object_id(*ref);
    KARVEL_TRY_ASSIGN(const auto resolved,
                      resolve_optional(document_, contents, limits_.max_reference_depth));
    // A contents entry that resolves to nothing runs nothing and is not an error.
    if (!resolved) return {};
    if (const auto elements = resolved->as_array()) {
        // The streams of an array are one content: an operator, its operands or a BT ... ET
        // may be divided between them. They run as one buffer.
        std::vector<std::shared_ptr<const std::string>> parts;
        std::optional<PdfObjectId> first_id;
        std::vector<std::pair<pdf::PdfObject, std::size_t>> pending;
        // Pushed in reverse so that popping from the back visits the elements in document order.
        // Nested arrays are spliced in at their position, depth first.
        for (auto element = elements->rbegin(); element != elements->rend(); ++element) {
            pending.emplace_back(*element, depth + 1);
        }
        std::set<PdfObjectId> expanded;
        // A referenced array is expanded at most once, so an array that contains itself by
        // reference ends. Direct nested arrays have no id and are bounded by the level check
        // alone.
        if (object_id) expanded.insert(*object_id);
        while (!pending.empty()) {
            const auto [value, level] = pending.back();
            pending.pop_back();
            if (level > limits_.max_reference_depth) {
                return fail(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
            }
            std::optional<PdfObjectId> id;
            if (const auto ref = value.as_reference()) id = to_object_id(*ref);
            KARVEL_TRY_ASSIGN(const auto item,
                              resolve_optional(document_, value, limits_.max_reference_depth));
            if (!item) continue;
            if (const auto nested = item->as_array()) {
                if (id && !expanded.insert(*id).second) continue;
                for (auto element = nested->rbegin(); element != nested->rend(); ++element) {
                    pending.emplace_back(*element, level + 1);
                }
            } else if (const pdf::PdfStream* part = item->as_stream()) {
                KARVEL_TRY_ASSIGN(auto bytes, content_support::decode_content_stream_cached(
                                                  *part, id, cache_, limits_, decoded_total));
                // The id of the first stream is used only if it turns out to be the only one.
                if (parts.empty()) first_id = id;
                parts.push_back(std::move(bytes));
            }
        }
        if (parts.empty()) return {};
        if (parts.size() == 1) {
            return execute_stream(std::move(parts.front()), first_id, resources, state,
                                  saved_states, marked_content, context, depth);
        }
        std::size_t size = 0;
        // Each part is followed by a newline so that tokens at a boundary stay apart. For example,
        // parts of 10 and 5 bytes reserve 17.
        for (const auto& part : parts) size += part->size() + 1;
        auto joined = std::make_shared<std::string>();
        joined->reserve(size);
        for (const auto& part : parts) joined->append(*part).push_back('\n');
        // A joined buffer belongs to no single object, so it runs without an object id.
        return execute_stream(std::move(joined), std::nullopt, resources, state, saved_states,
                              marked_content, context, depth);
    }
    const pdf::PdfStream* stream = resolved->as_stream();
    // Anything other than an array or a stream runs nothing.
    if (stream == nullptr) return {};
    KARVEL_TRY_ASSIGN(auto bytes, content_support::decode_content_stream_cached(
                                      *stream, object_id, cache_, limits_, decoded_total));
    return execute_stream(std::move(bytes), object_id, resources, state, saved_states,
                          marked_content, context, depth);
}

Result<void, PdfError> ContentExecutor::execute_stream(
    std::shared_ptr<const std::string> bytes, std::optional<PdfObjectId> object_id,
    const ResourceContext& resources, GraphicsState& state,
    std::vector<GraphicsState>& saved_states, MarkedContentStack& marked_content,
    std::string_view context, std::size_t depth) {
    StreamRun run{resources, state, saved_states, marked_content, context, object_id, depth,
                  {}, {}, {}, {}, {}};
    // Every run counts, a cached stream run again included: nesting cannot multiply the work.
    const std::uint64_t executed = std::uint64_t(executed_total) + bytes->size();
    if (executed < executed_total || executed > limits_.max_total_decoded_content_size) {
        return fail(PdfError(PdfError::TotalContentDecodeLimit{
            limits_.max_total_decoded_content_size}));
    }
    executed_total = std::size_t(executed);

    // Inline image data can hold any bytes, so images are split out first. Only their dictionaries
    // are inspected, and the remaining ordinary content then takes the place of bytes.
    content_tokens::InlineImageTokenization images = content_tokens::tokenize_inline_images(*bytes);
    if (!images.images.empty()) {
        const std::string image_context = with_suffix(context, "/inline image");
        for (const content_tokens::InlineImage& image : images.images) {
            // One record per colour space of the stream's images.
            if (image.color_space && !resources.uncolored_type3_glyph &&
                !run.colour_selections.contains({INLINE_IMAGE, *image.color_space})) {
                KARVEL_TRY_ASSIGN(const auto selection,
                                  record_color_space(pdf::PdfObject::name(*image.color_space),
                                                     resources, resources.resources_are_inherited,
                                                     image_context, run.inherited_names));
                run.colour_selections.emplace(
                    std::make_pair(std::uint8_t{INLINE_IMAGE},
                                   std::string_view(*image.color_space)),
                    selection);
            }
            // Only the first context is kept for each inline image finding, for the whole
            // executor.
            if (image.has_lzw && !summary.inline_image_lzw_context) {
                summary.inline_image_lzw_context = image_context;
            }
            if (image.has_invalid_pdfa2_filter && !summary.inline_image_invalid_filter_context) {
                summary.inline_image_invalid_filter_context = image_context;
            }
            if (image.has_interpolate && !summary.inline_image_interpolate_context) {
                summary.inline_image_interpolate_context = image_context;
            }
            if (image.rendering_intent && !is_standard_rendering_intent(*image.rendering_intent)) {
                summary.invalid_rendering_intents.emplace(utf8_lossy(*image.rendering_intent),
                                                          std::string(context));
            }
        }
        bytes = std::make_shared<const std::string>(std::move(images.ordinary_content));
    }
    // Unbalanced content is skipped without error. The inline image findings above are kept.
    if (!content_tokens::content_syntax_is_balanced(*bytes)) return {};
    content_tokens::inspect_content_syntax_limits(*bytes, object_id, context, summary);
    // A rewritten copy is used only when normalization returns one.
    if (auto normalized = content_tokens::normalize_digit_suffixed_operators(*bytes)) {
        bytes = std::make_shared<const std::string>(std::move(*normalized));
    }
    // Content the parser rejects runs no operator at all: a first pass only parses.
    struct Nothing final : pdf::ContentOperationSink {
        bool operation(const pdf::ContentOperation&) override { return true; }
    } nothing;
    // Syntax limit and inline image findings recorded above stay even when this pass rejects the
    // stream.
    if (!pdf::for_each_content_operation(*bytes, nothing)) return {};

    struct Operations final : pdf::ContentOperationSink {
        ContentExecutor& executor;
        StreamRun& run;
        std::optional<PdfError> error;
        Operations(ContentExecutor& executor, StreamRun& run) : executor(executor), run(run) {}
        bool operation(const pdf::ContentOperation& operation) override {
            // Each operand is checked against the object limits before its operator runs.
            for (const pdf::PdfObject& operand : operation.operands) {
                content_tokens::collect_content_object_limit_findings(
                    operand, run.object_id, run.context, operation.operator_name,
                    executor.summary);
            }
            auto done =
                executor.execute_operation(run, operation.operator_name, operation.operands);
            if (done) return true;
            // The first execution error is kept and iteration stops. It is returned once
            // for_each_content_operation comes back.
            error.emplace(std::move(done).error());
            return false;
        }
    } operations(*this, run);
    (void)pdf::for_each_content_operation(*bytes, operations);
    if (operations.error) return fail(std::move(*operations.error));

    if (!run.inherited_names.empty()) {
        // For example, inherited F1 and GS0 give "<context> refers to resources inherited from its
        // page: /F1, /GS0".
        std::string description(context);
        description.append(" refers to resources inherited from its page: ");
        bool first = true;
        for (const std::string& name : run.inherited_names) {
            if (!first) description.append(", ");
            first = false;
            description.append("/").append(name);
        }
        summary.inherited_resources.push_back(RuleFailure{object_id, std::move(description)});
    }
    return {};
}

Result<void, PdfError> ContentExecutor::execute_operation(
    StreamRun& run, std::string_view operator_name, std::span<const pdf::PdfObject> operands) {
    GraphicsState& state = run.state;
    const bool uncolored = run.resources.uncolored_type3_glyph;
    // Gives the operand only when there is exactly one and it is a name. Otherwise it gives
    // nullopt, and the operator is skipped.
    const auto single_name = [&]() -> std::optional<std::string_view> {
        if (operands.size() != 1) return std::nullopt;
        return operands[0].as_name();
    };
    const Op op = operator_of(operator_name);
    switch (op) {
        case Op::Unknown: {
            const std::string name = utf8_lossy(operator_name);
            // Only the first context is kept for each undefined operator name.
            if (!summary.undefined_operators.contains(name)) {
                summary.undefined_operators.emplace(name, std::string(run.context));
            }
            return {};
        }
        case Op::Inert:
            return {};
        case Op::q: {
            // A q with operands is malformed and ignored.
            if (!operands.empty()) return {};
            const std::size_t saved = run.saved_states.size();
            // Running past the limit fails the whole run instead of growing the saved-state stack
            // without bound.
            if (saved >= limits_.max_reference_depth) {
                return fail(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
            }
            run.saved_states.push_back(state);
            // The nesting depth after the push is saved + 1, so a failure is recorded for every q
            // reaching depth 29 or more. For example, saved 28 gives "depth 29".
            if (saved >= 28) {
                summary.excessive_graphics_state_nesting.push_back(RuleFailure{
                    std::nullopt, std::string(run.context) +
                                      " reaches graphics-state nesting depth " +
                                      std::to_string(saved + 1)});
            }
            return {};
        }
        case Op::Q:
            // An unmatched Q is ignored, and the current state is kept.
            if (operands.empty() && !run.saved_states.empty()) {
                state = run.saved_states.back();
                run.saved_states.pop_back();
            }
            return {};
        case Op::gs:
            if (const auto name = single_name()) return apply_extgstate(run, *name);
            return {};
        case Op::ri:
            if (const auto name = single_name(); name && !is_standard_rendering_intent(*name)) {
                summary.invalid_rendering_intents.emplace(utf8_lossy(*name),
                                                          std::string(run.context));
            }
            return {};
        case Op::Tf:
            return select_font(run, operands);
        case Op::Tr:
            // A Tr with any operand other than one integer leaves the mode unchanged.
            if (operands.size() == 1 && operands[0].is_integer()) {
                state.rendering_mode = operands[0].integer_value();
            }
            return {};
        case Op::ShowText:
            return show_text(run, operands);
        case Op::CS:
        case Op::cs:
            // Colour operators have no effect inside uncolored Type 3 glyphs. A CS or cs with any
            // operand shape other than one name is skipped.
            if (uncolored || operands.size() != 1 || !operands[0].is_name()) return {};
            return select_color_space(run, op == Op::CS, operands[0]);
        case Op::G:
        case Op::g:
        case Op::RG:
        case Op::rg:
        case Op::K:
        case Op::k: {
            if (uncolored) return {};
            // Uppercase sets the stroking colour. The family is 0 for gray, 1 for RGB and 2 for
            // CMYK, so rg selects nonstroking family 1.
            const bool stroking = op == Op::G || op == Op::RG || op == Op::K;
            const std::uint8_t family = (op == Op::G || op == Op::g)     ? 0
                                        : (op == Op::RG || op == Op::rg) ? 1
                                                                         : 2;
            return select_device_color(run, stroking, family);
        }
        case Op::sh: {
            if (uncolored) return {};
            const auto name = single_name();
            if (!name) return {};
            KARVEL_TRY_ASSIGN(const auto shading, resource(run.resources, "Shading", *name,
                                                           &run.inherited_names));
            if (!shading) return {};
            KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document_, *shading,
                                                                    limits_.max_reference_depth));
            if (!resolved || !resolved->is_dictionary()) return {};
            // The untagged check runs for each valid sh, before its colour space is examined, and
            // even when the shading has none.
            if (run.resources.inspect_pdfua_content) record_untagged_content(run, "shading");
            const pdf::PdfObject* space = resolved->dictionary_value().get("ColorSpace");
            if (space == nullptr) return {};
            // One record per shading and stream run.
            const auto key = std::make_pair(std::uint8_t{SHADING}, *name);
            // Keyed by shading name, so a repeated sh of the same name records nothing again. A sh
            // does not change the current colour spaces.
            if (run.colour_selections.contains(key)) return {};
            std::string context(run.context);
            context.append("/Shading /");
            append_utf8_lossy(context, *name);
            KARVEL_TRY_ASSIGN(const auto selection,
                              record_color_space(*space, run.resources,
                                                 run.resources.resources_are_inherited,
                                                 std::move(context), run.inherited_names));
            run.colour_selections.emplace(key, selection);
            return {};
        }
        case Op::Do: {
            const auto name = single_name();
            if (!name) return {};
            KARVEL_TRY_ASSIGN(const auto xobject, resource(run.resources, "XObject", *name,
                                                           &run.inherited_names));
            if (!xobject) return {};
            std::string context(run.context);
            context.append("/XObject /");
            append_utf8_lossy(context, *name);
            // A painted XObject runs with this run's resources and depth plus one, and it shares
            // the graphics state and marked-content stack.
            return execute_xobject(*xobject, content_support::XObjectUseKind::Painted,
                                   run.resources, state, run.marked_content, context,
                                   run.object_id, run.depth + 1);
        }
        case Op::SCN:
        case Op::scn: {
            // The side's current space must be a Pattern. Its last operand names the pattern, as
            // in /P1 scn after /Pattern cs.
            const bool pattern = op == Op::SCN ? state.stroking_pattern : state.nonstroking_pattern;
            if (uncolored || !pattern || operands.empty() || !operands.back().is_name()) return {};
            const std::string_view name = operands.back().name_bytes();
            KARVEL_TRY_ASSIGN(const auto found, resource(run.resources, "Pattern", name,
                                                         &run.inherited_names));
            if (!found) return {};
            std::string context(run.context);
            context.append("/Pattern /");
            append_utf8_lossy(context, name);
            return execute_pattern(*found, run.resources, state, run.marked_content, context,
                                   run.depth + 1);
        }
        case Op::BI:
            // The image data was handled in execute_stream. Here only the PDF/UA check runs, and
            // only when BI has no operands.
            if (operands.empty() && run.resources.inspect_pdfua_content) {
                record_untagged_content(run, "inline image");
            }
            return {};
        case Op::Stroke:
            // Painting operators with operands are malformed and ignored.
            if (operands.empty()) paint(run, false, true);
            return {};
        case Op::Fill:
            if (operands.empty()) paint(run, true, false);
            return {};
        case Op::FillStroke:
            if (operands.empty()) paint(run, true, true);
            return {};
        case Op::BMC:
        case Op::BDC:
        case Op::DP:
            return begin_marked_content(run, operator_name, operands);
        case Op::EMC:
            // Unmatched EMCs are ignored by pop.
            run.marked_content.pop();
            return {};
    }
    return {};
}

// ------------------------------------------------------------------ text

Result<void, PdfError> ContentExecutor::select_font(StreamRun& run,
                                                    std::span<const pdf::PdfObject> operands) {
    GraphicsState& state = run.state;
    // The font is cleared first, so a malformed Tf, or one naming an undefined font, leaves no
    // font for later text. The size operand's type is not checked.
    state.font.reset();
    if (operands.size() != 2 || !operands[0].is_name()) return {};
    const std::string_view name = operands[0].name_bytes();
    // Within one run, a name selected before reuses its index without another lookup.
    if (const auto known = run.fonts_by_name.find(name); known != run.fonts_by_name.end()) {
        state.font = known->second;
        return {};
    }
    KARVEL_TRY_ASSIGN(const auto value, resource(run.resources, "Font", name,
                                                 &run.inherited_names));
    if (!value) return {};
    std::uint32_t index = 0;
    const auto ref = value->as_reference();
    // An indirect font keeps one index for the executor's whole life, wherever it is selected. A
    // direct font gets a new index in each run that selects it.
    const auto known = ref ? indirect_fonts_.find(to_object_id(*ref)) : indirect_fonts_.end();
    if (known != indirect_fonts_.end()) {
        index = known->second;
    } else {
        index = static_cast<std::uint32_t>(selected_fonts_.size());
        selected_fonts_.push_back(
            SelectedFont{resource_key(*value, with_suffix(run.context, "/Font")), *value,
                         describe_font(*value, run.context, name)});
        // These three vectors grow together, so one font index is valid in all of them.
        selected_font_uses_.push_back(std::nullopt);
        type3_fonts_.push_back(std::nullopt);
        if (ref) indirect_fonts_.emplace(to_object_id(*ref), index);
    }
    run.fonts_by_name.emplace(name, index);
    state.font = index;
    return {};
}

Result<void, PdfError> ContentExecutor::show_text(StreamRun& run,
                                                  std::span<const pdf::PdfObject> operands) {
    const GraphicsState& state = run.state;
    // Text shown before any nonstroking colour space was set paints in the default gray.
    if (!state.nonstroking_color_space_selected) summary.uses_default_gray = true;
    run.shown.clear();
    collect_shown_text_bytes(operands, run.shown);
    // Operands with no string bytes produce nothing further.
    if (run.shown.empty()) return {};
    if (run.resources.inspect_pdfua_content) {
        const MarkedContentStack& marked = run.marked_content;
        // Language may come from a Lang on an enclosing level, or from the structure element of an
        // enclosing MCID.
        if (!marked.any_lang() && !marked.any_mcid_with_language()) {
            summary.text_language_failures.push_back(RuleFailure{
                run.object_id,
                std::string(run.context) + " text has no local, inherited, or catalog /Lang"});
        }
        record_untagged_content(run, "text");
    }
    if (state.font) {
        record_font_use(*state.font, state.rendering_mode, run.shown, run.marked_content);
        // Type 3 glyphs are run with the page's resources, at depth plus one.
        return execute_type3_glyphs(*state.font, run.shown,
                                    run.resources.page_resources, state,
                                    run.resources.uncolored_type3_glyph,
                                    run.resources.page_color_spaces_hidden, run.marked_content,
                                    run.depth + 1);
    }
    return {};
}

void ContentExecutor::record_font_use(std::uint32_t font, std::int64_t rendering_mode,
                                      std::string_view shown,
                                      const MarkedContentStack& marked_content) {
    // selected_font_uses_ caches the summary index for each selected font. font_indices_ maps each
    // resource key to one FontUse, so selections with the same key share one entry.
    std::optional<std::size_t>& use_index = selected_font_uses_[font];
    if (!use_index) {
        const SelectedFont& selected = selected_fonts_[font];
        const auto [entry, added] = font_indices_.emplace(selected.key, summary.fonts.size());
        if (added) {
            summary.fonts.push_back(content_support::FontUse{
                selected.key, selected.object, selected.description, rendering_mode, {}, {}});
        }
        use_index = entry->second;
    }
    content_support::FontUse& use = summary.fonts[*use_index];
    const auto* begin = reinterpret_cast<const std::uint8_t*>(shown.data());
    // Rendering mode 3 draws nothing. Its bytes go into text_runs but not into shown_bytes.
    if (rendering_mode != 3) {
        // Visible once any show is: an invisible first show does not hide the font.
        if (use.rendering_mode == 3) use.rendering_mode = rendering_mode;
        use.shown_bytes.insert(use.shown_bytes.end(), begin, begin + shown.size());
    }
    use.text_runs.push_back(content_support::FontTextRun{
        std::vector<std::uint8_t>(begin, begin + shown.size()), marked_content.any_actual_text(),
        current_page_object_id, marked_content.innermost_mcid()});
}

// ------------------------------------------------------------------ graphics state

Result<void, PdfError> ContentExecutor::apply_extgstate(StreamRun& run, std::string_view name) {
    // An undefined name or a non-dictionary value changes nothing.
    KARVEL_TRY_ASSIGN(const auto value, resource(run.resources, "ExtGState", name,
                                                 &run.inherited_names));
    if (!value) return {};
    const std::size_t max_depth = limits_.max_reference_depth;
    KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document_, *value, max_depth));
    if (!resolved || !resolved->is_dictionary()) return {};
    const pdf::PdfDictionary& dictionary = resolved->dictionary_value();
    // One use per key: a name seen before in this run names the same key.
    if (run.extgstate_names.insert(name).second) {
        ResourceKey key = resource_key(*value, with_suffix(run.context, "/ExtGState"));
        if (recorded_extgstates_.insert(key).second) {
            summary.extgstates.push_back(content_support::ExtGStateUse{std::move(key), dictionary});
        }
    }
    KARVEL_TRY_ASSIGN(const bool transparency,
                      extgstate_has_transparency(document_, dictionary, limits_));
    // Transparency is noted for the current page, even when it is found inside a nested XObject or
    // pattern.
    if (transparency) summary.pages_with_transparency.insert(current_page);

    GraphicsState& state = run.state;
    KARVEL_TRY_ASSIGN(const auto stroking, resolved_bool(document_, dictionary, "OP", max_depth));
    KARVEL_TRY_ASSIGN(const auto nonstroking,
                      resolved_bool(document_, dictionary, "op", max_depth));
    if (stroking) state.stroking_overprint = *stroking;
    // Without /op the nonstroking overprint follows /OP.
    if (nonstroking) {
        state.nonstroking_overprint = *nonstroking;
    } else if (stroking && !dictionary.contains("op")) {
        state.nonstroking_overprint = *stroking;
    }
    KARVEL_TRY_ASSIGN(const auto mode, resolved_integer(document_, dictionary, "OPM", max_depth));
    // Only an integer OPM changes the mode. Other values leave the previous mode in place.
    if (mode) state.overprint_mode = *mode;
    return {};
}

Result<void, PdfError> ContentExecutor::select_color_space(StreamRun& run, bool stroking,
                                                           const pdf::PdfObject& name) {
    // Keyed by side and operand name. A repeated /CS0 cs records once, but it still updates the
    // state from the cached selection each time.
    const auto key = std::make_pair(std::uint8_t(stroking ? STROKING_SPACE : NONSTROKING_SPACE),
                                    name.name_bytes());
    auto known = run.colour_selections.find(key);
    if (known == run.colour_selections.end()) {
        KARVEL_TRY_ASSIGN(const auto selection,
                          record_color_space(name, run.resources,
                                             run.resources.resources_are_inherited,
                                             with_suffix(run.context, stroking ? "/CS" : "/cs"),
                                             run.inherited_names));
        known = run.colour_selections.emplace(key, selection).first;
    }
    GraphicsState& state = run.state;
    if (stroking) {
        state.stroking_pattern = known->second.is_pattern;
        state.stroking_icc_cmyk = known->second.is_icc_cmyk;
        state.stroking_color_space_selected = true;
    } else {
        state.nonstroking_pattern = known->second.is_pattern;
        state.nonstroking_icc_cmyk = known->second.is_icc_cmyk;
        state.nonstroking_color_space_selected = true;
    }
    return {};
}

Result<void, PdfError> ContentExecutor::select_device_color(StreamRun& run, bool stroking,
                                                            std::uint8_t family) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SPACES{{
        {"DefaultGray", "DeviceGray"}, {"DefaultRGB", "DeviceRGB"}, {"DefaultCMYK", "DeviceCMYK"}}};
    // Both sides record the same space: one record per family and stream run.
    const auto key = std::make_pair(std::uint8_t(DEVICE_GRAY + family), std::string_view());
    auto known = run.colour_selections.find(key);
    if (known == run.colour_selections.end()) {
        KARVEL_TRY_ASSIGN(const auto selection,
                          record_default_color_space(SPACES[family].first, SPACES[family].second,
                                                     run.resources, run.context));
        known = run.colour_selections.emplace(key, selection).first;
    }
    GraphicsState& state = run.state;
    // The side takes the colour space just recorded: device spaces are no Pattern, and only a
    // Default space can be ICCBased.
    if (stroking) {
        state.stroking_pattern = false;
        state.stroking_icc_cmyk = known->second.is_icc_cmyk;
        state.stroking_color_space_selected = true;
    } else {
        state.nonstroking_pattern = false;
        state.nonstroking_icc_cmyk = known->second.is_icc_cmyk;
        state.nonstroking_color_space_selected = true;
    }
    return {};
}

void ContentExecutor::paint(StreamRun& run, bool fills, bool strokes) {
    const GraphicsState& state = run.state;
    // Painting a side before any space was chosen for it uses the default gray.
    if ((fills && !state.nonstroking_color_space_selected) ||
        (strokes && !state.stroking_color_space_selected)) {
        summary.uses_default_gray = true;
    }
    // For example, a fill with nonstroking ICCBased CMYK, op true and OPM 1 adds a failure. With
    // OPM 0 it adds none.
    if (((strokes && state.stroking_icc_cmyk && state.stroking_overprint) ||
         (fills && state.nonstroking_icc_cmyk && state.nonstroking_overprint)) &&
        state.overprint_mode != 0) {
        summary.icc_cmyk_overprint.push_back(RuleFailure{
            std::nullopt, std::string(run.context) +
                              " paints ICCBased CMYK with overprint mode " +
                              std::to_string(state.overprint_mode) +
                              " and enabled overprinting"});
    }
    if (run.resources.inspect_pdfua_content) record_untagged_content(run, "path painting");
}

// ------------------------------------------------------------------ marked content

void ContentExecutor::record_untagged_content(const StreamRun& run, std::string_view kind) {
    // Any enclosing Artifact level, or any level with an MCID, counts as marked. Then nothing is
    // recorded.
    if (run.marked_content.any_artifact() || run.marked_content.any_tagged_content()) return;
    std::string description(run.context);
    description.append(" contains ").append(kind).append(
        " that is neither /Artifact nor tagged real content");
    summary.untagged_content.push_back(RuleFailure{run.object_id, std::move(description)});
}

void ContentExecutor::record_form_mcid() {
    // Every form on form_stack is marked, the enclosing forms as well as the innermost one.
    for (const PdfObjectId& form : form_stack) summary.form_xobjects[form].contains_mcid = true;
}

Result<void, PdfError> ContentExecutor::begin_marked_content(
    StreamRun& run, std::string_view operator_name, std::span<const pdf::PdfObject> operands) {
    MarkedContentStack& marked = run.marked_content;
    const std::optional<std::string_view> tag =
        operands.empty() ? std::nullopt : operands.front().as_name();
    const bool artifact = tag == std::optional<std::string_view>("Artifact");
    // The check runs before the new level is pushed, so it sees only enclosing levels.
    if (artifact && marked.any_tagged_content()) {
        summary.artifacts_inside_tagged_content.push_back(RuleFailure{
            run.object_id,
            std::string(run.context) + " contains /Artifact marked content inside tagged content"});
    }
    if (operator_name == "BMC") {
        // BMC has no property list. Its level carries only the Artifact flag.
        marked.push(MarkedContent{false, false, std::nullopt, artifact, false}, false);
        return {};
    }

    const pdf::PdfDictionary* properties = nullptr;
    std::optional<pdf::PdfObject> list;
    if (!operands.empty()) {
        const pdf::PdfObject& last = operands.back();
        if (last.is_name()) {
            // A name operand is looked up in the Properties resources. Any other last operand is
            // taken as an inline property list.
            KARVEL_TRY_ASSIGN(list, resource(run.resources, "Properties", last.name_bytes(),
                                             &run.inherited_names));
        } else {
            list = last;
        }
        if (list) list = resolve_optional_or_none(document_, *list, limits_.max_reference_depth);
        // A list that does not resolve to a dictionary leaves properties null. BDC still pushes a
        // level without MCID or Lang.
        if (list) properties = list->as_dictionary();
    }

    const std::size_t max_depth = limits_.max_reference_depth;
    // Only BDC opens a level. DP marks a single point and is never closed by an EMC, so it pushes
    // nothing.
    if (operator_name == "BDC") {
        std::optional<std::int64_t> mcid;
        bool actual_text = false;
        bool lang = false;
        if (properties != nullptr) {
            lang = properties->contains("Lang");
            KARVEL_TRY_ASSIGN(mcid, resolved_integer(document_, *properties, "MCID", max_depth));
            const auto is_text = [&](std::string_view key) -> Result<bool, PdfError> {
                const pdf::PdfObject* entry = properties->get(key);
                if (entry == nullptr) return false;
                KARVEL_TRY_ASSIGN(const auto value, resolve_optional(document_, *entry, max_depth));
                return value && value->is_string();
            };
            KARVEL_TRY_ASSIGN(actual_text, is_text("ActualText"));
            // The Span text checks run only when no language comes from this list, an enclosing
            // Lang, or an enclosing MCID.
            if (tag == std::optional<std::string_view>("Span") && !lang && !marked.any_lang() &&
                !marked.any_mcid_with_language()) {
                KARVEL_TRY_ASSIGN(
                    const bool has_actual_text,
                    has_non_null_entry(document_, *properties, "ActualText", max_depth));
                const std::string prefix = std::string(run.context) + " Span marked content /";
                const std::string_view suffix = " has no local, inherited, or catalog /Lang";
                if (has_actual_text) {
                    summary.span_actual_text_language_failures.push_back(
                        RuleFailure{run.object_id, prefix + "ActualText" + std::string(suffix)});
                }
                KARVEL_TRY_ASSIGN(const bool alt, is_text("Alt"));
                if (alt) {
                    summary.span_alt_text_language_failures.push_back(
                        RuleFailure{run.object_id, prefix + "Alt" + std::string(suffix)});
                }
                KARVEL_TRY_ASSIGN(const bool expansion, is_text("E"));
                if (expansion) {
                    summary.span_expansion_text_language_failures.push_back(
                        RuleFailure{run.object_id, prefix + "E" + std::string(suffix)});
                }
            }
        }
        if (mcid) {
            // An MCID counts as tagged content, even when no structure element refers to it.
            record_form_mcid();
            if (marked.any_artifact()) {
                summary.tagged_content_inside_artifacts.push_back(RuleFailure{
                    run.object_id, std::string(run.context) +
                                       " contains tagged content inside /Artifact marked content"});
            }
        }
        // An MCID supplies a language when every MCID may have one, or when the current page and
        // this MCID are listed in tagged_text_language_.
        const bool mcid_has_language =
            mcid && (every_mcid_may_have_language ||
                     (current_page_object_id &&
                      tagged_text_language_.contains(
                          std::make_pair(*current_page_object_id, *mcid))));
        // The level is tagged exactly when it has an MCID.
        marked.push(MarkedContent{actual_text, lang, mcid, artifact, mcid.has_value()},
                    mcid_has_language);
    }

    // Without /Lang there is nothing to judge.
    if (properties != nullptr && properties->get("Lang") != nullptr) {
        const std::string context = std::string(run.context) + " marked-content property list";
        if (auto failure = language::inspect_dictionary(document_, limits_, *properties,
                                                        std::nullopt, context)) {
            summary.language_failures.push_back(std::move(*failure));
        }
        if (auto failure = language::inspect_dictionary_pdfa23(document_, limits_, *properties,
                                                               std::nullopt, context)) {
            summary.language_failures_pdfa23.push_back(std::move(*failure));
        }
        if (auto failure = language::inspect_dictionary_pdfua1(document_, limits_, *properties,
                                                               std::nullopt, context)) {
            summary.language_failures_pdfua1.push_back(std::move(*failure));
        }
    }
    return {};
}

}  // namespace karvel::content_execution
