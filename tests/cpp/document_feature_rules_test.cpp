// The rules on the document-feature and resource-name findings, through the dispatcher: which
// profiles report them, under which identifier, message and object, in which order.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/rule_evaluation.hpp"
#include "support/document_records.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;

// Object ids expected on findings: CATALOG is where catalog-level rows land when the summary names
// no more specific object, METADATA carries the metadata-language row, and OBJ_7 and OBJ_9 are the
// ids rows put on their own findings.
constexpr PdfObjectId CATALOG{1, 0};
constexpr PdfObjectId METADATA{5, 0};
constexpr PdfObjectId OBJ_7{7, 0};
constexpr PdfObjectId OBJ_9{9, 0};

// Messages shared by the MarkInfo and ViewerPreferences rows below.
const std::string MARKED =
    "the document catalog MarkInfo dictionary must contain boolean /Marked true";
const std::string DISPLAY_TITLE =
    "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle "
    "true";

// One reported failure as compared; category stays Conformance in every row but the
// metadata-language one.
struct Expected {
    // As reported, with the run's prefix.
    std::string rule_id;
    std::string message;
    Id object_id;
    FailureCategory category = FailureCategory::Conformance;
};

// change edits a summary that starts sound; expected lists entries in reporting order, and
// failed_checks counts failed checks, which can exceed the entries, as in
// PageBoundariesJoinedOnOneObject where two equal findings give one entry and, with the duplicate
// name, three failed checks.
struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(InspectionSummary&, PdfDocument&)> change;
    std::vector<Expected> expected;
    std::uint64_t failed_checks;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// Builds a finding from its description and, when given, the object it is on.
RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

// Part 1 forbids the two features outright and reads none of the lists.
void features_and_lists(InspectionSummary& s, PdfDocument&) {
    // Both features are switched on together with one optional-content list, so the part 1 row
    // reports only the two features, each on the catalog, and the part 2 row reports only the list
    // entry, with no object.
    s.document_features.contains_embedded_files_name = true;
    s.document_features.contains_optional_content = true;
    s.document_features.optional_content_missing_names = {
        finding("optional-content configuration 0 has no nonempty /Name")};
}

const std::string STRUCT_TREE_ROOT =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";
const std::string ROLE_MAP_CYCLE = "the StructTreeRoot RoleMap must not contain a circular mapping";
const std::string UNMAPPED_TYPE =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
const std::string STANDARD_REMAP = "a standard structure type must not be remapped";

// A direct StructTreeRoot that is present but unusable, with every RoleMap fact raised.
void broken_direct_root(InspectionSummary& s, PdfDocument&) {
    // struct_tree_root_object_id stays unset, which makes this a direct root: the root, cycle and
    // unmapped-type rows then fall back to CATALOG under PDF/A, while the standard-remap row
    // carries no object.
    s.document_features.struct_tree_root_valid = false;
    s.document_features.struct_tree_role_map_has_cycle = true;
    s.document_features.struct_tree_has_unmapped_type = true;
    s.document_features.struct_tree_role_map_has_standard_remap = true;
}

const std::vector<RuleCase>& rule_cases() {
    // Built once and kept for the whole run, since INSTANTIATE_TEST_SUITE_P reads the rows through
    // the returned reference.
    static const std::vector<RuleCase> cases = {
        {"Part1ForbidsEmbeddedFilesAndOptionalContent", P::PdfA1b, features_and_lists,
         {{"PDFA1B-NAMES-EMBEDDED-FILES-001",
           "the catalog Names dictionary contains an EmbeddedFiles entry", CATALOG},
          {"PDFA1B-OPTIONAL-CONTENT-001", "the document catalog contains an OCProperties entry",
           CATALOG}},
         2},
        {"Part2JudgesTheOptionalContentLists", P::PdfA2b, features_and_lists,
         {{"PDFA2B-OPTIONAL-CONTENT-NAME-001",
           "optional-content configuration 0 has no nonempty /Name", std::nullopt}},
         1},
        {"PageBoundariesJoinedOnOneObject", P::PdfA2u,
         [](InspectionSummary& s, PdfDocument&) {
             // Two equal findings on one object join into one entry, yet each still counts as a
             // failed check.
             s.document_features.invalid_page_boundaries = {
                 finding("page 1 has an invalid /MediaBox size", OBJ_7),
                 finding("page 1 has an invalid /MediaBox size", OBJ_7)};
             s.document_features.optional_content_duplicate_names = {
                 finding("optional-content configuration 2 duplicates /Name A")};
         },
         {{"PDFA2U-PAGE-BOUNDARY-001", "page 1 has an invalid /MediaBox size", OBJ_7},
          {"PDFA2U-OPTIONAL-CONTENT-DUPLICATE-NAME-001",
           "optional-content configuration 2 duplicates /Name A", std::nullopt}},
         3},
        {"FileSpecificationsOfFeaturesThenActions", P::PdfA3a,
         [](InspectionSummary& s, PdfDocument&) {
             // The action list is filled first, yet the feature entry is reported first; both
             // share one rule id.
             s.actions.file_specs_missing_f_or_uf = {
                 finding("action file specification is missing /F or /UF", OBJ_9)};
             s.document_features.file_specs_missing_f_or_uf = {
                 finding("embedded-file specification is missing /F or /UF", OBJ_7)};
             // The not-PDF/A embedded file gives neither an entry nor a failed check in this row:
             // three checks, three entries.
             s.document_features.embedded_files_not_pdfa = {
                 finding("embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document")};
             s.document_features.file_specs_not_associated = {finding(
                 "embedded-file specification is not referenced by an /AF association", OBJ_7)};
         },
         {{"PDFA3A-FILE-SPEC-F-AND-UF-001", "embedded-file specification is missing /F or /UF",
           OBJ_7},
          {"PDFA3A-FILE-SPEC-F-AND-UF-001", "action file specification is missing /F or /UF",
           OBJ_9},
          {"PDFA3A-FILE-SPEC-ASSOCIATION-001",
           "embedded-file specification is not referenced by an /AF association", OBJ_7}},
         3},
        {"MimeTypesArePartThreeOnly", P::PdfA2u,
         [](InspectionSummary& s, PdfDocument&) {
             // The MIME finding counts only under part 3, so PDF/A-2u reports nothing.
             s.document_features.embedded_files_with_invalid_mime = {
                 finding("embedded-file stream /F has no valid MIME /Subtype", OBJ_7)};
         },
         {},
         0},
        {"UntaggedLevelA", P::PdfA1a,
         [](InspectionSummary& s, PdfDocument&) {
             // Without a MarkInfo dictionary there is no object of its own, so the finding falls
             // on CATALOG.
             s.document_features.mark_info_is_dictionary = false;
             s.document_features.marked.reset();
         },
         {{"PDFA1A-TAGGED-DOCUMENT-001", MARKED, CATALOG}},
         1},
        {"MarkedFalseOnTheMarkInfoObject", P::PdfA3a,
         [](InspectionSummary& s, PdfDocument&) {
             // When MarkInfo has an object id, the tagged-document finding is put on it.
             s.document_features.marked = false;
             s.document_features.mark_info_object_id = OBJ_7;
         },
         {{"PDFA3A-TAGGED-DOCUMENT-001", MARKED, OBJ_7}},
         1},
        {"UntaggedLevelB", P::PdfA2b,
         [](InspectionSummary& s, PdfDocument&) {
             // An empty feature summary, untagged and without MarkInfo, still passes at level b.
             s.document_features = DocumentFeatureSummary{};
         },
         {},
         0},
        {"LanguageOfFeaturesThenContent", P::PdfA2a,
         [](InspectionSummary& s, PdfDocument&) {
             // Under part 2 the part 1 list is ignored; the catalog and content lists of parts 2
             // and 3 share one rule id, catalog first.
             s.document_features.language_failures = {finding("part 1 only")};
             s.document_features.language_failures_pdfa23 = {
                 finding("document catalog /Lang is not an RFC 1766 language identifier",
                         CATALOG)};
             s.content.language_failures_pdfa23 = {finding("content /Lang", OBJ_7)};
         },
         {{"PDFA2A-LANG-001", "document catalog /Lang is not an RFC 1766 language identifier",
           CATALOG},
          {"PDFA2A-LANG-001", "content /Lang", OBJ_7}},
         2},
        {"LanguageUnderPartOneRule", P::PdfA1a,
         [](InspectionSummary& s, PdfDocument&) {
             // Part 1 reads only its own list and ignores the one of parts 2 and 3.
             s.document_features.language_failures = {finding("part 1 only")};
             s.document_features.language_failures_pdfa23 = {finding("parts 2 and 3")};
         },
         {{"PDFA1A-LANG-001", "part 1 only", std::nullopt}},
         1},
        {"LanguageIsLevelAOnly", P::PdfA1b,
         [](InspectionSummary& s, PdfDocument&) {
             // Language rows apply at level a only, so PDF/A-1b reports nothing.
             s.document_features.language_failures = {finding("part 1 only")};
         },
         {},
         0},
        {"ResourceNamesThenStructureTypes", P::PdfA3u,
         [](InspectionSummary& s, PdfDocument&) {
             // The name finding is reported without its object and the structure-type finding adds
             // a failed check but no entry: one entry, two checks.
             s.unicode_names.failures = {finding("a font /BaseFont name is not valid UTF-8", OBJ_7)};
             s.document_features.invalid_unicode_structure_types = {
                 finding("structure type name is not valid UTF-8", OBJ_9)};
         },
         {{"PDFA3U-UNICODE-NAME-001", "a font /BaseFont name is not valid UTF-8", std::nullopt}},
         2},
        {"ResourceNamesAreNotPartOne", P::PdfA1b,
         [](InspectionSummary& s, PdfDocument&) {
             // Resource-name rows do not apply to PDF/A-1b.
             s.unicode_names.failures = {finding("a font /BaseFont name is not valid UTF-8", OBJ_7)};
         },
         {},
         0},
        // Every structure fact at once; only the remap row has no catalog fallback.
        {"StructureRootAndRoleMapOfADirectRoot", P::PdfA2a, broken_direct_root,
         {{"PDFA2A-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT, CATALOG},
          {"PDFA2A-STRUCT-TREE-ROLE-MAP-CYCLE-001", ROLE_MAP_CYCLE, CATALOG},
          {"PDFA2A-STRUCT-TREE-ROLE-MAP-001", UNMAPPED_TYPE, CATALOG},
          {"PDFA2A-STRUCT-TREE-ROLE-MAP-STANDARD-001", STANDARD_REMAP, std::nullopt}},
         4},
        {"RoleMapOnTheRootObject", P::PdfA1a,
         [](InspectionSummary& s, PdfDocument&) {
             // With the root's object id known, the remap finding is put on OBJ_9.
             s.document_features.struct_tree_root_object_id = OBJ_9;
             s.document_features.struct_tree_role_map_has_standard_remap = true;
         },
         {{"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", STANDARD_REMAP, OBJ_9}},
         1},
        {"StructureRulesAreLevelAOnly", P::PdfA3u, broken_direct_root, {}, 0},
        // PDF/UA-1 asks only that the root be there; the role-map rows name the catalog too.
        {"StructureRootAndRoleMapUnderPdfUa", P::PdfUa1, broken_direct_root,
         {{"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", ROLE_MAP_CYCLE, CATALOG},
          {"PDFUA1-STRUCT-TREE-ROLE-MAP-001", UNMAPPED_TYPE, CATALOG},
          {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", STANDARD_REMAP, CATALOG}},
         3},
        {"NoStructTreeRootUnderPdfUa", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // Root absent and invalid: only the root row fires, on CATALOG.
             s.document_features.struct_tree_root_present = false;
             s.document_features.struct_tree_root_valid = false;
         },
         {{"PDFUA1-STRUCT-TREE-ROOT-001", STRUCT_TREE_ROOT, CATALOG}},
         1},
        {"NoViewerPreferences", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // No ViewerPreferences dictionary and no DisplayDocTitle value: the finding falls on
             // CATALOG.
             s.document_features.viewer_preferences_is_dictionary = false;
             s.document_features.display_doc_title.reset();
         },
         {{"PDFUA1-VIEWER-PREFERENCES-001", DISPLAY_TITLE, CATALOG}},
         1},
        {"DisplayDocTitleFalseOnItsObject", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // DisplayDocTitle false inside an indirect ViewerPreferences puts the finding on that
             // object.
             s.document_features.display_doc_title = false;
             s.document_features.viewer_preferences_object_id = OBJ_9;
         },
         {{"PDFUA1-VIEWER-PREFERENCES-001", DISPLAY_TITLE, OBJ_9}},
         1},
        // The PDF/UA order: tagged document, then suspects.
        {"UntaggedWithSuspects", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // Both MarkInfo findings land on the MarkInfo object, tagged document first.
             s.document_features.marked = false;
             s.document_features.suspects = true;
             s.document_features.mark_info_object_id = OBJ_7;
         },
         {{"PDFUA1-TAGGED-DOCUMENT-001", MARKED, OBJ_7},
          {"PDFUA1-SUSPECTS-001",
           "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
           OBJ_7}},
         2},
        {"SuspectsFalse", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) { s.document_features.suspects = false; },
         {},
         0},
        {"MetadataLanguageWithoutCatalogLang", P::PdfUa1,
         [](InspectionSummary&, PdfDocument& d) { d.xmp->lang_alt_without_x_default = true; },
         {{"PDFUA1-METADATA-LANGUAGE-001",
           "natural language for document metadata must be determinable from an x-default "
           "language alternative or the catalog /Lang",
           METADATA, FailureCategory::Metadata}},
         1},
        {"MetadataLanguageFromCatalogLang", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument& d) {
             // Writes through the document's XMP; the finding lands on METADATA under the Metadata
             // category rather than Conformance.
             d.xmp->lang_alt_without_x_default = true;
             // A catalog /Lang makes the metadata language determinable, so nothing is reported.
             s.document_features.catalog_contains_lang = true;
         },
         {},
         0},
        {"OptionalContentUnderPdfUa", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // Under PDF/UA-1 the missing-name and /AS lists are reported without objects;
             // duplicate names and the presence of optional content are not.
             s.document_features.optional_content_missing_names = {
                 finding("optional-content configuration 0 has no nonempty /Name")};
             s.document_features.optional_content_as_entries = {
                 finding("optional-content configuration 1 contains /AS")};
             s.document_features.optional_content_duplicate_names = {
                 finding("optional-content configuration 2 duplicates /Name A")};
             s.document_features.contains_optional_content = true;
         },
         {{"PDFUA1-OPTIONAL-CONTENT-NAME-001",
           "optional-content configuration 0 has no nonempty /Name", std::nullopt},
          {"PDFUA1-OPTIONAL-CONTENT-AS-001", "optional-content configuration 1 contains /AS",
           std::nullopt}},
         2},
        // The language tags are always judged; the texts only without a catalog /Lang.
        {"LanguageTagsWithCatalogLang", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // With a catalog /Lang only the catalog tag is reported, without an object, and the
             // alt-text list gives no entry; two checks fail for that one entry.
             s.document_features.catalog_contains_lang = true;
             s.document_features.language_failures_pdfua1 = {
                 finding("document catalog /Lang is not an RFC 1766 language identifier",
                         CATALOG)};
             s.content.language_failures_pdfua1 = {finding("content /Lang", OBJ_7)};
             s.document_features.alt_text_language_failures = {finding("alt", OBJ_9)};
         },
         {{"PDFUA1-LANGUAGE-TAG-001",
           "document catalog /Lang is not an RFC 1766 language identifier", std::nullopt}},
         2},
        {"TextLanguagesWithoutCatalogLang", P::PdfUa1,
         [](InspectionSummary& s, PdfDocument&) {
             // Without a catalog /Lang the alt-text and TU findings are both reported, each on its
             // own object.
             s.document_features.alt_text_language_failures = {finding("alt", OBJ_9)};
             s.forms.tu_language_failures = {finding("tu", OBJ_7)};
         },
         {{"PDFUA1-ALT-TEXT-LANGUAGE-001", "alt", OBJ_9},
          {"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", "tu", OBJ_7}},
         2},
    };
    return cases;
}

class DocumentFeatureRules : public testing::TestWithParam<RuleCase> {};

// Starts from a conforming document, a sound header and sound features, so only what change sets
// should fail; exhaustive mode with no stage limit reports every failing rule.
TEST_P(DocumentFeatureRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    PdfDocument document = test::conforming_document(c.profile);
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    c.change(summary, document);

    const ValidationFailures failures = collect_validation_failures(
        document, summary, c.profile, ValidationMode::Exhaustive, std::nullopt);
    std::vector<Expected> actual;
    // Rule ids are turned into the profile-prefixed form before comparison, matching Expected.
    for (const ValidationFailure& f : failures.entries) {
        actual.push_back(
            {remap_local_rule_id(c.profile, f.rule_id), f.message, f.object_id, f.category});
    }
    // ASSERT stops on a size mismatch so the indexed loop below cannot read past either vector.
    ASSERT_EQ(actual.size(), c.expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].rule_id, c.expected[i].rule_id);
        EXPECT_EQ(actual[i].message, c.expected[i].message);
        EXPECT_EQ(actual[i].object_id, c.expected[i].object_id) << actual[i].rule_id;
        EXPECT_EQ(actual[i].category, c.expected[i].category) << actual[i].rule_id;
    }
    EXPECT_EQ(failures.failed_checks, c.failed_checks);
}

INSTANTIATE_TEST_SUITE_P(Rows, DocumentFeatureRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A lazy evaluation stops at the first catalog rule of the PDF/UA path that fails.
TEST(DocumentFeatureRulesLazy, ViewerPreferencesComeBeforeTheTaggedDocument) {
    // document_features is left default-constructed, not sound, so several catalog rules of the
    // PDF/UA path fail; only the viewer-preferences one is kept, showing it is checked before the
    // tagged document.
    InspectionSummary summary;
    summary.header = test::sound_header();
    const ValidationFailures failures =
        collect_validation_failures(test::conforming_document(P::PdfUa1), summary, P::PdfUa1,
                                    ValidationMode::Lazy, InspectionStage::DocumentFeatures);
    ASSERT_EQ(failures.entries.size(), 1u);
    EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-VIEWER-PREFERENCES-001");
}

}  // namespace
}  // namespace karvel
