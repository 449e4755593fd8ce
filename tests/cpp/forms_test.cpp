// The form inspector: the AcroForm pass (NeedAppearances, dynamic XFA, tooltip languages), the
// field-tree walk it shares with the action inspector, and the Widget pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "karvel/document/page_tree.hpp"
#include "karvel/document/parent_tree.hpp"
#include "karvel/interactive/forms.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"
#include "rule_checks.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;
using Objects = std::map<std::uint32_t, std::string>;

// Catalog 1 naming `acro_form` and structure tree 20, whose parent tree 21 maps key 0 to a Form
// element with /Alt, key 1 to a Form element with /Lang and no /Alt, key 2 to a P element with
// /Alt; page 3 lists Widget 10; AcroForm 5 holds `form`; appearance stream 11.
PdfBuilder document(const std::string& widget, const std::string& form = "/Fields []",
                    const Objects& objects = {}, const std::string& acro_form = "/AcroForm 5 0 R") {
    // The fixed objects follow the layout described above; object 4 and others are left free for
    // the extra objects.
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R " + acro_form + " >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [10 0 R] >>")
        .object(5, "<< " + form + " >>")
        .object(10, "<< /Type /Annot /Subtype /Widget " + widget + " >>")
        .stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "")
        .object(20, "<< /Type /StructTreeRoot /ParentTree 21 0 R /RoleMap << /Field /Form >> >>")
        .object(21, "<< /Nums [0 22 0 R 1 23 0 R 2 24 0 R] >>")
        .object(22, "<< /Type /StructElem /S /Field /Alt (a field) >>")
        .object(23, "<< /Type /StructElem /S /Form /Lang (en) >>")
        .object(24, "<< /Type /StructElem /S /P /Alt (text) >>")
        .trailer("/Root 1 0 R");
    // Extra objects are added after the fixed ones.
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

// A printable Widget that passes every check: appearance, tooltip, tagged as a Form with /Alt.
const std::string SOUND = "/F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >> /StructParent 0 /TU (t) ";
// Shown, with an appearance, tagged as a Form without /Alt: only the tooltip decides.
const std::string TOOLTIP_DECIDES = "/F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >> /StructParent 1 ";

using Inspected = test::LoadedPages;

Inspected load(const PdfBuilder& builder) { return test::load_with_pages(builder); }

// Loads the document with its pages and inspects it with a fresh, empty ParentTree each time.
Result<FormSummary, PdfError> inspect(const PdfBuilder& builder, const SafetyLimits& limits = {},
                                      InspectionNeed need = InspectionNeed::Required) {
    const Inspected in = load(builder);
    ParentTree parent_tree;
    return forms::inspect(in.document, in.pages, limits, need, parent_tree);
}

// Every finding as "list: object: description", lists in field order.
Lines lines(const FormSummary& s) {
    // The order of this table is the order of the lines, so expected lines follow it.
    static const test::NamedLists<FormSummary> FIELDS = {
        {"invalid_need_appearances", &FormSummary::invalid_need_appearances},
        {"widgets_without_appearances", &FormSummary::widgets_without_appearances},
        {"widgets_missing_tu_or_alt", &FormSummary::widgets_missing_tu_or_alt},
        {"widgets_not_nested_in_form", &FormSummary::widgets_not_nested_in_form},
        {"tu_language_failures", &FormSummary::tu_language_failures},
        {"dynamic_xfa_forms", &FormSummary::dynamic_xfa_forms},
    };
    return test::finding_lines(s, FIELDS);
}

std::string widget_line(const std::string& list, const std::string& detail) {
    // Every widget finding is for object 10, annotation 0 on page 1.
    return list + ": 10 0: Widget annotation 0 on page 1 " + detail;
}

const std::string NO_AP =
    widget_line("widgets_without_appearances", "has no appearance dictionary");
const std::string NO_TU = widget_line(
    "widgets_missing_tu_or_alt",
    "has neither a non-empty inherited /TU entry nor a non-empty /Alt entry in its enclosing "
    "structure element");
const std::string NO_FORM_TAG =
    widget_line("widgets_not_nested_in_form", "is not nested within a Form structure element");
const std::string NEED_APPEARANCES =
    "invalid_need_appearances: 5 0: the catalog AcroForm has /NeedAppearances true or a "
    "non-boolean value";
const std::string DYNAMIC = "dynamic_xfa_forms: 5 0: the catalog AcroForm contains dynamic XFA";

std::string xfa_packet(const std::string& render) {
    // Wraps the render value in config/present/pdf, where the dynamicRender setting is looked for.
    return "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><config><present><pdf>" + render +
           "</pdf></present></config></xdp:xdp>";
}
const std::string REQUIRED = xfa_packet("<dynamicRender>required</dynamicRender>");
const std::string STATIC = xfa_packet("<dynamicRender>forbidden</dynamicRender>");

std::string stream_object(const std::string& data) {
    // An unfiltered stream whose /Length is the exact data size.
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One row: the widget's entries, the AcroForm body, the expected lines, extra objects, and the
// catalog's AcroForm entry.
struct FormCase {
    const char* name;
    std::string widget;
    std::string form;
    Lines expected;
    Objects objects = {};
    std::string acro_form = "/AcroForm 5 0 R";
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

const std::vector<FormCase>& form_cases() {
    // NeedAppearances is flagged when true or when it resolves to a non-boolean; false, null and
    // an unresolvable reference pass. XFA is dynamic only when dynamicRender holds exactly
    // "required", with any namespace prefix. A blank, a comment, a DOCTYPE, a non-UTF-8 byte, 129
    // levels of nesting or an undecodable stream leave it not dynamic. A config packet decides
    // alone; without a stream for it, every packet is searched.
    static const std::vector<FormCase> cases = {
        {"Sound", SOUND, "/Fields []", {}},
        {"NeedAppearancesTrue", SOUND, "/NeedAppearances true", {NEED_APPEARANCES}},
        {"NeedAppearancesAsName", SOUND, "/NeedAppearances /true", {NEED_APPEARANCES}},
        {"NeedAppearancesAsInteger", SOUND, "/NeedAppearances 12 0 R", {NEED_APPEARANCES},
         {{12, "1"}}},
        {"NeedAppearancesFalse", SOUND, "/NeedAppearances false", {}},
        {"NeedAppearancesNull", SOUND, "/NeedAppearances null", {}},
        {"NeedAppearancesUnresolvable", SOUND, "/NeedAppearances 99 0 R", {}},
        {"DirectFormHasNoObjectId", SOUND, "",
         {"invalid_need_appearances: -: the catalog AcroForm has /NeedAppearances true or a "
          "non-boolean value"},
         {}, "/AcroForm << /NeedAppearances true >>"},
        {"XfaStream", SOUND, "/XFA 7 0 R", {DYNAMIC}, {{7, stream_object(REQUIRED)}}},
        {"XfaStaticStream", SOUND, "/XFA 7 0 R", {}, {{7, stream_object(STATIC)}}},
        {"XfaRequiredWithABlank", SOUND, "/XFA 7 0 R", {},
         {{7, stream_object(xfa_packet("<dynamicRender>required </dynamicRender>"))}}},
        {"XfaRequiredAfterAComment", SOUND, "/XFA 7 0 R", {},
         {{7, stream_object(xfa_packet("<dynamicRender><!--c-->required</dynamicRender>"))}}},
        {"XfaRequiredInAnyNamespace", SOUND, "/XFA 7 0 R", {DYNAMIC},
         {{7, stream_object(xfa_packet("<x:dynamicRender xmlns:x='urn:x'>required"
                                       "</x:dynamicRender>"))}}},
        // The DTD is refused before parsing: its entity never reaches the text.
        {"XfaWithDoctype", SOUND, "/XFA 7 0 R", {},
         {{7, stream_object("<!DOCTYPE x [<!ENTITY r 'required'>]>" +
                            xfa_packet("<dynamicRender>&r;</dynamicRender>"))}}},
        {"XfaNotUtf8", SOUND, "/XFA 7 0 R", {},
         {{7, stream_object(xfa_packet("<dynamicRender>required</dynamicRender>\xff"))}}},
        {"XfaTooDeep", SOUND, "/XFA 7 0 R", {},
         {{7, stream_object([] {
               // 129 nested elements around dynamicRender; the row expects no finding, so this
               // depth stops the search.
               std::string deep;
               for (int i = 0; i < 129; ++i) deep += "<a>";
               deep += "<dynamicRender>required</dynamicRender>";
               for (int i = 0; i < 129; ++i) deep += "</a>";
               return deep;
           }())}}},
        {"XfaUndecodable", SOUND, "/XFA 7 0 R", {},
         {{7, "<< /Filter /FlateDecode /Length 4 >>\nstream\nnope\nendstream"}}},
        // The config packet decides alone.
        {"XfaConfigDynamic", SOUND, "/XFA [(config) 7 0 R (template) 8 0 R]", {DYNAMIC},
         {{7, stream_object(REQUIRED)}, {8, stream_object(STATIC)}}},
        {"XfaConfigStaticTemplateDynamic", SOUND, "/XFA [(config) 7 0 R (template) 8 0 R]", {},
         {{7, stream_object(STATIC)}, {8, stream_object(REQUIRED)}}},
        // Without a config stream every packet is searched.
        {"XfaConfigNotAStream", SOUND, "/XFA [(config) (none) (template) 8 0 R]", {DYNAMIC},
         {{8, stream_object(REQUIRED)}}},
        {"XfaConfigAtAnOddIndexIsNoKey", SOUND, "/XFA [(preamble) (config) 7 0 R 8 0 R]", {},
         {{7, stream_object(REQUIRED)}, {8, stream_object(STATIC)}}},
        {"XfaStreamAtAnEvenIndexIsNoPacket", SOUND, "/XFA [7 0 R (x)]", {},
         {{7, stream_object(REQUIRED)}}},
        {"XfaConfigLastLeavesNoCandidate", SOUND, "/XFA [(template) 8 0 R (config)]", {DYNAMIC},
         {{8, stream_object(REQUIRED)}}},

        {"NoAppearance", "/F 4 /Rect [10 10 20 20] /StructParent 0 /TU (t)", "", {NO_AP}},
        {"AppearanceIsAStream", SOUND + "/AP 11 0 R", "", {NO_AP}},
        {"AppearanceUnresolvable", SOUND + "/AP 99 0 R", "", {NO_AP}},
        {"ZeroSizeNeedsNoAppearance", SOUND + "/AP null /Rect [10 10.0 10 10]", "", {}},
        {"ZeroWidthOnlyNeedsOne", SOUND + "/AP null /Rect [10 10 10 20]", "", {NO_AP}},
        {"RectWithAReferenceIsNotZeroSize", SOUND + "/AP null /Rect [10 10 12 0 R 10]", "",
         {NO_AP}, {{12, "10"}}},
        {"UntaggedWithoutTooltip", "/F 4 /Rect [10 10 20 20] /AP << /N 11 0 R >>", "",
         {NO_TU, NO_FORM_TAG}},
        // Hidden or outside the crop box: only the appearance counts.
        {"HiddenUntagged", "/F 6 /Rect [10 10 20 20]", "", {NO_AP}},
        {"OutsideTheCropBoxUntagged", "/F 4 /Rect [200 200 210 210]", "", {NO_AP}},
        {"AltOfAnotherTypeOfElement", TOOLTIP_DECIDES + "/StructParent 2", "", {NO_FORM_TAG}},
        {"TooltipOfTheFieldParent", TOOLTIP_DECIDES + "/Parent 12 0 R", "", {},
         {{12, "<< /FT /Tx /TU (name) >>"}}},
        {"TooltipHigherUp", TOOLTIP_DECIDES + "/Parent 12 0 R", "", {},
         {{12, "<< /FT /Tx /Parent 13 0 R >>"}, {13, "<< /TU (name) >>"}}},
        {"EmptyTooltipHidesOneHigherUp", TOOLTIP_DECIDES + "/Parent 12 0 R", "", {NO_TU},
         {{12, "<< /FT /Tx /TU () /Parent 13 0 R >>"}, {13, "<< /TU (name) >>"}}},
        // A widget below a field is not the field: its own /TU is not consulted.
        {"OwnTooltipBelowAFieldWithout", TOOLTIP_DECIDES + "/TU (own) /Parent 12 0 R", "",
         {NO_TU}, {{12, "<< /FT /Tx >>"}}},
        {"OwnTooltipBelowANonField", TOOLTIP_DECIDES + "/TU (own) /Parent 12 0 R", "", {},
         {{12, "<< /T (group) >>"}}},
        {"TooltipNotAString", TOOLTIP_DECIDES + "/TU /name", "", {NO_TU}},

        {"FieldTooltipWithoutLanguage", SOUND, "/Fields [12 0 R]",
         {"tu_language_failures: 12 0: AcroForm field 0 has /TU without an associated structure "
          "or catalog /Lang"},
         {{12, "<< /T (a) /TU (tip) >>"}}},
        {"FieldTooltipWithStructureLanguage", SOUND, "/Fields [12 0 R]", {},
         {{12, "<< /T (a) /TU (tip) /StructParent 1 >>"}}},
        {"FieldTooltipWithCatalogLanguageNamingNull", SOUND, "/Fields [12 0 R]", {},
         {{12, "<< /T (a) /TU (tip) >>"}, {13, "null"}},
         "/AcroForm 5 0 R /Lang 13 0 R"},
        {"DirectKidTooltip", SOUND, "/Fields [12 0 R]",
         {"tu_language_failures: -: AcroForm field 0 child 1 has /TU without an associated "
          "structure or catalog /Lang"},
         {{12, "<< /T (a) /Kids [13 0 R << /T (c) /TU (tip) >>] >>"}, {13, "<< /T (b) >>"}}},
    };
    return cases;
}

class FormInspection : public testing::TestWithParam<FormCase> {};

TEST_P(FormInspection, RecordsTheseFindings) {
    const FormCase& c = GetParam();
    // The inspection must succeed; findings are compared as text lines.
    const auto summary = inspect(document(c.widget, c.form, c.objects, c.acro_form));
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    EXPECT_EQ(lines(*summary), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, FormInspection, testing::ValuesIn(form_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormInspection, NotApplicableReadsNothing) {
    // The widget lacks an appearance and NeedAppearances is true, yet NotApplicable gives an empty
    // summary.
    const auto summary = inspect(document("/Rect [0 0 5 5]", "/NeedAppearances true"), {},
                                 InspectionNeed::NotApplicable);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(*summary, FormSummary{});
}

TEST(FormInspection, WidgetsAreCheckedWithoutACatalog) {
    // Without a catalog there is no structure tree either.
    PdfBuilder builder = document("/F 4 /Rect [10 10 20 20] /StructParent 1 /TU (t)",
                                  "/NeedAppearances true");
    // Object 1 is no longer a catalog, so the AcroForm's NeedAppearances is not flagged. The
    // widget still gets NO_AP and NO_FORM_TAG, and its own /TU settles the tooltip.
    builder.object(1, "<< /Type /NotACatalog /Pages 2 0 R /AcroForm 5 0 R >>");
    const auto summary = inspect(builder);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(lines(*summary), (Lines{NO_AP, NO_FORM_TAG}));
}

// Only the two limits the tests vary are set; the rest keep their defaults.
SafetyLimits with_limits(std::uint64_t reference_depth, std::uint64_t decoded_stream_size) {
    SafetyLimits limits;
    limits.max_reference_depth = reference_depth;
    limits.max_decoded_stream_size = decoded_stream_size;
    return limits;
}

TEST(FormInspection, LimitsEndTheInspection) {
    // A packet over the decode cap, even one the config packet would have made unneeded.
    const auto oversized =
        inspect(document(SOUND, "/XFA [(template) 7 0 R]", {{7, stream_object(REQUIRED)}}),
                with_limits(32, REQUIRED.size() - 1));
    // The limit reported in the error is the one configured, one byte below the packet size.
    ASSERT_FALSE(oversized.has_value());
    const auto* xfa = oversized.error().get_if<PdfError::XfaDecodeLimit>();
    ASSERT_NE(xfa, nullptr) << oversized.error().display();
    EXPECT_EQ(xfa->limit, REQUIRED.size() - 1);

    const auto parent_cycle =
        inspect(document(TOOLTIP_DECIDES + "/Parent 12 0 R", "/Fields []",
                         {{12, "<< /FT /Tx /Parent 13 0 R >>"}, {13, "<< /Parent 12 0 R >>"}}));
    ASSERT_FALSE(parent_cycle.has_value());
    EXPECT_TRUE(parent_cycle.error().is<PdfError::ReferenceDepth>());

    // Fields 12 to 16 nest five deep: depths 0 to 4.
    Objects chain;
    // Fields 12 to 15 each list the next as their only kid, ending at 16.
    for (std::uint32_t n = 12; n < 16; ++n) {
        chain[n] = "<< /T (f) /Kids [" + std::to_string(n + 1) + " 0 R] >>";
    }
    chain[16] = "<< /T (f) >>";
    // Depth 4 is reached and allowed with a limit of 4; a limit of 3 fails and reports 3.
    EXPECT_TRUE(inspect(document(SOUND, "/Fields [12 0 R]", chain), with_limits(4, 1 << 20)));
    const auto too_deep = inspect(document(SOUND, "/Fields [12 0 R]", chain),
                                  with_limits(3, 1 << 20));
    ASSERT_FALSE(too_deep.has_value());
    const auto* depth = too_deep.error().get_if<PdfError::ReferenceDepth>();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->limit, 3U);
}

TEST(FormInspection, SharedKidsOfDirectFieldsAreCountedNotWalkedForever) {
    // Every level lists two direct fields that share the next level's /Kids array: 2^n visits
    // at level n, though the file is small.
    Objects levels;
    // Each array from 12 to 39 holds two direct fields that share the next array as /Kids, so
    // visits double at each level.
    for (std::uint32_t n = 12; n < 40; ++n) {
        const std::string field = "<< /T (f) /Kids " + std::to_string(n + 1) + " 0 R >>";
        levels[n] = "[" + field + " " + field + "]";
    }
    levels[40] = "[]";
    SafetyLimits limits;
    // With 28 doubling levels the visits pass 10000 long before the end, so the walk stops with
    // TooManyObjects.
    limits.max_object_count = 10000;
    const auto fanned = inspect(document(SOUND, "/Fields 12 0 R", levels), limits);
    ASSERT_FALSE(fanned.has_value());
    const auto* count = fanned.error().get_if<PdfError::TooManyObjects>();
    ASSERT_NE(count, nullptr) << fanned.error().display();
    EXPECT_EQ(count->limit, 10000U);

    // Emptying level 16 cuts the walk to 2 + 4 + 8 + 16 = 30 elements, well under the limit.
    levels[16] = "[]";  // 2 + 4 + 8 + 16 elements
    EXPECT_TRUE(inspect(document(SOUND, "/Fields 12 0 R", levels), limits).has_value());
}

// Each visit as "context @depth id".
Lines walk(const PdfBuilder& builder) {
    const Inspected in = load(builder);
    const pdf::PdfObject* form = in.document.object({5, 0});
    EXPECT_TRUE(form != nullptr && form->is_dictionary());
    Lines out;
    const auto walked = for_each_form_field(
        in.document, form->dictionary_value(), SafetyLimits{},
        [&](const FormField& field) -> Result<void, PdfError> {
            // Direct fields have no object id and print "-".
            out.push_back(field.context + " @" + std::to_string(field.depth) + " " +
                          (field.object_id ? std::to_string(field.object_id->object_number)
                                           : "-"));
            return {};
        });
    EXPECT_TRUE(walked.has_value());
    return out;
}

TEST(FormFieldWalk, DepthFirstFieldsOnlyEachIndirectFieldOnce) {
    // Field 12 is walked once at depth 0. Widget 13 has no /T, so neither it nor its kid 16 is
    // walked through it. Field 15 lists 12 again, which is skipped, and field 16 is walked as
    // child 2. The second 12 in the list and the unresolvable 99 add nothing, while the two equal
    // direct fields are both visited.
    const PdfBuilder builder = document(
        SOUND, "/Fields [12 0 R << /Kids [14 0 R] >> 12 0 R << /T (d) >> << /T (d) >> 99 0 R]",
        {
            // A field, a pure widget kid (no /T, whose kids are not walked), a field that
            // lists its ancestor again, a field kid.
            {12, "<< /T (a) /Kids [13 0 R 15 0 R 16 0 R] >>"},
            {13, "<< /Subtype /Widget /Kids [16 0 R] >>"},
            {15, "<< /T (b) /Kids [12 0 R] >>"},
            {16, "<< /T (c) >>"},
            {14, "<< /T (e) >>"},
        });
    EXPECT_EQ(walk(builder), (Lines{"AcroForm field 0 @0 12", "AcroForm field 0 child 1 @1 15",
                                    "AcroForm field 0 child 2 @1 16", "AcroForm field 1 @0 -",
                                    "AcroForm field 1 child 0 @1 14", "AcroForm field 3 @0 -",
                                    "AcroForm field 4 @0 -"}));
}

}  // namespace
}  // namespace karvel
