// One content stream run with its graphics state, stacks and resources: what each operator
// records.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/content/content_execution.hpp"
#include "karvel/document/object_resolution.hpp"
#include "loaded_input.hpp"
#include "pdf_builder.hpp"

namespace karvel::content_execution {
namespace {

// Page 3 with the content as stream 5; font 10, ExtGStates 11 (/op true /OPM 1) and 12 (/OP true
// /OPM 1, no /op), an ICCBased CMYK profile 13 and a DefaultCMYK-free resource dictionary.
std::string page_with(const std::string& content, const std::string& colour_spaces = "") {
    test::PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3,
                "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << "
                "/Font << /F1 10 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> "
                "/ExtGState << /G0 11 0 R /G1 12 0 R /T0 << /CA 0.5 >> >> "
                "/ColorSpace << /CS0 [/ICCBased 13 0 R] /P0 [/Pattern /DeviceRGB] " +
                    colour_spaces + " >> "
                "/Properties << /MC0 << /MCID 7 >> >> >> >>")
        .stream(5, "", content)
        .object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .object(11, "<< /Type /ExtGState /op true /OPM 1 >>")
        .object(12, "<< /Type /ExtGState /OP true /OPM 1 >>")
        .stream(13, "/N 4", "profile")
        .trailer("/Root 1 0 R");
    return builder.build();
}

// Outcome of one run. The summary is kept even when the run fails, so a test can still look at
// what was recorded before the error.
struct Executed {
    ContentExecutionSummary summary;
    // The error's text, and whether it is the reference-depth error.
    std::optional<std::string> error;
    bool reference_depth = false;
    // Size of the saved-state vector when the run stopped. Each q that has not been popped by a Q
    // adds one, as the reference-depth test shows with eight q operators leaving eight states.
    std::size_t saved_states = 0;
};

// Loads the page built by page_with and runs its /Contents against the page's own /Resources. The
// stream is labelled "page 1", and that label starts every finding description. pdfua turns on the
// tagged-content checks, inherited marks the resources as inherited from the page, and
// colour_spaces adds entries to /ColorSpace.
Executed execute_page(const std::string& content, SafetyLimits limits = {}, bool pdfua = false,
                      bool inherited = false, const std::string& colour_spaces = "") {
    const test::LoadedInput input = test::load_input(page_with(content, colour_spaces));
    // Object 3 is the page and is dereferenced without a check, so this relies on the layout
    // page_with always produces.
    const pdf::PdfDictionary* page = input.document.object({3, 0})->as_dictionary();
    content_support::DecodedStreamCache cache;
    const TaggedTextLanguage tagged;
    ContentExecutor executor(input.document, limits, cache, tagged);
    // Page number 1 is what pages_with_transparency records. The object id 3 0 is what text runs
    // report as page_object_id.
    executor.current_page = 1;
    executor.current_page_object_id = PdfObjectId{3, 0};
    const pdf::PdfDictionary* resources = page->get("Resources")->as_dictionary();
    // The same dictionary fills both resource slots. inherited and pdfua are passed through
    // unchanged from the caller.
    const ResourceContext context{resources, resources, inherited, pdfua, false};
    GraphicsState state;
    std::vector<GraphicsState> saved;
    MarkedContentStack marked;
    Executed result;
    const auto run = executor.execute_contents(*page->get("Contents"), context, state, saved,
                                               marked, "page 1", 0);
    // A failed run keeps only the error's display text and whether it is the reference-depth
    // alternative, so tests can print it and compare it.
    if (!run) {
        result.error = run.error().display();
        result.reference_depth = run.error().is<PdfError::ReferenceDepth>();
    }
    // Moved out after the run, whether or not it failed, so partial findings survive an error.
    result.summary = std::move(executor.summary);
    result.saved_states = saved.size();
    return result;
}

// Keeps the findings' descriptions in their order, so a test can compare the whole list with one
// expectation.
std::vector<std::string> descriptions(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> texts;
    for (const RuleFailure& finding : findings) texts.push_back(finding.description);
    return texts;
}

// Concatenates text times times; zero gives an empty string.
std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t n = 0; n < times; ++n) result += text;
    return result;
}

// One parameterised case: a content stream, whether to run it with pdfua checks on, and a check
// applied to the resulting summary.
struct OperatorCase {
    const char* name;
    std::string content;
    bool pdfua;
    std::function<void(const ContentExecutionSummary&)> check;
};

// gtest prints a parameter with this, so a failure shows the case name instead of the whole
// struct, which can hold a 40000-byte content string.
void PrintTo(const OperatorCase& c, std::ostream* out) { *out << c.name; }

using Texts = std::vector<std::string>;

// Built once as a function-local static, so the parameter generator and every test instance read
// the same vector.
const std::vector<OperatorCase>& operator_cases() {
    static const std::vector<OperatorCase> cases = {
        {"InlineImageWithLzw", "q BI /W 1 /H 1 /F /LZW ID x EI Q", false,
         [](const auto& s) {
             // One inline image with an /LZW filter sets both the LZW context and the
             // invalid-filter context to the same label; the q and Q around it do not change that
             // label.
             EXPECT_EQ(s.inline_image_lzw_context, "page 1/inline image");
             EXPECT_EQ(s.inline_image_invalid_filter_context, "page 1/inline image");
         }},
        {"OddHexString", "/F1 1 Tf <abc> Tj", false,
         [](const auto& s) { EXPECT_TRUE(s.has_odd_hex_string); }},
        {"IntegerOutOfRange", "2147483648 w 2147483647 w", false,
         [](const auto& s) {
             // 2147483648 is one above 2147483647, and 2147483647 itself is accepted, so only the
             // first w yields a finding. The finding carries content stream 5's id, not the page's
             // id.
             ASSERT_EQ(s.out_of_range_integers.size(), 1u);
             EXPECT_EQ(s.out_of_range_integers[0].description,
                       "page 1/w contains integer value 2147483648 outside the PDF/A range");
             EXPECT_EQ(s.out_of_range_integers[0].object_id, (PdfObjectId{5, 0}));
         }},
        {"RealOutOfRangeInsideAnArray", "[40000.5 1] 0 d", false,
         [](const auto& s) {
             // Numbers are checked inside array operands too. The real 40000.5 inside the dash
             // array is reported under the d operator, and the integer 1 is not reported.
             EXPECT_EQ(descriptions(s.out_of_range_reals),
                       Texts{"page 1/d contains real value 40000.5 outside the PDF/A-1 range"});
         }},
        {"LongStringOperand", "/F1 1 Tf (" + std::string(40000, 'a') + ") Tj", false,
         [](const auto& s) {
             // The 40000-byte literal produces nothing in overlong_strings. In the PDF/A-2 list it
             // produces two findings: one for a literal over 32767 bytes, and one for the Tj that
             // shows it, with its byte count.
             EXPECT_TRUE(s.overlong_strings.empty());
             EXPECT_EQ(descriptions(s.overlong_strings_pdfa_2),
                       (Texts{"page 1 contains a literal string longer than 32767 bytes",
                              "page 1/Tj contains a string of 40000 bytes"}));
         }},
        {"InlineImageColourAndIntent", "BI /CS /G /Intent /Foo ID x EI BI /CS /G ID y EI", false,
         [](const auto& s) {
             // Both inline images select /G in the same context, so one colour-space record
             // results. The /Foo intent is recorded under plain "page 1", without the inline-image
             // suffix.
             ASSERT_EQ(s.selected_color_spaces.size(), 1u);
             EXPECT_EQ(s.selected_color_spaces[0].context, "page 1/inline image");
             EXPECT_EQ(s.invalid_rendering_intents,
                       (std::map<std::string, std::string>{{"Foo", "page 1"}}));
         }},
        {"NestingDepth29And30", repeated("q ", 30), false,
         [](const auto& s) {
             // Thirty q operators reach depths 1 through 30, and only depths 29 and 30 are
             // reported, each once.
             EXPECT_EQ(descriptions(s.excessive_graphics_state_nesting),
                       (Texts{"page 1 reaches graphics-state nesting depth 29",
                              "page 1 reaches graphics-state nesting depth 30"}));
         }},
        {"EmptyStringShowsNoFont", "/F1 12 Tf () Tj", false,
         [](const auto& s) {
             // An empty string records no font. Showing it with no colour selected still counts as
             // using default gray.
             EXPECT_TRUE(s.fonts.empty());
             EXPECT_TRUE(s.uses_default_gray);
         }},
        {"FontRecordedOnce", "/F1 12 Tf (a) Tj [(b) 5 (c)] TJ /F2 9 Tf (d) Tj", false,
         [](const auto& s) {
             // Fonts are listed in first-use order. The bytes of the Tj and the TJ strings
             // accumulate as "abc", and the kerning number 5 adds nothing. There are two runs, one
             // per show operator rather than one per string. The direct font /F2 is keyed by its
             // resource path instead of an object id.
             ASSERT_EQ(s.fonts.size(), 2u);
             EXPECT_EQ(s.fonts[0].description, "font object 10 0");
             EXPECT_EQ(s.fonts[0].key, ResourceKey::indirect({10, 0}));
             EXPECT_EQ(std::string(s.fonts[0].shown_bytes.begin(), s.fonts[0].shown_bytes.end()),
                       "abc");
             EXPECT_EQ(s.fonts[0].text_runs.size(), 2u);
             EXPECT_EQ(s.fonts[1].description, "direct font /F2 in page 1");
             EXPECT_EQ(s.fonts[1].key, ResourceKey::direct("page 1/Font"));
         }},
        // Visible once any show is: the invisible first show does not hide the font.
        {"VisibleAfterInvisibleShow", "3 Tr /F1 12 Tf (a) Tj 0 Tr (b) Tj", false,
         [](const auto& s) {
             // After a visible show the recorded mode becomes 0. Only the visible show's "b" is
             // kept as shown bytes, but both shows count as runs.
             ASSERT_EQ(s.fonts.size(), 1u);
             EXPECT_EQ(s.fonts[0].rendering_mode, 0);
             EXPECT_EQ(std::string(s.fonts[0].shown_bytes.begin(), s.fonts[0].shown_bytes.end()),
                       "b");
             EXPECT_EQ(s.fonts[0].text_runs.size(), 2u);
         }},
        {"OnlyInvisible", "3 Tr /F1 12 Tf (a) Tj (b) Tj", false,
         [](const auto& s) {
             // With every show invisible, mode 3 stays, no bytes are kept, and both runs are still
             // counted.
             ASSERT_EQ(s.fonts.size(), 1u);
             EXPECT_EQ(s.fonts[0].rendering_mode, 3);
             EXPECT_TRUE(s.fonts[0].shown_bytes.empty());
             EXPECT_EQ(s.fonts[0].text_runs.size(), 2u);
         }},
        {"TfWithANumberClearsTheFont", "/F1 12 Tf 1 12 Tf (a) Tj /F9 1 Tf (b) Tj", false,
         [](const auto& s) { EXPECT_TRUE(s.fonts.empty()); }},
        {"IccCmykFillWithOverprint", "/CS0 cs /G0 gs 0 0 0 1 sc 0 0 1 1 re f", false,
         [](const auto& s) {
             // CS0 is the four-component ICC profile 13 and G0 sets /op true with /OPM 1, so the
             // single fill gives exactly one finding.
             EXPECT_EQ(descriptions(s.icc_cmyk_overprint),
                       Texts{"page 1 paints ICCBased CMYK with overprint mode 1 and enabled "
                             "overprinting"});
         }},
        // k selects DeviceCMYK: its overprint is allowed.
        {"DeviceCmykAfterIccCmyk", "/CS0 cs /G0 gs 0 0 0 1 k f", false,
         [](const auto& s) { EXPECT_TRUE(s.icc_cmyk_overprint.empty()); }},
        // Without /op, the nonstroking overprint follows /OP.
        {"OpFollowsOP", "/CS0 cs /G1 gs f", false,
         [](const auto& s) { EXPECT_EQ(s.icc_cmyk_overprint.size(), 1u); }},
        {"OneExtGStateUsePerKey", repeated("/G0 gs /T0 gs ", 50), false,
         [](const auto& s) {
             // Fifty uses of each state give two records: the indirect 11 0 and the direct /T0,
             // keyed by resource path. The /CA 0.5 in /T0 puts page 1 in pages_with_transparency.
             ASSERT_EQ(s.extgstates.size(), 2u);
             EXPECT_EQ(s.extgstates[0].key, ResourceKey::indirect({11, 0}));
             EXPECT_EQ(s.extgstates[1].key, ResourceKey::direct("page 1/ExtGState"));
             EXPECT_EQ(s.pages_with_transparency, (std::set<std::uint32_t>{1}));
         }},
        {"OneColourRecordPerSpaceAndContext", repeated("/CS0 cs /CS0 CS 1 g 0 G ", 40), false,
         [](const auto& s) {
             // The 160 colour operations collapse to three records, because records are kept once
             // per space and context. Gray is selected explicitly, so default gray is not
             // reported.
             EXPECT_EQ(s.selected_color_spaces.size(), 3u);
             EXPECT_FALSE(s.uses_default_gray);
         }},
        // The operand's own storage is gone once its operation has run.
        {"NameNoResourceDefinesIsRecordedAsWritten", "/Nowhere cs /Pattern CS", false,
         [](const auto& s) {
             // Names that no resource defines are still recorded exactly as written. The CS
             // selection's context carries the operator, as "page 1/CS".
             ASSERT_EQ(s.selected_color_spaces.size(), 2u);
             EXPECT_EQ(s.selected_color_spaces[0].value.as_name(),
                       std::optional<std::string_view>("Nowhere"));
             EXPECT_EQ(s.selected_color_spaces[1].value.as_name(),
                       std::optional<std::string_view>("Pattern"));
             EXPECT_EQ(s.selected_color_spaces[1].context, "page 1/CS");
         }},
        {"PaintWithoutColourUsesDefaultGray", "0 0 1 1 re S", false,
         [](const auto& s) { EXPECT_TRUE(s.uses_default_gray); }},
        {"FillAfterStrokeColourOnly", "/P0 CS 0 0 1 1 re S", false,
         [](const auto& s) { EXPECT_FALSE(s.uses_default_gray); }},
        {"UndefinedOperator", "zz BX yy EX zz", false,
         [](const auto& s) {
             // zz appears twice and yy once, inside BX/EX, and the map holds one entry per
             // operator name. This case expects yy to be reported despite the compatibility
             // section.
             EXPECT_EQ(s.undefined_operators,
                       (std::map<std::string, std::string>{{"yy", "page 1"}, {"zz", "page 1"}}));
         }},
        {"UnbalancedRecordsOnlyImages", "zz [ q ] ] BI /F /LZW ID x EI", false,
         [](const auto& s) {
             // With unbalanced array brackets the case expects zz not to be reported as undefined,
             // while the inline image's LZW filter still is.
             EXPECT_TRUE(s.undefined_operators.empty());
             EXPECT_EQ(s.inline_image_lzw_context, "page 1/inline image");
         }},
        // The parser rejects the brace: no operator of the stream runs.
        {"RejectedByTheParser", "zz 2147483648 w {", false,
         [](const auto& s) {
             // Nothing from the stream is recorded, not even the integer before the brace, and the
             // run still returns without an error.
             EXPECT_TRUE(s.undefined_operators.empty());
             EXPECT_TRUE(s.out_of_range_integers.empty());
         }},
        {"RenderingIntent", "/Foo ri /Foo ri /Perceptual ri", false,
         [](const auto& s) {
             // The invalid /Foo is recorded once, however often it is used, and /Perceptual is not
             // recorded.
             EXPECT_EQ(s.invalid_rendering_intents,
                       (std::map<std::string, std::string>{{"Foo", "page 1"}}));
         }},
        {"ArtifactInsideTaggedContent",
         "/P << /MCID 0 >> BDC /Artifact BMC EMC EMC /Artifact BMC EMC", false,
         [](const auto& s) {
             // Only the /Artifact nested inside the MCID sequence is reported. The second,
             // top-level /Artifact is not.
             EXPECT_EQ(descriptions(s.artifacts_inside_tagged_content),
                       Texts{"page 1 contains /Artifact marked content inside tagged content"});
         }},
        {"TaggedInsideArtifact", "/Artifact BMC /P /MC0 BDC EMC EMC", false,
         [](const auto& s) {
             // /MC0 is looked up in the page's /Properties, which gives MCID 7, so the inner
             // sequence counts as tagged content inside the artifact.
             EXPECT_EQ(descriptions(s.tagged_content_inside_artifacts),
                       Texts{"page 1 contains tagged content inside /Artifact marked content"});
         }},
        {"UntaggedTextAndPaths",
         "/Artifact BMC /F1 1 Tf (a) Tj EMC (b) Tj /P <</MCID 1>> BDC f EMC f EMC EMC", true,
         [](const auto& s) {
             // With pdfua on, text shown inside the artifact is accepted. The (b) Tj shown after
             // the first EMC is untagged, the fill inside MCID 1 is tagged, and the fill after its
             // EMC is untagged. The two unmatched trailing EMC operators cause no error. The two
             // language failures match the two text shows.
             EXPECT_EQ(descriptions(s.untagged_content),
                       (Texts{"page 1 contains text that is neither /Artifact nor tagged real content",
                              "page 1 contains path painting that is neither /Artifact nor tagged real content"}));
             EXPECT_EQ(descriptions(s.text_language_failures),
                       (Texts{"page 1 text has no local, inherited, or catalog /Lang",
                              "page 1 text has no local, inherited, or catalog /Lang"}));
         }},
        {"InnermostMcidAndActualText",
         "/P << /MCID 3 >> BDC /Span << /ActualText (x) >> BDC /F1 1 Tf (x) Tj EMC EMC (y) Tj",
         false,
         [](const auto& s) {
             // The first run takes MCID 3 from the enclosing /P and /ActualText from the inner
             // /Span. The (y) Tj after both EMC operators has neither.
             ASSERT_EQ(s.fonts.size(), 1u);
             const auto& runs = s.fonts[0].text_runs;
             ASSERT_EQ(runs.size(), 2u);
             EXPECT_EQ(runs[0].marked_content_id, 3);
             EXPECT_TRUE(runs[0].actual_text_present);
             EXPECT_EQ(runs[0].page_object_id, (PdfObjectId{3, 0}));
             EXPECT_EQ(runs[1].marked_content_id, std::nullopt);
             EXPECT_FALSE(runs[1].actual_text_present);
         }},
        {"SpanWithoutLanguage",
         "/Span << /ActualText (x) /Alt (y) >> BDC EMC "
         "/P << /Lang (en) >> BDC /Span << /ActualText (x) >> BDC EMC EMC",
         false,
         [](const auto& s) {
             // The first Span has /ActualText and /Alt with no /Lang anywhere, so it gives one
             // failure of each kind. The second Span inherits /Lang (en) from its /P and gives no
             // failure.
             EXPECT_EQ(descriptions(s.span_actual_text_language_failures),
                       Texts{"page 1 Span marked content /ActualText has no local, inherited, or "
                             "catalog /Lang"});
             EXPECT_EQ(s.span_alt_text_language_failures.size(), 1u);
         }},
        {"EmcAndQWithoutOpeners", "EMC Q Q EMC", false,
         [](const auto& s) { EXPECT_TRUE(s.undefined_operators.empty()); }},
        {"GlyphWidthOperatorsAreKnown", "0 0 d0 0 0 0 0 1 1 d1", false,
         [](const auto& s) { EXPECT_TRUE(s.undefined_operators.empty()); }},
    };
    return cases;
}

class ContentOperators : public testing::TestWithParam<OperatorCase> {};

// Each case runs under default limits and must finish without an error before its check runs.
TEST_P(ContentOperators, Record) {
    const OperatorCase& c = GetParam();
    const Executed executed = execute_page(c.content, {}, c.pdfua);
    ASSERT_FALSE(executed.error) << *executed.error;
    c.check(executed.summary);
}

// Each instance is named after its case, so case names must stay unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ContentOperators, testing::ValuesIn(operator_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A reference depth of 8 bounds the saved-state stack. Eight q operators fit and leave eight saved
// states, and a ninth fails with the reference-depth error.
TEST(GraphicsStateStack, SavedStatesBoundedByTheReferenceDepth) {
    SafetyLimits limits;
    limits.max_reference_depth = 8;
    const Executed within = execute_page(repeated("q ", 8), limits);
    EXPECT_FALSE(within.error);
    EXPECT_EQ(within.saved_states, 8u);
    const Executed beyond = execute_page(repeated("q ", 9), limits);
    ASSERT_TRUE(beyond.error);
    EXPECT_TRUE(beyond.reference_depth) << *beyond.error;
}

// k paints in DefaultCMYK where the resources define it: an ICCBased CMYK space there.
TEST(IccCmykOverprint, DefaultCmykFollowsTheDeviceOperator) {
    // G0 enables nonstroking overprint with /OPM 1. With /DefaultCMYK defined, the k fill paints
    // in the ICC profile and is reported; the fill after 0 g is gray and is not reported. Without
    // /DefaultCMYK there is no finding.
    const std::string content = "/G0 gs 0 0 0 1 k f 0 g f";
    const Executed with_default =
        execute_page(content, {}, false, false, "/DefaultCMYK [/ICCBased 13 0 R]");
    ASSERT_FALSE(with_default.error);
    EXPECT_EQ(with_default.summary.icc_cmyk_overprint.size(), 1u);
    const Executed without = execute_page(content);
    ASSERT_FALSE(without.error);
    EXPECT_TRUE(without.summary.icc_cmyk_overprint.empty());
}

TEST(InheritedResources, NamedOncePerStream) {
    // Three names are used, and /F1 twice; the result is one finding that lists each name once,
    // sorted. 1 g names no resource.
    const Executed executed =
        execute_page("/F1 1 Tf /G0 gs /F1 2 Tf /CS0 cs 1 g", {}, false, true);
    ASSERT_FALSE(executed.error);
    EXPECT_EQ(descriptions(executed.summary.inherited_resources),
              Texts{"page 1 refers to resources inherited from its page: /CS0, /F1, /G0"});
}

// Nested /Contents arrays count against the reference depth; streams run in array order.
TEST(ContentArrays, NestingBoundedByTheReferenceDepth) {
    // Object 3 is the bare /Contents value, an array three levels deep. It holds stream 5 ("q")
    // and stream 6 ("aa"), in that order.
    test::PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(3, "[[[5 0 R] 6 0 R]]")
        .stream(5, "", "q")
        .stream(6, "", "aa")
        .trailer("/Root 1 0 R");
    const test::LoadedInput input = test::load_input(builder.build());
    // The contents are run directly from a reference to object 3, with an empty resource context;
    // no page is involved.
    const pdf::PdfObject contents = pdf::PdfObject::reference({3, 0});
    for (const std::size_t depth : {std::size_t{2}, std::size_t{3}}) {
        SafetyLimits limits;
        limits.max_reference_depth = depth;
        content_support::DecodedStreamCache cache;
        const TaggedTextLanguage tagged;
        ContentExecutor executor(input.document, limits, cache, tagged);
        GraphicsState state;
        std::vector<GraphicsState> saved;
        MarkedContentStack marked;
        const auto run =
            executor.execute_contents(contents, {}, state, saved, marked, "page 1", 0);
        // The three array levels fail under a depth limit of 2 and pass under 3.
        if (depth == 2) {
            ASSERT_FALSE(run.has_value());
            EXPECT_TRUE(run.error().is<PdfError::ReferenceDepth>());
        } else {
            ASSERT_TRUE(run.has_value()) << run.error().display();
            // The q from stream 5 is still saved after stream 6 runs, so state carries across the
            // streams of one array. decoded_total 3 is 1 byte of "q" plus 2 bytes of "aa".
            EXPECT_EQ(saved.size(), 1u);
            EXPECT_EQ(executor.summary.undefined_operators.count("aa"), 1u);
            EXPECT_EQ(executor.decoded_total, 3u);
        }
    }
}

// Deep marked content costs the same per operator at any depth.
TEST(MarkedContent, DeepNestingStaysLinear) {
    // 200000 /Artifact openers are never closed. The 1000 shows and 1000 fills all fall inside an
    // artifact, so with pdfua on nothing is untagged and one font is recorded. Per-operator work
    // that grew with depth would multiply 2000 operators by 200000 levels.
    const std::size_t levels = 200000;
    const std::string content =
        repeated("/Artifact BMC ", levels) + "/F1 1 Tf " + repeated("(a) Tj f ", 1000);
    const Executed executed = execute_page(content, {}, true);
    ASSERT_FALSE(executed.error);
    EXPECT_TRUE(executed.summary.untagged_content.empty());
    EXPECT_EQ(executed.summary.fonts.size(), 1u);
}

}  // namespace
}  // namespace karvel::content_execution
