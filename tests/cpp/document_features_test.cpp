// The document-feature inspector: catalog facts, page boxes and presentation steps, catalog
// entries PDF/A forbids, permissions and signature references, and optional content.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/structure/document_features.hpp"
#include "finding_lines.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;
using Findings = std::vector<RuleFailure> DocumentFeatureSummary::*;

// Demands derived from two profiles; PDFA_2B is the default demand of the helpers below.
const FeatureDemand PDFA_2B = FeatureDemand::for_profile(ValidationProfile::PdfA2b);
const FeatureDemand PDFUA_1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);

// Catalog 1 with `catalog` entries, page tree 2 and page 3 with `page` entries; `objects`
// added or put in their place.
PdfBuilder document(const std::string& catalog, const std::string& page = "",
                    const std::map<std::uint32_t, std::string>& objects = {}) {
    PdfBuilder builder;
    // Extra objects are added after the base three, so a number such as 2 replaces the page tree,
    // as the inherited-box cases rely on.
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R " + page + " >>")
        .trailer("/Root 1 0 R");
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

using test::describe;

// Turns findings into "id: description" strings, with "-" in place of a missing id, as the
// expectations show.
Lines lines(const std::vector<RuleFailure>& findings) { return test::finding_lines(findings); }

// The parsed document is returned beside the result so that tests can check an error result as
// well as a summary.
struct Inspected {
    pdf::ParsedDocument document;
    Result<DocumentFeatureSummary, PdfError> summary;
};

Inspected inspect(const PdfBuilder& builder, FeatureDemand demand = PDFA_2B,
                  const SafetyLimits& limits = {}) {
    const std::string bytes = builder.build();
    // A failed load is reported and replaced by an empty document, so inspection still runs and
    // the test fails through its expectations.
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(loaded.has_value());
    pdf::ParsedDocument parsed = loaded ? std::move(loaded).value() : pdf::ParsedDocument();
    std::vector<PageEntry> pages;
    // Pages are collected only when object 1 0 is a dictionary, the number these builders give the
    // catalog; otherwise, or when collection fails, the list stays empty. Collection uses default
    // limits; only the inspection gets limits.
    if (const pdf::PdfObject* catalog = parsed.object({1, 0});
        catalog != nullptr && catalog->is_dictionary()) {
        auto collected = collect_pages(parsed, catalog->dictionary_value(), SafetyLimits{});
        if (collected) pages = std::move(collected).value();
    }
    auto summary = document_features::inspect(parsed, pages, limits, demand);
    return {std::move(parsed), std::move(summary)};
}

// Expects success and prints the error otherwise; on failure an empty summary is returned so the
// following checks fail instead of reading a missing value.
DocumentFeatureSummary summary_of(const PdfBuilder& builder, FeatureDemand demand = PDFA_2B) {
    Inspected inspected = inspect(builder, demand);
    EXPECT_TRUE(inspected.summary.has_value())
        << (inspected.summary ? "" : inspected.summary.error().display());
    return inspected.summary ? std::move(inspected.summary).value() : DocumentFeatureSummary{};
}

TEST(DocumentFeatures, WithoutACatalogOnlyItsIdIsKept) {
    // The root names object 9, which does not exist; its id is still recorded.
    PdfBuilder missing;
    missing.object(2, "<< /Type /Pages /Kids [] >>").trailer("/Root 9 0 R");
    DocumentFeatureSummary summary = summary_of(missing);
    EXPECT_EQ(summary.catalog_id, (PdfObjectId{9, 0}));

    // Findings that a resolvable catalog would give are not looked for.
    PdfBuilder not_a_catalog;
    // Object 1 is typed /Pages, so the /Lang, /Requirements and /MarkInfo it holds are not
    // inspected.
    not_a_catalog.object(1, "<< /Type /Pages /Lang (1) /Requirements [] /MarkInfo << >> >>")
        .trailer("/Root 1 0 R");
    summary = summary_of(not_a_catalog);
    EXPECT_EQ(summary.catalog_id, (PdfObjectId{1, 0}));
    EXPECT_TRUE(summary.catalog_with_requirements.empty());
    EXPECT_TRUE(summary.language_failures.empty());
    EXPECT_FALSE(summary.mark_info_is_dictionary);
}

// /MarkInfo and /ViewerPreferences: "is dictionary, boolean, boolean, id".
std::string mark_info(const DocumentFeatureSummary& s) {
    // Prints an optional flag as true, false, or "-" when absent.
    const auto flag = [](std::optional<bool> b) { return b ? (*b ? "true" : "false") : "-"; };
    // For example "dict true - 5 0" is a MarkInfo dictionary reached through 5 0 R with /Marked
    // true and no /Suspects.
    return std::string(s.mark_info_is_dictionary ? "dict" : "no") + " " + flag(s.marked) + " " +
           flag(s.suspects) + " " + describe(s.mark_info_object_id);
}

std::string viewer_preferences(const DocumentFeatureSummary& s) {
    const auto flag = [](std::optional<bool> b) { return b ? (*b ? "true" : "false") : "-"; };
    return std::string(s.viewer_preferences_is_dictionary ? "dict" : "no") + " " +
           flag(s.display_doc_title) + " " + describe(s.viewer_preferences_object_id);
}

// An object id is recorded only when the entry is an indirect reference, even when it dangles (8
// 0) or reaches an array; values behind a reference, such as /Marked 7 0 R, are resolved, and
// values that are not booleans read as absent.
TEST(DocumentFeatures, MarkInfoAndViewerPreferences) {
    struct Case {
        const char* what;
        std::string catalog;
        std::map<std::uint32_t, std::string> objects;
        std::string mark_info;
        std::string viewer_preferences;
    };
    const Case cases[] = {
        {"absent", "", {}, "no - - -", "no - -"},
        {"direct", "/MarkInfo << /Marked true /Suspects false >> "
                   "/ViewerPreferences << /DisplayDocTitle true >>",
         {}, "dict true false -", "dict true -"},
        {"indirect, values by reference",
         "/MarkInfo 5 0 R /ViewerPreferences 6 0 R",
         {{5, "<< /Marked 7 0 R >>"}, {6, "<< /DisplayDocTitle false >>"}, {7, "true"}},
         "dict true - 5 0", "dict false 6 0"},
        {"not booleans", "/MarkInfo << /Marked (true) /Suspects 1 >> "
                         "/ViewerPreferences << /DisplayDocTitle /true >>",
         {}, "dict - - -", "dict - -"},
        {"arrays by reference", "/MarkInfo 5 0 R /ViewerPreferences [/DisplayDocTitle true]",
         {{5, "[/Marked true]"}}, "no - - 5 0", "no - -"},
        {"dangling reference and null", "/MarkInfo 8 0 R /ViewerPreferences null", {},
         "no - - 8 0", "no - -"},
    };
    for (const Case& c : cases) {
        const DocumentFeatureSummary summary = summary_of(document(c.catalog, "", c.objects));
        EXPECT_EQ(mark_info(summary), c.mark_info) << c.what;
        EXPECT_EQ(viewer_preferences(summary), c.viewer_preferences) << c.what;
    }
}

// Object 5 is added to every case but referenced only by the last; its /EmbeddedFiles points at
// the missing object 6, and the entry still counts as present. /AcroForm also counts as an action
// candidate, as do /OpenAction, /Outlines and /AA.
TEST(DocumentFeatures, CatalogFacts) {
    struct Case {
        const char* what;
        std::string catalog;
        bool lang, acro_form, action_candidates, embedded_files, optional_content;
    };
    const Case cases[] = {
        {"none", "", false, false, false, false, false},
        {"lang", "/Lang (en)", true, false, false, false, false},
        {"null values count as absent",
         "/Lang null /AcroForm null /OCProperties null /Names << /EmbeddedFiles null >>", false,
         false, false, false, false},
        {"form", "/AcroForm 9 0 R", false, true, true, false, false},
        {"open action", "/OpenAction [3 0 R /Fit]", false, false, true, false, false},
        {"outlines", "/Outlines << >>", false, false, true, false, false},
        {"additional actions", "/AA << >>", false, false, true, false, false},
        {"embedded files and optional content",
         "/Names << /EmbeddedFiles << /Names [] >> >> /OCProperties << >>", false, false, false,
         true, true},
        // The names dictionary is resolved; its entry is not.
        {"embedded files by reference", "/Names 5 0 R", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        const DocumentFeatureSummary summary =
            summary_of(document(c.catalog, "", {{5, "<< /EmbeddedFiles 6 0 R >>"}}));
        EXPECT_EQ(summary.catalog_id, (PdfObjectId{1, 0}));
        EXPECT_EQ(summary.catalog_contains_lang, c.lang) << c.what;
        EXPECT_EQ(summary.catalog_has_acro_form, c.acro_form) << c.what;
        EXPECT_EQ(summary.catalog_has_action_candidates, c.action_candidates) << c.what;
        EXPECT_EQ(summary.contains_embedded_files_name, c.embedded_files) << c.what;
        EXPECT_EQ(summary.contains_optional_content, c.optional_content) << c.what;
    }
}

// Each /Lang traced through the three lists: en-US passes all, en-1 fails only the part 1 rule,
// the empty string only PDF/UA-1, and 1 all three; the finding is always on the catalog 1 0.
TEST(DocumentFeatures, CatalogLanguageUnderEachRule) {
    struct Case {
        std::string lang;
        bool pdfa1, pdfa23, pdfua1;
    };
    const Case cases[] = {
        {"(en-US)", false, false, false},
        {"(en-1)", true, false, false},
        {"()", false, false, true},
        {"(1)", true, true, true},
    };
    const Lines finding = {"1 0: document catalog /Lang is not an RFC 1766 language identifier"};
    for (const Case& c : cases) {
        const DocumentFeatureSummary summary = summary_of(document("/Lang " + c.lang));
        EXPECT_EQ(lines(summary.language_failures), c.pdfa1 ? finding : Lines{}) << c.lang;
        EXPECT_EQ(lines(summary.language_failures_pdfa23), c.pdfa23 ? finding : Lines{})
            << c.lang;
        EXPECT_EQ(lines(summary.language_failures_pdfua1), c.pdfua1 ? finding : Lines{})
            << c.lang;
    }
}

// list points at the summary member to compare, so one table can check different finding lists.
struct ListCase {
    const char* what;
    PdfBuilder builder;
    Findings list;
    Lines expected;
};

// Inspects each builder under the same demand and compares the chosen list.
void expect_lists(std::span<const ListCase> cases, FeatureDemand demand = PDFA_2B) {
    for (const ListCase& c : cases) {
        const DocumentFeatureSummary summary = summary_of(c.builder, demand);
        EXPECT_EQ(lines(summary.*c.list), c.expected) << c.what;
    }
}

// Sizes traced: 2 by 2 fails while 3 by 3 passes, 14400 passes and 14401 fails; corners may come
// in either order and as reals. An inherited /CropBox is checked, a non-number element gives no
// finding, while three elements or a non-array value do. Findings follow MediaBox, CropBox,
// BleedBox, TrimBox, ArtBox whatever the dictionary order, and /PresSteps is found on the page but
// not on its parent.
TEST(DocumentFeatures, PageBoxesAndPresentationSteps) {
    constexpr Findings boxes = &DocumentFeatureSummary::invalid_page_boundaries;
    const ListCase cases[] = {
        {"too small", document("", "/MediaBox [0 0 2 2]"), boxes,
         {"3 0: page 1 has an invalid /MediaBox size"}},
        {"largest", document("", "/MediaBox [0 0 14400 14400]"), boxes, {}},
        {"too wide", document("", "/MediaBox [0 0 14401 100]"), boxes,
         {"3 0: page 1 has an invalid /MediaBox size"}},
        {"reversed corners and reals", document("", "/MediaBox [612.5 792 0.5 0]"), boxes, {}},
        {"smallest", document("", "/MediaBox [10 10 13 13.0]"), boxes, {}},
        {"inherited crop box",
         document("", "/MediaBox [0 0 612 792]",
                  {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /CropBox [0 0 1 1] >>"}}),
         boxes, {"3 0: page 1 has an invalid /CropBox size"}},
        {"element not a number", document("", "/CropBox [0 0 /a 5]"), boxes, {}},
        {"three elements", document("", "/CropBox [0 0 100]"), boxes,
         {"3 0: page 1 has an invalid /CropBox size"}},
        {"not an array", document("", "/TrimBox 5 0 R", {{5, "(box)"}}), boxes,
         {"3 0: page 1 has an invalid /TrimBox size"}},
        {"every box, in order",
         document("", "/ArtBox [0 0 1 1] /BleedBox [0 0 1 1] /TrimBox [0 0 1 1] "
                      "/CropBox [0 0 1 1] /MediaBox [0 0 1 1]"),
         boxes,
         {"3 0: page 1 has an invalid /MediaBox size", "3 0: page 1 has an invalid /CropBox size",
          "3 0: page 1 has an invalid /BleedBox size", "3 0: page 1 has an invalid /TrimBox size",
          "3 0: page 1 has an invalid /ArtBox size"}},
        {"presentation steps", document("", "/PresSteps << >>"),
         &DocumentFeatureSummary::pages_with_pres_steps, {"3 0: page 1 contains /PresSteps"}},
        {"presentation steps of the parent",
         document("", "", {{2, "<< /Type /Pages /Kids [3 0 R] /PresSteps << >> >>"}}),
         &DocumentFeatureSummary::pages_with_pres_steps, {}},
    };
    expect_lists(cases);

    // An entry of the page list that does not resolve still takes its number.
    const std::string bytes = document("", "/MediaBox [0 0 2 2]", {{4, "(not a page)"}}).build();
    const auto parsed = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    ASSERT_TRUE(parsed.has_value());
    const PageEntry pages[] = {PageEntry::indirect({4, 0}), PageEntry::indirect({3, 0}),
                               PageEntry::direct(parsed->object({3, 0})->dictionary_value())};
    const auto numbered = document_features::inspect(*parsed, pages, SafetyLimits{}, PDFA_2B);
    ASSERT_TRUE(numbered.has_value());
    EXPECT_EQ(lines(numbered->invalid_page_boundaries),
              (Lines{"3 0: page 2 has an invalid /MediaBox size",
                     "-: page 3 has an invalid /MediaBox size"}));

    // A /Parent cycle met while looking for an inherited box ends the inspection.
    const Inspected cyclic = inspect(document(
        "", "", {{2, "<< /Type /Pages /Kids [3 0 R] /Parent 5 0 R >>"}, {5, "<< /Parent 2 0 R >>"}}));
    ASSERT_FALSE(cyclic.summary.has_value());
    EXPECT_TRUE(cyclic.summary.error().is<PdfError::ReferenceDepth>());
}

// /NeedsRendering must be literally false: true, 0 and a reference to false each give a finding.
// Keys of /Perms other than /UR3 and /DocMDP give one finding on the dictionary's own object, the
// catalog when direct. Signature 7 0 has three references: the first holds /DigestMethod, the
// second no digest key, the third /DigestValue null, so two findings appear, both on 7 0; reached
// through /UR3 instead, the signature gives none. /XFA by reference is found, /XFA null is not.
TEST(DocumentFeatures, CatalogEntriesPermissionsAndSignatures) {
    constexpr Findings rendering = &DocumentFeatureSummary::catalog_with_needs_rendering;
    constexpr Findings perms = &DocumentFeatureSummary::permissions_with_invalid_keys;
    constexpr Findings digests = &DocumentFeatureSummary::signature_refs_with_digest_keys;
    const std::string signature =
        "<< /Type /Sig /Reference [<< /TransformMethod /DocMDP /DigestMethod /MD5 >> "
        "<< /TransformMethod /FieldMDP >> 8 0 R] >>";
    const ListCase cases[] = {
        {"requirements", document("/Requirements []"),
         &DocumentFeatureSummary::catalog_with_requirements,
         {"1 0: document catalog contains /Requirements"}},
        {"alternate presentations", document("/Names << /AlternatePresentations << >> >>"),
         &DocumentFeatureSummary::catalog_with_alternate_presentations,
         {"1 0: document name dictionary contains /AlternatePresentations"}},
        {"needs rendering false", document("/NeedsRendering false"), rendering, {}},
        {"needs rendering true", document("/NeedsRendering true"), rendering,
         {"1 0: document catalog contains a non-false /NeedsRendering value"}},
        {"needs rendering 0", document("/NeedsRendering 0"), rendering,
         {"1 0: document catalog contains a non-false /NeedsRendering value"}},
        {"needs rendering by reference to false",
         document("/NeedsRendering 5 0 R", "", {{5, "false"}}), rendering,
         {"1 0: document catalog contains a non-false /NeedsRendering value"}},
        {"permissions allowed", document("/Perms << /UR3 5 0 R /DocMDP 6 0 R >>"), perms, {}},
        {"other permission keys", document("/Perms << /UR 5 0 R /Other 1 /DocMDP 6 0 R >>"),
         perms, {"1 0: permissions dictionary contains a key other than /UR3 or /DocMDP"}},
        {"indirect permissions", document("/Perms 5 0 R", "", {{5, "<< /UR 6 0 R >>"}}), perms,
         {"5 0: permissions dictionary contains a key other than /UR3 or /DocMDP"}},
        {"digest keys under DocMDP",
         document("/Perms << /DocMDP 7 0 R >>", "",
                  {{7, signature}, {8, "<< /DigestValue null >>"}}),
         digests,
         {"7 0: signature reference contains a forbidden digest key in the presence of DocMDP",
          "7 0: signature reference contains a forbidden digest key in the presence of DocMDP"}},
        {"digest keys without DocMDP",
         document("/Perms << /UR3 7 0 R >>", "", {{7, signature}, {8, "<< /DigestValue 1 >>"}}),
         digests, {}},
        {"XFA", document("/AcroForm 5 0 R", "", {{5, "<< /Fields [] /XFA 6 0 R >>"}}),
         &DocumentFeatureSummary::acro_forms_with_xfa,
         {"1 0: the catalog AcroForm contains /XFA"}},
        {"no XFA", document("/AcroForm << /Fields [] /XFA null >>"),
         &DocumentFeatureSummary::acro_forms_with_xfa, {}},
    };
    expect_lists(cases);
}

// Configurations are numbered with /D as 0 and the /Configs entries from 1.
TEST(DocumentFeatures, OptionalContent) {
    constexpr Findings missing = &DocumentFeatureSummary::optional_content_missing_names;
    constexpr Findings duplicate = &DocumentFeatureSummary::optional_content_duplicate_names;
    constexpr Findings order = &DocumentFeatureSummary::optional_content_invalid_orders;
    constexpr Findings as = &DocumentFeatureSummary::optional_content_as_entries;

    // Traced: /D has no /Name (0); 1 names A; 2 is 5 0 R, named A with /AS; 3 has the name object
    // /A, which is no string and counts as missing; 4 lists 5 0 R again. So 0 and 3 lack names, 2
    // and 4 duplicate A, and 2 and 4 hold /AS.
    const PdfBuilder names = document(
        "/OCProperties << /D << /Order [] >> /Configs [<< /Name (A) >> 5 0 R 6 0 R 5 0 R] >>", "",
        {{5, "<< /Name (A) /AS [] >>"}, {6, "<< /Name /A >>"}});
    // Two indirect groups and one direct; the direct one need not appear in /Order, as the
    // nested-label case shows, while leaving out 11 0 R gives a finding.
    const auto with_order = [](const std::string& configuration) {
        return document("/OCProperties << /OCGs [10 0 R 11 0 R << /Direct true >>] /D " +
                            configuration + " >>",
                        "", {{10, "<< /Type /OCG >>"}, {11, "<< /Type /OCG >>"}});
    };
    // In the shared case /D and the first two /Configs entries reach [11 0 R], which omits 10 0 R,
    // so configurations 0 to 2 fail while 3, listing both groups, passes.
    const ListCase part_2_cases[] = {
        {"missing names", names, missing,
         {"-: optional-content configuration 0 has no nonempty /Name",
          "-: optional-content configuration 3 has no nonempty /Name"}},
        // Listed twice, a configuration duplicates itself.
        {"duplicate names", names, duplicate,
         {"-: optional-content configuration 2 duplicates /Name A",
          "-: optional-content configuration 4 duplicates /Name A"}},
        {"AS", names, as,
         {"-: optional-content configuration 2 contains /AS",
          "-: optional-content configuration 4 contains /AS"}},
        {"order with a nested label", with_order("<< /Order [10 0 R [(Label) 11 0 R]] >>"),
         order, {}},
        {"order omitting a group", with_order("<< /Order [10 0 R] >>"), order,
         {"-: optional-content configuration 0 /Order omits an OCG"}},
        {"no order", with_order("<< /Name (D) >>"), order, {}},
        // One /Order shared by several configurations is judged for each of them.
        {"shared order",
         document("/OCProperties << /OCGs [10 0 R 11 0 R] /D 5 0 R /Configs [5 0 R "
                  "<< /Order 6 0 R >> << /Order [10 0 R 11 0 R] >>] >>",
                  "", {{5, "<< /Order 6 0 R >>"}, {6, "[11 0 R]"}}),
         order,
         {"-: optional-content configuration 0 /Order omits an OCG",
          "-: optional-content configuration 1 /Order omits an OCG",
          "-: optional-content configuration 2 /Order omits an OCG"}},
        {"nothing to examine", document("/OCProperties << /OCGs [10 0 R] >>"), missing, {}},
    };
    expect_lists(part_2_cases, PDFA_2B);

    // PDF/UA-1 asks for names and /AS only; part 1 for none of it.
    const ListCase pdfua_cases[] = {
        {"missing names", names, missing,
         {"-: optional-content configuration 0 has no nonempty /Name",
          "-: optional-content configuration 3 has no nonempty /Name"}},
        {"duplicate names", names, duplicate, {}},
        {"AS", names, as,
         {"-: optional-content configuration 2 contains /AS",
          "-: optional-content configuration 4 contains /AS"}},
        {"order omitting a group", with_order("<< /Order [10 0 R] >>"), order, {}},
    };
    expect_lists(pdfua_cases, PDFUA_1);
    // Under part 1 the presence of optional content is still recorded, but no list is filled.
    const DocumentFeatureSummary part_1 =
        summary_of(names, FeatureDemand::for_profile(ValidationProfile::PdfA1b));
    EXPECT_TRUE(part_1.contains_optional_content);
    EXPECT_TRUE(part_1.optional_content_missing_names.empty());
    EXPECT_TRUE(part_1.optional_content_as_entries.empty());

    // A reference cycle among the configurations ends the inspection.
    const Inspected cyclic = inspect(document("/OCProperties << /D 5 0 R >>", "",
                                              {{5, "6 0 R"}, {6, "5 0 R"}}));
    ASSERT_FALSE(cyclic.summary.has_value());
    EXPECT_TRUE(cyclic.summary.error().is<PdfError::ReferenceDepth>());
}

}  // namespace
}  // namespace karvel
