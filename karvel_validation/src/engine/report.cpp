/*
 * Formats failures and reports as text, and assembles a ValidationReport from a document and its
 * failures. assemble repairs invalid UTF-8 in the version, rule ids and messages, and orders the
 * failures by rule id. It then derives rule counts from the distinct failing ids against the
 * profile's implemented check count. with_source attaches the input path, and display writes the
 * header lines, the counts and one line per failure.
 */
#include "karvel/engine/report.hpp"

#include <algorithm>

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

void make_valid_utf8(std::string& text) {
    // Valid text is left untouched; otherwise it is replaced by a lossy conversion.
    if (!is_valid_utf8(text)) text = utf8_lossy(text);
}

}  // namespace

std::string_view display(FailureCategory category) noexcept {
    return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string_view serialized_name(FailureCategory category) noexcept {
    return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

std::string ValidationFailure::display() const {
    std::string out;
    out.reserve(rule_id.size() + message.size() + 40);
    out += '[';
    out += rule_id;
    out += "] ";
    out += karvel::display(category);
    out += ": ";
    out += message;
    // The object reference is appended only when the failure carries one, as in "(object 12 0)".
    if (object_id) {
        out += " (object ";
        out += std::to_string(object_id->object_number);
        out += ' ';
        out += std::to_string(object_id->generation);
        out += ')';
    }
    return out;
}

ValidationReport ValidationReport::assemble(ValidationProfile profile, PdfDocument document,
                                            std::vector<ValidationFailure> failures,
                                            std::uint64_t failed_checks) {
    ValidationReport report(profile, std::move(document));
    make_valid_utf8(report.document_.version);
    for (ValidationFailure& failure : failures) {
        make_valid_utf8(failure.rule_id);
        make_valid_utf8(failure.message);
    }
    // A stable sort keeps the failures of one rule in evaluation order and groups equal ids for
    // the count below.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) {
                         return a.rule_id < b.rule_id;
                     });

    std::uint64_t failed_rules = 0;
    for (std::size_t i = 0; i < failures.size(); ++i)
        if (i == 0 || failures[i].rule_id != failures[i - 1].rule_id) ++failed_rules;
    const std::uint64_t total = implemented_check_count(profile);

    // Passed is clamped at zero when more rules fail than are counted as implemented. For example,
    // a total of 10 with 3 failed gives 10, 7, 3.
    report.rules_ = {total, total > failed_rules ? total - failed_rules : 0, failed_rules};
    report.checks_ = {failed_checks};
    // Compliance means no failures at all, regardless of the rule counts.
    report.is_compliant_ = failures.empty();
    report.failures_ = std::move(failures);
    return report;
}

// Callable only on an rvalue; it sets the path and moves the report out.
ValidationReport ValidationReport::with_source(const std::filesystem::path& path) && {
    source_ = path;
    return std::move(*this);
}

std::string ValidationReport::display() const {
    std::string out;
    out += profile_ == ValidationProfile::PdfUa1 ? "PDF/UA" : "PDF/A";
    out += " validation\nProfile: ";
    out += profile_.display();
    out += "\nResult: ";
    out += is_compliant_ ? "no failures in implemented checks" : "failed";
    out += "\nRules: " + std::to_string(rules_.passed) + " passed, " +
           std::to_string(rules_.failed) + " failed, " + std::to_string(rules_.total) +
           " total\n";
    out += "Checks: " + std::to_string(checks_.failed) + " failed\n";
    out += "Document: PDF " + document_.version + ", " + std::to_string(document_.page_count) +
           " page(s), " + std::to_string(document_.object_count) + " object(s)\n";
    for (const ValidationFailure& failure : failures_) {
        out += failure.display();
        out += '\n';
    }
    return out;
}

}  // namespace karvel
