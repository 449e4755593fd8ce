/*
 * Collects graphics-state findings for a parsed document from the results of content execution and
 * from the page list. `inspect` creates an `Inspector`, which holds the document and the
 * reference-depth bound and appends `RuleFailure` entries to its public `GraphicsSummary`. The
 * order is fixed: rendering intents reported by content come first, then each ExtGState at its
 * first use, then invoked XObjects, then each page's transparency group and blending colour space.
 * A sweep over every dictionary object of the document comes last. An error from any resolution
 * leaves `inspect` early through `KARVEL_TRY`, and no summary is returned.
 */
#include "karvel/content/graphics.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::graphics {
namespace {

using Findings = std::vector<RuleFailure>;

// Names are compared byte for byte, so /perceptual in lower case is not standard and any other
// name, such as /Custom, becomes a rendering-intent finding.
constexpr std::array<std::string_view, 4> STANDARD_RENDERING_INTENTS = {
    "Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"};

// The sixteen standard blend modes and /Compatible.
constexpr std::array<std::string_view, 17> PDFA_2_BLEND_MODES = {
    "Normal",     "Compatible", "Multiply",  "Screen",     "Overlay",    "Darken",
    "Lighten",    "ColorDodge", "ColorBurn", "HardLight",  "SoftLight",  "Difference",
    "Exclusion",  "Hue",        "Saturation", "Color",     "Luminosity"};

// In a type 5 halftone, component halftones under these four keys must not carry a
// /TransferFunction, while other colorants must carry one.
constexpr std::array<std::string_view, 4> PRIMARY_COLORANTS = {"Cyan", "Magenta", "Yellow",
                                                               "Black"};

// Linear, case-sensitive scan; the arrays it is used with hold at most seventeen names.
template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
    for (std::string_view candidate : names) {
        if (name == candidate) return true;
    }
    return false;
}

// The name's bytes go through `append_utf8_lossy` so that any name can appear in a message;
// `before` and `after` are copied as they are.
std::string with_name(std::string_view before, std::string_view name, std::string_view after) {
    std::string text(before);
    append_utf8_lossy(text, name);
    text.append(after);
    return text;
}

// The shortest decimal that reads back as the same float, never with an exponent.
std::string shortest_decimal(float value) {
    // Sixty-four characters are enough for any float in fixed notation, since the largest has 39
    // integer digits. If `to_chars` still fails, `std::to_string` gives six decimals instead. For
    // example, 0.5f gives "0.5" and 0.0f gives "0".
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer.data(), end);
}

// Only halftone types 1 and 5 pass; a type 6, 10 or 16 halftone is reported.
bool is_allowed_halftone_type(std::int64_t type) noexcept { return type == 1 || type == 5; }

// /HalftoneType is read without following references, so an indirect or non-integer value gives
// nullopt and the dictionary is not treated as a halftone at all.
std::optional<std::int64_t> direct_halftone_type(const pdf::PdfDictionary& dictionary) noexcept {
    const pdf::PdfObject* type = dictionary.get("HalftoneType");
    return type != nullptr ? type->as_integer() : std::nullopt;
}

// All findings go into the public `summary`, which `inspect` moves out at the end; `depth_` is the
// bound handed to every resolution.
class Inspector {
public:
    Inspector(const pdf::ParsedDocument& document, const SafetyLimits& limits)
        : document_(document), depth_(limits.max_reference_depth) {}

    GraphicsSummary summary;

    // /HTP and /TR are reported on presence alone. /TR2 and /SMask are resolved as names and
    // compared: a value that is not a name resolves to nullopt, which is unequal to the expected
    // name, so a function or a soft-mask dictionary is reported too.
    Result<void, PdfError> inspect_extgstate(const pdf::PdfDictionary& state,
                                             std::optional<PdfObjectId> id) {
        if (contains_key(state, "HTP")) {
            add(summary.extgstate_htp, id, "a used ExtGState dictionary contains /HTP");
        }
        if (contains_key(state, "TR")) {
            add(summary.transfer_functions, id, "used ExtGState dictionary contains /TR");
        }
        if (contains_key(state, "TR2")) {
            KARVEL_TRY_ASSIGN(const auto name, resolved_name(document_, state, "TR2", depth_));
            if (name != "Default") {
                add(summary.transfer_functions_2, id,
                    "used ExtGState dictionary has /TR2 other than /Default");
            }
        }
        if (contains_key(state, "SMask")) {
            KARVEL_TRY_ASSIGN(const auto name, resolved_name(document_, state, "SMask", depth_));
            if (name != "None") {
                add(summary.extgstate_soft_masks, id,
                    "used ExtGState dictionary has /SMask other than /None");
            }
        }
        if (contains_key(state, "BM")) {
            KARVEL_TRY_ASSIGN(const auto mode, resolved_name(document_, state, "BM", depth_));
            // PDF/A-1 allows only /Normal and /Compatible. For example, /Multiply gives a PDF/A-1
            // finding but no PDF/A-2 finding. A /BM that is not a name, such as an array of modes,
            // is judged by neither check.
            if (mode && *mode != "Normal" && *mode != "Compatible") {
                summary.blend_modes.push_back(
                    {id, with_name("used ExtGState dictionary has /BM /", *mode,
                                   " outside PDF/A-1's allowed set")});
            }
            if (mode && !is_one_of(*mode, PDFA_2_BLEND_MODES)) {
                summary.blend_modes_pdfa2.push_back(
                    {id, with_name("used ExtGState dictionary has unsupported blend mode /", *mode,
                                   "")});
            }
        }
        // Stroke alpha comes first and fill alpha second, and the rendering intent is checked
        // last, so the messages appear in that order.
        KARVEL_TRY(inspect_alpha(state, "CA", id, "stroke", summary.stroke_alpha));
        KARVEL_TRY(inspect_alpha(state, "ca", id, "fill", summary.fill_alpha));
        return inspect_rendering_intent(state, id, "used ExtGState");
    }

    // An absent key or a value that is neither integer nor real produces no finding. An integer is
    // widened to float, so /ca 0 is reported as "fill alpha 0 instead of 1".
    Result<void, PdfError> inspect_alpha(const pdf::PdfDictionary& state, std::string_view key,
                                         std::optional<PdfObjectId> id, std::string_view kind,
                                         Findings& findings) {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* value,
                          resolved_entry(document_, state, key, depth_));
        if (value == nullptr) return {};
        float alpha = 0;
        if (const auto integer = value->as_integer()) {
            alpha = static_cast<float>(*integer);
        } else if (const auto real = value->as_real()) {
            alpha = *real;
        } else {
            return {};
        }
        // A NaN compares false and so passes.
        if (!(std::fabs(alpha - 1.0f) >= 0.000001f)) return {};
        // The tolerance is 0.000001. For example, 0.9999995 differs from 1 by 5e-7 and passes,
        // while 0.999 differs by 1e-3 and is reported.
        std::string text = "used ExtGState dictionary has ";
        text.append(kind).append(" alpha ").append(shortest_decimal(alpha)).append(" instead of 1");
        findings.push_back({id, std::move(text)});
        return {};
    }

    // /RI when the dictionary has it, whatever its value; /Intent otherwise.
    Result<void, PdfError> inspect_rendering_intent(const pdf::PdfDictionary& dictionary,
                                                    std::optional<PdfObjectId> id,
                                                    std::string_view context) {
        const std::string_view key = dictionary.contains("RI") ? "RI" : "Intent";
        KARVEL_TRY_ASSIGN(const auto intent, resolved_name(document_, dictionary, key, depth_));
        // An absent intent, or one that does not resolve to a name, is not reported.
        if (intent && !is_standard_rendering_intent(*intent)) {
            summary.rendering_intents.push_back(
                {id, with_name(std::string(context) + " uses rendering intent /", *intent, "")});
        }
        return {};
    }

    // The owner's /Group when it is a transparency group dictionary (a stream does not count).
    Result<const pdf::PdfDictionary*, PdfError> transparency_group(
        const pdf::PdfDictionary& owner) {
        // The result is null when /Group is missing, does not resolve to a dictionary, or has an
        // /S other than /Transparency. Resolution errors are passed on to the caller.
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* group,
                          resolved_entry(document_, owner, "Group", depth_));
        const pdf::PdfDictionary* dictionary = group ? group->as_dictionary() : nullptr;
        if (dictionary == nullptr) return nullptr;
        KARVEL_TRY_ASSIGN(const auto kind, resolved_name(document_, *dictionary, "S", depth_));
        return kind == "Transparency" ? dictionary : nullptr;
    }

    // Any transparency group on a page, invoked Form or appearance is a finding in itself; its
    // contents are not examined here.
    Result<void, PdfError> inspect_group(const pdf::PdfDictionary& owner,
                                         std::optional<PdfObjectId> id,
                                         std::string_view context) {
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* group, transparency_group(owner));
        if (group != nullptr) {
            summary.transparency_groups.push_back(
                {id, std::string(context) + " contains a transparency group"});
        }
        return {};
    }

    // A page without a transparency group gives false, so it counts as lacking /CS.
    Result<bool, PdfError> page_has_group_cs(const pdf::PdfDictionary& page) {
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* group, transparency_group(page));
        return group != nullptr && contains_key(*group, "CS");
    }

    // Only the dictionary that /HT resolves to is judged, through `inspect_halftone_dictionary`.
    Result<void, PdfError> inspect_extgstate_halftone(const pdf::PdfDictionary& state,
                                                      std::optional<PdfObjectId> id) {
        if (!contains_key(state, "HT")) return {};
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* halftone,
                          resolved_entry(document_, state, "HT", depth_));
        // A name such as /Default is not judged.
        const pdf::PdfDictionary* dictionary = halftone ? dictionary_based(*halftone) : nullptr;
        if (dictionary == nullptr) return {};
        return inspect_halftone_dictionary(*dictionary, id);
    }

    Result<void, PdfError> inspect_halftone_dictionary(const pdf::PdfDictionary& halftone,
                                                       std::optional<PdfObjectId> id) {
        // An absent or indirect /HalftoneType skips the type check. A missing type also compares
        // unequal to 5, so the component loop is skipped.
        const std::optional<std::int64_t> type = direct_halftone_type(halftone);
        if (type && !is_allowed_halftone_type(*type)) add_halftone_type(id, *type);
        if (contains_key(halftone, "HalftoneName")) add_halftone_name(id);
        // The halftone itself is checked with no colorant, which makes it count as primary: it
        // must not have a transfer function.
        KARVEL_TRY(inspect_halftone_transfer_function(halftone, id, std::nullopt));
        if (type != 5) return {};
        // Type 5: each component halftone, named by its colorant.
        for (const pdf::PdfDictionaryEntry& entry : halftone) {
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> component,
                              resolve_optional(document_, entry.value(), depth_));
            const pdf::PdfDictionary* dictionary =
                component ? dictionary_based(*component) : nullptr;
            if (dictionary != nullptr) {
                KARVEL_TRY(inspect_halftone_transfer_function(*dictionary, id, entry.key()));
            }
        }
        return {};
    }

    // A halftone of its own and a primary colorant's must not carry a transfer function; any
    // other colorant's must, except /Default's, which is free.
    Result<void, PdfError> inspect_halftone_transfer_function(
        const pdf::PdfDictionary& halftone, std::optional<PdfObjectId> id,
        std::optional<std::string_view> colorant) {
        // `has_non_null_entry` is called before the /Default test, so a resolution error stops the
        // inspection even for a /Default component.
        KARVEL_TRY_ASSIGN(const bool has_function,
                          has_non_null_entry(document_, halftone, "TransferFunction", depth_));
        if (colorant == "Default") return {};
        const bool primary = !colorant || is_one_of(*colorant, PRIMARY_COLORANTS);
        // A finding arises when the two flags agree. For example, /Cyan with a function gives true
        // and true, and /Spot1 without one gives false and false. /Spot1 with a function and /Cyan
        // without one both pass.
        if (has_function != primary) return {};
        summary.halftone_transfer_functions.push_back(
            {id, colorant ? with_name("a /", *colorant,
                                      " halftone has an invalid /TransferFunction entry")
                          : "a root halftone has an invalid /TransferFunction entry"});
        return {};
    }

    // Every dictionary object of the document (streams are not examined), whatever its /Type.
    void inspect_all_halftones_and_extgstates() {
        for (const pdf::PdfIndirectObject& object : document_.objects()) {
            const pdf::PdfDictionary* dictionary = object.value.as_dictionary();
            if (dictionary == nullptr) continue;
            const PdfObjectId id = to_object_id(object.id);
            if (contains_key(*dictionary, "HTP")) {
                add(summary.extgstate_htp, id, "an ExtGState dictionary contains /HTP");
            }
            const std::optional<std::int64_t> type = direct_halftone_type(*dictionary);
            if (!type) continue;
            if (!is_allowed_halftone_type(*type)) add_halftone_type(id, *type);
            if (contains_key(*dictionary, "HalftoneName")) add_halftone_name(id);
        }
    }

private:
    // Shared helper that copies `text` into an owned string for a `RuleFailure`.
    static void add(Findings& findings, std::optional<PdfObjectId> id, std::string_view text) {
        findings.push_back({id, std::string(text)});
    }
    void add_halftone_type(std::optional<PdfObjectId> id, std::int64_t type) {
        summary.halftone_types.push_back({id, "a halftone dictionary has /HalftoneType " +
                                                  std::to_string(type) + " instead of 1 or 5"});
    }
    void add_halftone_name(std::optional<PdfObjectId> id) {
        add(summary.halftone_names, id, "a halftone dictionary contains /HalftoneName");
    }

    const pdf::ParsedDocument& document_;
    // Maximum reference depth from `SafetyLimits`, passed to every resolution made by this class.
    std::size_t depth_;
};

}  // namespace

bool is_standard_rendering_intent(std::string_view name) noexcept {
    return is_one_of(name, STANDARD_RENDERING_INTENTS);
}

// Rendering intents that content execution found invalid are reported first and carry no object
// id, since they come from content rather than from an object.
Result<GraphicsSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                          const ContentExecutionSummary& content,
                                          std::span<const PageEntry> pages,
                                          const SafetyLimits& limits) {
    Inspector inspector(document, limits);
    GraphicsSummary& summary = inspector.summary;

    for (const auto& [intent, context] : content.invalid_rendering_intents) {
        summary.rendering_intents.push_back(
            {std::nullopt, with_name("content in " + context + " uses rendering intent /", intent,
                                     "")});
    }

    // Each ExtGState is judged once, at its first use.
    std::set<ResourceKey> judged;
    for (const content_support::ExtGStateUse& use : content.extgstates) {
        // `insert` reports false for a key seen before, so later uses of the same ExtGState
        // resource are skipped.
        if (!judged.insert(use.key).second) continue;
        const std::optional<PdfObjectId> id = use.key.object_id();
        KARVEL_TRY(inspector.inspect_extgstate(use.dictionary, id));
        KARVEL_TRY(inspector.inspect_extgstate_halftone(use.dictionary, id));
    }

    for (const auto& [key, use] : content.xobjects) {
        // An XObject whose object does not yield a dictionary through `dictionary_based` is
        // skipped entirely.
        const pdf::PdfDictionary* dictionary = dictionary_based(use.object);
        if (dictionary == nullptr) continue;
        const std::optional<PdfObjectId> id = key.object_id();
        if (contains_key(*dictionary, "SMask")) {
            summary.xobject_soft_masks.push_back(
                {id, "invoked XObject dictionary contains /SMask"});
        }
        KARVEL_TRY_ASSIGN(const auto subtype,
                          resolved_name(document, *dictionary, "Subtype",
                                        limits.max_reference_depth));
        // A Form is checked for a group only when its use has a declared XObject role. An
        // appearance use is checked whatever its /Subtype.
        if ((subtype == "Form" && use.has_declared_xobject_role()) || use.appearance) {
            KARVEL_TRY(inspector.inspect_group(*dictionary, id, "invoked Form"));
        }
        // Images are checked for /Intent or /RI only when the use counts as an ordinary image.
        if (subtype == "Image" && use.is_ordinary_image()) {
            KARVEL_TRY(inspector.inspect_rendering_intent(*dictionary, id, "invoked image"));
        }
    }

    // The counter starts at 1 and is raised for every entry, including pages that fail to resolve,
    // so it always matches the page's position in `pages`.
    std::uint32_t page_number = 0;
    for (const PageEntry& page : pages) {
        ++page_number;
        const pdf::PdfDictionary* dictionary = page.resolve(document);
        if (dictionary == nullptr) continue;
        const std::optional<PdfObjectId> id = page.object_id();
        KARVEL_TRY(inspector.inspect_group(*dictionary, id, "page"));
        // The /CS check applies only to pages whose number content execution recorded as having
        // transparency.
        if (!content.pages_with_transparency.contains(page_number)) continue;
        KARVEL_TRY_ASSIGN(const bool has_cs, inspector.page_has_group_cs(*dictionary));
        if (!has_cs) {
            summary.pages_with_transparency_missing_cs.push_back(
                {id, "page contains transparency without a /Group /CS blending colour space"});
        }
    }

    // The document-wide sweep runs last, so its findings follow those from uses in each list.
    inspector.inspect_all_halftones_and_extgstates();
    return std::move(summary);
}

}  // namespace karvel::graphics
