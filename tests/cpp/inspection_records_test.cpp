// Every summary record the inspectors hand to the engine, and the document model beside them,
// field by field: each table names the
// fields in declared order with their exact types, so a field that goes missing, is renamed or
// changes type fails to compile, and the layout check fails when the table and the record
// differ in any other way (an extra field, another order). Records are default-initialised over
// poisoned memory, so a field without its default initialiser shows up as not default.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/content/graphics.hpp"
#include "karvel/content/icc_based.hpp"
#include "karvel/content/xobject.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/raw_stream_location.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/document/unicode_names.hpp"
#include "karvel/engine/report.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/fonts/font_embedding.hpp"
#include "karvel/interactive/actions.hpp"
#include "karvel/interactive/annotations.hpp"
#include "karvel/interactive/forms.hpp"
#include "karvel/structure/document_features.hpp"
#include "karvel/xmp/metadata.hpp"

namespace karvel {
namespace {

using Findings = std::vector<RuleFailure>;
using Text = std::optional<std::string>;
using Bytes = std::vector<std::uint8_t>;
using content_support::ExtGStateUse;
using content_support::FontTextRun;
using content_support::FontUse;
using content_support::FormXObjectUse;
using content_support::SelectedColorSpace;
using content_support::XObjectUse;
using Jpeg2000Failures = std::array<Findings, 5>;
using XObjectMap = std::map<ResourceKey, XObjectUse>;
using FormXObjectMap = std::map<PdfObjectId, FormXObjectUse>;
using TextMap = std::map<std::string, std::string>;
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;
using Ids = std::vector<PdfObjectId>;
using OptionalBytes = std::optional<Bytes>;
using OptionalPosition = std::optional<std::uint64_t>;
using RawStreamLocations = std::map<PdfObjectId, RawStreamLocation>;
using Texts = std::vector<std::string>;
using TestNumbers = std::set<std::uint8_t>;
using InfoValues = std::map<std::string, std::string, std::less<>>;

struct Field {
    std::string_view name;
    std::size_t offset;
    std::size_t size;
    std::size_t align;
    bool is_default;
};

using FieldTable = std::vector<Field>;

FieldTable fields_of(const ContentExecutionSummary&);
FieldTable fields_of(const GraphicsSummary&);
FieldTable fields_of(const XObjectSummary&);
FieldTable fields_of(const IccBasedSummary&);
FieldTable fields_of(const FontEmbeddingSummary&);
FieldTable fields_of(const AnnotationSummary&);
FieldTable fields_of(const FormSummary&);
FieldTable fields_of(const ActionSummary&);
FieldTable fields_of(const DocumentFeatureSummary&);
FieldTable fields_of(const HeaderSummary&);
FieldTable fields_of(const ObjectLimitsSummary&);
FieldTable fields_of(const StreamSafetySummary&);
FieldTable fields_of(const UnicodeNameSummary&);
FieldTable fields_of(const XmpMetadata&);
FieldTable fields_of(const DocumentMetadata&);
FieldTable fields_of(const CatalogMetadataStream&);
FieldTable fields_of(const OutputIntentsSummary&);
FieldTable fields_of(const FontSummary&);
FieldTable fields_of(const OutputIntentSummary&);
FieldTable fields_of(const PdfDocument&);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The default of every field kind: empty, false, absent, zero. A summary is at its default when
// every field of its own table is.
template <class T>
bool is_default_value(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        // By its byte: a poisoned bool is neither true nor false.
        unsigned char byte = 0;
        std::memcpy(&byte, &value, 1);
        return byte == 0;
    } else if constexpr (std::is_arithmetic_v<T>) {
        return value == 0;
    } else if constexpr (is_optional<T>::value) {
        return !value.has_value();
    } else if constexpr (std::is_same_v<T, PdfObjectId>) {
        return value == PdfObjectId{};
    } else if constexpr (std::is_same_v<T, pdf::ParsedDocument>) {
        return value.objects().empty() && value.trailer().empty() && value.version().empty();
    } else if constexpr (std::is_same_v<T, RawScanIndex>) {
        return value.revisions.empty() && value.objects.empty() &&
               value.streams.locations.empty() && value.object_header_count == 0 &&
               value.keyword_positions.endobj.empty() && value.keyword_positions.endstream.empty();
    } else if constexpr (std::is_same_v<T, pdf::PdfObject>) {
        return value.is_null();
    } else if constexpr (std::is_same_v<T, ResourceKey>) {
        return true;  // a key has no default; every use is made with one
    } else if constexpr (std::is_same_v<T, Jpeg2000Failures>) {
        for (const auto& list : value) {
            if (!list.empty()) return false;
        }
        return true;
    } else if constexpr (requires { fields_of(value); }) {
        for (const Field& field : fields_of(value)) {
            if (!field.is_default) return false;
        }
        return true;
    } else {
        return value.empty();
    }
}

// `T` is given, not deduced: the member must have exactly this type.
template <class T, class R>
Field field(const R& record, std::string_view name, T R::*member) {
    const T& value = record.*member;
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&value) -
                                                 reinterpret_cast<const char*>(&record));
    return {name, offset, sizeof(T), alignof(T), is_default_value(value)};
}

#define FIELD(Type, name) field<Type>(record, #name, &Record::name)

FieldTable fields_of(const ContentExecutionSummary& record) {
    using Record = ContentExecutionSummary;
    return {
        FIELD(std::size_t, decoded_content_bytes),
        FIELD(std::vector<SelectedColorSpace>, selected_color_spaces),
        FIELD(XObjectMap, xobjects),
        FIELD(bool, has_annotations),
        FIELD(bool, has_widget_annotations),
        FIELD(bool, has_page_or_annotation_actions),
        FIELD(FormXObjectMap, form_xobjects),
        FIELD(std::vector<ExtGStateUse>, extgstates),
        FIELD(std::vector<FontUse>, fonts),
        FIELD(Findings, excessive_graphics_state_nesting),
        FIELD(TextMap, invalid_rendering_intents),
        FIELD(TextMap, undefined_operators),
        FIELD(Text, inline_image_lzw_context),
        FIELD(Text, inline_image_invalid_filter_context),
        FIELD(Text, inline_image_interpolate_context),
        FIELD(bool, has_odd_hex_string),
        FIELD(bool, has_non_hex_character),
        FIELD(Findings, out_of_range_integers),
        FIELD(Findings, out_of_range_reals),
        FIELD(Findings, underflow_reals_pdfa_2),
        FIELD(Findings, overlong_names),
        FIELD(Findings, overlong_strings),
        FIELD(Findings, overlong_strings_pdfa_2),
        FIELD(Findings, language_failures),
        FIELD(Findings, language_failures_pdfa23),
        FIELD(Findings, language_failures_pdfua1),
        FIELD(Findings, text_language_failures),
        FIELD(Findings, span_actual_text_language_failures),
        FIELD(Findings, span_alt_text_language_failures),
        FIELD(Findings, span_expansion_text_language_failures),
        FIELD(Findings, artifacts_inside_tagged_content),
        FIELD(Findings, tagged_content_inside_artifacts),
        FIELD(Findings, untagged_content),
        FIELD(bool, uses_default_gray),
        FIELD(Findings, inherited_resources),
        FIELD(Findings, icc_cmyk_overprint),
        FIELD(std::set<std::uint32_t>, pages_with_transparency),
    };
}

FieldTable fields_of(const GraphicsSummary& record) {
    using Record = GraphicsSummary;
    return {
        FIELD(Findings, transfer_functions),
        FIELD(Findings, transfer_functions_2),
        FIELD(Findings, rendering_intents),
        FIELD(Findings, extgstate_soft_masks),
        FIELD(Findings, xobject_soft_masks),
        FIELD(Findings, transparency_groups),
        FIELD(Findings, transparency_groups_missing_cs),
        FIELD(Findings, pages_with_transparency_missing_cs),
        FIELD(Findings, blend_modes),
        FIELD(Findings, blend_modes_pdfa2),
        FIELD(Findings, stroke_alpha),
        FIELD(Findings, fill_alpha),
        FIELD(Findings, extgstate_htp),
        FIELD(Findings, halftone_types),
        FIELD(Findings, halftone_names),
        FIELD(Findings, halftone_transfer_functions),
    };
}

FieldTable fields_of(const XObjectSummary& record) {
    using Record = XObjectSummary;
    return {
        FIELD(Findings, image_alternates),
        FIELD(Findings, image_opi),
        FIELD(Findings, image_interpolate),
        FIELD(Findings, image_bits_per_component),
        FIELD(Findings, image_bits_per_component_pdfa2),
        FIELD(Jpeg2000Failures, jpeg2000_failures),
        FIELD(Findings, mask_bits_per_component),
        FIELD(Findings, form_opi),
        FIELD(Findings, form_postscript),
        FIELD(Findings, form_reference),
        FIELD(Findings, postscript_xobject),
    };
}

FieldTable fields_of(const IccBasedSummary& record) {
    using Record = IccBasedSummary;
    return {
        FIELD(Findings, failures),
        FIELD(Findings, failures_pdfa2),
        FIELD(Findings, component_failures),
        FIELD(Text, device_gray_context),
        FIELD(Text, device_rgb_context),
        FIELD(Text, device_cmyk_context),
        FIELD(Findings, invalid_devicen_components),
        FIELD(Findings, invalid_devicen_components_pdfa2),
        FIELD(Findings, invalid_devicen_colorants),
        FIELD(Findings, inconsistent_separations),
    };
}

FieldTable fields_of(const FontEmbeddingSummary& record) {
    using Record = FontEmbeddingSummary;
    return {
        FIELD(Findings, failures),
        FIELD(Findings, invalid_types),
        FIELD(Findings, invalid_subtypes),
        FIELD(Findings, invalid_base_fonts),
        FIELD(Findings, invalid_first_chars),
        FIELD(Findings, invalid_last_chars),
        FIELD(Findings, invalid_widths),
        FIELD(Findings, invalid_font_file_subtypes),
        FIELD(Findings, invalid_font_file_subtypes_pdfa2),
        FIELD(Findings, incompatible_type0_system_info),
        FIELD(Findings, incompatible_type0_system_info_pdfa2),
        FIELD(Findings, incompatible_type0_system_info_pdfua1),
        FIELD(Findings, invalid_cid_to_gid_maps),
        FIELD(Findings, invalid_cid_to_gid_maps_pdfa2),
        FIELD(Findings, unembedded_cmaps),
        FIELD(Findings, unembedded_predefined_cmaps),
        FIELD(Findings, invalid_cmap_wmodes),
        FIELD(Findings, invalid_cmap_cids),
        FIELD(Findings, invalid_cmap_references),
        FIELD(Findings, oversized_cmap_cids),
        FIELD(Findings, invalid_type1_subset_charsets),
        FIELD(Findings, invalid_type1_charsets_pdfua1),
        FIELD(Findings, invalid_cid_subset_cidsets),
        FIELD(Findings, invalid_cid_subset_cidsets_pdfua1),
        FIELD(Findings, missing_cid_subset_cidsets),
        FIELD(Findings, invalid_nonsymbolic_truetype_encodings),
        FIELD(Findings, invalid_nonsymbolic_truetype_encodings_pdfa2),
        FIELD(Findings, invalid_nonsymbolic_truetype_encodings_pdfua1),
        FIELD(Findings, invalid_nonsymbolic_truetype_cmaps),
        FIELD(Findings, invalid_symbolic_truetype_encodings),
        FIELD(Findings, invalid_symbolic_truetype_cmaps),
        FIELD(Findings, invalid_symbolic_truetype_cmaps_pdfa2),
        FIELD(Findings, invalid_unicode_mappings),
        FIELD(Findings, unicode_mapping_type3_exemptions),
        FIELD(Findings, invalid_unicode_values),
        FIELD(Findings, invalid_unicode_values_pdfua1),
        FIELD(Findings, unicode_pua_without_actual_text),
        FIELD(Findings, notdef_glyphs),
        FIELD(Findings, notdef_glyphs_pdfua1),
        FIELD(Findings, missing_truetype_glyphs),
        FIELD(Findings, missing_type1_glyphs),
        FIELD(Findings, inconsistent_truetype_widths),
        FIELD(Findings, excessive_graphics_state_nesting),
    };
}

FieldTable fields_of(const AnnotationSummary& record) {
    using Record = AnnotationSummary;
    return {
        FIELD(Findings, pages_missing_tabs),
        FIELD(Findings, invalid_subtypes),
        FIELD(Findings, invalid_subtypes_pdfa2),
        FIELD(Findings, invalid_opacities),
        FIELD(Findings, invalid_flags),
        FIELD(Findings, invalid_flags_pdfa2),
        FIELD(Findings, missing_flags_pdfa2),
        FIELD(Findings, missing_appearances_pdfa2),
        FIELD(Findings, color_uses),
        FIELD(Findings, invalid_appearance_entries),
        FIELD(Findings, invalid_button_appearances),
        FIELD(Findings, invalid_other_appearances),
        FIELD(Findings, annotations_not_nested_in_annot),
        FIELD(Findings, links_not_nested_in_link),
        FIELD(Findings, links_missing_contents),
        FIELD(Findings, annotations_missing_contents_or_alt),
        FIELD(Findings, trapnet_annotations),
        FIELD(Findings, printer_mark_annotations),
        FIELD(Findings, contents_language_failures),
    };
}

FieldTable fields_of(const FormSummary& record) {
    using Record = FormSummary;
    return {
        FIELD(Findings, invalid_need_appearances),
        FIELD(Findings, widgets_without_appearances),
        FIELD(Findings, widgets_missing_tu_or_alt),
        FIELD(Findings, widgets_not_nested_in_form),
        FIELD(Findings, tu_language_failures),
        FIELD(Findings, dynamic_xfa_forms),
    };
}

FieldTable fields_of(const ActionSummary& record) {
    using Record = ActionSummary;
    return {
        FIELD(Findings, invalid_action_types),
        FIELD(Findings, invalid_action_types_pdfa2),
        FIELD(Findings, invalid_named_actions),
        FIELD(Findings, widgets_with_actions),
        FIELD(Findings, widgets_with_additional_actions),
        FIELD(Findings, fields_with_additional_actions),
        FIELD(Findings, catalog_with_additional_actions),
        FIELD(Findings, pages_with_additional_actions),
        FIELD(Findings, outline_entries),
        FIELD(Findings, file_specs_with_embedded_files),
        FIELD(Findings, file_specs_missing_f_or_uf),
        FIELD(Findings, file_specs_missing_or_empty_f_or_uf),
        FIELD(Findings, media_clips_missing_ct),
        FIELD(Findings, media_clips_missing_alt),
    };
}

FieldTable fields_of(const DocumentFeatureSummary& record) {
    using Record = DocumentFeatureSummary;
    using Id = std::optional<PdfObjectId>;
    using Flag = std::optional<bool>;
    return {
        FIELD(Id, catalog_id),
        FIELD(bool, catalog_contains_lang),
        FIELD(bool, catalog_has_acro_form),
        FIELD(bool, catalog_has_action_candidates),
        FIELD(Id, mark_info_object_id),
        FIELD(bool, mark_info_is_dictionary),
        FIELD(Flag, marked),
        FIELD(Flag, suspects),
        FIELD(Id, viewer_preferences_object_id),
        FIELD(bool, viewer_preferences_is_dictionary),
        FIELD(Flag, display_doc_title),
        FIELD(bool, contains_embedded_files_name),
        FIELD(bool, contains_optional_content),
        FIELD(Findings, file_specs_with_embedded_files),
        FIELD(Id, struct_tree_root_object_id),
        FIELD(bool, struct_tree_root_present),
        FIELD(bool, struct_tree_root_valid),
        FIELD(bool, struct_tree_role_map_has_cycle),
        FIELD(bool, struct_tree_has_unmapped_type),
        FIELD(bool, struct_tree_role_map_has_standard_remap),
        FIELD(Findings, structure_elements_missing_parent),
        FIELD(Findings, form_elements_without_role_with_invalid_children),
        FIELD(Findings, toci_elements_not_contained_in_toc),
        FIELD(Findings, tr_elements_not_contained_in_table_section),
        FIELD(Findings, li_elements_not_contained_in_list),
        FIELD(Findings, lbody_elements_not_contained_in_li),
        FIELD(Findings, thead_elements_not_contained_in_table),
        FIELD(Findings, tbody_elements_not_contained_in_table),
        FIELD(Findings, tfoot_elements_not_contained_in_table),
        FIELD(Findings, th_elements_not_contained_in_tr),
        FIELD(Findings, td_elements_not_contained_in_tr),
        FIELD(Findings, tr_elements_with_invalid_children),
        FIELD(Findings, toc_elements_with_invalid_children),
        FIELD(Findings, toc_elements_with_caption_not_first),
        FIELD(Findings, list_elements_with_caption_not_first),
        FIELD(Findings, list_elements_with_invalid_children),
        FIELD(Findings, list_items_with_invalid_children),
        FIELD(Findings, table_elements_with_invalid_children),
        FIELD(Findings, thead_elements_with_invalid_children),
        FIELD(Findings, tbody_elements_with_invalid_children),
        FIELD(Findings, tfoot_elements_with_invalid_children),
        FIELD(Findings, table_elements_with_multiple_captions),
        FIELD(Findings, table_elements_with_caption_not_first_or_last),
        FIELD(Findings, table_elements_with_multiple_theads),
        FIELD(Findings, table_elements_with_multiple_tfoots),
        FIELD(Findings, table_elements_with_tfoot_without_tbody),
        FIELD(Findings, table_elements_with_thead_without_tbody),
        FIELD(Findings, table_elements_with_unequal_column_row_spans),
        FIELD(Findings, table_elements_with_unequal_row_column_spans),
        FIELD(Findings, table_cells_with_intersections),
        FIELD(Findings, table_cells_with_undetermined_headers),
        FIELD(Findings, table_cells_with_undefined_headers),
        FIELD(Findings, figure_elements_missing_alternative_text),
        FIELD(Findings, formula_elements_missing_alternative_text),
        FIELD(Findings, note_elements_missing_id),
        FIELD(Findings, note_elements_with_duplicate_id),
        FIELD(Findings, heading_elements_with_invalid_nesting),
        FIELD(Findings, structure_elements_with_multiple_h_children),
        FIELD(Findings, heading_elements_with_h_in_presence_of_hn),
        FIELD(Findings, actual_text_language_failures),
        FIELD(Findings, alt_text_language_failures),
        FIELD(Findings, expansion_text_language_failures),
        FIELD(TaggedTextLanguage, tagged_text_language),
        FIELD(Findings, language_failures),
        FIELD(Findings, language_failures_pdfa23),
        FIELD(Findings, language_failures_pdfua1),
        FIELD(Findings, invalid_unicode_structure_types),
        FIELD(Findings, invalid_page_boundaries),
        FIELD(Findings, pages_with_pres_steps),
        FIELD(Findings, catalog_with_requirements),
        FIELD(Findings, catalog_with_alternate_presentations),
        FIELD(Findings, catalog_with_needs_rendering),
        FIELD(Findings, permissions_with_invalid_keys),
        FIELD(Findings, signature_refs_with_digest_keys),
        FIELD(Findings, acro_forms_with_xfa),
        FIELD(Findings, embedded_files_with_invalid_mime),
        FIELD(Findings, embedded_files_not_pdfa),
        FIELD(Findings, file_specs_missing_f_or_uf),
        FIELD(Findings, file_specs_missing_or_empty_f_or_uf),
        FIELD(Findings, file_specs_missing_af_relationship),
        FIELD(Findings, file_specs_not_associated),
        FIELD(Findings, optional_content_missing_names),
        FIELD(Findings, optional_content_duplicate_names),
        FIELD(Findings, optional_content_invalid_orders),
        FIELD(Findings, optional_content_as_entries),
    };
}

FieldTable fields_of(const HeaderSummary& record) {
    using Record = HeaderSummary;
    return {
        FIELD(std::uint64_t, offset),
        FIELD(bool, has_valid_header),
        FIELD(bool, has_valid_pdfa23_header),
        FIELD(bool, has_binary_comment),
        FIELD(bool, has_post_eof_data),
        FIELD(bool, is_linearized),
        FIELD(bool, has_first_linearized_trailer_id),
        FIELD(OptionalBytes, first_linearized_trailer_id),
        FIELD(OptionalBytes, last_trailer_id),
    };
}

FieldTable fields_of(const ObjectLimitsSummary& record) {
    using Record = ObjectLimitsSummary;
    return {
        FIELD(Ids, out_of_range_integers),
        FIELD(Ids, out_of_range_reals),
        FIELD(Ids, out_of_range_reals_pdfa_2),
        FIELD(Ids, underflow_reals_pdfa_2),
        FIELD(Ids, overlong_strings),
        FIELD(Ids, overlong_strings_pdfa_2),
        FIELD(Ids, overlong_names),
        FIELD(Ids, oversized_arrays),
        FIELD(Ids, oversized_dictionaries),
        FIELD(bool, too_many_indirect_objects),
    };
}

FieldTable fields_of(const SyntaxSummary& record) {
    using Record = SyntaxSummary;
    return {
        FIELD(HeaderSummary, header),
        FIELD(ObjectLimitsSummary, object_limits),
        FIELD(RawStreamLocations, raw_stream_locations),
        FIELD(bool, has_odd_hex_string),
        FIELD(bool, has_non_hex_character),
        FIELD(bool, has_invalid_xref_subsection_spacing),
        FIELD(bool, has_invalid_xref_eol),
        FIELD(bool, has_invalid_indirect_object_syntax),
    };
}

FieldTable fields_of(const RawStreamLocation& record) {
    using Record = RawStreamLocation;
    return {
        FIELD(std::uint64_t, data_start),
        FIELD(OptionalPosition, endstream),
        FIELD(OptionalPosition, declared_length),
    };
}

FieldTable fields_of(const StreamFailure& record) {
    using Record = StreamFailure;
    return {
        FIELD(PdfObjectId, object_id),
        FIELD(std::vector<std::string_view>, keys),
    };
}

FieldTable fields_of(const StreamSafetySummary& record) {
    using Record = StreamSafetySummary;
    return {
        FIELD(std::vector<StreamFailure>, external_stream_entries),
        FIELD(Ids, lzw_filters),
        FIELD(Ids, invalid_filters_pdfa2),
        FIELD(Ids, xref_streams),
        FIELD(bool, has_xref_stream),
        FIELD(Ids, invalid_lengths),
        FIELD(Ids, invalid_eol_markers),
        FIELD(bool, has_odd_hex_string),
        FIELD(bool, has_non_hex_character),
        FIELD(bool, has_invalid_xref_subsection_spacing),
        FIELD(bool, has_invalid_xref_eol),
        FIELD(bool, has_invalid_indirect_object_syntax),
        FIELD(Ids, invalid_signature_byte_ranges),
        FIELD(Ids, invalid_signature_certificates),
        FIELD(Ids, invalid_signature_signer_counts),
    };
}

FieldTable fields_of(const UnicodeNameSummary& record) {
    using Record = UnicodeNameSummary;
    return {FIELD(Findings, failures)};
}

FieldTable fields_of(const InspectionSummary& record) {
    using Record = InspectionSummary;
    return {
        FIELD(HeaderSummary, header),
        FIELD(ContentExecutionSummary, content),
        FIELD(FontEmbeddingSummary, font_embedding),
        FIELD(IccBasedSummary, icc_based),
        FIELD(XObjectSummary, xobjects),
        FIELD(GraphicsSummary, graphics),
        FIELD(AnnotationSummary, annotations),
        FIELD(ActionSummary, actions),
        FIELD(FormSummary, forms),
        FIELD(DocumentFeatureSummary, document_features),
        FIELD(ObjectLimitsSummary, object_limits),
        FIELD(StreamSafetySummary, stream_safety),
        FIELD(UnicodeNameSummary, unicode_names),
    };
}

FieldTable fields_of(const FontTextRun& record) {
    using Record = FontTextRun;
    return {
        FIELD(Bytes, shown_bytes),
        FIELD(bool, actual_text_present),
        FIELD(std::optional<PdfObjectId>, page_object_id),
        FIELD(std::optional<std::int64_t>, marked_content_id),
    };
}

FieldTable fields_of(const FontUse& record) {
    using Record = FontUse;
    return {
        FIELD(ResourceKey, key),
        FIELD(pdf::PdfObject, object),
        FIELD(std::string, description),
        FIELD(std::int64_t, rendering_mode),
        FIELD(Bytes, shown_bytes),
        FIELD(std::vector<FontTextRun>, text_runs),
    };
}

FieldTable fields_of(const XObjectUse& record) {
    using Record = XObjectUse;
    return {
        FIELD(ResourceKey, key),
        FIELD(bool, painted),
        FIELD(bool, alternate),
        FIELD(bool, explicit_mask),
        FIELD(bool, soft_mask),
        FIELD(bool, appearance),
        FIELD(std::size_t, occurrences),
    };
}

FieldTable fields_of(const FormXObjectUse& record) {
    using Record = FormXObjectUse;
    return {
        FIELD(bool, contains_mcid),
        FIELD(std::size_t, references),
    };
}

FieldTable fields_of(const ExtGStateUse& record) {
    using Record = ExtGStateUse;
    return {FIELD(ResourceKey, key), FIELD(pdf::PdfDictionary, dictionary)};
}

FieldTable fields_of(const SelectedColorSpace& record) {
    using Record = SelectedColorSpace;
    return {FIELD(std::string, context)};
}

FieldTable fields_of(const RuleFailure& record) {
    using Record = RuleFailure;
    return {
        FIELD(std::optional<PdfObjectId>, object_id),
        FIELD(std::string, description),
    };
}

FieldTable fields_of(const XmpMetadata& record) {
    using Record = XmpMetadata;
    return {
        FIELD(Text, pdfa_part),
        FIELD(Text, pdfa_conformance),
        FIELD(bool, pdfa_identification_present),
        FIELD(Texts, pdfa_parts),
        FIELD(Texts, pdfa_conformances),
        FIELD(bool, pdfua_identification_present),
        FIELD(Texts, pdfua_parts),
        FIELD(bool, dc_title_present),
        FIELD(Texts, title_x_default),
        FIELD(Texts, creators),
        FIELD(std::uint64_t, creator_container_count),
        FIELD(Texts, description_x_default),
        FIELD(Texts, keywords),
        FIELD(Texts, creator_tools),
        FIELD(Texts, producers),
        FIELD(Texts, create_dates),
        FIELD(Texts, modify_dates),
        FIELD(bool, packet_header_has_bytes),
        FIELD(bool, packet_header_has_encoding),
        FIELD(bool, actual_encoding_is_utf8),
        FIELD(TestNumbers, extension_schema_failed_tests),
        FIELD(XmpKeySet, invalid_predefined_xmp_properties),
        FIELD(XmpKeySet, invalid_predefined_xmp_value_types),
        FIELD(XmpKeySet, undefined_extension_xmp_properties),
        FIELD(XmpKeySet, invalid_extension_xmp_value_types),
        FIELD(TestNumbers, identification_prefix_failed_tests),
        FIELD(TestNumbers, pdfua_identification_prefix_failed_tests),
        FIELD(bool, lang_alt_without_x_default),
    };
}

FieldTable fields_of(const DocumentMetadata& record) {
    using Record = DocumentMetadata;
    return {FIELD(InfoValues, values)};
}

FieldTable fields_of(const CatalogMetadataStream& record) {
    using Record = CatalogMetadataStream;
    return {
        FIELD(bool, present),
        FIELD(bool, is_stream),
        FIELD(bool, type_is_metadata),
        FIELD(bool, subtype_is_xml),
        FIELD(bool, has_filter),
    };
}

FieldTable fields_of(const OutputIntentSummary& record) {
    using Record = OutputIntentSummary;
    return {
        FIELD(std::optional<PdfObjectId>, object_id),
        FIELD(bool, is_dictionary_based),
        FIELD(bool, subtype_present),
        FIELD(Text, subtype),
        FIELD(bool, dest_output_profile_present),
        FIELD(bool, dest_output_profile_ref_present),
        FIELD(std::optional<PdfObjectId>, dest_output_profile_id),
        FIELD(bool, dest_output_profile_is_stream),
        FIELD(std::optional<IccHeader>, dest_output_profile_header),
        FIELD(Text, dest_output_profile_decode_error),
    };
}

FieldTable fields_of(const OutputIntentsSummary& record) {
    using Record = OutputIntentsSummary;
    return {
        FIELD(bool, present),
        FIELD(bool, is_array),
        FIELD(std::vector<OutputIntentSummary>, entries),
    };
}

FieldTable fields_of(const FontSummary& record) {
    using Record = FontSummary;
    return {
        FIELD(std::uint64_t, total),
        FIELD(std::uint64_t, embedded),
    };
}

FieldTable fields_of(const PdfDocument& record) {
    using Record = PdfDocument;
    using Id = std::optional<PdfObjectId>;
    return {
        FIELD(std::string, version),
        FIELD(bool, encrypted),
        FIELD(std::optional<std::uint64_t>, encryption_permissions),
        FIELD(Id, encryption_dictionary_object),
        FIELD(bool, encrypted_content_unavailable),
        FIELD(Id, catalog_reference),
        FIELD(bool, catalog_present),
        FIELD(std::size_t, page_count),
        FIELD(Texts, trailer_keys),
        FIELD(std::optional<std::vector<Bytes>>, trailer_id),
        FIELD(DocumentMetadata, info),
        FIELD(Id, info_object),
        FIELD(std::optional<XmpMetadata>, xmp),
        FIELD(Id, xmp_object),
        FIELD(Text, xmp_parse_error),
        FIELD(CatalogMetadataStream, catalog_metadata),
        FIELD(OutputIntentsSummary, output_intents_summary),
        FIELD(FontSummary, fonts),
        FIELD(std::size_t, object_count),
    };
}

FieldTable fields_of(const ValidationPreparation& record) {
    using Record = ValidationPreparation;
    return {
        FIELD(pdf::ParsedDocument, document),
        FIELD(std::optional<std::vector<PageEntry>>, pages),
        FIELD(PdfDocument, normalized),
        FIELD(RawScanIndex, raw_scan),
    };
}

#undef FIELD

constexpr std::size_t align_up(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The table covers the record exactly, in declared order, when each field sits right where the
// previous one ends (up to alignment) and the record ends with the last one.
template <class Record>
void expect_table_covers(const FieldTable& table) {
    std::size_t end = 0;
    for (const Field& field : table) {
        EXPECT_EQ(field.offset, align_up(end, field.align))
            << field.name << " is not where the table puts it: a field is missing, extra or "
                             "out of order before it";
        end = field.offset + field.size;
    }
    EXPECT_EQ(align_up(end, alignof(Record)), sizeof(Record))
        << "the record has fields after " << (table.empty() ? "" : table.back().name);
}

// Default-initialises the record over poisoned bytes, so that only member initialisers decide
// what each field holds.
template <class Record, class... Args>
void expect_defaults(Args&&... args) {
    alignas(Record) unsigned char storage[sizeof(Record)];
    std::memset(storage, 0xA5, sizeof storage);
    Record* record = nullptr;
    if constexpr (sizeof...(Args) == 0) {
        record = ::new (static_cast<void*>(storage)) Record;
    } else {
        // The leading fields given, the rest from their member initialisers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
        record = ::new (static_cast<void*>(storage)) Record{std::forward<Args>(args)...};
#pragma GCC diagnostic pop
    }
    const FieldTable table = fields_of(*record);
    expect_table_covers<Record>(table);
    for (const Field& field : table) {
        EXPECT_TRUE(field.is_default) << field.name << " is not at its default";
    }
    std::destroy_at(record);
}

TEST(InspectionRecords, ContentExecutionSummary) { expect_defaults<ContentExecutionSummary>(); }
TEST(InspectionRecords, GraphicsSummary) { expect_defaults<GraphicsSummary>(); }
TEST(InspectionRecords, XObjectSummary) { expect_defaults<XObjectSummary>(); }
TEST(InspectionRecords, IccBasedSummary) { expect_defaults<IccBasedSummary>(); }
TEST(InspectionRecords, FontEmbeddingSummary) { expect_defaults<FontEmbeddingSummary>(); }
TEST(InspectionRecords, AnnotationSummary) { expect_defaults<AnnotationSummary>(); }
TEST(InspectionRecords, FormSummary) { expect_defaults<FormSummary>(); }
TEST(InspectionRecords, ActionSummary) { expect_defaults<ActionSummary>(); }
TEST(InspectionRecords, DocumentFeatureSummary) { expect_defaults<DocumentFeatureSummary>(); }
TEST(InspectionRecords, HeaderSummary) { expect_defaults<HeaderSummary>(); }
TEST(InspectionRecords, ObjectLimitsSummary) { expect_defaults<ObjectLimitsSummary>(); }
TEST(InspectionRecords, SyntaxSummary) { expect_defaults<SyntaxSummary>(); }
TEST(InspectionRecords, StreamSafetySummary) { expect_defaults<StreamSafetySummary>(); }
TEST(InspectionRecords, UnicodeNameSummary) { expect_defaults<UnicodeNameSummary>(); }
TEST(InspectionRecords, InspectionSummary) { expect_defaults<InspectionSummary>(); }

TEST(InspectionRecords, UseRecords) {
    expect_defaults<FontTextRun>();
    expect_defaults<FormXObjectUse>();
    expect_defaults<RuleFailure>();
    expect_defaults<FontUse>(ResourceKey::direct("page 1/Font"));
    expect_defaults<XObjectUse>(ResourceKey::indirect({7, 0}));
    expect_defaults<ExtGStateUse>(ResourceKey::direct("page 1/ExtGState"));
    expect_defaults<SelectedColorSpace>();
    expect_defaults<RawStreamLocation>();
    expect_defaults<StreamFailure>();
}

TEST(DocumentModelRecords, Defaults) {
    expect_defaults<XmpMetadata>();
    expect_defaults<DocumentMetadata>();
    expect_defaults<CatalogMetadataStream>();
    expect_defaults<OutputIntentSummary>();
    expect_defaults<OutputIntentsSummary>();
    expect_defaults<FontSummary>();
    expect_defaults<PdfDocument>();
    expect_defaults<ValidationPreparation>();
}

// A metadata stream is valid with the right type, whatever its filter.
TEST(DocumentModelRecords, ValidMetadataStream) {
    const CatalogMetadataStream valid{true, true, true, true, false};
    EXPECT_TRUE(valid.is_valid());
    CatalogMetadataStream filtered = valid;
    filtered.has_filter = true;
    EXPECT_TRUE(filtered.is_valid());
    for (bool CatalogMetadataStream::*fact :
         {&CatalogMetadataStream::present, &CatalogMetadataStream::is_stream,
          &CatalogMetadataStream::type_is_metadata, &CatalogMetadataStream::subtype_is_xml}) {
        CatalogMetadataStream missing = valid;
        missing.*fact = false;
        EXPECT_FALSE(missing.is_valid());
    }
}

// The list counts the inspectors promise, so that a table and its record cannot both lose a
// field unnoticed.
TEST(InspectionRecords, ListCounts) {
    const std::pair<const char*, std::size_t> counts[] = {
        {"GraphicsSummary", fields_of(GraphicsSummary{}).size()},
        {"FontEmbeddingSummary", fields_of(FontEmbeddingSummary{}).size()},
        {"AnnotationSummary", fields_of(AnnotationSummary{}).size()},
        {"FormSummary", fields_of(FormSummary{}).size()},
        {"ActionSummary", fields_of(ActionSummary{}).size()},
    };
    const std::size_t expected[] = {16, 43, 19, 6, 14};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        EXPECT_EQ(counts[i].second, expected[i]) << counts[i].first;
    }
}

}  // namespace
}  // namespace karvel
