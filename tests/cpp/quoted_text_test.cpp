#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/platform/quoted_text.hpp"

namespace karvel {
namespace {

TEST(QuotedText, EscapesWhatIsNotPrintable) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"1b", R"("1b")"},
        {R"(say "hi" \ it's)", R"("say \"hi\" \\ it's")"},
        {std::string("\t\r\n\0", 4), R"("\t\r\n\0")"},
        {"\x01\x1F\x7F", R"("\u{1}\u{1f}\u{7f}")"},
        {"\xC2\x85", R"("\u{85}")"},                              // C1 control
        {"a\xC2\xA0" "b", R"("a\u{a0}b")"},                       // no-break space (Zs)
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},   // line and paragraph separators
        {"\xE2\x80\x8B\xEF\xBB\xBF", R"("\u{200b}\u{feff}")"},   // format characters
        {"\xEE\x80\x80", R"("\u{e000}")"},                        // private use
        {"\xCD\xB8", R"("\u{378}")"},                             // unassigned
        {"e\xCC\x81", R"("e\u{301}")"},                           // combining acute accent
        {"\xE2\x80\x8C", R"("\u{200c}")"},                        // ZWNJ extends graphemes
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5", "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\""},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBB", "\"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBB\""},  // skin tone
        {"a\xFF", "\"a\xEF\xBF\xBD\""},                           // invalid UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_text(c.text), c.quoted) << c.quoted;
}

TEST(QuotedText, ListForm) {
    EXPECT_EQ(quoted_list({}), "[]");
    const std::vector<std::string> texts = {"1", "", "a\"b\n"};
    EXPECT_EQ(quoted_list(texts), R"(["1", "", "a\"b\n"])");
}

}  // namespace
}  // namespace karvel
