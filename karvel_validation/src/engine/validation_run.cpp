// STAND-IN, to be replaced whole by the driver: the full and the quick run need the
// document preparation and the staged inspections, which have not landed yet. Until
// then both runs refuse every input with an error that says so, so that nothing built
// on them can take a verdict from this file.
#include <memory>

#include "karvel/engine/validation.hpp"

namespace karvel {
namespace {

class RunUnavailable final : public DisplayableError {
public:
    std::string display() const override { return "the validation run is not built yet"; }
};

ValidationError run_unavailable() {
    return PdfError(PdfError::Parse{std::make_unique<RunUnavailable>()});
}

}  // namespace

Result<ValidationReport, ValidationError> validate_bytes_with_mode(
    std::string_view, std::optional<ValidationProfile>, const SafetyLimits&, ValidationMode) {
    return fail(run_unavailable());
}

Result<ComplianceResult, ValidationError> validate_bytes_lazy(
    std::string_view, std::optional<ValidationProfile>, const SafetyLimits&) {
    return fail(run_unavailable());
}

}  // namespace karvel
