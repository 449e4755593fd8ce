// The serialised form of a report: compact JSON with keys in a fixed order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/report.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

struct JsonFailure {
    std::string rule;
    std::string message;
    std::optional<PdfObjectId> object_id;  // written as null when absent
    FailureCategory category = FailureCategory::Conformance;

    friend bool operator==(const JsonFailure&, const JsonFailure&) = default;
};

// The JSON writer's failure, with its message.
struct JsonWriteError {
    std::string message;

    const std::string& display() const noexcept { return message; }
};

// Fields in the order of their keys: "file" (left out when absent),
// "profile" (null when absent), "compliant", "rules" and "checks" (left out
// when absent), "failures".
struct JsonValidationReport {
    std::optional<std::string> file;
    std::optional<ValidationProfile> profile;
    bool compliant = false;
    std::optional<ValidationCounts> rules;
    std::optional<ValidationCheckCounts> checks;
    std::vector<JsonFailure> failures;

    // Compact JSON: no white space, texts as UTF-8 with only quotes,
    // backslashes and characters below U+0020 escaped.
    Result<std::string, JsonWriteError> to_json() const;
};

}  // namespace karvel
