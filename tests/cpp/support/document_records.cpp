/*
 * Builds the records of a document that passes every rule of a profile, then lets a test change
 * one part of them and run the rules. sound_header, conforming_document and
 * sound_document_features each return a fresh value. evaluate_changed puts them into one
 * InspectionSummary and one PdfDocument, applies the caller's change to both, and only then calls
 * collect_validation_failures. Because every call rebuilds all of them, a change made in one test
 * never reaches another.
 */
#include "document_records.hpp"

#include <string>

namespace karvel::test {

HeaderSummary sound_header() {
    HeaderSummary header;
    header.has_valid_header = true;
    header.has_valid_pdfa23_header = true;
    header.has_binary_comment = true;
    // These bytes match both trailer ID entries that conforming_document sets.
    header.last_trailer_id = std::vector<std::uint8_t>{0x1f, 0x8b, 0x42};
    return header;
}

PdfDocument conforming_document(ValidationProfile profile) {
    PdfDocument document;
    document.version = "1.4";
    document.catalog_reference = PdfObjectId{1, 0};
    document.catalog_present = true;
    document.page_count = 1;
    document.trailer_keys = {"ID", "Root", "Size"};
    const std::vector<std::uint8_t> id = {0x1f, 0x8b, 0x42};
    // Both entries of the trailer ID hold the same bytes.
    document.trailer_id = std::vector<std::vector<std::uint8_t>>{id, id};
    document.xmp_object = PdfObjectId{5, 0};
    document.catalog_metadata = {.present = true,
                                 .is_stream = true,
                                 .type_is_metadata = true,
                                 .subtype_is_xml = true,
                                 .has_filter = false};

    XmpMetadata xmp;
    xmp.dc_title_present = true;
    xmp.title_x_default = {"Minimal"};
    xmp.actual_encoding_is_utf8 = true;
    if (const auto part = profile.pdfa_part()) {
        // Turns the lower-case conformance letter into upper case: for 'b', 'b' - 'a' + 'A' gives
        // 'B'. The dereference requires that a profile with a PDF/A part also has a conformance.
        const char level = static_cast<char>(*profile.pdfa_conformance() - 'a' + 'A');
        xmp.pdfa_identification_present = true;
        xmp.pdfa_parts = {std::to_string(*part)};
        xmp.pdfa_conformances = {std::string(1, level)};
        xmp.pdfa_part = xmp.pdfa_parts.front();
        xmp.pdfa_conformance = xmp.pdfa_conformances.front();
    } else {
        // A profile without a PDF/A part is declared as PDF/UA part 1.
        xmp.pdfua_identification_present = true;
        xmp.pdfua_parts = {"1"};
    }
    document.xmp = std::move(xmp);
    document.object_count = 6;
    return document;
}

DocumentFeatureSummary sound_document_features() {
    DocumentFeatureSummary features;
    features.catalog_id = PdfObjectId{1, 0};
    features.mark_info_is_dictionary = true;
    features.marked = true;
    features.struct_tree_root_present = true;
    features.struct_tree_root_valid = true;
    features.viewer_preferences_is_dictionary = true;
    features.display_doc_title = true;
    return features;
}

ValidationFailures evaluate_changed(
    ValidationProfile profile,
    const std::function<void(InspectionSummary&, PdfDocument&)>& change) {
    PdfDocument document = conforming_document(profile);
    InspectionSummary summary;
    summary.header = sound_header();
    summary.document_features = sound_document_features();
    // The change runs after every default is set, so it can override any of them.
    change(summary, document);
    return collect_validation_failures(document, summary, profile, ValidationMode::Exhaustive,
                                       std::nullopt);
}

}  // namespace karvel::test
