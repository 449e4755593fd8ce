// What the document-features inspector must gather (FeatureDemand) and what it found
// (DocumentFeatureSummary): the catalog and page-level features, embedded and associated
// files, optional content, permissions and signature references, and the structure tree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/core/validation_profile.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// The document-level work that a profile needs, as a set of bits. The three top bits are never
// set.
class FeatureDemand {
public:
    // The structure walk records which marked content has a language in effect.
    static constexpr std::uint16_t TAGGED_TEXT_LANGUAGE = 0x0001;
    // Per-element structure rules, the /Alt, /ActualText and /E language checks, headings.
    static constexpr std::uint16_t STRUCTURE_RULES = 0x0002;
    // Every structure type name must be valid UTF-8.
    static constexpr std::uint16_t STRUCTURE_NAMES = 0x0004;
    // Element /Lang under the PDF/A-1 and PDF/A-2/3 language rules.
    static constexpr std::uint16_t PDFA_ELEMENT_LANGUAGE = 0x0008;
    // Element /Lang under the PDF/UA-1 language rule.
    static constexpr std::uint16_t PDFUA_ELEMENT_LANGUAGE = 0x0010;
    static constexpr std::uint16_t OPTIONAL_CONTENT = 0x0020;
    // Unique configuration names, and every configuration's /Order lists every group.
    static constexpr std::uint16_t OPTIONAL_CONTENT_ORDER = 0x0040;
    // The file-specification check on the EmbeddedFiles name tree.
    static constexpr std::uint16_t NAME_TREE_FILE_SPECS = 0x0080;
    // Embedded-file specifications need a non-empty /F and /UF.
    static constexpr std::uint16_t NAME_TREE_FILE_NAMES = 0x0100;
    // Every dictionary with /EF is examined as an embedded-file specification.
    static constexpr std::uint16_t FILE_SPECIFICATIONS = 0x0200;
    // /F and /UF present, and the embedded-file streams opened for the MIME and PDF/A tests.
    static constexpr std::uint16_t EMBEDDED_FILE_STREAMS = 0x0400;
    // Each embedded PDF is validated in a nested run.
    static constexpr std::uint16_t EMBEDDED_PDFA_VALIDATION = 0x0800;
    // /AF associations, /AFRelationship and MIME /Subtype of embedded files.
    static constexpr std::uint16_t ASSOCIATED_FILES = 0x1000;

    constexpr FeatureDemand() noexcept = default;
    constexpr explicit FeatureDemand(std::uint16_t bits) noexcept : bits_(bits) {}

    static FeatureDemand for_profile(ValidationProfile profile) noexcept;

    constexpr std::uint16_t bits() const noexcept { return bits_; }
    constexpr bool contains(std::uint16_t bit) const noexcept { return (bits_ & bit) != 0; }
    constexpr bool needs_structure_names() const noexcept { return contains(STRUCTURE_NAMES); }

    friend constexpr bool operator==(FeatureDemand, FeatureDemand) noexcept = default;

private:
    std::uint16_t bits_ = 0;
};

struct DocumentFeatureSummary {
    // The trailer's /Root reference, kept even when the catalog does not resolve.
    std::optional<PdfObjectId> catalog_id;
    // Handed to the annotations inspector.
    bool catalog_contains_lang = false;
    // The next two only settle the inspection plan after the content pass.
    bool catalog_has_acro_form = false;
    // /AA, /OpenAction, /Outlines or /AcroForm.
    bool catalog_has_action_candidates = false;
    std::optional<PdfObjectId> mark_info_object_id;
    bool mark_info_is_dictionary = false;
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<PdfObjectId> viewer_preferences_object_id;
    bool viewer_preferences_is_dictionary = false;
    std::optional<bool> display_doc_title;
    bool contains_embedded_files_name = false;
    bool contains_optional_content = false;
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::optional<PdfObjectId> struct_tree_root_object_id;
    bool struct_tree_root_present = false;
    bool struct_tree_root_valid = false;
    bool struct_tree_role_map_has_cycle = false;
    bool struct_tree_has_unmapped_type = false;
    bool struct_tree_role_map_has_standard_remap = false;
    std::vector<RuleFailure> structure_elements_missing_parent;
    std::vector<RuleFailure> form_elements_without_role_with_invalid_children;
    std::vector<RuleFailure> toci_elements_not_contained_in_toc;
    std::vector<RuleFailure> tr_elements_not_contained_in_table_section;
    std::vector<RuleFailure> li_elements_not_contained_in_list;
    std::vector<RuleFailure> lbody_elements_not_contained_in_li;
    std::vector<RuleFailure> thead_elements_not_contained_in_table;
    std::vector<RuleFailure> tbody_elements_not_contained_in_table;
    std::vector<RuleFailure> tfoot_elements_not_contained_in_table;
    std::vector<RuleFailure> th_elements_not_contained_in_tr;
    std::vector<RuleFailure> td_elements_not_contained_in_tr;
    std::vector<RuleFailure> tr_elements_with_invalid_children;
    std::vector<RuleFailure> toc_elements_with_invalid_children;
    std::vector<RuleFailure> toc_elements_with_caption_not_first;
    std::vector<RuleFailure> list_elements_with_caption_not_first;
    std::vector<RuleFailure> list_elements_with_invalid_children;
    std::vector<RuleFailure> list_items_with_invalid_children;
    std::vector<RuleFailure> table_elements_with_invalid_children;
    std::vector<RuleFailure> thead_elements_with_invalid_children;
    std::vector<RuleFailure> tbody_elements_with_invalid_children;
    std::vector<RuleFailure> tfoot_elements_with_invalid_children;
    std::vector<RuleFailure> table_elements_with_multiple_captions;
    std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;
    std::vector<RuleFailure> table_elements_with_multiple_theads;
    std::vector<RuleFailure> table_elements_with_multiple_tfoots;
    std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;
    std::vector<RuleFailure> table_elements_with_thead_without_tbody;
    std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;
    std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;
    std::vector<RuleFailure> table_cells_with_intersections;
    std::vector<RuleFailure> table_cells_with_undetermined_headers;
    std::vector<RuleFailure> table_cells_with_undefined_headers;
    std::vector<RuleFailure> figure_elements_missing_alternative_text;
    std::vector<RuleFailure> formula_elements_missing_alternative_text;
    std::vector<RuleFailure> note_elements_missing_id;
    std::vector<RuleFailure> note_elements_with_duplicate_id;
    std::vector<RuleFailure> heading_elements_with_invalid_nesting;
    std::vector<RuleFailure> structure_elements_with_multiple_h_children;
    std::vector<RuleFailure> heading_elements_with_h_in_presence_of_hn;
    std::vector<RuleFailure> actual_text_language_failures;
    std::vector<RuleFailure> alt_text_language_failures;
    std::vector<RuleFailure> expansion_text_language_failures;
    // (page id, MCID) of the marked-content sequences whose structure element has a language in
    // effect, its own or inherited; handed to the content executor.
    std::set<std::pair<PdfObjectId, std::int64_t>> tagged_text_language;
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;
    std::vector<RuleFailure> invalid_unicode_structure_types;
    std::vector<RuleFailure> invalid_page_boundaries;
    std::vector<RuleFailure> pages_with_pres_steps;
    std::vector<RuleFailure> catalog_with_requirements;
    std::vector<RuleFailure> catalog_with_alternate_presentations;
    std::vector<RuleFailure> catalog_with_needs_rendering;
    std::vector<RuleFailure> permissions_with_invalid_keys;
    std::vector<RuleFailure> signature_refs_with_digest_keys;
    std::vector<RuleFailure> acro_forms_with_xfa;
    std::vector<RuleFailure> embedded_files_with_invalid_mime;
    std::vector<RuleFailure> embedded_files_not_pdfa;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_af_relationship;
    std::vector<RuleFailure> file_specs_not_associated;
    std::vector<RuleFailure> optional_content_missing_names;
    std::vector<RuleFailure> optional_content_duplicate_names;
    std::vector<RuleFailure> optional_content_invalid_orders;
    std::vector<RuleFailure> optional_content_as_entries;

    friend bool operator==(const DocumentFeatureSummary&, const DocumentFeatureSummary&) = default;
};

// Whether the bytes of an embedded PDF file make a valid PDF/A-1 or PDF/A-2 document, judged by a
// validation run of their own. An error is a safety limit met in that run, which ends the
// caller's run as well. The engine hands it down, since only the engine can validate.
using EmbeddedPdfValidator = std::function<Result<bool, PdfError>(std::string_view pdf)>;

namespace document_features {

// The catalog facts, the document-level findings, and the work of `demand`, for the pages in
// page-tree order. Without a resolvable catalog only `catalog_id` is filled. Fails on a
// reference chain or a /Parent chain beyond max_reference_depth, and on the errors of the
// walks it starts. Embedded PDF files are judged by `validate_embedded_pdf`; without one they are
// not judged at all.
Result<DocumentFeatureSummary, PdfError> inspect(
    const pdf::ParsedDocument& document, std::span<const PageEntry> pages,
    const SafetyLimits& limits, FeatureDemand demand,
    const EmbeddedPdfValidator& validate_embedded_pdf = {});

}  // namespace document_features
}  // namespace karvel
