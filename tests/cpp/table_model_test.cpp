// Tables read through their structure elements: spans, overlapping cells, caption position,
// headers and the table limits, on the walk and through whole PDF/UA-1 runs.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/validation.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/structure/document_features.hpp"
#include "karvel/structure/structure_tree.hpp"
#include "finding_lines.hpp"
#include "pdf_builder.hpp"
#include "xmp_packets.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;
using Lines = std::vector<std::string>;
using Objects = std::map<std::uint32_t, std::string>;

// A tagged PDF/UA-1 document: catalog 1, page 3, metadata 4, root 6 holding the Table,
// object 7, with the kids `rows`, and `more_root_kids`; `objects` are added.
std::string tagged_table(const std::string& rows, const Objects& objects = {},
                         const std::string& more_root_kids = "") {
    // The catalog has /Lang, /MarkInfo marked true, the display-title preference and XMP metadata
    // with pdfuaid part 1 and a title. Around a valid table, a full PDF/UA-1 run then reports
    // nothing: the 'scoped headers' case in EndToEnd expects no failures.
    PdfBuilder builder;
    builder
        .object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /Lang (en) /MarkInfo << "
                   "/Marked true >> /ViewerPreferences << /DisplayDocTitle true >> "
                   "/StructTreeRoot 6 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>")
        .stream(4, "/Type /Metadata /Subtype /XML",
                test::xmp_description("<pdfuaid:part>1</pdfuaid:part><dc:title><rdf:Alt>"
                                      "<rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt>"
                                      "</dc:title>"))
        .object(6, "<< /Type /StructTreeRoot /K [7 0 R " + more_root_kids + "] >>")
        .object(7, "<< /S /Table /P 6 0 R /K [" + rows + "] >>")
        .trailer("/Root 1 0 R /ID [<00112233445566778899aabbccddeeff> "
                 "<00112233445566778899aabbccddeeff>]");
    // Extra objects are written after the fixed ones. Cases number them from 8 up, for cells
    // reached by reference, so that a finding can carry that cell's object id.
    for (const auto& [number, body] : objects) builder.object(number, body);
    return builder.build();
}

// A row of the cells given, each written in full.
std::string row(const std::string& cells) { return "<< /S /TR /P 7 0 R /K [" + cells + "] >>"; }

// A cell of type `type` with the Table attributes `attributes` and more entries `more`.
std::string cell(const std::string& type, const std::string& attributes = "",
                 const std::string& more = "") {
    // Every cell names the Table, object 7, as its parent, whether it is written inline in a row
    // or as an object of its own.
    std::string body = "<< /S /" + type + " /P 7 0 R " + more;
    // Attributes go into one Table-owned /A dictionary. With none given, no /A is written, so the
    // cell has no span, scope, headers or ID from attributes.
    if (!attributes.empty()) body += " /A << /O /Table " + attributes + " >>";
    return body + " >>";
}

// The result of one walk: the error when a limit or a fault ends it, and the summary the walk
// filled in up to that point.
struct Walked {
    Result<void, PdfError> result;
    DocumentFeatureSummary summary;
};

// Parses the bytes and walks the structure tree from catalog object 1, asking for the features the
// PDF/UA-1 profile needs. A failed load counts as a test failure and returns a default Walked.
Walked walk(const std::string& bytes, const SafetyLimits& limits = {}) {
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(loaded.has_value());
    Walked walked;
    if (!loaded) return walked;
    const pdf::PdfObject* catalog = loaded->object({1, 0});
    // The summary is filled in place. The result says only whether the walk finished, so a case
    // must check the result before it trusts the summary.
    walked.result = inspect_structure_tree(
        *loaded, catalog->dictionary_value(), limits,
        FeatureDemand::for_profile(ValidationProfile::PdfUa1), walked.summary);
    return walked;
}

// Gathers the summary's six table lists under short keys and leaves out the empty ones. A case
// with no table findings therefore expects an empty map, and a finding of an unexpected kind shows
// up as an extra key.
std::map<std::string, Lines> table_findings(const DocumentFeatureSummary& s) {
    const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
        {"caption position", &s.table_elements_with_caption_not_first_or_last},
        {"column row spans", &s.table_elements_with_unequal_column_row_spans},
        {"row column spans", &s.table_elements_with_unequal_row_column_spans},
        {"intersections", &s.table_cells_with_intersections},
        {"undetermined", &s.table_cells_with_undetermined_headers},
        {"undefined", &s.table_cells_with_undefined_headers},
    };
    std::map<std::string, Lines> out;
    for (const auto& [name, list] : lists) {
        if (!list->empty()) out[name] = test::finding_lines(*list);
    }
    return out;
}

// Descriptions shared by several expectations below. A finding line is 'N G: description' for a
// cell reached by reference and '-: description' for a cell written inline.
const std::string NO_HEADERS =
    "a TD has no /Headers attribute and its headers cannot be determined algorithmically";
const std::string INTERSECTION = "a table cell has an intersection with another table cell";

// Each case builds a one-table document, walks it and compares the non-empty table lists with the
// expected map, keyed as in table_findings.
TEST(TableModel, Findings) {
    struct Case {
        const char* what;
        std::string rows;
        Objects objects;
        std::map<std::string, Lines> expected;
    };
    const std::string COLUMN = "/Scope /Column";
    // In 'undefined header', cell 9 lists h1, zz and the byte 0xFF. h1 is defined, so only zz and
    // the unreadable byte are named, the byte as U+FFFD. Cell 8 points at the column-scoped h2 and
    // is not reported. In 'a TD at the top left', both findings are the second-row TDs: one is
    // under a TD, the other under an unscoped TH.
    const std::vector<Case> cases = {
        {"headers scoped for their columns",
         row(cell("TH", COLUMN) + cell("TH", COLUMN)) + row(cell("TD") + cell("TD")), {}, {}},
        // Only the TD under the unscoped TH is left without a header.
        {"one scope missing", row(cell("TH", COLUMN) + cell("TH")) + row("8 0 R 9 0 R"),
         {{8, cell("TD")}, {9, cell("TD")}},
         {{"undetermined", {"9 0: " + NO_HEADERS}}}},
        {"a header scoped for its row", row(cell("TH") + cell("TD")) + row(cell("TH", "/Scope /Row") + "8 0 R"),
         {{8, cell("TD")}},
         {{"undetermined", {"-: " + NO_HEADERS}}}},
        // The scoped TH above the run of unscoped ones still counts; a TD breaks the run.
        {"runs of headers", row(cell("TH", COLUMN) + cell("TH", COLUMN)) +
                                row(cell("TH") + cell("TD")) + row("8 0 R" + cell("TD")),
         {{8, cell("TD")}}, {}},
        {"undefined header",
         row(cell("TH", "", "/ID (h1)") + cell("TH", COLUMN, "/ID (h2)")) +
             row(cell("TD", "/Headers [(h1)]") + "8 0 R") + row("9 0 R" + cell("TD")),
         {{8, cell("TD", "/Headers [(h2)]")}, {9, cell("TD", "/Headers [(h1) (zz) (\\377)]")}},
         {{"undefined",
           {"9 0: a TD references undefined header(s) zz, \xEF\xBF\xBD and its headers cannot "
            "be determined algorithmically"}}}},
        {"a TD at the top left is never reported", row(cell("TD") + cell("TH")) +
                                                       row(cell("TD") + cell("TD")),
         {},
         {{"undetermined", {"-: " + NO_HEADERS, "-: " + NO_HEADERS}}}},
        // Widths 2 and 1; a slot stays empty, so the headers are not judged.
        {"rows of widths 2 and 1", row(cell("TD", "/ColSpan 2")) + row(cell("TD")), {},
         {{"row column spans", {"7 0: a Table structure element has rows spanning different "
                                "numbers of columns"}},
          {"column row spans", {"7 0: a Table structure element has columns spanning "
                                "different numbers of rows"}}}},
        // The spanning cell of the second row is placed right of the tall one by first fit.
        {"overlapping cells", row("8 0 R 9 0 R") + row("10 0 R"),
         {{8, cell("TD")}, {9, cell("TD", "/RowSpan 2")}, {10, cell("TD", "/ColSpan 2")}},
         {{"intersections", {"9 0: " + INTERSECTION, "10 0: " + INTERSECTION}},
          {"row column spans", {"7 0: a Table structure element has rows spanning different "
                                "numbers of columns"}},
          {"column row spans", {"7 0: a Table structure element has columns spanning "
                                "different numbers of rows"}}}},
        {"overlapping direct cells", row(cell("TD") + cell("TD", "/RowSpan 2")) +
                                         row(cell("TD", "/ColSpan 2")),
         {},
         {{"intersections", {"-: " + INTERSECTION}},
          {"row column spans", {"7 0: a Table structure element has rows spanning different "
                                "numbers of columns"}},
          {"column row spans", {"7 0: a Table structure element has columns spanning "
                                "different numbers of rows"}}}},
        // The later attribute dictionary wins; zero and negative spans are ignored.
        {"spans from several attribute dictionaries",
         row("<< /S /TD /A [<< /O /Table /ColSpan 3 >> << /O /Layout /ColSpan 1 >> "
             "<< /O /Table /ColSpan 2 /RowSpan 0 >>] >>") +
             row(cell("TD", "/ColSpan -1") + cell("TD")),
         {}, {}},
        {"a second row wider than the first", row(cell("TD")) + row(cell("TD") + cell("TD")),
         {},
         {{"row column spans", {"7 0: a Table structure element has rows spanning different "
                                "numbers of columns"}}}},
        {"rows inside sections", "<< /S /THead /K " + row(cell("TH", COLUMN)) +
                                     " >> << /S /TBody /K [" + row(cell("TD")) + "] >>",
         {}, {}},
        {"caption first and last", "<< /S /Caption >> " + row(cell("TD")) + row(cell("TD")), {},
         {}},
        {"caption between rows", row(cell("TD")) + "<< /S /Caption >> " + row(cell("TD")), {},
         {{"caption position", {"7 0: a Table structure element contains a Caption child that "
                                "is neither first nor last"}}}},
    };
    // ASSERT stops at the first case whose walk fails and prints its name and error. Comparing
    // whole maps also catches any list that should have stayed empty.
    for (const Case& c : cases) {
        const Walked walked = walk(tagged_table(c.rows, c.objects));
        ASSERT_TRUE(walked.result.has_value()) << c.what << ": " << walked.result.error().display();
        EXPECT_EQ(table_findings(walked.summary), c.expected) << c.what;
    }
}

// When a limit is exceeded, the walk returns an error instead of a summary.
TEST(TableModel, LimitsEndTheRun) {
    // Under the default limits a span of 1025 is refused and 1024 is accepted, so the span bound
    // is inclusive.
    const Walked span = walk(tagged_table(row(cell("TD", "/RowSpan 1025"))));
    ASSERT_FALSE(span.result.has_value());
    EXPECT_EQ(span.result.error().display(),
              "table cell span 1025 exceeds the configured 1024 span limit");
    EXPECT_TRUE(walk(tagged_table(row(cell("TD", "/RowSpan 1024")))).result.has_value());

    SafetyLimits limits;
    // One row of three cells needs three grid columns, one more than the limit of 2. The message
    // gives the dimensions as 0x3 and restates all three limits, with the defaults of 1024 rows
    // and 1000000 cells.
    limits.max_table_grid_columns = 2;
    const Walked wide = walk(tagged_table(row(cell("TD") + cell("TD") + cell("TD"))), limits);
    ASSERT_FALSE(wide.result.has_value());
    EXPECT_EQ(wide.result.error().display(),
              "table grid dimensions 0x3 violate configured limits: at most 1024 rows, 2 "
              "columns, and 1000000 cells");

    // The rows are counted as they are collected, before any grid is made.
    limits = {};
    // Three one-cell rows exceed a row limit of 2 and give the same TableGridLimit kind of error
    // as too many columns.
    limits.max_table_grid_rows = 2;
    const Walked tall = walk(tagged_table(row(cell("TD")) + row(cell("TD")) + row(cell("TD"))),
                             limits);
    ASSERT_FALSE(tall.result.has_value());
    EXPECT_TRUE(tall.result.error().is<PdfError::TableGridLimit>());

    // A span within the limit can still make a grid too large.
    limits = {};
    // A single 100 by 100 cell stays within the 1024 span limit but covers 10000 grid slots, ten
    // times the 1000-cell limit.
    limits.max_table_grid_cells = 1000;
    const Walked big = walk(tagged_table(row(cell("TD", "/RowSpan 100 /ColSpan 100"))), limits);
    ASSERT_FALSE(big.result.has_value());
    EXPECT_TRUE(big.result.error().is<PdfError::TableGridLimit>());
}

// Header lists that many cells share are read once, but every cell that takes them is
// charged for them, so a shared list cannot multiply past the object-count limit.
TEST(TableModel, SharedHeaderListsCountPerCell) {
    // Thirty header ids, x0 to x29. No cell defines any of them.
    std::string headers;
    for (int i = 0; i < 30; ++i) headers += "(x" + std::to_string(i) + ") ";
    // Two TH cells over two rows that each reference object 9 twice, so four TDs share one object.
    const std::string rows = row(cell("TH") + cell("TH")) + row("9 0 R 9 0 R") + row("9 0 R 9 0 R");
    // Object 8 is an attribute array holding one Table dictionary. Every TD reaches the shared
    // header list through /A 8 0 R.
    const Objects objects = {{8, "[<< /O /Table /Headers [" + headers + "] >>]"},
                             {9, "<< /S /TD /P 7 0 R /A 8 0 R >>"}};
    SafetyLimits limits;
    // Charged per cell, the four TDs account for 4 × 30 = 120 header entries. The walk fits under
    // a limit of 200 but fails under 100.
    limits.max_object_count = 200;
    const Walked fits = walk(tagged_table(rows, objects), limits);
    ASSERT_TRUE(fits.result.has_value()) << fits.result.error().display();
    // Each of the four TD placements refers only to undefined headers, so each is reported, even
    // though they are the same object.
    EXPECT_EQ(fits.summary.table_cells_with_undefined_headers.size(), 4u);
    limits.max_object_count = 100;
    const Walked over = walk(tagged_table(rows, objects), limits);
    ASSERT_FALSE(over.result.has_value());
    EXPECT_TRUE(over.result.error().is<PdfError::TooManyObjects>());
}

// Whole PDF/UA-1 runs: the rules, their messages and objects, and the quick verdict.
TEST(TableModel, EndToEnd) {
    // Each failure is a rule id and a message, listed in the order the report gives them.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> failures;
    };
    // A list element with the given kids, placed among the structure root's kids beside the table.
    const auto L = [](const std::string& kids) {
        return "<< /S /L /P 7 0 R /K [" + kids + "] >>";
    };
    // The first case puts a bare MCID 0, a Caption and an LI into that list and expects no
    // failure. A P inside a TR breaks the TR-kids rule. The inline overlapping cells give a single
    // intersection failure.
    const std::vector<Case> cases = {
        {"list with an MCID, a Caption and an item",
         tagged_table(row(cell("TD")), {}, L("0 << /S /Caption /P 7 0 R >> << /S /LI /P 7 0 R >>")),
         {}},
        {"row holding a paragraph", tagged_table(row(cell("TD") + cell("P"))),
         {{"PDFUA1-TR-KIDS-001", "a TR structure element contains a child other than TH or TD"}}},
        {"rows of widths 2 and 1", tagged_table(row(cell("TD", "/ColSpan 2")) + row(cell("TD"))),
         {{"PDFUA1-TABLE-COLUMN-ROWSPAN-001",
           "a Table structure element has columns spanning different numbers of rows"},
          {"PDFUA1-TABLE-ROW-COLUMNSPAN-001",
           "a Table structure element has rows spanning different numbers of columns"}}},
        {"overlapping cells",
         tagged_table(row(cell("TD") + cell("TD", "/RowSpan 2")) + row(cell("TD", "/ColSpan 2"))),
         {{"PDFUA1-TABLE-CELL-INTERSECTION-001", INTERSECTION},
          {"PDFUA1-TABLE-COLUMN-ROWSPAN-001",
           "a Table structure element has columns spanning different numbers of rows"},
          {"PDFUA1-TABLE-ROW-COLUMNSPAN-001",
           "a Table structure element has rows spanning different numbers of columns"}}},
        {"scoped headers", tagged_table(row(cell("TH", "/Scope /Column") + cell("TH", "/Scope /Column")) +
                                        row(cell("TD") + cell("TD"))),
         {}},
        {"one scope missing", tagged_table(row(cell("TH", "/Scope /Column") + cell("TH")) +
                                           row(cell("TD") + cell("TD"))),
         {{"PDFUA1-TABLE-HEADERS-SCOPE-001", NO_HEADERS}}},
    };
    // Each case runs exhaustively to collect every failure, then lazily. The lazy verdict must be
    // compliant exactly when the exhaustive run found nothing.
    for (const Case& c : cases) {
        const auto report = validate_bytes_with_mode(c.bytes, ValidationProfile::PdfUa1,
                                                     SafetyLimits{}, ValidationMode::Exhaustive);
        ASSERT_TRUE(report.has_value()) << c.what << ": " << report.error().display();
        std::vector<std::pair<std::string, std::string>> actual;
        for (const ValidationFailure& failure : report->failures()) {
            actual.emplace_back(failure.rule_id, failure.message);
        }
        EXPECT_EQ(actual, c.failures) << c.what;
        const auto quick = validate_bytes_lazy(c.bytes, ValidationProfile::PdfUa1, SafetyLimits{});
        ASSERT_TRUE(quick.has_value()) << c.what;
        EXPECT_EQ(quick->is_compliant, c.failures.empty()) << c.what;
    }
    // Limit errors also end a whole validation run. The test looks for the walk's message inside
    // the run's error text instead of comparing the whole text.
    const auto span = validate_bytes_with_mode(tagged_table(row(cell("TD", "/RowSpan 1025"))),
                                               ValidationProfile::PdfUa1, SafetyLimits{},
                                               ValidationMode::Exhaustive);
    ASSERT_FALSE(span.has_value());
    EXPECT_NE(span.error().display().find(
                  "table cell span 1025 exceeds the configured 1024 span limit"),
              std::string::npos)
        << span.error().display();
    SafetyLimits narrow;
    // With columns narrowed to 2, both the exhaustive and the lazy run return an error rather than
    // a report or a verdict.
    narrow.max_table_grid_columns = 2;
    const std::string wide = tagged_table(row(cell("TD") + cell("TD") + cell("TD")));
    const auto grid = validate_bytes_with_mode(wide, ValidationProfile::PdfUa1, narrow,
                                               ValidationMode::Exhaustive);
    ASSERT_FALSE(grid.has_value());
    EXPECT_NE(grid.error().display().find("table grid dimensions 0x3 violate configured limits"),
              std::string::npos)
        << grid.error().display();
    EXPECT_FALSE(validate_bytes_lazy(wide, ValidationProfile::PdfUa1, narrow).has_value());
}

}  // namespace
}  // namespace karvel
