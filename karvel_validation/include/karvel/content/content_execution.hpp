// Running content streams: the graphics state, the graphics-state and marked-content stacks, the
// operators of PDF 1.4 and what each records into the content summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/document/resource_key.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::content_execution {

// Marked content whose structure element has a language: (page object id, MCID).
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

// The font chosen by Tf.
struct SelectedFont {
    ResourceKey key;
    pdf::PdfObject object;
    std::string description;
};

// One level of the graphics-state stack. The font is an index into the executor's selected
// fonts, so that saving a state copies no text.
struct GraphicsState {
    bool stroking_pattern = false;
    bool nonstroking_pattern = false;
    std::optional<std::uint32_t> font;
    std::int64_t rendering_mode = 0;
    bool stroking_overprint = false;
    bool nonstroking_overprint = false;
    std::int64_t overprint_mode = 0;
    bool stroking_icc_cmyk = false;
    bool nonstroking_icc_cmyk = false;
    bool stroking_color_space_selected = false;
    bool nonstroking_color_space_selected = false;
};

// One level of the marked-content stack.
struct MarkedContent {
    bool actual_text_present = false;
    bool lang_present = false;
    std::optional<std::int64_t> mcid;
    bool is_artifact = false;
    bool is_tagged_content = false;
};

// The marked-content stack with running counts, so that asking whether any level is an
// artifact, tagged, carries /ActualText or a language costs the same at any depth.
class MarkedContentStack {
public:
    // `mcid_has_language`: the level's MCID on the current page belongs to a structure element
    // with a language.
    void push(const MarkedContent& level, bool mcid_has_language);
    // An empty stack is left as it is.
    void pop() noexcept;

    std::size_t size() const noexcept { return levels_.size(); }
    bool any_actual_text() const noexcept { return actual_text_levels_ != 0; }
    bool any_lang() const noexcept { return lang_levels_ != 0; }
    bool any_artifact() const noexcept { return artifact_levels_ != 0; }
    bool any_tagged_content() const noexcept { return tagged_levels_ != 0; }
    bool any_mcid_with_language() const noexcept { return language_mcid_levels_ != 0; }
    // The MCID of the innermost level that has one.
    std::optional<std::int64_t> innermost_mcid() const noexcept;

private:
    // One level packed small: a stream can open millions of them.
    struct Level {
        std::int64_t mcid = 0;
        // Index + 1 of the innermost level at or below this one with an MCID; 0 for none.
        std::size_t innermost_mcid_level = 0;
        std::uint8_t flags = 0;
    };
    static constexpr std::uint8_t ACTUAL_TEXT = 2;
    static constexpr std::uint8_t LANG = 4;
    static constexpr std::uint8_t ARTIFACT = 8;
    static constexpr std::uint8_t TAGGED = 16;
    static constexpr std::uint8_t MCID_WITH_LANGUAGE = 32;
    std::vector<Level> levels_;
    std::size_t actual_text_levels_ = 0;
    std::size_t lang_levels_ = 0;
    std::size_t artifact_levels_ = 0;
    std::size_t tagged_levels_ = 0;
    std::size_t language_mcid_levels_ = 0;
};

// What one stream run resolves names against.
struct ResourceContext {
    // The stream's own resources.
    const pdf::PdfDictionary* resources = nullptr;
    // The page's resources: names missing from `resources` are looked up here and noted as
    // inherited.
    const pdf::PdfDictionary* page_resources = nullptr;
    // `resources` come from an ancestor in the page tree: every name found in them is inherited.
    bool resources_are_inherited = false;
    // The run takes part in the text-language and untagged-content checks.
    bool inspect_pdfua_content = false;
    // An uncoloured Type 3 glyph procedure: its colour operators are not recorded.
    bool uncolored_type3_glyph = false;
    // A pattern's content, and what it invokes, do not see the page's colour spaces.
    bool page_color_spaces_hidden = false;
};

struct ColorSpaceSelection {
    bool is_pattern = false;
    bool is_icc_cmyk = false;
};

// The names a stream run resolved through its page's resources.
using InheritedNames = std::set<std::string, std::less<>>;

class ContentExecutor {
public:
    ContentExecutor(const pdf::ParsedDocument& document, const SafetyLimits& limits,
                    content_support::DecodedStreamCache& cache,
                    const TaggedTextLanguage& tagged_text_language) noexcept
        : document_(document), limits_(limits), cache_(cache),
          tagged_text_language_(tagged_text_language) {}

    ContentExecutionSummary summary;
    // Indirect Forms being executed, outermost first.
    std::vector<PdfObjectId> form_stack;
    std::size_t form_invocations = 0;
    std::optional<PdfObjectId> current_page_object_id;
    std::uint32_t current_page = 0;
    // Decoded content bytes so far, against max_total_decoded_content_size.
    std::size_t decoded_total = 0;
    // Bytes of every stream run so far, a stream run twice counted twice. Held to the same
    // limit as the decoded bytes, so that nested Forms, patterns, glyph procedures and
    // appearances cannot multiply the work of one run.
    std::size_t executed_total = 0;
    // The structure walk has not told which MCIDs have a language: any MCID may have one, so
    // text inside one is not reported for lacking it.
    bool every_mcid_may_have_language = false;

    // One page of the page list, numbered from 1: its content, then its annotations'
    // appearance streams.
    Result<void, PdfError> execute_page(const PageEntry& page, std::uint32_t number);

    // Runs `contents` (a reference, a stream or an array of them) with the state and stacks of
    // the caller, which stay as the content leaves them. `context` names the stream in findings.
    Result<void, PdfError> execute_contents(const pdf::PdfObject& contents,
                                            const ResourceContext& resources,
                                            GraphicsState& state,
                                            std::vector<GraphicsState>& saved_states,
                                            MarkedContentStack& marked_content,
                                            std::string_view context, std::size_t depth);

    // Runs one stream's decoded bytes, as `execute_contents` does once the stream is decoded.
    // `object_id` is the stream's, carried by its findings.
    Result<void, PdfError> execute_stream(std::shared_ptr<const std::string> bytes,
                                          std::optional<PdfObjectId> object_id,
                                          const ResourceContext& resources,
                                          GraphicsState& state,
                                          std::vector<GraphicsState>& saved_states,
                                          MarkedContentStack& marked_content,
                                          std::string_view context, std::size_t depth);

    // The font that a state's `font` index names.
    const SelectedFont& selected_font(std::uint32_t index) const { return selected_fonts_[index]; }

    // A colour space met in content: recorded with `context`, and whether it is a Pattern or an
    // ICCBased CMYK space.
    Result<ColorSpaceSelection, PdfError> record_color_space(const pdf::PdfObject& value,
                                                             const ResourceContext& resources,
                                                             bool resources_are_inherited,
                                                             std::string context,
                                                             InheritedNames& names);
    // The device colour operators: the Default space named `name` when the resources define
    // one, else the device space `fallback`.
    Result<ColorSpaceSelection, PdfError> record_default_color_space(
        std::string_view name, std::string_view fallback, const ResourceContext& resources,
        std::string_view context);

    // An XObject reached by `route`: recorded, and a Form run, an image's masks and alternates
    // followed. `invoker` is the invoking stream's id, carried by its findings.
    Result<void, PdfError> execute_xobject(const pdf::PdfObject& value, content_support::XObjectUseKind route,
                                           const ResourceContext& resources,
                                           const GraphicsState& state,
                                           MarkedContentStack& marked_content,
                                           std::string_view context,
                                           std::optional<PdfObjectId> invoker,
                                           std::size_t depth);
    // A tiling pattern's content, or a shading pattern's colour space.
    Result<void, PdfError> execute_pattern(const pdf::PdfObject& value,
                                           const ResourceContext& resources,
                                           const GraphicsState& state,
                                           MarkedContentStack& marked_content,
                                           std::string_view context, std::size_t depth);
    // The glyph procedures of the selected font `font`, when it is a Type 3 font, for the
    // glyphs `shown` names.
    Result<void, PdfError> execute_type3_glyphs(std::uint32_t font, std::string_view shown,
                                                const pdf::PdfDictionary* page_resources,
                                                const GraphicsState& state, bool uncolored,
                                                bool page_color_spaces_hidden,
                                                MarkedContentStack& marked_content,
                                                std::size_t depth);
    // An annotation's /N, /R or /D entry: a stream, or a dictionary of appearance states.
    Result<void, PdfError> execute_appearance_entry(const pdf::PdfObject& entry,
                                                    const pdf::PdfDictionary* page_resources,
                                                    std::string_view context,
                                                    std::size_t depth);
    // A transparency group's colour space, and whether the owner brings transparency.
    Result<void, PdfError> record_group_color_space(const pdf::PdfDictionary& owner,
                                                    const ResourceContext& resources,
                                                    std::string_view context);

    const pdf::ParsedDocument& document() const noexcept { return document_; }
    const SafetyLimits& limits() const noexcept { return limits_; }

private:
    struct StreamRun;

    Result<void, PdfError> execute_operation(StreamRun& run, std::string_view operator_name,
                                             std::span<const pdf::PdfObject> operands);
    Result<void, PdfError> show_text(StreamRun& run, std::span<const pdf::PdfObject> operands);
    Result<void, PdfError> select_font(StreamRun& run, std::span<const pdf::PdfObject> operands);
    Result<void, PdfError> apply_extgstate(StreamRun& run, std::string_view name);
    Result<void, PdfError> begin_marked_content(StreamRun& run, std::string_view operator_name,
                                                std::span<const pdf::PdfObject> operands);
    Result<void, PdfError> select_color_space(StreamRun& run, bool stroking,
                                              const pdf::PdfObject& name);
    Result<void, PdfError> select_device_color(StreamRun& run, bool stroking,
                                               std::uint8_t family);
    void paint(StreamRun& run, bool fills, bool strokes);
    void record_font_use(std::uint32_t font, std::int64_t rendering_mode, std::string_view shown,
                         const MarkedContentStack& marked_content);
    void record_untagged_content(const StreamRun& run, std::string_view kind);
    void record_form_mcid();

    Result<std::optional<pdf::PdfObject>, PdfError> resource(const ResourceContext& resources,
                                                             std::string_view category,
                                                             std::string_view name,
                                                             InheritedNames* names);
    Result<std::optional<pdf::PdfObject>, PdfError> resource_once(
        const pdf::PdfDictionary* resources, std::string_view category, std::string_view name);
    Result<pdf::PdfObject, PdfError> resolve_color_space(const pdf::PdfObject& value,
                                                         const ResourceContext& resources,
                                                         InheritedNames* names,
                                                         bool substitute_defaults,
                                                         content_support::ColorSpaceStorage& storage,
                                                         std::size_t depth);
    Result<void, PdfError> mark_transparency_group(const pdf::PdfDictionary& owner);
    Result<ColorSpaceSelection, PdfError> record_resolved_color_space(
        const pdf::PdfObject& value, const ResourceContext& resources, bool substitute_defaults,
        std::string context, InheritedNames& names);
    // Runs a stream already decoded, as a glyph procedure is, with a state and stack of its own.
    Result<void, PdfError> run_invoked_contents(const pdf::PdfObject& contents,
                                                const ResourceContext& resources,
                                                const GraphicsState& state,
                                                MarkedContentStack& marked_content,
                                                std::string_view context, std::size_t depth);

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    content_support::DecodedStreamCache& cache_;
    const TaggedTextLanguage& tagged_text_language_;

    // Every font Tf selected, named by the states' font indexes.
    std::vector<SelectedFont> selected_fonts_;
    // Index into `summary.fonts` of each selected font, once it was shown.
    std::vector<std::optional<std::size_t>> selected_font_uses_;
    // Per selected font, once asked: its Type 3 dictionary, or nothing for another kind.
    std::vector<std::optional<const pdf::PdfDictionary*>> type3_fonts_;
    std::map<PdfObjectId, std::uint32_t> indirect_fonts_;
    std::map<ResourceKey, std::size_t> font_indices_;
    std::set<ResourceKey> recorded_extgstates_;
    // Forms, patterns and glyph procedures being run: one that invokes itself is skipped.
    std::set<PdfObjectId> guard_;
};

// Runs every page of `pages`, in order, and what their content and annotations invoke.
// `tagged_text_language` comes from the structure walk (nullptr: not known, see
// `every_mcid_may_have_language`); `cache` is kept by the caller for the later stages.
Result<ContentExecutionSummary, PdfError> execute_content(
    const pdf::ParsedDocument& document, std::span<const PageEntry> pages,
    content_support::DecodedStreamCache& cache, const TaggedTextLanguage* tagged_text_language,
    const SafetyLimits& limits);

// The key of a resource value: its object id when it is a reference, else `context`.
ResourceKey resource_key(const pdf::PdfObject& value, std::string_view context);

// How findings name a font: "font object {} {}" for a reference, else "direct font /{} in {}".
std::string describe_font(const pdf::PdfObject& value, std::string_view context,
                          std::string_view name);

bool is_standard_rendering_intent(std::string_view name) noexcept;
bool is_pdf_1_4_operator(std::string_view name) noexcept;

// An ICCBased array whose profile stream has /N 4.
Result<bool, PdfError> is_icc_cmyk(const pdf::ParsedDocument& document,
                                   const pdf::PdfObject& value, const SafetyLimits& limits);

// An applied ExtGState that brings transparency: /CA or /ca below 1, a soft mask, or a blend mode
// other than Normal and Compatible.
Result<bool, PdfError> extgstate_has_transparency(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& dictionary,
                                                  const SafetyLimits& limits);

}  // namespace karvel::content_execution
