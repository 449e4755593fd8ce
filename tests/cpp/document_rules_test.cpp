// The rules on the document model and its XMP packet, evaluated through the dispatcher: a
// conforming document with one fact changed goes in, the failures come out as the report would
// show them (identifier rewritten for the run, message, object, category).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "karvel/engine/document_rules.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "support/document_records.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;
using Bytes = std::vector<std::uint8_t>;

// Fixed object ids that the expected failures are matched against. The catalog rule reports
// CATALOG when a reference exists, and the PDF/UA /P rule reports ENCRYPT. METADATA is the object
// that metadata() assumes by default.
constexpr PdfObjectId CATALOG{1, 0};
constexpr PdfObjectId METADATA{5, 0};
constexpr PdfObjectId ENCRYPT{9, 0};

// One failure reduced to the four fields a report shows, so that whole lists can be compared with
// EXPECT_EQ.
struct Reported {
    std::string rule_id;
    std::string message;
    Id object_id;
    FailureCategory category = FailureCategory::Conformance;

    // The defaulted equality compares all four fields. Because vectors of these are compared
    // element by element, the order in which the dispatcher emits failures is part of every
    // expectation.
    friend bool operator==(const Reported&, const Reported&) = default;
    // Used by gtest to print both sides of a failed EXPECT_EQ. The leading newline puts each entry
    // on its own line, and a missing object id prints as "no object" rather than as a number pair.
    friend std::ostream& operator<<(std::ostream& out, const Reported& r) {
        out << "\n  {" << r.rule_id << ", \"" << r.message << "\", ";
        if (r.object_id) {
            out << r.object_id->object_number << " " << r.object_id->generation;
        } else {
            out << "no object";
        }
        return out << ", " << display(r.category) << "}";
    }
};

// Builds an expected Metadata-category failure. Its object defaults to METADATA, and callers pass
// std::nullopt when the document has no metadata stream to name.
Reported metadata(std::string rule_id, std::string message, Id object_id = METADATA) {
    return {std::move(rule_id), std::move(message), object_id, FailureCategory::Metadata};
}

// Builds an expected Conformance-category failure. It has no object by default; the catalog and
// encryption-permission rules pass an id explicitly.
Reported conformance(std::string rule_id, std::string message, Id object_id = std::nullopt) {
    return {std::move(rule_id), std::move(message), object_id, FailureCategory::Conformance};
}

// A summary whose header and document features are the sound ones from the test support records.
// Tests that need a broken header start from an empty InspectionSummary or change fields of this
// one.
InspectionSummary sound_summary() {
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    return summary;
}

// Every rule of these families is one failure for one failed check.
std::vector<Reported> reported(const PdfDocument& document, ValidationProfile profile,
                               const InspectionSummary& summary = sound_summary(),
                               ValidationMode mode = ValidationMode::Exhaustive) {
    // Runs every rule family for the profile. Exhaustive mode collects all failures, while Lazy
    // mode stops at the first family that fails, as the WithoutMetadata test shows.
    const ValidationFailures failures =
        collect_validation_failures(document, summary, profile, mode, std::nullopt);
    // Guards the comparison below: if one check ever produced several entries or none, the count
    // would differ and this expectation would fail before the lists are compared.
    EXPECT_EQ(failures.failed_checks, failures.entries.size());
    std::vector<Reported> out;
    for (const ValidationFailure& f : failures.entries) {
        // Rewrites the rule id for the run's profile before comparison. For example, a part 2 B
        // run expects "PDFA2B-..." ids, and the PDF/A-1a cases still expect some "PDFA1B-..." ids.
        out.push_back({remap_local_rule_id(profile, f.rule_id), f.message, f.object_id,
                       f.category});
    }
    return out;
}

// Dereferences document.xmp without a check, so it may only be called while a parsed packet is
// present. Cases that reset xmp must not call it afterwards.
XmpMetadata& xmp_of(PdfDocument& document) { return *document.xmp; }

// What loading records for a document without a /Metadata entry.
void without_metadata(PdfDocument& document) {
    document.catalog_metadata = {};
    document.xmp_object.reset();
    document.xmp.reset();
}

// Shared by the PDF/A profiles. Only the rule id differs between them, and remap_local_rule_id
// supplies that difference.
const std::string STRUCTURE_MESSAGE =
    "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML";
const std::string ID_SCHEMA_MESSAGE = "XMP does not contain the PDF/A Identification schema";

// A named scenario: a conforming document for the profile, one change applied, and the exact
// ordered list of failures the report must contain.
struct Case {
    const char* name;
    ValidationProfile profile;
    std::function<void(PdfDocument&)> change;
    std::vector<Reported> expected;
};

// Builds each case from a fresh conforming document, so the changes of one case never leak into
// the next. On failure the case name and profile are printed.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        PdfDocument document = test::conforming_document(c.profile);
        c.change(document);
        EXPECT_EQ(reported(document, c.profile), c.expected)
            << c.name << " (" << c.profile.as_str() << ")";
    }
}

// An encrypted document whose objects could not be decrypted, as loading leaves it.
PdfDocument undecryptable_document() {
    // Only the fields loading would set for an encrypted file whose objects could not be read are
    // filled. The catalog is referenced but not present, and there is no metadata or XMP.
    PdfDocument document;
    document.version = "1.6";
    document.encrypted = true;
    document.encryption_permissions = 0xFFFF'FFFF'FFFF'F0C0;  // /P -3904
    document.encryption_dictionary_object = ENCRYPT;
    // This flag is what makes the PDF/A profiles report encryption alone, whatever else the
    // summary says.
    document.encrypted_content_unavailable = true;
    document.catalog_reference = CATALOG;
    document.trailer_keys = {"Encrypt", "ID", "Root", "Size"};
    // Two identical trailer IDs, so the trailer-ID rules have nothing to report on their own.
    document.trailer_id = std::vector<Bytes>{{1, 2}, {1, 2}};
    document.object_count = 12;
    return document;
}

// Under every PDF/A profile and in both modes, the undecryptable document yields exactly one
// encryption failure and nothing else.
TEST(DocumentRules, UndecryptableDocumentReportsOnlyEncryption) {
    // Not even a broken header is judged.
    InspectionSummary summary;
    // Both of these facts would fail checks on a readable document. They are set here to prove
    // that the encryption shortcut skips them.
    summary.header.has_valid_header = false;
    summary.object_limits.too_many_indirect_objects = true;
    const Reported encryption =
        conformance("PDFA2U-ENCRYPTION-001", "PDF/A-1b does not permit encryption");
    for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
        // The encryption message text is the same for part 2 U and part 1 B; only the rule id is
        // rewritten per profile.
        EXPECT_EQ(reported(undecryptable_document(), P::PdfA2u, summary, mode),
                  std::vector{encryption});
        EXPECT_EQ(reported(undecryptable_document(), P::PdfA1b, summary, mode),
                  std::vector{conformance("PDFA1B-ENCRYPTION-001",
                                          "PDF/A-1b does not permit encryption")});
    }
}

// The PDF/UA-1 path has no early return: it judges what the record holds.
TEST(DocumentRules, UndecryptableDocumentUnderPdfUa) {
    PdfDocument document = undecryptable_document();
    // /P -4 has bit 10 set, so the PDF/UA permissions rule passes. What remains are the four
    // metadata failures, none with an object, because the record has no metadata stream.
    document.encryption_permissions = 0xFFFF'FFFF'FFFF'FFFC;  // /P -4
    EXPECT_EQ(reported(document, P::PdfUa1),
              (std::vector{
                  metadata("PDFUA1-ID-SCHEMA-001",
                           "XMP does not contain the PDF/UA Identification schema", std::nullopt),
                  metadata("PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration",
                           std::nullopt),
                  metadata("PDFUA1-METADATA-STRUCTURE-001",
                           "the document catalog Metadata entry must resolve to a stream with "
                           "/Type /Metadata and /Subtype /XML",
                           std::nullopt),
                  metadata("PDFUA1-METADATA-TITLE-001",
                           "the catalog Metadata stream must contain a dc:title entry",
                           std::nullopt),
              }));
}

// A small PDF/A-1b file with Info entries that agree with its XMP.
TEST(DocumentRules, MinimalConformingPdfA1b) {
    // Adds an Info dictionary whose Producer and CreationDate have XMP counterparts. The expected
    // empty report shows that these pairs are judged as agreeing.
    PdfDocument document = test::conforming_document(P::PdfA1b);
    document.info_object = PdfObjectId{3, 0};
    document.info.values = {{"Title", "Minimal"},
                            {"Producer", "karvel tests"},
                            {"CreationDate", "D:20240101120000+01'00'"},
                            {"Trapped", "/False"}};
    // Info is now listed among the trailer keys, matching the info_object set above.
    document.trailer_keys = {"ID", "Info", "Root", "Size"};
    XmpMetadata& xmp = xmp_of(document);
    xmp.producers = {"karvel tests"};
    // The Info date D:20240101120000+01'00' is 12:00 at UTC+1, that is 11:00 UTC, which is exactly
    // this XMP value. The two therefore agree, with no failure in either mode.
    xmp.create_dates = {"2024-01-01T11:00:00Z"};
    for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
        EXPECT_EQ(reported(document, P::PdfA1b, sound_summary(), mode), std::vector<Reported>{});
    }
}

// The same missing /Metadata produces two PDF/A failures or four PDF/UA-1 failures. Lazy mode
// keeps only the first entry of each list.
TEST(DocumentRules, WithoutMetadata) {
    PdfDocument document = test::conforming_document(P::PdfA1b);
    without_metadata(document);
    const std::vector<Reported> pdfa = {
        metadata("PDFA1B-METADATA-STRUCTURE-001", STRUCTURE_MESSAGE, std::nullopt),
        metadata("PDFA1B-ID-SCHEMA-001", ID_SCHEMA_MESSAGE, std::nullopt),
    };
    EXPECT_EQ(reported(document, P::PdfA1b), pdfa);
    // A lazy evaluation stops at the first family that fails.
    EXPECT_EQ(reported(document, P::PdfA1b, sound_summary(), ValidationMode::Lazy),
              std::vector{pdfa.front()});

    const std::vector<Reported> pdfua = {
        metadata("PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
                 std::nullopt),
        metadata("PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", std::nullopt),
        metadata("PDFUA1-METADATA-STRUCTURE-001",
                 "the document catalog Metadata entry must resolve to a stream with /Type "
                 "/Metadata and /Subtype /XML",
                 std::nullopt),
        metadata("PDFUA1-METADATA-TITLE-001",
                 "the catalog Metadata stream must contain a dc:title entry", std::nullopt),
    };
    EXPECT_EQ(reported(document, P::PdfUa1), pdfua);
    // The lazy PDF/UA-1 run also stops after its first failing family, leaving only the
    // identification-schema failure.
    EXPECT_EQ(reported(document, P::PdfUa1, sound_summary(), ValidationMode::Lazy),
              std::vector{pdfua.front()});
}

// Covers how the trailer-ID rules pick which ID to judge, depending on the part, linearization,
// and whether the first-page, last, or loaded trailer ID is present or empty.
TEST(DocumentRules, TrailerIdentifiers) {
    const Bytes first = {1, 2, 3};
    const Bytes other = {1, 2, 4};
    const Reported trailer = conformance(
        "PDFA1B-TRAILER-ID-001", "the applicable document trailer does not contain an ID entry");
    const Reported linearized =
        conformance("PDFA1B-LINEARIZED-TRAILER-ID-001",
                    "the first-page and last trailer ID values differ in a linearized PDF");
    // Turns a part 1 expectation into the part 2 one by replacing the six-character prefix. For
    // example, "PDFA1B-TRAILER-ID-001" becomes "PDFA2B-TRAILER-ID-001"; the message and category
    // are kept.
    auto part_2 = [](Reported r) {
        r.rule_id.replace(0, 6, "PDFA2B");
        return r;
    };
    // first_id and last_id go into the summary header, and document_id says whether the loaded
    // trailer keeps its ID.
    struct TrailerCase {
        const char* name;
        ValidationProfile profile;
        bool linearized;
        std::optional<Bytes> first_id;
        std::optional<Bytes> last_id;
        bool document_id;
        std::vector<Reported> expected;
    };
    // Under part 1, any ID present in the loaded trailer or the last trailer, even an empty last
    // one, satisfies the trailer rule. Under part 2, an empty last ID fails. When linearized, part
    // 1 also compares first-page and last IDs, while part 2 reports the trailer rule only when the
    // needed ID is missing or empty and accepts differing IDs.
    const TrailerCase cases[] = {
        {"only the loaded trailer has an ID", P::PdfA1b, false, {}, {}, true, {}},
        {"only the last trailer has an ID", P::PdfA1b, false, {}, first, false, {}},
        {"an empty last ID", P::PdfA1b, false, {}, Bytes{}, false, {}},
        {"no ID at all", P::PdfA1b, false, {}, {}, false, {trailer}},
        {"linearized without first-page ID", P::PdfA1b, true, {}, first, true,
         {trailer, linearized}},
        {"linearized without any ID", P::PdfA1a, true, {}, {}, true, {trailer}},
        {"linearized, IDs differ", P::PdfA1a, true, first, other, true, {linearized}},
        {"linearized, IDs equal", P::PdfA1b, true, first, first, true, {}},
        {"linearized without last ID", P::PdfA1b, true, first, {}, true, {}},
        {"part 2 ignores the loaded trailer", P::PdfA2b, false, {}, {}, true, {part_2(trailer)}},
        {"part 2, empty last ID", P::PdfA2b, false, {}, Bytes{}, true, {part_2(trailer)}},
        {"part 2, linearized, IDs differ", P::PdfA2b, true, first, other, true, {}},
        {"part 2, linearized without first-page ID", P::PdfA2b, true, {}, first, true,
         {part_2(trailer)}},
        {"part 2, linearized, empty first-page ID", P::PdfA2b, true, Bytes{}, first, true,
         {part_2(trailer)}},
    };
    for (const TrailerCase& c : cases) {
        PdfDocument document = test::conforming_document(c.profile);
        // The conforming document carries a trailer ID; dropping it leaves only the summary's IDs
        // to satisfy the rule.
        if (!c.document_id) document.trailer_id.reset();
        InspectionSummary summary = sound_summary();
        summary.header.is_linearized = c.linearized;
        summary.header.first_linearized_trailer_id = c.first_id;
        // The presence flag is derived from the optional itself, so an empty Bytes{} counts as
        // present here. It is the emptiness of the bytes that the part 2 cases test.
        summary.header.has_first_linearized_trailer_id = c.first_id.has_value();
        summary.header.last_trailer_id = c.last_id;
        EXPECT_EQ(reported(document, c.profile, summary), c.expected) << c.name;
    }
}

// In these cases a decrypted encrypted document, a missing catalog, and defects of the metadata
// stream each yield their own failures without hiding later ones.
TEST(DocumentRules, EncryptionCatalogAndMetadataStream) {
    const std::string parse_error =
        "required object has an unexpected type: Metadata is not a stream";
    expect_cases({
        {"decrypted document", P::PdfA3b,
         [](PdfDocument& d) {
             // Unlike the undecryptable record, encrypted_content_unavailable stays false. The
             // evaluation therefore continues past the encryption rule and also reports the
             // missing metadata.
             d.encrypted = true;
             d.encryption_dictionary_object = ENCRYPT;
             without_metadata(d);
         },
         // The evaluation goes on after the encryption rule.
         {conformance("PDFA3B-ENCRYPTION-001", "PDF/A-1b does not permit encryption"),
          metadata("PDFA3B-METADATA-STRUCTURE-001", STRUCTURE_MESSAGE, std::nullopt),
          metadata("PDFA3B-ID-SCHEMA-001", ID_SCHEMA_MESSAGE, std::nullopt)}},
        {"no catalog", P::PdfA1b, [](PdfDocument& d) { d.catalog_present = false; },
         {conformance("PDFA1B-CATALOG-001",
                      "document trailer does not resolve to a Catalog dictionary", CATALOG)}},
        {"no catalog reference", P::PdfA2u,
         [](PdfDocument& d) {
             d.catalog_present = false;
             // Without a reference, the catalog failure has no object to name. The case above,
             // which keeps the reference, expects CATALOG.
             d.catalog_reference.reset();
         },
         {conformance("PDFA2U-CATALOG-001",
                      "document trailer does not resolve to a Catalog dictionary")}},
        {"metadata is not a stream", P::PdfA1b,
         [&](PdfDocument& d) {
             // A designated initializer leaves every other field of the entry value-initialized.
             // Only presence is recorded, so the structure rule fails while still pointing at
             // METADATA.
             d.catalog_metadata = {.present = true};
             d.xmp.reset();
             // The parse error text is embedded after the fixed "cannot be parsed: " prefix.
             // Without a packet, the identification-schema rule also fails.
             d.xmp_parse_error = parse_error;
         },
         {metadata("PDFA1B-METADATA-STRUCTURE-001", STRUCTURE_MESSAGE),
          metadata("PDFA1B-XMP-001", "XMP metadata cannot be parsed: " + parse_error),
          metadata("PDFA1B-ID-SCHEMA-001", ID_SCHEMA_MESSAGE)}},
        {"wrong subtype", P::PdfA2b,
         [](PdfDocument& d) { d.catalog_metadata.subtype_is_xml = false; },
         {metadata("PDFA2B-METADATA-STRUCTURE-001", STRUCTURE_MESSAGE)}},
        {"filtered metadata stream", P::PdfA1b,
         [](PdfDocument& d) { d.catalog_metadata.has_filter = true; },
         {metadata("PDFA1B-METADATA-FILTER-001",
                   "the catalog metadata stream dictionary contains a Filter key")}},
        {"packet that does not parse", P::PdfA1a,
         [](PdfDocument& d) {
             d.xmp.reset();
             // The stream itself stays well-formed, so the structure rule passes. Only the parse
             // failure and the missing identification schema are reported.
             d.xmp_parse_error = "unexpected end of stream";
         },
         {metadata("PDFA1B-XMP-001", "XMP metadata cannot be parsed: unexpected end of stream"),
          metadata("PDFA1B-ID-SCHEMA-001", ID_SCHEMA_MESSAGE)}},
    });
}

// The flags of the parsed packet each map to one rule. The expected lists fix which part and
// profile judges which flag, and the order in which the failures appear.
TEST(DocumentRules, XmpPacketAndSchemas) {
    const std::string predefined = "XMP uses undefined predefined-schema properties: ";
    const std::string value_types =
        "XMP predefined-schema properties use incompatible value shapes: ";
    const std::string undefined =
        "XMP extension properties are absent from the current extension schemas: ";
    const std::string shapes = "XMP extension properties use incompatible declared value shapes: ";
    const std::string not_defined =
        "XMP contains a property not defined by a predefined or declared extension schema";
    // Fills all four property-problem lists at once, so one case shows every related rule firing
    // together and in a fixed order.
    auto every_set = [](PdfDocument& d) {
        XmpMetadata& xmp = xmp_of(d);
        xmp.invalid_predefined_xmp_properties = {"{http://ns.adobe.com/pdf/1.3/}Trapped"};
        xmp.invalid_predefined_xmp_value_types = {
            "{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
        // The names are given unsorted, and the failure message lists them sorted and comma-joined
        // as "a:y, b:x".
        xmp.undefined_extension_xmp_properties = {"b:x", "a:y"};
        xmp.invalid_extension_xmp_value_types = {"{urn:e}p (Integer)"};
    };
    // A packet that is not UTF-8 passes under part 1 but fails under part 3. In part 2, an
    // undefined extension property also triggers the general property-definition rule, which part
    // 1 does not report.
    expect_cases({
        {"packet header attributes", P::PdfA1b,
         [](PdfDocument& d) {
             // Each forbidden packet-header attribute is its own check, so setting both yields two
             // failures.
             xmp_of(d).packet_header_has_bytes = true;
             xmp_of(d).packet_header_has_encoding = true;
         },
         {metadata("PDFA1B-XMP-PACKET-BYTES-001",
                   "the XMP packet header contains the forbidden bytes attribute"),
          metadata("PDFA1B-XMP-PACKET-ENCODING-001",
                   "the XMP packet header contains the forbidden encoding attribute")}},
        {"UTF-16 packet, part 1", P::PdfA1b,
         [](PdfDocument& d) { xmp_of(d).actual_encoding_is_utf8 = false; }, {}},
        {"UTF-16 packet, part 3", P::PdfA3u,
         [](PdfDocument& d) { xmp_of(d).actual_encoding_is_utf8 = false; },
         {metadata("PDFA3U-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8")}},
        {"every property set, part 1", P::PdfA1b, every_set,
         {metadata("PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                   predefined + "{http://ns.adobe.com/pdf/1.3/}Trapped"),
          metadata("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                   value_types + "{http://ns.adobe.com/xap/1.0/}CreateDate (date)"),
          metadata("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", undefined + "a:y, b:x"),
          metadata("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                   shapes + "{urn:e}p (Integer)")}},
        {"every property set, part 2", P::PdfA2b, every_set,
         {metadata("PDFA2B-XMP-PREDEFINED-PROPERTY-001",
                   predefined + "{http://ns.adobe.com/pdf/1.3/}Trapped"),
          metadata("PDFA2B-XMP-PREDEFINED-VALUE-TYPE-001",
                   value_types + "{http://ns.adobe.com/xap/1.0/}CreateDate (date)"),
          metadata("PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001", undefined + "a:y, b:x"),
          metadata("PDFA2B-XMP-PROPERTY-DEFINITION-001", not_defined),
          metadata("PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                   shapes + "{urn:e}p (Integer)")}},
        {"undefined property alone, part 2", P::PdfA2a,
         [](PdfDocument& d) { xmp_of(d).undefined_extension_xmp_properties = {"e:p"}; },
         {metadata("PDFA2A-XMP-EXTENSION-PROPERTY-DEFINITION-001", undefined + "e:p"),
          metadata("PDFA2A-XMP-PROPERTY-DEFINITION-001", not_defined)}},
        {"extension-schema tests", P::PdfA1b,
         [](PdfDocument& d) { xmp_of(d).extension_schema_failed_tests = {25, 5, 2, 0}; },
         {metadata("PDFA1B-XMP-EXTENSION-CONTAINER-001",
                   "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"),
          metadata("PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
                   "an extension schema definition has an invalid pdfaSchema:prefix field")}},
        {"first and last extension-schema tests", P::PdfA3a,
         [](PdfDocument& d) { xmp_of(d).extension_schema_failed_tests = {19, 1, 20}; },
         {metadata("PDFA3A-XMP-EXTENSION-FIELDS-001",
                   "an XMP extension-schema object contains a field not defined by PDF/A-1"),
          metadata("PDFA3A-XMP-EXTENSION-FIELD-DESCRIPTION-001",
                   "an extension-schema field has an invalid description")}},
        {"prefix tests, part 1", P::PdfA1b,
         [](PdfDocument& d) { xmp_of(d).identification_prefix_failed_tests = {3, 4, 5, 6, 7}; },
         {metadata("PDFA1B-ID-PART-PREFIX-001",
                   "the PDF/A identification part property uses a lexical prefix other than "
                   "pdfaid"),
          metadata("PDFA1B-ID-CONFORMANCE-PREFIX-001",
                   "the PDF/A identification conformance property uses a lexical prefix other "
                   "than pdfaid"),
          metadata("PDFA1B-ID-AMD-PREFIX-001",
                   "the PDF/A identification amd property uses a lexical prefix other than "
                   "pdfaid")}},
        {"corr prefix, part 2", P::PdfA2b,
         [](PdfDocument& d) { xmp_of(d).identification_prefix_failed_tests = {7}; },
         {metadata("PDFA2B-ID-CORR-PREFIX-001",
                   "the PDF/A identification corr property uses a lexical prefix other than "
                   "pdfaid")}},
        {"PDF/UA facts do not concern PDF/A", P::PdfA1b,
         [](PdfDocument& d) {
             // These facts concern only PDF/UA-1 rules, so the PDF/A-1b report stays empty.
             xmp_of(d).dc_title_present = false;
             xmp_of(d).pdfua_identification_prefix_failed_tests = {3, 4, 5};
         },
         {}},
    });
}

TEST(DocumentRules, Identification) {
    // Returns a change that replaces both lists. The lambda captures them by value, so it stays
    // valid after declare returns, when expect_cases calls it.
    auto declare = [](std::vector<std::string> parts, std::vector<std::string> conformances) {
        return [parts, conformances](PdfDocument& d) {
            xmp_of(d).pdfa_parts = parts;
            xmp_of(d).pdfa_conformances = conformances;
        };
    };
    // Builds the expected message text, for example "XMP declares PDF/A part values [\"2.0\"],
    // expected exactly one value 2".
    auto part_failure = [](std::string rule_id, std::string values, int part) {
        return metadata(std::move(rule_id), "XMP declares PDF/A part values " + values +
                                                ", expected exactly one value " +
                                                std::to_string(part));
    };
    // Builds the expected message with the level as a single character. An empty list prints as
    // "[]".
    auto conformance_failure = [](std::string rule_id, std::string values, char level) {
        return metadata(std::move(rule_id), "XMP declares PDF/A conformance values " + values +
                                                ", expected exactly one " + std::string(1, level));
    };
    // The part value is accepted when it reads as the profile's integer, even with a leading zero,
    // a plus sign, or a digit from another script, but not as a real. The conformance level must
    // be exactly one upper-case letter of the profile, except that level A also satisfies 1b.
    expect_cases({
        {"no PDF/A identification", P::PdfA2b,
         [](PdfDocument& d) {
             // The schema flag and the part list are both cleared, yet only the schema rule is
             // expected. For part 2 B a missing schema does not also report an empty part list.
             xmp_of(d).pdfa_identification_present = false;
             xmp_of(d).pdfa_parts.clear();
         },
         {metadata("PDFA2B-ID-SCHEMA-001", ID_SCHEMA_MESSAGE)}},
        {"part with a leading zero", P::PdfA2b, declare({"02"}, {"B"}), {}},
        {"part with a plus sign", P::PdfA2u, declare({"+2"}, {"U"}), {}},
        {"part in another script", P::PdfA3b, declare({"\u0663"}, {"B"}), {}},
        {"part written as a real", P::PdfA2b, declare({"2.0"}, {"B"}),
         {part_failure("PDFA2B-ID-PART-001", "[\"2.0\"]", 2)}},
        {"part of another profile", P::PdfA1b, declare({"2"}, {"B"}),
         {part_failure("PDFA1B-ID-PART-001", "[\"2\"]", 1)}},
        {"two parts", P::PdfA1b, declare({"1", "1"}, {"B"}),
         {part_failure("PDFA1B-ID-PART-001", "[\"1\", \"1\"]", 1)}},
        {"conformance without part", P::PdfA3u, declare({}, {"U"}),
         {part_failure("PDFA3U-ID-PART-001", "[]", 3)}},
        {"part 1 level A accepted for 1b", P::PdfA1b, declare({"1"}, {"A"}), {}},
        {"lower-case level", P::PdfA1a, declare({"1"}, {"a"}),
         {conformance_failure("PDFA1A-ID-CONFORMANCE-001", "[\"a\"]", 'A')}},
        {"level A is not 2b", P::PdfA2b, declare({"2"}, {"A"}),
         {conformance_failure("PDFA2B-ID-CONFORMANCE-001", "[\"A\"]", 'B')}},
        {"two letters", P::PdfA1b, declare({"1"}, {"AB"}),
         {conformance_failure("PDFA1B-ID-CONFORMANCE-001", "[\"AB\"]", 'B')}},
        {"level B is not 3u", P::PdfA3u, declare({"3"}, {"B"}),
         {conformance_failure("PDFA3U-ID-CONFORMANCE-001", "[\"B\"]", 'U')}},
        {"level U is not 3a", P::PdfA3a, declare({"3"}, {"U"}),
         {conformance_failure("PDFA3A-ID-CONFORMANCE-001", "[\"U\"]", 'A')}},
        {"no conformance", P::PdfA2a, declare({"2"}, {}),
         {conformance_failure("PDFA2A-ID-CONFORMANCE-001", "[]", 'A')}},
        {"both wrong", P::PdfA2u, declare({"3"}, {"B", "U"}),
         {part_failure("PDFA2U-ID-PART-001", "[\"3\"]", 2),
          conformance_failure("PDFA2U-ID-CONFORMANCE-001", "[\"B\", \"U\"]", 'U')}},
        // The copies of the first values are not what is judged.
        {"first-value copies", P::PdfA2b,
         [](PdfDocument& d) {
             // Only the single-value copies change; the lists that are judged keep their
             // conforming values, so nothing is reported.
             xmp_of(d).pdfa_part = "1";
             xmp_of(d).pdfa_conformance = "U";
         },
         {}},
    });
}

// Covers the PDF/UA-1 identification rules, the /P permission rule for encrypted documents, and
// the title rule, and shows which PDF/A facts PDF/UA-1 ignores.
TEST(DocumentRules, PdfUaIdentificationEncryptionAndMetadata) {
    const std::string part_message = "XMP declares PDF/UA part values ";
    const Reported schema = metadata(
        "PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema");
    const Reported permissions = conformance(
        "PDFUA1-ENCRYPTION-P-001",
        "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
        ENCRYPT);
    // Builds a change that marks the document encrypted with the given /P, or with none. The
    // permissions failure names ENCRYPT because of the dictionary id set here.
    auto encrypted = [](std::optional<std::uint64_t> p) {
        return [p](PdfDocument& d) {
            d.encrypted = true;
            // -4 keeps bit 10 set and passes. -516 is -4 with bit 10 (value 512) cleared, and
            // -3904 also has that bit clear, so both fail. A missing /P fails as well.
            d.encryption_permissions = p;
            d.encryption_dictionary_object = ENCRYPT;
        };
    };
    expect_cases({
        {"no pdfuaid property", P::PdfUa1,
         [](PdfDocument& d) {
             xmp_of(d).pdfua_identification_present = false;
             xmp_of(d).pdfua_parts.clear();
         },
         {schema, metadata("PDFUA1-ID-PART-001",
                           part_message + "[], expected exactly one value 1")}},
        {"part 2", P::PdfUa1, [](PdfDocument& d) { xmp_of(d).pdfua_parts = {"2"}; },
         {metadata("PDFUA1-ID-PART-001", part_message + "[\"2\"], expected exactly one value 1")}},
        {"part under another prefix", P::PdfUa1,
         [](PdfDocument& d) { xmp_of(d).pdfua_identification_prefix_failed_tests = {3}; },
         {metadata("PDFUA1-ID-PART-PREFIX-001",
                   "the PDF/UA identification part property uses a lexical prefix other than "
                   "pdfuaid")}},
        {"every prefix test", P::PdfUa1,
         [](PdfDocument& d) {
             // Six numbers yield only three failures: part, amd, and corr. Not every listed number
             // maps to a reported rule.
             xmp_of(d).pdfua_identification_prefix_failed_tests = {1, 2, 3, 4, 5, 6};
         },
         {metadata("PDFUA1-ID-PART-PREFIX-001",
                   "the PDF/UA identification part property uses a lexical prefix other than "
                   "pdfuaid"),
          metadata("PDFUA1-ID-AMD-PREFIX-001",
                   "the PDF/UA identification amd property uses a lexical prefix other than "
                   "pdfuaid"),
          metadata("PDFUA1-ID-CORR-PREFIX-001",
                   "the PDF/UA identification corr property uses a lexical prefix other than "
                   "pdfuaid")}},
        {"/P -4", P::PdfUa1, encrypted(0xFFFF'FFFF'FFFF'FFFC), {}},
        {"/P -516", P::PdfUa1, encrypted(0xFFFF'FFFF'FFFF'FDFC), {permissions}},
        {"/P -3904", P::PdfUa1, encrypted(0xFFFF'FFFF'FFFF'F0C0), {permissions}},
        {"no /P", P::PdfUa1, encrypted(std::nullopt), {permissions}},
        {"permissions without encryption", P::PdfUa1,
         [](PdfDocument& d) { d.encryption_permissions = 0; }, {}},
        {"filtered metadata stream", P::PdfUa1,
         [](PdfDocument& d) { d.catalog_metadata.has_filter = true; }, {}},
        {"no dc:title", P::PdfUa1, [](PdfDocument& d) { xmp_of(d).dc_title_present = false; },
         {metadata("PDFUA1-METADATA-TITLE-001",
                   "the catalog Metadata stream must contain a dc:title entry")}},
        {"packet that does not parse", P::PdfUa1,
         [](PdfDocument& d) {
             // Without a packet, PDF/UA-1 reports schema, part, and title failures, but no parse
             // failure or structure failure of its own.
             d.xmp.reset();
             d.xmp_parse_error = "unexpected end of stream";
         },
         {schema, metadata("PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration"),
          metadata("PDFUA1-METADATA-TITLE-001",
                   "the catalog Metadata stream must contain a dc:title entry")}},
        {"PDF/A facts do not concern PDF/UA-1", P::PdfUa1,
         [](PdfDocument& d) {
             // Each of these would fail a PDF/A rule. The empty expectation shows that PDF/UA-1
             // judges neither the catalog flag nor these packet facts.
             d.catalog_present = false;
             xmp_of(d).packet_header_has_bytes = true;
             xmp_of(d).actual_encoding_is_utf8 = false;
             xmp_of(d).identification_prefix_failed_tests = {4};
         },
         {}},
    });
}

}  // namespace
}  // namespace karvel
