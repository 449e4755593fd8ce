// Rule evaluation: which rule families run for a profile, in which order, and where a lazy
// evaluation stops; and the per-run form of rule identifiers.
//
// Rule identifiers are written once, with the prefix "PDFA1B" or "PDFA1A" for every PDF/A rule
// and "PDFUA1" for every PDF/UA-1 rule; a run of part 2 or 3 reports them under its own prefix
// (`remap_local_rule_id`), rewritten just before the report is sorted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "karvel/document/model.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

enum class ValidationMode : std::uint8_t {
    // Every rule is evaluated and every failure reported.
    Exhaustive = 0,
    // The evaluation may stop at the first family of rules that fails.
    Lazy = 1,
};

// The failures of `document` and `summary` under `profile`. PDF/UA-1 takes its own path; every
// other profile the PDF/A path, which judges nothing but the encryption of a document whose
// encrypted content cannot be read. In Lazy mode the evaluation returns at the first check
// point that finds a failure, and, given the stage just completed, once the families of that
// stage have run. Summaries still at their defaults find nothing, so a lazy evaluation after a
// later stage re-checks the earlier families at no cost.
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& summary,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage);

// The identifier reported for `rule_id` in a run of `profile`: under parts 2 and 3 a leading
// "PDFA1A-" or "PDFA1B-" becomes the run's prefix ("PDFA2U-" for PDF/A-2u); everything else is
// kept as written.
std::string remap_local_rule_id(ValidationProfile profile, std::string_view rule_id);

}  // namespace karvel
