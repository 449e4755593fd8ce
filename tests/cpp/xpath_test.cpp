/*
 * Tests compile_xpath as a plain yes/no syntax check: a list of accepted and rejected expressions,
 * refusal of extreme parenthesis nesting without crashing, and no output on stderr for malformed
 * input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/platform/xml/xpath.hpp"

namespace karvel::xml {
namespace {

// Unknown functions, unbound variables, namespace prefixes and names that are also operators such
// as "div" are all accepted, because only the form of the expression is judged.
TEST(Xpath, JudgesSyntaxOnly) {
    const std::vector<std::string> valid = {
        "foo(1,2)", "$var + 1", "concat('a')", "a div div", "p:f()", "p:a/q:b",
        "/",        "//a[@x='1']/text()", "child::a[1] | ../b", "-(1)",
    };
    for (const std::string& text : valid) EXPECT_TRUE(compile_xpath(text)) << text;
    // The NUL case is built with an explicit length of 3 so the embedded zero byte stays in the
    // string instead of ending it.
    const std::vector<std::string> invalid = {
        "", " \n\t", "a[", "//", "1 +", "a b", ")", "f(1", std::string("a\0b", 3),
    };
    for (const std::string& text : invalid) EXPECT_FALSE(compile_xpath(text)) << text;
}

TEST(Xpath, DeepNestingIsRefusedWithoutCrashing) {
    // 100000 open parentheses, first alone and then balanced around a literal; both must be
    // refused rather than overflowing the parser's recursion.
    const std::string open(100000, '(');
    EXPECT_FALSE(compile_xpath(open));
    EXPECT_FALSE(compile_xpath(open + "1" + std::string(100000, ')')));
}

TEST(Xpath, WritesNothingToStderr) {
    // Each call mixes a syntax error with byte sequences that must be rejected; the captured
    // stderr must stay empty across all four.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(compile_xpath("a["));
    EXPECT_FALSE(compile_xpath("1 +"));
    EXPECT_FALSE(compile_xpath("a\xEF\xBF\xBE"));
    EXPECT_FALSE(compile_xpath("\xC0\x99"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace karvel::xml
