/*
 * Checks each page annotation of a parsed PDF against PDF/A annotation rules and gathers every
 * breach as a RuleFailure in an AnnotationSummary. inspect first runs a page pass for /Tabs, then
 * builds one AnnotationChecks per annotation and calls run. run reads /Subtype, the Hidden bit and
 * the crop-box position once, then calls the individual checks in a fixed order, each appending to
 * the summary's lists. The structure element reached through /StructParent and the caller's
 * ParentTree is fetched at most once per annotation and shared by the link, tagging and language
 * checks. A PdfError from any lookup ends the whole inspection.
 */
#include "karvel/interactive/annotations.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/page_annotations.hpp"

namespace karvel::annotations {
namespace {

using Name = std::optional<std::string_view>;
using Rectangle = std::optional<std::array<double, 4>>;

// Used as an absolute tolerance on single-precision values, so 1.0F and the next float above it
// compare equal but 0.999F and 1.0F do not.
constexpr float TOLERANCE = std::numeric_limits<float>::epsilon();

// Subtypes allowed under part 1; a /Subtype outside this list is recorded in invalid_subtypes.
constexpr std::array<std::string_view, 16> PDFA1_SUBTYPES = {
    "Ink",    "Line",    "Link",     "Text",      "Popup",     "Stamp",     "Circle",    "Square",
    "Widget", "TrapNet", "FreeText", "Squiggly",  "Underline", "StrikeOut", "Highlight", "PrinterMark",
};
// Added to PDFA1_SUBTYPES for parts 2 and 3; a subtype in neither array is recorded in
// invalid_subtypes_pdfa2.
constexpr std::array<std::string_view, 6> PDFA2_MORE_SUBTYPES = {
    "Caret", "Redact", "Polygon", "PolyLine", "Watermark", "FileAttachment",
};

// An absent name is never contained, so an annotation without a /Subtype name fails both subtype
// checks.
bool contains(std::span<const std::string_view> names, Name name) {
    return name && std::find(names.begin(), names.end(), *name) != names.end();
}

// Invisible, Hidden, Print and NoView; parts 2 and 3 add ToggleNoView.
constexpr std::int64_t PDFA1_FLAG_MASK = 0x27;
// Both masks are compared against PRINT_FLAG alone, so the Print bit must be set and every other
// masked bit clear; bits outside a mask are ignored.
constexpr std::int64_t PDFA2_FLAG_MASK = 0x127;
constexpr std::int64_t PRINT_FLAG = 4;
constexpr std::int64_t HIDDEN_FLAG = 2;

// Names that end the role-map walk in annotation_struct_parent_standard_type without any further
// mapping.
bool is_standard_annotation_type(std::string_view name) {
    return name == "Annot" || name == "Link" || name == "Form";
}

// A direct integer or real in single precision.
std::optional<float> single_precision(const pdf::PdfObject& value) {
    if (value.is_integer()) return static_cast<float>(value.integer_value());
    if (value.is_real()) return value.real_value();
    return std::nullopt;
}

// An absent key gives an empty optional rather than an error; a present value is resolved with the
// max_reference_depth limit.
Result<std::optional<pdf::PdfObject>, PdfError> resolved_value(const pdf::ParsedDocument& document,
                                                               const pdf::PdfDictionary& dictionary,
                                                               std::string_view key,
                                                               const SafetyLimits& limits) {
    const pdf::PdfObject* value = dictionary.get(key);
    if (value == nullptr) return std::optional<pdf::PdfObject>();
    return resolve_optional(document, *value, limits.max_reference_depth);
}

// Only a value that resolves to an array counts; a /C given as a number or a name is treated as
// absent.
Result<bool, PdfError> contains_array(const pdf::ParsedDocument& document,
                                      const pdf::PdfDictionary& dictionary, std::string_view key,
                                      const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                      resolved_value(document, dictionary, key, limits));
    return value && value->is_array();
}

// A /Rect of four direct numbers whose corners coincide in single precision.
Result<bool, PdfError> zero_annotation_rect(const pdf::ParsedDocument& document,
                                            const pdf::PdfDictionary& annotation,
                                            const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> rect,
                      resolved_value(document, annotation, "Rect", limits));
    // The array items are not resolved, so a /Rect whose numbers are references never counts as
    // zero-sized.
    if (!rect || !rect->is_array() || rect->array_items().size() != 4) return false;
    std::array<float, 4> corners{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<float> number = single_precision(rect->array_items()[i]);
        if (!number) return false;
        corners[i] = *number;
    }
    // Example: [100 200 100 200] gives differences of 0 and counts as zero-sized; [100 200 101
    // 200] does not. A NaN difference compares false and never counts.
    return std::fabs(corners[0] - corners[2]) <= TOLERANCE &&
           std::fabs(corners[1] - corners[3]) <= TOLERANCE;
}

// Empty when the key is absent or when rectangle finds no four numbers in its value.
Result<Rectangle, PdfError> resolved_rectangle(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    std::string_view key, const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                      resolved_value(document, dictionary, key, limits));
    if (!value) return Rectangle();
    return rectangle(*value);
}

// Lower-left and upper-right corners.
std::array<double, 4> normalized_rectangle(const std::array<double, 4>& r) {
    // Lets corners given in either order compare the same way; [50 80 10 20] becomes [10 20 50
    // 80].
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
            std::max(r[1], r[3])};
}

// The inherited page box `key`, resolved; nothing when no node has it or it names nothing.
Result<std::optional<pdf::PdfObject>, PdfError> inherited_box(const pdf::ParsedDocument& document,
                                                              const pdf::PdfDictionary& page,
                                                              std::string_view key,
                                                              const SafetyLimits& limits) {
    return walk_inherited(document, page, limits, key, [&](const pdf::PdfObject& value) {
        return resolve_optional(document, value, limits.max_reference_depth);
    });
}

// True at the first value that resolves to a stream, in the order the file wrote them.
Result<bool, PdfError> contains_appearance_stream(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& states,
                                                  const SafetyLimits& limits) {
    // A PdfError while resolving any state aborts the check; states that resolve to null or to
    // non-streams are skipped.
    for (const pdf::PdfDictionaryEntry& state : states) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                          resolve_optional(document, state.value(), limits.max_reference_depth));
        if (value && value->is_stream()) return true;
    }
    return false;
}

// The checks of one annotation, in the order in which their errors can arise.
class AnnotationChecks {
public:
    // Holds references only, so the document, page annotation, limits, parent tree and summary
    // must outlive the object; inspect builds a fresh instance per annotation and calls run once.
    AnnotationChecks(const pdf::ParsedDocument& document, const PageAnnotation& at,
                     std::string context, bool catalog_contains_lang, const SafetyLimits& limits,
                     ParentTree& parent_tree, AnnotationSummary& summary)
        : document_(document), at_(at), annotation_(at.annotation), context_(std::move(context)),
          catalog_contains_lang_(catalog_contains_lang), limits_(limits),
          parent_tree_(parent_tree), summary_(summary) {}

    // Tagging-related checks apply only to shown annotations: the Hidden bit of /F is clear and
    // the /Rect lies within the crop box.
    Result<void, PdfError> run() {
        const std::size_t max_depth = limits_.max_reference_depth;
        KARVEL_TRY_ASSIGN(const Name subtype,
                          resolved_name(document_, annotation_, "Subtype", max_depth));
        if (!contains(PDFA1_SUBTYPES, subtype)) record(summary_.invalid_subtypes, SUBTYPE);
        // These three subtypes skip check_tagging; Link has its own Link-element and /Contents
        // checks, and PrinterMark its own structure check.
        const bool tag_exempt =
            subtype == "Link" || subtype == "Widget" || subtype == "PrinterMark";

        KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> visibility_flags,
                          resolved_integer(document_, annotation_, "F", max_depth));
        // An absent /F counts as not hidden here; check_flags reports missing flags separately.
        const bool hidden = visibility_flags && (*visibility_flags & HIDDEN_FLAG) != 0;
        KARVEL_TRY_ASSIGN(const bool outside, annotation_is_outside_crop_box(
                                                  document_, at_.page, annotation_, limits_));
        // Example: /F 6 sets the Hidden bit (6 & 2 = 2), so the annotation is not shown and skips
        // every tagging check, while check_flags still reports it.
        const bool shown = !hidden && !outside;

        // A shown PrinterMark is a finding only when it is reachable from logical structure, the
        // reverse of the other subtypes.
        if (subtype == "PrinterMark" && shown) {
            KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element, structure_element());
            if (element != nullptr) {
                record(summary_.printer_mark_annotations,
                       "is a visible, in-crop-box PrinterMark annotation included in logical "
                       "structure");
            }
        }
        if (subtype == "Link" && shown) {
            KARVEL_TRY_ASSIGN(const Name type, standard_type());
            // A missing structure element, or one whose role does not map to Link, gives an empty
            // or different name and is recorded.
            if (type != "Link") {
                record(summary_.links_not_nested_in_link,
                       "is not nested within a Link structure element");
            }
            KARVEL_TRY_ASSIGN(const bool described, has_non_empty_string_entry(
                                                        document_, annotation_, "Contents",
                                                        max_depth));
            if (!described) {
                record(summary_.links_missing_contents,
                       "does not include a non-empty /Contents alternate description");
            }
        }
        if (!tag_exempt && shown) KARVEL_TRY(check_tagging(subtype));

        if (!contains(PDFA1_SUBTYPES, subtype) && !contains(PDFA2_MORE_SUBTYPES, subtype)) {
            record(summary_.invalid_subtypes_pdfa2, SUBTYPE);
        }

        // These run for every annotation, shown or not; each returns early only on a PdfError,
        // which then skips the checks after it.
        KARVEL_TRY(check_contents_language());
        KARVEL_TRY(check_opacity());
        KARVEL_TRY(check_flags(subtype));
        KARVEL_TRY(check_colors());
        return check_appearance(subtype);
    }

private:
    static constexpr std::string_view SUBTYPE = "has a missing or forbidden /Subtype";

    // Every finding carries the annotation's object id and the "annotation N on page M" context
    // built by inspect.
    void record(std::vector<RuleFailure>& list, std::string_view detail) {
        list.push_back(annotation_failure(at_.object_id, context_, detail));
    }

    // Looked up once per annotation, at the first check that needs it.
    Result<const pdf::PdfDictionary*, PdfError> structure_element() {
        // element_ stays engaged even when the lookup yields nullptr, so an annotation without a
        // structure element is not looked up again by later checks.
        if (!element_) {
            KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element,
                              annotation_structure_element(document_, annotation_, limits_,
                                                           parent_tree_));
            element_ = element;
        }
        return *element_;
    }

    // Empty whenever there is no structure element, since annotation_struct_parent_standard_type
    // returns an empty name for nullptr.
    Result<Name, PdfError> standard_type() {
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element, structure_element());
        return annotation_struct_parent_standard_type(document_, element, limits_);
    }

    Result<void, PdfError> check_tagging(Name subtype) {
        const std::size_t max_depth = limits_.max_reference_depth;
        // TrapNet is recorded as a finding but still goes through the nesting and description
        // checks below.
        if (subtype == "TrapNet") {
            record(summary_.trapnet_annotations, "is a visible, in-crop-box TrapNet annotation");
        }
        KARVEL_TRY_ASSIGN(const Name type, standard_type());
        if (type != "Annot") {
            record(summary_.annotations_not_nested_in_annot,
                   "is not nested within an Annot structure element");
        }
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element, structure_element());
        // /Alt on the enclosing element is tried first; /Contents on the annotation is read only
        // when there is no element or its /Alt is missing or empty.
        bool described = false;
        if (element != nullptr) {
            KARVEL_TRY_ASSIGN(described,
                              has_non_empty_string_entry(document_, *element, "Alt", max_depth));
        }
        if (!described) {
            KARVEL_TRY_ASSIGN(described, has_non_empty_string_entry(document_, annotation_,
                                                                    "Contents", max_depth));
        }
        if (!described) {
            record(summary_.annotations_missing_contents_or_alt,
                   "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its "
                   "enclosing structure element");
        }
        return {};
    }

    // The language of /Contents comes from the enclosing element's /Lang or the catalog's.
    Result<void, PdfError> check_contents_language() {
        const std::size_t max_depth = limits_.max_reference_depth;
        KARVEL_TRY_ASSIGN(const bool has_contents,
                          has_non_null_entry(document_, annotation_, "Contents", max_depth));
        // Without a non-null /Contents no language is needed.
        if (!has_contents) return {};
        KARVEL_TRY_ASSIGN(const pdf::PdfDictionary* element, structure_element());
        bool has_language = false;
        if (element != nullptr) {
            KARVEL_TRY_ASSIGN(has_language,
                              has_non_null_entry(document_, *element, "Lang", max_depth));
        }
        // The catalog flag is computed once by the caller and shared by every annotation.
        if (!has_language && !catalog_contains_lang_) {
            record(summary_.contents_language_failures,
                   "has /Contents without a tagged-structure or catalog /Lang");
        }
        return {};
    }

    Result<void, PdfError> check_opacity() {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> opacity,
                          resolved_value(document_, annotation_, "CA", limits_));
        // An absent /CA passes; a /CA that resolves to something other than a number is also not
        // recorded.
        if (!opacity) return {};
        const std::optional<float> value = single_precision(*opacity);
        // Example: /CA 0.5 differs from 1 by 0.5 and is recorded; /CA 1.0 or the integer 1 passes.
        if (value && std::fabs(*value - 1.0F) > TOLERANCE) {
            record(summary_.invalid_opacities, "has /CA other than 1");
        }
        return {};
    }

    Result<void, PdfError> check_flags(Name subtype) {
        static constexpr std::string_view NOT_PRINTABLE =
            "is not printable or is hidden, invisible, or not viewable";
        KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> flags,
                          resolved_integer(document_, annotation_, "F",
                                           limits_.max_reference_depth));
        // A missing /F fails the part 1 flag rule for every subtype, while the part 2 and 3 rule
        // exempts Popup.
        if (!flags) {
            if (subtype != "Popup") {
                record(summary_.missing_flags_pdfa2, "has no required /F annotation flags");
            }
            record(summary_.invalid_flags, NOT_PRINTABLE);
            return {};
        }
        // Example: /F 4 gives 4 under both masks and passes; /F 6 gives 6 and fails both; /F 0x104
        // gives 4 under PDFA1_FLAG_MASK but 0x104 under PDFA2_FLAG_MASK, so only the part 2 and 3
        // rule fails.
        if ((*flags & PDFA1_FLAG_MASK) != PRINT_FLAG) record(summary_.invalid_flags, NOT_PRINTABLE);
        if ((*flags & PDFA2_FLAG_MASK) != PRINT_FLAG) {
            record(summary_.invalid_flags_pdfa2, "has invalid PDF/A-2/3 annotation flags");
        }
        return {};
    }

    // At most one finding: /IC is not looked at when /C is an array.
    Result<void, PdfError> check_colors() {
        // Both keys are resolved before testing, so a reference to an array counts as an array.
        KARVEL_TRY_ASSIGN(bool colored, contains_array(document_, annotation_, "C", limits_));
        if (!colored) {
            KARVEL_TRY_ASSIGN(colored, contains_array(document_, annotation_, "IC", limits_));
        }
        if (colored) record(summary_.color_uses, "contains /C or /IC");
        return {};
    }

    Result<void, PdfError> check_appearance(Name subtype) {
        const std::size_t max_depth = limits_.max_reference_depth;
        // Presence is tested on the unresolved entry, so a /AP that resolves to null avoids the
        // missing-appearance finding and, by the test below, every other appearance finding.
        const pdf::PdfObject* written = annotation_.get("AP");
        if (written == nullptr) {
            // Popup and Link never need an appearance; other subtypes are excused only by a
            // zero-sized /Rect.
            if (subtype == "Popup" || subtype == "Link") return {};
            KARVEL_TRY_ASSIGN(const bool zero_size,
                              zero_annotation_rect(document_, annotation_, limits_));
            if (!zero_size) {
                record(summary_.missing_appearances_pdfa2,
                       "has no required /AP appearance dictionary");
            }
            return {};
        }
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> appearance,
                          resolve_optional(document_, *written, max_depth));
        // A /AP that does not resolve to a dictionary is not reported by this check.
        if (!appearance || !appearance->is_dictionary()) return {};
        const pdf::PdfDictionary& entries = appearance->dictionary_value();
        // The dictionary must hold exactly /N: /N with /D, or /R alone, both fail here and end the
        // check.
        if (entries.size() != 1 || !entries.contains("N")) {
            record(summary_.invalid_appearance_entries,
                   "has an /AP dictionary with entries other than only /N");
            return {};
        }
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> normal,
                          resolve_optional(document_, *entries.get("N"), max_depth));
        // /FT is looked up through the /Parent chain, so a widget whose field is a button inherits
        // Btn.
        KARVEL_TRY_ASSIGN(const Name field_type,
                          inherited_field_type(document_, annotation_, limits_));
        // Button widgets need /N as a dictionary of states with at least one stream value; every
        // other annotation needs /N itself to be a stream.
        if (subtype == "Widget" && field_type == "Btn") {
            bool has_stream = false;
            if (normal && normal->is_dictionary()) {
                KARVEL_TRY_ASSIGN(has_stream, contains_appearance_stream(
                                                  document_, normal->dictionary_value(), limits_));
            }
            if (!has_stream) {
                record(summary_.invalid_button_appearances,
                       "is a button Widget whose normal appearance is not a nonempty "
                       "subdictionary");
            }
        } else if (!normal || !normal->is_stream()) {
            record(summary_.invalid_other_appearances,
                   "has a normal appearance that is not a stream");
        }
        return {};
    }

    const pdf::ParsedDocument& document_;
    const PageAnnotation& at_;
    const pdf::PdfDictionary& annotation_;
    const std::string context_;
    const bool catalog_contains_lang_;
    const SafetyLimits& limits_;
    ParentTree& parent_tree_;
    AnnotationSummary& summary_;
    // Empty until structure_element first runs; afterwards holds the looked-up pointer, which may
    // be nullptr.
    std::optional<const pdf::PdfDictionary*> element_;
};

// The page pass: pages with annotations need /Tabs /S.
Result<void, PdfError> check_tabs(const pdf::ParsedDocument& document,
                                  std::span<const PageEntry> pages, const SafetyLimits& limits,
                                  AnnotationSummary& summary) {
    return for_each_annotated_page(
        document, pages, limits, [&](const AnnotatedPage& at) -> Result<void, PdfError> {
            // A page with an empty annotation list needs no /Tabs.
            if (at.annots.empty()) return {};
            KARVEL_TRY_ASSIGN(const Name tabs, resolved_name(document, at.page, "Tabs",
                                                             limits.max_reference_depth));
            // An absent /Tabs, a non-name, or a name other than S such as R or C is recorded
            // against the page object.
            if (tabs != "S") {
                summary.pages_missing_tabs.push_back(
                    RuleFailure{at.entry.object_id(), "page " + std::to_string(at.page_number) +
                                                          " has annotations but no /Tabs /S entry"});
            }
            return {};
        });
}

}  // namespace

// Every finding from AnnotationChecks is built through here.
RuleFailure annotation_failure(std::optional<PdfObjectId> object_id, std::string_view context,
                               std::string_view detail) {
    return finding_about(object_id, context, detail);
}

// Items are converted by object_number; a count other than four or any item that yields no number
// gives nothing, so [0 0 612] and [0 0 612 /X] are rejected.
std::optional<std::array<double, 4>> rectangle(const pdf::PdfObject& value) {
    if (!value.is_array() || value.array_items().size() != 4) return std::nullopt;
    std::array<double, 4> numbers{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<double> number = object_number(value.array_items()[i]);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

Result<const pdf::PdfDictionary*, PdfError> annotation_structure_element(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& annotation,
    const SafetyLimits& limits, ParentTree& parent_tree) {
    // Each step that finds nothing gives nullptr, not an error: no /StructParent integer, no
    // parent-tree entry for the key, or an entry that does not resolve to a dictionary.
    KARVEL_TRY_ASSIGN(const std::optional<std::int64_t> key,
                      resolved_integer(document, annotation, "StructParent",
                                       limits.max_reference_depth));
    if (!key) return nullptr;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> entry,
                      parent_tree.find(document, limits, *key));
    if (!entry) return nullptr;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> element,
                      resolve_optional(document, *entry, limits.max_reference_depth));
    return element ? element->as_dictionary() : nullptr;
}

Result<std::optional<std::string_view>, PdfError> annotation_struct_parent_standard_type(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary* element,
    const SafetyLimits& limits) {
    const std::size_t max_depth = limits.max_reference_depth;
    if (element == nullptr) return Name();
    const pdf::PdfObject* written = element->get("S");
    // /S is read directly without resolving; a reference or a non-name gives an empty type.
    if (written == nullptr || !written->is_name()) return Name();
    std::string_view current = written->name_bytes();
    if (is_standard_annotation_type(current)) return Name(current);

    // Only a non-standard /S needs the role map, so the catalog and structure tree root are read
    // only from here on.
    KARVEL_TRY_ASSIGN(const std::optional<Catalog> catalog, resolve_catalog(document, limits));
    if (!catalog) return Name();
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* root,
                      resolved_entry(document, catalog->dictionary, "StructTreeRoot", max_depth));
    const pdf::PdfDictionary* root_dictionary = root ? dictionary_based(*root) : nullptr;
    if (root_dictionary == nullptr) return Name();
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* role_map_value,
                      resolved_entry(document, *root_dictionary, "RoleMap", max_depth));
    const pdf::PdfDictionary* role_map = role_map_value ? dictionary_based(*role_map_value) : nullptr;
    if (role_map == nullptr) return Name();

    // A mapping that comes back to a name already met can never reach a standard type: the
    // walk stops there (Brent's cycle test) instead of running out its rounds.
    std::string_view marker = current;
    std::uint64_t power = 1;
    std::uint64_t since_marker = 0;
    // Example with a cycle: starting at A with A mapped to B and B to A, the first step reaches B
    // and moves the marker to B with power 2; the next reaches A; the third reaches B, equals the
    // marker and returns empty. A chain without a cycle ends when a name has no mapping or after
    // max_object_count rounds.
    for (std::uint64_t round = 0; round < limits.max_object_count; ++round) {
        // Tested before the lookup, so a role map entry that maps a standard name onward is never
        // followed.
        if (is_standard_annotation_type(current)) return Name(current);
        KARVEL_TRY_ASSIGN(const Name next, resolved_name(document, *role_map, current, max_depth));
        if (!next) return Name();
        current = *next;
        if (current == marker) return Name();
        // The marker jumps forward after 1, 2, 4, 8 and so on steps, so a cycle of any length is
        // eventually caught by the equality test above.
        if (++since_marker == power) {
            marker = current;
            power *= 2;
            since_marker = 0;
        }
    }
    return Name();
}

Result<bool, PdfError> annotation_is_outside_crop_box(const pdf::ParsedDocument& document,
                                                      const pdf::PdfDictionary& page,
                                                      const pdf::PdfDictionary& annotation,
                                                      const SafetyLimits& limits) {
    // An annotation without a readable four-number /Rect is never treated as outside.
    KARVEL_TRY_ASSIGN(const Rectangle rect,
                      resolved_rectangle(document, annotation, "Rect", limits));
    if (!rect) return false;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> crop_box,
                      inherited_box(document, page, "CropBox", limits));
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> media_box,
                      inherited_box(document, page, "MediaBox", limits));
    // /CropBox is used when it resolves to something; otherwise /MediaBox is the bound.
    const std::optional<pdf::PdfObject>& box = crop_box ? crop_box : media_box;
    // No usable box also means inside, so the visibility-dependent checks still apply.
    if (!box) return false;
    const Rectangle bounds = rectangle(*box);
    if (!bounds) return false;
    const std::array<double, 4> a = normalized_rectangle(*rect);
    const std::array<double, 4> b = normalized_rectangle(*bounds);
    // Strict comparisons: an annotation touching the box edge is inside. Example: /Rect [10 10 700
    // 20] on /MediaBox [0 0 612 792] has 700 > 612 and is outside.
    return a[0] < b[0] || a[1] < b[1] || a[2] > b[2] || a[3] > b[3];
}

Result<std::optional<std::string_view>, PdfError> inherited_field_type(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    const SafetyLimits& limits) {
    // A /FT that resolves to null or to a non-name gives an empty type.
    return walk_inherited(document, dictionary, limits, "FT",
                          [&](const pdf::PdfObject& value) -> Result<Name, PdfError> {
                              KARVEL_TRY_ASSIGN(
                                  const std::optional<pdf::PdfObject> type,
                                  resolve_optional(document, value, limits.max_reference_depth));
                              if (!type) return Name();
                              return type->as_name();
                          });
}

Result<AnnotationSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                            std::span<const PageEntry> pages,
                                            bool catalog_contains_lang,
                                            const SafetyLimits& limits, InspectionNeed need,
                                            ParentTree& parent_tree) {
    AnnotationSummary summary;
    // NotApplicable skips every check and returns an empty summary.
    if (need == InspectionNeed::NotApplicable) return summary;
    KARVEL_TRY(check_tabs(document, pages, limits, summary));
    // One set for the whole annotation walk, shared across all pages.
    std::set<PdfObjectId> visited;
    KARVEL_TRY(for_each_page_annotation(
        document, pages, limits, visited, [&](const PageAnnotation& at) -> Result<void, PdfError> {
            // The context is moved into the checks and starts every finding they record.
            std::string context = "annotation " + std::to_string(at.index) + " on page " +
                                  std::to_string(at.page_number);
            return AnnotationChecks(document, at, std::move(context), catalog_contains_lang,
                                    limits, parent_tree, summary)
                .run();
        }));
    return summary;
}

}  // namespace karvel::annotations
