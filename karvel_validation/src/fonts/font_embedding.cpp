/*
 * Decides which fonts used by executed page content are visible but not embedded, and gathers
 * per-font structural findings along the way. inspect feeds each font use from the
 * ContentExecutionSummary to Scanner::record_font. record_font merges repeated uses that share a
 * ResourceKey. On first sight of a key it resolves the dictionary, checks /Subtype, runs
 * inspect_font_dictionary and tests embedding through font_is_embedded. For a Type0 font it
 * recurses into the first descendant. The uses, unrecognised_fonts and active_descendant_fonts
 * sets persist across calls, and unembedded_fonts reads uses after every font has been recorded.
 */
#include "karvel/fonts/font_embedding.hpp"

#include <array>
#include <utility>

#include "fonts/font_scanner.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/fonts/font_dictionaries.hpp"
#include "karvel/platform/fonts/cff.hpp"
#include "karvel/platform/fonts/sfnt.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::font_embedding {
namespace {

// Any /Subtype outside these seven is reported as unrecognised by record_font.
constexpr std::array<std::string_view, 7> FONT_SUBTYPES = {
    "Type1", "Type3", "Type0", "MMType1", "TrueType", "CIDFontType0", "CIDFontType2",
};

constexpr std::array<std::string_view, 3> FONT_FILE_KEYS = {"FontFile", "FontFile2",
                                                            "FontFile3"};

// Only this text rendering mode counts as invisible; every other mode makes the text visible.
constexpr std::int64_t INVISIBLE_RENDERING_MODE = 3;

bool is_font_subtype(std::string_view name) {
    for (const std::string_view known : FONT_SUBTYPES) {
        if (name == known) return true;
    }
    return false;
}

// Only markers are checked, not the program's structure. Text form needs the header at the start
// and "eexec" anywhere after. Segmented form needs the first segment marker at the start and the
// second one anywhere later.
bool is_type1_program(std::string_view data) {
    constexpr std::string_view HEADER = "%!PS-AdobeFont";
    if (data.starts_with(HEADER) && data.find("eexec") != std::string_view::npos) return true;
    // A PFB file: an ASCII segment first, a binary segment somewhere after.
    constexpr std::string_view PFB_ASCII("\x80\x01", 2);
    constexpr std::string_view PFB_BINARY("\x80\x02", 2);
    return data.starts_with(PFB_ASCII) && data.find(PFB_BINARY) != std::string_view::npos;
}

// A successful parse is the whole test; the parsed font is discarded.
bool is_sfnt_font(std::string_view data) {
    return font_tables::SfntFont::parse(data).has_value();
}

bool is_cff_font(std::string_view data) { return font_tables::CffFont::open(data).has_value(); }

// Copies each run's shown bytes, ActualText flag, page and marked-content id into the use.
void append_runs(FontUse& use, std::span<const content_support::FontTextRun> runs) {
    for (const content_support::FontTextRun& run : runs) {
        use.shown_text_actual_text.push_back(ShownTextRun{run.shown_bytes, run.actual_text_present,
                                                          run.page_object_id,
                                                          run.marked_content_id});
    }
}

}  // namespace

RuleFailure font_failure(std::optional<PdfObjectId> object_id, std::string_view description,
                         std::string_view detail) {
    return finding_about(object_id, description, detail);
}

// Indirect fonts are keyed by object id, so uses through different resource names merge into one
// entry. Direct fonts are keyed by context + "/direct", so they merge only when the context string
// matches.
ResourceKey object_key(const pdf::PdfObject& object, std::string_view context) {
    if (const auto ref = object.as_reference()) return ResourceKey::indirect(to_object_id(*ref));
    return ResourceKey::direct(std::string(context) + "/direct");
}

// For a reference 12 0 this gives "descendant font object 12 0". A direct descendant is described
// through its parent's description.
std::string describe_descendant(const pdf::PdfObject& object, std::string_view parent) {
    if (const auto ref = object.as_reference()) {
        return "descendant font object " + std::to_string(ref->number) + " " +
               std::to_string(ref->generation);
    }
    return "direct descendant font of " + std::string(parent);
}

Result<const pdf::PdfDictionary*, PdfError> font_descriptor_dictionary(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& font,
    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* descriptor,
                      resolved_entry(document, font, "FontDescriptor",
                                     limits.max_reference_depth));
    // A descriptor that resolves to something other than a dictionary is treated the same as a
    // missing one.
    return descriptor == nullptr ? nullptr : descriptor->as_dictionary();
}

Result<const pdf::PdfDictionary*, PdfError> first_descendant_dictionary(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& font,
    const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* descendants,
                      resolved_entry(document, font, "DescendantFonts",
                                     limits.max_reference_depth));
    // Absent, non-array or empty /DescendantFonts all give nullptr. So does a first element that
    // resolves to nothing or to a non-dictionary.
    if (descendants == nullptr || !descendants->is_array() ||
        descendants->array_items().empty()) {
        return static_cast<const pdf::PdfDictionary*>(nullptr);
    }
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> first,
                      resolve_optional(document, descendants->array_items().front(),
                                       limits.max_reference_depth));
    return first ? first->as_dictionary() : nullptr;
}

Result<bool, PdfError> valid_font_program(const pdf::ParsedDocument& document,
                                          std::string_view key, const pdf::PdfStream& stream,
                                          const SafetyLimits& limits) {
    auto decoded = stream.decode_with_limit(limits.max_decoded_stream_size);
    // Exceeding the decoded-size limit is a hard error that aborts the whole inspection. Any other
    // decode failure only marks this program as invalid.
    if (!decoded.has_value()) {
        if (decoded.error().is_decoded_size_limit()) {
            return fail(PdfError(PdfError::FontDecodeLimit{limits.max_decoded_stream_size}));
        }
        return false;
    }
    const std::string_view data = *decoded;
    // The key alone picks the expected format for FontFile and FontFile2; FontFile3 defers to the
    // stream's /Subtype.
    if (key == "FontFile") return is_type1_program(data);
    if (key == "FontFile2") return is_sfnt_font(data);
    if (key != "FontFile3") return false;
    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> subtype,
                      resolved_name(document, stream.dictionary(), "Subtype",
                                    limits.max_reference_depth));
    // A missing /Subtype compares unequal to both names and to "OpenType", so the program counts
    // as invalid.
    if (subtype == "Type1C" || subtype == "CIDFontType0C") return is_cff_font(data);
    if (subtype == "OpenType") return is_sfnt_font(data);
    return false;
}

Result<bool, PdfError> font_is_embedded(const pdf::ParsedDocument& document,
                                        const pdf::PdfDictionary& font,
                                        const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* descriptor,
                      font_descriptor_dictionary(document, font, limits));
    if (descriptor == nullptr) return false;
    // Returns true at the first key holding a valid program. An error from an earlier key aborts
    // even if a later key would have been valid.
    for (const std::string_view key : FONT_FILE_KEYS) {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* file,
                          resolved_entry(document, *descriptor, key, limits.max_reference_depth));
        if (file == nullptr || !file->is_stream()) continue;
        KARVEL_TRY_ASSIGN(const bool valid,
                          valid_font_program(document, key, file->stream_value(), limits));
        if (valid) return true;
    }
    return false;
}

Result<void, PdfError> Scanner::record_font(const SelectedFont& font, std::int64_t rendering_mode,
                                            std::span<const std::uint8_t> shown_bytes,
                                            std::span<const content_support::FontTextRun> runs) {
    const bool visible = rendering_mode != INVISIBLE_RENDERING_MODE;
    // On a repeat use, runs are always appended, but shown bytes are appended only when visible.
    // Visibility can only go from false to true. The dictionary is not inspected again, so
    // findings appear once per key.
    if (const auto known = uses.find(font.key); known != uses.end()) {
        FontUse& use = known->second;
        append_runs(use, runs);
        if (visible) {
            use.shown_bytes.insert(use.shown_bytes.end(), shown_bytes.begin(), shown_bytes.end());
            // Only text in mode 3 is exempt: one visible use makes the font visible.
            use.visible = true;
        }
        return {};
    }

    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, font.object, limits.max_reference_depth));
    const pdf::PdfDictionary* dictionary = resolved ? resolved->as_dictionary() : nullptr;
    // An unresolvable or non-dictionary font adds nothing to uses, so each later use of the same
    // key tries to resolve it again.
    if (dictionary == nullptr) return {};

    const std::optional<PdfObjectId> object_id = font.key.object_id();
    KARVEL_TRY_ASSIGN(const std::optional<std::string_view> subtype_name,
                      resolved_name(document, *dictionary, "Subtype", limits.max_reference_depth));
    if (!subtype_name || !is_font_subtype(*subtype_name)) {
        // A font of no known kind cannot be judged, so it cannot pass either.
        if (unrecognised_fonts.insert(font.key).second) {
            findings.invalid_subtypes.push_back(
                font_failure(object_id, font.description, "has a missing or unrecognised /Subtype"));
        }
        return {};
    }
    const std::string subtype = utf8_lossy(*subtype_name);

    KARVEL_TRY(inspect_font_dictionary(document, *dictionary, object_id, font.description, subtype,
                                       limits, findings));

    bool embedded = false;
    // Type0 and Type3 are not tested for embedding; their embedded flag stays false, but
    // unembedded_fonts skips both kinds.
    if (subtype != "Type3" && subtype != "Type0") {
        KARVEL_TRY_ASSIGN(embedded, font_is_embedded(document, *dictionary, limits));
    }

    const auto [inserted, is_new] = uses.try_emplace(font.key);
    if (is_new) {
        FontUse& use = inserted->second;
        use.object = font.object;
        use.object_id = object_id;
        use.description = font.description;
        use.subtype = subtype;
        use.embedded = embedded;
        use.visible = visible;
        use.shown_bytes.assign(shown_bytes.begin(), shown_bytes.end());
        append_runs(use, runs);
    }

    if (subtype != "Type0") return {};
    // The first descendant only, once per composite font on the current chain. A descendant
    // that is itself composite nests the recording, so the chain is bounded like a reference
    // chain.
    if (active_descendant_fonts.size() >= limits.max_reference_depth) {
        return fail(PdfError(PdfError::ReferenceDepth{limits.max_reference_depth}));
    }
    // A font already on the chain, as in a descendant cycle, ends the recursion quietly.
    if (!active_descendant_fonts.insert(font.key).second) return {};
    const pdf::PdfObject* descendants = dictionary->get("DescendantFonts");
    std::optional<pdf::PdfObject> resolved_descendants;
    if (descendants != nullptr) {
        auto chained = resolve_optional(document, *descendants, limits.max_reference_depth);
        if (!chained.has_value()) {
            // Each exit after insertion removes the key again, so the set holds only fonts whose
            // descendant is being recorded.
            active_descendant_fonts.erase(font.key);
            return fail(std::move(chained).error());
        }
        resolved_descendants = std::move(chained).value();
    }
    if (!resolved_descendants || !resolved_descendants->is_array() ||
        resolved_descendants->array_items().empty()) {
        active_descendant_fonts.erase(font.key);
        return {};
    }
    const pdf::PdfObject first = resolved_descendants->array_items().front();
    const std::string context = font.description + "/descendant 0";
    // The descendant gets its own key and description derived from this font's description.
    const SelectedFont descendant{object_key(first, context), first,
                                  describe_descendant(first, font.description)};
    // The descendant inherits the rendering mode but gets no bytes or runs. Its visibility follows
    // the parent's use, and its shown_bytes stay empty.
    auto recorded = record_font(descendant, rendering_mode, {}, {});
    active_descendant_fonts.erase(font.key);
    return recorded;
}

std::vector<RuleFailure> Scanner::unembedded_fonts() const {
    std::vector<RuleFailure> failures;
    for (const auto& [key, use] : uses) {
        // Composite and Type3 fonts are skipped; a Type0 font's first descendant is judged as its
        // own entry instead.
        if (!use.visible || use.embedded || use.subtype == "Type0" || use.subtype == "Type3") {
            continue;
        }
        failures.push_back(RuleFailure{use.object_id, use.description});
    }
    return failures;
}

Result<FontEmbeddingSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                               const ContentExecutionSummary& content,
                                               const SafetyLimits& limits, InspectionNeed need) {
    // Without scanning, only the graphics-state nesting flag is carried over.
    if (need == InspectionNeed::NotApplicable) {
        FontEmbeddingSummary summary;
        summary.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
        return summary;
    }
    Scanner scanner(document, limits, content.decoded_content_bytes);
    scanner.findings.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
    for (const content_support::FontUse& use : content.fonts) {
        KARVEL_TRY(scanner.record_font(SelectedFont{use.key, use.object, use.description},
                                       use.rendering_mode, use.shown_bytes, use.text_runs));
    }
    // unique_shown_bytes is filled only after all uses, so it covers the bytes from every visible
    // use of the font.
    for (auto& [key, use] : scanner.uses) {
        use.unique_shown_bytes.insert(use.shown_bytes.begin(), use.shown_bytes.end());
    }
    // unembedded_fonts reads uses, not findings, so moving findings out first does not change its
    // result.
    FontEmbeddingSummary summary = std::move(scanner.findings);
    summary.failures = scanner.unembedded_fonts();
    return summary;
}

}  // namespace karvel::font_embedding
