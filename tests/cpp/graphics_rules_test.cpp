// The rules on XObject and graphics-state findings, through the dispatcher: which profiles
// report them, under which identifier, message and object, in which order.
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

// Two fixed object ids, both generation 0, so each expected row shows which object a finding was
// carried to; 7 stands for images and graphics state, 9 for forms.
constexpr PdfObjectId OBJ_7{7, 0};
constexpr PdfObjectId OBJ_9{9, 0};

using Expected = test::ExpectedRule;

// One parameterised row: the profile to evaluate, a change applied to the inspection summary and
// document, the failures expected in report order, and the failed-check count handed to
// expect_conformance_failures.
struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(InspectionSummary&, PdfDocument&)> change;
    std::vector<Expected> expected;
    std::uint64_t failed_checks;
};

// GoogleTest calls this to print a failing parameter, so a failure shows the row's name instead of
// a byte dump of the struct.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// The object id comes first in the braced RuleFailure; leaving it out gives a finding with no
// object id.
RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

// Puts one /OPI finding on a form (object 9) and one on an image (object 7); under Part 1 both are
// expected under the same OPI rule, form first.
void opi_everywhere(InspectionSummary& s, PdfDocument&) {
    s.xobjects.form_opi = {finding("Form dictionary contains /OPI", OBJ_9)};
    s.xobjects.image_opi = {finding("image dictionary contains /OPI", OBJ_7)};
}

// Part 1 reports both bits-per-component findings, while the Part 3 row expects only the mask one,
// followed by the JPEG2000 checks.
void image_findings(InspectionSummary& s, PdfDocument&) {
    s.xobjects.image_bits_per_component = {
        finding("image dictionary has /BitsPerComponent 16", OBJ_7)};
    s.xobjects.mask_bits_per_component = {
        finding("image mask dictionary has /BitsPerComponent 8", OBJ_9)};
    // Each JPEG2000 slot gets the description "check i" from its index, so the Part 3 row maps
    // "check 0" to CHANNELS through "check 4" to BIT-DEPTH; changing the array's size or order
    // changes these rows.
    for (std::size_t i = 0; i < s.xobjects.jpeg2000_failures.size(); ++i) {
        s.xobjects.jpeg2000_failures[i] = {finding("check " + std::to_string(i), OBJ_7)};
    }
}

// Every graphics list with one finding on object 7 named after the list.
void every_graphics_list(InspectionSummary& s, PdfDocument&) {
    GraphicsSummary& g = s.graphics;
    // The expected rows name each field by this suffix, f0 for transfer_functions up to f15 for
    // halftone_transfer_functions, so each row shows which lists a profile reports: Part 1 takes
    // f8 blend_modes, Parts 2 and 3 take f9 blend_modes_pdfa2.
    for (auto* list : {&g.transfer_functions, &g.transfer_functions_2, &g.rendering_intents,
                       &g.extgstate_soft_masks, &g.xobject_soft_masks, &g.transparency_groups,
                       &g.transparency_groups_missing_cs, &g.pages_with_transparency_missing_cs,
                       &g.blend_modes, &g.blend_modes_pdfa2, &g.stroke_alpha, &g.fill_alpha,
                       &g.extgstate_htp, &g.halftone_types, &g.halftone_names,
                       &g.halftone_transfer_functions}) {
        *list = {finding("f" + std::to_string(list - &g.transfer_functions), OBJ_7)};
    }
}

// Builds one dictionary-based GTS_PDFA1 output intent whose destination profile is a stream with
// an ICC header; the colour space is a four-character ICC signature, so "RGB " keeps its trailing
// space.
void with_output_intent(PdfDocument& document, const char* color_space) {
    OutputIntentSummary intent;
    intent.is_dictionary_based = true;
    intent.subtype = "GTS_PDFA1";
    intent.dest_output_profile_present = true;
    intent.dest_output_profile_is_stream = true;
    intent.dest_output_profile_header = IccHeader{"mntr", color_space, 2, 1};
    document.output_intents_summary = {true, true, {intent}};
}

// Built once as a function-local static and returned by reference for ValuesIn; within each row
// the expected order is the dispatcher's, not field order, as the Part 2 row listing f9 before f6
// and f7 shows.
const std::vector<RuleCase>& rule_cases() {
    static const std::vector<RuleCase> cases = {
        {"OpiOfFormsAndImagesUnderPart1", P::PdfA1b, opi_everywhere,
         {{"PDFA1B-XOBJECT-OPI-001", "Form dictionary contains /OPI", OBJ_9},
          {"PDFA1B-XOBJECT-OPI-001", "image dictionary contains /OPI", OBJ_7}},
         2},
        {"FormOpiIsPostScriptUnderPart2", P::PdfA2b,
         [](InspectionSummary& s, PdfDocument& d) {
             opi_everywhere(s, d);
             // This row adds a PostScript form finding on top of both OPI findings; only the
             // image's OPI finding is expected under the XOBJECT-OPI rule.
             s.xobjects.form_postscript = {
                 finding("Form dictionary contains /PS or /Subtype2 /PS", OBJ_9)};
         },
         {{"PDFA2B-FORM-POSTSCRIPT-001", "Form dictionary contains /OPI", std::nullopt},
          {"PDFA2B-XOBJECT-OPI-001", "image dictionary contains /OPI", OBJ_7}},
         3},
        {"ImagesUnderPart1", P::PdfA1a, image_findings,
         {{"PDFA1B-IMAGE-BPC-001", "image dictionary has /BitsPerComponent 16", OBJ_7},
          {"PDFA1B-IMAGE-MASK-BPC-001", "image mask dictionary has /BitsPerComponent 8", OBJ_9}},
         2},
        {"ImagesUnderPart3", P::PdfA3u, image_findings,
         {{"PDFA3U-IMAGE-MASK-BPC-001", "image mask dictionary has /BitsPerComponent 8", OBJ_9},
          {"PDFA3U-JPEG2000-CHANNELS-001", "check 0", OBJ_7},
          {"PDFA3U-JPEG2000-COLOR-SPECS-001", "check 1", OBJ_7},
          {"PDFA3U-JPEG2000-COLOR-METHOD-001", "check 2", OBJ_7},
          {"PDFA3U-JPEG2000-COLOR-SPACE-001", "check 3", OBJ_7},
          {"PDFA3U-JPEG2000-BIT-DEPTH-001", "check 4", OBJ_7}},
         6},
        {"GraphicsUnderPart1", P::PdfA1b, every_graphics_list,
         {{"PDFA1B-EXTGSTATE-TR-001", "f0", OBJ_7},
          {"PDFA1B-EXTGSTATE-TR2-001", "f1", OBJ_7},
          {"PDFA1B-RENDERING-INTENT-001", "f2", OBJ_7},
          {"PDFA1B-EXTGSTATE-SMASK-001", "f3", OBJ_7},
          {"PDFA1B-XOBJECT-SMASK-001", "f4", OBJ_7},
          {"PDFA1B-TRANSPARENCY-GROUP-001", "f5", OBJ_7},
          {"PDFA1B-EXTGSTATE-BLEND-MODE-001", "f8", OBJ_7},
          {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", "f10", OBJ_7},
          {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", "f11", OBJ_7}},
         9},
        {"GraphicsUnderPart2WithoutOutputIntent", P::PdfA2b, every_graphics_list,
         {{"PDFA2B-EXTGSTATE-TR-001", "f0", OBJ_7},
          {"PDFA2B-EXTGSTATE-TR2-001", "f1", OBJ_7},
          {"PDFA2B-RENDERING-INTENT-001", "f2", OBJ_7},
          {"PDFA2B-EXTGSTATE-BLEND-MODE-001", "f9", OBJ_7},
          {"PDFA2B-TRANSPARENCY-GROUP-CS-001", "f6", OBJ_7},
          {"PDFA2B-TRANSPARENCY-GROUP-CS-001", "f7", OBJ_7},
          {"PDFA2B-EXTGSTATE-HTP-001", "f12", OBJ_7},
          {"PDFA2B-HALFTONE-TYPE-001", "f13", OBJ_7},
          {"PDFA2B-HALFTONE-NAME-001", "f14", OBJ_7},
          {"PDFA2B-HALFTONE-TRANSFER-FUNCTION-001", "f15", OBJ_7}},
         10},
        // The output intent supplies the blending colour space.
        {"GraphicsUnderPart3WithOutputIntent", P::PdfA3b,
         [](InspectionSummary& s, PdfDocument& d) {
             every_graphics_list(s, d);
             // With the intent present, the Part 3 row expects no TRANSPARENCY-GROUP-CS rows for
             // f6 and f7, which the Part 2 row without an intent does report.
             with_output_intent(d, "RGB ");
         },
         {{"PDFA3B-EXTGSTATE-TR-001", "f0", OBJ_7},
          {"PDFA3B-EXTGSTATE-TR2-001", "f1", OBJ_7},
          {"PDFA3B-RENDERING-INTENT-001", "f2", OBJ_7},
          {"PDFA3B-EXTGSTATE-BLEND-MODE-001", "f9", OBJ_7},
          {"PDFA3B-EXTGSTATE-HTP-001", "f12", OBJ_7},
          {"PDFA3B-HALFTONE-TYPE-001", "f13", OBJ_7},
          {"PDFA3B-HALFTONE-NAME-001", "f14", OBJ_7},
          {"PDFA3B-HALFTONE-TRANSFER-FUNCTION-001", "f15", OBJ_7}},
         8},
    };
    return cases;
}

class GraphicsRules : public testing::TestWithParam<RuleCase> {};

// The row's change goes to test::evaluate_changed, and its failures are compared with the expected
// list and failed-check count under the same profile.
TEST_P(GraphicsRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    test::expect_conformance_failures(test::evaluate_changed(c.profile, c.change), c.profile,
                                      c.expected, c.failed_checks);
}

// The row name becomes the test name, so each name must be unique and contain only letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rows, GraphicsRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphicsRulesPdfUa1, FormReferencesAreReported) {
    InspectionSummary summary;
    // The test starts from the helpers' sound header and document features, so that the XObject
    // lists set below carry the findings under test.
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    // Two identical /Ref findings on object 9; the assertion below expects exactly one
    // PDFUA1-FORM-REFERENCE-001 entry from them.
    summary.xobjects.form_reference = {finding("Form dictionary contains /Ref", OBJ_9),
                                       finding("Form dictionary contains /Ref", OBJ_9)};
    // Part 1's rule stays on the PDF/A path.
    summary.xobjects.form_opi = {finding("Form dictionary contains /OPI", OBJ_9)};
    const ValidationFailures failures =
        collect_validation_failures(test::conforming_document(P::PdfUa1), summary, P::PdfUa1,
                                    ValidationMode::Exhaustive, std::nullopt);
    std::vector<const ValidationFailure*> references;
    for (const ValidationFailure& f : failures.entries) {
        // No PDF/A rule may appear under the PDF/UA-1 profile, even though form_opi is filled.
        EXPECT_FALSE(f.rule_id.starts_with("PDFA")) << f.rule_id;
        if (f.rule_id == "PDFUA1-FORM-REFERENCE-001") references.push_back(&f);
    }
    // ASSERT stops here on a wrong count, so references[0] is only read when exactly one entry was
    // found.
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0]->message, "Form dictionary contains /Ref");
    EXPECT_EQ(references[0]->object_id, OBJ_9);
}

}  // namespace
}  // namespace karvel
