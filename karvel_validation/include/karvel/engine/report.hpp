// Findings of the inspectors, failures as reported, and the report of a full run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/core/findings.hpp"
#include "karvel/document/model.hpp"
#include "karvel/engine/profiles.hpp"

namespace karvel {

enum class FailureCategory : std::uint8_t { Metadata = 0, Conformance = 1 };

// "Metadata" or "Conformance".
std::string_view display(FailureCategory category) noexcept;
// "metadata" or "conformance", as serialised.
std::string_view serialized_name(FailureCategory category) noexcept;

struct ValidationFailure {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;

    // "[rule] Category: message", then " (object N G)" when there is an object.
    std::string display() const;
    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

struct ValidationCounts {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;

    friend bool operator==(const ValidationCounts&, const ValidationCounts&) = default;
};

struct ValidationCheckCounts {
    std::uint64_t failed = 0;

    friend bool operator==(const ValidationCheckCounts&, const ValidationCheckCounts&) = default;
};

struct JsonValidationReport;

// The result of a full run. Its failures are sorted by rule identifier and
// its counts agree with them; every text it shows is valid UTF-8.
class ValidationReport {
public:
    // Sorts `failures` stably by rule identifier (bytewise), so failures of
    // one rule keep their order of emission, and counts them: each distinct
    // identifier is one failed rule of the profile's fixed total;
    // `failed_checks` is the number of failed checks behind the failures.
    // The failures' texts and the document's version, when not valid UTF-8,
    // are repaired with U+FFFD. The report takes the run's document model.
    static ValidationReport assemble(ValidationProfile profile, PdfDocument document,
                                     std::vector<ValidationFailure> failures,
                                     std::uint64_t failed_checks);

    // The same report, naming the file it was made from.
    ValidationReport with_source(const std::filesystem::path& path) &&;

    const std::optional<std::filesystem::path>& source() const noexcept { return source_; }
    ValidationProfile profile() const noexcept { return profile_; }
    bool is_compliant() const noexcept { return is_compliant_; }
    const ValidationCounts& rules() const noexcept { return rules_; }
    const ValidationCheckCounts& checks() const noexcept { return checks_; }
    const PdfDocument& document() const noexcept { return document_; }
    const std::vector<ValidationFailure>& failures() const noexcept { return failures_; }

    // The text form: a header of six lines, then one line per failure, every
    // line ending in a line feed.
    std::string display() const;

    // The serialisable record of the report (karvel/engine/json.hpp).
    JsonValidationReport json_report() const;

private:
    ValidationReport(ValidationProfile profile, PdfDocument document)
        : profile_(profile), document_(std::move(document)) {}

    std::optional<std::filesystem::path> source_;
    ValidationProfile profile_;
    bool is_compliant_ = true;
    ValidationCounts rules_;
    ValidationCheckCounts checks_;
    PdfDocument document_;
    std::vector<ValidationFailure> failures_;
};

}  // namespace karvel
