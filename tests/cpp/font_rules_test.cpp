// The font rules through the dispatcher: which lists each part reads, in which order, joined
// how; the embedding message; the PDF/UA-1 rows; the Type 3 Unicode exemptions.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/font_rules.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "support/document_records.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Id = std::optional<PdfObjectId>;

constexpr PdfObjectId OBJ_4{4, 0};
constexpr PdfObjectId OBJ_9{9, 0};

// Findings default to object 4, so only rows needing object 9 or no object pass an id.
RuleFailure finding(std::string description, Id id = OBJ_4) { return {id, std::move(description)}; }

struct Expected {
    // The test compares this with the reported id after remap_local_rule_id.
    std::string rule_id;  // as reported, with the run's prefix
    std::string message;
    Id object_id;
};

struct RuleCase {
    const char* name;
    ValidationProfile profile;
    std::function<void(FontEmbeddingSummary&)> change;
    std::vector<Expected> expected;
    // Counts findings, not rows, so it exceeds the number of rows wherever a row joins several
    // findings.
    std::uint64_t failed_checks;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// One finding, named after its list, in every list the PDF/A rules and the PDF/UA rules read.
void every_list(FontEmbeddingSummary& f) {
    f.failures = {finding("font object 4 0")};
    f.invalid_types = {finding("type")};
    f.invalid_subtypes = {finding("subtype")};
    f.invalid_base_fonts = {finding("basefont")};
    f.invalid_first_chars = {finding("firstchar")};
    f.invalid_last_chars = {finding("lastchar")};
    f.invalid_widths = {finding("widths")};
    f.invalid_font_file_subtypes = {finding("file1")};
    f.invalid_font_file_subtypes_pdfa2 = {finding("file2")};
    f.incompatible_type0_system_info = {finding("sysinfo1")};
    f.incompatible_type0_system_info_pdfa2 = {finding("sysinfo2")};
    f.incompatible_type0_system_info_pdfua1 = {finding("sysinfo-ua")};
    f.invalid_cid_to_gid_maps = {finding("cidtogid1")};
    f.invalid_cid_to_gid_maps_pdfa2 = {finding("cidtogid2")};
    f.unembedded_cmaps = {finding("cmap-embed")};
    f.unembedded_predefined_cmaps = {finding("predefined")};
    f.invalid_cmap_wmodes = {finding("wmode")};
    f.invalid_cmap_cids = {finding("cid-range")};
    f.invalid_cmap_references = {finding("cmap-ref")};
    f.oversized_cmap_cids = {finding("max-cid")};
    f.invalid_type1_subset_charsets = {finding("charset")};
    f.invalid_type1_charsets_pdfua1 = {finding("charset-ua")};
    f.invalid_cid_subset_cidsets = {finding("cidset")};
    f.invalid_cid_subset_cidsets_pdfua1 = {finding("cidset-ua")};
    f.missing_cid_subset_cidsets = {finding("missing-cidset")};
    f.invalid_nonsymbolic_truetype_encodings = {finding("nonsym1")};
    f.invalid_nonsymbolic_truetype_encodings_pdfa2 = {finding("nonsym2")};
    f.invalid_nonsymbolic_truetype_encodings_pdfua1 = {finding("nonsym-ua")};
    f.invalid_nonsymbolic_truetype_cmaps = {finding("nonsym-cmap")};
    f.invalid_symbolic_truetype_encodings = {finding("sym-enc")};
    f.invalid_symbolic_truetype_cmaps = {finding("sym-cmap1")};
    f.invalid_symbolic_truetype_cmaps_pdfa2 = {finding("sym-cmap2")};
    f.invalid_unicode_mappings = {finding("unicode")};
    f.invalid_unicode_values_pdfua1 = {finding("unicode-value-ua")};
    f.notdef_glyphs_pdfua1 = {finding("notdef-ua")};
    // The only finding on object 9, so any row joining it with the Type 1 glyph finding spans two
    // objects.
    f.missing_truetype_glyphs = {finding("tt-glyph", OBJ_9)};
    f.missing_type1_glyphs = {finding("t1-glyph", OBJ_4)};
    f.inconsistent_truetype_widths = {finding("glyph-width")};
    // The nesting finding belongs to no object, so its rows carry no id.
    f.excessive_graphics_state_nesting = {finding("nesting", std::nullopt)};
}

// The table rows, then the rows after it, then the embedding rule. The Unicode and .notdef
// rules between them are not this family's.
const std::vector<Expected> PART_1 = {
    {"PDFA1B-FONT-TYPE-001", "type", OBJ_4},
    {"PDFA1B-FONT-SUBTYPE-001", "subtype", OBJ_4},
    {"PDFA1B-FONT-BASEFONT-001", "basefont", OBJ_4},
    {"PDFA1B-FONT-FIRSTCHAR-001", "firstchar", OBJ_4},
    {"PDFA1B-FONT-LASTCHAR-001", "lastchar", OBJ_4},
    {"PDFA1B-FONT-WIDTHS-001", "widths", OBJ_4},
    {"PDFA1B-FONT-FILE-SUBTYPE-001", "file1", OBJ_4},
    {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "sysinfo1", OBJ_4},
    {"PDFA1B-CIDTOGIDMAP-001", "cidtogid1", OBJ_4},
    {"PDFA1B-CMAP-WMODE-001", "wmode", OBJ_4},
    {"PDFA1B-CMAP-CID-RANGE-001", "cid-range", OBJ_4},
    {"PDFA1B-CMAP-MAX-CID-001", "max-cid", OBJ_4},
    {"PDFA1B-TYPE1-SUBSET-CHARSET-001", "charset", OBJ_4},
    {"PDFA1B-CID-SUBSET-CIDSET-001", "cidset", OBJ_4},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "nonsym1", OBJ_4},
    {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "sym-enc", OBJ_4},
    {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", "sym-cmap1", OBJ_4},
    {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", "tt-glyph", OBJ_9},
    {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", "t1-glyph", OBJ_4},
    {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", "glyph-width", OBJ_4},
    {"PDFA1B-GRAPHICS-STATE-NESTING-001", "nesting", std::nullopt},
    {"PDFA1B-CID-SUBSET-CIDSET-001", "missing-cidset", OBJ_4},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "nonsym-cmap", OBJ_4},
    {"PDFA1B-CMAP-EMBEDDING-001", "predefined", OBJ_4},
    {"PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font object 4 0", OBJ_4},
};

// Compared with part 1, part 2 reads the lists marked pdfa2, adds rows for embedded and referenced
// CMaps, and files the nonsymbolic cmap finding under its own rule. It does not read the
// missing-CIDSet or predefined-CMap lists. Each row holds one finding, so 25 rows match 25 failed
// checks. Both parts word the embedding message as "font program is not embedded for" plus the
// description.
const std::vector<Expected> PART_2 = {
    {"PDFA2B-FONT-TYPE-001", "type", OBJ_4},
    {"PDFA2B-FONT-SUBTYPE-001", "subtype", OBJ_4},
    {"PDFA2B-FONT-BASEFONT-001", "basefont", OBJ_4},
    {"PDFA2B-FONT-FIRSTCHAR-001", "firstchar", OBJ_4},
    {"PDFA2B-FONT-LASTCHAR-001", "lastchar", OBJ_4},
    {"PDFA2B-FONT-WIDTHS-001", "widths", OBJ_4},
    {"PDFA2B-FONT-FILE-SUBTYPE-001", "file2", OBJ_4},
    {"PDFA2B-TYPE0-CID-SYSTEM-INFO-001", "sysinfo2", OBJ_4},
    {"PDFA2B-CIDTOGIDMAP-001", "cidtogid2", OBJ_4},
    {"PDFA2B-CMAP-EMBEDDING-001", "cmap-embed", OBJ_4},
    {"PDFA2B-CMAP-WMODE-001", "wmode", OBJ_4},
    {"PDFA2B-CMAP-CID-RANGE-001", "cid-range", OBJ_4},
    {"PDFA2B-CMAP-REFERENCE-001", "cmap-ref", OBJ_4},
    {"PDFA2B-CMAP-MAX-CID-001", "max-cid", OBJ_4},
    {"PDFA2B-TYPE1-SUBSET-CHARSET-001", "charset", OBJ_4},
    {"PDFA2B-CID-SUBSET-CIDSET-001", "cidset", OBJ_4},
    {"PDFA2B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "nonsym2", OBJ_4},
    {"PDFA2B-TRUETYPE-SYMBOLIC-ENCODING-001", "sym-enc", OBJ_4},
    {"PDFA2B-TRUETYPE-SYMBOLIC-CMAP-001", "sym-cmap2", OBJ_4},
    {"PDFA2B-TRUETYPE-GLYPH-PRESENCE-001", "tt-glyph", OBJ_9},
    {"PDFA2B-TYPE1-GLYPH-PRESENCE-001", "t1-glyph", OBJ_4},
    {"PDFA2B-TRUETYPE-GLYPH-WIDTH-001", "glyph-width", OBJ_4},
    {"PDFA2B-GRAPHICS-STATE-NESTING-001", "nesting", std::nullopt},
    {"PDFA2B-TRUETYPE-NONSYMBOLIC-CMAP-001", "nonsym-cmap", OBJ_4},
    {"PDFA2B-FONT-EMBEDDING-001", "font program is not embedded for font object 4 0", OBJ_4},
};

// PDF/UA reads its own ua lists plus some PDF/A-2 ones (cidtogid2, sym-cmap2) and keeps the
// embedding description unchanged. It joins both glyph-presence lists into one row whose message
// is the object 4 finding and whose id is empty, since objects 4 and 9 are both in it. That join
// makes 17 rows from 18 findings.
const std::vector<Expected> PDFUA = {
    {"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", "sysinfo-ua", OBJ_4},
    {"PDFUA1-FONT-EMBEDDING-001", "font object 4 0", OBJ_4},
    {"PDFUA1-FONT-TYPE1-CHARSET-001", "charset-ua", OBJ_4},
    {"PDFUA1-CID-SUBSET-CIDSET-001", "cidset-ua", OBJ_4},
    // The lowest object id first, whichever kind of font it came from.
    {"PDFUA1-FONT-GLYPH-PRESENCE-001", "t1-glyph", std::nullopt},
    {"PDFUA1-FONT-GLYPH-WIDTH-001", "glyph-width", OBJ_4},
    {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", "nonsym-cmap", OBJ_4},
    {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", "nonsym-ua", OBJ_4},
    {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", "sym-enc", OBJ_4},
    {"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", "sym-cmap2", OBJ_4},
    {"PDFUA1-FONT-UNICODE-MAPPING-001", "unicode", OBJ_4},
    {"PDFUA1-FONT-UNICODE-VALUE-001", "unicode-value-ua", OBJ_4},
    {"PDFUA1-NOTDEF-GLYPH-001", "notdef-ua", OBJ_4},
    {"PDFUA1-CIDTOGIDMAP-001", "cidtogid2", OBJ_4},
    {"PDFUA1-CMAP-EMBEDDING-001", "cmap-embed", OBJ_4},
    {"PDFUA1-CMAP-WMODE-001", "wmode", OBJ_4},
    {"PDFUA1-CMAP-REFERENCE-001", "cmap-ref", OBJ_4},
};

const std::vector<RuleCase>& rule_cases() {
    static const std::vector<RuleCase> cases = {
        {"EveryListEmpty", P::PdfA1b, [](FontEmbeddingSummary&) {}, {}, 0},
        {"PartOne", P::PdfA1b, every_list, PART_1, 25},
        {"PartTwo", P::PdfA2b, every_list, PART_2, 25},
        {"TwoFontsJoinedWithoutAnObject", P::PdfA1b,
         [](FontEmbeddingSummary& f) {
             // Two fonts with an invalid /Type give one row carrying the first message. The row
             // covers objects 4 and 9, so it has no object id.
             f.invalid_types = {finding("font object 4 0 has a missing or invalid /Type"),
                                finding("font object 9 0 has a missing or invalid /Type", OBJ_9)};
             // Three unembedded findings, one of them repeated, give one embedding row. Failed
             // checks still count every finding: 2 + 3 = 5.
             f.failures = {finding("font object 4 0"), finding("font object 4 0"),
                           finding("font object 9 0", OBJ_9)};
         },
         {{"PDFA1B-FONT-TYPE-001", "font object 4 0 has a missing or invalid /Type",
           std::nullopt},
          {"PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for font object 4 0",
           std::nullopt}},
         5},
        {"PdfUaRows", P::PdfUa1, every_list, PDFUA, 18},
    };
    return cases;
}

class FontRules : public testing::TestWithParam<RuleCase> {};

TEST_P(FontRules, ReportsTheseFailuresInThisOrder) {
    const RuleCase& c = GetParam();
    // Starts from a conforming document with a sound header and sound features, so only the font
    // findings the case sets can fail.
    PdfDocument document = test::conforming_document(c.profile);
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    // The case edits only the font summary.
    c.change(summary.font_embedding);

    const ValidationFailures failures = collect_validation_failures(
        document, summary, c.profile, ValidationMode::Exhaustive, std::nullopt);
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    // On a count mismatch the reported ids are printed, since the rows below could not be matched
    // one to one.
    ASSERT_EQ(failures.entries.size(), c.expected.size()) << testing::PrintToString(ids);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const ValidationFailure& f = failures.entries[i];
        EXPECT_EQ(remap_local_rule_id(c.profile, f.rule_id), c.expected[i].rule_id);
        EXPECT_EQ(f.message, c.expected[i].message) << f.rule_id;
        EXPECT_EQ(f.object_id, c.expected[i].object_id) << f.rule_id;
        EXPECT_EQ(f.category, FailureCategory::Conformance);
    }
    // Checked apart from the rows, since joined rows hide how many findings they hold.
    EXPECT_EQ(failures.failed_checks, c.failed_checks);
}

INSTANTIATE_TEST_SUITE_P(Rows, FontRules, testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FontRules, TypeThreeExemptionsDropOnlyEqualFindings) {
    FontEmbeddingSummary f;
    // Only findings equal in both object id and description are dropped. "a" matches. "b" differs
    // in object. "c" has no id in the exemption but object 4 in the mapping list. "d" matches,
    // with no id on either side.
    f.invalid_unicode_mappings = {finding("a"), finding("b"), finding("c"),
                                  finding("d", std::nullopt)};
    f.unicode_mapping_type3_exemptions = {finding("a"), finding("b", OBJ_9),
                                          finding("c", std::nullopt), finding("d", std::nullopt)};
    EXPECT_EQ(remove_type3_unicode_exemptions(f),
              (std::vector<RuleFailure>{finding("b"), finding("c")}));
    f.unicode_mapping_type3_exemptions.clear();
    // With no exemptions the list comes back unchanged.
    EXPECT_EQ(remove_type3_unicode_exemptions(f), f.invalid_unicode_mappings);
}

}  // namespace
}  // namespace karvel
