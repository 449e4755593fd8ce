// The structure tree walk: the StructTreeRoot facts, the RoleMap and the types it resolves,
// the element rules, languages in effect, the marked content that has one, and the bounds on
// deep, cyclic and wide trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "karvel/content/content_execution.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/structure/document_features.hpp"
#include "karvel/structure/structure_tree.hpp"
#include "finding_lines.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;
using Objects = std::map<std::uint32_t, std::string>;

// Each demand comes from a validation profile, and the demand decides which parts of the walk run.
// Under PDFA_2B the RoleMap is not read and no element rule runs, though structure names are still
// checked. PDFA_1A files element /Lang findings in separate lists from PDFUA_1.
const FeatureDemand PDFUA_1 = FeatureDemand::for_profile(ValidationProfile::PdfUa1);
const FeatureDemand PDFA_1A = FeatureDemand::for_profile(ValidationProfile::PdfA1a);
const FeatureDemand PDFA_2B = FeatureDemand::for_profile(ValidationProfile::PdfA2b);

// Catalog 1 with `catalog` entries, pages 2, page 3, and `objects`.
std::string document(const std::string& catalog, const Objects& objects) {
    // Objects 1 to 3 always form a minimal catalog, page tree and single page, so every test
    // document has its catalog at object 1 generation 0, where walk looks for it.
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
        .trailer("/Root 1 0 R");
    // The caller's objects follow the fixed three in ascending object number, the order std::map
    // iterates in.
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.build();
}

// A root, object 4, with the RoleMap entries `role_map` and the kids `kids`.
std::string tree(const std::string& kids, const Objects& objects = {},
                 const std::string& role_map = "") {
    // The copy keeps the caller's map untouched. emplace leaves an existing key alone, so a caller
    // that passes its own object 4 replaces the generated root.
    Objects all = objects;
    // An empty role_map still yields an empty RoleMap dictionary, and kids are spliced inside the
    // /K array, so "" gives a root with no kids.
    all.emplace(4, "<< /Type /StructTreeRoot /RoleMap << " + role_map + " >> /K [" + kids +
                       "] >>");
    return document("/StructTreeRoot 4 0 R", all);
}

// The parsed document is kept beside the result and summary, so a test can both read the walk's
// error and run more code on the same loaded document.
struct Walked {
    pdf::ParsedDocument document;
    Result<void, PdfError> result;
    DocumentFeatureSummary summary;
};

// By default it walks under PDF/UA-1 with default limits. Tests lower single fields of the limits
// to hit the depth and object-count bounds.
Walked walk(const std::string& bytes, FeatureDemand demand = PDFUA_1,
            const SafetyLimits& limits = {}) {
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(loaded.has_value());
    // A failed load falls back to an empty document, so the catalog lookup below fails and the run
    // records "no catalog" instead of dereferencing nothing.
    Walked walked{loaded ? std::move(loaded).value() : pdf::ParsedDocument(), {}, {}};
    const pdf::PdfObject* catalog = walked.document.object({1, 0});
    if (catalog == nullptr || !catalog->is_dictionary()) {
        ADD_FAILURE() << "no catalog";
        return walked;
    }
    // The walk writes into walked.summary in place. result only says whether the walk finished or
    // stopped on a bound.
    walked.result = inspect_structure_tree(walked.document, catalog->dictionary_value(), limits,
                                           demand, walked.summary);
    return walked;
}

// Use this when the walk must succeed. A failure shows the error's display text, and the ternary
// avoids calling error() on a success.
DocumentFeatureSummary summary_of(const std::string& bytes, FeatureDemand demand = PDFUA_1) {
    Walked walked = walk(bytes, demand);
    EXPECT_TRUE(walked.result.has_value())
        << (walked.result ? "" : walked.result.error().display());
    // The summary is moved out because the Walked value is a local that dies here.
    return std::move(walked.summary);
}

using test::describe;

// Each finding becomes one line of "object id: message". The expectations below show "-" for an
// element written as a direct dictionary, which has no object number.
Lines lines(const std::vector<RuleFailure>& findings) { return test::finding_lines(findings); }

// Every element-rule list that the walk fills, by name, with its findings.
std::map<std::string, Lines> element_findings(const DocumentFeatureSummary& s) {
    // The pairs give each summary list a short key, so an expectation can name just the lists that
    // should hold findings.
    const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
        {"parent", &s.structure_elements_missing_parent},
        {"form", &s.form_elements_without_role_with_invalid_children},
        {"toci", &s.toci_elements_not_contained_in_toc},
        {"tr", &s.tr_elements_not_contained_in_table_section},
        {"li", &s.li_elements_not_contained_in_list},
        {"lbody", &s.lbody_elements_not_contained_in_li},
        {"thead", &s.thead_elements_not_contained_in_table},
        {"tbody", &s.tbody_elements_not_contained_in_table},
        {"tfoot", &s.tfoot_elements_not_contained_in_table},
        {"th", &s.th_elements_not_contained_in_tr},
        {"td", &s.td_elements_not_contained_in_tr},
        {"toc kids", &s.toc_elements_with_invalid_children},
        {"figure", &s.figure_elements_missing_alternative_text},
        {"formula", &s.formula_elements_missing_alternative_text},
        {"note id", &s.note_elements_missing_id},
        {"note shared", &s.note_elements_with_duplicate_id},
        {"nesting", &s.heading_elements_with_invalid_nesting},
        {"h", &s.heading_elements_with_h_in_presence_of_hn},
        {"actual text", &s.actual_text_language_failures},
        {"alt", &s.alt_text_language_failures},
        {"e", &s.expansion_text_language_failures},
        {"lang", &s.language_failures},
        {"lang 2/3", &s.language_failures_pdfa23},
        {"lang ua", &s.language_failures_pdfua1},
        {"utf-8", &s.invalid_unicode_structure_types},
    };
    std::map<std::string, Lines> out;
    // Empty lists are left out, so an expected map of {} means no list got a finding, and any
    // unexpected finding shows up as an extra key.
    for (const auto& [name, list] : lists) {
        if (!list->empty()) out[name] = lines(*list);
    }
    return out;
}

TEST(StructureTree, RootFacts) {
    struct Case {
        const char* what;
        std::string catalog;
        Objects objects;
        bool present;
        bool valid;
        std::string id;
    };
    // A null entry counts as absent. A reference to a missing object, or to a stream, is present
    // but not valid. A direct dictionary is valid but has no object id, shown as "-".
    const Case cases[] = {
        {"absent", "", {}, false, false, "-"},
        {"null", "/StructTreeRoot null", {}, false, false, "-"},
        {"missing object", "/StructTreeRoot 9 0 R", {}, true, false, "9 0"},
        {"stream", "/StructTreeRoot 4 0 R", {{4, "<< /Length 0 >>\nstream\n\nendstream"}}, true,
         false, "4 0"},
        {"direct", "/StructTreeRoot << /K [] >>", {}, true, true, "-"},
        {"indirect", "/StructTreeRoot 4 0 R", {{4, "<< /Type /StructTreeRoot >>"}}, true, true,
         "4 0"},
    };
    for (const Case& c : cases) {
        // Each case builds the bare three-object document with only the case's catalog entry and
        // objects, so no tree helper adds a root.
        const DocumentFeatureSummary s = summary_of(document(c.catalog, c.objects));
        EXPECT_EQ(s.struct_tree_root_present, c.present) << c.what;
        EXPECT_EQ(s.struct_tree_root_valid, c.valid) << c.what;
        EXPECT_EQ(describe(s.struct_tree_root_object_id), c.id) << c.what;
    }
}

TEST(StructureTree, RoleMapFlags) {
    struct Case {
        const char* what;
        std::string role_map;
        std::string kids;
        FeatureDemand demand;
        bool cycle;
        bool unmapped;
        bool remap;
    };
    // Cases with empty kids show that the cycle and remap flags come from the RoleMap alone. The
    // unmapped flag depends on an /S that an element actually uses. P to Span and back is both a
    // cycle and a standard remap, while P to P is a cycle but not a remap.
    const Case cases[] = {
        {"cycle, its names not unmapped", "/Foo /Bar /Bar /Foo", "<< /S /Foo /P 4 0 R >>",
         PDFUA_1, true, false, false},
        {"cycle through standard types", "/P /Span /Span /P", "", PDFUA_1, true, false, true},
        {"remap", "/P /Span", "<< /S /P /P 4 0 R >>", PDFUA_1, false, false, true},
        // A name mapped to itself comes straight back to itself.
        {"standard type mapped to itself", "/P /P", "", PDFUA_1, true, false, false},
        {"chain to nowhere", "/Foo /Baz", "<< /S /Foo /P 4 0 R >>", PDFUA_1, false, true, false},
        {"unused unmapped key", "/Foo /Baz", "<< /S /P /P 4 0 R >>", PDFUA_1, false, false,
         false},
        {"unmapped without a RoleMap", "", "<< /S /Custom /P 4 0 R >>", PDFUA_1, false, true,
         false},
        {"chain to a standard type", "/A /B /B /Sect", "<< /S /A /P 4 0 R >>", PDFUA_1, false,
         false, false},
        {"not a name", "/Foo 5", "<< /S /Foo /P 4 0 R >>", PDFUA_1, false, true, false},
        // Without the language bit the RoleMap is never read.
        {"not read under 2b", "/Foo /Bar /Bar /Foo /P /Span", "<< /S /Baz >>", PDFA_2B, false,
         false, false},
    };
    for (const Case& c : cases) {
        // The root's RoleMap is filled from the case, and its kids are direct dictionaries whose
        // /P points back at the root.
        const DocumentFeatureSummary s = summary_of(tree(c.kids, {}, c.role_map), c.demand);
        EXPECT_EQ(s.struct_tree_role_map_has_cycle, c.cycle) << c.what;
        EXPECT_EQ(s.struct_tree_has_unmapped_type, c.unmapped) << c.what;
        EXPECT_EQ(s.struct_tree_role_map_has_standard_remap, c.remap) << c.what;
    }
}

// The bounded lookups of a name through the mappings, one round at a time.
std::optional<std::string> stepwise_standard_type(const std::string& source,
                                                  const RoleMapSummary::Mappings& mappings,
                                                  std::size_t max_steps) {
    // This is the reference model for resolved_standard_type. Each round first asks whether the
    // current name is standard and only then follows one mapping. A standard name returns itself
    // even if it is mapped, and a bound of 0 returns nullopt. For A to B to Sect, a bound of 2
    // ends on Sect unchecked and returns nullopt, while 3 returns Sect.
    std::string current = source;
    for (std::size_t round = 0; round < max_steps; ++round) {
        if (is_standard_structure_type(current)) return current;
        const auto next = mappings.find(current);
        if (next == mappings.end()) return std::nullopt;
        current = next->second;
    }
    // Running out of rounds counts as unresolved, which covers both over-long chains and cycles.
    return std::nullopt;
}

// This mirrors stepwise_standard_type except on exhaustion. A chain longer than the bound, or a
// cycle, counts as resolving, so a bound of 0 resolves every name.
bool stepwise_resolves(const std::string& source, const RoleMapSummary::Mappings& mappings,
                       std::size_t max_steps) {
    std::string current = source;
    for (std::size_t round = 0; round < max_steps; ++round) {
        if (is_standard_structure_type(current)) return true;
        const auto next = mappings.find(current);
        if (next == mappings.end()) return false;
        current = next->second;
    }
    // This is where it differs from the lookup above, which gives nullopt in the same case.
    return true;
}

// From each key the model follows at most max_steps names and reports a cycle when a name repeats.
// For A to A, round 0 inserts A and round 1 finds it again, so a self-map needs a bound of at
// least 2. With a bound of 1 no cycle is ever found.
bool stepwise_cycle(const RoleMapSummary::Mappings& mappings, std::size_t max_steps) {
    for (const auto& [key, target] : mappings) {
        std::set<std::string> seen;
        std::string current = key;
        for (std::size_t round = 0; round < max_steps; ++round) {
            if (!seen.insert(current).second) return true;
            const auto next = mappings.find(current);
            // A name with no mapping ends this key's chain without a cycle, and the next key is
            // tried.
            if (next == mappings.end()) break;
            current = next->second;
        }
    }
    return false;
}

// The RoleMap is resolved once, in time linear in its entries; the answers must be those of
// following each name round by round under the same bound, chains and cycles of every length
// included.
TEST(StructureTree, RoleMapResolutionMatchesRoundByRoundLookups) {
    // The names mix the standard types P, Span and H1 with other names, so random maps produce
    // chains that end on a standard type, end nowhere, or loop.
    const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "P", "Span", "H1", "Z"};
    // The fixed seed makes the 400 trials the same on every run, so a failure can be repeated.
    std::mt19937 random(21);
    for (int trial = 0; trial < 400; ++trial) {
        std::string role_map;
        std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
        // Each trial draws 1 to 7 entries. Keys repeated by the draw are dropped below, so the
        // RoleMap may hold fewer.
        const std::size_t entries = 1 + random() % 7;
        std::set<std::string> keys;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::string& key = names[pick(random)];
            // A dictionary keeps one value per key, so a duplicate key is skipped rather than
            // written twice.
            if (!keys.insert(key).second) continue;
            role_map += "/" + key + " /" + names[pick(random)] + " ";
        }
        // The RoleMap is a standalone object 5 that inspect_role_map reads by reference. No
        // structure tree is involved.
        const std::string bytes = document("", {{5, "<< " + role_map + " >>"}});
        auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
        ASSERT_TRUE(loaded.has_value());
        for (std::size_t bound : {0u, 1u, 2u, 3u, 5u, 8u}) {
            SafetyLimits limits;
            // The resolution takes its bound from max_object_count. The same number is passed to
            // the lookups below and to the stepwise models, so all of them run under one bound.
            limits.max_object_count = bound;
            auto read = inspect_role_map(*loaded, pdf::PdfObject::reference({5, 0}), limits);
            ASSERT_TRUE(read.has_value());
            const RoleMapSummary& role = *read;
            // At a bound of 0 no cycle may be reported, which matches the model finding none
            // there.
            EXPECT_EQ(role.has_cycle, bound > 0 && stepwise_cycle(role.mappings, bound))
                << role_map << " bound " << bound;
            for (const std::string& name : names) {
                const auto resolved = resolved_standard_type(name, role, bound);
                EXPECT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt,
                          stepwise_standard_type(name, role.mappings, bound))
                    << role_map << " bound " << bound << " name " << name;
                EXPECT_EQ(resolves_to_standard_type(name, role, bound),
                          stepwise_resolves(name, role.mappings, bound))
                    << role_map << " bound " << bound << " name " << name;
            }
        }
    }
}

TEST(StructureTree, ElementRules) {
    struct Case {
        const char* what;
        std::string kids;
        Objects objects;
        std::map<std::string, Lines> expected;
        std::string role_map = "";
    };
    // The full rule messages are kept here because lines() compares whole text. A changed message
    // breaks these cases.
    const std::string LI = "an LI structure element is not contained in an L structure element";
    const std::string TR =
        "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure "
        "element";
    const std::string FIGURE =
        "a Figure structure element has neither a non-empty /Alt nor an /ActualText string";
    const std::string FORM =
        "a Form structure element without a /Role attribute does not have exactly one OBJR child "
        "identifying a Widget annotation";
    const std::string TOC_KID =
        "a TOC structure element contains a child other than TOC, TOCI, or Caption";
    // Within one list, findings come in the order the elements are met in the tree, which these
    // expected line orders depend on.
    const std::vector<Case> cases = {
        {"no /P, LI and TR at the top", "<< /S /LI >> 5 0 R", {{5, "<< /S /TR /P 4 0 R >>"}},
         {{"parent", {"-: a structure element dictionary does not contain the /P parent entry"}},
          {"li", {"-: " + LI}},
          {"tr", {"5 0: " + TR}}}},
        {"a list and a table in order", "<< /S /L /P 4 0 R /K [<< /S /LI /P 4 0 R /K "
         "<< /S /LBody /P 4 0 R >> >>] >> << /S /Table /P 4 0 R /K << /S /TBody /P 4 0 R /K "
         "<< /S /TR /P 4 0 R /K [<< /S /TH /P 4 0 R >> << /S /TD /P 4 0 R >>] >> >> >>",
         {},
         {}},
        {"cells and sections out of place", "<< /S /Div /P 4 0 R /K [<< /S /TD /P 4 0 R >> "
         "<< /S /THead /P 4 0 R >> << /S /LBody /P 4 0 R >>] >>",
         {},
         {{"td", {"-: a TD structure element is not contained in a TR structure element"}},
          {"thead", {"-: a THead structure element is not contained in a Table structure element"}},
          {"lbody",
           {"-: an LBody structure element is not contained in an LI structure element"}}}},
        // The mapped type decides, except for the TOCI rule, which reads /S itself.
        {"role-mapped types", "<< /S /MyList /P 4 0 R /K << /S /Item /P 4 0 R >> >> "
         "<< /S /MyEntry /P 4 0 R >> << /S /MyToc /P 4 0 R /K << /S /TOCI /P 4 0 R >> >> "
         "<< /S /TOCI /P 4 0 R >>",
         {},
         {{"toci", {"-: a TOCI structure element is not contained in a TOC structure element"}}},
         "/MyList /L /Item /LI /MyToc /TOC /MyEntry /TOCI"},
        {"TOC kids", "<< /S /TOC /P 4 0 R /K [5 0 R << /S /TOCI /P 4 0 R >> "
         "<< /S /Caption /P 4 0 R >> << /S /Unknown /P 4 0 R >>] >>",
         {{5, "<< /S /P /P 4 0 R >>"}},
         {{"toc kids", {"5 0: " + TOC_KID, "-: " + TOC_KID}}}},
        {"alternative text", "<< /S /Figure /P 4 0 R /Alt () /ActualText () /Lang (en) >> "
         "<< /S /Figure /P 4 0 R /Alt () /Lang (en) >> 5 0 R "
         "<< /S /Formula /P 4 0 R /Alt (x) /Lang (en) >>",
         {{5, "<< /S /Formula /P 4 0 R /ActualText 6 0 R >>"}, {6, "5"}},
         {{"figure", {"-: " + FIGURE}},
          {"formula",
           {"5 0: a Formula structure element has neither a non-empty /Alt nor an /ActualText "
            "string"}}}},
        {"forms", "5 0 R 6 0 R 7 0 R << /S /Form /P 4 0 R /K [8 0 R 8 0 R] >> 9 0 R",
         {{5, "<< /S /Form /P 4 0 R /K << /Type /OBJR /Obj 8 0 R >> >>"},
          {6, "<< /S /Form /P 4 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>"},
          {7, "<< /S /Form /P 4 0 R /A [<< /O /Layout >> << /O /PrintField /Role /rb >>] >>"},
          {8, "<< /Type /Annot /Subtype /Widget >>"},
          {9, "<< /S /Form /P 4 0 R /A << /O /PrintField >> >>"},
          {10, "<< /Type /Annot /Subtype /Link >>"}},
         {{"form", {"6 0: " + FORM, "-: " + FORM, "9 0: " + FORM}}}},
        {"headings", "<< /S /H2 /P 4 0 R >> << /S /H1 /P 4 0 R >> << /S /H3 /P 4 0 R >> "
         "<< /S /H4 /P 4 0 R >> << /S /H1 /P 4 0 R >> << /S /H /P 4 0 R >>",
         {},
         {{"nesting",
           {"-: heading level H2 skips an intervening heading level",
            "-: heading level H3 skips an intervening heading level"}},
          {"h", {"-: an H structure element is present together with H1-H6 structure elements"}}}},
        {"H alone", "<< /S /H /P 4 0 R >> << /S /P /P 4 0 R /K << /S /H /P 4 0 R >> >>", {}, {}},
        {"note ids", "5 0 R 6 0 R 7 0 R << /S /Note /P 4 0 R /ID () >> 8 0 R",
         {{5, "<< /S /Note /P 4 0 R /ID (n1) >>"},
          {6, "<< /S /Note /P 4 0 R /ID (n1) >>"},
          {7, "<< /S /Note /P 4 0 R /ID (n2) >>"},
          {8, "<< /S /Note /P 4 0 R /ID (n1) >>"}},
         {{"note id", {"-: a Note structure element does not contain a non-empty /ID string"}},
          {"note shared",
           {"5 0: a Note structure element has an ID shared with another Note",
            "6 0: a Note structure element has an ID shared with another Note",
            "8 0: a Note structure element has an ID shared with another Note"}}}},
        // A language of the element or an ancestor covers its texts; the catalog's is the
        // engine's business.
        {"texts and languages", "<< /S /Sect /P 4 0 R /Lang (de) /K << /S /Span /P 4 0 R "
         "/Alt (x) /E (y) >> >> << /S /Span /P 4 0 R /ActualText () /Alt (z) /E (w) >> "
         "<< /S /Span /P 4 0 R /Lang null /Alt (v) >>",
         {},
         {{"actual text",
           {"-: a structure element /ActualText string has no local, inherited, or catalog /Lang"}},
          {"alt",
           {"-: a structure element /Alt string has no local, inherited, or catalog /Lang",
            "-: a structure element /Alt string has no local, inherited, or catalog /Lang"}},
          {"e", {"-: a structure element /E string has no local, inherited, or catalog /Lang"}}}},
        {"element /Lang under PDF/UA", "<< /S /P /P 4 0 R /Lang () >> 5 0 R "
         "<< /Type /MCR /MCID 0 /Lang (x-) >>",
         {{5, "<< /S /P /P 4 0 R /Lang (en-US) >>"}},
         {{"lang ua",
           {"-: structure element /Lang is not an RFC 1766 language identifier",
            "-: structure element /Lang is not an RFC 1766 language identifier"}}}},
        // Dictionaries without a name /S are neither judged nor walked further.
        {"no /S", "<< /S (P) /K << /S /LI >> >> << /Type /OBJR /Obj 3 0 R >>", {}, {}},
    };
    for (const Case& c : cases) {
        // Every case runs under the PDF/UA-1 default, with the case's RoleMap on the root.
        const DocumentFeatureSummary s = summary_of(tree(c.kids, c.objects, c.role_map));
        EXPECT_EQ(element_findings(s), c.expected) << c.what;
    }
}

// The rules that judge an element by the standard types of its direct structure kids.
TEST(StructureTree, KidRules) {
    // These are the kid-rule lists, kept apart from element_findings so a case's expectation
    // covers only these rules.
    const auto kid_findings = [](const DocumentFeatureSummary& s) {
        const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
            {"tr", &s.tr_elements_with_invalid_children},
            {"h", &s.structure_elements_with_multiple_h_children},
            {"toc caption", &s.toc_elements_with_caption_not_first},
            {"l caption", &s.list_elements_with_caption_not_first},
            {"l", &s.list_elements_with_invalid_children},
            {"li", &s.list_items_with_invalid_children},
            {"table", &s.table_elements_with_invalid_children},
            {"captions", &s.table_elements_with_multiple_captions},
            {"theads", &s.table_elements_with_multiple_theads},
            {"tfoots", &s.table_elements_with_multiple_tfoots},
            {"tfoot alone", &s.table_elements_with_tfoot_without_tbody},
            {"thead alone", &s.table_elements_with_thead_without_tbody},
            {"thead kids", &s.thead_elements_with_invalid_children},
            {"tbody kids", &s.tbody_elements_with_invalid_children},
            {"tfoot kids", &s.tfoot_elements_with_invalid_children},
        };
        std::map<std::string, Lines> out;
        for (const auto& [name, list] : lists) {
            if (!list->empty()) out[name] = lines(*list);
        }
        return out;
    };
    struct Case {
        const char* what;
        std::string kids;
        std::map<std::string, Lines> expected;
    };
    // Each element is written as object 5 so that findings name it.
    const std::string E = "<< /S ";
    // Kids here have no /P, but the parent list is not among those checked, so those findings stay
    // unseen.
    const std::vector<Case> cases = {
        {"an MCID before the Caption keeps it first", "/L /K [0 5 0 R << /S /LI >>]", {}},
        {"a lone Caption is first", "/L /K 5 0 R", {}},
        {"caption after an item", "/L /K [<< /S /LI >> 5 0 R]",
         {{"l caption",
           {"6 0: an L structure element contains a Caption child after its first child"}}}},
        {"TOC caption after an entry", "/TOC /K [<< /S /TOCI >> << /S /Caption >>]",
         {{"toc caption",
           {"6 0: a TOC structure element contains a Caption child after its first child"}}}},
        {"list of paragraphs", "/L /K [<< /S /P >>]",
         {{"l",
           {"6 0: an L structure element contains a child other than L, LI, or Caption"}}}},
        // A kid of no standard type passes in a row but not in a section.
        {"row with an unmapped kid", "/TR /K [<< /S /Nothing >> << /S /TD >>]", {}},
        {"row with a paragraph", "/TR /K [<< /S /TD >> << /S /P >>]",
         {{"tr", {"6 0: a TR structure element contains a child other than TH or TD"}}}},
        {"section with an unmapped kid", "/THead /K << /S /Nothing >>",
         {{"thead kids", {"6 0: a THead structure element contains a child other than TR"}}}},
        {"body and foot with paragraphs", "/Div /K [<< /S /TBody /K << /S /P >> >> "
                                          "<< /S /TFoot /K [<< /S /TR >> << /S /P >>] >>]",
         {{"tbody kids", {"-: a TBody structure element contains a child other than TR"}},
          {"tfoot kids", {"-: a TFoot structure element contains a child other than TR"}}}},
        {"references are not kids", "/LI /K [<< /Type /OBJR /Obj 3 0 R >> << /Type /MCR /MCID 0 "
                                    ">>]",
         {}},
        {"item holding a paragraph", "/LI /K [<< /S /Lbl >> << /S /P >>]",
         {{"li", {"6 0: an LI structure element contains a child other than Lbl or LBody"}}}},
        {"head and foot without body", "/Table /K [<< /S /THead >> << /S /TFoot >>]",
         {{"tfoot alone",
           {"6 0: a Table structure element contains a TFoot child but no TBody child"}},
          {"thead alone",
           {"6 0: a Table structure element contains a THead child but no TBody child"}}}},
        {"head, foot and a late body",
         "/Table /K [<< /S /THead >> << /S /TFoot >> << /S /TBody >>]", {}},
        {"two of each", "/Table /K [5 0 R << /S /TR >> 5 0 R << /S /THead >> << /S /THead >> "
                        "<< /S /TFoot >> << /S /TFoot >> << /S /TBody >>]",
         {{"captions",
           {"6 0: a Table structure element contains more than one Caption child"}},
          {"theads", {"6 0: a Table structure element contains more than one THead child"}},
          {"tfoots", {"6 0: a Table structure element contains more than one TFoot child"}}}},
        {"table holding a paragraph", "/Table /K [<< /S /P >>]",
         {{"table",
           {"6 0: a Table structure element contains a child other than TR, THead, TBody, "
            "TFoot, or Caption"}}}},
        {"H, H1, H", "/Sect /K [<< /S /H >> << /S /H1 >> << /S /H >>]",
         {{"h", {"6 0: a structure element contains more than one H child"}}}},
        {"H and H1", "/Sect /K [<< /S /H >> << /S /H1 >>]", {}},
    };
    for (const Case& c : cases) {
        const DocumentFeatureSummary s =
            summary_of(tree("6 0 R", {{5, "<< /S /Caption >>"}, {6, E + c.kids + " >>"}}));
        EXPECT_EQ(kid_findings(s), c.expected) << c.what;
    }
}

TEST(StructureTree, ElementLanguageUnderPdfA) {
    // Under PDF/A-1a, en-1 lands only in the general list, while object 5's 1x lands in both the
    // general and the 2/3 lists. The PDF/UA list stays empty.
    const DocumentFeatureSummary s = summary_of(
        tree("<< /S /P /P 4 0 R /Lang (en-1) >> 5 0 R", {{5, "<< /S /P /Lang (1x) >>"}}),
        PDFA_1A);
    const std::string FINDING = "structure element /Lang is not an RFC 1766 language identifier";
    EXPECT_EQ(lines(s.language_failures), (Lines{"-: " + FINDING, "5 0: " + FINDING}));
    EXPECT_EQ(lines(s.language_failures_pdfa23), (Lines{"5 0: " + FINDING}));
    EXPECT_TRUE(s.language_failures_pdfua1.empty());
}

TEST(StructureTree, TaggedTextLanguage) {
    using Pairs = std::set<std::pair<PdfObjectId, std::int64_t>>;
    // Each record entry pairs a page object id with an MCID.
    const PdfObjectId page5{5, 0};
    const PdfObjectId page6{6, 0};
    // The element's own /Lang, its page, its integer kids and an MCR kid.
    DocumentFeatureSummary s = summary_of(tree(
        "<< /S /P /P 4 0 R /Lang (en) /Pg 5 0 R /K [0 1 (x) 9 0 R "
        "<< /Type /MCR /MCID 7 >> << /Type /MCR /Pg 6 0 R /MCID 2 >>] >>",
        {{5, "<< /Type /Page >>"}, {6, "<< /Type /Page >>"}, {9, "3"}}));
    // The element's own page applies to its integer kids and to the MCR without /Pg, and the other
    // MCR brings page 6. The string kid and the reference to the integer 3 add nothing.
    EXPECT_EQ(s.tagged_text_language, (Pairs{{page5, 0}, {page5, 1}, {page5, 7}, {page6, 2}}));

    // Inherited language and page; without a language nothing is recorded.
    s = summary_of(tree("<< /S /Sect /P 4 0 R /Lang (en) /Pg 5 0 R /K << /S /P /P 4 0 R /K 3 >> "
                        ">> << /S /P /P 4 0 R /Pg 5 0 R /K [4 << /Type /MCR /MCID 8 >>] >> "
                        "<< /S /P /P 4 0 R /Lang (en) /K 9 >>",
                        {{5, "<< /Type /Page >>"}}));
    // The Sect's language and page pass down to its P's kid 3. The second P has a page but no
    // language, and the third a language but no page, so neither records anything.
    EXPECT_EQ(s.tagged_text_language, (Pairs{{page5, 3}}));

    // Only the profiles that pass the set on ask for integer kids.
    s = summary_of(tree("<< /S /P /Lang (en) /Pg 5 0 R /K 3 >>", {{5, "<< /Type /Page >>"}}),
                   PDFA_2B);
    EXPECT_TRUE(s.tagged_text_language.empty());
}

// The record goes to the content executor, which then drops its text-language finding for
// marked content whose structure element has a language.
TEST(StructureTree, TaggedTextLanguageSparesTheTextOfElementsWithALanguage) {
    // The page content marks MCID 0 and 1 on page 3. Only the element holding MCID 0 has /Lang,
    // and the catalog has none.
    const std::string bytes = [] {
        PdfBuilder builder;
        builder.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << "
                       "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> >>")
            .object(4, "<< /Type /StructTreeRoot /K [<< /S /P /P 4 0 R /Pg 3 0 R /Lang (en) /K 0 "
                       ">> << /S /P /P 4 0 R /Pg 3 0 R /K 1 >>] >>")
            .stream(5, "", "/P <</MCID 0>> BDC /F1 1 Tf (a) Tj EMC /P <</MCID 1>> BDC (b) Tj EMC")
            .trailer("/Root 1 0 R");
        return builder.build();
    }();
    // The same document is run through the content executor with either the walk's record or an
    // empty one. The count of text-language findings shows whether the record was used.
    const auto text_findings = [&](bool from_the_walk) {
        const Walked walked = walk(bytes);
        EXPECT_TRUE(walked.result.has_value());
        const content_execution::TaggedTextLanguage none;
        const content_execution::TaggedTextLanguage& tagged =
            from_the_walk ? walked.summary.tagged_text_language : none;
        content_support::DecodedStreamCache cache;
        const SafetyLimits limits;
        content_execution::ContentExecutor executor(walked.document, limits, cache, tagged);
        // The page number and the page object, 3 0, are set by hand because the stream is executed
        // on its own rather than through a page walk.
        executor.current_page = 1;
        executor.current_page_object_id = PdfObjectId{3, 0};
        const pdf::PdfDictionary* page = walked.document.object({3, 0})->as_dictionary();
        const pdf::PdfDictionary* resources = page->get("Resources")->as_dictionary();
        const content_execution::ResourceContext context{resources, resources, false, true,
                                                         false};
        content_execution::GraphicsState state;
        std::vector<content_execution::GraphicsState> saved;
        content_execution::MarkedContentStack marked;
        EXPECT_TRUE(executor
                        .execute_contents(*page->get("Contents"), context, state, saved, marked,
                                          "page 1", 0)
                        .has_value());
        return executor.summary.text_language_failures.size();
    };
    // With no record, both shown strings lack a language. With the record, only the text in MCID 1
    // is still flagged.
    EXPECT_EQ(text_findings(false), 2u);
    EXPECT_EQ(text_findings(true), 1u);
}

TEST(StructureTree, StructureNamesUnderPart2) {
    const DocumentFeatureSummary s =
        summary_of(tree("<< /S /#C3#28 >> 5 0 R << /S /Caf#C3#A9 >>", {{5, "<< /S /#FF >>"}}),
                   PDFA_2B);
    EXPECT_EQ(lines(s.invalid_unicode_structure_types),
              (Lines{"-: a structure element /S name is not valid UTF-8",
                     "5 0: a structure element /S name is not valid UTF-8"}));
    // No element rule runs without its bit.
    EXPECT_TRUE(s.structure_elements_missing_parent.empty());
}

TEST(StructureTree, PartOneBDemandLeavesEveryStructureFieldAlone) {
    // The document has a RoleMap, a language, alternative text and an MCID kid, so that any
    // structure field the full inspection filled would show.
    const std::string bytes =
        document("/MarkInfo << /Marked true >> /StructTreeRoot 4 0 R",
                 {{4, "<< /Type /StructTreeRoot /RoleMap << /P /Span /X /Y >> /K [5 0 R] >>"},
                  {5, "<< /S /LI /Lang (1) /Alt (x) /K 0 /Pg 3 0 R >>"}});
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    ASSERT_TRUE(loaded.has_value());
    // This goes through the whole document inspection under PDF/A-1b, not inspect_structure_tree
    // directly.
    auto summary = document_features::inspect(
        *loaded, {}, SafetyLimits{}, FeatureDemand::for_profile(ValidationProfile::PdfA1b));
    ASSERT_TRUE(summary.has_value());
    // The expected summary sets only the catalog and MarkInfo facts, so every element list
    // compared against it is empty.
    DocumentFeatureSummary expected;
    expected.catalog_id = PdfObjectId{1, 0};
    expected.mark_info_is_dictionary = true;
    expected.marked = true;
    EXPECT_FALSE(summary->struct_tree_root_present);
    EXPECT_FALSE(summary->struct_tree_root_object_id.has_value());
    EXPECT_EQ(element_findings(*summary), element_findings(expected));
    EXPECT_TRUE(summary->tagged_text_language.empty());
    EXPECT_FALSE(summary->struct_tree_role_map_has_standard_remap);
}

// ------------------------------------------------------------------- bounds and cycles

bool is_reference_depth(const Walked& walked) {
    // True only for a walk that stopped with a ReferenceDepth error. A success or any other error
    // gives false.
    return !walked.result && walked.result.error().is<PdfError::ReferenceDepth>();
}

// A cycle in /K ends the whole walk with a ReferenceDepth error rather than producing a finding.
TEST(StructureTree, CyclesInTheTreeEndTheRun) {
    // Back to an element on the path, and back to the root.
    EXPECT_TRUE(is_reference_depth(walk(tree("5 0 R", {{5, "<< /S /P /K 6 0 R >>"},
                                                          {6, "<< /S /Span /K [5 0 R] >>"}}))));
    EXPECT_TRUE(is_reference_depth(walk(tree("5 0 R", {{5, "<< /S /P /K 4 0 R >>"}}))));
    // /P is never followed, so a parent pointing down is no cycle.
    EXPECT_TRUE(walk(tree("5 0 R", {{5, "<< /S /P /P 5 0 R >>"}})).result.has_value());
}

// Element 7 is the kid of two Divs. It is judged once on each path, so the same LI finding appears
// twice, and the sharing is not treated as a cycle.
TEST(StructureTree, SharedElementIsWalkedOncePerPath) {
    const DocumentFeatureSummary s = summary_of(
        tree("5 0 R 6 0 R", {{5, "<< /S /Div /P 4 0 R /K 7 0 R >>"},
                             {6, "<< /S /Div /P 4 0 R /K 7 0 R >>"},
                             {7, "<< /S /LI /P 4 0 R >>"}}));
    EXPECT_EQ(lines(s.li_elements_not_contained_in_list),
              (Lines{"7 0: an LI structure element is not contained in an L structure element",
                     "7 0: an LI structure element is not contained in an L structure element"}));
}

// A chain of `count` elements, each the only kid of the one before, every one its own object.
std::string deep_tree(std::uint32_t count) {
    // The page tree is empty and the chain starts at object 10, the root's only kid. The last
    // element has no /K.
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(4, "<< /Type /StructTreeRoot /K 10 0 R >>")
        .trailer("/Root 1 0 R");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t number = 10 + i;
        std::string body = "<< /S /Div /P 4 0 R";
        // Each element except the last points at the next object number.
        if (i + 1 < count) body += " /K " + std::to_string(number + 1) + " 0 R";
        builder.object(number, body + " >>");
    }
    return builder.build();
}

TEST(StructureTree, DepthIsBoundedAndNeedsNoCallStack) {
    SafetyLimits limits;
    limits.max_reference_depth = 10;
    // Element n is met at depth n - 1: eleven elements fit a bound of 10, twelve do not.
    EXPECT_TRUE(walk(deep_tree(11), PDFUA_1, limits).result.has_value());
    const Walked too_deep = walk(deep_tree(12), PDFUA_1, limits);
    ASSERT_TRUE(is_reference_depth(too_deep));
    EXPECT_EQ(too_deep.result.error().get_if<PdfError::ReferenceDepth>()->limit, 10u);

    // With the bounds lifted, a tree far deeper than any call stack would take is walked.
    SafetyLimits lifted = limits;
    // With the depth bound at one million, the 200000-element chain must finish with success.
    lifted.max_reference_depth = 1000000;
    const Walked walked = walk(deep_tree(200000), PDFUA_1, lifted);
    ASSERT_TRUE(walked.result.has_value()) << walked.result.error().display();
}

// Fifty direct Span kids under the root, each with /P, make a flat tree.
TEST(StructureTree, WideTreesCountEveryKid) {
    std::string kids;
    for (int i = 0; i < 50; ++i) kids += "<< /S /Span /P 4 0 R >> ";
    SafetyLimits limits;
    // The root's array and its 50 kids are 51 values.
    limits.max_object_count = 51;
    EXPECT_TRUE(walk(tree(kids), PDFUA_1, limits).result.has_value());
    // One below the count, the walk fails with TooManyObjects. The error reports the count that
    // crossed the limit, 51, beside the limit of 50.
    limits.max_object_count = 50;
    const Walked walked = walk(tree(kids), PDFUA_1, limits);
    ASSERT_FALSE(walked.result.has_value());
    const auto* error = walked.result.error().get_if<PdfError::TooManyObjects>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->actual, 51u);
    EXPECT_EQ(error->limit, 50u);
}

TEST(StructureTree, SharedAttributeAndClassListsAreReadOnce) {
    // Two Form elements share a list of 40 classes, each class the same list of 40 attribute
    // dictionaries, none a role: 40 class items and 40 attribute items are read in all.
    std::string classes;
    std::string class_map;
    std::string attributes;
    // Each class name maps to object 6, the one shared attribute array, and none of its
    // dictionaries carries /Role.
    for (int i = 0; i < 40; ++i) {
        classes += "/c" + std::to_string(i) + " ";
        class_map += "/c" + std::to_string(i) + " 6 0 R ";
        attributes += "<< /O /Layout >> ";
    }
    const std::string bytes = document(
        "/StructTreeRoot 4 0 R",
        {{4, "<< /Type /StructTreeRoot /ClassMap << " + class_map +
                 " >> /K [<< /S /Form /P 4 0 R /C 7 0 R >> << /S /Form /P 4 0 R /C 7 0 R >>] >>"},
         {6, "[" + attributes + "]"},
         {7, "[" + classes + "]"}});
    SafetyLimits limits;
    // At 80 the walk fits and at 79 it fails, so the second Form's shared lists add nothing to the
    // count.
    limits.max_object_count = 80;
    const Walked fits = walk(bytes, PDFUA_1, limits);
    ASSERT_TRUE(fits.result.has_value()) << fits.result.error().display();
    // Both Forms are still judged, which gives two findings.
    EXPECT_EQ(fits.summary.form_elements_without_role_with_invalid_children.size(), 2u);
    limits.max_object_count = 79;
    const Walked over = walk(bytes, PDFUA_1, limits);
    ASSERT_FALSE(over.result.has_value());
    EXPECT_TRUE(over.result.error().is<PdfError::TooManyObjects>());
}

TEST(StructureTree, RoleAttributeThroughTheClassMap) {
    // The first Form's own attribute has no /Role. Its class list skips the unknown name and the
    // integer 6 and still reaches the role class, so it passes. The second Form's lone /none class
    // gives no role and is flagged.
    const std::string bytes = document(
        "/StructTreeRoot 4 0 R",
        {{4, "<< /Type /StructTreeRoot /ClassMap << /none << /O /Layout >> /role 5 0 R >> /K ["
             "<< /S /Form /P 4 0 R /A << /O /PrintField >> /C [/none /missing 6 /role] >> "
             "<< /S /Form /P 4 0 R /C /none >>] >>"},
         {5, "[<< /O /PrintField /Role /cb >>]"}});
    const DocumentFeatureSummary s = summary_of(bytes);
    EXPECT_EQ(lines(s.form_elements_without_role_with_invalid_children),
              (Lines{"-: a Form structure element without a /Role attribute does not have exactly "
                     "one OBJR child identifying a Widget annotation"}));
}

}  // namespace
}  // namespace karvel
