// Font and colourant names in page resources that are not UTF-8: which names are read, whose
// identity a finding carries, and the depth bound of the walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "karvel/document/page_tree.hpp"
#include "karvel/document/unicode_names.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

// A name of the bytes C3 28: a lead byte followed by no continuation.
constexpr const char* BAD = "/#C3#28";

// A Type1 font dictionary whose /BaseFont defaults to the invalid name BAD.
std::string font(const std::string& base_font = BAD) {
    return "<< /Type /Font /Subtype /Type1 /BaseFont " + base_font + " >>";
}

// Catalog 1 and page tree 2 listing `kids`; the other objects as given.
PdfBuilder document_with(const std::string& kids,
                         const std::map<std::uint32_t, std::string>& objects) {
    // The page tree gets no /Count, and pages get resources only from what a case writes.
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [" + kids + "] >>")
        .trailer("/Root 1 0 R");
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

// One indirect page 3 with these resources.
PdfBuilder page_with(const std::string& resources,
                     std::map<std::uint32_t, std::string> objects = {}) {
    // Object 3 is set last, so a caller's own entry for 3 is replaced by this page.
    objects[3] = "<< /Type /Page /Parent 2 0 R /Resources " + resources + " >>";
    return document_with("3 0 R", objects);
}

// The findings as "12 0: description" ("-" without object id), or the error.
std::vector<std::string> names(const PdfBuilder& builder, const SafetyLimits& limits = {},
                               InspectionNeed need = InspectionNeed::Required) {
    // Pages are collected under default limits, so the given limits and need reach only the
    // inspection. A failure at any stage returns a single line naming that stage.
    const std::string bytes = builder.build();
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    if (!loaded) return {"load: " + loaded.error().display()};
    const pdf::ParsedDocument& document = *loaded;
    const auto pages =
        collect_pages(document, document.object({1, 0})->dictionary_value(), SafetyLimits{});
    if (!pages) return {"pages: " + pages.error().display()};
    const auto summary = unicode_names::inspect(document, *pages, limits, need);
    if (!summary) return {"error: " + summary.error().display()};
    std::vector<std::string> out;
    for (const RuleFailure& finding : summary->failures) {
        // The owner is the object number and generation of the object the finding carries, or '-'
        // when it carries none.
        const std::string owner =
            finding.object_id ? std::to_string(finding.object_id->object_number) + " " +
                                    std::to_string(finding.object_id->generation)
                              : "-";
        out.push_back(owner + ": " + finding.description);
    }
    return out;
}

using Names = std::vector<std::string>;
const std::string FONT_FINDING = "a font /BaseFont name is not valid UTF-8";
const std::string DEVICEN_FINDING = "a DeviceN colourant name is not valid UTF-8";

// In these cases, findings come from /BaseFont of dictionaries typed /Font and from colourant
// names of Separation and DeviceN spaces. C3 A9 is valid UTF-8, and two bad colourants in one
// DeviceN space give a single finding. A /Type given by reference is followed, but a family name
// given by reference is not.
TEST(UnicodeNames, WhichNamesAreRead) {
    struct Case {
        const char* what;
        PdfBuilder builder;
        Names expected;
    };
    const Case cases[] = {
        {"indirect font", page_with("<< /Font << /F1 7 0 R >> >>", {{7, font()}}),
         {"7 0: " + FONT_FINDING}},
        {"overlong form", page_with("<< /Font << /F1 7 0 R >> >>", {{7, font("/#C0#AF")}}),
         {"7 0: " + FONT_FINDING}},
        {"encoded surrogate",
         page_with("<< /Font << /F1 7 0 R >> >>", {{7, font("/#ED#A0#80")}}),
         {"7 0: " + FONT_FINDING}},
        {"valid name", page_with("<< /Font << /F1 7 0 R >> >>", {{7, font("/Helv#C3#A9")}}),
         {}},
        {"no /Type", page_with("<< /Font << /F1 << /BaseFont /#C3#28 >> >> >>"), {}},
        {"font descriptor",
         page_with("<< /Font << /F1 << /Type /FontDescriptor /BaseFont /#C3#28 >> >> >>"), {}},
        {"/Type by reference",
         page_with("<< /Font << /F1 << /Type 8 0 R /BaseFont /#C3#28 >> >> >>",
                   {{8, "/Font"}}),
         {"3 0: " + FONT_FINDING}},
        {"two colourants of one DeviceN space",
         page_with("<< /ColorSpace << /CS [/DeviceN [/#C3#28 /#FF] /DeviceCMYK 9 0 R] >> >>"),
         {"3 0: " + DEVICEN_FINDING}},
        {"DeviceN names by reference",
         page_with("<< /ColorSpace << /CS [/DeviceN 8 0 R /DeviceCMYK 9 0 R] >> >>",
                   {{8, "[/#C3#28]"}}),
         {"3 0: " + DEVICEN_FINDING}},
        {"Separation colourant",
         page_with("<< /ColorSpace << /CS 8 0 R >> >>",
                   {{8, "[/Separation /#C3#28 /DeviceGray 9 0 R]"}}),
         {"8 0: a Separation colourant name is not valid UTF-8"}},
        {"alternate space inside an image",
         page_with("<< /XObject << /Im 8 0 R >> >>",
                   {{8, "<< /Subtype /Image /ColorSpace [/Indexed [/Separation /#C3#28 "
                        "/DeviceGray 9 0 R] 0 <00>] /Length 0 >>\nstream\n\nendstream"}}),
         {"8 0: a Separation colourant name is not valid UTF-8"}},
        {"shapes that name no colourant",
         page_with("<< /ColorSpace << /A [/Separation] /B [/DeviceN] /C [/Separation <C328> "
                   "/DeviceGray 9 0 R] /D [8 0 R /#C3#28 /DeviceGray 9 0 R] >> >>",
                   {{8, "/Separation"}}),
         {}},
        {"names elsewhere",
         page_with("<< /#C3#28 << /Type /#C3#28 >> /ExtGState << /G /#C3#28 >> >>"), {}},
        // Sorted by description for one owner: D before f.
        {"DeviceN before font",
         page_with("<< /Font << /F1 << /Type /Font /BaseFont /#C3#28 >> >> "
                   "/ColorSpace << /CS [/DeviceN [/#C3#28] /DeviceCMYK 9 0 R] >> >>"),
         {"3 0: " + DEVICEN_FINDING, "3 0: " + FONT_FINDING}},
    };
    // Compares the whole ordered list, so order and duplicates matter.
    for (const Case& c : cases) {
        EXPECT_EQ(names(c.builder), c.expected) << c.what;
    }
}

TEST(UnicodeNames, FindingsCarryTheFirstReferenceFollowed) {
    struct Case {
        const char* what;
        PdfBuilder builder;
        Names expected;
    };
    // The start of a page dictionary. Each case appends the /Resources value and the closing
    // brackets.
    const std::string page_4 = "<< /Type /Page /Parent 2 0 R /Resources ";
    // In the three-page case, /X 4 0 R leads from the shared resources to page 4, whose /CS holds
    // the DeviceN name, so that finding is owned by 4. In the last case, '-' sorts before '7',
    // putting the inline page's finding first.
    const Case cases[] = {
        {"font shared by two pages",
         document_with("3 0 R 4 0 R",
                       {{3, page_4 + "<< /Font << /F1 7 0 R >> >> >>"},
                        {4, page_4 + "<< /Font << /F1 7 0 R >> >> >>"},
                        {7, font()}}),
         {"7 0: " + FONT_FINDING}},
        {"direct font in two pages",
         document_with("3 0 R 4 0 R",
                       {{3, page_4 + "<< /Font << /F1 " + font() + " >> >> >>"},
                        {4, page_4 + "<< /Font << /F1 " + font() + " >> >> >>"}}),
         {"3 0: " + FONT_FINDING, "4 0: " + FONT_FINDING}},
        // The resources dictionary is walked for each page, never as the owner.
        {"shared indirect resources",
         document_with("3 0 R 4 0 R",
                       {{3, page_4 + "6 0 R >>"},
                        {4, page_4 + "6 0 R >>"},
                        {6, "<< /Font << /F1 " + font() + " >> >>"}}),
         {"3 0: " + FONT_FINDING, "4 0: " + FONT_FINDING}},
        {"resources inherited from the page tree",
         document_with("3 0 R",
                       {{2, "<< /Type /Pages /Kids [3 0 R] /Resources << /Font << /F1 " +
                                font() + " >> >> >>"},
                        {3, "<< /Type /Page /Parent 2 0 R >>"}}),
         {"3 0: " + FONT_FINDING}},
        // Each page gets the findings written in place in the inherited resources; what lies
        // behind a reference keeps the identity it was first reached through.
        {"resources inherited by three pages",
         document_with("3 0 R 4 0 R 5 0 R",
                       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Resources << /Font << "
                            "/F1 " + font() + " /F2 7 0 R >> /X 4 0 R >> >>"},
                        {3, "<< /Type /Page /Parent 2 0 R >>"},
                        {4, "<< /Type /Page /Parent 2 0 R /CS [/DeviceN [/#FF] /DeviceCMYK "
                            "9 0 R] >>"},
                        {5, "<< /Type /Page /Parent 2 0 R >>"},
                        {7, font()}}),
         {"2 0: " + FONT_FINDING, "3 0: " + FONT_FINDING, "4 0: " + DEVICEN_FINDING,
          "4 0: " + FONT_FINDING, "5 0: " + FONT_FINDING, "7 0: " + FONT_FINDING}},
        {"inline page sorts first",
         document_with("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 " + font() +
                           " >> >> >> 4 0 R",
                       {{4, page_4 + "<< /Font << /F1 7 0 R >> >> >>"}, {7, font()}}),
         {"-: " + FONT_FINDING, "7 0: " + FONT_FINDING}},
    };
    // Each case must give exactly the expected lines, owners included.
    for (const Case& c : cases) {
        EXPECT_EQ(names(c.builder), c.expected) << c.what;
    }
}

TEST(UnicodeNames, DepthBelowTheResourcesIsBounded) {
    // The font's entries sit four levels below the resources dictionary, or five.
    const PdfBuilder four = page_with("<< /X [[" + font() + "]] >>");
    const PdfBuilder five = page_with("<< /X [[[" + font() + "]]] >>");
    // With a depth limit of 4, the font four levels down is still read, and one level more ends
    // the walk with an error instead of findings.
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    EXPECT_EQ(names(four, limits), Names{"3 0: " + FONT_FINDING});
    EXPECT_EQ(names(five, limits),
              Names{"error: reference chain exceeds the configured depth of 4"});

    // A cycle through references is walked once.
    EXPECT_EQ(names(page_with("<< /X 8 0 R >>", {{8, "<< /Next 8 0 R /F " + font() + " >>"}})),
              Names{"8 0: " + FONT_FINDING});
}

// Pages 3 and 4 name each other as /Parent. collect_pages still succeeds, since the errors below
// come from the inspection stage.
TEST(UnicodeNames, NotApplicableReadsNothing) {
    // A /Parent cycle would end the walk with an error.
    const PdfBuilder cyclic = document_with(
        "3 0 R", {{3, "<< /Type /Page /Parent 4 0 R >>"}, {4, "<< /Parent 3 0 R >>"}});
    // With NotApplicable the inspection returns no findings and no error. With Unknown it walks
    // the names and fails at the default depth of 256.
    EXPECT_EQ(names(cyclic, {}, InspectionNeed::NotApplicable), Names{});
    EXPECT_EQ(names(cyclic, {}, InspectionNeed::Unknown),
              Names{"error: reference chain exceeds the configured depth of 256"});
}

}  // namespace
}  // namespace karvel
