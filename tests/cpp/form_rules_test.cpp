// The form rules through the dispatcher: which lists each profile reads, and where the PDF/UA
// rows fall among the annotation rows.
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

// Object ids that the findings carry, and that the expected rows check.
constexpr PdfObjectId OBJ_6{6, 0};
constexpr PdfObjectId OBJ_10{10, 0};
constexpr PdfObjectId OBJ_11{11, 0};

RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

using Expected = test::ExpectedRule;

// One row: a profile, a change to an otherwise sound summary, the rule rows expected in order, and
// the count of failed checks.
struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(InspectionSummary&)> change;
    std::vector<Expected> expected;
    std::uint64_t failed_checks;
};

// Lets googletest print a row by its name.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// Fills every form list with findings so that each profile shows which lists it reads.
void every_form_list(InspectionSummary& s) {
    FormSummary& f = s.forms;
    f.invalid_need_appearances = {finding("need appearances", OBJ_6)};
    f.widgets_without_appearances = {finding("no ap 0", OBJ_10), finding("no ap 1", OBJ_11)};
    f.widgets_missing_tu_or_alt = {finding("tu or alt", OBJ_10)};
    f.widgets_not_nested_in_form = {finding("form tag")};
    f.dynamic_xfa_forms = {finding("dynamic", OBJ_6)};
}

const std::vector<RuleCase>& rule_cases() {
    // Under PdfA1a the rules are the PDFA1B ones. Only the first appearance finding appears,
    // without its object id, yet three failed checks are counted across the two lists read.
    static const std::vector<RuleCase> cases = {
        {"EveryListEmpty", P::PdfA1b, [](InspectionSummary&) {}, {}, 0},
        {"PdfAReadsTwoListsInEveryPart", P::PdfA1a, every_form_list,
         {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001", "need appearances", OBJ_6},
          {"PDFA1B-WIDGET-APPEARANCE-001", "no ap 0", std::nullopt}},
         3},
        {"PdfAReadsTwoListsInPartThree", P::PdfA3b, every_form_list,
         {{"PDFA3B-ACROFORM-NEED-APPEARANCES-001", "need appearances", OBJ_6},
          {"PDFA3B-WIDGET-APPEARANCE-001", "no ap 0", std::nullopt}},
         3},
        // Dynamic XFA before the annotation rows, the widget rows after them.
        {"PdfUaRowsAroundTheAnnotationRows", P::PdfUa1,
         [](InspectionSummary& s) {
             every_form_list(s);
             // The page tabs finding comes from the annotation rows, so the PDF/UA rows can be
             // seen to fall on either side of it.
             s.annotations.pages_missing_tabs = {finding("tabs", OBJ_6)};
         },
         {{"PDFUA1-DYNAMIC-XFA-001", "dynamic", OBJ_6},
          {"PDFUA1-PAGE-TABS-001", "tabs", OBJ_6},
          {"PDFUA1-FORM-FIELD-TU-ALT-001", "tu or alt", OBJ_10},
          {"PDFUA1-WIDGET-FORM-TAG-001", "form tag", std::nullopt}},
         4},
    };
    return cases;
}

class FormRules : public testing::TestWithParam<RuleCase> {};

TEST_P(FormRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    // The document conforms to the profile and the header and features are sound, so only the
    // row's change can cause failures.
    PdfDocument document = test::conforming_document(c.profile);
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    c.change(summary);

    test::expect_conformance_failures(document, summary, c.profile, c.expected, c.failed_checks);
}

// Each test instance is named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, FormRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karvel
