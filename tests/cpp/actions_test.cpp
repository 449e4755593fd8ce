// The action inspector: actions of the catalog, outline, pages and annotations with their /Next
// chains, media clips and file specifications of actions; and the file-specification check.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "karvel/document/page_tree.hpp"
#include "karvel/interactive/actions.hpp"
#include "karvel/interactive/file_spec.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "finding_lines.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;

// Builds the one-page test document: `catalog` text goes into the catalog, which load reads as
// object 1, `page` goes into the single page, and `objects` adds numbered objects beside them. The
// rows expect page 1 to be object 3.
PdfBuilder document(const std::string& catalog, const std::string& page = "",
                    const std::map<std::uint32_t, std::string>& objects = {}) {
    return PdfBuilder::one_page(catalog, page, objects);
}

// Labels each ActionSummary list for summary_lines, which prints a finding as its label, then the
// object id in brackets or - for a finding without one, then its description, as in types [5 0]:
// ... The expected vectors group findings list by list in the order of this table, so reordering
// rows here changes every expectation.
constexpr test::NamedList<ActionSummary> LISTS[] = {
    {"types", &ActionSummary::invalid_action_types},
    {"types2", &ActionSummary::invalid_action_types_pdfa2},
    {"named", &ActionSummary::invalid_named_actions},
    {"widget A", &ActionSummary::widgets_with_actions},
    {"widget AA", &ActionSummary::widgets_with_additional_actions},
    {"field AA", &ActionSummary::fields_with_additional_actions},
    {"catalog AA", &ActionSummary::catalog_with_additional_actions},
    {"page AA", &ActionSummary::pages_with_additional_actions},
    {"outline", &ActionSummary::outline_entries},
    {"EF", &ActionSummary::file_specs_with_embedded_files},
    {"F/UF", &ActionSummary::file_specs_missing_f_or_uf},
    {"empty F/UF", &ActionSummary::file_specs_missing_or_empty_f_or_uf},
    {"CT", &ActionSummary::media_clips_missing_ct},
    {"Alt", &ActionSummary::media_clips_missing_alt},
};

// Flattens a summary into the labelled lines that the rows compare with ==, so a missing finding
// and an extra finding both fail a test.
Lines lines(const ActionSummary& summary) {
    return test::summary_lines<ActionSummary>(summary, LISTS);
}

// Holds the built bytes next to the document parsed from a view of them and the pages collected
// from its catalog, so one value carries everything inspect needs.
struct Loaded {
    std::string bytes;
    pdf::ParsedDocument document;
    std::vector<PageEntry> pages;
};

// Builds, parses and collects pages for one builder. A failure at any step leaves empty parts
// rather than aborting, so a broken fixture shows up as wrong findings plus a failed expectation.
Loaded load(const PdfBuilder& builder) {
    // The bytes are built into the struct first and then parsed from a view of that member, not of
    // a temporary.
    Loaded loaded{builder.build(), {}, {}};
    auto parsed = pdf::ParsedDocument::load_from_memory(std::string_view(loaded.bytes), {});
    // A parse failure is recorded as a failed expectation but is not fatal: the caller then gets
    // an empty document and no pages.
    EXPECT_TRUE(parsed.has_value());
    if (!parsed) return loaded;
    loaded.document = std::move(parsed).value();
    // The catalog is taken as object 1 0 directly, not through the trailer. If it is missing or is
    // not a dictionary, the page list stays empty.
    if (const pdf::PdfObject* catalog = loaded.document.object({1, 0});
        catalog != nullptr && catalog->is_dictionary()) {
        // Pages are collected under default SafetyLimits, so the limits a test passes to inspect
        // apply only to the action inspection. A failed collection also leaves the page list empty
        // without failing the test here.
        auto pages = collect_pages(loaded.document, catalog->dictionary_value(), SafetyLimits{});
        if (pages) loaded.pages = std::move(pages).value();
    }
    return loaded;
}

// Loads the builder and runs the action inspector on it. With the default need of Unknown the rows
// still get findings, so the inspection runs in full.
Result<ActionSummary, PdfError> inspect(const PdfBuilder& builder, const SafetyLimits& limits = {},
                                        InspectionNeed need = InspectionNeed::Unknown) {
    const Loaded loaded = load(builder);
    return actions::inspect(loaded.document, loaded.pages, limits, need);
}

// One parameterised row: a display name, the document to inspect, and the exact lines expected in
// LISTS order.
struct FindingsCase {
    const char* name;
    PdfBuilder builder;
    Lines expected;
};

// Lets gtest print a failing row by its name instead of dumping the row's bytes.
void PrintTo(const FindingsCase& c, std::ostream* out) { *out << c.name; }

// A media-clip body with a /CT and an /Alt array whose text after the language is empty. It lets
// MediaClipWithAnEmptyAlternateText show that an empty text still fails the /Alt check while /CT
// is satisfied.
const std::string CLIP_WITH_CT = "/S /MR /C << /CT (video/mp4) /Alt [(en) ()] >>";

std::vector<FindingsCase> findings_cases() {
    // For action findings the bracket holds the id when the judged action was reached by reference
    // and - when it was written in place, so /OpenAction 5 0 R gives types [5 0]. Rendition,
    // JavaScript, Launch and Hide are forbidden in both type lists, while GoToE is forbidden only
    // in the part 1 list. Contexts read as paths: /Next[0] is the first element of a /Next array,
    // and a bare /Next is a single dictionary.
    return {
        {"NoCatalogNoFindings",
         [] {
             // Object 1 is replaced with a dictionary whose /Type is not /Catalog. The row expects
             // no finding at all, not even for the Launch action in the page's /AA.
             PdfBuilder b = document("", "/AA << /O << /S /Launch >> >>");
             b.object(1, "<< /Type /NotCatalog /Pages 2 0 R >>");
             return b;
         }(),
         {}},
        {"DestinationArrayOpenAction", document("/OpenAction [3 0 R /Fit]"), {}},
        {"JavaScriptOpenAction",
         document("/OpenAction << /S /JavaScript /JS (x) >>"),
         {"types [-]: catalog /OpenAction has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction has a missing or forbidden /S"}},
        // Allowed from part 2 on.
        {"GoToEOnlyForPart1",
         document("/OpenAction 5 0 R", "", {{5, "<< /S /GoToE /D [0 /Fit] >>"}}),
         {"types [5 0]: catalog /OpenAction has a missing or forbidden /S"}},
        {"ActionWithoutType",
         document("/OpenAction << /D [3 0 R /Fit] >>"),
         {"types [-]: catalog /OpenAction has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction has a missing or forbidden /S"}},
        {"AllowedNamedAction", document("/OpenAction << /S /Named /N /NextPage >>"), {}},
        {"ForbiddenNamedAction",
         document("/OpenAction << /S /Named /N /Print >>"),
         {"named [-]: catalog /OpenAction has a missing or forbidden named action /N"}},
        {"NamedActionWithoutName",
         document("/OpenAction << /S /Named >>"),
         {"named [-]: catalog /OpenAction has a missing or forbidden named action /N"}},
        {"MediaClipWithAnEmptyAlternateText",
         document("/OpenAction << /S /Rendition /R << " + CLIP_WITH_CT + " >> >>"),
         {"types [-]: catalog /OpenAction has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction has a missing or forbidden /S",
          "Alt [-]: catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect "
          "value"}},
        {"MediaClipsAlternateTexts",
         document("/OpenAction << /S /Rendition /R << /S /MR /C 5 0 R >> /Next 6 0 R >>", "",
                  {{5, "<< /Alt [] >>"},
                   {6, "<< /S /Rendition /R << /S /MR /C << /CT (a/b) /Alt [(en)] >> >> >>"}}),
         {"types [-]: catalog /OpenAction has a missing or forbidden /S",
          "types [6 0]: catalog /OpenAction /Next has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction has a missing or forbidden /S",
          "types2 [6 0]: catalog /OpenAction /Next has a missing or forbidden /S",
          "CT [5 0]: catalog /OpenAction media clip is missing /CT",
          "Alt [-]: catalog /OpenAction /Next media clip is missing /Alt or /Alt has an "
          "incorrect value"}},
        // The second rendition only adds its own type findings.
        {"SharedMediaClipJudgedOnce",
         document("/OpenAction << /S /Rendition /R << /S /MR /C 5 0 R >> /Next [6 0 R] >>", "",
                  {{5, "<< >>"}, {6, "<< /S /Rendition /R << /S /MR /C 5 0 R >> >>"}}),
         {"types [-]: catalog /OpenAction has a missing or forbidden /S",
          "types [6 0]: catalog /OpenAction /Next[0] has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction has a missing or forbidden /S",
          "types2 [6 0]: catalog /OpenAction /Next[0] has a missing or forbidden /S",
          "CT [5 0]: catalog /OpenAction media clip is missing /CT",
          "Alt [5 0]: catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect "
          "value"}},
        {"RemoteGoToWithADirectFileSpecification",
         document("/OpenAction 5 0 R", "",
                  {{5, "<< /S /GoToR /D [0 /Fit] /F << /F (a.pdf) /EF << /F 6 0 R >> >> >>"}}),
         {"EF [-]: catalog /OpenAction /F contains an EF entry",
          "F/UF [5 0]: catalog /OpenAction /F embedded-file specification is missing /F or /UF",
          "empty F/UF [5 0]: catalog /OpenAction /F embedded-file specification is missing or "
          "has an empty /F or /UF"}},
        // The scan of every object judges an indirect specification's names.
        {"RemoteGoToWithAnIndirectFileSpecification",
         document("/OpenAction << /S /GoToR /D [0 /Fit] /F 6 0 R >>", "",
                  {{6, "<< /F (a.pdf) /UF () /EF << /F 7 0 R >> >>"}}),
         {"EF [6 0]: catalog /OpenAction /F contains an EF entry"}},
        {"NextArrayAndDictionary",
         document("/OpenAction << /S /URI /Next [<< /S /Launch >> << /S /URI /Next << /S /Hide "
                  ">> >>] >>"),
         {"types [-]: catalog /OpenAction /Next[0] has a missing or forbidden /S",
          "types [-]: catalog /OpenAction /Next[1] /Next has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction /Next[0] has a missing or forbidden /S",
          "types2 [-]: catalog /OpenAction /Next[1] /Next has a missing or forbidden /S"}},
        // Only the five document triggers are followed.
        {"CatalogAdditionalActions",
         document("/AA << /O << /S /Launch >> /WC << /S /Launch >> >>"),
         {"types [-]: catalog /AA /WC has a missing or forbidden /S",
          "types2 [-]: catalog /AA /WC has a missing or forbidden /S",
          "catalog AA [1 0]: document catalog contains /AA"}},
        {"PageAdditionalActions",
         document("", "/AA << /O << /S /Launch >> >>"),
         {"types [-]: page 1 /AA /O has a missing or forbidden /S",
          "types2 [-]: page 1 /AA /O has a missing or forbidden /S",
          "page AA [3 0]: page 1 contains /AA"}},
        // A stream is no /AA dictionary here, though its presence still counts.
        {"PageAdditionalActionsAsAStream",
         document("", "/AA 5 0 R").stream(5, "/O << /S /Launch >>", ""),
         {"page AA [3 0]: page 1 contains /AA"}},
        {"WidgetWithActions",
         document("", "/Annots [5 0 R 5 0 R << /Subtype /Link /A << /S /Launch >> >>]",
                  {{5, "<< /Subtype /Widget /A << /S /URI >> /AA << /E << /S /Launch >> /K "
                       "<< /S /Launch >> >> >>"}}),
         {"types [-]: annotation 0 on page 1 /AA /E has a missing or forbidden /S",
          "types [-]: annotation 2 on page 1 /A has a missing or forbidden /S",
          "types2 [-]: annotation 0 on page 1 /AA /E has a missing or forbidden /S",
          "types2 [-]: annotation 2 on page 1 /A has a missing or forbidden /S",
          "widget A [5 0]: annotation 0 on page 1 is a Widget containing /A",
          "widget AA [5 0]: annotation 0 on page 1 is a Widget containing /AA"}},
        // A field's /AA may be a stream; its widget triggers are the page pass's.
        {"FieldAdditionalActions",
         document("/AcroForm << /Fields [5 0 R] >>", "/Annots [5 0 R]",
                  {{5, "<< /T (a) /Subtype /Widget /AA 6 0 R >>"}})
             .stream(6, "/K << /S /Launch >> /E << /S /URI >>", ""),
         {"types [-]: AcroForm field 0 /AA /K has a missing or forbidden /S",
          "types2 [-]: AcroForm field 0 /AA /K has a missing or forbidden /S",
          "widget AA [5 0]: annotation 0 on page 1 is a Widget containing /AA",
          "field AA [5 0]: AcroForm field 0 contains /AA"}},
        // Depth first: an item, its children, then its next sibling; a loop back ends a chain.
        {"OutlineOrderAndContexts",
         document("/Outlines << /First 5 0 R >>", "",
                  {{5, "<< /First 7 0 R /Next 6 0 R /A << /S /Launch >> >>"},
                   {6, "<< /Next 5 0 R >>"},
                   {7, "<< /Next << /Next 6 0 R >> >>"}}),
         {"types [-]: outline item /A has a missing or forbidden /S",
          "types2 [-]: outline item /A has a missing or forbidden /S",
          "outline [5 0]: outline item is an outline entry",
          "outline [7 0]: outline item child is an outline entry",
          "outline [-]: outline item child sibling 1 is an outline entry",
          "outline [6 0]: outline item child sibling 2 is an outline entry"}},
        // Shared actions are judged under the first place they are reached from.
        {"SharedActionJudgedOnce",
         document("/OpenAction 5 0 R /Outlines << /First << /A 5 0 R >> >>", "",
                  {{5, "<< /S /Launch >>"}}),
         {"types [5 0]: catalog /OpenAction has a missing or forbidden /S",
          "types2 [5 0]: catalog /OpenAction has a missing or forbidden /S",
          "outline [-]: outline item is an outline entry"}},
    };
}

// Fixture for the table-driven rows; ListsExactlyThese runs once per row.
class ActionFindings : public testing::TestWithParam<FindingsCase> {};

// The inspection must succeed, because every row expects a summary; on failure the error's display
// text is shown. The lines are compared as one vector, so order matters as well as content.
TEST_P(ActionFindings, ListsExactlyThese) {
    const auto summary = inspect(GetParam().builder);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    EXPECT_EQ(lines(*summary), GetParam().expected);
}

// Each instance is named after its row's name, which uses only letters as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ActionFindings, testing::ValuesIn(findings_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// With NotApplicable the result equals a default ActionSummary, even though the /OpenAction holds
// a Launch action that other rows report. So no list is filled at all.
TEST(Actions, NotApplicableReadsNothing) {
    const auto summary = inspect(document("/OpenAction << /S /Launch >>"), {},
                                 InspectionNeed::NotApplicable);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, ActionSummary{});
}

// A flat outline of `count` items, objects 10 and up.
PdfBuilder flat_outline(std::uint32_t count) {
    // The catalog's /Outlines points at object 10, the first item. No item has children, so the
    // chain is wide but only one level deep.
    PdfBuilder builder = document("/Outlines << /First 10 0 R >>");
    for (std::uint32_t i = 0; i < count; ++i) {
        // Item i links by /Next to object 11 + i, and the last item is an empty dictionary. For
        // count 3 that gives 10 to 11 to 12, with 12 ending the chain.
        builder.object(10 + i, i + 1 < count ? "<< /Next " + std::to_string(11 + i) + " 0 R >>"
                                             : "<< >>");
    }
    return builder;
}

// All 300 siblings under a reference depth of 8 must be reported, so following /Next between
// siblings cannot count as going deeper. The first item carries no sibling number and the nth item
// after it is sibling n, so the 300th item reads sibling 299.
TEST(Actions, LongOutlineChainsAreNoDeepOnes) {
    SafetyLimits limits;
    limits.max_reference_depth = 8;
    const auto summary = inspect(flat_outline(300), limits);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    ASSERT_EQ(summary->outline_entries.size(), 300u);
    EXPECT_EQ(summary->outline_entries.back().description,
              "outline item sibling 299 is an outline entry");
}

// With a budget of 299 objects, the 300-item outline fails instead of being cut short. The error
// reports 300, the first count above the limit.
TEST(Actions, OutlineItemsAreChargedToTheObjectBudget) {
    SafetyLimits limits;
    limits.max_object_count = 299;
    const auto summary = inspect(flat_outline(300), limits);
    ASSERT_FALSE(summary.has_value());
    const auto* error = summary.error().get_if<PdfError::TooManyObjects>();
    ASSERT_NE(error, nullptr) << summary.error().display();
    EXPECT_EQ(error->actual, 300u);
}

TEST(Actions, DeepChainsFailWithTheReferenceDepth) {
    SafetyLimits limits;
    limits.max_reference_depth = 3;
    // Children three levels down are still within the bound; four are not.
    const std::string nested = "<< /First << /First << /First << >> >> >> >>";
    EXPECT_TRUE(inspect(document("/Outlines << /First " + nested + " >>"), limits).has_value());
    const auto outline =
        inspect(document("/Outlines << /First << /First " + nested + " >> >>"), limits);
    ASSERT_FALSE(outline.has_value());
    EXPECT_TRUE(outline.error().is<PdfError::ReferenceDepth>());

    // Four wrappings give an /OpenAction whose /Next chain runs four actions below it. That is one
    // more than the depth of 3, so the action walk fails with ReferenceDepth just as the outline
    // walk does.
    std::string chain = "<< /S /URI >>";
    for (int i = 0; i < 4; ++i) chain = "<< /S /URI /Next " + chain + " >>";
    const auto actions = inspect(document("/OpenAction " + chain), limits);
    ASSERT_FALSE(actions.has_value());
    EXPECT_TRUE(actions.error().is<PdfError::ReferenceDepth>());
}

// One file-specification value with its expected finding; nullopt means the check succeeds with no
// finding.
struct FileSpecCase {
    const char* name;
    std::string value;
    std::optional<RuleFailure> expected;
};

void PrintTo(const FileSpecCase& c, std::ostream* out) { *out << c.name; }

class FileSpecCheck : public testing::TestWithParam<FileSpecCase> {};

// Writes the row's value under a /Spec key in the catalog and hands that raw value to
// file_spec::inspect. Object 5 is a specification dictionary with /EF and object 6 is a plain
// string, so references reach both kinds.
TEST_P(FileSpecCheck, FindsAnEmbeddedFile) {
    PdfBuilder builder = document("/Spec " + GetParam().value, "",
                                  {{5, "<< /F (a) /EF << /F 9 0 R >> >>"}, {6, "(a.txt)"}});
    const Loaded loaded = load(builder);
    const pdf::PdfObject* catalog = loaded.document.object({1, 0});
    ASSERT_NE(catalog, nullptr);
    // The value is passed as written, reference or not; the Indirect row shows that
    // file_spec::inspect follows it.
    const pdf::PdfObject* value = catalog->dictionary_value().get("Spec");
    ASSERT_NE(value, nullptr);
    // The context "here" becomes the start of any finding's description.
    const auto finding = file_spec::inspect(loaded.document, *value, SafetyLimits{}, "here");
    // The outer result must be a success in every row; only the optional inside it varies.
    ASSERT_TRUE(finding.has_value());
    EXPECT_EQ(*finding, GetParam().expected);
}

// A string, direct or referenced, draws no finding, and /EF null counts as absent. A specification
// written in place yields a finding without an object id, while one reached by reference carries
// that reference's id. A reference to an undefined object yields neither a finding nor an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSpecCheck,
    testing::Values(
        FileSpecCase{"String", "(a.txt)", std::nullopt},
        FileSpecCase{"IndirectString", "6 0 R", std::nullopt},
        FileSpecCase{"NullEmbeddedFiles", "<< /EF null >>", std::nullopt},
        // The /EF value is not resolved: a reference to nothing still counts.
        FileSpecCase{"DirectWithEmbeddedFiles", "<< /EF 99 0 R >>",
                     RuleFailure{std::nullopt, "here contains an EF entry"}},
        FileSpecCase{"Indirect", "5 0 R", RuleFailure{PdfObjectId{5, 0}, "here contains an EF entry"}},
        FileSpecCase{"Missing", "98 0 R", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karvel
