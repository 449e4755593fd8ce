// The interactive-form inspector: /NeedAppearances and dynamic XFA of the catalog's form, the
// language of field tooltips, and the appearance, tooltip and tagging of every Widget.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/document/inspection_need.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/document/parent_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct FormSummary {
    // At most one finding per run.
    std::vector<RuleFailure> invalid_need_appearances;
    std::vector<RuleFailure> widgets_without_appearances;
    std::vector<RuleFailure> widgets_missing_tu_or_alt;
    std::vector<RuleFailure> widgets_not_nested_in_form;
    std::vector<RuleFailure> tu_language_failures;
    // At most one finding per run.
    std::vector<RuleFailure> dynamic_xfa_forms;

    friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

// One field of the AcroForm field tree as the walk meets it.
struct FormField {
    const pdf::PdfDictionary& dictionary;
    // Absent for a field written in place in /Fields or /Kids.
    std::optional<PdfObjectId> object_id;
    // "AcroForm field {i}", then " child {j}" per level below /Fields.
    const std::string& context;
    // 0 for an element of /Fields.
    std::size_t depth;
};

using FormFieldVisit = std::function<Result<void, PdfError>(const FormField&)>;

// Every field of the form's /Fields tree, depth first, a field before its kids. Elements of
// /Fields are visited with or without /T; a kid without a direct non-null /T is a pure widget:
// neither it nor its kids are visited. An indirect field already visited in this walk is
// skipped (this cuts cycles); direct ones are not. A field deeper than `max_reference_depth`
// fails with ReferenceDepth, taking more than `max_object_count` elements from /Fields and
// /Kids with TooManyObjects; a resolution error or an error of `visit` ends the walk.
Result<void, PdfError> for_each_form_field(const pdf::ParsedDocument& document,
                                           const pdf::PdfDictionary& form,
                                           const SafetyLimits& limits,
                                           const FormFieldVisit& visit);

namespace forms {

// The AcroForm pass, then the Widget pass; `parent_tree` is the run's, shared with the other
// inspectors that look elements up by /StructParent. NotApplicable returns the empty summary
// without reading anything. Any error discards what was found.
Result<FormSummary, PdfError> inspect(const pdf::ParsedDocument& document,
                                      std::span<const PageEntry> pages,
                                      const SafetyLimits& limits, InspectionNeed need,
                                      ParentTree& parent_tree);

// /NeedAppearances, /XFA and the tooltip language of every field of the catalog's /AcroForm.
Result<void, PdfError> inspect_acro_form(const pdf::ParsedDocument& document,
                                         const SafetyLimits& limits, ParentTree& parent_tree,
                                         FormSummary& summary);

// Form tagging, tooltip or alternate text, and appearance of every Widget annotation, each
// indirect one once, under the first page that lists it.
Result<void, PdfError> inspect_page_widgets(const pdf::ParsedDocument& document,
                                            std::span<const PageEntry> pages,
                                            const SafetyLimits& limits, ParentTree& parent_tree,
                                            FormSummary& summary);

// Whether the /XFA value (as written; none when absent) asks for dynamic rendering. A config
// packet decides alone; without one every packet is searched.
Result<bool, PdfError> xfa_is_dynamic(const pdf::ParsedDocument& document,
                                      const pdf::PdfObject* xfa, const SafetyLimits& limits);

// One XFA packet holds a dynamicRender element whose text is exactly "required". A packet
// that decodes to more than `max_decoded_stream_size` bytes fails with XfaDecodeLimit; one
// that will not decode, is not UTF-8, has a DTD or is too deep or too large an XML tree is
// not dynamic.
Result<bool, PdfError> xfa_stream_is_dynamic(const pdf::PdfStream& stream,
                                             const SafetyLimits& limits);

// The widget's field (its /Parent when that has /FT, else the widget) or the nearest ancestor
// with /TU has a /TU of at least one byte.
Result<bool, PdfError> widget_has_non_empty_tu(const pdf::ParsedDocument& document,
                                               const pdf::PdfDictionary& widget,
                                               const SafetyLimits& limits);

}  // namespace forms

}  // namespace karvel
