/*
 * Turns the loaded document, its header summary and its parsed XMP metadata into PDF/A and
 * PDF/UA-1 rule failures. Each public validate_ function checks one requirement and appends zero
 * or more failures to the caller's ValidationFailures list. The failure list is the only state
 * they share, so the caller's call order sets the order of the failures. Failures raised through
 * push_metadata name the XMP object and get the Metadata category; the others get Conformance,
 * with an object id where one is known. The profile chooses between part 1 and parts 2/3
 * behaviour, such as which trailer ID counts or which conformance letters pass. Numbered test
 * failures recorded on the XMP model are turned into rule ids and messages by lookup tables.
 */
#include "karvel/engine/document_rules.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "karvel/engine/metadata_consistency.hpp"
#include "karvel/xmp/dates.hpp"

namespace karvel {
namespace {

// One row of a lookup table: a test number as recorded on the XMP model, the rule id to report,
// and the message text. In IDENTIFICATION_PREFIX_RULES the message holds only the property name,
// which the caller builds into a sentence.
struct TestRule {
    std::uint8_t test;
    std::string_view rule_id;
    std::string_view message;
};

// The failed extension-schema tests, by test number.
constexpr std::array<TestRule, 19> EXTENSION_SCHEMA_RULES = {{
    {1, "PDFA1B-XMP-EXTENSION-FIELDS-001",
     "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {2, "PDFA1B-XMP-EXTENSION-CONTAINER-001",
     "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {3, "PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
     "an extension schema definition has an invalid pdfaSchema:schema field"},
    {4, "PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {5, "PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
     "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {6, "PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001",
     "an extension schema definition has an invalid property sequence"},
    {7, "PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
     "an extension schema definition has an invalid value-type sequence"},
    {8, "PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001",
     "an extension-schema property has an invalid pdfaProperty:name field"},
    {9, "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
     "an extension-schema property has an invalid or undefined value type"},
    {10, "PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001",
     "an extension-schema property has an invalid category"},
    {11, "PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001",
     "an extension-schema property has an invalid description"},
    {12, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001",
     "an extension-schema value type has an invalid pdfaType:type field"},
    {13, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001",
     "an extension-schema value type has an invalid namespace URI"},
    {14, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001",
     "an extension-schema value type has an invalid prefix field"},
    {15, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001",
     "an extension-schema value type has an invalid description"},
    {16, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001",
     "an extension-schema value type has an invalid field sequence"},
    {17, "PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {18, "PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001",
     "an extension-schema field has an invalid or undefined value type"},
    {19, "PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
     "an extension-schema field has an invalid description"},
}};

// The failed pdfaid prefix tests, by test number; the message names the property. Test 7 (corr)
// is a PDF/A-2 and PDF/A-3 matter only.
constexpr std::array<TestRule, 4> IDENTIFICATION_PREFIX_RULES = {{
    {4, "PDFA1B-ID-PART-PREFIX-001", "part"},
    {5, "PDFA1B-ID-CONFORMANCE-PREFIX-001", "conformance"},
    {6, "PDFA1B-ID-AMD-PREFIX-001", "amd"},
    {7, "PDFA1B-ID-CORR-PREFIX-001", "corr"},
}};

// Linear search that returns the first row whose test number matches. It returns nullptr when no
// row matches, and callers then skip that test without reporting it.
template <std::size_t N>
const TestRule* rule_for_test(const std::array<TestRule, N>& rules, std::uint8_t test) {
    for (const TestRule& rule : rules) {
        if (rule.test == test) return &rule;
    }
    return nullptr;
}

// Conformance failures carry an optional object id; callers pass std::nullopt when no single
// object is to blame.
void push_conformance(std::string_view rule_id, std::string message,
                      std::optional<PdfObjectId> object_id, ValidationFailures& failures) {
    failures.push(failure(rule_id, std::move(message), object_id, FailureCategory::Conformance));
}

// Metadata failures name the catalog's /Metadata object.
void push_metadata(std::string_view rule_id, std::string message, const PdfDocument& document,
                   ValidationFailures& failures) {
    // Takes the object id from document.xmp_object rather than from a parameter, so every metadata
    // failure points at the same object.
    failures.push(
        failure(rule_id, std::move(message), document.xmp_object, FailureCategory::Metadata));
}

// "{prefix}a, b" with the keys in ascending order; nothing for an empty set.
void push_key_list(std::string_view rule_id, std::string_view prefix, const XmpKeySet& keys,
                   const PdfDocument& document, ValidationFailures& failures) {
    // An empty set pushes nothing, so callers can pass every key set without checking it first.
    if (keys.empty()) return;
    // The prefix already ends with its separator. For example, prefix "P: " with keys {"dc:a",
    // "xmp:b"} gives "P: dc:a, xmp:b".
    std::string message(prefix);
    bool first = true;
    for (const std::string& key : keys) {
        if (!first) message += ", ";
        message += key;
        first = false;
    }
    push_metadata(rule_id, std::move(message), document, failures);
}

// Without a parsed XMP model, this counts as no identification, so documents with missing or
// unparsable metadata fail the schema check.
bool has_pdfa_identification(const PdfDocument& document) {
    return document.xmp && document.xmp->pdfa_identification_present;
}

bool has_pdfua_identification(const PdfDocument& document) {
    return document.xmp && document.xmp->pdfua_identification_present;
}

// The conformance values a profile accepts, and the rule that says so.
struct ConformanceRule {
    std::string_view accepted;
    DeclaredValueRule rule;
};

// The profile's conformance letter selects the row. A profile with no letter falls to the default
// branch and is treated as level B.
ConformanceRule conformance_rule(ValidationProfile profile) {
    constexpr std::string_view LEVEL_B = "PDFA1B-ID-CONFORMANCE-001";
    constexpr std::string_view LEVEL_A = "PDFA1A-ID-CONFORMANCE-001";
    constexpr std::string_view NOUN = "PDF/A conformance";
    constexpr std::string_view NAME = "pdfaid:conformance";
    switch (profile.pdfa_conformance().value_or('b')) {
        case 'a': return {"A", {LEVEL_A, NOUN, NAME, "one A"}};
        // Level U accepts only "U", but it reports under the level-B rule id.
        case 'u': return {"U", {LEVEL_B, NOUN, NAME, "one U"}};
        default:
            // PDF/A-1b also accepts level A; its message still names B.
            return {profile.is_pdfa_2_or_3() ? "B" : "AB", {LEVEL_B, NOUN, NAME, "one B"}};
    }
}

// Reports nothing when there is no XMP model or when the given test number was not recorded as
// failed. Tests 3, 4 and 5 are the PDF/UA numbers for part, amd and corr.
void push_pdfua_prefix(const PdfDocument& document, std::uint8_t test, std::string_view rule_id,
                       std::string_view property, ValidationFailures& failures) {
    if (!document.xmp || !document.xmp->pdfua_identification_prefix_failed_tests.contains(test)) {
        return;
    }
    push_metadata(rule_id,
                  "the PDF/UA identification " + std::string(property) +
                      " property uses a lexical prefix other than pdfuaid",
                  document, failures);
}

}  // namespace

// ------------------------------------------------------------------------------- PDF/A

void validate_encryption(const PdfDocument& document, ValidationFailures& failures) {
    // Unencrypted documents pass; an encrypted one gets a single failure with no object id.
    if (!document.encrypted) return;
    push_conformance("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption",
                     std::nullopt, failures);
}

// The trailer that must carry an ID depends on the part and on linearization.
void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                         const PdfDocument& document, ValidationFailures& failures) {
    bool missing = false;
    // Parts 2 and 3 read the first-page trailer of a linearized file, otherwise the last trailer.
    // An ID that is present but empty counts as missing.
    if (profile.is_pdfa_2_or_3()) {
        const auto& id =
            header.is_linearized ? header.first_linearized_trailer_id : header.last_trailer_id;
        missing = !id || id->empty();
    } else if (header.is_linearized) {
        // A linearized part-1 file is judged only on whether the first-page trailer had an ID
        // entry at all.
        missing = !header.has_first_linearized_trailer_id;
    } else {
        // Part 1 takes the ID of either the last trailer or the loaded document's trailer.
        missing = !header.last_trailer_id && !document.trailer_id;
    }
    if (!missing) return;
    push_conformance("PDFA1B-TRAILER-ID-001",
                     "the applicable document trailer does not contain an ID entry", std::nullopt,
                     failures);
}

void validate_linearized_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                                    ValidationFailures& failures) {
    // Applies only to part 1, to linearized files, and when the last trailer has an ID.
    if (profile.pdfa_part() != 1 || !header.is_linearized || !header.last_trailer_id) return;
    // Compares two optionals, so a missing first-page ID differs from a present last ID and is
    // reported.
    if (header.first_linearized_trailer_id == header.last_trailer_id) return;
    push_conformance("PDFA1B-LINEARIZED-TRAILER-ID-001",
                     "the first-page and last trailer ID values differ in a linearized PDF",
                     std::nullopt, failures);
}

void validate_catalog(const PdfDocument& document, ValidationFailures& failures) {
    // The failure points at the trailer's catalog reference, if any, because no catalog object was
    // found.
    if (document.catalog_present) return;
    push_conformance("PDFA1B-CATALOG-001",
                     "document trailer does not resolve to a Catalog dictionary",
                     document.catalog_reference, failures);
}

void validate_metadata_structure(const PdfDocument& document, ValidationFailures& failures) {
    // Parts 1 and 2/3 share this test. PDF/UA has its own copy at
    // validate_pdfua_metadata_structure with a different rule id.
    if (document.catalog_metadata.is_valid()) return;
    push_metadata("PDFA1B-METADATA-STRUCTURE-001",
                  "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype "
                  "/XML",
                  document, failures);
}

void validate_metadata_filter(const PdfDocument& document, ValidationFailures& failures) {
    const CatalogMetadataStream& metadata = document.catalog_metadata;
    // Only checked when the catalog metadata is a stream; a non-stream is left to the structure
    // check.
    if (!metadata.is_stream || !metadata.has_filter) return;
    push_metadata("PDFA1B-METADATA-FILTER-001",
                  "the catalog metadata stream dictionary contains a Filter key", document,
                  failures);
}

void validate_xmp_parse(const PdfDocument& document, ValidationFailures& failures) {
    // The parser's error text is appended after the colon so the report says why parsing failed.
    if (!document.xmp_parse_error) return;
    push_metadata("PDFA1B-XMP-001", "XMP metadata cannot be parsed: " + *document.xmp_parse_error,
                  document, failures);
}

// Each check is independent, so one document can collect many of these failures in the order
// written below.
void validate_xmp_model(ValidationProfile profile, const PdfDocument& document,
                        ValidationFailures& failures) {
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    const bool part_2_or_3 = profile.is_pdfa_2_or_3();

    if (xmp.packet_header_has_bytes) {
        push_metadata("PDFA1B-XMP-PACKET-BYTES-001",
                      "the XMP packet header contains the forbidden bytes attribute", document,
                      failures);
    }
    if (xmp.packet_header_has_encoding) {
        push_metadata("PDFA1B-XMP-PACKET-ENCODING-001",
                      "the XMP packet header contains the forbidden encoding attribute", document,
                      failures);
    }
    // UTF-8 encoding is required only for parts 2 and 3.
    if (part_2_or_3 && !xmp.actual_encoding_is_utf8) {
        push_metadata("PDFA1B-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8",
                      document, failures);
    }
    push_key_list("PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                  "XMP uses undefined predefined-schema properties: ",
                  xmp.invalid_predefined_xmp_properties, document, failures);
    push_key_list("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                  "XMP predefined-schema properties use incompatible value shapes: ",
                  xmp.invalid_predefined_xmp_value_types, document, failures);
    push_key_list("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
                  "XMP extension properties are absent from the current extension schemas: ",
                  xmp.undefined_extension_xmp_properties, document, failures);
    // Parts 2 and 3 also get one summary failure when either the predefined-property set or the
    // extension-property set is non-empty. This is on top of the per-key lists pushed above and
    // below it.
    if (part_2_or_3 && (!xmp.invalid_predefined_xmp_properties.empty() ||
                        !xmp.undefined_extension_xmp_properties.empty())) {
        push_metadata("PDFA1B-XMP-PROPERTY-DEFINITION-001",
                      "XMP contains a property not defined by a predefined or declared extension "
                      "schema",
                      document, failures);
    }
    push_key_list("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                  "XMP extension properties use incompatible declared value shapes: ",
                  xmp.invalid_extension_xmp_value_types, document, failures);

    // Test numbers with no row in EXTENSION_SCHEMA_RULES are ignored.
    for (const std::uint8_t test : xmp.extension_schema_failed_tests) {
        if (const TestRule* rule = rule_for_test(EXTENSION_SCHEMA_RULES, test)) {
            push_metadata(rule->rule_id, std::string(rule->message), document, failures);
        }
    }
    for (const std::uint8_t test : xmp.identification_prefix_failed_tests) {
        // The corr prefix test is skipped for part 1, as the table's comment states.
        if (test == 7 && !part_2_or_3) continue;
        if (const TestRule* rule = rule_for_test(IDENTIFICATION_PREFIX_RULES, test)) {
            push_metadata(rule->rule_id,
                          "the PDF/A identification " + std::string(rule->message) +
                              " property uses a lexical prefix other than pdfaid",
                          document, failures);
        }
    }
}

void validate_identification_schema(const PdfDocument& document, ValidationFailures& failures) {
    if (has_pdfa_identification(document)) return;
    push_metadata("PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema",
                  document, failures);
}

void validate_identification_values(ValidationProfile profile, const PdfDocument& document,
                                    ValidationFailures& failures) {
    // With no identification schema this returns at once. validate_identification_schema reports
    // that case, so it is not reported twice.
    if (!has_pdfa_identification(document)) return;
    const XmpMetadata& xmp = *document.xmp;

    // A profile without a part number expects part 0, so any declared part fails. The expected
    // text reads, for example, "one value 2" for part 2.
    const std::int32_t part = profile.pdfa_part().value_or(0);
    const std::string expected_part = "one value " + std::to_string(part);
    const auto part_failure = require_single_declared_value(
        std::span<const std::string>(xmp.pdfa_parts),
        [part](std::string_view value) { return xmp_integer_value(value) == part; },
        {"PDFA1B-ID-PART-001", "PDF/A part", "pdfaid:part", expected_part}, document.xmp_object);
    // The helper returns a failure only when the declared values break the rule, and only then is
    // it pushed.
    if (part_failure) failures.push(*part_failure);

    const ConformanceRule conformance = conformance_rule(profile);
    const auto conformance_failure = require_single_declared_value(
        std::span<const std::string>(xmp.pdfa_conformances),
        [&conformance](std::string_view value) {
            // Only a single character found in the accepted letters passes. Under PDF/A-1b, "A"
            // passes because accepted is "AB", while "AB", "b" or "" fail.
            return value.size() == 1 &&
                   conformance.accepted.find(value.front()) != std::string_view::npos;
        },
        conformance.rule, document.xmp_object);
    if (conformance_failure) failures.push(*conformance_failure);
}

// ---------------------------------------------------------------------------- PDF/UA-1

void validate_pdfua_identification_schema(const PdfDocument& document,
                                          ValidationFailures& failures) {
    // Mirrors validate_identification_schema for the PDF/UA Identification schema.
    if (has_pdfua_identification(document)) return;
    push_metadata("PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
                  document, failures);
}

void validate_pdfua_identification_part(const PdfDocument& document,
                                        ValidationFailures& failures) {
    // Without an XMP model, parts stays empty and is passed on as such. The helper then decides
    // what a missing list means.
    std::optional<std::span<const std::string>> parts;
    if (document.xmp) parts = document.xmp->pdfua_parts;
    const auto part_failure = require_single_declared_value(
        parts, [](std::string_view value) { return xmp_integer_value(value) == 1; },
        {"PDFUA1-ID-PART-001", "PDF/UA part", "pdfuaid:part", "one value 1"},
        document.xmp_object);
    if (part_failure) failures.push(*part_failure);
}

void validate_pdfua_part_prefix(const PdfDocument& document, ValidationFailures& failures) {
    // Tests 3, 4 and 5 below are the PDF/UA prefix test numbers for part, amd and corr.
    push_pdfua_prefix(document, 3, "PDFUA1-ID-PART-PREFIX-001", "part", failures);
}

void validate_pdfua_amd_prefix(const PdfDocument& document, ValidationFailures& failures) {
    push_pdfua_prefix(document, 4, "PDFUA1-ID-AMD-PREFIX-001", "amd", failures);
}

void validate_pdfua_corr_prefix(const PdfDocument& document, ValidationFailures& failures) {
    push_pdfua_prefix(document, 5, "PDFUA1-ID-CORR-PREFIX-001", "corr", failures);
}

void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& failures) {
    // Reuses the header flag computed for PDF/A-2 and 3 headers, which matches the range named in
    // the message.
    if (header.has_valid_pdfa23_header) return;
    push_conformance("PDFUA1-HEADER-001",
                     "the file header must match %PDF-1.n with n between 0 and 7", std::nullopt,
                     failures);
}

void validate_pdfua_encryption_permissions(const PdfDocument& document,
                                           ValidationFailures& failures) {
    // Bit 10: content extraction for accessibility.
    constexpr std::uint64_t EXTRACT_FOR_ACCESSIBILITY = 0x200;
    // Unencrypted documents have no /P to check.
    if (!document.encrypted) return;
    const std::optional<std::uint64_t>& permissions = document.encryption_permissions;
    // 0x200 is 1 << 9, which is bit 10 when counting from 1. For example, /P of 0x204 passes,
    // while 0x4 or a missing /P fails.
    if (permissions && (*permissions & EXTRACT_FOR_ACCESSIBILITY) != 0) return;
    push_conformance("PDFUA1-ENCRYPTION-P-001",
                     "an encrypted document must contain an encryption-dictionary /P entry with "
                     "bit 10 set",
                     document.encryption_dictionary_object, failures);
}

void validate_pdfua_metadata_structure(const PdfDocument& document,
                                       ValidationFailures& failures) {
    // Same test as validate_metadata_structure, reported under the PDF/UA rule id and message.
    if (document.catalog_metadata.is_valid()) return;
    push_metadata("PDFUA1-METADATA-STRUCTURE-001",
                  "the document catalog Metadata entry must resolve to a stream with /Type "
                  "/Metadata and /Subtype /XML",
                  document, failures);
}

void validate_pdfua_metadata_title(const PdfDocument& document, ValidationFailures& failures) {
    // A document with no XMP model fails here as well.
    if (document.xmp && document.xmp->dc_title_present) return;
    push_metadata("PDFUA1-METADATA-TITLE-001",
                  "the catalog Metadata stream must contain a dc:title entry", document,
                  failures);
}

}  // namespace karvel
