/*
 * Turns the findings of one rule into a single conformance failure and gathers those failures with
 * a running count of failed checks. Every aggregate path ends in aggregate_failures_with_location.
 * It joins the findings, may prefix a location label, and pushes one entry whose check count is
 * the number of findings, so entries and failed_checks grow at different rates. The joined failure
 * carries the first finding's description, and an object id only when all findings agree on it.
 */
#include "karvel/engine/validation_failures.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "karvel/platform/checked_arithmetic.hpp"

namespace karvel {
namespace {

// The first finding's object id, kept only when no finding differs from the first one.
std::optional<PdfObjectId> shared_object_id(std::span<const RuleFailure> findings) {
    if (findings.empty()) return std::nullopt;
    const RuleFailure& first = findings.front();
    // Both the object id and the description must match the first finding, so findings on one
    // object with two different descriptions still lose the id.
    const bool all_same = std::all_of(findings.begin(), findings.end(), [&](const RuleFailure& f) {
        return f.object_id == first.object_id && f.description == first.description;
    });
    return all_same ? first.object_id : std::nullopt;
}

}  // namespace

void ValidationFailures::push(ValidationFailure failure) {
    push_with_check_count(std::move(failure), 1);
}

void ValidationFailures::push_with_check_count(ValidationFailure failure, std::uint64_t count) {
    entries.push_back(std::move(failure));
    // Saturates instead of wrapping, so a run of very large counts caps failed_checks at the
    // std::uint64_t maximum rather than restarting from a small value.
    failed_checks = saturating_add(failed_checks, count);
}

ValidationFailure failure(std::string_view rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category) {
    return ValidationFailure{std::string(rule_id), std::move(message), object_id, category};
}

JoinedFailure joined_failure(std::span<const RuleFailure> findings) {
    // An empty span yields a default JoinedFailure; the aggregate functions return before reaching
    // it, so none of them pushes an entry for no findings.
    if (findings.empty()) return {};
    return {shared_object_id(findings), findings.front().description};
}

void aggregate_failures(std::span<const RuleFailure> findings, std::string_view rule_id,
                        ValidationFailures& failures) {
    aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

void aggregate_joined(std::span<const RuleFailure> first, std::span<const RuleFailure> second,
                      std::string_view rule_id, ValidationFailures& failures) {
    // An empty side is passed on without copying; otherwise both spans are copied into one vector
    // so a single failure counts the findings of both, the first span's leading.
    if (second.empty()) return aggregate_failures(first, rule_id, failures);
    if (first.empty()) return aggregate_failures(second, rule_id, failures);
    std::vector<RuleFailure> joined(first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    aggregate_failures(joined, rule_id, failures);
}

void aggregate_each(std::span<const AggregatedRule> rules, ValidationFailures& failures) {
    for (const auto& [findings, rule_id] : rules) aggregate_failures(*findings, rule_id, failures);
}

void aggregate_failures_with_location(std::span<const RuleFailure> findings,
                                      std::string_view rule_id,
                                      std::optional<std::string_view> label,
                                      ValidationFailures& failures) {
    if (findings.empty()) return;
    JoinedFailure joined = joined_failure(findings);
    // The label is added only when the first finding has no object id, e.g. label "page 2" and
    // message "font missing" give "page 2: font missing"; the 2 reserved bytes are for ": ".
    if (label && !findings.front().object_id) {
        std::string message;
        message.reserve(label->size() + 2 + joined.message.size());
        message.append(*label).append(": ").append(joined.message);
        joined.message = std::move(message);
    }
    // One entry is pushed however many findings there are: three findings add one entry and three
    // failed checks.
    failures.push_with_check_count(failure(rule_id, std::move(joined.message), joined.object_id,
                                           FailureCategory::Conformance),
                                   findings.size());
}

}  // namespace karvel
