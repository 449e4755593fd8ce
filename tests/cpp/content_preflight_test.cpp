// The quick run's pass over the content streams: decoded-size limits only.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "pdf_builder.hpp"

namespace karvel {
namespace {

using test::PdfBuilder;

// Two pages, 3 and 4, with the given /Contents values; objects from 5 on are the caller's.
PdfBuilder two_pages(const std::string& first, const std::string& second) {
    // first and second are spliced in as raw /Contents values. The pages carry no resources.
    PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents " + first + " >>")
        .object(4, "<< /Type /Page /Parent 2 0 R /Contents " + second + " >>")
        .trailer("/Root 1 0 R");
    // Returned unbuilt, so the caller can still add streams and objects before build.
    return builder;
}

// One case: a whole file's bytes, the per-stream and total decoded-size limits, and a predicate
// for the expected error.
struct PreflightCase {
    const char* name;
    std::string bytes;
    std::uint64_t stream_limit;
    std::uint64_t total_limit;
    // Nothing: the pass succeeds.
    std::function<bool(const PdfError&)> error_is;
};

void PrintTo(const PreflightCase& c, std::ostream* out) { *out << c.name; }

// Matches an error by which variant alternative it holds.
template <class Variant>
std::function<bool(const PdfError&)> is() {
    return [](const PdfError& error) { return std::holds_alternative<Variant>(error.variant()); };
}

const std::vector<PreflightCase>& preflight_cases() {
    // WithinBothLimits counts 40 bytes each for streams 5 and 6, with 5 counted once, for 80 ≤
    // 100. SharedStreamCountsOnce is 60 ≤ 100, but would be 120 if counted per page.
    // StreamsOverTheTotal keeps each stream at 60 ≤ 100, yet the total of 120 is over 100.
    static const std::vector<PreflightCase> cases = {
        {"WithinBothLimits",
         two_pages("5 0 R", "[5 0 R 6 0 R]")
             .stream(5, "", std::string(40, ' '))
             .stream(6, "", std::string(40, ' '))
             .build(),
         50, 100, {}},
        // The stream both pages share is counted once.
        {"SharedStreamCountsOnce",
         two_pages("5 0 R", "5 0 R").stream(5, "", std::string(60, ' ')).build(), 100, 100, {}},
        {"OneStreamOverItsLimit",
         two_pages("5 0 R", "[]").stream(5, "", std::string(60, ' ')).build(), 50, 1000,
         is<PdfError::ContentDecodeLimit>()},
        {"StreamsOverTheTotal",
         two_pages("5 0 R", "6 0 R")
             .stream(5, "", std::string(60, ' '))
             .stream(6, "", std::string(60, ' '))
             .build(),
         100, 100, is<PdfError::TotalContentDecodeLimit>()},
        // Data that does not decode is taken as stored, and counted.
        {"UndecodableDataCountsAsStored",
         two_pages("5 0 R", "[]").stream(5, "/Filter /FlateDecode", std::string(60, 'x')).build(),
         50, 1000, is<PdfError::ContentDecodeLimit>()},
        // Arrays that name each other are walked once each, not once per path.
        {"ArraysNamingEachOther",
         two_pages("6 0 R", "7 0 R")
             .stream(5, "", "q Q")
             .object(6, "[7 0 R 7 0 R 5 0 R 6 0 R]")
             .object(7, "[6 0 R 6 0 R 5 0 R 7 0 R]")
             .build(),
         100, 100, {}},
    };
    return cases;
}

class ContentPreflight : public testing::TestWithParam<PreflightCase> {};

TEST_P(ContentPreflight, DecodesUnderTheLimits) {
    const PreflightCase& c = GetParam();
    SafetyLimits limits;
    limits.max_decoded_stream_size = c.stream_limit;
    limits.max_total_decoded_content_size = c.total_limit;
    // The document is prepared under the default limits; only the pass uses the small ones.
    auto prepared = PdfDocument::prepare_for_validation(c.bytes, SafetyLimits{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    ASSERT_TRUE(prepared->pages);
    ASSERT_EQ(prepared->pages->size(), 2u);
    // Only this pass sees the small limits; it walks both pages' /Contents.
    const auto result =
        content_support::check_content_limits(prepared->document, *prepared->pages, limits);
    // An empty predicate means the pass must succeed.
    if (!c.error_is) {
        EXPECT_TRUE(result.has_value()) << result.error().display();
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(c.error_is(result.error())) << result.error().display();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentPreflight, testing::ValuesIn(preflight_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContentPreflightDepth, NestingBeyondTheReferenceBound) {
    // Each array holds the next one, 40 deep.
    PdfBuilder builder = two_pages("10 0 R", "[]");
    // Objects 10 through 49 each hold an array naming the next object, and 49 names stream 50.
    // That makes 40 nested arrays below page 3.
    for (std::uint32_t n = 10; n < 50; ++n) {
        builder.object(n, "[" + std::to_string(n + 1) + " 0 R]");
    }
    builder.stream(50, "", "q Q");
    const std::string bytes = builder.build();
    auto prepared = PdfDocument::prepare_for_validation(bytes, SafetyLimits{});
    ASSERT_TRUE(prepared.has_value()) << prepared.error().display();
    SafetyLimits limits;
    // Forty levels exceed a bound of 32 and fit under 64. The same prepared document is checked
    // under both bounds.
    limits.max_reference_depth = 32;
    const auto result =
        content_support::check_content_limits(prepared->document, *prepared->pages, limits);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<PdfError::ReferenceDepth>(result.error().variant()));
    limits.max_reference_depth = 64;
    EXPECT_TRUE(
        content_support::check_content_limits(prepared->document, *prepared->pages, limits)
            .has_value());
}

}  // namespace
}  // namespace karvel
