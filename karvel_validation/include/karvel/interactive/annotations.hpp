// The annotation inspector: the subtype, flags, opacity, colour and appearance of every
// annotation the pages list, its place in the logical structure, its alternate description and
// language, and the tab order of pages that have annotations.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/inspection_need.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/document/parent_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// Every list keeps page order, then /Annots order.
struct AnnotationSummary {
    std::vector<RuleFailure> pages_missing_tabs;
    std::vector<RuleFailure> invalid_subtypes;
    std::vector<RuleFailure> invalid_subtypes_pdfa2;
    std::vector<RuleFailure> invalid_opacities;
    std::vector<RuleFailure> invalid_flags;
    std::vector<RuleFailure> invalid_flags_pdfa2;
    std::vector<RuleFailure> missing_flags_pdfa2;
    std::vector<RuleFailure> missing_appearances_pdfa2;
    std::vector<RuleFailure> color_uses;
    std::vector<RuleFailure> invalid_appearance_entries;
    std::vector<RuleFailure> invalid_button_appearances;
    std::vector<RuleFailure> invalid_other_appearances;
    std::vector<RuleFailure> annotations_not_nested_in_annot;
    std::vector<RuleFailure> links_not_nested_in_link;
    std::vector<RuleFailure> links_missing_contents;
    std::vector<RuleFailure> annotations_missing_contents_or_alt;
    std::vector<RuleFailure> trapnet_annotations;
    std::vector<RuleFailure> printer_mark_annotations;
    std::vector<RuleFailure> contents_language_failures;

    friend bool operator==(const AnnotationSummary&, const AnnotationSummary&) = default;
};

namespace annotations {

// Every annotation of every page, each indirect one once, under the first page that lists it.
// `catalog_contains_lang` is the document-feature fact that the catalog has /Lang.
// `parent_tree` is the run's, shared with the other inspectors that look elements up by
// /StructParent. NotApplicable returns the empty summary without reading anything.
Result<AnnotationSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                            std::span<const PageEntry> pages,
                                            bool catalog_contains_lang,
                                            const SafetyLimits& limits, InspectionNeed need,
                                            ParentTree& parent_tree);

// "{context} {detail}" under `object_id`.
RuleFailure annotation_failure(std::optional<PdfObjectId> object_id, std::string_view context,
                               std::string_view detail);

// The structure element that /StructParent names through the parent tree: a dictionary, or
// nullptr.
Result<const pdf::PdfDictionary*, PdfError> annotation_structure_element(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& annotation,
    const SafetyLimits& limits, ParentTree& parent_tree);

// "Annot", "Link" or "Form" when the element's /S is, or maps through the role map to, one of
// them; nothing otherwise (also for no element).
Result<std::optional<std::string_view>, PdfError> annotation_struct_parent_standard_type(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary* element,
    const SafetyLimits& limits);

// /Rect reaches beyond the page's inherited crop box (else media box); touching is inside.
Result<bool, PdfError> annotation_is_outside_crop_box(const pdf::ParsedDocument& document,
                                                      const pdf::PdfDictionary& page,
                                                      const pdf::PdfDictionary& annotation,
                                                      const SafetyLimits& limits);

// The /FT of the annotation or of its nearest /Parent that has one, when it is a name.
Result<std::optional<std::string_view>, PdfError> inherited_field_type(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
    const SafetyLimits& limits);

// Four direct numbers, in array order.
std::optional<std::array<double, 4>> rectangle(const pdf::PdfObject& value);

}  // namespace annotations

}  // namespace karvel
