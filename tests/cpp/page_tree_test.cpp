// The catalog through the trailer's /Root and the page list of the page tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/document/catalog.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

// Serialises the builder and parses it with default options. On a parse failure it records a
// non-fatal test failure showing the error text. It then returns a default-constructed document,
// so the case goes on and fails at its own comparisons.
pdf::ParsedDocument load(const PdfBuilder& builder) {
    const std::string bytes = builder.build();
    auto document = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().display());
    return document ? std::move(document).value() : pdf::ParsedDocument();
}

// The map iterates in ascending object number, so objects reach the builder in number order
// whatever order the case lists them in. The builder is returned so that callers can chain
// .trailer(...).
PdfBuilder with_objects(const std::map<std::uint32_t, std::string>& objects) {
    PdfBuilder builder;
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder;
}

// "3 0" or "id 1 0" for a catalog, the kind and figures of an error, "none" for nothing.
std::string describe(const PdfError& error) {
    // The three kinds these tests compare are reduced to their name and figures, for example
    // "ReferenceDepth 256" or "TooManyObjects 5/4". Any other kind falls back to display().
    if (const auto* depth = error.get_if<PdfError::ReferenceDepth>()) {
        return "ReferenceDepth " + std::to_string(depth->limit);
    }
    if (const auto* count = error.get_if<PdfError::TooManyObjects>()) {
        return "TooManyObjects " + std::to_string(count->actual) + "/" +
               std::to_string(count->limit);
    }
    if (const auto* unexpected = error.get_if<PdfError::UnexpectedObject>()) {
        return "UnexpectedObject " + unexpected->what;
    }
    return error.display();
}

// Object number, then generation: {4, 2} gives "4 2".
std::string describe(const PdfObjectId& id) {
    return std::to_string(id.object_number) + " " + std::to_string(id.generation);
}

// resolve_catalog has three outcomes: an error, success with no catalog, or success with a
// catalog. They map to the error text, "none", and "id " followed by the id.
std::string describe_catalog(const pdf::ParsedDocument& document) {
    const auto catalog = resolve_catalog(document, SafetyLimits{});
    if (!catalog) return describe(catalog.error());
    if (!*catalog) return "none";
    return "id " + describe((*catalog)->object_id);
}

struct CatalogCase {
    const char* what;
    std::map<std::uint32_t, std::string> objects;
    std::string trailer;
    std::string catalog;
    // Expected result of root_reference_id. It is kept apart from the catalog result because /Root
    // can name an id even when the object there is absent or rejected; it is nullopt only when
    // /Root is missing or written in place.
    std::optional<PdfObjectId> root_id;
};

// Taken together, the rows accept a catalog only when /Root is an indirect reference whose chain
// ends in a plain dictionary, not a stream, with /Type written directly as the name Catalog. A
// reference loop fails at the default depth of 256.
TEST(Catalog, OnlyAReferenceToADictionaryOfTypeCatalogIsOne) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const CatalogCase cases[] = {
        {"reference", {{1, catalog}}, "/Root 1 0 R", "id 1 0", PdfObjectId{1, 0}},
        // The id is the one written in /Root, not that of the object at the chain's end.
        {"chain", {{1, "5 0 R"}, {5, catalog}}, "/Root 1 0 R", "id 1 0", PdfObjectId{1, 0}},
        {"direct dictionary", {{1, catalog}}, "/Root " + catalog, "none", std::nullopt},
        {"no root", {{1, catalog}}, "", "none", std::nullopt},
        {"absent target", {{1, catalog}}, "/Root 9 0 R", "none", PdfObjectId{9, 0}},
        {"not a dictionary", {{1, "[/Catalog]"}}, "/Root 1 0 R", "none", PdfObjectId{1, 0}},
        {"stream", {{1, "<< /Type /Catalog /Length 0 >>\nstream\n\nendstream"}}, "/Root 1 0 R",
         "none", PdfObjectId{1, 0}},
        {"type as string", {{1, "<< /Type (Catalog) >>"}}, "/Root 1 0 R", "none",
         PdfObjectId{1, 0}},
        {"type by reference", {{1, "<< /Type 2 0 R >>"}, {2, "/Catalog"}}, "/Root 1 0 R", "none",
         PdfObjectId{1, 0}},
        {"no type", {{1, "<< /Pages 2 0 R >>"}}, "/Root 1 0 R", "none", PdfObjectId{1, 0}},
        {"other type", {{1, "<< /Type /Catalogue >>"}}, "/Root 1 0 R", "none",
         PdfObjectId{1, 0}},
        {"cycle", {{1, "2 0 R"}, {2, "1 0 R"}}, "/Root 1 0 R", "ReferenceDepth 256",
         PdfObjectId{1, 0}},
    };
    for (const CatalogCase& c : cases) {
        // Each row gets a fresh document. An empty trailer text is how the "no root" row leaves
        // /Root out.
        const pdf::ParsedDocument document = load(with_objects(c.objects).trailer(c.trailer));
        EXPECT_EQ(describe_catalog(document), c.catalog) << c.what;
        EXPECT_EQ(root_reference_id(document), c.root_id) << c.what;
    }
}

// The page list as "3 0, 5 0, direct", or the error.
std::string describe_pages(const pdf::ParsedDocument& document, const SafetyLimits& limits) {
    // Every PageCase puts the catalog at object 1. If that object is missing or is not a
    // dictionary, the EXPECT records it, and "no catalog" makes the case's comparison fail as
    // well.
    const pdf::PdfObject* catalog = document.object({1, 0});
    EXPECT_TRUE(catalog != nullptr && catalog->is_dictionary());
    if (catalog == nullptr || !catalog->is_dictionary()) return "no catalog";
    // The walk starts from the catalog dictionary itself, not from object 2. This lets the "pages
    // written in place" row hand over a /Pages dictionary that has no object number.
    const auto pages = collect_pages(document, catalog->dictionary_value(), limits);
    if (!pages) return describe(pages.error());
    std::string text;
    for (const PageEntry& page : *pages) {
        if (!text.empty()) text += ", ";
        // The id is empty for a page dictionary written directly inside a /Kids array. That page
        // is shown as "direct".
        const auto id = page.object_id();
        text += id ? describe(*id) : "direct";
    }
    return text;
}

struct PageCase {
    const char* what;
    std::map<std::uint32_t, std::string> objects;  // 1 is the catalog
    std::string pages;
    // Only the object-count bound is varied per case. The depth bound stays at its default, which
    // is why every cycle row expects "ReferenceDepth 256".
    std::size_t max_object_count = DEFAULT_MAX_OBJECT_COUNT;
};

// gtest calls this to name a parameter in failure output, so the case's text shows instead of a
// dump of its maps.
void PrintTo(const PageCase& c, std::ostream* out) { *out << c.what; }

class PageListTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageListTest, ListsTheLeafPagesInDocumentOrder) {
    const PageCase& c = GetParam();
    const pdf::ParsedDocument document = load(with_objects(c.objects).trailer("/Root 1 0 R"));
    SafetyLimits limits;
    // A fresh SafetyLimits per run, so the lowered count from one case cannot leak into another.
    limits.max_object_count = c.max_object_count;
    EXPECT_EQ(describe_pages(document, limits), c.pages);
}

// /Pages points at object 2, so the tree root is object 2 in every case that uses this catalog.
const std::string CATALOG = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string PAGE = "<< /Type /Page >>";
// Expected when a node's /Type is missing, is a string instead of a name, or is reached through a
// reference. Such a node fails the whole walk instead of being skipped.
const std::string TYPE_ERROR =
    "UnexpectedObject page tree node has a missing or unrecognized /Type";

// Object 9 is never defined. It is skipped in the page list, yet it still counts toward the object
// limit.
const std::map<std::uint32_t, std::string> FIVE_VALUES = {
    {1, CATALOG},
    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] >>"},
    {3, PAGE},
    {4, "<< /Type /Pages /Kids [5 0 R] >>"},
    {5, PAGE}};

// The rows show leaves listed depth first in /Kids order. Absent, non-dictionary and stream kids
// are skipped without error, and a page reached twice is listed twice. A missing or non-array
// /Kids yields no pages, while node cycles and /Kids reference loops stop with ReferenceDepth.
INSTANTIATE_TEST_SUITE_P(
    Trees, PageListTest,
    testing::Values(
        PageCase{"two levels",
                 {{1, CATALOG},
                  {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] >>"},
                  {3, PAGE},
                  {4, "<< /Type /Pages /Kids [5 0 R] >>"},
                  {5, PAGE},
                  {6, PAGE}},
                 "3 0, 5 0, 6 0"},
        PageCase{"no pages entry", {{1, "<< /Type /Catalog >>"}}, ""},
        PageCase{"pages is a page", {{1, CATALOG}, {2, PAGE}}, "2 0"},
        PageCase{"pages written in place",
                 {{1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] >> >>"}, {3, PAGE}},
                 "3 0"},
        PageCase{"absent, non-dictionary and stream kids are skipped",
                 {{1, CATALOG},
                  {2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R (x) 5 0 R] >>"},
                  {3, PAGE},
                  {4, "<< /Type /Page /Length 0 >>\nstream\n\nendstream"},
                  {5, PAGE}},
                 "3 0, 5 0"},
        PageCase{"page written in place",
                 {{1, CATALOG}, {2, "<< /Type /Pages /Kids [" + PAGE + " 3 0 R] >>"}, {3, PAGE}},
                 "direct, 3 0"},
        PageCase{"kids by reference",
                 {{1, CATALOG},
                  {2, "<< /Type /Pages /Kids 7 0 R >>"},
                  {3, PAGE},
                  {7, "[3 0 R 3 0 R]"}},
                 "3 0, 3 0"},
        PageCase{"kids missing, absent or not an array",
                 {{1, CATALOG},
                  {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>"},
                  {3, "<< /Type /Pages >>"},
                  {4, "<< /Type /Pages /Kids 9 0 R >>"},
                  {5, "<< /Type /Pages /Kids << >> >>"}},
                 ""},
        PageCase{"shared page listed by two nodes",
                 {{1, CATALOG},
                  {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
                  {3, "<< /Type /Pages /Kids [5 0 R] >>"},
                  {4, "<< /Type /Pages /Kids [5 0 R] >>"},
                  {5, PAGE}},
                 "5 0, 5 0"},
        PageCase{"node listing itself",
                 {{1, CATALOG}, {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>"}, {3, PAGE}},
                 "ReferenceDepth 256"},
        PageCase{"node listing its grandparent",
                 {{1, CATALOG},
                  {2, "<< /Type /Pages /Kids [3 0 R] >>"},
                  {3, "<< /Type /Pages /Kids [2 0 R] >>"}},
                 "ReferenceDepth 256"},
        PageCase{"kids array in a cycle",
                 {{1, CATALOG}, {2, "<< /Type /Pages /Kids 7 0 R >>"}, {7, "8 0 R"}, {8, "7 0 R"}},
                 "ReferenceDepth 256"},
        // The root, its page and the root again: the third value closes the cycle, long
        // before the depth bound would be reached.
        PageCase{"cycle noticed when it closes",
                 {{1, CATALOG}, {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] >>"}, {3, PAGE}},
                 "ReferenceDepth 256",
                 3},
        // Every value counts: the root, its three kids (one absent), the page below the second.
        PageCase{"five values at an object limit of five", FIVE_VALUES, "3 0, 5 0", 5},
        PageCase{"five values over an object limit of four", FIVE_VALUES, "TooManyObjects 5/4", 4},
        PageCase{"missing type on an intermediate node",
                 {{1, CATALOG}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Kids [] >>"}},
                 TYPE_ERROR},
        PageCase{"type as a string",
                 {{1, CATALOG}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type (Page) >>"}},
                 TYPE_ERROR},
        PageCase{"type by reference",
                 {{1, CATALOG}, {2, "<< /Type 3 0 R /Kids [] >>"}, {3, "/Pages"}},
                 TYPE_ERROR}));

// A chain of `levels` Pages nodes (objects 2 onwards, the root at depth 0) ending in a page.
PdfBuilder page_chain(std::uint32_t levels) {
    // Object 1 is the catalog. The loop writes Pages nodes 2 through levels, each listing the next
    // object, and the page goes at levels + 1. For levels 3: nodes 2 and 3, and the page at 4, at
    // depth 2.
    PdfBuilder builder;
    builder.object(1, CATALOG).trailer("/Root 1 0 R");
    for (std::uint32_t n = 2; n < levels + 1; ++n) {
        builder.object(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    }
    builder.object(levels + 1, PAGE);
    return builder;
}

// With 256, nodes 2..256 lead to the page at object 257. A page at depth 255 passes the default
// bound of 256 but fails at 255, so a tree of n levels needs a limit of at least n.
TEST(PageList, TreeExactlyAsDeepAsTheLimitIsAccepted) {
    // 256 levels: the page sits at depth 255.
    const pdf::ParsedDocument document = load(page_chain(256));
    SafetyLimits limits;
    EXPECT_EQ(describe_pages(document, limits), "257 0");
    // The same document is walked again; only the bound changes.
    limits.max_reference_depth = 255;
    EXPECT_EQ(describe_pages(document, limits), "ReferenceDepth 255");
}

TEST(PageEntry, ResolvesToTheDictionaryWithoutFollowingFurther) {
    const pdf::ParsedDocument document =
        load(with_objects({{3, PAGE},
                           {4, "<< /Length 0 >>\nstream\n\nendstream"},
                           {5, "3 0 R"}}));
    // The address check on the next line shows that resolve returns a pointer into the document's
    // own object, not a copy.
    const pdf::PdfDictionary* page = PageEntry::indirect({3, 0}).resolve(document);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, &document.object({3, 0})->dictionary_value());
    // Object 4 is a stream and object 5 is a reference to object 3. Both give null, so resolve
    // accepts only a plain dictionary and does not follow a further reference. Absent object 9
    // also gives null.
    EXPECT_EQ(PageEntry::indirect({4, 0}).resolve(document), nullptr);
    EXPECT_EQ(PageEntry::indirect({5, 0}).resolve(document), nullptr);
    EXPECT_EQ(PageEntry::indirect({9, 0}).resolve(document), nullptr);

    // A direct entry wraps a dictionary already in hand. resolve hands that dictionary back, and
    // there is no id to report.
    const PageEntry direct = PageEntry::direct(document.object({3, 0})->dictionary_value());
    ASSERT_NE(direct.resolve(document), nullptr);
    EXPECT_EQ(direct.resolve(document)->get("Type")->as_name(), "Page");
    EXPECT_FALSE(direct.object_id().has_value());
    // The generation number is kept as given, not forced to 0.
    EXPECT_EQ(PageEntry::indirect({4, 2}).object_id(), (PdfObjectId{4, 2}));
}

// The nearest node with /Resources decides, whatever its value is.
TEST(InheritedPageResources, NearestNodeWithTheKeyDecides) {
    struct Case {
        const char* what;
        std::map<std::uint32_t, std::string> objects;
        // The object whose dictionary is expected, "none", or the error.
        std::string expected;
    };
    // The rows show that a /Resources that cannot be used still ends the search with null. This
    // holds for a stream or a dangling reference, and the parent's value is not consulted. A
    // /Parent loop fails with ReferenceDepth at the default bound.
    const Case cases[] = {
        {"own", {{3, "<< /Type /Page /Parent 2 0 R /Resources 6 0 R >>"}, {6, "<< /A 1 >>"}},
         "6"},
        {"from the grandparent",
         {{3, "<< /Type /Page /Parent 2 0 R >>"},
          {2, "<< /Type /Pages /Parent 1 0 R >>"},
          {1, "<< /Type /Pages /Resources 6 0 R >>"},
          {6, "<< /A 1 >>"}},
         "6"},
        {"own stream stops the search",
         {{3, "<< /Type /Page /Parent 2 0 R /Resources 6 0 R >>"},
          {2, "<< /Type /Pages /Resources 7 0 R >>"},
          {6, "<< /Length 0 >>\nstream\n\nendstream"},
          {7, "<< /A 1 >>"}},
         "none"},
        {"dangling own reference stops the search",
         {{3, "<< /Type /Page /Parent 2 0 R /Resources 9 0 R >>"},
          {2, "<< /Type /Pages /Resources 7 0 R >>"},
          {7, "<< /A 1 >>"}},
         "none"},
        {"none anywhere", {{3, "<< /Type /Page /Parent 2 0 R >>"}, {2, "<< /Type /Pages >>"}},
         "none"},
        {"parent cycle",
         {{3, "<< /Type /Page /Parent 2 0 R >>"}, {2, "<< /Type /Pages /Parent 3 0 R >>"}},
         "ReferenceDepth 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pdf::ParsedDocument document = load(with_objects(c.objects));
        // The search starts at object 3's dictionary and moves up through /Parent links.
        const auto found = inherited_page_resources(
            document, document.object({3, 0})->dictionary_value(), SafetyLimits{});
        std::string actual;
        if (!found) {
            actual = describe(found.error());
        } else if (*found == nullptr) {
            actual = "none";
        } else {
            // Identifies the result by comparing addresses with each object of the case, which
            // only works if the returned pointer points into the document. If nothing matches,
            // actual stays empty and the check fails.
            for (const auto& [number, _] : c.objects) {
                if (document.object({number, 0})->as_dictionary() == *found) {
                    actual = std::to_string(number);
                }
            }
        }
        EXPECT_EQ(actual, c.expected);
    }
}

}  // namespace
}  // namespace karvel
