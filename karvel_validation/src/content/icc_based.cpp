/*
 * Judges the colour spaces a document uses: device spaces met, ICCBased profile headers and /N,
 * DeviceN component counts and colorants, and agreement between Separation spaces of the same
 * colorant. `inspect` passes each colour space selected by content to an `Inspector`, which
 * follows Indexed bases and Separation or DeviceN alternates; on the way it records the first
 * context of each device space, judges DeviceN arrays and reads each ICC profile once. It then
 * walks every object of the document for DeviceN arrays, and runs a `SeparationCheck` over the
 * same selected spaces. The DeviceN lists from both sources are merged, sorted and deduplicated,
 * and `finish` emits profile findings in `ResourceKey` order. Any error returned through
 * `KARVEL_TRY` ends the inspection without a summary.
 */
#include "karvel/content/icc_based.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "karvel/document/icc_header.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/resource_key.hpp"
#include "karvel/document/text_strings.hpp"
#include "karvel/platform/quoted_text.hpp"

namespace karvel::icc_based {
namespace {

using pdf::PdfObject;

enum class DeviceColorSpace : std::uint8_t { Gray = 0, Rgb = 1, Cmyk = 2 };

// Full family names and the short forms G, RGB and CMYK map to the same space; anything else, such
// as /Pattern or /ICCBased, gives nullopt.
std::optional<DeviceColorSpace> device_color_space(std::string_view name) noexcept {
    if (name == "DeviceGray" || name == "G") return DeviceColorSpace::Gray;
    if (name == "DeviceRGB" || name == "RGB") return DeviceColorSpace::Rgb;
    if (name == "DeviceCMYK" || name == "CMYK") return DeviceColorSpace::Cmyk;
    return std::nullopt;
}

// A value that is not a name gives false, because its `as_name` is empty.
bool has_name(const PdfObject& value, std::string_view name) noexcept {
    return value.as_name() == std::optional<std::string_view>(name);
}

// The family name of a colour-space array as written, and its elements.
std::optional<std::string_view> family(std::span<const PdfObject> items) noexcept {
    // An empty array, or one whose first element is not a direct name (for example a reference),
    // gives nullopt, and callers then skip the array.
    if (items.empty()) return std::nullopt;
    return items[0].as_name();
}

// The element an Indexed space takes as base, or a Separation or DeviceN space as alternate.
const PdfObject* base_or_alternate(std::string_view name,
                                   std::span<const PdfObject> items) noexcept {
    // Arrays too short to hold the element give null. For example, [/Separation /Spot] has no
    // alternate, so the walk stops there.
    if (name == "Indexed" && items.size() >= 2) return &items[1];
    if ((name == "Separation" || name == "DeviceN") && items.size() >= 3) return &items[2];
    return nullptr;
}

PdfError depth_error(const SafetyLimits& limits) {
    return PdfError(PdfError::ReferenceDepth{limits.max_reference_depth});
}

// Builds the context for a nested space. For example, "Fill" with "/alternate" gives
// "Fill/alternate", and each further level adds another suffix.
std::string with_suffix(std::string_view context, std::string_view suffix) {
    std::string out;
    out.reserve(context.size() + suffix.size());
    out.append(context).append(suffix);
    return out;
}

// Only these four names count as process colorants; a non-name element gives false.
bool is_process_colorant(const PdfObject& value) noexcept {
    const auto name = value.as_name();
    return name && (*name == "Cyan" || *name == "Magenta" || *name == "Yellow" || *name == "Black");
}

// The length of the colorant-name array, or 0 when there is none.
Result<std::size_t, PdfError> devicen_component_count(const pdf::ParsedDocument& document,
                                                      std::span<const PdfObject> items,
                                                      const SafetyLimits& limits) {
    // A names entry that is missing, or that does not resolve to an array, counts as zero, which
    // is never over 8. For example, [/DeviceN [/A /B /C] /DeviceCMYK f] gives 3.
    if (items.size() < 2) return std::size_t{0};
    KARVEL_TRY_ASSIGN(const auto names,
                      resolve_optional(document, items[1], limits.max_reference_depth));
    if (!names || !names->is_array()) return std::size_t{0};
    return names->array_items().size();
}

// Every colorant name is a process colorant or a key of the attributes' /Colorants.
Result<bool, PdfError> devicen_colorants_present(const pdf::ParsedDocument& document,
                                                 std::span<const PdfObject> items,
                                                 const SafetyLimits& limits) {
    const std::size_t depth = limits.max_reference_depth;
    // With no names array nothing can be missing, so the answer is true.
    if (items.size() < 2) return true;
    KARVEL_TRY_ASSIGN(const auto names, resolve_optional(document, items[1], depth));
    if (!names || !names->is_array()) return true;
    const pdf::PdfDictionary* colorants = nullptr;
    // Attributes sit at index 4. A missing or unresolvable attributes dictionary, or /Colorants
    // entry, leaves `colorants` null, so any spot name then fails.
    if (items.size() >= 5) {
        KARVEL_TRY_ASSIGN(const auto attributes, resolve_optional(document, items[4], depth));
        const pdf::PdfDictionary* dictionary =
            attributes ? dictionary_based(*attributes) : nullptr;
        if (const PdfObject* entry = dictionary ? dictionary->get("Colorants") : nullptr) {
            KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document, *entry, depth));
            if (resolved) colorants = dictionary_based(*resolved);
        }
    }
    for (const PdfObject& name : names->array_items()) {
        if (is_process_colorant(name)) continue;
        const auto bytes = name.as_name();
        // The first missing spot colorant ends the check. A non-name element also counts as
        // missing. For example, [/Cyan /Gold] with /Colorants << /Silver ... >> gives false.
        if (colorants == nullptr || !bytes || !colorants->contains(*bytes)) return false;
    }
    return true;
}

// The three DeviceN lists, from content or from the document walk.
struct DeviceNFindings {
    // Arrays with more than 8 components.
    std::vector<RuleFailure> components;
    // Arrays with more than 32 components.
    std::vector<RuleFailure> components_pdfa2;
    // Arrays with a spot colorant missing from /Colorants.
    std::vector<RuleFailure> colorants;
};

// The findings on one DeviceN array: over 8 and over 32 components, and spot colorants its
// /Colorants lacks. A space in use is named by its `context` and carries no object id; one
// found by the document walk carries the id of the object it is written in.
Result<void, PdfError> judge_devicen(const pdf::ParsedDocument& document,
                                     std::span<const PdfObject> items, const SafetyLimits& limits,
                                     std::optional<std::string_view> context,
                                     std::optional<PdfObjectId> owner, DeviceNFindings& findings) {
    KARVEL_TRY_ASSIGN(const std::size_t count, devicen_component_count(document, items, limits));
    // For example, 40 components are recorded in both count lists, and 10 components only in
    // `components`. The description is copied for the second list and then moved into the first.
    if (count > 8) {
        std::string description = std::string(context ? *context : "an object") +
                                  " uses a DeviceN colour space with " + std::to_string(count) +
                                  " components";
        if (count > 32) findings.components_pdfa2.push_back({owner, description});
        findings.components.push_back({owner, std::move(description)});
    }
    KARVEL_TRY_ASSIGN(const bool present, devicen_colorants_present(document, items, limits));
    if (!present) {
        findings.colorants.push_back(
            {owner, context ? std::string(*context) +
                                  " uses a spot colour without a matching DeviceN /Colorants entry"
                            : std::string("a DeviceN colour space has a spot colour without a "
                                          "matching /Colorants entry")});
    }
    return {};
}

// ------------------------------------------------------------------ selected colour spaces

class Inspector {
public:
    // Only references are kept, so the document and limits must outlive the inspector.
    Inspector(const pdf::ParsedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    // `record_device_color` fills only an empty slot, so if this runs before any use, this text
    // stays the DeviceGray context.
    void uses_default_gray() { summary_.device_gray_context = "content default DeviceGray"; }

    // The same value is walked twice: first for device spaces and DeviceN judgements, then for ICC
    // profiles, each walk starting at depth 0.
    Result<void, PdfError> inspect_color_space(const PdfObject& value, const std::string& context) {
        KARVEL_TRY(inspect_device_color_space_at_depth(value, context, 0));
        return inspect_icc_color_space_at_depth(value, context, 0);
    }

    DeviceNFindings& devicen() noexcept { return devicen_; }

    // The summary with the three profile maps in key order.
    IccBasedSummary finish() && {
        summary_.failures = values(std::move(failures_));
        summary_.failures_pdfa2 = values(std::move(failures_pdfa2_));
        summary_.component_failures = values(std::move(component_failures_));
        return std::move(summary_);
    }

    IccBasedSummary& summary() noexcept { return summary_; }

private:
    using FindingMap = std::map<ResourceKey, RuleFailure>;

    // `std::map` iterates in key order, so the list is sorted by `ResourceKey`.
    static std::vector<RuleFailure> values(FindingMap&& map) {
        std::vector<RuleFailure> out;
        out.reserve(map.size());
        for (auto& [key, finding] : map) out.push_back(std::move(finding));
        return out;
    }

    // The first description for a key wins and later ones are dropped. This keeps one finding per
    // profile in each map.
    static void record(FindingMap& map, const ResourceKey& key, std::string description) {
        if (map.contains(key)) return;
        map.emplace(key, RuleFailure{key.object_id(), std::move(description)});
    }

    // Each space keeps the context of its first use. For example, DeviceRGB met first under "Fill"
    // and later under "Stroke" stays "Fill".
    void record_device_color(DeviceColorSpace space, std::string_view context) {
        std::optional<std::string>& slot =
            space == DeviceColorSpace::Gray  ? summary_.device_gray_context
            : space == DeviceColorSpace::Rgb ? summary_.device_rgb_context
                                             : summary_.device_cmyk_context;
        if (!slot) slot = std::string(context);
    }

    // The value with its references followed, `depth` levels into a walk.
    Result<std::optional<PdfObject>, PdfError> resolve_at_depth(const PdfObject& value,
                                                                std::size_t depth) const {
        // `depth` counts levels of bases and alternates and is checked against the same bound that
        // `resolve_optional` receives for following references.
        if (depth > limits_.max_reference_depth) return fail(depth_error(limits_));
        return resolve_optional(document_, value, limits_.max_reference_depth);
    }

    // A device name is recorded under the current context. For an array, DeviceN is judged first,
    // and then the walk goes on into the base or alternate. For example, [/Indexed /DeviceRGB 255
    // <...>] records RGB as "ctx/alternate or base".
    Result<void, PdfError> inspect_device_color_space_at_depth(const PdfObject& value,
                                                              std::string_view context,
                                                              std::size_t depth) {
        KARVEL_TRY_ASSIGN(const auto resolved, resolve_at_depth(value, depth));
        if (!resolved) return {};
        if (const auto name = resolved->as_name()) {
            if (const auto space = device_color_space(*name)) record_device_color(*space, context);
            return {};
        }
        const auto items = resolved->as_array();
        if (!items) return {};
        const auto name = family(*items);
        if (!name) return {};
        if (*name == "DeviceN") {
            KARVEL_TRY(judge_devicen(document_, *items, limits_, context, std::nullopt, devicen_));
        }
        const PdfObject* next = base_or_alternate(*name, *items);
        if (next == nullptr) return {};
        // Each level adds a suffix, so a space two levels down reads "ctx/alternate or
        // base/alternate or base".
        return inspect_device_color_space_at_depth(
            *next, with_suffix(context, "/alternate or base"), depth + 1);
    }

    // Bases and alternates are followed before the family is tested, so an ICCBased base of an
    // Indexed space is reached. An ICCBased array with fewer than two elements is skipped.
    Result<void, PdfError> inspect_icc_color_space_at_depth(const PdfObject& value,
                                                           std::string_view context,
                                                           std::size_t depth) {
        KARVEL_TRY_ASSIGN(const auto resolved, resolve_at_depth(value, depth));
        if (!resolved) return {};
        const auto items = resolved->as_array();
        if (!items) return {};
        const auto name = family(*items);
        if (!name) return {};
        if (const PdfObject* next = base_or_alternate(*name, *items)) {
            return inspect_icc_color_space_at_depth(*next, with_suffix(context, "/alternate"),
                                                    depth + 1);
        }
        if (*name != "ICCBased" || items->size() < 2) return {};
        return inspect_profile((*items)[1], context);
    }

    Result<void, PdfError> inspect_profile(const PdfObject& written, std::string_view context) {
        const auto reference = written.as_reference();
        // A referenced profile is keyed by its object id, so one stream used in many places is
        // read once. A direct profile is keyed by its context.
        ResourceKey key = reference ? ResourceKey::indirect(to_object_id(*reference))
                                    : ResourceKey::direct(std::string(context));
        // Marked before reading, so that a profile that cannot be read is not tried again.
        if (!inspected_profiles_.insert(key).second) return {};
        KARVEL_TRY_ASSIGN(const auto resolved,
                          resolve_optional(document_, written, limits_.max_reference_depth));
        const pdf::PdfStream* stream = resolved ? resolved->as_stream() : nullptr;
        if (stream == nullptr) return {};

        // Going over the decoded-size limit ends the whole inspection with an `IccDecodeLimit`
        // error. Any other decode failure becomes a finding in two lists.
        auto decoded = stream->decode_with_limit(limits_.max_decoded_stream_size);
        if (!decoded) {
            if (decoded.error().is_decoded_size_limit()) {
                return fail(PdfError::IccDecodeLimit{"ICCBased profile: " +
                                                     decoded.error().display()});
            }
            record(failures_, key,
                   "could not decode ICCBased profile stream: " + decoded.error().display());
            record(component_failures_, key, "could not decode the ICCBased profile colour space");
            return {};
        }
        const std::optional<IccHeader> header = IccHeader::parse(*decoded);
        if (!header) {
            record(failures_, key,
                   "ICCBased profile is shorter than the 20-byte header prefix required by this "
                   "check");
            record(component_failures_, key,
                   "ICCBased profile is too short to determine its data colour space");
            return {};
        }
        // One description serves both parts and is recorded in each list whose check failed; it is
        // moved only at its last use.
        const bool part_1 = header->conforms_to_pdfa_1_input_profile();
        const bool part_2 = header->conforms_to_pdfa_2_input_profile();
        if (!part_1 || !part_2) {
            std::string description = "ICCBased profile has class " +
                                      quoted_text(header->device_class) + ", colour space " +
                                      quoted_text(header->color_space) + ", and version " +
                                      std::to_string(header->version_major) + "." +
                                      std::to_string(header->version_minor);
            if (!part_2) record(failures_pdfa2_, key, description);
            if (!part_1) record(failures_, key, std::move(description));
        }
        // /N is read without following references, so an indirect /N appears as None and is
        // reported.
        const PdfObject* components = stream->dictionary().get("N");
        const std::optional<std::int64_t> n = components ? components->as_integer() : std::nullopt;
        if (!accepted_pair(n, header->color_space)) {
            record(component_failures_, key,
                   "ICCBased profile has /N " +
                       (n ? "Some(" + std::to_string(*n) + ")" : std::string("None")) +
                       " and data colour space " + quoted_text(header->color_space));
        }
        return {};
    }

    // The header's colour-space signature is four characters, so RGB and Lab carry a trailing
    // space. For example, /N 3 with "Lab " is accepted, while /N 4 with "RGB " or an /N of 2 is
    // rejected.
    static bool accepted_pair(std::optional<std::int64_t> n, std::string_view space) noexcept {
        if (!n) return false;
        switch (*n) {
            case 1: return space == "GRAY";
            case 3: return space == "RGB " || space == "Lab ";
            case 4: return space == "CMYK";
            default: return false;
        }
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    // Keys of profiles already tried, including those that failed to decode.
    std::set<ResourceKey> inspected_profiles_;
    // Maps rather than vectors, so each profile is reported once per list and in key order.
    FindingMap failures_;
    FindingMap failures_pdfa2_;
    FindingMap component_failures_;
    // DeviceN findings from uses, carrying context and no object id; `inspect` merges the document
    // walk into them.
    DeviceNFindings devicen_;
    IccBasedSummary summary_;
};

// ------------------------------------------------------------------ document-wide DeviceN

// Every DeviceN array written anywhere, reported under the indirect object that holds it. Each
// object is visited once by the loop over the object table, so references are not followed:
// following them would find nothing new and let a long chain of outline items exhaust the stack.
Result<DeviceNFindings, PdfError> inspect_all_devicen_components(
    const pdf::ParsedDocument& document, const SafetyLimits& limits) {
    DeviceNFindings findings;
    // An explicit stack instead of recursion. It is reset to the one root value for each object,
    // and references in it are left unresolved.
    std::vector<const PdfObject*> pending;
    for (const pdf::PdfIndirectObject& object : document.objects()) {
        const PdfObjectId owner = to_object_id(object.id);
        pending.assign(1, &object.value);
        while (!pending.empty()) {
            const PdfObject& value = *pending.back();
            pending.pop_back();
            if (const auto items = value.as_array()) {
                // A matching array is judged, and its items are still pushed, so a DeviceN array
                // nested inside another array is judged too.
                if (!items->empty() && has_name((*items)[0], "DeviceN")) {
                    KARVEL_TRY(judge_devicen(document, *items, limits, std::nullopt, owner,
                                             findings));
                }
                for (const PdfObject& item : *items) pending.push_back(&item);
            } else if (const pdf::PdfDictionary* dictionary = dictionary_based(value)) {
                for (const pdf::PdfDictionaryEntry& entry : *dictionary) {
                    pending.push_back(&entry.value());
                }
            }
        }
    }
    return findings;
}

// Absent object ids first, then by number and generation; then by description.
void sort_and_deduplicate(std::vector<RuleFailure>& findings) {
    // A stable sort keeps the original order among equal findings. Identical findings, such as one
    // space judged twice under the same context, become adjacent, and `std::unique` then drops all
    // but one.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const RuleFailure& left, const RuleFailure& right) {
                         if (left.object_id != right.object_id) {
                             if (!left.object_id) return true;
                             if (!right.object_id) return false;
                             return *left.object_id < *right.object_id;
                         }
                         return left.description < right.description;
                     });
    findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

// ------------------------------------------------------------------ Separation consistency

class SeparationCheck {
public:
    // Keeps references only, and collects a finding for every later use that disagrees with the
    // first Separation space seen for a colorant name.
    SeparationCheck(const pdf::ParsedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    // One use: the Separation spaces of its chain of Indexed bases and Separation and DeviceN
    // alternates.
    Result<void, PdfError> collect(const PdfObject& value) {
        // A new visited set for each use stops a reference cycle within one chain; references
        // shared between uses are walked again for each use.
        Visited visited;
        return collect_separations(value, visited, 0);
    }

    std::vector<RuleFailure> findings() && { return std::move(findings_); }

private:
    // What a comparison of two indirect objects gave, and the deepest place it was made from;
    // from no deeper place could the same comparison exceed the depth bound.
    struct KnownComparison {
        bool equivalent;
        std::size_t depth;
    };

    Result<void, PdfError> collect_separations(const PdfObject& value, Visited& visited,
                                               std::size_t depth) {
        // The bound applies both to nesting through references and to nesting through bases and
        // alternates.
        if (depth > limits_.max_reference_depth) return fail(depth_error(limits_));
        if (const auto reference = value.as_reference()) {
            if (!visited.insert(*reference)) return {};
            KARVEL_TRY_ASSIGN(const auto resolved,
                              resolve_optional(document_, value, limits_.max_reference_depth));
            if (!resolved) return {};
            return collect_separations(*resolved, visited, depth + 1);
        }
        const auto items = value.as_array();
        if (!items) return {};
        const auto name = family(*items);
        if (!name) return {};
        // A Separation array needs four elements and a direct name colorant to be compared. Either
        // way, the walk then continues into its alternate.
        if (*name == "Separation" && items->size() >= 4 && (*items)[1].is_name()) {
            KARVEL_TRY(compare_or_store(*items, depth));
        }
        const PdfObject* next = base_or_alternate(*name, *items);
        if (next == nullptr) return {};
        return collect_separations(*next, visited, depth + 1);
    }

    Result<void, PdfError> compare_or_store(std::span<const PdfObject> items, std::size_t depth) {
        // The colorant name bytes are decoded into text, which keys `table_` and appears in the
        // message.
        std::string colorant = decode_ondrax_pdf_string(items[1].name_bytes());
        const auto known = table_.find(colorant);
        if (known == table_.end()) {
            table_.emplace(std::move(colorant), std::pair(items[2], items[3]));
            return {};
        }
        // The alternate space is compared first, and the tint transforms only when the alternates
        // agree. Every disagreeing use adds its own finding, so one colorant can be reported more
        // than once.
        KARVEL_TRY_ASSIGN(bool consistent, equivalent(known->second.first, items[2], depth + 1));
        if (consistent) {
            KARVEL_TRY_ASSIGN(consistent, equivalent(known->second.second, items[3], depth + 1));
        }
        if (!consistent) {
            findings_.push_back({std::nullopt, "Separation /" + colorant +
                                                   " has inconsistent alternate space or tint "
                                                   "transform"});
        }
        return {};
    }

    // Structural equivalence; a comparison of two indirect objects is remembered, so that
    // shared parts are compared (and streams decoded) once rather than once per path.
    Result<bool, PdfError> equivalent(const PdfObject& left, const PdfObject& right,
                                      std::size_t depth) {
        if (depth > limits_.max_reference_depth) return fail(depth_error(limits_));
        // The result is cached only when both sides are references. Mixed or direct pairs are
        // always compared afresh.
        const auto left_ref = left.as_reference();
        const auto right_ref = right.as_reference();
        if (!left_ref || !right_ref) return equivalent_resolved(left, right, depth);
        const std::pair pair(to_object_id(*left_ref), to_object_id(*right_ref));
        if (const auto known = known_.find(pair);
            known != known_.end() && depth <= known->second.depth) {
            return known->second.equivalent;
        }
        KARVEL_TRY_ASSIGN(const bool result, equivalent_resolved(left, right, depth));
        known_.insert_or_assign(pair, KnownComparison{result, depth});
        return result;
    }

    Result<bool, PdfError> equivalent_resolved(const PdfObject& written_left,
                                               const PdfObject& written_right,
                                               std::size_t depth) {
        const std::size_t max_depth = limits_.max_reference_depth;
        KARVEL_TRY_ASSIGN(const auto resolved_left,
                          resolve_optional(document_, written_left, max_depth));
        KARVEL_TRY_ASSIGN(const auto resolved_right,
                          resolve_optional(document_, written_right, max_depth));
        // When a side does not resolve, the written object itself is compared.
        const PdfObject& left = resolved_left ? *resolved_left : written_left;
        const PdfObject& right = resolved_right ? *resolved_right : written_right;

        if (const auto left_items = left.as_array()) {
            const auto right_items = right.as_array();
            if (!right_items || right_items->size() != left_items->size()) return false;
            for (std::size_t i = 0; i < left_items->size(); ++i) {
                KARVEL_TRY_ASSIGN(const bool same,
                                  equivalent((*left_items)[i], (*right_items)[i], depth + 1));
                if (!same) return false;
            }
            return true;
        }
        if (const pdf::PdfDictionary* left_dictionary = left.as_dictionary()) {
            const pdf::PdfDictionary* right_dictionary = right.as_dictionary();
            // Equal sizes, together with every left key being found in the right dictionary with
            // an equivalent value, mean the key sets are the same.
            if (right_dictionary == nullptr || right_dictionary->size() != left_dictionary->size()) {
                return false;
            }
            return equivalent_entries(*left_dictionary, *right_dictionary, depth, false);
        }
        if (const pdf::PdfStream* left_stream = left.as_stream()) {
            const pdf::PdfStream* right_stream = right.as_stream();
            if (right_stream == nullptr) return false;
            KARVEL_TRY_ASSIGN(const bool same_entries,
                              equivalent_entries(left_stream->dictionary(),
                                                 right_stream->dictionary(), depth, true));
            if (!same_entries) return false;
            // Streams that pass the entry check are compared by their decoded bytes, so the same
            // data under different filters is equivalent. A decode failure on either side is an
            // error for the whole inspection, not a finding.
            auto left_data = left_stream->decode_with_limit(limits_.max_decoded_stream_size);
            if (!left_data) return fail(undecodable());
            auto right_data = right_stream->decode_with_limit(limits_.max_decoded_stream_size);
            if (!right_data) return fail(undecodable());
            return *left_data == *right_data;
        }
        // Objects other than arrays, dictionaries and streams are compared with `PdfObject`
        // equality.
        return left == right;
    }

    static bool is_filter_entry(std::string_view key) noexcept {
        return key == "Filter" || key == "DecodeParms";
    }

    // The entries of `left` against those of `right`; for stream dictionaries the filter
    // entries take no part, and the counts of the other entries must agree.
    Result<bool, PdfError> equivalent_entries(const pdf::PdfDictionary& left,
                                              const pdf::PdfDictionary& right, std::size_t depth,
                                              bool stream) {
        // Counting non-filter entries on both sides replaces the size check used for plain
        // dictionaries. For example, << /Filter ... /N 1 >> and << /N 1 >> both count 1.
        if (stream) {
            const auto counted = [](const pdf::PdfDictionary& dictionary) {
                return std::count_if(dictionary.begin(), dictionary.end(),
                                     [](const pdf::PdfDictionaryEntry& entry) {
                                         return !is_filter_entry(entry.key());
                                     });
            };
            if (counted(left) != counted(right)) return false;
        }
        for (const pdf::PdfDictionaryEntry& entry : left) {
            if (stream && is_filter_entry(entry.key())) continue;
            const PdfObject* other = right.get(entry.key());
            if (other == nullptr) return false;
            KARVEL_TRY_ASSIGN(const bool same, equivalent(entry.value(), *other, depth + 1));
            if (!same) return false;
        }
        return true;
    }

    static PdfError undecodable() {
        return PdfError(PdfError::UnexpectedObject{"could not decode Separation stream"});
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    // The first alternate space and tint transform met for each colorant name.
    std::map<std::string, std::pair<PdfObject, PdfObject>, std::less<>> table_;
    // Memo of indirect-pair comparisons, keyed by the two object ids in argument order.
    std::map<std::pair<PdfObjectId, PdfObjectId>, KnownComparison> known_;
    std::vector<RuleFailure> findings_;
};

// Moves the elements of `from` onto the end of `to`, leaving the moved-from strings in `from`.
void append(std::vector<RuleFailure>& to, std::vector<RuleFailure>&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

Result<IccBasedSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                          const ContentExecutionSummary& execution,
                                          const SafetyLimits& limits) {
    Inspector inspector(document, limits);
    // Set first, so that it wins over every later DeviceGray use.
    if (execution.uses_default_gray) inspector.uses_default_gray();
    for (const content_support::SelectedColorSpace& selected : execution.selected_color_spaces) {
        KARVEL_TRY(inspector.inspect_color_space(selected.value, selected.context));
    }
    // The walk runs after the use-based pass. Its findings carry object ids, and each is reported
    // under the indirect object holding the array.
    KARVEL_TRY_ASSIGN(DeviceNFindings whole_document,
                      inspect_all_devicen_components(document, limits));

    SeparationCheck separations(document, limits);
    // A second pass over the same selected spaces, for Separation consistency only.
    for (const content_support::SelectedColorSpace& selected : execution.selected_color_spaces) {
        KARVEL_TRY(separations.collect(selected.value));
    }

    DeviceNFindings& devicen = inspector.devicen();
    append(devicen.components, std::move(whole_document.components));
    append(devicen.components_pdfa2, std::move(whole_document.components_pdfa2));
    append(devicen.colorants, std::move(whole_document.colorants));
    // Each merged list is sorted with findings that lack an object id first, so findings from uses
    // precede those from the document walk.
    for (auto* list : {&devicen.components, &devicen.components_pdfa2, &devicen.colorants}) {
        sort_and_deduplicate(*list);
    }

    IccBasedSummary& summary = inspector.summary();
    summary.invalid_devicen_components = std::move(devicen.components);
    summary.invalid_devicen_components_pdfa2 = std::move(devicen.components_pdfa2);
    summary.invalid_devicen_colorants = std::move(devicen.colorants);
    summary.inconsistent_separations = std::move(separations).findings();
    // `finish` fills the three profile lists; the DeviceN and Separation lists set just above stay
    // as they are.
    return std::move(inspector).finish();
}

}  // namespace karvel::icc_based
