// The entry points of a run: reading the input, the full validation that returns a report,
// and the quick validation that answers only whether the document conforms.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/report.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// Asked when a signal interrupts opening or reading the input file: true gives up the read
// (`InputIo` with EINTR), so a caller can handle the signal; false retries the call.
using StopOnSignal = std::function<bool()>;

struct ValidationOptions {
    SafetyLimits limits;
    // Absent: the profile the document declares.
    std::optional<ValidationProfile> profile;
    // Empty: interrupted calls are always retried.
    StopOnSignal stop_on_signal;
};

// The quick run's answer.
struct ComplianceResult {
    // The caller's profile, or the declared one.
    ValidationProfile profile;
    bool is_compliant = false;

    friend bool operator==(const ComplianceResult&, const ComplianceResult&) = default;
};

// The whole content of the file at `path`. A file larger than `max_input_size` is refused
// before it is read, and no more than `max_input_size` + 1 bytes are ever read, so a file
// that grows meanwhile, or a pipe or device that reports no size, is refused as well
// (`InputTooLarge` with the number of bytes read). Failures of the system calls are
// `InputIo`. A call interrupted by a signal is retried unless `stop_on_signal` says stop.
Result<std::string, ValidationError> read_file(const std::filesystem::path& path,
                                               const SafetyLimits& limits,
                                               const StopOnSignal& stop_on_signal = {});

// The full run over `bytes`: prepare, choose the profile (the given one, else the declared
// one), inspect, evaluate. Rule failures are the report's content; only an input that
// cannot be processed, an exceeded limit or a missing or invalid profile declaration is
// an error.
Result<ValidationReport, ValidationError> validate_bytes_with_mode(
    std::string_view bytes, std::optional<ValidationProfile> profile,
    const SafetyLimits& limits, ValidationMode mode);

// `read_file`, then the exhaustive run; the report names `path` as its source.
Result<ValidationReport, ValidationError> validate_pdf(const std::filesystem::path& path,
                                                       const ValidationOptions& options);
// The exhaustive run over `bytes`; the report has no source.
Result<ValidationReport, ValidationError> validate_pdf_bytes(std::string_view bytes,
                                                             const ValidationOptions& options);

// The quick run over `bytes`: stops as soon as a failure is known, reporting none of them.
Result<ComplianceResult, ValidationError> validate_bytes_lazy(
    std::string_view bytes, std::optional<ValidationProfile> profile,
    const SafetyLimits& limits);

// `read_file`, then the quick run.
Result<ComplianceResult, ValidationError> validate_pdf_lazy(const std::filesystem::path& path,
                                                            const ValidationOptions& options);
// The quick run's verdict alone.
Result<bool, ValidationError> is_pdf_compliant(const std::filesystem::path& path,
                                               const ValidationOptions& options);
Result<bool, ValidationError> is_pdf_compliant_bytes(std::string_view bytes,
                                                     const ValidationOptions& options);

}  // namespace karvel
