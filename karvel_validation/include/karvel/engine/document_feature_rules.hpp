// The rules on what the document-feature and resource-name inspectors record: the catalog,
// page boxes, optional content, permissions, signature references and embedded files, the
// tagged-document, suspects and viewer-preference facts, language tags of the catalog, and
// names that are not UTF-8. Each family only appends to the run's failures; the dispatcher
// decides when each runs.
#pragma once

#include <string_view>

#include "karvel/content/content_support.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/unicode_names.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"
#include "karvel/interactive/actions.hpp"
#include "karvel/interactive/annotations.hpp"
#include "karvel/interactive/forms.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel {

// ------------------------------------------------------------------------------- PDF/A

// Part 1: a catalog with an EmbeddedFiles name or with optional content. Parts 2 and 3: the
// page, catalog, optional-content, permission, signature and embedded-file findings, and the
// file specifications of actions missing /F or /UF.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                const ActionSummary& actions, ValidationFailures& failures);

// The catalog's /MarkInfo is a dictionary with /Marked true; reported under `rule_id`.
void validate_mark_info(const DocumentFeatureSummary& features, std::string_view rule_id,
                        std::string_view message, ValidationFailures& failures);

// StructTreeRoot and RoleMap of a level-A document: a usable root, no RoleMap cycle, every
// type in use resolving to a standard one, no standard type remapped.
void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& failures);

// Language tags of level-A documents: the document-level findings, then those of content,
// under the PDF/A-1 rule for part 1 and the PDF/A-2/3 rule otherwise.
void validate_pdfa_languages(ValidationProfile profile, const DocumentFeatureSummary& features,
                             const ContentExecutionSummary& content, ValidationFailures& failures);

// Font and colourant names, then structure types, that are not UTF-8 (parts 2 and 3).
void validate_unicode_names(const UnicodeNameSummary& names,
                            const DocumentFeatureSummary& features, ValidationFailures& failures);

// ---------------------------------------------------------------------------- PDF/UA-1

// The metadata's language is known: an x-default alternative or the catalog's /Lang.
void validate_pdfua_metadata_language(const PdfDocument& document,
                                      const DocumentFeatureSummary& features,
                                      ValidationFailures& failures);

// /ViewerPreferences is a dictionary with /DisplayDocTitle true.
void validate_viewer_preferences(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures);

// /MarkInfo does not say /Suspects true.
void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures);

// The catalog has /StructTreeRoot (whether or not it is usable); reported under `rule_id`.
void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        std::string_view rule_id, std::string_view message,
                                        ValidationFailures& failures);

// The RoleMap: no cycle, every type in use resolving, no standard type remapped.
void validate_pdfua_role_map(const DocumentFeatureSummary& features, ValidationFailures& failures);

// Parents and children, tables, figures, formulas, notes, optional content, file
// specifications and headings.
void validate_pdfua_structure_tree(const DocumentFeatureSummary& features,
                                   const ActionSummary& actions, ValidationFailures& failures);

// Language tags always; the texts without a language in effect only when the catalog has no
// /Lang.
void validate_pdfua_languages(const DocumentFeatureSummary& features,
                              const ContentExecutionSummary& content, const ActionSummary& actions,
                              const AnnotationSummary& annotations, const FormSummary& forms,
                              ValidationFailures& failures);

}  // namespace karvel
