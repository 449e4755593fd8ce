/*
 * Assertions for rule dispatcher output, and a page loader for inspector tests. The first overload
 * maps each reported rule id through remap_local_rule_id for the profile and compares the failures
 * with the expected list position by position. The second runs an exhaustive evaluation with no
 * extra option and hands the result to the first. load_with_pages builds the file, parses it from
 * memory and walks the page tree from the dictionary in object 1.
 */
#include "rule_checks.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "karvel/engine/rule_evaluation.hpp"

namespace karvel::test {

void expect_conformance_failures(const ValidationFailures& failures, ValidationProfile profile,
                                 const std::vector<ExpectedRule>& expected,
                                 std::uint64_t failed_checks) {
    // Every reported failure, one per line, goes into the message when the count differs, so the
    // mismatch shows what was actually found.
    std::string reported;
    for (const ValidationFailure& f : failures.entries) {
        reported += remap_local_rule_id(profile, f.rule_id) + " " + f.message + "\n";
    }
    // ASSERT stops the test here, so the loop below never indexes past the reported entries.
    ASSERT_EQ(failures.entries.size(), expected.size()) << reported;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ValidationFailure& f = failures.entries[i];
        EXPECT_EQ(remap_local_rule_id(profile, f.rule_id), expected[i].rule_id);
        EXPECT_EQ(f.message, expected[i].message);
        EXPECT_EQ(f.object_id, expected[i].object_id) << f.rule_id;
        EXPECT_EQ(f.category, FailureCategory::Conformance) << f.rule_id;
    }
    EXPECT_EQ(failures.failed_checks, failed_checks);
}

void expect_conformance_failures(const PdfDocument& document, const InspectionSummary& summary,
                                 ValidationProfile profile,
                                 const std::vector<ExpectedRule>& expected,
                                 std::uint64_t failed_checks) {
    expect_conformance_failures(collect_validation_failures(document, summary, profile,
                                                            ValidationMode::Exhaustive,
                                                            std::nullopt),
                                profile, expected, failed_checks);
}

LoadedPages load_with_pages(const PdfBuilder& builder) {
    const std::string bytes = builder.build();
    auto loaded = pdf::ParsedDocument::load_from_memory(std::string_view(bytes), {});
    EXPECT_TRUE(loaded.has_value());
    // A failed load is already recorded as a test failure; a default-constructed document lets the
    // function still return.
    LoadedPages out{loaded ? std::move(loaded).value() : pdf::ParsedDocument(), {}};
    if (const pdf::PdfObject* catalog = out.document.object({1, 0});
        catalog != nullptr && catalog->is_dictionary()) {
        auto pages = collect_pages(out.document, catalog->dictionary_value(), SafetyLimits{});
        // A failed page walk leaves the page list empty.
        if (pages) out.pages = std::move(pages).value();
    }
    return out;
}

}  // namespace karvel::test
