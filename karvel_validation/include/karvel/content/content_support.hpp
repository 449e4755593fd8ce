// What the content executor leaves behind: the record of everything that the pages, their
// annotation appearances, form XObjects, patterns and Type 3 glyph procedures use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/platform/result.hpp"
#include "karvel/document/resource_key.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/platform/pdf/object.hpp"

namespace karvel {

namespace content_support {

// One text-showing operator.
struct FontTextRun {
    std::vector<std::uint8_t> shown_bytes;
    // Some level of the marked-content stack carried /ActualText.
    bool actual_text_present = false;
    // Absent for a page written in place in the page tree.
    std::optional<PdfObjectId> page_object_id;
    // The MCID of the innermost marked-content level that has one.
    std::optional<std::int64_t> marked_content_id;

    friend bool operator==(const FontTextRun&, const FontTextRun&) = default;
};

// One font used in content, recorded at its first use.
struct FontUse {
    ResourceKey key;
    // The font resource as found in the resources: a reference or a direct dictionary.
    pdf::PdfObject object;
    // How findings name the font.
    std::string description;
    // The text rendering mode of the first show, or of the first visible show when the first
    // was invisible (mode 3): the font counts as visible once any show of it is.
    std::int64_t rendering_mode = 0;
    // Every byte shown with the font, except those shown invisibly (rendering mode 3).
    std::vector<std::uint8_t> shown_bytes;
    // One run per text-showing operator, invisible ones included.
    std::vector<FontTextRun> text_runs;

    friend bool operator==(const FontUse&, const FontUse&) = default;
};

// The route by which an XObject was reached.
enum class XObjectUseKind : std::uint8_t {
    Painted = 0,
    Appearance = 1,
    Alternate = 2,
    ExplicitMask = 3,
    SoftMask = 4,
};

// One XObject reached, by any route.
struct XObjectUse {
    ResourceKey key;
    bool painted = false;
    bool alternate = false;
    bool explicit_mask = false;
    bool soft_mask = false;
    bool appearance = false;
    std::size_t occurrences = 0;

    // Counts one more reach by `kind`. Route flags are never cleared.
    void record(XObjectUseKind kind) noexcept {
        ++occurrences;
        switch (kind) {
            case XObjectUseKind::Painted: painted = true; break;
            case XObjectUseKind::Appearance: appearance = true; break;
            case XObjectUseKind::Alternate: alternate = true; break;
            case XObjectUseKind::ExplicitMask: explicit_mask = true; break;
            case XObjectUseKind::SoftMask: soft_mask = true; break;
        }
    }
    bool is_ordinary_image() const noexcept { return painted || alternate || soft_mask; }
    // An XObject reached only as an annotation appearance has no declared role.
    bool has_declared_xobject_role() const noexcept {
        return is_ordinary_image() || explicit_mask;
    }

    friend bool operator==(const XObjectUse&, const XObjectUse&) = default;
};

// One indirect Form XObject that content execution reached.
struct FormXObjectUse {
    // Marked content with an MCID was begun while this Form, or a Form it invoked, was running.
    bool contains_mcid = false;
    // Reaches over the whole document, by Do or as an appearance, skipped re-entries included.
    std::size_t references = 0;

    friend bool operator==(const FormXObjectUse&, const FormXObjectUse&) = default;
};

// One application of an ExtGState dictionary by `gs`.
struct ExtGStateUse {
    ResourceKey key;
    // The resolved dictionary.
    pdf::PdfDictionary dictionary;

    // Dictionaries compare by their entries.
    friend bool operator==(const ExtGStateUse& left, const ExtGStateUse& right) {
        return left.key == right.key && pdf::PdfObject::dictionary(&left.dictionary) ==
                                            pdf::PdfObject::dictionary(&right.dictionary);
    }
};

// One colour space met in content, with the context where it was met.
struct SelectedColorSpace {
    SelectedColorSpace() = default;
    // A name's bytes are copied: an operand that no resource defines lives only as long as its
    // operation. Other values are views of the document.
    SelectedColorSpace(pdf::PdfObject recorded, std::string where)
        : value(recorded), context(std::move(where)) {
        if (const auto name = recorded.as_name()) {
            name_bytes_ = std::make_shared<const std::string>(*name);
            value = pdf::PdfObject::name(*name_bytes_);
        }
    }

    // The space after resolution against the stream's resources: references followed, names
    // replaced by their resources, device names by the Default space the resources define, and
    // the base or alternate inside Indexed, Separation and DeviceN resolved the same way.
    pdf::PdfObject value;
    std::string context;

    friend bool operator==(const SelectedColorSpace& left, const SelectedColorSpace& right) {
        return left.value == right.value && left.context == right.context;
    }

private:
    // Shared, so that copies keep `value` valid.
    std::shared_ptr<const std::string> name_bytes_;
};

}  // namespace content_support

struct ContentExecutionSummary {
    // Decoded content-stream bytes of the run; the fonts inspector starts its budget here.
    std::size_t decoded_content_bytes = 0;
    std::vector<content_support::SelectedColorSpace> selected_color_spaces;
    std::map<ResourceKey, content_support::XObjectUse> xobjects;
    bool has_annotations = false;
    bool has_widget_annotations = false;
    bool has_page_or_annotation_actions = false;
    std::map<PdfObjectId, content_support::FormXObjectUse> form_xobjects;
    // One entry per ExtGState key, in order of first application.
    std::vector<content_support::ExtGStateUse> extgstates;
    // One entry per distinct font key, in order of first use.
    std::vector<content_support::FontUse> fonts;
    std::vector<RuleFailure> excessive_graphics_state_nesting;
    // Name met, mapped to the context of its first place; later places are not kept.
    std::map<std::string, std::string> invalid_rendering_intents;
    std::map<std::string, std::string> undefined_operators;
    std::optional<std::string> inline_image_lzw_context;
    std::optional<std::string> inline_image_invalid_filter_context;
    std::optional<std::string> inline_image_interpolate_context;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    std::vector<RuleFailure> out_of_range_integers;
    std::vector<RuleFailure> out_of_range_reals;
    std::vector<RuleFailure> underflow_reals_pdfa_2;
    std::vector<RuleFailure> overlong_names;
    std::vector<RuleFailure> overlong_strings;
    std::vector<RuleFailure> overlong_strings_pdfa_2;
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;
    std::vector<RuleFailure> text_language_failures;
    std::vector<RuleFailure> span_actual_text_language_failures;
    std::vector<RuleFailure> span_alt_text_language_failures;
    std::vector<RuleFailure> span_expansion_text_language_failures;
    std::vector<RuleFailure> artifacts_inside_tagged_content;
    std::vector<RuleFailure> tagged_content_inside_artifacts;
    std::vector<RuleFailure> untagged_content;
    // Content painted or showed text in the initial DeviceGray, no colour space ever selected.
    bool uses_default_gray = false;
    std::vector<RuleFailure> inherited_resources;
    std::vector<RuleFailure> icc_cmyk_overprint;
    // Page numbers, from 1 in page-list order.
    std::set<std::uint32_t> pages_with_transparency;

    friend bool operator==(const ContentExecutionSummary&, const ContentExecutionSummary&) = default;
};

namespace content_support {

// Decoded content streams of one run by object id, shared so that every later stage reads the
// same buffer.
using DecodedStreamCache = std::map<PdfObjectId, std::shared_ptr<const std::string>>;

// The stream's decoded data: from the cache when `object_id` is there, otherwise decoded under
// `max_decoded_stream_size` (data that will not decode for another reason is taken as stored),
// counted into `total_decoded` against `max_total_decoded_content_size` and cached under
// `object_id` when one is given.
Result<std::shared_ptr<const std::string>, PdfError> decode_content_stream_cached(
    const pdf::PdfStream& stream, std::optional<PdfObjectId> object_id,
    DecodedStreamCache& cache, const SafetyLimits& limits, std::size_t& total_decoded);

// Decodes one page's /Contents value (a stream or an array of them) only to make the
// decoded-size limits fail early; nothing is executed or recorded.
Result<void, PdfError> check_content_streams(const pdf::ParsedDocument& document,
                                             const pdf::PdfObject& contents,
                                             DecodedStreamCache& cache,
                                             const SafetyLimits& limits,
                                             std::size_t& total_decoded, std::size_t depth);

// The content streams of every page under the decoded-size limits, for the quick run's answer
// on a document that has already failed: an exceeded limit must still be an error. A page that
// is not a dictionary is UnexpectedObject.
Result<void, PdfError> check_content_limits(const pdf::ParsedDocument& document,
                                            std::span<const PageEntry> pages,
                                            const SafetyLimits& limits);

}  // namespace content_support

}  // namespace karvel
