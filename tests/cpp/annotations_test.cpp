// The annotation inspector: one annotation's checks, the page pass over /Tabs, the walk that
// sees each annotation once, and the parent tree that finds enclosing structure elements.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "karvel/document/page_annotations.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/document/parent_tree.hpp"
#include "karvel/interactive/annotations.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"
#include "rule_checks.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;
using Objects = std::map<std::uint32_t, std::string>;

// Catalog 1 with a structure tree (root 20, parent tree 21) whose key 0 names element 22, an
// Annot with /Alt and /Lang; pages 2; page 3 listing annotation 10 and carrying `page`;
// appearance stream 11. `objects` are added or put in place.
PdfBuilder document(const std::string& annotation, const std::string& page = "/Tabs /S",
                    const Objects& objects = {}) {
    // Object numbers are fixed: page 3 lists annotation 10, whose appearance /N entries can point
    // at stream 11. /StructParent 0 or 1 selects element 22 or 23 through parent tree 21.
    PdfBuilder builder;
    // The role map sends /Note to /Annot and maps /Loop and /Round to each other, a cycle that the
    // RoleMapCycle row relies on.
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [10 0 R] " +
                       page + " >>")
        .object(10, "<< /Type /Annot " + annotation + " >>")
        .stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "")
        .object(20, "<< /Type /StructTreeRoot /ParentTree 21 0 R /RoleMap << /Note /Annot "
                    "/Loop /Round /Round /Loop >> >>")
        .object(21, "<< /Nums [0 22 0 R 1 23 0 R] >>")
        .object(22, "<< /Type /StructElem /S /Annot /Alt (a note) /Lang (en) >>")
        .object(23, "<< /Type /StructElem /S /Link /Lang (en) >>")
        .trailer("/Root 1 0 R");
    // Runs after the fixed objects, so an entry numbered 21 or 10 replaces the default parent tree
    // or annotation.
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

// A Text annotation that passes every check: printable, with an appearance stream, tagged in
// an Annot element that has /Alt and /Lang.
const std::string SOUND =
    "/Subtype /Text /F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >> /StructParent 0 ";

using Inspected = test::LoadedPages;

Inspected load(const PdfBuilder& builder) { return test::load_with_pages(builder); }

// Each inspection gets a fresh ParentTree. By default the catalog has no /Lang and the need is
// Required, so every check runs.
Result<AnnotationSummary, PdfError> inspect(const PdfBuilder& builder,
                                            bool catalog_contains_lang = false,
                                            InspectionNeed need = InspectionNeed::Required,
                                            const SafetyLimits& limits = {}) {
    const Inspected in = load(builder);
    ParentTree parent_tree;
    return annotations::inspect(in.document, in.pages, catalog_contains_lang, limits, need,
                                parent_tree);
}

// Every finding as "list: object: description", lists in field order.
Lines lines(const AnnotationSummary& s) {
    // Lines come out list by list in this table's order and, within a list, in the order found. A
    // finding without an object shows - in place of its id.
    static const test::NamedLists<AnnotationSummary> FIELDS = {
        {"pages_missing_tabs", &AnnotationSummary::pages_missing_tabs},
        {"invalid_subtypes", &AnnotationSummary::invalid_subtypes},
        {"invalid_subtypes_pdfa2", &AnnotationSummary::invalid_subtypes_pdfa2},
        {"invalid_opacities", &AnnotationSummary::invalid_opacities},
        {"invalid_flags", &AnnotationSummary::invalid_flags},
        {"invalid_flags_pdfa2", &AnnotationSummary::invalid_flags_pdfa2},
        {"missing_flags_pdfa2", &AnnotationSummary::missing_flags_pdfa2},
        {"missing_appearances_pdfa2", &AnnotationSummary::missing_appearances_pdfa2},
        {"color_uses", &AnnotationSummary::color_uses},
        {"invalid_appearance_entries", &AnnotationSummary::invalid_appearance_entries},
        {"invalid_button_appearances", &AnnotationSummary::invalid_button_appearances},
        {"invalid_other_appearances", &AnnotationSummary::invalid_other_appearances},
        {"annotations_not_nested_in_annot", &AnnotationSummary::annotations_not_nested_in_annot},
        {"links_not_nested_in_link", &AnnotationSummary::links_not_nested_in_link},
        {"links_missing_contents", &AnnotationSummary::links_missing_contents},
        {"annotations_missing_contents_or_alt",
         &AnnotationSummary::annotations_missing_contents_or_alt},
        {"trapnet_annotations", &AnnotationSummary::trapnet_annotations},
        {"printer_mark_annotations", &AnnotationSummary::printer_mark_annotations},
        {"contents_language_failures", &AnnotationSummary::contents_language_failures},
    };
    return test::finding_lines(s, FIELDS);
}

// On an inspection error, the error is reported and the single line error is returned, so the
// comparison fails instead of the summary being dereferenced.
Lines lines_of(const PdfBuilder& builder, bool catalog_contains_lang = false) {
    const auto summary = inspect(builder, catalog_contains_lang);
    EXPECT_TRUE(summary.has_value()) << (summary ? "" : summary.error().display());
    return summary ? lines(*summary) : Lines{"error"};
}

// Expected line for annotation 10, the first on page 1: on_10("color_uses", "contains /C or /IC")
// gives color_uses: 10 0: annotation 0 on page 1 contains /C or /IC.
std::string on_10(const std::string& list, const std::string& detail) {
    return list + ": 10 0: annotation 0 on page 1 " + detail;
}

// Descriptions shared by several rows; they must match the inspector's text exactly.
const std::string SUBTYPE = "has a missing or forbidden /Subtype";
const std::string NOT_PRINTABLE = "is not printable or is hidden, invisible, or not viewable";
const std::string NO_AP = "has no required /AP appearance dictionary";
const std::string NO_ANNOT_TAG = "is not nested within an Annot structure element";
const std::string NO_ALT =
    "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing "
    "structure element";

// objects replace or add numbered objects; most rows need none.
struct AnnotationCase {
    const char* name;
    std::string annotation;
    Lines expected;
    Objects objects = {};
};

void PrintTo(const AnnotationCase& c, std::ostream* out) { *out << c.name; }

// Geometry and tagging rows: a missing /AP is excused only when both the width and the height of
// /Rect are zero, and a string /AP counts as present. A Link not wholly inside the 0 to 100 page
// box draws no link finding. A role-map cycle leaves the annotation untagged without causing an
// error.
const std::vector<AnnotationCase>& annotation_cases() {
    // SOUND ends in a space so that text can be appended, and a key appended after it overrides
    // SOUND's own, as /Subtype /Caret does. The /F values add Print (4) to Hidden (2), NoView
    // (32), ToggleNoView (256) or Locked (128). /F (4) is a string and counts as no flags, while a
    // Popup with no flags escapes the part 2 presence rule. A name as /CA draws nothing; a
    // referenced 0.5 is resolved and fails.
    static const std::vector<AnnotationCase> cases = {
        {"Sound", SOUND, {}},
        {"NoSubtype",
         "/F 4 /Rect [10 10 20 20] /StructParent 0",
         {on_10("invalid_subtypes", SUBTYPE), on_10("invalid_subtypes_pdfa2", SUBTYPE),
          on_10("missing_appearances_pdfa2", NO_AP)}},
        {"CaretIsPartTwoOnly", SOUND + "/Subtype /Caret", {on_10("invalid_subtypes", SUBTYPE)}},
        {"OpacityOneAsInteger", SOUND + "/CA 1", {}},
        {"OpacityOneAsReal", SOUND + "/CA 1.0", {}},
        {"OpacityHalf", SOUND + "/CA 12 0 R", {on_10("invalid_opacities", "has /CA other than 1")},
         {{12, "0.5"}}},
        {"OpacityAsName", SOUND + "/CA /Half", {}},
        // Hidden: the tag checks pass it by.
        {"PrintAndHidden",
         "/Subtype /Text /F 6 /Rect [10 10 20 20] /AP << /N 11 0 R >>",
         {on_10("invalid_flags", NOT_PRINTABLE),
          on_10("invalid_flags_pdfa2", "has invalid PDF/A-2/3 annotation flags")}},
        {"PrintAndNoView", SOUND + "/F 36",
         {on_10("invalid_flags", NOT_PRINTABLE),
          on_10("invalid_flags_pdfa2", "has invalid PDF/A-2/3 annotation flags")}},
        // Part 1 predates ToggleNoView; parts 2 and 3 require it clear.
        {"PrintAndToggleNoView", SOUND + "/F 260",
         {on_10("invalid_flags_pdfa2", "has invalid PDF/A-2/3 annotation flags")}},
        {"PrintAndLocked", SOUND + "/F 132", {}},
        {"PopupWithoutFlags", SOUND + "/Subtype /Popup /F null",
         {on_10("invalid_flags", NOT_PRINTABLE)}},
        {"TextWithoutFlags", SOUND + "/F (4)",
         {on_10("invalid_flags", NOT_PRINTABLE),
          on_10("missing_flags_pdfa2", "has no required /F annotation flags")}},
        {"ColourAndInteriorColour", SOUND + "/C [1 0 0] /IC [0 1 0]",
         {on_10("color_uses", "contains /C or /IC")}},
        {"InteriorColourOnly", SOUND + "/C 1 /IC [0 1 0]",
         {on_10("color_uses", "contains /C or /IC")}},
        {"AppearanceWithDownState", SOUND + "/AP << /N 11 0 R /D 11 0 R >>",
         {on_10("invalid_appearance_entries",
                "has an /AP dictionary with entries other than only /N")}},
        {"AppearanceAsString", SOUND + "/AP (none)", {}},
        {"ButtonWithAStream", SOUND + "/Subtype /Widget /FT /Btn",
         {on_10("invalid_button_appearances",
                "is a button Widget whose normal appearance is not a nonempty subdictionary")}},
        {"ButtonInheritingItsTypeWithStates",
         SOUND + "/Subtype /Widget /Parent 12 0 R /AP << /N << /Off 13 0 R /On 11 0 R >> >>", {},
         {{12, "<< /FT /Btn >>"}, {13, "5"}}},
        {"TextWithStates", SOUND + "/AP << /N << /On 11 0 R >> >>",
         {on_10("invalid_other_appearances", "has a normal appearance that is not a stream")}},
        {"NoAppearanceZeroRect", SOUND + "/AP null /Rect [10 10 10 10]", {}},
        {"NoAppearanceZeroWidth",
         "/Subtype /Text /F 4 /Rect [10 10 10 20] /StructParent 0",
         {on_10("missing_appearances_pdfa2", NO_AP)}},
        {"UntaggedText", "/Subtype /Text /F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >>",
         {on_10("annotations_not_nested_in_annot", NO_ANNOT_TAG),
          on_10("annotations_missing_contents_or_alt", NO_ALT)}},
        {"UntaggedTextWithContents",
         "/Subtype /Text /F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >> /Contents (c)",
         {on_10("annotations_not_nested_in_annot", NO_ANNOT_TAG),
          on_10("contents_language_failures",
                "has /Contents without a tagged-structure or catalog /Lang")}},
        {"TaggedThroughTheRoleMap", SOUND + "/StructParent 2",
         {on_10("annotations_missing_contents_or_alt", NO_ALT)},
         {{21, "<< /Nums [0 22 0 R 1 23 0 R 2 24 0 R] >>"},
          {24, "<< /S /Note >>"}}},
        {"RoleMapCycle", SOUND + "/StructParent 2 /Contents (c)",
         {on_10("annotations_not_nested_in_annot", NO_ANNOT_TAG),
          on_10("contents_language_failures",
                "has /Contents without a tagged-structure or catalog /Lang")},
         {{21, "<< /Nums [0 22 0 R 1 23 0 R 2 24 0 R] >>"},
          {24, "<< /S /Loop >>"}}},
        {"TrapNet", SOUND + "/Subtype /TrapNet",
         {on_10("trapnet_annotations", "is a visible, in-crop-box TrapNet annotation")}},
        {"LinkUntaggedWithoutContents", "/Subtype /Link /F 4 /Rect [10 10 20 20]",
         {on_10("links_not_nested_in_link", "is not nested within a Link structure element"),
          on_10("links_missing_contents",
                "does not include a non-empty /Contents alternate description")}},
        {"LinkTouchingTheCropBox",
         "/Subtype /Link /F 4 /Rect [0 0 100 100] /StructParent 1 /Contents (go)", {}},
        {"LinkPartlyOutside", "/Subtype /Link /F 4 /Rect [-1 10 20 20]", {}},
        {"PrinterMarkInStructure", SOUND + "/Subtype /PrinterMark",
         {on_10("printer_mark_annotations",
                "is a visible, in-crop-box PrinterMark annotation included in logical "
                "structure")}},
        {"PrinterMarkOutsideStructure", SOUND + "/Subtype /PrinterMark /StructParent null", {}},
    };
    return cases;
}

class AnnotationChecks : public testing::TestWithParam<AnnotationCase> {};

// Every row uses the default /Tabs /S page, so only the annotation's own findings appear.
TEST_P(AnnotationChecks, RecordTheseFindings) {
    const AnnotationCase& c = GetParam();
    EXPECT_EQ(lines_of(document(c.annotation, "/Tabs /S", c.objects)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnnotationChecks, testing::ValuesIn(annotation_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnnotationPages, TabsAreRequiredOnlyWhereThereAreAnnotations) {
    // /Tabs /R is not /S, so it fails for a page that has annotations.
    EXPECT_EQ(lines_of(document(SOUND, "/Tabs /R")),
              (Lines{"pages_missing_tabs: 3 0: page 1 has annotations but no /Tabs /S entry"}));
    // With the later /Annots [] the page has no annotations, so no /Tabs is needed and annotation
    // 10 is not inspected at all.
    EXPECT_EQ(lines_of(document(SOUND, "/Annots []")), Lines{});
}

// Listed on two pages, checked once under the first; a direct annotation has no object id;
// page numbers count pages that are not dictionaries.
TEST(AnnotationPages, EachAnnotationIsCheckedOnceUnderItsFirstPage) {
    // Annotation 10 with no flags is listed on all three pages. Object 2 is rewritten with three
    // kids, so objects 3, 4 and 5 are pages 1 to 3.
    PdfBuilder builder = document(SOUND + "/F 0");
    builder.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>")
        .object(4, "<< /Type /Page /Parent 2 0 R /Tabs /S /Annots [10 0 R << /Subtype /Link "
                   "/F 4 /StructParent 1 >>] >>")
        .object(5, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>");
    // Only page 3, object 5, lacks /Tabs, and annotation 10's flag findings appear once, under
    // page 1. The direct Link on page 2 is tagged through element 23 but lacks /Contents; having
    // no id, it shows -.
    EXPECT_EQ(lines_of(builder),
              (Lines{"pages_missing_tabs: 5 0: page 3 has annotations but no /Tabs /S entry",
                     on_10("invalid_flags", NOT_PRINTABLE),
                     on_10("invalid_flags_pdfa2", "has invalid PDF/A-2/3 annotation flags"),
                     "links_missing_contents: -: annotation 1 on page 2 does not include a "
                     "non-empty /Contents alternate description"}));
}

TEST(AnnotationPages, NotApplicableReadsNothing) {
    // Under Required, both the Movie subtype and the /Tabs /R page would be reported;
    // NotApplicable returns an empty summary instead.
    const auto summary = inspect(document("/Subtype /Movie", "/Tabs /R"), false,
                                 InspectionNeed::NotApplicable);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, AnnotationSummary{});
}

TEST(AnnotationPages, CatalogLangStandsInForTheElementLanguage) {
    const std::string untagged = "/Subtype /Text /F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >> "
                                 "/Contents (c)";
    // Compared with UntaggedTextWithContents, a catalog /Lang removes the language finding while
    // the missing Annot tag remains.
    EXPECT_EQ(lines_of(document(untagged), true),
              (Lines{on_10("annotations_not_nested_in_annot", NO_ANNOT_TAG)}));
}

// The parent tree is looked up even when the catalog's /Lang makes the language known, so its
// errors still end the inspection.
TEST(AnnotationPages, ParentTreeErrorsEndTheInspection) {
    // Key 5 is absent, and the replaced parent tree 21 and its kid 30 refer to each other, so the
    // lookup runs into the cycle.
    const auto summary =
        inspect(document(SOUND + "/StructParent 5 /Contents (c)", "/Tabs /S",
                         {{21, "<< /Kids [30 0 R] >>"}, {30, "<< /Kids [21 0 R] >>"}}),
                true);
    ASSERT_FALSE(summary.has_value());
    EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
}

// ---------------------------------------------------------------------------- parent tree

struct TreeCase {
    const char* name;
    Objects tree;  // object 21 is the /ParentTree
    // The number-tree key to look up.
    std::int64_t key;
    // The object the value refers to, nothing for no value, or the error's name.
    std::string expected;
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

// Loads the default document with `tree` added and runs one lookup. An error is reported by its
// kind, a missing value as none, a value written in place as direct, and otherwise the number of
// the referenced object.
std::string find_in(const Objects& tree, std::int64_t key, const SafetyLimits& limits = {}) {
    const Inspected in = load(document(SOUND, "/Tabs /S", tree));
    ParentTree parent_tree;
    // found is a result holding a possibly null pointer to the value as it is written in /Nums, so
    // a reference is seen unresolved.
    const auto found = parent_tree.find(in.document, limits, key);
    if (!found) {
        if (found.error().is<PdfError::ReferenceDepth>()) return "ReferenceDepth";
        if (found.error().is<PdfError::TooManyObjects>()) return "TooManyObjects";
        return found.error().display();
    }
    // A successful lookup that found no pair for the key.
    if (!*found) return "none";
    if (!(*found)->is_reference()) return "direct";
    return std::to_string((*found)->reference_value().number);
}

const std::vector<TreeCase>& tree_cases() {
    // Search order shown by the rows: within a node /Nums comes before /Kids, and kids are
    // searched depth first in array order. The first matching pair wins. Keys must be integers
    // written directly, so 4.0 and a reference to 4 never match. /Limits is ignored, and kids
    // written in place are not followed.
    static const std::vector<TreeCase> cases = {
        {"InNums", {}, 1, "23"},
        {"Absent", {}, 7, "none"},
        {"ValueWrittenInPlace", {{21, "<< /Nums [3 << /S /Annot >>] >>"}}, 3, "direct"},
        {"FirstPairWins", {{21, "<< /Nums [4 22 0 R 4 23 0 R] >>"}}, 4, "22"},
        {"KeyNotADirectInteger", {{21, "<< /Nums [4.0 22 0 R 40 0 R 23 0 R] >>"}, {40, "4"}}, 4,
         "none"},
        {"UnpairedLastElement", {{21, "<< /Nums [4 22 0 R 5] >>"}}, 5, "none"},
        {"NumsBeforeKidsDepthFirst",
         {{21, "<< /Kids [30 0 R 31 0 R] /Nums [9 22 0 R] >>"},
          {30, "<< /Kids [32 0 R] >>"},
          {31, "<< /Nums [6 22 0 R] >>"},
          {32, "<< /Nums [6 23 0 R] >>"}},
         6,
         "23"},
        {"KidsWrittenInPlaceAreNotSearched", {{21, "<< /Kids [<< /Nums [6 22 0 R] >>] >>"}}, 6,
         "none"},
        {"LimitsAreNotConsulted",
         {{21, "<< /Kids [30 0 R] >>"}, {30, "<< /Limits [0 1] /Nums [6 22 0 R] >>"}}, 6, "22"},
        // A key met before the cycle is found; any other ends with the cycle's error.
        {"FoundBeforeACycle",
         {{21, "<< /Kids [30 0 R] >>"}, {30, "<< /Nums [6 22 0 R] /Kids [21 0 R] >>"}}, 6, "22"},
        {"CycleAmongKids",
         {{21, "<< /Kids [30 0 R] >>"}, {30, "<< /Nums [6 22 0 R] /Kids [30 0 R] >>"}}, 7,
         "ReferenceDepth"},
        // A kid shared by two parents is not a cycle.
        {"SharedKid",
         {{21, "<< /Kids [30 0 R 30 0 R 31 0 R] >>"}, {30, "<< /Nums [1 22 0 R] >>"},
          {31, "<< /Nums [8 23 0 R] >>"}},
         8,
         "23"},
    };
    return cases;
}

class ParentTreeLookup : public testing::TestWithParam<TreeCase> {};

// Compares the outcome string of one lookup with the row's expectation.
TEST_P(ParentTreeLookup, FindsTheFirstValueInSearchOrder) {
    const TreeCase& c = GetParam();
    EXPECT_EQ(find_in(c.tree, c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParentTreeLookup, testing::ValuesIn(tree_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a twelve-node chain, 21 and then 30 to 40, each node with one kid and the last holding
// key 9.
TEST(ParentTreeLimits, DepthAndNodeCountAreBounded) {
    Objects chain = {{21, "<< /Kids [30 0 R] >>"}};
    // n runs from 30 through 39, each pointing at n + 1, so 39 points at 40.
    for (std::uint32_t n = 30; n < 40; ++n) {
        chain[n] = "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>";
    }
    chain[40] = "<< /Nums [9 22 0 R] >>";
    // Default limits reach the leaf and find element 22.
    EXPECT_EQ(find_in(chain, 9), "22");
    SafetyLimits shallow;
    // A depth of five cannot reach a node eleven links below the root.
    shallow.max_reference_depth = 5;
    EXPECT_EQ(find_in(chain, 9, shallow), "ReferenceDepth");
    SafetyLimits few;
    // A budget of five objects is spent well before the twelfth node is reached.
    few.max_object_count = 5;
    EXPECT_EQ(find_in(chain, 9, few), "TooManyObjects");
}

// --------------------------------------------------------------------- appearance streams

TEST(AppearanceStreams, NormalRolloverDownThenStatesInKeyOrder) {
    // Object 13 is the appearance dictionary: /N points at state dictionary 12, /D holds a state
    // dictionary in place, /R is a stream reference, and /X is an extra key.
    const Inspected in = load(document(SOUND, "/Tabs /S",
                                       {{12, "<< /Z 11 0 R /Off 11 0 R /Bad 5 >>"},
                                        {13, "<< /N 12 0 R /D << /On 11 0 R >> /R 11 0 R "
                                             "/X 11 0 R >>"}}));
    const pdf::PdfObject* appearance = in.document.object({13, 0});
    ASSERT_NE(appearance, nullptr);
    Lines seen;
    // The callback records each stream's context path and marks values written as references.
    const auto walked = for_each_appearance_stream(
        in.document, appearance->dictionary_value(), "page 1/annotation 0/appearance ",
        SafetyLimits{}, [&](const AppearanceStream& s) -> Result<void, PdfError> {
            seen.push_back(s.context + (s.written.is_reference() ? " (ref)" : ""));
            return {};
        });
    // The walk itself must succeed.
    ASSERT_TRUE(walked.has_value());
    // /N states are visited sorted by key, Off before Z, and /Bad, an integer, is not reported. /R
    // comes before /D, whose state shows as /D/On, and /X is never visited. Every stream is
    // written as a reference, hence (ref) on all four.
    EXPECT_EQ(seen, (Lines{"page 1/annotation 0/appearance /N/Off (ref)",
                           "page 1/annotation 0/appearance /N/Z (ref)",
                           "page 1/annotation 0/appearance /R (ref)",
                           "page 1/annotation 0/appearance /D/On (ref)"}));
}

}  // namespace
}  // namespace karvel
