// The normalised document model: every document-level fact that the rules and the report read,
// extracted once after loading; and the preparation that loading hands to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/document/icc_header.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/result.hpp"
#include "karvel/xmp/metadata.hpp"

namespace karvel {

// The shape of the catalog's /Metadata entry.
struct CatalogMetadataStream {
    // The catalog has a /Metadata entry.
    bool present = false;
    // It resolves to a stream.
    bool is_stream = false;
    // /Type and /Subtype of the stream dictionary are the direct names Metadata and XML.
    bool type_is_metadata = false;
    bool subtype_is_xml = false;
    // The stream dictionary has a /Filter whose direct value is not null.
    bool has_filter = false;

    // A metadata stream of the right type; a filter does not enter.
    bool is_valid() const noexcept {
        return present && is_stream && type_is_metadata && subtype_is_xml;
    }

    friend bool operator==(const CatalogMetadataStream&, const CatalogMetadataStream&) = default;
};

// One element of the catalog's /OutputIntents array.
struct OutputIntentSummary {
    // The element's reference, when it is one.
    std::optional<PdfObjectId> object_id;
    // It resolves to a dictionary, or to a stream whose dictionary is read.
    bool is_dictionary_based = false;
    bool subtype_present = false;
    // /S when it resolves to a name: its bytes as Latin-1 characters.
    std::optional<std::string> subtype;
    bool dest_output_profile_present = false;
    // /DestOutputProfileRef with a direct value that is not null.
    bool dest_output_profile_ref_present = false;
    std::optional<PdfObjectId> dest_output_profile_id;
    bool dest_output_profile_is_stream = false;
    std::optional<IccHeader> dest_output_profile_header;
    // Why the profile stream could not be decoded.
    std::optional<std::string> dest_output_profile_decode_error;

    friend bool operator==(const OutputIntentSummary&, const OutputIntentSummary&) = default;
};

// The catalog's /OutputIntents.
struct OutputIntentsSummary {
    bool present = false;
    bool is_array = false;
    // One per array element, in array order.
    std::vector<OutputIntentSummary> entries;

    friend bool operator==(const OutputIntentsSummary&, const OutputIntentsSummary&) = default;
};

// Font dictionaries of the whole object table; counted for the full validation only.
struct FontSummary {
    std::uint64_t total = 0;
    // Those whose descriptor has a /FontFile, /FontFile2 or /FontFile3 key.
    std::uint64_t embedded = 0;

    friend bool operator==(const FontSummary&, const FontSummary&) = default;
};

struct ValidationPreparation;
struct SyntaxSummary;

struct PdfDocument {
    // The version text of the header as the parser read it.
    std::string version;
    // The trailer has a non-null /Encrypt, or the parser decrypted the document.
    bool encrypted = false;
    // /P bit for bit (a negative value as its two's-complement pattern).
    std::optional<std::uint64_t> encryption_permissions;
    std::optional<PdfObjectId> encryption_dictionary_object;
    // The trailer keeps its /Encrypt after loading: the objects were not decrypted, and only
    // the version, encryption, catalog reference, trailer and object-count facts are filled.
    bool encrypted_content_unavailable = false;
    // The trailer's /Root reference.
    std::optional<PdfObjectId> catalog_reference;
    bool catalog_present = false;
    // Leaf pages.
    std::size_t page_count = 0;
    // The trailer's keys as text, sorted bytewise.
    std::vector<std::string> trailer_keys;
    // The two strings of a direct /ID array of exactly two strings.
    std::optional<std::vector<std::vector<std::uint8_t>>> trailer_id;
    DocumentMetadata info;
    // The trailer's /Info reference.
    std::optional<PdfObjectId> info_object;
    std::optional<XmpMetadata> xmp;
    // The catalog's /Metadata reference.
    std::optional<PdfObjectId> xmp_object;
    // Why no XMP model could be built.
    std::optional<std::string> xmp_parse_error;
    CatalogMetadataStream catalog_metadata;
    OutputIntentsSummary output_intents_summary;
    // Zero unless requested.
    FontSummary fonts;
    // Objects in the parsed document's object table.
    std::size_t object_count = 0;

    friend bool operator==(const PdfDocument&, const PdfDocument&) = default;

    // The only way a document enters the engine: refuses input over `max_input_size`, scans
    // the raw bytes, refuses too many objects, loads the document (strictly, then leniently,
    // some attempts on a repaired copy), refuses too many parsed objects, lists the pages
    // unless the content is encrypted, and normalises. The font summary is counted only when
    // asked for. The input is not copied: the preparation views `bytes`, which must outlive
    // it (a temporary string is refused at compile time).
    static Result<ValidationPreparation, PdfError> prepare_for_validation_with_font_summary(
        std::string_view bytes, const SafetyLimits& limits, bool with_font_summary);
    static Result<ValidationPreparation, PdfError> prepare_for_validation(
        std::string_view bytes, const SafetyLimits& limits);
    static Result<ValidationPreparation, PdfError> prepare_for_validation_without_font_summary(
        std::string_view bytes, const SafetyLimits& limits);
    static Result<ValidationPreparation, PdfError> prepare_for_validation_with_font_summary(
        std::string&& bytes, const SafetyLimits& limits, bool with_font_summary) = delete;
    static Result<ValidationPreparation, PdfError> prepare_for_validation(
        std::string&& bytes, const SafetyLimits& limits) = delete;
    static Result<ValidationPreparation, PdfError> prepare_for_validation_without_font_summary(
        std::string&& bytes, const SafetyLimits& limits) = delete;

    // Extracts the facts of a loaded document. `page_count` is the length of the page list
    // already built, or nothing to have it counted here. Fails only with ReferenceDepth (while
    // resolving /Root, /Info, /Metadata, the output intents, a font descriptor or the page
    // tree), with the page tree's errors, and with XmpDecodeLimit or IccDecodeLimit when the
    // metadata stream or an output profile decodes to more than `max_decoded_stream_size`.
    static Result<PdfDocument, PdfError> normalize(const pdf::ParsedDocument& document,
                                                   const SafetyLimits& limits,
                                                   std::optional<std::size_t> page_count,
                                                   bool with_font_summary);
};

// Font dictionaries of the whole object table (dictionaries and stream dictionaries whose
// /Type is the direct name Font), and those whose /FontDescriptor resolves to a dictionary
// with a /FontFile, /FontFile2 or /FontFile3 key, whatever its value.
Result<FontSummary, PdfError> summarize_fonts(const pdf::ParsedDocument& document,
                                              const SafetyLimits& limits);

// What loading hands to the engine; it owns all four.
struct ValidationPreparation {
    // The loaded document; every inspector reads it.
    pdf::ParsedDocument document;
    // The leaf pages: absent when the content is encrypted, empty without a catalog.
    std::optional<std::vector<PageEntry>> pages;
    PdfDocument normalized;
    // The raw scan of the input, for the syntax and stream inspections.
    RawScanIndex raw_scan;

    // The syntax inspection of the loaded input (syntax.hpp): `bytes` are the input the
    // preparation was made from. The preparation comes back unchanged beside the summary;
    // nothing here fails.
    static std::pair<ValidationPreparation, SyntaxSummary> with_syntax(
        ValidationPreparation preparation, std::string_view bytes, const SafetyLimits& limits);
};

}  // namespace karvel
