// The failure list of one rule evaluation, and how rule families add to it: single failures,
// failures that stand for several failed checks, and lists of findings joined into one failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/engine/report.hpp"

namespace karvel {

struct ValidationFailures {
    // In order of emission.
    std::vector<ValidationFailure> entries;
    // Additions saturate at the largest value.
    std::uint64_t failed_checks = 0;

    // The counter is not consulted.
    bool is_empty() const noexcept { return entries.empty(); }

    // One failure for one failed check.
    void push(ValidationFailure failure);
    // One failure standing for `count` failed checks.
    void push_with_check_count(ValidationFailure failure, std::uint64_t count);
};

ValidationFailure failure(std::string_view rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category);

// The message and object id a list of findings is reported under.
struct JoinedFailure {
    std::optional<PdfObjectId> object_id;
    std::string message;

    friend bool operator==(const JoinedFailure&, const JoinedFailure&) = default;
};

// The first finding's description, and its object id when every finding has that same object
// id and that same description. Callers pass a non-empty list; an empty one gives an empty
// message and no object id.
JoinedFailure joined_failure(std::span<const RuleFailure> findings);

// Appends at most one Conformance failure for the whole list, counting one failed check per
// finding; an empty list adds nothing.
void aggregate_failures(std::span<const RuleFailure> findings, std::string_view rule_id,
                        ValidationFailures& failures);

// Two lists reported as one failure, the first list's findings first.
void aggregate_joined(std::span<const RuleFailure> first, std::span<const RuleFailure> second,
                      std::string_view rule_id, ValidationFailures& failures);

// A list of findings and the rule it is aggregated under.
using AggregatedRule = std::pair<const std::vector<RuleFailure>*, std::string_view>;

// `aggregate_failures` for each row, in order.
void aggregate_each(std::span<const AggregatedRule> rules, ValidationFailures& failures);

// As `aggregate_failures`; when the first finding has no object id, a given label is put before
// its description ("{label}: {description}").
void aggregate_failures_with_location(std::span<const RuleFailure> findings,
                                      std::string_view rule_id,
                                      std::optional<std::string_view> label,
                                      ValidationFailures& failures);

}  // namespace karvel
