/*
 * Checks how ValidationReport::assemble turns a profile, a document model, emitted failures and a
 * failed-check count into a report, and how that report is written as text and as compact JSON.
 * Every fixture goes through assemble, so each test sees its sorting, rule counting and UTF-8
 * repair, and with_source then adds a file path without touching anything else. The JSON tests
 * parse json_report().to_json() back with nlohmann::ordered_json, which keeps key order, so both
 * values and key order are compared with the report's accessors.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "karvel/engine/json.hpp"
#include "karvel/engine/report.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;

// Arguments follow the field order of ValidationFailure: rule, message, optional object, category.
// A failure with no object prints no object suffix in text and writes object_id as null in JSON.
ValidationFailure failure(std::string rule, std::string message, FailureCategory category,
                          std::optional<PdfObjectId> id = std::nullopt) {
    return {std::move(rule), std::move(message), id, category};
}

// A document model with the four facts the report shows.
PdfDocument document(std::string version, bool encrypted, std::size_t pages, std::size_t objects) {
    PdfDocument model;
    model.version = std::move(version);
    model.encrypted = encrypted;
    model.page_count = pages;
    model.object_count = objects;
    return model;
}

ValidationReport compliant_pdfa() {
    return ValidationReport::assemble(P::PdfA2u, document("1.4", false, 3, 1), {}, 0);
}

// Failures arrive in emission order, not sorted.
ValidationReport failed_pdfa() {
    // Three failures name two distinct rule IDs, so 2 of PDF/A-1b's 134 rules fail and 132 pass.
    // The check count 4 is shown as given and does not depend on the length of the failure list.
    return ValidationReport::assemble(
        P::PdfA1b, document("1.4", true, 2, 40),
        {
            failure("PDFA1B-METADATA-001", "XMP metadata cannot be parsed: bad",
                    FailureCategory::Metadata),
            failure("PDFA1B-FONT-BASEFONT-001", "font /F1 is not embedded",
                    FailureCategory::Conformance, PdfObjectId{7, 0}),
            failure("PDFA1B-METADATA-001", "second finding", FailureCategory::Metadata),
        },
        4);
}

ValidationReport compliant_pdfua() {
    return ValidationReport::assemble(P::PdfUa1, document("1.7", false, 1, 12), {}, 0);
}

// The message mixes quotes, a tab, a newline, non-ASCII text and the bytes 0x1F and 0x7F, and the
// object ID uses the largest 32-bit object number, so both output forms are tested at their edges.
ValidationReport failed_pdfua() {
    return ValidationReport::assemble(
        P::PdfUa1, document("2.0", false, 1, 9),
        {
            failure("PDFUA1-TABLE-CELL-INTERSECTION-001",
                    "page 1: \"Tab\"\tle\ncell \u00FCberlappt \u2192 \x1F\x7F/",
                    FailureCategory::Conformance, PdfObjectId{4294967295u, 65535}),
            failure("PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
                    FailureCategory::Metadata),
        },
        2);
}

// Failure lines follow six fixed header lines and are sorted by rule ID: FONT-BASEFONT precedes
// METADATA because F sorts before M, and the two METADATA failures keep their emission order.
// Messages are written raw, so the tab and newline of failed_pdfua appear unescaped.
TEST(ValidationReportTest, TextFormIsExact) {
    EXPECT_EQ(compliant_pdfa().display(),
              "PDF/A validation\n"
              "Profile: PDF/A-2u\n"
              "Result: no failures in implemented checks\n"
              "Rules: 146 passed, 0 failed, 146 total\n"
              "Checks: 0 failed\n"
              "Document: PDF 1.4, 3 page(s), 1 object(s)\n");
    EXPECT_EQ(failed_pdfa().display(),
              "PDF/A validation\n"
              "Profile: PDF/A-1b\n"
              "Result: failed\n"
              "Rules: 132 passed, 2 failed, 134 total\n"
              "Checks: 4 failed\n"
              "Document: PDF 1.4, 2 page(s), 40 object(s)\n"
              "[PDFA1B-FONT-BASEFONT-001] Conformance: font /F1 is not embedded (object 7 0)\n"
              "[PDFA1B-METADATA-001] Metadata: XMP metadata cannot be parsed: bad\n"
              "[PDFA1B-METADATA-001] Metadata: second finding\n");
    EXPECT_EQ(compliant_pdfua().display(),
              "PDF/UA validation\n"
              "Profile: PDF/UA-1\n"
              "Result: no failures in implemented checks\n"
              "Rules: 104 passed, 0 failed, 104 total\n"
              "Checks: 0 failed\n"
              "Document: PDF 1.7, 1 page(s), 12 object(s)\n");
    EXPECT_EQ(failed_pdfua().display(),
              "PDF/UA validation\n"
              "Profile: PDF/UA-1\n"
              "Result: failed\n"
              "Rules: 102 passed, 2 failed, 104 total\n"
              "Checks: 2 failed\n"
              "Document: PDF 2.0, 1 page(s), 9 object(s)\n"
              "[PDFUA1-ID-SCHEMA-001] Metadata: XMP does not contain the PDF/UA Identification "
              "schema\n"
              "[PDFUA1-TABLE-CELL-INTERSECTION-001] Conformance: page 1: \"Tab\"\tle\ncell "
              "\u00FCberlappt \u2192 \x1F\x7F/ (object 4294967295 65535)\n");
}

// Equal IDs keep emission order. PDFUA1-A-001 is a prefix of PDFUA1-A-0010 and comes first, and
// lower-case a (0x61) sorts after every upper-case letter. Four distinct IDs fail, leaving 100 of
// PDF/UA-1's 104 rules passed.
TEST(ValidationReportTest, FailuresAreSortedBytewiseAndCounted) {
    std::vector<ValidationFailure> emitted = {
        failure("PDFUA1-B-001", "b first", FailureCategory::Conformance),
        failure("PDFUA1-a-001", "lower case sorts after upper case", FailureCategory::Conformance),
        failure("PDFUA1-A-0010", "longer", FailureCategory::Conformance),
        failure("PDFUA1-B-001", "b second", FailureCategory::Conformance),
        failure("PDFUA1-A-001", "prefix first", FailureCategory::Metadata),
        failure("PDFUA1-B-001", "b third", FailureCategory::Conformance),
    };
    const ValidationReport report = ValidationReport::assemble(P::PdfUa1, {}, emitted, 9);

    std::vector<std::string> order;
    for (const ValidationFailure& f : report.failures()) order.push_back(f.message);
    EXPECT_EQ(order, (std::vector<std::string>{"prefix first", "longer", "b first", "b second",
                                               "b third", "lower case sorts after upper case"}));
    EXPECT_EQ(report.rules(), (ValidationCounts{104, 100, 4}));
    EXPECT_EQ(report.checks(), ValidationCheckCounts{9});
    EXPECT_FALSE(report.is_compliant());

    // More distinct failed rules than the profile's total: passed stops at 0.
    std::vector<ValidationFailure> many;
    for (int i = 0; i < 150; ++i)
        many.push_back(failure("PDFA1B-R" + std::to_string(i) + "-001", "x",
                               FailureCategory::Conformance));
    // 150 distinct IDs exceed PDF/A-1b's 134 rules, so failed can be larger than total.
    const ValidationReport flooded = ValidationReport::assemble(P::PdfA1b, {}, many, 150);
    EXPECT_EQ(flooded.rules(), (ValidationCounts{134, 0, 150}));
}

// The invalid bytes in the message and in the version each become one U+FFFD. with_source keeps
// the path bytes as given and changes neither the text form, the failures nor the rule counts.
TEST(ValidationReportTest, TextsAreValidUtf8AndSourceIsSetAlone) {
    const ValidationReport repaired = ValidationReport::assemble(
        P::PdfA1b, document("1.\xFF", false, 0, 0),
        {failure("PDFA1B-X-001", "name /A\xC3(", FailureCategory::Conformance)}, 1);
    EXPECT_EQ(repaired.failures()[0].message, "name /A\uFFFD(");
    EXPECT_EQ(repaired.document().version, "1.\uFFFD");

    const ValidationReport bytes = failed_pdfa();
    EXPECT_FALSE(bytes.source());
    ValidationReport file = failed_pdfa().with_source("/tmp/r\xE9sum\xE9.pdf");
    ASSERT_TRUE(file.source());
    EXPECT_EQ(file.source()->native(), "/tmp/r\xE9sum\xE9.pdf");
    EXPECT_EQ(file.display(), bytes.display());
    EXPECT_EQ(file.failures(), bytes.failures());
    EXPECT_EQ(file.rules(), bytes.rules());
}

// The model keeps fields such as trailer_keys and xmp_parse_error that the text form never prints.
TEST(ValidationReportTest, HoldsTheRunsDocumentModel) {
    PdfDocument model = document("1.7", true, 4, 30);
    model.trailer_keys = {"ID", "Root", "Size"};
    model.xmp_parse_error = "no packet";
    const ValidationReport report =
        ValidationReport::assemble(P::PdfA1b, model, {}, 0);
    EXPECT_EQ(report.document(), model);
}

// On a writer error the error message is recorded and an empty string is returned, so the calling
// test can continue.
std::string json_of(const ValidationReport& report) {
    const auto text = report.json_report().to_json();
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message);
    return text ? *text : std::string();
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(JsonReportTest, CompactTextInDeclaredKeyOrder) {
    EXPECT_EQ(json_of(compliant_pdfua()),
              R"({"profile":"ua1","compliant":true,"rules":{"total":104,"passed":104,"failed":0},)"
              R"("checks":{"failed":0},"failures":[]})");
    // Only quotes, backslashes and controls are escaped; the rest stays UTF-8.
    EXPECT_EQ(json_of(failed_pdfua()),
              R"({"profile":"ua1","compliant":false,"rules":{"total":104,"passed":102,"failed":2},)"
              R"("checks":{"failed":2},"failures":[)"
              R"({"rule":"PDFUA1-ID-SCHEMA-001","message":"XMP does not contain the PDF/UA )"
              R"(Identification schema","object_id":null,"category":"metadata"},)"
              R"({"rule":"PDFUA1-TABLE-CELL-INTERSECTION-001","message":"page 1: \"Tab\"\tle\n)"
              "cell \u00FCberlappt \u2192 \\u001f\x7F/\","
              R"("object_id":{"object_number":4294967295,"generation":65535},)"
              R"("category":"conformance"}]})");
}

// The output must be one line. The file key comes first and is written only when a source is set.
// Its invalid path bytes become U+FFFD in JSON, even though source()->native() keeps the raw
// bytes.
TEST(JsonReportTest, ParsesBackToTheReport) {
    const std::vector<ValidationReport> reports = {
        compliant_pdfa(), failed_pdfa().with_source("/data/r\xE9sum\xE9.pdf"), compliant_pdfua(),
        failed_pdfua()};
    for (const ValidationReport& report : reports) {
        const std::string text = json_of(report);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        const auto json = nlohmann::ordered_json::parse(text);

        std::vector<std::string> expected_keys = {"profile", "compliant", "rules", "checks",
                                                  "failures"};
        if (report.source()) {
            expected_keys.insert(expected_keys.begin(), "file");
            // Bytes of the path that are not UTF-8 read as U+FFFD.
            EXPECT_EQ(json["file"], "/data/r\uFFFDsum\uFFFD.pdf");
        }
        EXPECT_EQ(keys_of(json), expected_keys);
        EXPECT_EQ(json["profile"], report.profile().as_str());
        EXPECT_EQ(json["compliant"], report.is_compliant());
        EXPECT_EQ(keys_of(json["rules"]), (std::vector<std::string>{"total", "passed", "failed"}));
        EXPECT_EQ(json["rules"]["total"], report.rules().total);
        EXPECT_EQ(json["rules"]["passed"], report.rules().passed);
        EXPECT_EQ(json["rules"]["failed"], report.rules().failed);
        EXPECT_EQ(json["checks"]["failed"], report.checks().failed);

        const auto& failures = json["failures"];
        ASSERT_EQ(failures.size(), report.failures().size());
        for (std::size_t i = 0; i < failures.size(); ++i) {
            const ValidationFailure& expected = report.failures()[i];
            const auto& item = failures[i];
            EXPECT_EQ(keys_of(item),
                      (std::vector<std::string>{"rule", "message", "object_id", "category"}));
            EXPECT_EQ(item["rule"], expected.rule_id);
            EXPECT_EQ(item["message"], expected.message);
            EXPECT_EQ(item["category"], serialized_name(expected.category));
            // object_id is always present as a key: either an object with object_number and then
            // generation, or null.
            if (expected.object_id) {
                EXPECT_EQ(keys_of(item["object_id"]),
                          (std::vector<std::string>{"object_number", "generation"}));
                EXPECT_EQ(item["object_id"]["object_number"], expected.object_id->object_number);
                EXPECT_EQ(item["object_id"]["generation"], expected.object_id->generation);
            } else {
                EXPECT_TRUE(item["object_id"].is_null());
            }
        }
    }
}

// A default record writes a null profile, false for compliant and an empty failures list, and
// leaves out file, rules and checks entirely.
TEST(JsonReportTest, RecordFieldsLeftOutOrNullAndWriterFailure) {
    JsonValidationReport record;
    EXPECT_EQ(*record.to_json(), R"({"profile":null,"compliant":false,"failures":[]})");

    // A record built by hand can hold what the writer refuses; that is an
    // error value, not an exception.
    record.failures.push_back({"R-001", "bad \xFF byte", std::nullopt, FailureCategory::Metadata});
    const auto written = record.to_json();
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find("UTF-8"), std::string::npos) << written.error().message;
}

}  // namespace
}  // namespace karvel
