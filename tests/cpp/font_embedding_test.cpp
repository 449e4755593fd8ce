// The font inspector over fonts recorded as content would record them: which fonts count as
// unembedded, the dictionary findings, the font programs it accepts, and the stream budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "karvel/fonts/font_dictionaries.hpp"
#include "karvel/fonts/font_embedding.hpp"
#include "karvel/fonts/font_stream_decoding.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using namespace std::string_literals;
using test::PdfBuilder;
using Objects = std::map<std::uint32_t, std::string>;

// Writes the low 16 bits of v as two bytes, most significant first: be16(0x0102) gives 0x01 then
// 0x02, and any higher bits are dropped.
std::string be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
// Four big-endian bytes made of the high half followed by the low half.
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// An sfnt header with no tables: all a font file needs to be taken for TrueType.
const std::string SFNT = be32(0x00010000) + be16(0) + be16(0) + be16(0) + be16(0);

// A CFF program of one font with one empty glyph: header, Name, Top DICT (CharStrings at 40),
// String and Global Subr INDEXes, CharStrings.
std::string index_of(const std::string& item) {
    // A one-item INDEX with 4-byte offsets: count 1, the offset size, offsets 1 and size + 1, then
    // the item itself. For "Test" that is 2 + 1 + 4 + 4 + 4 = 15 bytes.
    return be16(1) + "\x04"s + be32(1) + be32(std::uint32_t(item.size()) + 1) + item;
}
// The CharStrings INDEX must start exactly at the offset 40 named in the Top DICT. Header 4 + Name
// INDEX 15 + Top DICT INDEX 17 + two empty INDEXes of 2 bytes each = 40, so changing the length of
// any earlier part breaks the program.
const std::string CFF = "\x01\x00\x04\x04"s + index_of("Test") +
                        index_of("\x1d"s + be32(40) + "\x11") + be16(0) + be16(0) +
                        index_of("\x0e");

// Carries the eexec line that the "type1 without eexec" case leaves out; nothing follows that
// line.
const std::string TYPE1 = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\ncurrentfile eexec\n";

// Objects 1 and 2 form a catalog with an empty page tree, so callers add only fonts. The streams
// map takes an object number to its dictionary entries and its data.
pdf::ParsedDocument load(const Objects& objects, const std::map<std::uint32_t,
                         std::pair<std::string, std::string>>& streams = {}) {
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .trailer("/Root 1 0 R");
    for (const auto& [number, body] : objects) builder.object(number, body);
    for (const auto& [number, stream] : streams) builder.stream(number, stream.first, stream.second);
    const std::string bytes = builder.build();
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function. On failure
    // an empty document comes back, so the test continues and fails on its own checks.
    EXPECT_TRUE(loaded.has_value());
    return loaded ? std::move(loaded).value() : pdf::ParsedDocument();
}

// The description "font object N 0" is what findings repeat, so expected messages below are built
// from it. The mode is the text rendering mode, where 3 draws nothing in PDF.
content_support::FontUse use_of(std::uint32_t number, std::int64_t mode = 0) {
    return content_support::FontUse{ResourceKey::indirect({number, 0}),
                                    pdf::PdfObject::reference({number, 0}),
                                    "font object " + std::to_string(number) + " 0",
                                    mode,
                                    {0x41},
                                    {}};
}

// Runs with InspectionNeed::Required so that font findings are produced. A failed run records a
// test failure and yields an empty summary.
FontEmbeddingSummary inspect(const pdf::ParsedDocument& document,
                             std::vector<content_support::FontUse> fonts,
                             const SafetyLimits& limits = {}) {
    ContentExecutionSummary content;
    content.fonts = std::move(fonts);
    auto summary = font_embedding::inspect(document, content, limits, InspectionNeed::Required);
    EXPECT_TRUE(summary.has_value());
    return summary ? std::move(summary).value() : FontEmbeddingSummary{};
}

// Reduces findings to their descriptions, keeping their order, so a whole list compares in one
// EXPECT_EQ.
std::vector<std::string> descriptions(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.description);
    return out;
}

// Left unclosed so callers append entries and the closing >>. /Widths holds 33 - 32 + 1 = 2
// entries, so this dictionary raises no width finding of its own.
const std::string TRUETYPE =
    "<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 32 /LastChar 33 "
    "/Widths [500 500] ";

// A TrueType font 5 whose descriptor 6 names `file_key` 7.
Objects truetype_with(const std::string& file_key) {
    // Object 7 is not made here: each test adds it as a stream through load, so the descriptor can
    // point at any program under any key.
    return {{5, TRUETYPE + "/FontDescriptor 6 0 R >>"},
            {6, "<< /Type /FontDescriptor /FontName /Test /" + file_key + " 7 0 R >>"}};
}

TEST(FontEmbedding, FontProgramsThatCountAsEmbedded) {
    struct Case {
        std::string name;
        std::string key;
        std::string entries;
        std::string data;
        bool embedded;
    };
    // A font counts as embedded exactly when inspection lists no failure. The program must suit
    // its key and /Subtype: sfnt bytes under FontFile are refused, bare CFF under /OpenType is
    // refused, and FontFile3 with no /Subtype is refused.
    const std::vector<Case> cases = {
        {"type1", "FontFile", "", TYPE1, true},
        {"type1 without eexec", "FontFile", "", "%!PS-AdobeFont-1.0: Test\n", false},
        {"pfb", "FontFile", "", "\x80\x01\x04\x00\x00\x00%!PS\x80\x02"s, true},
        {"pfb without binary segment", "FontFile", "", "\x80\x01\x04\x00\x00\x00%!PS"s, false},
        {"truetype", "FontFile2", "", SFNT, true},
        {"truetype cut short", "FontFile2", "", SFNT.substr(0, 8), false},
        {"type1c", "FontFile3", "/Subtype /Type1C", CFF, true},
        {"cidfonttype0c", "FontFile3", "/Subtype /CIDFontType0C", CFF, true},
        {"type1c that is no cff", "FontFile3", "/Subtype /Type1C", SFNT, false},
        {"opentype", "FontFile3", "/Subtype /OpenType", SFNT, true},
        {"opentype holding bare cff", "FontFile3", "/Subtype /OpenType", CFF, false},
        {"fontfile3 without subtype", "FontFile3", "", CFF, false},
        {"truetype program under fontfile", "FontFile", "", SFNT, false},
    };
    for (const Case& c : cases) {
        // Stream 7 gets c.entries as its dictionary entries and c.data as its bytes. SFNT is 4 + 4
        // × 2 = 12 bytes, so the cut-short case keeps only 8 of them.
        const pdf::ParsedDocument document = load(truetype_with(c.key), {{7, {c.entries, c.data}}});
        const FontEmbeddingSummary summary = inspect(document, {use_of(5)});
        // Streams the case name so a failing row identifies itself.
        EXPECT_EQ(summary.failures.empty(), c.embedded) << c.name;
    }
}

TEST(FontEmbedding, OnlyVisibleSimpleFontsAreListed) {
    // 5: TrueType, no descriptor. 8: Type3. 9: Type0 whose descendant 10 is unembedded,
    // 11: Type0 sharing descendant 12 with 13.
    const Objects objects = {
        {5, TRUETYPE + ">>"},
        {8, "<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 65 /Widths [1] >>"},
        {9, "<< /Type /Font /Subtype /Type0 /BaseFont /A /DescendantFonts [10 0 R 14 0 R] >>"},
        {10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A >>"},
        {11, "<< /Type /Font /Subtype /Type0 /BaseFont /B /DescendantFonts [12 0 R] >>"},
        {12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /B >>"},
        {13, "<< /Type /Font /Subtype /Type0 /BaseFont /C /DescendantFonts [12 0 R] >>"},
        {14, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /D >>"},
    };
    const pdf::ParsedDocument document = load(objects);
    struct Case {
        std::string name;
        std::vector<content_support::FontUse> fonts;
        std::vector<std::string> listed;
    };
    // Type3 and Type0 fonts are never listed themselves. A Type0 is judged by its first descendant
    // only, so 14, behind 9, never shows. Descendant 12 is listed once because its second parent
    // uses it visibly, even though it is reached first in mode 3.
    const std::vector<Case> cases = {
        {"visible truetype", {use_of(5)}, {"font object 5 0"}},
        {"only in mode 3", {use_of(5, 3)}, {}},
        {"invisible first, visible later", {use_of(5, 3), use_of(5, 0)}, {"font object 5 0"}},
        {"type3 and type0 themselves", {use_of(8), use_of(9, 3)}, {}},
        {"first descendant only", {use_of(9)}, {"descendant font object 10 0"}},
        {"shared descendant shown visibly by its second parent",
         {use_of(11, 3), use_of(13, 0)},
         {"descendant font object 12 0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(descriptions(inspect(document, c.fonts).failures), c.listed) << c.name;
    }
}

TEST(FontEmbedding, DirectDescendantIsNamedAfterItsParent) {
    // The descendant is written inline and has no object number, so its finding is named after the
    // parent and carries no object id.
    const pdf::ParsedDocument document = load(
        {{9, "<< /Type /Font /Subtype /Type0 /BaseFont /A /DescendantFonts "
             "[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /A >>] >>"}});
    const FontEmbeddingSummary summary = inspect(document, {use_of(9)});
    EXPECT_EQ(descriptions(summary.failures),
              std::vector<std::string>{"direct descendant font of font object 9 0"});
    EXPECT_EQ(summary.failures[0].object_id, std::nullopt);
}

TEST(FontEmbedding, CompositeFontThatIsItsOwnDescendantIsRecordedOnce) {
    // Object 9 has no /BaseFont and names itself as its descendant. Following it again must
    // neither loop nor record the font twice, so exactly one base-font finding results.
    const pdf::ParsedDocument document = load(
        {{9, "<< /Type /Font /Subtype /Type0 /DescendantFonts [9 0 R] >>"}});
    const FontEmbeddingSummary summary = inspect(document, {use_of(9)});
    EXPECT_EQ(summary.invalid_base_fonts.size(), 1u);
}

TEST(FontEmbedding, ChainOfCompositeDescendantsIsBounded) {
    // Composite font n names composite font n + 1 as its descendant, 20 deep.
    Objects objects;
    // Builds objects 10 to 29, each pointing to the next. Object 29 points at 30, which is absent,
    // so the chain is 20 composite levels deep.
    for (std::uint32_t n = 10; n < 30; ++n) {
        objects[n] = "<< /Type /Font /Subtype /Type0 /BaseFont /A /DescendantFonts [" +
                     std::to_string(n + 1) + " 0 R] >>";
    }
    const pdf::ParsedDocument document = load(objects);
    ContentExecutionSummary content;
    content.fonts = {use_of(10)};
    SafetyLimits limits;
    // A depth of 8 is below the 20 levels, so the whole inspection fails with a reference-depth
    // error rather than producing a finding. At 32 the same chain is inspected to its end.
    limits.max_reference_depth = 8;
    auto summary = font_embedding::inspect(document, content, limits, InspectionNeed::Required);
    ASSERT_FALSE(summary.has_value());
    EXPECT_TRUE(std::holds_alternative<PdfError::ReferenceDepth>(summary.error().variant()));
    limits.max_reference_depth = 32;
    EXPECT_TRUE(font_embedding::inspect(document, content, limits, InspectionNeed::Required)
                    .has_value());
}

TEST(FontEmbedding, FontsOfNoKnownKindAreReportedOnce) {
    // Font 5 has an unknown subtype, 6 has none, and 7 uses a font-file subtype rather than a font
    // subtype. Font 5 is also reached as a descendant of both 11 and 13, yet it is reported once;
    // 8 is not a dictionary and adds no subtype finding.
    const pdf::ParsedDocument document = load({
        {5, "<< /Type /Font /Subtype /Foo /BaseFont /A >>"},
        {6, "<< /Type /Font /BaseFont /A >>"},
        {7, "<< /Type /Font /Subtype /OpenType >>"},
        {11, "<< /Type /Font /Subtype /Type0 /BaseFont /B /DescendantFonts [5 0 R] >>"},
        {13, "<< /Type /Font /Subtype /Type0 /BaseFont /C /DescendantFonts [5 0 R] >>"},
        {8, "(not a dictionary)"},
    });
    const FontEmbeddingSummary summary =
        inspect(document, {use_of(5), use_of(6), use_of(7), use_of(11), use_of(13), use_of(8)});
    EXPECT_EQ(descriptions(summary.invalid_subtypes),
              (std::vector<std::string>{"font object 5 0 has a missing or unrecognised /Subtype",
                                        "font object 6 0 has a missing or unrecognised /Subtype",
                                        "font object 7 0 has a missing or unrecognised /Subtype"}));
    EXPECT_EQ(summary.invalid_subtypes[0].object_id, (PdfObjectId{5, 0}));
    // A font of unknown kind is reported only for its subtype and never listed as unembedded.
    EXPECT_TRUE(summary.failures.empty());
}

// Builds a /Widths array of count entries of 500; PDF syntax allows the whitespace before the
// closing bracket.
std::string widths(std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += "500 ";
    return out + "]";
}

TEST(FontEmbedding, DictionaryFindings) {
    struct Case {
        std::string name;
        std::string font;
        std::vector<std::string> types, base_fonts, first_chars, last_chars, widths;
    };
    const std::string F = "font object 5 0 ";
    const std::string FIRST = F + "has a missing or invalid /FirstChar";
    const std::string LAST = F + "has a missing or invalid /LastChar";
    const std::string WIDTHS =
        F + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1";
    // Standard names such as Helvetica are exempt from the range and widths entries only when
    // written exactly; a subset prefix or another case loses the exemption. The range sets the
    // expected width count: 126 - 32 + 1 = 95, and 5 to 4 gives 0, so an empty array passes and
    // [1] does not. A real /FirstChar leaves no valid range, so widths fail too. In the
    // overflowing row each end is a valid integer but the count does not fit, so only widths fail.
    const std::vector<Case> cases = {
        {"sound truetype", "/Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 32 "
                           "/LastChar 126 /Widths " + widths(95), {}, {}, {}, {}, {}},
        {"no type", "/Subtype /Type1 /BaseFont /Helvetica",
         {F + "has a missing or invalid /Type instead of /Font"}, {}, {}, {}, {}},
        {"descriptor type", "/Type /FontDescriptor /Subtype /Type1 /BaseFont /Helvetica",
         {F + "has a missing or invalid /Type instead of /Font"}, {}, {}, {}, {}},
        {"standard font needs no widths", "/Type /Font /Subtype /Type1 /BaseFont /Helvetica",
         {}, {}, {}, {}, {}},
        {"subset of a standard font", "/Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica",
         {}, {}, {FIRST}, {LAST}, {WIDTHS}},
        {"standard name in another case", "/Type /Font /Subtype /Type1 /BaseFont /helvetica",
         {}, {}, {FIRST}, {LAST}, {WIDTHS}},
        {"94 widths for 95 codes", "/Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 32 "
                                   "/LastChar 126 /Widths " + widths(94),
         {}, {}, {}, {}, {WIDTHS}},
        {"empty range", "/Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 5 /LastChar 4 "
                        "/Widths []", {}, {}, {}, {}, {}},
        {"empty range with widths", "/Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 5 "
                                    "/LastChar 4 /Widths [1]", {}, {}, {}, {}, {WIDTHS}},
        {"real first char", "/Type /Font /Subtype /TrueType /BaseFont /A /FirstChar 32.0 "
                            "/LastChar 32 /Widths [1]", {}, {}, {FIRST}, {}, {WIDTHS}},
        {"overflowing range", "/Type /Font /Subtype /TrueType /BaseFont /A "
                              "/FirstChar -9223372036854775807 /LastChar 9223372036854775807 "
                              "/Widths [1]", {}, {}, {}, {}, {WIDTHS}},
        {"type3 without base font", "/Type /Font /Subtype /Type3 /FirstChar 1 /LastChar 1 "
                                    "/Widths [1]", {}, {}, {}, {}, {}},
        {"type0 without base font", "/Type /Font /Subtype /Type0", {},
         {F + "has a missing or invalid /BaseFont"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Only object 5 exists. Type3 passes without /BaseFont, while Type0 without it fails.
        const pdf::ParsedDocument document = load({{5, "<< " + c.font + " >>"}});
        const FontEmbeddingSummary s = inspect(document, {use_of(5)});
        EXPECT_EQ(descriptions(s.invalid_types), c.types) << c.name;
        EXPECT_EQ(descriptions(s.invalid_base_fonts), c.base_fonts) << c.name;
        EXPECT_EQ(descriptions(s.invalid_first_chars), c.first_chars) << c.name;
        EXPECT_EQ(descriptions(s.invalid_last_chars), c.last_chars) << c.name;
        EXPECT_EQ(descriptions(s.invalid_widths), c.widths) << c.name;
    }
}

TEST(FontEmbedding, FontFileSubtypes) {
    struct Case {
        std::string subtype;
        std::size_t pdfa1, pdfa2;
    };
    // Expected sizes of the PDF/A-1 and PDF/A-2 file-subtype lists: /OpenType is refused only by
    // the first, /Foo by both, and a missing /Subtype by neither. The bytes are CFF every time,
    // and the PDF/A-2 list still accepts /OpenType, so these lists judge the name, not the
    // program.
    for (const Case& c : std::vector<Case>{{"/Type1C", 0, 0}, {"/OpenType", 1, 0},
                                           {"/Foo", 1, 1}, {"", 0, 0}}) {
        // An empty subtype leaves the stream dictionary with no /Subtype at all.
        const std::string entries = c.subtype.empty() ? "" : "/Subtype " + c.subtype;
        const pdf::ParsedDocument document =
            load(truetype_with("FontFile3"), {{7, {entries, CFF}}});
        const FontEmbeddingSummary s = inspect(document, {use_of(5)});
        EXPECT_EQ(s.invalid_font_file_subtypes.size(), c.pdfa1) << c.subtype;
        EXPECT_EQ(s.invalid_font_file_subtypes_pdfa2.size(), c.pdfa2) << c.subtype;
        if (c.subtype == "/Foo") {
            EXPECT_EQ(s.invalid_font_file_subtypes[0].description,
                      "font object 5 0 uses unsupported embedded font subtype /Foo");
        }
    }
}

TEST(FontEmbedding, NestingIsCarriedWithOrWithoutNeed) {
    // Font 5 lacks /Type, which Required turns into an invalid-type finding. NotApplicable must
    // leave every font list empty.
    const pdf::ParsedDocument document = load({{5, "<< /Subtype /TrueType >>"}});
    ContentExecutionSummary content;
    content.fonts = {use_of(5)};
    content.excessive_graphics_state_nesting = {RuleFailure{std::nullopt, "page 1 nests"}};
    auto summary =
        font_embedding::inspect(document, content, {}, InspectionNeed::NotApplicable);
    ASSERT_TRUE(summary.has_value());
    FontEmbeddingSummary expected;
    // Nesting findings come from content execution and are carried through whatever the need.
    expected.excessive_graphics_state_nesting = content.excessive_graphics_state_nesting;
    EXPECT_EQ(*summary, expected);

    auto needed = font_embedding::inspect(document, content, {}, InspectionNeed::Required);
    ASSERT_TRUE(needed.has_value());
    EXPECT_EQ(needed->excessive_graphics_state_nesting, content.excessive_graphics_state_nesting);
    EXPECT_FALSE(needed->invalid_types.empty());
}

TEST(FontEmbedding, OversizedProgramEndsTheRun) {
    const pdf::ParsedDocument document =
        load(truetype_with("FontFile2"), {{7, {"", SFNT + std::string(64, '\0')}}});
    ContentExecutionSummary content;
    content.fonts = {use_of(5)};
    SafetyLimits limits;
    limits.max_decoded_stream_size = 32;
    auto summary = font_embedding::inspect(document, content, limits, InspectionNeed::Required);
    // An oversized program ends the whole inspection with an error instead of adding a finding.
    ASSERT_FALSE(summary.has_value());
    EXPECT_EQ(summary.error().display(),
              "embedded font program exceeds the decoded-size limit of 32 bytes");
}

TEST(FontStreamDecoding, UnknownFilterLeavesTheStoredBytes) {
    // With an unknown filter the stored bytes come back as they are, but the size limit still
    // applies to them: "stored" is 6 bytes and fits a limit of 6, while "too long" is 8 bytes and
    // is refused.
    const pdf::ParsedDocument document =
        load({}, {{7, {"/Filter /Unknown", "stored"}}, {8, {"/Filter /Unknown", "too long"}}});
    SafetyLimits limits;
    limits.max_decoded_stream_size = 6;
    auto stored = decode_font_stream(document.object({7, 0})->stream_value(), limits);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, "stored");
    EXPECT_FALSE(decode_font_stream(document.object({8, 0})->stream_value(), limits).has_value());
}

TEST(FontStreamDecoding, RetainedStreamsShareTheBudget) {
    const pdf::ParsedDocument document = load({}, {{7, {"", "0123456789"}}, {8, {"", "x"}}});
    const pdf::PdfObject seven = pdf::PdfObject::reference({7, 0});
    const pdf::PdfObject eight = pdf::PdfObject::reference({8, 0});
    const pdf::PdfStream& ten_bytes = document.object({7, 0})->stream_value();
    const pdf::PdfStream& one_byte = document.object({8, 0})->stream_value();
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 25;

    // Content decoded 15 bytes; the program named twice is counted once, up to the limit.
    FontStreamCache cache(15);
    // 15 + 10 = 25 bytes, equal to the limit, which is still allowed.
    auto first = cache.stream(seven, ten_bytes, limits);
    auto again = cache.stream(seven, ten_bytes, limits);
    ASSERT_TRUE(first.has_value() && again.has_value());
    // A second request through the same reference yields the same bytes, and the total stays at
    // 25, so the program is counted once.
    EXPECT_EQ(first->get(), again->get());
    EXPECT_EQ(cache.total_decoded_bytes(), 25u);

    // Written in place: decoded, never counted.
    ASSERT_TRUE(cache.stream(*document.object({7, 0}), ten_bytes, limits)
                    .has_value());
    EXPECT_EQ(cache.total_decoded_bytes(), 25u);

    // One more byte would make 26, over the limit of 25, so the request fails and the total is not
    // raised.
    auto over = cache.stream(eight, one_byte, limits);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().display(),
              "decoded content and retained font streams exceed the total decoded-size limit "
              "of 25 bytes");
    EXPECT_EQ(cache.total_decoded_bytes(), 25u);
}

}  // namespace
}  // namespace karvel
