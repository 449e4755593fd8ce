/*
 * Checks the exact message text and the safety-limit classification of each PdfError variant,
 * built from fixed arguments through a table of cases. It also checks that wrapping an error in
 * ValidationError keeps the text and maps that classification onto the SafetyLimit or Parser kind.
 * Further tests cover the profile and OS-error ValidationError variants. A last test compares the
 * SafetyLimits defaults with SafetyLimits::unlimited().
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"

namespace karvel {
namespace {

using pdf::DecompressFailure;
using pdf::PdfParserError;
using pdf::PdfParserErrorKind;

// One table row. name becomes the generated test name, and make builds a fresh error on each call,
// so the error and its wrapped copy do not share an object. text is the exact expected display
// string and safety_limit the expected is_safety_limit result.
struct PdfErrorCase {
    const char* name;
    PdfError (*make)();
    const char* text;
    bool safety_limit;
};

// Built once in a function-local static and returned by reference, so ValuesIn reads a table that
// stays alive. Each name must be unique and contain only letters and digits, because the lambda at
// instantiation turns it into a test name.
const std::vector<PdfErrorCase>& pdf_error_cases() {
    static const std::vector<PdfErrorCase> cases = {
        {"InputTooLarge", [] { return PdfError(PdfError::InputTooLarge{300, 200}); },
         "input is 300 bytes, exceeding the 200-byte limit", true},
        {"ParseOther",
         [] { return PdfError::parse(PdfParserError(PdfParserErrorKind::Xref, "bad xref")); },
         "PDF parser rejected the input: bad xref", false},
        {"ParseDecodeLimit",
         [] {
             // Same parser error kind as the corrupt row below but with a decoded-size failure.
             // The expected true here, against false there, shows that the classification follows
             // the DecompressFailure and not the error kind alone.
             return PdfError::parse(PdfParserError(PdfParserErrorKind::Decompress, "too big",
                                                   DecompressFailure::DecodedSizeLimitExceeded));
         },
         "PDF parser rejected the input: too big", true},
        {"ParseCorrupt",
         [] {
             return PdfError::parse(PdfParserError(PdfParserErrorKind::Decompress, "corrupt",
                                                   DecompressFailure::CorruptData));
         },
         "PDF parser rejected the input: corrupt", false},
        {"TooManyObjects", [] { return PdfError(PdfError::TooManyObjects{1000001, 1000000}); },
         "PDF contains 1000001 objects, exceeding the 1000000-object limit", true},
        {"ReferenceDepth", [] { return PdfError(PdfError::ReferenceDepth{256}); },
         "reference chain exceeds the configured depth of 256", true},
        {"UnexpectedObject",
         [] { return PdfError(PdfError::UnexpectedObject{"missing indirect object"}); },
         "required object has an unexpected type: missing indirect object", false},
        {"XmpDecodeLimit", [] { return PdfError(PdfError::XmpDecodeLimit{"limit 5"}); },
         "XMP metadata stream exceeds the decoded-size limit: limit 5", true},
        {"IccDecodeLimit", [] { return PdfError(PdfError::IccDecodeLimit{"limit 5"}); },
         "ICC profile stream exceeds the decoded-size limit: limit 5", true},
        {"ContentDecodeLimit", [] { return PdfError(PdfError::ContentDecodeLimit{1024}); },
         "a content stream exceeds the decoded-size limit of 1024 bytes", true},
        {"TotalContentDecodeLimit",
         [] { return PdfError(PdfError::TotalContentDecodeLimit{2048}); },
         "content streams exceed the total decoded-size limit of 2048 bytes", true},
        {"TotalDecodedStreamLimit",
         [] { return PdfError(PdfError::TotalDecodedStreamLimit{4096}); },
         "decoded content and retained font streams exceed the total decoded-size limit of 4096 "
         "bytes",
         true},
        {"FormInvocationLimit", [] { return PdfError(PdfError::FormInvocationLimit{10000}); },
         "Form XObject invocations exceed the configured limit of 10000", true},
        {"TableSpanLimit", [] { return PdfError(PdfError::TableSpanLimit{2000, 1024}); },
         "table cell span 2000 exceeds the configured 1024 span limit", true},
        {"TableGridLimit",
         [] { return PdfError(PdfError::TableGridLimit{2000, 3, 1024, 1024, 1000000}); },
         "table grid dimensions 2000x3 violate configured limits: at most 1024 rows, 1024 "
         "columns, and 1000000 cells",
         true},
        {"UnicodeCmapMappingLimit",
         [] { return PdfError(PdfError::UnicodeCmapMappingLimit{1000001, 1000000}); },
         "ToUnicode CMap expands to 1000001 mappings, exceeding the configured 1000000-mapping "
         "limit",
         true},
        {"FontDecodeLimit", [] { return PdfError(PdfError::FontDecodeLimit{33554432}); },
         "embedded font program exceeds the decoded-size limit of 33554432 bytes", true},
        {"XfaDecodeLimit", [] { return PdfError(PdfError::XfaDecodeLimit{7}); },
         "an XFA stream exceeds the decoded-size limit of 7 bytes", true},
    };
    return cases;
}

class PdfErrorDisplay : public testing::TestWithParam<PdfErrorCase> {};

TEST_P(PdfErrorDisplay, TextAndClassification) {
    // make is called twice in this test, once for the bare error and once for the wrapped one, so
    // neither check depends on the other having left the error unchanged.
    const PdfErrorCase& c = GetParam();
    PdfError error = c.make();
    EXPECT_EQ(error.display(), c.text);
    EXPECT_EQ(error.is_safety_limit(), c.safety_limit);

    // Wrapped for the caller, the text is unchanged and the kind follows the limit test.
    ValidationError wrapped(c.make());
    EXPECT_EQ(wrapped.display(), c.text);
    EXPECT_EQ(wrapped.kind(),
              c.safety_limit ? ValidationErrorKind::SafetyLimit : ValidationErrorKind::Parser);
}

// One test per row, named after the row's name field, for example
// AllVariants/PdfErrorDisplay.TextAndClassification/InputTooLarge.
INSTANTIATE_TEST_SUITE_P(AllVariants, PdfErrorDisplay, testing::ValuesIn(pdf_error_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValidationErrorTest, ProfileKindsAndTexts) {
    // Both profile variants map to the Profile kind. The missing declaration takes no argument,
    // while the invalid one appends its reason after a colon.
    ValidationError missing(ValidationError::MissingProfileDeclaration{});
    EXPECT_EQ(missing.display(),
              "document does not declare a PDF/A or PDF/UA validation profile; an explicit "
              "profile is required");
    EXPECT_EQ(missing.kind(), ValidationErrorKind::Profile);

    ValidationError invalid(ValidationError::InvalidProfileDeclaration{"two parts"});
    EXPECT_EQ(invalid.display(), "document has an invalid validation profile declaration: two parts");
    EXPECT_EQ(invalid.kind(), ValidationErrorKind::Profile);
}

TEST(ValidationErrorTest, InputIoCarriesTheSystemText) {
    // Built from a raw errno value. The expected text embeds the system's description of ENOENT
    // and its number 2, so it matches only where the platform's errno value and message agree with
    // that string.
    ValidationError error = ValidationError::from_os_error(ENOENT);
    EXPECT_EQ(error.display(), "could not read input: No such file or directory (os error 2)");
    EXPECT_EQ(error.kind(), ValidationErrorKind::InputIo);
}

TEST(SafetyLimitsTest, DefaultsAndUnlimited) {
    // Default-constructed limits. Five fields are checked here, and more exist, as the unlimited
    // check of max_unicode_cmap_mappings shows.
    SafetyLimits defaults;
    EXPECT_EQ(defaults.max_input_size, 268435456u);
    EXPECT_EQ(defaults.max_decoded_stream_size, 33554432u);
    EXPECT_EQ(defaults.max_reference_depth, 256u);
    EXPECT_EQ(defaults.max_xref_revisions, 1024u);
    EXPECT_EQ(defaults.max_table_grid_cells, 1000000u);

    SafetyLimits unlimited = SafetyLimits::unlimited();
    // The largest value a 64-bit unsigned integer can hold, so unlimited raises each checked field
    // to its maximum instead of using zero to mean no limit.
    EXPECT_EQ(unlimited.max_input_size, 18446744073709551615ull);
    EXPECT_EQ(unlimited.max_unicode_cmap_mappings, 18446744073709551615ull);
    // Needs an inequality operator on SafetyLimits. A difference in any single field is enough for
    // this check to pass.
    EXPECT_NE(unlimited, defaults);
}

}  // namespace
}  // namespace karvel
