// The rules on the action findings, through the dispatcher: which profiles report them, under
// which identifier, message and object, in which order, counting how many checks.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/rule_evaluation.hpp"
#include "support/document_records.hpp"
#include "support/rule_checks.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;

// One object id is shared by both widget findings, so the expected failures can check that the id
// is passed through.
constexpr PdfObjectId WIDGET{7, 0};

using Expected = test::ExpectedRule;

// One row. `change` fills the finding lists before evaluation, and `expected` lists the failures
// in report order. `failed_checks` counts the findings under rules the profile reads, which can
// exceed the number of failures.
struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(InspectionSummary&)> change;
    std::vector<Expected> expected;
    std::uint64_t failed_checks;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

void widget_with_both(InspectionSummary& s) {
    // Two findings on the same widget, one in each list, with different descriptions.
    s.actions.widgets_with_actions = {{WIDGET, "annotation 0 on page 1 is a Widget containing /A"}};
    s.actions.widgets_with_additional_actions = {
        {WIDGET, "annotation 0 on page 1 is a Widget containing /AA"}};
}

// Every list of the families, one finding each.
void every_action_list(InspectionSummary& s) {
    // Every list is filled, both action type lists and the page list among them, so each profile's
    // rows show which lists it reads. Part 1 reads the first type list and ignores pages; Part 3
    // reads the PDF/A-2 type list and pages.
    widget_with_both(s);
    // The descriptions a and b tell the two action type lists apart in the expected failures.
    s.actions.invalid_action_types = {{std::nullopt, "a has a missing or forbidden /S"}};
    s.actions.invalid_action_types_pdfa2 = {{std::nullopt, "b has a missing or forbidden /S"}};
    s.actions.invalid_named_actions = {{std::nullopt, "named"}};
    s.actions.fields_with_additional_actions = {{std::nullopt, "field"}};
    s.actions.catalog_with_additional_actions = {{PdfObjectId{1, 0}, "catalog"}};
    s.actions.pages_with_additional_actions = {{PdfObjectId{3, 0}, "page 1 contains /AA"}};
}

void embedded_files_from_both(InspectionSummary& s) {
    // The same embedded file finding comes from two sources: the name tree with an object id, and
    // the open action without one.
    s.document_features.file_specs_with_embedded_files = {
        {PdfObjectId{5, 0}, "file specification in the EmbeddedFiles name tree contains an EF entry"}};
    s.actions.file_specs_with_embedded_files = {
        {std::nullopt, "catalog /OpenAction /F contains an EF entry"}};
}

const std::vector<RuleCase>& rule_cases() {
    // Rows in a function-local static are built once, on the first call. Under PdfA1a the
    // identifiers still carry the PDFA1B prefix. EveryListUnderPart1 counts 6 checks for 6
    // failures. EveryListUnderPart3 counts 7 checks for 6 failures because its two widget findings
    // become one failure. EmbeddedFilesUnderPart1 likewise turns two findings with different
    // descriptions into one failure with no object id.
    static const std::vector<RuleCase> cases = {
        {"NothingFound", P::PdfA1b, [](InspectionSummary&) {}, {}, 0},
        {"WidgetActionsUnderPart1", P::PdfA1a, widget_with_both,
         {{"PDFA1B-WIDGET-ACTION-001", "annotation 0 on page 1 is a Widget containing /A", WIDGET},
          {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001",
           "annotation 0 on page 1 is a Widget containing /AA", WIDGET}},
         2},
        // One failure over both lists: the descriptions differ, so no object id.
        {"WidgetActionsUnderPart2", P::PdfA2b, widget_with_both,
         {{"PDFA2B-WIDGET-ACTION-001", "annotation 0 on page 1 is a Widget containing /A",
           std::nullopt}},
         2},
        {"EveryListUnderPart1", P::PdfA1b, every_action_list,
         {{"PDFA1B-WIDGET-ACTION-001", "annotation 0 on page 1 is a Widget containing /A", WIDGET},
          {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001",
           "annotation 0 on page 1 is a Widget containing /AA", WIDGET},
          {"PDFA1B-ACTION-TYPE-001", "a has a missing or forbidden /S", std::nullopt},
          {"PDFA1B-NAMED-ACTION-001", "named", std::nullopt},
          {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", "field", std::nullopt},
          {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", "catalog", PdfObjectId{1, 0}}},
         6},
        {"EveryListUnderPart3", P::PdfA3u, every_action_list,
         {{"PDFA3U-WIDGET-ACTION-001", "annotation 0 on page 1 is a Widget containing /A",
           std::nullopt},
          {"PDFA3U-ACTION-TYPE-001", "b has a missing or forbidden /S", std::nullopt},
          {"PDFA3U-NAMED-ACTION-001", "named", std::nullopt},
          {"PDFA3U-FIELD-ADDITIONAL-ACTIONS-001", "field", std::nullopt},
          {"PDFA3U-CATALOG-ADDITIONAL-ACTIONS-001", "catalog", PdfObjectId{1, 0}},
          {"PDFA3U-PAGE-ADDITIONAL-ACTIONS-001", "page 1 contains /AA", PdfObjectId{3, 0}}},
         7},
        {"EmbeddedFilesUnderPart1", P::PdfA1a, embedded_files_from_both,
         {{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001",
           "file specification in the EmbeddedFiles name tree contains an EF entry",
           std::nullopt}},
         2},
        {"EmbeddedFilesUnderPart2", P::PdfA2b, embedded_files_from_both, {}, 0},
        {"MediaClipsUnderPdfUa1", P::PdfUa1,
         [](InspectionSummary& s) {
             s.actions.media_clips_missing_ct = {{PdfObjectId{9, 0}, "x media clip is missing /CT"}};
             // The two Alt findings make one failure that reports the first description. The
             // expected count of 3 is one CT finding plus two Alt findings.
             s.actions.media_clips_missing_alt = {
                 {std::nullopt, "x media clip is missing /Alt or /Alt has an incorrect value"},
                 {std::nullopt, "y media clip is missing /Alt or /Alt has an incorrect value"}};
         },
         {{"PDFUA1-MEDIA-CLIP-CT-001", "x media clip is missing /CT", PdfObjectId{9, 0}},
          {"PDFUA1-MEDIA-CLIP-ALT-001",
           "x media clip is missing /Alt or /Alt has an incorrect value", std::nullopt}},
         3},
        // PDF/A reads no media clips.
        {"MediaClipsUnderPart2", P::PdfA2u,
         [](InspectionSummary& s) {
             // PdfA2u must ignore this finding, so no failures and zero checks are expected.
             s.actions.media_clips_missing_ct = {{PdfObjectId{9, 0}, "x media clip is missing /CT"}};
         },
         {}, 0},
    };
    return cases;
}

class ActionRules : public testing::TestWithParam<RuleCase> {};

TEST_P(ActionRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    // Adapts the row's summary-only change to the callback that evaluate_changed takes, which also
    // receives the document; the document is left untouched.
    const auto change = [&](InspectionSummary& summary, PdfDocument&) { c.change(summary); };
    test::expect_conformance_failures(test::evaluate_changed(c.profile, change), c.profile,
                                      c.expected, c.failed_checks);
}

// Each row's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ActionRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karvel
