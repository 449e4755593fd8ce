// The graphics-state and transparency inspector over use records filled as the content executor
// fills them: ExtGStates, XObjects, rendering intents, page groups and the halftone sweep.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "karvel/content/graphics.hpp"
#include "karvel/document/object_resolution.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using content_support::XObjectUse;
using content_support::XObjectUseKind;
using Lines = std::vector<std::string>;
using Findings = std::vector<RuleFailure> GraphicsSummary::*;

// Each list's name paired with its member pointer, in GraphicsSummary field order; lines() walks
// this table, so output groups by list in this order, not by the order findings were found.
const std::pair<const char*, Findings> LISTS[] = {
    {"transfer_functions", &GraphicsSummary::transfer_functions},
    {"transfer_functions_2", &GraphicsSummary::transfer_functions_2},
    {"rendering_intents", &GraphicsSummary::rendering_intents},
    {"extgstate_soft_masks", &GraphicsSummary::extgstate_soft_masks},
    {"xobject_soft_masks", &GraphicsSummary::xobject_soft_masks},
    {"transparency_groups", &GraphicsSummary::transparency_groups},
    {"transparency_groups_missing_cs", &GraphicsSummary::transparency_groups_missing_cs},
    {"pages_with_transparency_missing_cs",
     &GraphicsSummary::pages_with_transparency_missing_cs},
    {"blend_modes", &GraphicsSummary::blend_modes},
    {"blend_modes_pdfa2", &GraphicsSummary::blend_modes_pdfa2},
    {"stroke_alpha", &GraphicsSummary::stroke_alpha},
    {"fill_alpha", &GraphicsSummary::fill_alpha},
    {"extgstate_htp", &GraphicsSummary::extgstate_htp},
    {"halftone_types", &GraphicsSummary::halftone_types},
    {"halftone_names", &GraphicsSummary::halftone_names},
    {"halftone_transfer_functions", &GraphicsSummary::halftone_transfer_functions},
};

// Every finding as "list id: description", lists in field order.
Lines lines(const GraphicsSummary& summary) {
    // Example line: "transfer_functions 5 0: used ExtGState dictionary contains /TR".
    Lines out;
    for (const auto& [name, list] : LISTS) {
        for (const RuleFailure& f : summary.*list) {
            // An id prints as "number generation"; a finding without one prints "-", as for direct
            // ExtGStates and content-stream intents.
            const std::string id = f.object_id ? std::to_string(f.object_id->object_number) + " " +
                                                     std::to_string(f.object_id->generation)
                                               : "-";
            out.push_back(std::string(name) + " " + id + ": " + f.description);
        }
    }
    return out;
}

// Catalog 1, pages 2, page 3 with `page` entries, and `objects`; the records start empty.
struct Fixture {
    // `objects` written as they are; a body with " stream " splits into a stream's dictionary
    // entries and data.
    explicit Fixture(const std::map<std::uint32_t, std::string>& objects,
                     const std::string& page = "") {
        test::PdfBuilder builder;
        // Object 3 is the only page; `page` is spliced into its dictionary, so page-level entries
        // such as /Group can be tested.
        builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R " + page + " >>")
            .trailer("/Root 1 0 R");
        for (const auto& [number, body] : objects) {
            // " stream " is eight characters, so "/Subtype /Image stream x" splits into the
            // dictionary entries "/Subtype /Image" and the data "x"; a body without it, such as "7
            // 0 R" or "/Compatible", is written as a plain object.
            const std::size_t split = body.find(" stream ");
            if (split == std::string::npos) {
                builder.object(number, body);
            } else {
                builder.stream(number, body.substr(0, split), body.substr(split + 8));
            }
        }
        auto loaded = pdf::ParsedDocument::load_from_memory(builder.build(), {});
        // A constructor cannot use ASSERT, so a load failure is only recorded and the document
        // stays default-constructed; later lookups then fail through object().
        EXPECT_TRUE(loaded.has_value());
        if (loaded) document = std::move(loaded).value();
    }

    const pdf::PdfObject& object(std::uint32_t number) const {
        // When the number is missing, a static null object is returned so callers still get a
        // reference; the EXPECT above has already failed the test with the number.
        static const pdf::PdfObject null;
        const pdf::PdfObject* found = document.object({number, 0});
        EXPECT_NE(found, nullptr) << number;
        return found ? *found : null;
    }

    // Mimics the content executor applying a graphics state by indirect key; each call pushes
    // again, even for a key already pushed.
    void apply_extgstate(std::uint32_t number) {
        const pdf::PdfDictionary* dictionary = object(number).as_dictionary();
        // ASSERT returns only from this void helper, so the calling test carries on with the
        // failure recorded.
        ASSERT_NE(dictionary, nullptr);
        content.extgstates.push_back({ResourceKey::indirect({number, 0}), *dictionary});
    }

    void reach(std::uint32_t number, XObjectUseKind kind) {
        const ResourceKey key = ResourceKey::indirect({number, 0});
        // try_emplace keeps the first entry for a repeated key, and record(kind) then adds the
        // route to that one use; this is why reaching object 10 twice yields one set of findings.
        auto [use, added] = content.xobjects.try_emplace(key, XObjectUse{key, object(number)});
        use->second.record(kind);
    }

    Result<GraphicsSummary, PdfError> inspect() const {
        // Only page 3 is passed to the inspector, as an indirect page entry.
        const PageEntry pages[] = {PageEntry::indirect({3, 0})};
        return graphics::inspect(document, content, pages, SafetyLimits{});
    }

    Lines findings() const {
        const auto summary = inspect();
        EXPECT_TRUE(summary.has_value());
        // A failed inspection turns into the single line "error", so the comparison with the
        // expected lines fails visibly.
        return summary ? lines(*summary) : Lines{"error"};
    }

    pdf::ParsedDocument document;
    ContentExecutionSummary content;
};

struct ExtGStateCase {
    const char* name;
    std::string state;
    Lines expected;
    std::map<std::uint32_t, std::string> more = {};
};

TEST(GraphicsInspector, JudgesAnAppliedExtGState) {
    // Each case's state becomes object 5 and `more` adds referenced objects; the expectations show
    // an array /BM, a /BM that resolves to /Compatible, an alpha of 0.9999995, a non-numeric /ca
    // and /HT /Default all pass, a tiny alpha is printed in plain decimals, and a lossy name read
    // shows the UTF-8 replacement character where its #FF byte was.
    const ExtGStateCase cases[] = {
        {"Multiply", "<< /BM /Multiply >>",
         {"blend_modes 5 0: used ExtGState dictionary has /BM /Multiply outside PDF/A-1's "
          "allowed set"}},
        {"UnknownBlendMode", "<< /BM /Foo >>",
         {"blend_modes 5 0: used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set",
          "blend_modes_pdfa2 5 0: used ExtGState dictionary has unsupported blend mode /Foo"}},
        {"BlendModeArray", "<< /BM [/Multiply] /BM2 /Normal >>", {}},
        {"Compatible", "<< /BM 6 0 R >>", {}, {{6, "/Compatible"}}},
        {"Alphas", "<< /CA 0.5 /ca 0 >>",
         {"stroke_alpha 5 0: used ExtGState dictionary has stroke alpha 0.5 instead of 1",
          "fill_alpha 5 0: used ExtGState dictionary has fill alpha 0 instead of 1"}},
        {"OpaqueAlphas", "<< /CA 1 /ca 1.0 >>", {}},
        {"NearlyOne", "<< /CA 0.9999995 /ca /Foo >>", {}},
        {"SmallAlphaWithoutExponent", "<< /ca 0.0000001 >>",
         {"fill_alpha 5 0: used ExtGState dictionary has fill alpha 0.0000001 instead of 1"}},
        {"TransferFunctions", "<< /TR /Identity /TR2 /Default >>",
         {"transfer_functions 5 0: used ExtGState dictionary contains /TR"}},
        {"TransferFunction2Name", "<< /TR2 /Identity >>",
         {"transfer_functions_2 5 0: used ExtGState dictionary has /TR2 other than /Default"}},
        {"TransferFunction2Function", "<< /TR2 6 0 R >>",
         {"transfer_functions_2 5 0: used ExtGState dictionary has /TR2 other than /Default"},
         {{6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}},
        {"SoftMaskNone", "<< /SMask /None /TR null >>", {}},
        {"SoftMaskDictionary", "<< /SMask << /S /Luminosity >> >>",
         {"extgstate_soft_masks 5 0: used ExtGState dictionary has /SMask other than /None"}},
        {"RiDecidesOverIntent", "<< /RI /Perceptual /Intent /Foo >>", {}},
        {"IntentAlone", "<< /Intent /Foo >>",
         {"rendering_intents 5 0: used ExtGState uses rendering intent /Foo"}},
        {"NameReadLossily", "<< /RI /A#FFB >>",
         {"rendering_intents 5 0: used ExtGState uses rendering intent /A\xEF\xBF\xBD" "B"}},
        {"Type5Halftone",
         "<< /HT << /HalftoneType 5 /Cyan << /HalftoneType 1 /TransferFunction /Identity >> "
         "/Spot1 6 0 R /Default << /HalftoneType 1 >> >> >>",
         {"halftone_transfer_functions 5 0: a /Cyan halftone has an invalid /TransferFunction "
          "entry",
          "halftone_transfer_functions 5 0: a /Spot1 halftone has an invalid /TransferFunction "
          "entry"},
         {{6, "<< /HalftoneType 1 >>"}}},
        {"RootHalftone",
         "<< /HT 6 0 R >>",
         {"halftone_types 5 0: a halftone dictionary has /HalftoneType 6 instead of 1 or 5",
          "halftone_names 5 0: a halftone dictionary contains /HalftoneName",
          "halftone_transfer_functions 5 0: a root halftone has an invalid /TransferFunction "
          "entry"},
         {{6, "/Type /Halftone /HalftoneType 6 /HalftoneName (x) /TransferFunction /Identity "
              "stream xx"}}},
        {"DefaultHalftone", "<< /HT /Default >>", {}},
        // Used and swept: both texts.
        {"Htp", "<< /HTP [1 2] >>",
         {"extgstate_htp 5 0: a used ExtGState dictionary contains /HTP",
          "extgstate_htp 5 0: an ExtGState dictionary contains /HTP"}},
    };
    for (const ExtGStateCase& c : cases) {
        std::map<std::uint32_t, std::string> objects = c.more;
        // This assignment overrides any object 5 in `more`, so the state under test always holds
        // that number.
        objects[5] = c.state;
        Fixture fixture(objects);
        fixture.apply_extgstate(5);
        EXPECT_EQ(fixture.findings(), c.expected) << c.name;
    }
}

TEST(GraphicsInspector, JudgesEachExtGStateKeyOnce) {
    Fixture fixture({{5, "<< /TR /Identity >>"}, {6, "<< /TR /Identity >>"}});
    // Object 5 is pushed three times and 6 once, yet one finding per key is expected, listed 5
    // then 6.
    for (std::uint32_t number : {5, 5, 6, 5}) fixture.apply_extgstate(number);
    EXPECT_EQ(fixture.findings(),
              (Lines{"transfer_functions 5 0: used ExtGState dictionary contains /TR",
                     "transfer_functions 6 0: used ExtGState dictionary contains /TR"}));

    // A direct ExtGState has no object id.
    Fixture direct({{5, "<< /TR /Identity >>"}});
    // A direct key gives its finding no object id, which prints as "-".
    direct.content.extgstates.push_back(
        {ResourceKey::direct("page 1/ExtGState"), *direct.object(5).as_dictionary()});
    EXPECT_EQ(direct.findings(), Lines{"transfer_functions -: used ExtGState dictionary contains /TR"});
}

TEST(GraphicsInspector, JudgesXObjectsByRoute) {
    const std::string group = "/Group << /S /Transparency >>";
    Fixture fixture({
        {10, "/Subtype /Image /SMask /None /Intent /Foo stream x"},
        {11, "/Subtype /Form " + group + " stream x"},
        {12, "/Subtype /Form " + group + " stream x"},
        {13, "/Subtype /Image /Intent /Foo stream x"},
        {14, "/Subtype /Form /Group 15 0 R stream x"},
        {15, "/S /Transparency stream x"},
    });
    // Object 10 is reached twice by painting and is still expected once per finding; its /SMask
    // /None is expected to be reported as an XObject soft mask.
    fixture.reach(10, XObjectUseKind::Painted);
    fixture.reach(10, XObjectUseKind::Painted);
    fixture.reach(11, XObjectUseKind::Painted);
    // A form reached only as an appearance is still expected to report its transparency group.
    fixture.reach(12, XObjectUseKind::Appearance);
    // A mask is no ordinary image: its intent is not judged.
    fixture.reach(13, XObjectUseKind::ExplicitMask);
    // A group that is a stream does not count.
    fixture.reach(14, XObjectUseKind::Painted);
    // Objects 13 and 14 are expected to produce no lines at all.
    EXPECT_EQ(fixture.findings(),
              (Lines{"rendering_intents 10 0: invoked image uses rendering intent /Foo",
                     "xobject_soft_masks 10 0: invoked XObject dictionary contains /SMask",
                     "transparency_groups 11 0: invoked Form contains a transparency group",
                     "transparency_groups 12 0: invoked Form contains a transparency group"}));
}

TEST(GraphicsInspector, PageTransparencyNeedsABlendingColourSpace) {
    struct Case {
        const char* name;
        std::string page;
        bool transparency_used;
        Lines expected;
    };
    // The GroupUnused case expects the page group to be reported even when the page has no
    // transparency use.
    const Case cases[] = {
        {"UsedWithoutCs", "/Group << /S /Transparency >>", true,
         {"transparency_groups 3 0: page contains a transparency group",
          "pages_with_transparency_missing_cs 3 0: page contains transparency without a /Group "
          "/CS blending colour space"}},
        {"UsedWithCs", "/Group << /S /Transparency /CS /DeviceRGB >>", true,
         {"transparency_groups 3 0: page contains a transparency group"}},
        {"UsedWithoutGroup", "", true,
         {"pages_with_transparency_missing_cs 3 0: page contains transparency without a /Group "
          "/CS blending colour space"}},
        {"GroupUnused", "/Group << /S /Transparency >>", false,
         {"transparency_groups 3 0: page contains a transparency group"}},
    };
    for (const Case& c : cases) {
        Fixture fixture({}, c.page);
        // pages_with_transparency holds page numbers counted from 1, so 1 marks page object 3.
        if (c.transparency_used) fixture.content.pages_with_transparency.insert(1);
        EXPECT_EQ(fixture.findings(), c.expected) << c.name;
    }
}

TEST(GraphicsInspector, SweepsDictionaryObjectsAndReportsContentIntents) {
    // Only object 5 is expected to give both halftone findings; the stream 6 gives none, 7 only
    // its name, and 8's /HalftoneType 6.0 gives none.
    Fixture fixture({
        {5, "<< /HalftoneType 6 /HalftoneName (x) >>"},
        {6, "/HalftoneType 6 /HalftoneName (x) stream x"},
        {7, "<< /HalftoneType 1 /HalftoneName (y) >>"},
        {8, "<< /HalftoneType 6.0 >>"},
    });
    // Given as page 2 then page 1, the intents are expected back as page 1 then page 2, with no
    // object id.
    fixture.content.invalid_rendering_intents = {{"Zed", "page 2"}, {"Foo", "page 1"}};
    EXPECT_EQ(fixture.findings(),
              (Lines{"rendering_intents -: content in page 1 uses rendering intent /Foo",
                     "rendering_intents -: content in page 2 uses rendering intent /Zed",
                     "halftone_types 5 0: a halftone dictionary has /HalftoneType 6 instead of 1 "
                     "or 5",
                     "halftone_names 5 0: a halftone dictionary contains /HalftoneName",
                     "halftone_names 7 0: a halftone dictionary contains /HalftoneName"}));
}

TEST(GraphicsInspector, ReferenceCycleEndsTheInspection) {
    // Objects 6 and 7 refer to each other, so resolving /TR2 never reaches a value.
    Fixture fixture({{5, "<< /TR2 6 0 R >>"}, {6, "7 0 R"}, {7, "6 0 R"}});
    fixture.apply_extgstate(5);
    const auto summary = fixture.inspect();
    // The cycle is expected to end the whole inspection with a ReferenceDepth error, not a summary
    // with a finding.
    ASSERT_FALSE(summary.has_value());
    EXPECT_TRUE(summary.error().is<PdfError::ReferenceDepth>());
}

TEST(GraphicsInspector, StandardRenderingIntents) {
    for (const char* intent :
         {"Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"}) {
        EXPECT_TRUE(graphics::is_standard_rendering_intent(intent)) << intent;
    }
    // The check is case-sensitive, and the empty string is not a standard intent.
    EXPECT_FALSE(graphics::is_standard_rendering_intent("perceptual"));
    EXPECT_FALSE(graphics::is_standard_rendering_intent(""));
}

}  // namespace
}  // namespace karvel
