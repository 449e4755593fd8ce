/*
 * Reports PDF/UA tagging failures from the content execution summary: first three aggregated
 * lists, then one failure per Form XObject that both contains marked content with MCIDs and is
 * referenced at least twice, since its marked content then has more than one semantic parent.
 */
#include "karvel/engine/content_rules.hpp"

#include <string>

namespace karvel {

void validate_pdfua_content_tagging(const ContentExecutionSummary& content,
                                    ValidationFailures& failures) {
    aggregate_failures(content.artifacts_inside_tagged_content, "PDFUA1-ARTIFACT-NESTED-001",
                       failures);
    aggregate_failures(content.tagged_content_inside_artifacts,
                       "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", failures);
    aggregate_failures(content.untagged_content, "PDFUA1-CONTENT-TAGGING-001", failures);
    for (const auto& [id, use] : content.form_xobjects) {
        // A form used once, or one without MCIDs, is fine; one with MCIDs referenced 3 times is
        // reported with "referenced 3 times".
        if (!use.contains_mcid || use.references < 2) continue;
        failures.push(failure("PDFUA1-FORM-STRUCTURE-001",
                              "Form XObject (" + std::to_string(id.object_number) + ", " +
                                  std::to_string(id.generation) +
                                  ") contains marked content with MCIDs and is referenced " +
                                  std::to_string(use.references) +
                                  " times; its semantic parent is not unique",
                              id, FailureCategory::Conformance));
    }
}

}  // namespace karvel
