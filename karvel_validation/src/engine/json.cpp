/*
 * Builds the JSON validation report: ValidationReport::json_report copies failures, source path,
 * rule and check counts, compliance and profile into a JsonValidationReport, and to_json
 * serializes that through nlohmann's ordered_json so keys keep the order they are set in.
 * Serialization errors come back as a JsonWriteError instead of an exception.
 */
#include "karvel/engine/json.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

using Json = nlohmann::ordered_json;

Json object_id_json(const std::optional<PdfObjectId>& id) {
    // A missing id is written as JSON null rather than leaving the key out.
    if (!id) return nullptr;
    Json object = Json::object();
    object["object_number"] = id->object_number;
    object["generation"] = id->generation;
    return object;
}

Json document_json(const JsonValidationReport& report) {
    Json root = Json::object();
    // file, rules and checks are omitted when absent, while profile is written as null; every
    // failure carries all four keys.
    if (report.file) root["file"] = *report.file;
    root["profile"] = report.profile ? Json(report.profile->as_str()) : Json(nullptr);
    root["compliant"] = report.compliant;
    if (report.rules) {
        Json rules = Json::object();
        rules["total"] = report.rules->total;
        rules["passed"] = report.rules->passed;
        rules["failed"] = report.rules->failed;
        root["rules"] = std::move(rules);
    }
    if (report.checks) {
        Json checks = Json::object();
        checks["failed"] = report.checks->failed;
        root["checks"] = std::move(checks);
    }
    Json failures = Json::array();
    for (const JsonFailure& failure : report.failures) {
        Json item = Json::object();
        item["rule"] = failure.rule;
        item["message"] = failure.message;
        item["object_id"] = object_id_json(failure.object_id);
        item["category"] = serialized_name(failure.category);
        failures.push_back(std::move(item));
    }
    root["failures"] = std::move(failures);
    return root;
}

}  // namespace

JsonValidationReport ValidationReport::json_report() const {
    JsonValidationReport json;
    json.failures.reserve(failures_.size());
    for (const ValidationFailure& failure : failures_)
        json.failures.push_back(
            {failure.rule_id, failure.message, failure.object_id, failure.category});
    // The path is converted from its native form with utf8_lossy before it reaches the strict
    // writer.
    if (source_) json.file = utf8_lossy(source_->native());
    json.rules = rules_;
    json.checks = checks_;
    json.compliant = is_compliant_;
    json.profile = profile_;
    return json;
}

Result<std::string, JsonWriteError> JsonValidationReport::to_json() const {
    // The writer reports invalid UTF-8 (and exhausted memory) by throwing;
    // neither may leave this function as an exception.
    try {
        // Compact output with no indentation; ensure_ascii false keeps non-ASCII text as UTF-8,
        // and the strict handler throws on invalid UTF-8.
        return document_json(*this).dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception& error) {
        // The exception text becomes the error message.
        return fail(JsonWriteError{error.what()});
    }
}

}  // namespace karvel
