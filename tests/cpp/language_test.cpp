/*
 * Checks three language-tag grammars: one for PDF/A-1, one for PDF/A-2 and 3, and one for
 * PDF/UA-1. They are tested first on bare strings and then through the matching inspect functions,
 * which read /Lang from a dictionary in a built document. Two parameter tables give the verdict
 * each grammar should reach. The dictionary cases also cover UTF-16BE strings, references, a
 * reference cycle, a missing object and values that are not strings. The fixed tests check what a
 * finding holds, an absent /Lang, and how the reference depth limit cuts off the lookup.
 */
#include <gtest/gtest.h>

#include <string>

#include "karvel/document/language.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"

namespace karvel::language {
namespace {

// One tag and whether each of the three checks accepts it; the flags differ only where the
// grammars disagree.
struct TagCase {
    std::string text;
    bool pdfa1;
    bool pdfa23;
    bool pdfua1;
};

// Gtest prints this in failure messages; PrintToString quotes the text so embedded NUL and
// non-ASCII bytes stay visible.
void PrintTo(const TagCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class LanguageTagTest : public testing::TestWithParam<TagCase> {};

TEST_P(LanguageTagTest, EachGrammarJudgesTheTag) {
    const TagCase& c = GetParam();
    EXPECT_EQ(is_language_tag(c.text), c.pdfa1);
    EXPECT_EQ(is_language_tag_pdfa23(c.text), c.pdfa23);
    EXPECT_EQ(is_language_tag_pdfua1(c.text), c.pdfua1);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, LanguageTagTest,
    testing::Values(
        TagCase{"en-US", true, true, true},
        TagCase{"EN", true, true, true},
        TagCase{"x-klingon", true, true, true},
        TagCase{"i-default", true, true, true},
        TagCase{"abcdefgh-abcdefgh", true, true, true},
        // Digits are allowed after the first subtag from PDF/A-2 on.
        TagCase{"de-DE-1996", false, true, true},
        TagCase{"es-419", false, true, true},
        TagCase{"1en", false, false, false},
        TagCase{"en1-US", false, false, false},
        // The empty identifier is acceptable except for PDF/UA-1.
        TagCase{"", true, true, false},
        // Every subtag, empty ones included, must be 1 to 8 characters long.
        TagCase{"en-", false, false, false},
        TagCase{"-en", false, false, false},
        TagCase{"en--us", false, false, false},
        TagCase{"-", false, false, false},
        TagCase{"abcdefghi", false, false, false},
        TagCase{"en-abcdefghi", false, false, false},
        TagCase{"en-123456789", false, false, false},
        // Only ASCII letters, digits and hyphens.
        TagCase{"en_US", false, false, false},
        TagCase{"en US", false, false, false},
        TagCase{std::string("en\0", 3), false, false, false},
        TagCase{"fr-\xC3\xA9t\xC3\xA9", false, false, false},
        TagCase{"\xEF\xBC\xA5N", false, false, false}));

// A document whose object 1 is a dictionary with `lang` as its /Lang, beside a few targets for
// references: 5 is a string, 6 and 7 refer to each other, 8 refers to 5, 9 does not exist.
pdf::ParsedDocument document_with_lang(const std::string& lang) {
    // `lang` is pasted into the catalog as written, so a case can supply a string, a hex string, a
    // reference, a name or a number; object 9 is left out so that it is missing.
    const std::string bytes = test::PdfBuilder()
                                  .object(1, "<< /Type /Catalog /Lang " + lang + " >>")
                                  .object(5, "(1en)")
                                  .object(6, "7 0 R")
                                  .object(7, "6 0 R")
                                  .object(8, "5 0 R")
                                  .trailer("/Root 1 0 R")
                                  .build();
    // On a failed load the EXPECT records the failure, and an empty document is returned so the
    // caller's ASSERT on object 1 stops the test.
    auto document = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(document.has_value());
    return document ? std::move(document).value() : pdf::ParsedDocument();
}

// Each flag says whether that inspect function reports a finding; for string values this is the
// inverse of the TagCase verdict, e.g. "(de-DE-1996)" is rejected only by the PDF/A-1 grammar.
struct DictionaryCase {
    std::string lang;  // as written in the file
    bool pdfa1_finding;
    bool pdfa23_finding;
    bool pdfua1_finding;
};

void PrintTo(const DictionaryCase& c, std::ostream* out) { *out << c.lang; }

class LanguageDictionaryTest : public testing::TestWithParam<DictionaryCase> {};

TEST_P(LanguageDictionaryTest, RejectedTagsBecomeFindings) {
    const DictionaryCase& c = GetParam();
    const pdf::ParsedDocument document = document_with_lang(c.lang);
    // Object number 1, generation 0: the catalog the builder wrote.
    const pdf::PdfObject* catalog = document.object({1, 0});
    ASSERT_TRUE(catalog != nullptr && catalog->is_dictionary());
    const SafetyLimits limits;
    const auto& dictionary = catalog->dictionary_value();
    // The object id and name passed here only shape the finding's text; only whether a finding
    // exists is compared.
    EXPECT_EQ(inspect_dictionary(document, limits, dictionary, {}, "x").has_value(),
              c.pdfa1_finding);
    EXPECT_EQ(inspect_dictionary_pdfa23(document, limits, dictionary, {}, "x").has_value(),
              c.pdfa23_finding);
    EXPECT_EQ(inspect_dictionary_pdfua1(document, limits, dictionary, {}, "x").has_value(),
              c.pdfua1_finding);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LanguageDictionaryTest,
    testing::Values(
        DictionaryCase{"(en-US)", false, false, false},
        DictionaryCase{"(de-DE-1996)", true, false, false},
        DictionaryCase{"()", false, false, true},
        DictionaryCase{"(x-klingon)", false, false, false},
        // UTF-16BE text is judged, not its bytes.
        DictionaryCase{"<FEFF0065006E002D00550053>", false, false, false},
        DictionaryCase{"<FEFF00640065002D0031>", true, false, false},
        DictionaryCase{"<FEFF00E9>", true, true, true},
        // Through references; a missing object or a cycle leaves the tag unjudged.
        DictionaryCase{"5 0 R", true, true, true},
        DictionaryCase{"8 0 R", true, true, true},
        DictionaryCase{"9 0 R", false, false, false},
        DictionaryCase{"6 0 R", false, false, false},
        // Only strings are judged.
        DictionaryCase{"/1en", false, false, false},
        DictionaryCase{"1", false, false, false},
        DictionaryCase{"null", false, false, false}));

// The finding carries the object id it was given, and its description starts with the given name
// followed by the /Lang complaint.
TEST(LanguageDictionary, FindingNamesTheDictionary) {
    const pdf::ParsedDocument document = document_with_lang("(en-)");
    const auto& catalog = document.object({1, 0})->dictionary_value();
    const auto finding = inspect_dictionary(document, SafetyLimits{}, catalog, PdfObjectId{1, 0},
                                            "document catalog");
    ASSERT_TRUE(finding.has_value());
    EXPECT_EQ(finding->object_id, (PdfObjectId{1, 0}));
    EXPECT_EQ(finding->description, "document catalog /Lang is not an RFC 1766 language identifier");
}

// An empty dictionary has no /Lang at all, so even the PDF/UA-1 check, which rejects an empty tag,
// has nothing to judge.
TEST(LanguageDictionary, MissingLangGivesNothing) {
    const pdf::ParsedDocument document = document_with_lang("(1en)");
    const pdf::PdfDictionary empty;
    EXPECT_FALSE(inspect_dictionary_pdfua1(document, SafetyLimits{}, empty, {}, "x").has_value());
}

// With a limit of 1 the lookup stops after 8 -> 5, so the string "(1en)" is never reached and
// nothing is found; with 2 it is reached and rejected.
TEST(LanguageDictionary, ReferencesAreFollowedOnlyToTheDepthLimit) {
    // 8 0 R leads to 5 0 R and then to the string: two steps.
    const pdf::ParsedDocument document = document_with_lang("8 0 R");
    const auto& catalog = document.object({1, 0})->dictionary_value();
    SafetyLimits limits;
    limits.max_reference_depth = 1;
    EXPECT_FALSE(inspect_dictionary(document, limits, catalog, {}, "x").has_value());
    limits.max_reference_depth = 2;
    EXPECT_TRUE(inspect_dictionary(document, limits, catalog, {}, "x").has_value());
}

}  // namespace
}  // namespace karvel::language
