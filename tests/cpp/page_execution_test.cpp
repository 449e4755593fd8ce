// Execution over a whole document: pages, Forms, images, patterns, Type 3 glyph procedures and
// annotation appearances, with their guards and limits.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/content/content_execution.hpp"
#include "karvel/document/page_tree.hpp"
#include "loaded_input.hpp"
#include "pdf_builder.hpp"

namespace karvel::content_execution {
namespace {

using Objects = std::map<std::uint32_t, std::string>;

// Catalog 1, pages 2 with one page per content text (pages 10, 11, ...; content 20, 21, ...),
// each page with `page_entries`; `objects` are added (a value starting "stream:" is a stream:
// its dictionary entries, a '|' and its data).
std::string document_with(const std::vector<std::string>& contents,
                          const std::string& page_entries, const Objects& objects) {
    test::PdfBuilder builder;
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        // Page i is object 10 + i and its content 20 + i, so callers keep their own objects clear
        // of those ranges, for example from 30 upwards.
        const std::uint32_t page = 10 + std::uint32_t(i);
        const std::uint32_t content = 20 + std::uint32_t(i);
        kids += std::to_string(page) + " 0 R ";
        builder.object(page, "<< /Type /Page /Parent 2 0 R /Contents " +
                                 std::to_string(content) + " 0 R " + page_entries + " >>");
        builder.stream(content, "", contents[i]);
    }
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                       std::to_string(contents.size()) + " >>");
    for (const auto& [number, body] : objects) {
        if (body.starts_with("stream:")) {
            const std::size_t bar = body.find('|');
            // substr(7, …) skips the seven characters of the prefix. For example, "stream:/N
            // 3|profile" gives the dictionary "/N 3" and the data "profile".
            builder.stream(number, body.substr(7, bar - 7), body.substr(bar + 1));
        } else {
            builder.object(number, body);
        }
    }
    builder.trailer("/Root 1 0 R");
    return builder.build();
}

// execute fills exactly one of summary and error. cached is the number of entries in the
// decoded-stream cache once the run ends.
struct Executed {
    std::optional<ContentExecutionSummary> summary;
    std::optional<PdfError> error;
    std::size_t cached = 0;
};

// Loads the bytes, collects the pages from catalog 1 under the same limits, and runs
// execute_content. Each call uses a fresh cache, so it starts with nothing decoded.
Executed execute(const std::string& bytes, const SafetyLimits& limits = {}) {
    const test::LoadedInput input = test::load_input(bytes);
    // Assumes object 1 exists and is the catalog, as document_with writes it.
    const pdf::PdfDictionary* catalog = input.document.object({1, 0})->as_dictionary();
    auto pages = collect_pages(input.document, *catalog, limits);
    EXPECT_TRUE(pages.has_value());
    content_support::DecodedStreamCache cache;
    const TaggedTextLanguage tagged;
    auto result = execute_content(input.document, *pages, cache, &tagged, limits);
    Executed run;
    // Read after the run, so it counts every distinct stream decoded during it.
    run.cached = cache.size();
    if (result) {
        run.summary = std::move(result).value();
    } else {
        run.error = std::move(result).error();
    }
    return run;
}

// /Fm0 always names object 30, which each test fills with its own Form.
const std::string FORM_RESOURCES = "/Resources << /XObject << /Fm0 30 0 R >> >>";

TEST(PageExecution, AFormUsedOnEveryPageIsDecodedOnceAndCountedPerInvocation) {
    const std::string form = "stream:/Type /XObject /Subtype /Form /BBox [0 0 1 1]|0 0 1 1 re f";
    const std::string bytes = document_with({"/Fm0 Do /Fm0 Do", "/Fm0 Do /Fm0 Do",
                                             "/Fm0 Do /Fm0 Do"},
                                            FORM_RESOURCES, {{30, form}});
    const Executed run = execute(bytes);
    ASSERT_TRUE(run.summary) << run.error->display();
    // Three pages with two Do each give six references to the same Form.
    EXPECT_EQ(run.summary->form_xobjects.at({30, 0}).references, 6u);
    EXPECT_EQ(run.summary->xobjects.begin()->second.occurrences, 6u);
    // Three page streams and the Form, each decoded and counted once.
    EXPECT_EQ(run.cached, 4u);
    // Each page stream is 15 bytes and the Form's data 12, so 3 × 15 + 12 = 57: the Form is
    // decoded once however often it is invoked.
    EXPECT_EQ(run.summary->decoded_content_bytes, 3 * 15 + 12u);

    SafetyLimits limits;
    // A limit of exactly six lets the six invocations pass, and one less fails with a message
    // naming the limit.
    limits.max_form_invocations = 6;
    EXPECT_TRUE(execute(bytes, limits).summary);
    limits.max_form_invocations = 5;
    const Executed limited = execute(bytes, limits);
    ASSERT_TRUE(limited.error);
    EXPECT_EQ(limited.error->display(),
              "Form XObject invocations exceed the configured limit of 5");
}

TEST(PageExecution, AFormThatInvokesItselfRunsOncePerOuterInvocation) {
    const std::string form =
        "stream:/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + FORM_RESOURCES + "|/Fm0 Do";
    SafetyLimits limits;
    limits.max_form_invocations = 1;
    // With a limit of one the run still succeeds and two references are recorded. So the Form's
    // nested Do is noted, but the Form is not run inside itself as a second invocation.
    const Executed run = execute(document_with({"/Fm0 Do"}, FORM_RESOURCES, {{30, form}}), limits);
    ASSERT_TRUE(run.summary) << run.error->display();
    EXPECT_EQ(run.summary->form_xobjects.at({30, 0}).references, 2u);
}

// Eight nested patterns, each painting the next 1,000 times, would run 10^24 streams: every
// stream run counts against the decoded-content budget.
TEST(PageExecution, NestedPatternsCannotMultiplyTheWork) {
    Objects objects;
    std::string paints;
    // Each line is 21 bytes, so with the /Pattern cs prefix every pattern stream is 21,012 bytes.
    for (int i = 0; i < 1000; ++i) paints += "/P0 scn 0 0 1 1 re f\n";
    for (std::uint32_t level = 0; level < 8; ++level) {
        const std::uint32_t number = 30 + level;
        // The deepest pattern points at null, which ends the nesting at eight levels.
        const std::string next = level + 1 < 8 ? std::to_string(number + 1) + " 0 R" : "null";
        objects[number] = "stream:/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                          "/XStep 1 /YStep 1 /Resources << /Pattern << /P0 " +
                          next + " >> >>|/Pattern cs " + paints;
    }
    SafetyLimits limits;
    // 64 MiB. Level 0 runs once and level 1 a thousand times, about 21 MB together. Level 2 alone
    // would run a million times, so the budget is exhausted long before all the levels finish.
    limits.max_total_decoded_content_size = 64 << 20;
    const Executed run = execute(document_with({"/Pattern cs /P0 scn 0 0 1 1 re f"},
                                          "/Resources << /Pattern << /P0 30 0 R >> >>", objects),
                            limits);
    ASSERT_TRUE(run.error);
    // The failure must come from the decoded-content budget, not from a depth or invocation limit.
    EXPECT_TRUE(run.error->is<PdfError::TotalContentDecodeLimit>()) << run.error->display();
}

TEST(PageExecution, APatternDoesNotSeeThePagesColourSpaces) {
    const std::string pattern = "stream:/PatternType 1 /PaintType 1 /TilingType 1 "
                                "/BBox [0 0 1 1] /XStep 1 /YStep 1|/CS0 cs 0 0 1 1 re f";
    const Executed run = execute(document_with({"/Pattern cs /P0 scn 0 0 1 1 re f"},
                                          "/Resources << /Pattern << /P0 30 0 R >> "
                                          "/ColorSpace << /CS0 /DeviceRGB >> >>",
                                          {{30, pattern}}));
    ASSERT_TRUE(run.summary) << run.error->display();
    const auto& spaces = run.summary->selected_color_spaces;
    // One entry comes from the page's own cs and one from the pattern's.
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[1].context, "page 1/Pattern /P0/cs");
    // The pattern has no /ColorSpace of its own and cannot see the page's, so /CS0 is recorded as
    // the bare name.
    EXPECT_EQ(spaces[1].value.as_name(), std::optional<std::string_view>("CS0"));
}

TEST(PageExecution, ColourSpacesAreRecordedResolved) {
    // A DeviceN DefaultCMYK is taken as it is: its own DeviceCMYK is not substituted again.
    const Executed run = execute(document_with(
        {"/CS1 cs 0 0 0 1 k"},
        "/Resources << /ColorSpace << /CS1 [/Indexed /CS2 1 <000000>] /CS2 [/ICCBased 30 0 R] "
        "/DefaultCMYK [/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK 31 0 R] >> >>",
        {{30, "stream:/N 3|profile"}, {31, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}}));
    ASSERT_TRUE(run.summary) << run.error->display();
    const auto& spaces = run.summary->selected_color_spaces;
    ASSERT_EQ(spaces.size(), 2u);
    // /CS1 is recorded with its base /CS2 replaced by the array it names. The Indexed array's
    // second element is therefore the two-element ICCBased array.
    const auto indexed = spaces[0].value.as_array();
    ASSERT_TRUE(indexed && indexed->size() == 4);
    const auto base = (*indexed)[1].as_array();
    ASSERT_TRUE(base && base->size() == 2);
    EXPECT_EQ((*base)[0].as_name(), std::optional<std::string_view>("ICCBased"));
    // The k operator selects DeviceCMYK, which the page's /DefaultCMYK replaces; this gives the
    // second entry.
    EXPECT_EQ(spaces[1].context, "page 1/DefaultCMYK");
    const auto device_n = spaces[1].value.as_array();
    ASSERT_TRUE(device_n && device_n->size() == 4);
    EXPECT_EQ((*device_n)[2].as_name(), std::optional<std::string_view>("DeviceCMYK"));
}

TEST(PageExecution, Type3GlyphProceduresRunForTheGlyphsShown) {
    // Glyph a colours itself; glyph b is uncoloured (d1), so its colour operator records nothing.
    const std::string font =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
        "/CharProcs << /a 31 0 R /b 32 0 R >> /Encoding << /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [1 1] >>";
    // abba shows each glyph twice, yet exactly one entry is expected. It comes from glyph a's rg,
    // recorded under DefaultRGB in the context of the font object.
    const Executed run = execute(document_with({"BT /T3 1 Tf (abba) Tj ET"},
                                          "/Resources << /Font << /T3 30 0 R >> >>",
                                          {{30, font},
                                           {31, "stream:|1 0 d0 1 0 0 rg 0 0 1 1 re f"},
                                           {32, "stream:|1 0 0 0 1 1 d1 1 0 0 rg 0 0 1 1 re f"}}));
    ASSERT_TRUE(run.summary) << run.error->display();
    const auto& spaces = run.summary->selected_color_spaces;
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].context, "font object 30 0/CharProc /a/DefaultRGB");
}

TEST(PageExecution, AppearanceStatesAndImagesAreFollowed) {
    // The /SMask makes object 33 a soft mask and is what the expected transparency on page 1 rests
    // on.
    const std::string image = "stream:/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                              "/BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 33 0 R|x";
    const Executed run = execute(document_with(
        {"/Im0 Do"},
        "/Resources << /XObject << /Im0 32 0 R >> >> /Annots [30 0 R]",
        {{30, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] "
              "/AP << /N << /On 31 0 R /Off 31 0 R >> >> >>"},
         {31, "stream:/BBox [0 0 1 1]|0 g"},
         {32, image},
         {33, "stream:/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
              "/ColorSpace /DeviceGray|x"}}));
    ASSERT_TRUE(run.summary) << run.error->display();
    const ContentExecutionSummary& s = *run.summary;
    EXPECT_TRUE(s.has_annotations);
    EXPECT_TRUE(s.has_widget_annotations);
    EXPECT_EQ(s.pages_with_transparency, std::set<std::uint32_t>{1});
    EXPECT_TRUE(s.xobjects.at(ResourceKey::indirect({33, 0})).soft_mask);
    const auto& appearance = s.xobjects.at(ResourceKey::indirect({31, 0}));
    EXPECT_TRUE(appearance.appearance);
    // Both /On and /Off name object 31, so it occurs twice, and each state gets its own context.
    EXPECT_EQ(appearance.occurrences, 2u);
    std::vector<std::string> contexts;
    for (const auto& space : s.selected_color_spaces) contexts.push_back(space.context);
    // The image's colour space comes first. The states follow with /Off before /On, the reverse of
    // their order in the /N dictionary.
    EXPECT_EQ(contexts, (std::vector<std::string>{
                            "page 1/XObject /Im0", "page 1/annotation 0/appearance /N/Off/DefaultGray",
                            "page 1/annotation 0/appearance /N/On/DefaultGray"}));
}

// A page's streams are one content: marked content and text objects may span them.
TEST(PageExecution, ThePagesStreamsRunAsOneContent) {
    // The marked-content sequence, the text object and the TJ array all open in stream 4 and close
    // in stream 5.
    test::PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Resources << /Font "
                   "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> >>")
        .stream(4, "", "/P <</MCID 0>> BDC BT /F1 12 Tf [(a)")
        .stream(5, "", "(b)] TJ ET EMC")
        .trailer("/Root 1 0 R");
    const test::LoadedInput input = test::load_input(builder.build());
    // The page is given directly, skipping collect_pages, and run through ContentExecutor so its
    // summary can be inspected.
    const std::vector<PageEntry> pages{PageEntry::indirect({3, 0})};
    content_support::DecodedStreamCache cache;
    const TaggedTextLanguage tagged;
    const SafetyLimits limits;
    ContentExecutor executor(input.document, limits, cache, tagged);
    const auto run = executor.execute_page(pages[0], 1);
    ASSERT_TRUE(run) << run.error().display();
    // Nothing is untagged: the text shown in stream 5 is still inside the MCID sequence opened in
    // stream 4.
    EXPECT_TRUE(executor.summary.untagged_content.empty());
    ASSERT_EQ(executor.summary.fonts.size(), 1u);
    // The TJ array split across the two streams shows both strings under the one font.
    EXPECT_EQ(executor.summary.fonts[0].shown_bytes, (std::vector<std::uint8_t>{'a', 'b'}));
}

TEST(PageExecution, APageThatIsNotADictionaryEndsTheRun) {
    const test::LoadedInput input = test::load_input(test::PdfBuilder::minimal()
                                                         .object(3, "[1 2]")
                                                         .trailer("/Root 1 0 R")
                                                         .build());
    // Object 3 is an array; listing it directly as a page bypasses collect_pages.
    const std::vector<PageEntry> pages{PageEntry::indirect({3, 0})};
    content_support::DecodedStreamCache cache;
    // No tagged-text language is passed, and the expected failure is the page's wrong object type.
    const auto result = execute_content(input.document, pages, cache, nullptr, SafetyLimits{});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<PdfError::UnexpectedObject>());
}

}  // namespace
}  // namespace karvel::content_execution
