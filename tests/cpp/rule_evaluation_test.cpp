/*
 * Checks how failures are collected and counted. ValidationFailures holds a list plus a saturating
 * count of failed checks. The aggregation helpers fold RuleFailure findings into one failure, and
 * remap_local_rule_id rewrites written rule prefixes for the reported profile.
 * collect_validation_failures runs rule families over an InspectionSummary. The dispatch tests
 * start from a conforming document and a sound summary, fault single summary fields, and compare
 * the returned IDs, which stay the written ones until remapped, across profiles, modes and stages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "karvel/engine/rule_evaluation.hpp"
#include "karvel/engine/validation_failures.hpp"
#include "support/document_records.hpp"

namespace karvel {
namespace {

using P = ValidationProfile;
using Stage = InspectionStage;
using Id = std::optional<PdfObjectId>;

constexpr PdfObjectId OBJ_7{7, 0};
constexpr PdfObjectId OBJ_9{9, 0};

RuleFailure finding(std::string description, Id id = std::nullopt) {
    return {id, std::move(description)};
}

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const ValidationFailure& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

// Only the header and document features come from the support records; everything else stays
// default-constructed, and the dispatch tests find that combination free of failures.
InspectionSummary sound_summary() {
    InspectionSummary summary;
    summary.header = test::sound_header();
    summary.document_features = test::sound_document_features();
    return summary;
}

// The failures of a conforming document of `profile` with `summary`.
ValidationFailures evaluate(const InspectionSummary& summary, ValidationProfile profile,
                            ValidationMode mode = ValidationMode::Exhaustive,
                            std::optional<Stage> stage = std::nullopt) {
    // Defaults to exhaustive mode with no stage, so a fault in any family tested here is reported.
    return collect_validation_failures(test::conforming_document(profile), summary, profile,
                                       mode, stage);
}

// push adds one failed check and push_with_check_count adds its count, giving 1 + 4 = 5. Adding
// max - 2 to 5 would overflow, so the count stops at the maximum and further pushes leave it
// there.
TEST(ValidationFailures, CountsChecksAndSaturates) {
    ValidationFailures failures;
    EXPECT_TRUE(failures.is_empty());
    failures.push(failure("R-001", "m", std::nullopt, FailureCategory::Metadata));
    failures.push_with_check_count(failure("R-002", "n", OBJ_7, FailureCategory::Conformance), 4);
    EXPECT_EQ(failures.failed_checks, 5u);
    ASSERT_EQ(failures.entries.size(), 2u);
    EXPECT_EQ(failures.entries[1],
              (ValidationFailure{"R-002", "n", OBJ_7, FailureCategory::Conformance}));

    failures.push_with_check_count(
        failure("R-003", "o", std::nullopt, FailureCategory::Conformance),
        std::numeric_limits<std::uint64_t>::max() - 2);
    EXPECT_EQ(failures.failed_checks, std::numeric_limits<std::uint64_t>::max());
    failures.push(failure("R-004", "p", std::nullopt, FailureCategory::Conformance));
    EXPECT_EQ(failures.failed_checks, std::numeric_limits<std::uint64_t>::max());

    // Emptiness is about the list only.
    ValidationFailures counted_only;
    counted_only.failed_checks = 3;
    EXPECT_TRUE(counted_only.is_empty());
}

// findings are folded into one failure; label is the location passed to the located variant, and
// object_id and message describe the expected failure.
struct AggregationCase {
    const char* name;
    std::vector<RuleFailure> findings;
    std::optional<std::string_view> label;
    Id object_id;
    std::string message;
};

// In these cases the failure keeps an object only when every finding names the same object with
// the same description, and the message is the first finding's description. The label becomes a
// label: prefix only when the first finding has no object, and then the object is dropped even if
// a later finding has one.
TEST(Aggregation, ListOfFindingsBecomesOneFailure) {
    const AggregationCase cases[] = {
        {"same object and description", {finding("a", OBJ_7), finding("a", OBJ_7),
                                         finding("a", OBJ_7)}, std::nullopt, OBJ_7, "a"},
        {"two descriptions", {finding("a", OBJ_7), finding("b", OBJ_7)}, std::nullopt,
         std::nullopt, "a"},
        {"two objects", {finding("a", OBJ_7), finding("a", OBJ_9)}, std::nullopt, std::nullopt,
         "a"},
        {"later finding without object", {finding("a", OBJ_7), finding("a")}, std::nullopt,
         std::nullopt, "a"},
        {"no object at all", {finding("a"), finding("a")}, std::nullopt, std::nullopt, "a"},
        {"label on a first finding without object", {finding("a"), finding("b", OBJ_7)},
         "direct profile", std::nullopt, "direct profile: a"},
        {"no label on a first finding with object", {finding("a", OBJ_7), finding("b")},
         "direct profile", std::nullopt, "a"},
        {"label on a single finding with object", {finding("a", OBJ_9)}, "direct DeviceN space",
         OBJ_9, "a"},
    };
    for (const AggregationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationFailures failures;
        // Starting at 1 shows that aggregation adds one check per finding to the existing count.
        failures.failed_checks = 1;
        aggregate_failures_with_location(c.findings, "PDFA1B-X-001", c.label, failures);
        ASSERT_EQ(failures.entries.size(), 1u);
        EXPECT_EQ(failures.entries[0], (ValidationFailure{"PDFA1B-X-001", c.message, c.object_id,
                                                          FailureCategory::Conformance}));
        EXPECT_EQ(failures.failed_checks, 1 + c.findings.size());

        // Without a label, aggregate_failures and joined_failure must agree with the located
        // variant.
        if (!c.label) {
            ValidationFailures plain;
            aggregate_failures(c.findings, "PDFA1B-X-001", plain);
            EXPECT_EQ(plain.entries, failures.entries);
            EXPECT_EQ(joined_failure(c.findings), (JoinedFailure{c.object_id, c.message}));
        }
    }
}

// An empty list adds neither a failure nor a check, with or without a label.
TEST(Aggregation, EmptyListAddsNothing) {
    ValidationFailures failures;
    aggregate_failures({}, "PDFA1B-X-001", failures);
    aggregate_failures_with_location({}, "PDFA1B-X-001", "direct profile", failures);
    EXPECT_TRUE(failures.is_empty());
    EXPECT_EQ(failures.failed_checks, 0u);
}

// Under PDF/A-2 and PDF/A-3 profiles, written PDFA1B- and PDFA1A- prefixes both become the
// profile's own prefix. PDF/A-1 and PDF/UA-1 keep the written ID, and a PDFUA1- ID is kept even
// under PDF/A-2a.
TEST(RuleIdentifiers, RewrittenForPartsTwoAndThree) {
    struct Case {
        ValidationProfile profile;
        std::string_view written;
        std::string_view reported;
    };
    const Case cases[] = {
        {P::PdfA2u, "PDFA1B-FONT-BASEFONT-001", "PDFA2U-FONT-BASEFONT-001"},
        {P::PdfA3b, "PDFA1A-LANG-001", "PDFA3B-LANG-001"},
        {P::PdfA2a, "PDFA1B-HEADER-001", "PDFA2A-HEADER-001"},
        {P::PdfA2b, "PDFA1B-HEADER-001", "PDFA2B-HEADER-001"},
        {P::PdfA3a, "PDFA1A-TAGGED-DOCUMENT-001", "PDFA3A-TAGGED-DOCUMENT-001"},
        {P::PdfA3u, "PDFA1B-XMP-001", "PDFA3U-XMP-001"},
        {P::PdfA1a, "PDFA1B-HEADER-001", "PDFA1B-HEADER-001"},
        {P::PdfA1a, "PDFA1A-LANG-001", "PDFA1A-LANG-001"},
        {P::PdfA1b, "PDFA1A-LANG-001", "PDFA1A-LANG-001"},
        {P::PdfA2a, "PDFUA1-HEADER-001", "PDFUA1-HEADER-001"},
        {P::PdfUa1, "PDFA1B-HEADER-001", "PDFA1B-HEADER-001"},
        // Only the exact written prefixes with their hyphen are rewritten.
        {P::PdfA2b, "PDFA1B", "PDFA1B"},
        {P::PdfA2b, "PDFA1BX-001", "PDFA1BX-001"},
        {P::PdfA2b, "PDFA1C-X-001", "PDFA1C-X-001"},
        {P::PdfA2b, "PDFA1B-", "PDFA2B-"},
        {P::PdfA2b, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remap_local_rule_id(c.profile, c.written), c.reported)
            << c.profile.as_str() << " " << c.written;
    }
}

// This empty baseline lets each later test attribute its failures to the one summary field it
// changes.
TEST(Dispatch, ConformingDocumentHasNoFailureUnderAnyProfile) {
    for (ValidationProfile profile : ALL_VALIDATION_PROFILES) {
        for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
            const ValidationFailures failures = evaluate(sound_summary(), profile, mode);
            EXPECT_TRUE(failures.is_empty()) << profile.as_str();
            EXPECT_EQ(failures.failed_checks, 0u);
        }
    }
}

// A version 2.0 header is a header for PDF/A-1 but not for parts 2 and 3 or PDF/UA-1.
TEST(Dispatch, VersionTwoHeader) {
    InspectionSummary summary = sound_summary();
    // has_valid_header stays true, so PDF/A-1 profiles report nothing.
    summary.header.has_valid_pdfa23_header = false;

    struct Case {
        ValidationProfile profile;
        std::vector<std::string> reported;
    };
    const Case cases[] = {
        {P::PdfA1b, {}},
        {P::PdfA1a, {}},
        {P::PdfA2b, {"PDFA2B-HEADER-001"}},
        {P::PdfA3u, {"PDFA3U-HEADER-001"}},
        {P::PdfUa1, {"PDFUA1-HEADER-001"}},
    };
    for (const Case& c : cases) {
        const ValidationFailures failures = evaluate(summary, c.profile);
        std::vector<std::string> reported;
        for (const ValidationFailure& f : failures.entries) {
            // Failures carry written IDs; remapping them for the profile gives the reported IDs
            // compared below.
            reported.push_back(remap_local_rule_id(c.profile, f.rule_id));
            EXPECT_EQ(f.object_id, std::nullopt);
            EXPECT_EQ(f.category, FailureCategory::Conformance);
        }
        EXPECT_EQ(reported, c.reported) << c.profile.as_str();
    }

    const ValidationFailures pdfa = evaluate(summary, P::PdfA2b);
    ASSERT_EQ(pdfa.entries.size(), 1u);
    EXPECT_EQ(pdfa.entries[0].message,
              "the file must start with a PDF header in the form %PDF-n.m");
    const ValidationFailures pdfua = evaluate(summary, P::PdfUa1);
    ASSERT_EQ(pdfua.entries.size(), 1u);
    EXPECT_EQ(pdfua.entries[0].message,
              "the file header must match %PDF-1.n with n between 0 and 7");
}

// Faults of the header family and of the stream family at once.
InspectionSummary header_and_stream_faults() {
    // Starts from a default summary, not sound_summary; for PDF/A-1b the exhaustive run below
    // finds only these three faults.
    InspectionSummary summary;
    summary.header.has_valid_header = false;
    summary.header.has_binary_comment = false;
    summary.stream_safety.invalid_lengths = {OBJ_7};
    return summary;
}

// Lazy mode without a stage stops after the first family that fails. Both header rules are kept
// with 2 failed checks, while the stream rule, which the exhaustive run adds as a third, is never
// reached.
TEST(Dispatch, LazyWithoutStageStopsAtFirstFailingFamily) {
    const InspectionSummary summary = header_and_stream_faults();
    const ValidationFailures lazy = evaluate(summary, P::PdfA1b, ValidationMode::Lazy);
    EXPECT_EQ(rule_ids(lazy), (std::vector<std::string>{"PDFA1B-HEADER-001",
                                                        "PDFA1B-HEADER-BINARY-COMMENT-001"}));
    EXPECT_EQ(lazy.failed_checks, 2u);

    const ValidationFailures exhaustive = evaluate(summary, P::PdfA1b);
    EXPECT_EQ(rule_ids(exhaustive),
              (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                                        "PDFA1B-STREAM-LENGTH-001"}));
    EXPECT_EQ(exhaustive.failed_checks, 3u);
}

TEST(Dispatch, PdfaStageStops) {
    // Only the stream family has a fault: a lazy evaluation finds it only after a stage whose
    // stop point does not come before the stream rules.
    InspectionSummary summary = sound_summary();
    summary.stream_safety.invalid_lengths = {OBJ_7};

    // Stages from Content through DocumentFeaturesComplete stop a lazy run before the stream
    // rules, so it ends empty. DocumentFeatures, StreamSafety, UnicodeNames and Complete let the
    // lazy run reach them.
    const std::pair<Stage, bool> cases[] = {
        {Stage::DocumentFeatures, true},  // no stop point of its own on this path
        {Stage::Content, false},
        {Stage::IccBased, false},
        {Stage::XObjects, false},
        {Stage::Graphics, false},
        {Stage::Annotations, false},
        {Stage::Actions, false},
        {Stage::Forms, false},
        {Stage::DocumentFeaturesComplete, false},
        {Stage::StreamSafety, true},
        {Stage::UnicodeNames, true},
        {Stage::Complete, true},
    };
    for (const auto& [stage, found] : cases) {
        for (ValidationProfile profile : {P::PdfA1b, P::PdfA3a}) {
            const ValidationFailures lazy =
                evaluate(summary, profile, ValidationMode::Lazy, stage);
            EXPECT_EQ(!lazy.is_empty(), found)
                << profile.as_str() << " stage " << static_cast<int>(stage);
            // Stop points never end an exhaustive evaluation.
            const ValidationFailures exhaustive =
                evaluate(summary, profile, ValidationMode::Exhaustive, stage);
            // Collection returns the written PDFA1B ID under PDF/A-3a too.
            EXPECT_EQ(rule_ids(exhaustive),
                      std::vector<std::string>{"PDFA1B-STREAM-LENGTH-001"});
        }
    }
}

// For PDF/UA-1, faults in object limits, stream safety, the binary comment and data after %%EOF
// give no failure in either mode, at any of these stages.
TEST(Dispatch, PdfuaPathReadsNeitherLimitsNorStreams) {
    InspectionSummary summary = sound_summary();
    summary.object_limits.oversized_arrays = {OBJ_7};
    summary.object_limits.too_many_indirect_objects = true;
    summary.stream_safety.invalid_lengths = {OBJ_7};
    summary.stream_safety.has_invalid_xref_eol = true;
    summary.header.has_binary_comment = false;
    summary.header.has_post_eof_data = true;
    for (ValidationMode mode : {ValidationMode::Exhaustive, ValidationMode::Lazy}) {
        for (std::optional<Stage> stage : {std::optional<Stage>(), std::optional(Stage::Forms),
                                           std::optional(Stage::Complete)}) {
            EXPECT_TRUE(evaluate(summary, P::PdfUa1, mode, stage).is_empty());
        }
    }
}

}  // namespace
}  // namespace karvel
