/*
 * Gathers document-level facts and findings into one DocumentFeatureSummary for validation.
 * `FeatureDemand::for_profile` turns a validation profile into a bitmask, and `inspect` uses that
 * mask to decide whether the structure tree and optional content are examined at all. The other
 * checks in `inspect` run for every profile: catalog entries, catalog language, page boxes,
 * signature references, permissions and AcroForm. `inspect` resolves the catalog once and passes
 * it with the shared summary through helpers, and each helper appends findings as an object id and
 * a text. Any `PdfError` from resolution is passed up through `KARVEL_TRY` and ends the whole
 * inspection with no partial summary.
 */
#include "karvel/structure/document_features.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "karvel/document/catalog.hpp"
#include "karvel/document/language.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"
#include "karvel/structure/optional_content.hpp"
#include "karvel/structure/structure_tree.hpp"

namespace karvel {

// Builds the bitmask from the PDF/A part and conformance letter. For example, part 2 with
// conformance 'a' gives LEVEL_A | PARTS_2_AND_3 | PART_2, while part 1 with conformance 'b' gives
// only NAME_TREE_FILE_SPECS.
FeatureDemand FeatureDemand::for_profile(ValidationProfile profile) noexcept {
    constexpr std::uint16_t PART_1 = NAME_TREE_FILE_SPECS;
    constexpr std::uint16_t LEVEL_A = TAGGED_TEXT_LANGUAGE | STRUCTURE_RULES | PDFA_ELEMENT_LANGUAGE;
    constexpr std::uint16_t PARTS_2_AND_3 = STRUCTURE_NAMES | OPTIONAL_CONTENT |
                                            OPTIONAL_CONTENT_ORDER | FILE_SPECIFICATIONS |
                                            EMBEDDED_FILE_STREAMS;
    constexpr std::uint16_t PART_2 = EMBEDDED_PDFA_VALIDATION;
    constexpr std::uint16_t PART_3 = ASSOCIATED_FILES;
    constexpr std::uint16_t PDFUA_1 = TAGGED_TEXT_LANGUAGE | STRUCTURE_RULES |
                                      PDFUA_ELEMENT_LANGUAGE | OPTIONAL_CONTENT |
                                      NAME_TREE_FILE_NAMES | FILE_SPECIFICATIONS;

    const std::optional<std::uint8_t> part = profile.pdfa_part();
    // A profile with no PDF/A part gets exactly the PDF/UA-1 set, and its conformance letter is
    // never consulted.
    if (!part) return FeatureDemand(PDFUA_1);
    std::uint16_t bits = 0;
    // The level A bits depend only on the letter, so a part outside 1 to 3 with conformance 'a'
    // yields LEVEL_A alone.
    if (profile.pdfa_conformance() == 'a') bits |= LEVEL_A;
    if (*part == 1) bits |= PART_1;
    if (*part == 2 || *part == 3) bits |= PARTS_2_AND_3;
    if (*part == 2) bits |= PART_2;
    if (*part == 3) bits |= PART_3;
    return FeatureDemand(bits);
}

namespace document_features {
namespace {

// The page boxes whose sizes are judged, in the order they are reported.
constexpr std::array<std::string_view, 5> PAGE_BOXES = {"MediaBox", "CropBox", "BleedBox",
                                                       "TrimBox", "ArtBox"};
// Inclusive bounds applied separately to each box's width and height.
constexpr double MIN_PAGE_BOUNDARY = 3.0;
constexpr double MAX_PAGE_BOUNDARY = 14400.0;

// Only a value written as an indirect reference yields an id; an inline value gives nullopt, so
// findings about it carry no object id.
std::optional<PdfObjectId> reference_id(const pdf::PdfObject& value) noexcept {
    if (const auto ref = value.as_reference()) return to_object_id(*ref);
    return std::nullopt;
}

// What a dictionary-valued catalog entry such as /MarkInfo says about itself.
struct CatalogEntry {
    // Taken from the catalog's raw value, so it stays empty when the entry is written inline even
    // though `dictionary` may be set.
    std::optional<PdfObjectId> object_id;
    // The entry resolves to a dictionary (a stream does not count).
    const pdf::PdfDictionary* dictionary = nullptr;
};

// An absent key returns an empty entry without error. A resolution failure is returned as an
// error. A value that resolves to something other than a dictionary keeps any reference id but
// leaves `dictionary` null.
Result<CatalogEntry, PdfError> catalog_entry(const pdf::ParsedDocument& document,
                                             const pdf::PdfDictionary& catalog,
                                             std::string_view key, const SafetyLimits& limits) {
    CatalogEntry entry;
    const pdf::PdfObject* value = catalog.get(key);
    if (value == nullptr) return entry;
    entry.object_id = reference_id(*value);
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* resolved,
                      resolved_entry(document, catalog, key, limits.max_reference_depth));
    if (resolved != nullptr) entry.dictionary = resolved->as_dictionary();
    return entry;
}

Result<void, PdfError> read_mark_info(const pdf::ParsedDocument& document,
                                      const pdf::PdfDictionary& catalog,
                                      const SafetyLimits& limits,
                                      DocumentFeatureSummary& summary) {
    KARVEL_TRY_ASSIGN(const CatalogEntry mark_info,
                      catalog_entry(document, catalog, "MarkInfo", limits));
    // Recorded before the dictionary test, so the summary names the object even when it is not a
    // dictionary.
    summary.mark_info_object_id = mark_info.object_id;
    // For a non-dictionary /MarkInfo, `marked` and `suspects` keep their default values and the
    // call still succeeds.
    if (mark_info.dictionary == nullptr) return {};
    summary.mark_info_is_dictionary = true;
    // A failed lookup of either flag aborts the whole inspection rather than leaving the flag
    // unset.
    KARVEL_TRY_ASSIGN(summary.marked, resolved_bool(document, *mark_info.dictionary, "Marked",
                                                    limits.max_reference_depth));
    KARVEL_TRY_ASSIGN(summary.suspects, resolved_bool(document, *mark_info.dictionary,
                                                      "Suspects", limits.max_reference_depth));
    return {};
}

Result<void, PdfError> read_viewer_preferences(const pdf::ParsedDocument& document,
                                               const pdf::PdfDictionary& catalog,
                                               const SafetyLimits& limits,
                                               DocumentFeatureSummary& summary) {
    KARVEL_TRY_ASSIGN(const CatalogEntry preferences,
                      catalog_entry(document, catalog, "ViewerPreferences", limits));
    // As with /MarkInfo, the id is kept even when the entry fails to resolve to a dictionary.
    summary.viewer_preferences_object_id = preferences.object_id;
    if (preferences.dictionary == nullptr) return {};
    summary.viewer_preferences_is_dictionary = true;
    KARVEL_TRY_ASSIGN(summary.display_doc_title,
                      resolved_bool(document, *preferences.dictionary, "DisplayDocTitle",
                                    limits.max_reference_depth));
    return {};
}

// The catalog's /Lang under each of the three language-tag rules.
void judge_catalog_language(const pdf::ParsedDocument& document,
                            const pdf::PdfDictionary& catalog, const SafetyLimits& limits,
                            std::optional<PdfObjectId> catalog_id,
                            DocumentFeatureSummary& summary) {
    // One context label is shared by all three rule sets, so their messages name the same place.
    constexpr std::string_view CONTEXT = "document catalog";
    if (auto finding = language::inspect_dictionary(document, limits, catalog, catalog_id,
                                                    CONTEXT)) {
        // Each rule set fills its own list, so a catalog may fail none, some or all of the three.
        summary.language_failures.push_back(std::move(*finding));
    }
    if (auto finding = language::inspect_dictionary_pdfa23(document, limits, catalog,
                                                           catalog_id, CONTEXT)) {
        summary.language_failures_pdfa23.push_back(std::move(*finding));
    }
    if (auto finding = language::inspect_dictionary_pdfua1(document, limits, catalog,
                                                           catalog_id, CONTEXT)) {
        summary.language_failures_pdfua1.push_back(std::move(*finding));
    }
}

// A page box: absent from the page and its ancestors, of an unreadable shape, or a size.
struct BoxSize {
    // Defaults to Absent, which is what `page_boundary_size` returns when the walk yields nothing.
    enum class Kind { Absent, Malformed, Size } kind = Kind::Absent;
    double width = 0;
    double height = 0;
};

// The callback turns a box value into a size, a Malformed mark or an empty result, and an empty
// final result is reported as Absent.
Result<BoxSize, PdfError> page_boundary_size(const pdf::ParsedDocument& document,
                                             const pdf::PdfDictionary& page,
                                             std::string_view key, const SafetyLimits& limits) {
    using Found = std::optional<BoxSize>;
    KARVEL_TRY_ASSIGN(
        const Found found,
        walk_inherited(document, page, limits, key,
                       [&](const pdf::PdfObject& value) -> Result<Found, PdfError> {
                           KARVEL_TRY_ASSIGN(
                               const std::optional<pdf::PdfObject> box,
                               resolve_optional(document, value, limits.max_reference_depth));
                           // A value that resolves to nothing gives an empty result.
                           if (!box) return Found();
                           const auto corners = box->as_array();
                           // A non-array or an array without exactly four elements is Malformed,
                           // which `judge_pages` always reports.
                           if (!corners || corners->size() != 4) {
                               return Found(BoxSize{BoxSize::Kind::Malformed});
                           }
                           std::array<float, 4> numbers{};
                           for (std::size_t i = 0; i < 4; ++i) {
                               const pdf::PdfObject& corner = (*corners)[i];
                               if (corner.is_integer()) {
                                   // Integers are narrowed to float, so very large coordinates
                                   // lose precision before the sizes are measured.
                                   numbers[i] = static_cast<float>(corner.integer_value());
                               } else if (corner.is_real()) {
                                   numbers[i] = corner.real_value();
                               } else {
                                   // A non-numeric corner gives an empty result rather than
                                   // Malformed, so this callback reports nothing for it.
                                   return Found();
                               }
                           }
                           // Measured in single precision, as the values are stored.
                           const float width = std::fabs(numbers[2] - numbers[0]);
                           // For [0 0 612 792] this gives 612 by 792, and the reversed [612 792 0
                           // 0] gives the same thanks to fabs.
                           const float height = std::fabs(numbers[3] - numbers[1]);
                           return Found(BoxSize{BoxSize::Kind::Size, width, height});
                       }));
    return found.value_or(BoxSize{});
}

// For example, 2.5 fails, 3 and 14400 pass, and 14400.5 fails.
bool is_valid_boundary(double length) noexcept {
    // A NaN fails both comparisons.
    return length >= MIN_PAGE_BOUNDARY && length <= MAX_PAGE_BOUNDARY;
}

Result<void, PdfError> judge_pages(const pdf::ParsedDocument& document,
                                   std::span<const PageEntry> pages, const SafetyLimits& limits,
                                   DocumentFeatureSummary& summary) {
    // Counted before the resolve check, so labels give each page's 1-based position even when
    // earlier entries do not resolve.
    std::size_t number = 0;
    for (const PageEntry& entry : pages) {
        ++number;
        const pdf::PdfDictionary* page = entry.resolve(document);
        // A page that does not resolve is skipped without a finding.
        if (page == nullptr) continue;
        const std::optional<PdfObjectId> id = entry.object_id();
        const std::string label = "page " + std::to_string(number);
        if (contains_key(*page, "PresSteps")) {
            summary.pages_with_pres_steps.push_back({id, label + " contains /PresSteps"});
        }
        // Each box is judged on its own, so one page can add up to five boundary findings.
        for (const std::string_view key : PAGE_BOXES) {
            KARVEL_TRY_ASSIGN(const BoxSize box, page_boundary_size(document, *page, key, limits));
            // Absent is never invalid and Malformed always is; a Size is invalid when either side
            // is out of range.
            const bool invalid =
                box.kind == BoxSize::Kind::Malformed ||
                (box.kind == BoxSize::Kind::Size &&
                 !(is_valid_boundary(box.width) && is_valid_boundary(box.height)));
            if (!invalid) continue;
            std::string description = label + " has an invalid /";
            append_utf8_lossy(description, key);
            description.append(" size");
            summary.invalid_page_boundaries.push_back({id, std::move(description)});
        }
    }
    return {};
}

// Under DocMDP, signature reference dictionaries must not carry digest entries.
Result<void, PdfError> judge_signature_references(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& catalog,
                                                  const SafetyLimits& limits,
                                                  DocumentFeatureSummary& summary) {
    const pdf::PdfObject* perms_value = catalog.get("Perms");
    if (perms_value == nullptr) return {};
    // Resolution failures here are swallowed as "no value", so a broken /Perms skips this check
    // instead of failing the inspection.
    const std::optional<pdf::PdfObject> perms =
        resolve_optional_or_none(document, *perms_value, limits.max_reference_depth);
    const pdf::PdfDictionary* permissions = perms ? perms->as_dictionary() : nullptr;
    // Only the presence of /DocMDP is tested, whatever its value.
    if (permissions == nullptr || !permissions->contains("DocMDP")) return {};

    // Every indirect dictionary with a /Reference entry is examined, not just those reachable from
    // signature fields.
    for (const pdf::PdfIndirectObject& object : document.objects()) {
        const pdf::PdfDictionary* dictionary = object.value.as_dictionary();
        if (dictionary == nullptr) continue;
        const pdf::PdfObject* reference = dictionary->get("Reference");
        if (reference == nullptr) continue;
        const std::optional<pdf::PdfObject> references =
            resolve_optional_or_none(document, *reference, limits.max_reference_depth);
        // A /Reference that does not resolve to an array is ignored.
        if (!references || !references->is_array()) continue;
        for (const pdf::PdfObject& element : references->array_items()) {
            // Unlike the lookups above, a failure to resolve an element ends the inspection with
            // an error.
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                              resolve_optional(document, element, limits.max_reference_depth));
            const pdf::PdfDictionary* signature_reference =
                resolved ? resolved->as_dictionary() : nullptr;
            if (signature_reference == nullptr) continue;
            if (signature_reference->contains("DigestLocation") ||
                signature_reference->contains("DigestMethod") ||
                signature_reference->contains("DigestValue")) {
                // One finding per offending reference dictionary, attributed to the object that
                // holds the /Reference array.
                summary.signature_refs_with_digest_keys.push_back(
                    {to_object_id(object.id),
                     "signature reference contains a forbidden digest key in the presence of "
                     "DocMDP"});
            }
        }
    }
    return {};
}

Result<void, PdfError> judge_permissions(const pdf::ParsedDocument& document,
                                         const pdf::PdfDictionary& catalog,
                                         const SafetyLimits& limits,
                                         DocumentFeatureSummary& summary) {
    const pdf::PdfObject* value = catalog.get("Perms");
    if (value == nullptr) return {};
    std::optional<PdfObjectId> id = reference_id(*value);
    // An inline /Perms has no id of its own, so the finding falls back to the catalog's id.
    if (!id) id = summary.catalog_id;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* resolved,
                      resolved_entry(document, catalog, "Perms", limits.max_reference_depth));
    // A value that `dictionary_based` does not accept ends the check without a finding.
    const pdf::PdfDictionary* permissions = resolved ? dictionary_based(*resolved) : nullptr;
    if (permissions == nullptr) return {};
    for (const pdf::PdfDictionaryEntry& entry : *permissions) {
        if (entry.key() != "UR3" && entry.key() != "DocMDP") {
            summary.permissions_with_invalid_keys.push_back(
                {id, "permissions dictionary contains a key other than /UR3 or /DocMDP"});
            // Stops at the first foreign key, so a permissions dictionary yields at most one
            // finding however many extra keys it has.
            break;
        }
    }
    return {};
}

Result<void, PdfError> judge_acro_form(const pdf::ParsedDocument& document,
                                       const pdf::PdfDictionary& catalog,
                                       const SafetyLimits& limits,
                                       DocumentFeatureSummary& summary) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* resolved,
                      resolved_entry(document, catalog, "AcroForm", limits.max_reference_depth));
    const pdf::PdfDictionary* form = resolved ? dictionary_based(*resolved) : nullptr;
    if (form != nullptr && contains_key(*form, "XFA")) {
        // Attributed to the catalog's id, not to the AcroForm object.
        summary.acro_forms_with_xfa.push_back(
            {summary.catalog_id, "the catalog AcroForm contains /XFA"});
    }
    return {};
}

}  // namespace

// A document without a resolvable catalog returns a summary where only `catalog_id` may be set,
// and no error.
Result<DocumentFeatureSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                                 std::span<const PageEntry> pages,
                                                 const SafetyLimits& limits,
                                                 FeatureDemand demand) {
    DocumentFeatureSummary summary;
    // Set before the catalog is resolved, so even the early return carries the root reference id.
    summary.catalog_id = root_reference_id(document);
    KARVEL_TRY_ASSIGN(const std::optional<Catalog> found, resolve_catalog(document, limits));
    if (!found) return summary;
    const pdf::PdfDictionary& catalog = found->dictionary;
    const std::optional<PdfObjectId> catalog_id = summary.catalog_id;

    KARVEL_TRY(read_mark_info(document, catalog, limits, summary));
    KARVEL_TRY(read_viewer_preferences(document, catalog, limits, summary));
    // Before the catalog's language: the elements' /Lang findings come first in those lists.
    if (demand.contains(FeatureDemand::TAGGED_TEXT_LANGUAGE) ||
        demand.contains(FeatureDemand::STRUCTURE_RULES) || demand.needs_structure_names()) {
        // The structure tree is walked only when the demand asks for language, structure rules or
        // structure names; otherwise its findings stay empty.
        KARVEL_TRY(inspect_structure_tree(document, catalog, limits, demand, summary));
    }

    summary.catalog_contains_lang = contains_key(catalog, "Lang");
    summary.catalog_has_acro_form = contains_key(catalog, "AcroForm");
    // A catalog with /AcroForm counts as an action candidate even when none of the action keys is
    // present.
    summary.catalog_has_action_candidates =
        contains_key(catalog, "AA") || contains_key(catalog, "OpenAction") ||
        contains_key(catalog, "Outlines") || summary.catalog_has_acro_form;
    // Runs for every profile, independent of the demand bits.
    judge_catalog_language(document, catalog, limits, catalog_id, summary);

    KARVEL_TRY_ASSIGN(const pdf::PdfObject* names_value,
                      resolved_entry(document, catalog, "Names", limits.max_reference_depth));
    const pdf::PdfDictionary* names = names_value ? names_value->as_dictionary() : nullptr;
    // Only the key's presence is recorded; a /Names entry that resolves to a non-dictionary counts
    // as no name dictionary.
    summary.contains_embedded_files_name =
        names != nullptr && contains_key(*names, "EmbeddedFiles");
    // The walk of the EmbeddedFiles name tree is not built yet.

    summary.contains_optional_content = contains_key(catalog, "OCProperties");
    // `contains_optional_content` is always set, but the detailed optional content findings are
    // filled only when this bit is demanded.
    if (demand.contains(FeatureDemand::OPTIONAL_CONTENT)) {
        KARVEL_TRY_ASSIGN(OptionalContentFindings optional_content,
                          inspect_optional_content(document, catalog, limits, demand));
        summary.optional_content_missing_names = std::move(optional_content.missing_names);
        summary.optional_content_duplicate_names = std::move(optional_content.duplicate_names);
        summary.optional_content_invalid_orders = std::move(optional_content.invalid_orders);
        summary.optional_content_as_entries = std::move(optional_content.as_entries);
    }

    // Page boxes and /PresSteps are judged for every profile.
    KARVEL_TRY(judge_pages(document, pages, limits, summary));

    if (contains_key(catalog, "Requirements")) {
        summary.catalog_with_requirements.push_back(
            {catalog_id, "document catalog contains /Requirements"});
    }
    if (names != nullptr && contains_key(*names, "AlternatePresentations")) {
        summary.catalog_with_alternate_presentations.push_back(
            {catalog_id, "document name dictionary contains /AlternatePresentations"});
    }
    // Not resolved: only a direct false says that no rendering is needed.
    const pdf::PdfObject* rendering = catalog.get("NeedsRendering");
    // For example, an absent value, null or direct false gives no finding, while true, a number or
    // a reference (even to false) gives one.
    if (rendering != nullptr && !rendering->is_null() &&
        !(rendering->is_boolean() && !rendering->boolean_value())) {
        summary.catalog_with_needs_rendering.push_back(
            {catalog_id, "document catalog contains a non-false /NeedsRendering value"});
    }
    // These three checks run for every profile; the first error among them discards the summary
    // built so far.
    KARVEL_TRY(judge_signature_references(document, catalog, limits, summary));
    KARVEL_TRY(judge_permissions(document, catalog, limits, summary));
    KARVEL_TRY(judge_acro_form(document, catalog, limits, summary));
    // Associated files and embedded-file specifications are not built yet.
    return summary;
}

}  // namespace document_features
}  // namespace karvel
