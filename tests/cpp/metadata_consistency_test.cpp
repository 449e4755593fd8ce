// Info entries against their XMP counterparts: text entries byte for byte, dates by the instant
// they denote.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/metadata_consistency.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "support/document_records.hpp"
#include "support/time_zone.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;

// Object id given to the Info dictionary by with_info; info_failures expects every failure it
// collects to point at it.
constexpr PdfObjectId INFO{3, 0};

// A PDF/A-1b document whose Info dictionary holds `values`.
PdfDocument with_info(std::map<std::string, std::string, std::less<>> values) {
    // Starts from a document that conforms to PDF/A-1b, so each failure a case sees comes from its
    // own Info entries or XMP edits; the assignment replaces the whole Info map rather than adding
    // to it.
    PdfDocument document = test::conforming_document(P::PdfA1b);
    document.info.values = std::move(values);
    document.info_object = INFO;
    return document;
}

// (rule id, message) of each failure; every one is a Metadata failure on the Info dictionary.
std::vector<std::pair<std::string, std::string>> info_failures(const PdfDocument& document) {
    // Runs only the Info-versus-XMP comparison, not the whole rule set, and checks that the
    // failed-check counter rose once per recorded entry, so counting without recording, or the
    // reverse, fails here.
    ValidationFailures failures;
    validate_info_consistency(document, failures);
    EXPECT_EQ(failures.failed_checks, failures.entries.size());
    std::vector<std::pair<std::string, std::string>> out;
    for (const ValidationFailure& f : failures.entries) {
        EXPECT_EQ(f.object_id, INFO) << f.rule_id;
        EXPECT_EQ(f.category, FailureCategory::Metadata) << f.rule_id;
        // Entries keep their emitted order, so each expected list also pins the order in which the
        // keys are compared.
        out.emplace_back(f.rule_id, f.message);
    }
    return out;
}

// One table row: the Info entries to install, an edit applied to the conforming document's XMP
// packet, and the (rule id, message) pairs expected in emission order.
struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> info;
    std::function<void(XmpMetadata&)> xmp;
    std::vector<std::pair<std::string, std::string>> expected;
};

// For rows that compare against the packet as conforming_document builds it; the expected messages
// show its dc:title['x-default'] holding "Minimal" and its other compared arrays empty.
void no_change(XmpMetadata&) {}

TEST(InfoConsistency, TextEntries) {
    // Text entries must match byte for byte and the XMP side must hold exactly one value: "Minimal
    // " and "minimal" fail against "Minimal", and so does "Minimal" written twice, while an XMP
    // value with no Info entry is not checked at all.
    const Case cases[] = {
        {"equal title", {{"Title", "Minimal"}}, no_change, {}},
        {"title written twice in XMP", {{"Title", "Minimal"}},
         [](XmpMetadata& x) { x.title_x_default = {"Minimal", "Minimal"}; },
         {{"PDFA1B-INFO-TITLE-001",
           "Info Title \"Minimal\" is not equivalent to dc:title['x-default'] [\"Minimal\", "
           "\"Minimal\"]"}}},
        {"trailing space", {{"Title", "Minimal "}}, no_change,
         {{"PDFA1B-INFO-TITLE-001",
           "Info Title \"Minimal \" is not equivalent to dc:title['x-default'] [\"Minimal\"]"}}},
        {"letter case", {{"Title", "minimal"}}, no_change,
         {{"PDFA1B-INFO-TITLE-001",
           "Info Title \"minimal\" is not equivalent to dc:title['x-default'] [\"Minimal\"]"}}},
        {"XMP value without Info entry", {},
         [](XmpMetadata& x) { x.producers = {"p"}; }, {}},
        {"sole creator", {{"Author", "Ann"}},
         [](XmpMetadata& x) {
             x.creators = {"Ann"};
             x.creator_container_count = 1;
         },
         {}},
        {"two creator containers of one item each", {{"Author", "Ann"}},
         [](XmpMetadata& x) {
             // Two containers each holding "Ann" give two creators; Author needs one container
             // with one item, so it fails although every item equals the Info value.
             x.creators = {"Ann", "Ann"};
             x.creator_container_count = 2;
         },
         {{"PDFA1B-INFO-AUTHOR-001",
           "Info Author \"Ann\" does not equal the sole dc:creator entry Some([\"Ann\", "
           "\"Ann\"])"}}},
        {"creator given as a Bag", {{"Author", "Ann"}},
         [](XmpMetadata& x) { x.creator_container_count = 1; },
         {{"PDFA1B-INFO-AUTHOR-001",
           "Info Author \"Ann\" does not equal the sole dc:creator entry Some([])"}}},
        // Emitted in the fixed order of the keys, not of the map; Trapped has no counterpart.
        {"every text entry differs",
         {{"Author", "a"}, {"Creator", "c\n"}, {"Keywords", "k"}, {"Producer", "p"},
          {"Subject", "s"}, {"Title", "t"}, {"Trapped", "/True"}},
         no_change,
         {{"PDFA1B-INFO-TITLE-001",
           "Info Title \"t\" is not equivalent to dc:title['x-default'] [\"Minimal\"]"},
          {"PDFA1B-INFO-AUTHOR-001",
           "Info Author \"a\" does not equal the sole dc:creator entry Some([])"},
          {"PDFA1B-INFO-SUBJECT-001",
           "Info Subject \"s\" is not equivalent to dc:description['x-default'] []"},
          {"PDFA1B-INFO-KEYWORDS-001", "Info Keywords \"k\" is not equivalent to pdf:Keywords []"},
          {"PDFA1B-INFO-CREATOR-001",
           "Info Creator \"c\\n\" is not equivalent to xmp:CreatorTool []"},
          {"PDFA1B-INFO-PRODUCER-001",
           "Info Producer \"p\" is not equivalent to pdf:Producer []"}}},
        {"every text entry equal",
         {{"Author", "a"}, {"Creator", "c"}, {"Keywords", "k"}, {"Producer", "p"},
          {"Subject", "s"}, {"Title", "t"}},
         [](XmpMetadata& x) {
             // Each compared field gets the single value of its Info entry, and the container
             // count of one is set as in the sole-creator row, so no rule fires.
             x.title_x_default = {"t"};
             x.creators = {"a"};
             x.creator_container_count = 1;
             x.description_x_default = {"s"};
             x.keywords = {"k"};
             x.creator_tools = {"c"};
             x.producers = {"p"};
         },
         {}},
    };
    for (const Case& c : cases) {
        PdfDocument document = with_info(c.info);
        // Edits the packet in place; the dereference needs conforming_document to supply a packet.
        c.xmp(*document.xmp);
        // The row name labels a failing row, since every row runs under one test.
        EXPECT_EQ(info_failures(document), c.expected) << c.name;
    }
}

TEST(InfoConsistency, Dates) {
    // Pins the local zone, so an XMP time without an offset is read as UTC whatever machine runs
    // the test.
    const test::ScopedTimeZone utc("UTC");
    // 12:00 at +01'00' is 11:00 UTC, which is why same_instant holds 11:00:00Z and the 12:00:00Z
    // row fails.
    const std::string pdf_date = "D:20240101120000+01'00'";
    const auto same_instant = [](XmpMetadata& x) { x.create_dates = {"2024-01-01T11:00:00Z"}; };
    // An Info date that does not parse fails against any XMP value, an Info date with no XMP
    // counterpart is not compared, and two XMP values fail even when both denote the same instant.
    const Case cases[] = {
        {"same instant", {{"CreationDate", pdf_date}}, same_instant, {}},
        {"local XMP time in a zone of offset zero", {{"CreationDate", pdf_date}},
         [](XmpMetadata& x) { x.create_dates = {"2024-01-01T11:00:00"}; }, {}},
        {"another instant", {{"CreationDate", pdf_date}},
         [](XmpMetadata& x) { x.create_dates = {"2024-01-01T12:00:00Z"}; },
         {{"PDFA1B-INFO-CREATIONDATE-001",
           "Info CreationDate \"D:20240101120000+01'00'\" is not equivalent to xmp:CreateDate "
           "[\"2024-01-01T12:00:00Z\"]"}}},
        {"two XMP dates", {{"CreationDate", pdf_date}},
         [](XmpMetadata& x) { x.create_dates = {"2024-01-01T11:00:00Z", "2024-01-01T11:00:00Z"}; },
         {{"PDFA1B-INFO-CREATIONDATE-001",
           "Info CreationDate \"D:20240101120000+01'00'\" is not equivalent to xmp:CreateDate "
           "[\"2024-01-01T11:00:00Z\", \"2024-01-01T11:00:00Z\"]"}}},
        {"Info date that does not parse", {{"CreationDate", "yesterday"}}, same_instant,
         {{"PDFA1B-INFO-CREATIONDATE-001",
           "Info CreationDate \"yesterday\" is not equivalent to xmp:CreateDate "
           "[\"2024-01-01T11:00:00Z\"]"}}},
        {"no XMP date", {{"CreationDate", pdf_date}, {"ModDate", pdf_date}}, no_change, {}},
        // The value-type rule reports an XMP date of the wrong type instead.
        {"XMP date of the wrong type", {{"CreationDate", pdf_date}},
         [](XmpMetadata& x) {
             x.create_dates = {"yesterday"};
             // The entry names the property by namespace URI and local name with its type; its
             // presence is what makes the consistency check leave CreateDate alone.
             x.invalid_predefined_xmp_value_types = {
                 "{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
         },
         {}},
        {"wrong type of the other date", {{"ModDate", pdf_date}},
         [](XmpMetadata& x) {
             // Only CreateDate is listed as mistyped, so ModDate is still compared and the
             // unparsable "yesterday" fails; the exemption is per property.
             x.modify_dates = {"yesterday"};
             x.invalid_predefined_xmp_value_types = {
                 "{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
         },
         {{"PDFA1B-INFO-MODDATE-001",
           "Info ModDate \"D:20240101120000+01'00'\" is not equivalent to xmp:ModifyDate "
           "[\"yesterday\"]"}}},
    };
    for (const Case& c : cases) {
        PdfDocument document = with_info(c.info);
        c.xmp(*document.xmp);
        EXPECT_EQ(info_failures(document), c.expected) << c.name;
    }
}

// Without a packet every text entry fails against nothing, and the dates are not compared.
TEST(InfoConsistency, WithoutXmp) {
    PdfDocument document = with_info({{"Author", "Ann"},
                                      {"CreationDate", "D:20240101120000Z"},
                                      {"Title", "Minimal"}});
    // With the packet removed the Author message says None rather than Some([]), which tells a
    // missing packet apart from an empty creator list.
    document.xmp.reset();
    EXPECT_EQ(info_failures(document),
              (std::vector<std::pair<std::string, std::string>>{
                  {"PDFA1B-INFO-TITLE-001",
                   "Info Title \"Minimal\" is not equivalent to dc:title['x-default'] []"},
                  {"PDFA1B-INFO-AUTHOR-001",
                   "Info Author \"Ann\" does not equal the sole dc:creator entry None"}}));
}

// The comparison is a PDF/A-1 rule, and comes after the identification rules.
TEST(InfoConsistency, PartOneOnly) {
    // The summary carries a header and features that pass their own rules, so only identification
    // and Info rules are expected to fail.
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    for (const ValidationProfile profile : ALL_VALIDATION_PROFILES) {
        PdfDocument document = test::conforming_document(profile);
        // Title differs from the packet's "Minimal" in every profile, yet only the PDF/A-1
        // profiles are expected to report it.
        document.info.values = {{"Title", "Other"}};
        // A conformance of "U" makes PDF/A-1 identification fail, so the expected lists can show
        // identification failures coming before the Info comparison.
        if (profile.pdfa_part() == 1) document.xmp->pdfa_conformances = {"U"};
        std::vector<std::string> rule_ids;
        for (const ValidationFailure& f :
             collect_validation_failures(document, summary, profile, ValidationMode::Exhaustive,
                                         std::nullopt)
                 .entries) {
            rule_ids.push_back(f.rule_id);
        }
        std::vector<std::string> expected;
        if (profile == P::PdfA1b) expected = {"PDFA1B-ID-CONFORMANCE-001", "PDFA1B-INFO-TITLE-001"};
        // PDF/A-1a reports the Info mismatch under the PDFA1B rule id, while its identification
        // failure carries its own prefix.
        if (profile == P::PdfA1a) expected = {"PDFA1A-ID-CONFORMANCE-001", "PDFA1B-INFO-TITLE-001"};
        EXPECT_EQ(rule_ids, expected) << profile.as_str();
    }
}

}  // namespace
}  // namespace karvel
