// The annotation rules through the dispatcher: which lists each profile reads, in which order,
// joined how, and the colour rule against the output colour space.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/output_color_space.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "support/document_records.hpp"
#include "support/rule_checks.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;

// Two object ids, so rows can show whether findings on different objects keep an id once they are
// joined.
constexpr PdfObjectId OBJ_7{7, 0};
constexpr PdfObjectId OBJ_9{9, 0};

// A finding with a description and, by default, no object id.
RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

// One output intent of `subtype` whose profile stream has a header with `color_space`.
OutputIntentSummary intent(std::string subtype, std::optional<std::string> color_space) {
    // Sets every presence flag of the output intent, so that only the subtype and the profile
    // header vary between cases.
    OutputIntentSummary out;
    out.is_dictionary_based = true;
    out.subtype_present = true;
    out.subtype = std::move(subtype);
    out.dest_output_profile_present = true;
    out.dest_output_profile_is_stream = true;
    // Without a colour space the profile stream has no header at all. With one, the header has
    // class mntr, version 2.1 and the colour-space text exactly as given, so "RGB" and "RGB "
    // differ.
    if (color_space) out.dest_output_profile_header = IccHeader{"mntr", *color_space, 2, 1};
    return out;
}

using Expected = test::ExpectedRule;

// change edits an otherwise conforming summary and document. expected lists the rows in report
// order, and failed_checks counts findings, not rows.
struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(AnnotationSummary&, PdfDocument&)> change;
    std::vector<Expected> expected;
    std::uint64_t failed_checks;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// A finding in every list that PDF/A reads.
void every_pdfa_list(AnnotationSummary& a, PdfDocument&) {
    // Each list gets one finding with its own description, so every expected row names the list it
    // came from.
    a.invalid_subtypes = {finding("s1", OBJ_7)};
    a.invalid_subtypes_pdfa2 = {finding("s2", OBJ_7)};
    a.invalid_opacities = {finding("o", OBJ_7)};
    a.invalid_flags = {finding("f1", OBJ_7)};
    a.invalid_flags_pdfa2 = {finding("f2", OBJ_7)};
    a.missing_flags_pdfa2 = {finding("mf", OBJ_7)};
    a.missing_appearances_pdfa2 = {finding("ma", OBJ_7)};
    a.color_uses = {finding("c", OBJ_7)};
    a.invalid_appearance_entries = {finding("ae", OBJ_7)};
    a.invalid_button_appearances = {finding("b", OBJ_7)};
    a.invalid_other_appearances = {finding("n", OBJ_7)};
}

// Records one colour finding and replaces the output intents with `intents`. An empty vector still
// leaves the intents array present.
void colors_with(AnnotationSummary& a, PdfDocument& d, std::vector<OutputIntentSummary> intents) {
    a.color_uses = {finding("annotation 0 on page 1 contains /C or /IC", OBJ_7)};
    d.output_intents_summary.present = true;
    d.output_intents_summary.is_array = true;
    d.output_intents_summary.entries = std::move(intents);
}

const std::vector<RuleCase>& rule_cases() {
    // PartOneLists reads seven of the eleven filled lists and PartTwoLists reads a different
    // seven. In part 1 the colour row comes last although its list is filled earlier, so rows
    // follow rule order, not field order.
    static const std::vector<RuleCase> cases = {
        {"EveryListEmpty", P::PdfA1b, [](AnnotationSummary&, PdfDocument&) {}, {}, 0},
        {"PartOneLists", P::PdfA1a, every_pdfa_list,
         {{"PDFA1B-ANNOTATION-SUBTYPE-001", "s1", OBJ_7},
          {"PDFA1B-ANNOTATION-OPACITY-001", "o", OBJ_7},
          {"PDFA1B-ANNOTATION-FLAGS-001", "f1", OBJ_7},
          {"PDFA1B-ANNOTATION-AP-ENTRIES-001", "ae", OBJ_7},
          {"PDFA1B-WIDGET-BUTTON-APPEARANCE-001", "b", OBJ_7},
          {"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", "n", OBJ_7},
          {"PDFA1B-ANNOTATION-COLOR-001", "c", OBJ_7}},
         7},
        {"PartTwoLists", P::PdfA3u, every_pdfa_list,
         {{"PDFA3U-ANNOTATION-SUBTYPE-001", "s2", OBJ_7},
          {"PDFA3U-ANNOTATION-FLAGS-001", "f2", OBJ_7},
          {"PDFA3U-ANNOTATION-FLAGS-PRESENT-001", "mf", OBJ_7},
          {"PDFA3U-ANNOTATION-AP-REQUIRED-001", "ma", OBJ_7},
          {"PDFA3U-ANNOTATION-AP-ENTRIES-001", "ae", OBJ_7},
          {"PDFA3U-WIDGET-BUTTON-APPEARANCE-001", "b", OBJ_7},
          {"PDFA3U-ANNOTATION-NORMAL-APPEARANCE-001", "n", OBJ_7}},
         7},
        {"ThreeObjectsJoinedWithoutAnObject", P::PdfA1b,
         [](AnnotationSummary& a, PdfDocument&) {
             // Three findings on three objects form one row under the first description with no
             // object id. With 3 + 2 + 2 findings the check count is 7, while only three rows
             // appear.
             a.invalid_subtypes = {finding("first", OBJ_7), finding("second", OBJ_9),
                                   finding("third", PdfObjectId{11, 0})};
             // Identical findings on one object keep that object's id.
             a.invalid_appearance_entries = {finding("same", OBJ_9), finding("same", OBJ_9)};
             // The same object with different descriptions: the expected row keeps the first
             // description and drops the id.
             a.invalid_other_appearances = {finding("one", OBJ_9), finding("other", OBJ_9)};
         },
         {{"PDFA1B-ANNOTATION-SUBTYPE-001", "first", std::nullopt},
          {"PDFA1B-ANNOTATION-AP-ENTRIES-001", "same", OBJ_9},
          {"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", "one", std::nullopt}},
         7},
        {"ColourWithRgbIntent", P::PdfA1b,
         [](AnnotationSummary& a, PdfDocument& d) {
             // An RGB output intent lets annotation colour pass, so neither a row nor a failed
             // check is expected.
             colors_with(a, d, {intent("GTS_PDFA1", "RGB ")});
         },
         {},
         0},
        {"ColourWithCmykIntent", P::PdfA1b,
         [](AnnotationSummary& a, PdfDocument& d) {
             // A CMYK intent does not, and the single colour finding counts as one failed check.
             colors_with(a, d, {intent("GTS_PDFA1", "CMYK")});
         },
         {{"PDFA1B-ANNOTATION-COLOR-001", "annotation 0 on page 1 contains /C or /IC", OBJ_7}},
         1},
        {"ColourWithoutIntent", P::PdfA1b,
         [](AnnotationSummary& a, PdfDocument& d) { colors_with(a, d, {}); },
         {{"PDFA1B-ANNOTATION-COLOR-001", "annotation 0 on page 1 contains /C or /IC", OBJ_7}},
         1},
        {"ColourWithRgbMissingItsBlank", P::PdfA1b,
         [](AnnotationSummary& a, PdfDocument& d) {
             // Without the trailing blank the colour space is not RGB, so both the colour rule and
             // the intent rule fail, giving two checks.
             colors_with(a, d, {intent("GTS_PDFA1", "RGB")});
         },
         // The profile itself fails the output-intent test for the same reason.
         {{"PDFA1B-OUTPUTINTENT-001",
           "direct profile: ICC output profile has class mntr, colour space RGB, and version 2.1",
           std::nullopt},
          {"PDFA1B-ANNOTATION-COLOR-001", "annotation 0 on page 1 contains /C or /IC", OBJ_7}},
         2},
        {"ColourIsPartOneOnly", P::PdfA2b,
         [](AnnotationSummary& a, PdfDocument& d) { colors_with(a, d, {}); },
         {},
         0},
        // The PDF/A lists are not read; the language row comes before the tagging rows.
        {"PdfUaRowsInOrder", P::PdfUa1,
         [](AnnotationSummary& a, PdfDocument& d) {
             // Filling the PDF/A lists as well shows they add nothing to a PDF/UA run. Rows come
             // out in the reverse of the order the lists are filled here. The two annot-tag
             // findings on different objects join into one row without an id, so nine checks fail
             // in eight rows.
             every_pdfa_list(a, d);
             a.pages_missing_tabs = {finding("tabs", OBJ_9)};
             a.printer_mark_annotations = {finding("printer mark", OBJ_7)};
             a.trapnet_annotations = {finding("trap net", OBJ_7)};
             a.annotations_missing_contents_or_alt = {finding("alt", OBJ_7)};
             a.links_missing_contents = {finding("contents", OBJ_7)};
             a.links_not_nested_in_link = {finding("link tag", OBJ_7)};
             a.annotations_not_nested_in_annot = {finding("annot tag", OBJ_7),
                                                  finding("annot tag", OBJ_9)};
             a.contents_language_failures = {finding("language", OBJ_7)};
         },
         {{"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", "language", OBJ_7},
          {"PDFUA1-ANNOTATION-ANNOT-TAG-001", "annot tag", std::nullopt},
          {"PDFUA1-LINK-LINK-TAG-001", "link tag", OBJ_7},
          {"PDFUA1-LINK-CONTENTS-001", "contents", OBJ_7},
          {"PDFUA1-ANNOTATION-CONTENTS-ALT-001", "alt", OBJ_7},
          {"PDFUA1-TRAPNET-ANNOTATION-001", "trap net", OBJ_7},
          {"PDFUA1-PRINTER-MARK-ARTIFACT-001", "printer mark", OBJ_7},
          {"PDFUA1-PAGE-TABS-001", "tabs", OBJ_9}},
         9},
    };
    return cases;
}

class AnnotationRules : public testing::TestWithParam<RuleCase> {};

TEST_P(AnnotationRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    // Starts from a document, header and feature summary that conform on their own, so the
    // expected rows come only from what change sets.
    PdfDocument document = test::conforming_document(c.profile);
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    c.change(summary.annotations, document);

    // Checks both the rows and the failed-check count under the row's profile.
    test::expect_conformance_failures(document, summary, c.profile, c.expected, c.failed_checks);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnnotationRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Only intents that are dictionary-based, carry a GTS_PDFA1, GTS_PDFA2 or GTS_PDFA3 subtype and
// have a profile stream are candidates, and the last candidate alone decides the result.
TEST(OutputColorSpace, TheLastPdfAIntentWithAProfileStreamDecides) {
    OutputIntentsSummary intents;
    // No intents at all give no colour space.
    EXPECT_EQ(pdfa_output_color_space(intents), std::nullopt);

    OutputIntentSummary not_a_stream = intent("GTS_PDFA1", "GRAY");
    not_a_stream.dest_output_profile_is_stream = false;
    OutputIntentSummary not_a_dictionary = intent("GTS_PDFA2", "GRAY");
    not_a_dictionary.is_dictionary_based = false;
    // Of these four only the first qualifies. The PDF/X intent, the one whose profile is not a
    // stream and the one not based on a dictionary are all passed over, so CMYK comes from the
    // first entry.
    intents.entries = {intent("GTS_PDFA2", "CMYK"), intent("GTS_PDFX", "GRAY"), not_a_stream,
                       not_a_dictionary};
    EXPECT_EQ(pdfa_output_color_space(intents), "CMYK");

    // A later qualifying intent replaces the earlier answer.
    intents.entries.push_back(intent("GTS_PDFA3", "RGB "));
    EXPECT_EQ(pdfa_output_color_space(intents), "RGB ");

    // The last one has no header: nothing, not an earlier intent's colour space.
    intents.entries.push_back(intent("GTS_PDFA1", std::nullopt));
    EXPECT_EQ(pdfa_output_color_space(intents), std::nullopt);
}

}  // namespace
}  // namespace karvel
