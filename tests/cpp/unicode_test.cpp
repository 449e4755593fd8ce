/*
 * Checks the Unicode helpers against fixed expectations: general category, the Grapheme_Extend
 * property and simple one-to-one case mappings, then UTF-8 and UTF-16 decoding that replaces
 * ill-formed input with U+FFFD instead of failing, and UTF-8 encoding round trips. The category,
 * extend and lowercase lookups are also probed with 0x110000, just past the Unicode range, to show
 * that such input gets a neutral answer rather than an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

TEST(UnicodeProperties, GeneralCategory) {
    struct Case {
        char32_t c;
        GeneralCategory category;
    };
    // The cases include a surrogate (Cs), a private-use character (Co), an unassigned code point
    // and 0x110000; the last two must both come back as Cn.
    const std::vector<Case> cases = {
        {U'A', GeneralCategory::Lu},      {U'\u00DF', GeneralCategory::Ll},
        {U'\u01C5', GeneralCategory::Lt}, {U'\u0300', GeneralCategory::Mn},
        {U'0', GeneralCategory::Nd},      {U' ', GeneralCategory::Zs},
        {U'\u00A0', GeneralCategory::Zs}, {U'\u2028', GeneralCategory::Zl},
        {U'\u2029', GeneralCategory::Zp}, {0x1F, GeneralCategory::Cc},
        {0x85, GeneralCategory::Cc},      {U'\u200D', GeneralCategory::Cf},
        {0xD800, GeneralCategory::Cs},    {U'\uE000', GeneralCategory::Co},
        {0x0378, GeneralCategory::Cn},    {0x110000, GeneralCategory::Cn},
        {U'\u20AC', GeneralCategory::Sc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unicode_general_category(c.c), c.category) << std::hex << +c.c;
}

TEST(UnicodeProperties, GraphemeExtend) {
    for (char32_t c : {U'\u0300', U'\u200C', U'\uFE0F', U'\uFF9E', char32_t{0xE0100}})
        EXPECT_TRUE(is_grapheme_extend(c)) << std::hex << +c;
    // The skin-tone modifiers break graphemes like Extend but lack the property.
    for (char32_t c : {U'a', U'\u200D', char32_t{0x1F3FB}, char32_t{0x1F3FF}, char32_t{0x110000}})
        EXPECT_FALSE(is_grapheme_extend(c)) << std::hex << +c;
}

TEST(UnicodeProperties, SimpleCaseMappings) {
    // A simple mapping always gives one code point, so U+00DF stays itself here even though its
    // full uppercase form is two letters.
    EXPECT_EQ(simple_uppercase(U'a'), U'A');
    EXPECT_EQ(simple_uppercase(U'\u00DF'), U'\u00DF');
    EXPECT_EQ(simple_uppercase(U'\u03C2'), U'\u03A3');
    EXPECT_EQ(simple_uppercase(U'1'), U'1');
    // Under the simple mapping U+0130 lowercases to a plain i, without the combining dot that the
    // full mapping adds.
    EXPECT_EQ(simple_lowercase(U'\u0130'), U'i');
    EXPECT_EQ(simple_lowercase(U'\u1E9E'), U'\u00DF');
    // Out-of-range input is returned unchanged rather than rejected.
    EXPECT_EQ(simple_lowercase(char32_t{0x110000}), char32_t{0x110000});
}

TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // Each maximal subpart of an ill-formed sequence becomes one replacement, and so does each
    // byte that can never start one, which is why a truncated sequence gives a single replacement
    // while the overlong and surrogate forms give one per byte.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {fffd, fffd},                                      // a real U+FFFD stays valid
        {"a\x80z", "a" + fffd + "z"},                      // stray continuation byte
        {"\xC0\xAF", fffd + fffd},                         // overlong lead is never valid
        {"\xE0\x80\x80", fffd + fffd + fffd},              // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},              // encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},   // above U+10FFFF
        {"\xE2\x82z", fffd + "z"},                         // truncated: one replacement
        {"\xF0\x9F\x98", fffd},                            // truncated at the end
        {"\xFF\xFE", fffd + fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text);
        // Validity is tied to lossy decoding: input counts as valid exactly when decoding leaves
        // it unchanged, and the literal U+FFFD case shows this differs from containing no
        // replacement character.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
    }
}

TEST(Utf8, EncodesAndDecodesCodePoints) {
    // The values sit on both sides of each length boundary, so one-, two-, three- and four-byte
    // forms are all round-tripped, and length must cover the whole encoding.
    for (char32_t c : {char32_t{0}, U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFF',
                       char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string bytes;
        append_utf8(bytes, c);
        const Utf8Step step = decode_utf8(bytes);
        EXPECT_TRUE(step.valid);
        EXPECT_EQ(step.code_point, c);
        EXPECT_EQ(step.length, bytes.size());
    }
    std::string bad;
    // A surrogate and a value past U+10FFFF cannot be encoded, so each is written as one U+FFFD,
    // six bytes in all.
    append_utf8(bad, 0xDC00);
    append_utf8(bad, 0x110000);
    EXPECT_EQ(bad, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, LossyDecodingInBothByteOrders) {
    const std::string fffd = "\xEF\xBF\xBD";
    std::string out;
    // "A", U+1F600 as a pair, a lone low surrogate, a lone high surrogate before "B".
    append_utf16_lossy(out, std::string("\x00\x41\xD8\x3D\xDE\x00\xDC\x00\xD8\x00\x00\x42", 12),
                       ByteOrder::BigEndian);
    EXPECT_EQ(out, "A\xF0\x9F\x98\x80" + fffd + fffd + "B");

    out.clear();
    // Five bytes leave one odd byte after two whole code units, and that dangling byte becomes one
    // replacement.
    append_utf16_lossy(out, std::string("\x41\x00\xE9\x00\x42", 5), ByteOrder::LittleEndian);
    EXPECT_EQ(out, "A\xC3\xA9" + fffd);

    out.clear();
    // A high surrogate that ends the input has no partner and is replaced like a lone one.
    append_utf16_lossy(out, std::string("\x3D\xD8", 2), ByteOrder::LittleEndian);
    EXPECT_EQ(out, fffd);
}

}  // namespace
}  // namespace karvel
