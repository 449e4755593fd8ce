#include <gtest/gtest.h>

#include <string>

#include "karvel/document/language.hpp"

namespace karvel {
namespace {

struct TagCase {
    std::string text;
    bool pdfa1;
    bool pdfa23;
    bool pdfua1;
};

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

}  // namespace
}  // namespace karvel
