// Files carried inside the document: the EmbeddedFiles name tree, the /AF associations, and
// every embedded-file specification with its streams, embedded PDF files validated in turn.
#pragma once

#include <set>
#include <span>
#include <string_view>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel::document_features {

// The file specifications of the EmbeddedFiles name tree rooted at `root` (as written), under
// NAME_TREE_FILE_SPECS and NAME_TREE_FILE_NAMES. A node met again on its own path, a tree
// deeper than max_reference_depth, or more than max_object_count nodes and name pairs
// together, end the walk with an error. A node reached along two branches is walked twice.
Result<void, PdfError> inspect_embedded_files_name_tree(const pdf::ParsedDocument& document,
                                                        const pdf::PdfObject& root,
                                                        const SafetyLimits& limits,
                                                        FeatureDemand demand,
                                                        DocumentFeatureSummary& summary);

// The ids of the file specifications named by an /AF entry, direct or in a direct array: the
// catalog's, the pages', their annotations' and those of every object.
Result<std::set<PdfObjectId>, PdfError> collect_associated_file_spec_ids(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& catalog,
    std::span<const PageEntry> pages, const SafetyLimits& limits);

// Every object with /EF, as the demand asks: its /F and /UF, its /AFRelationship and /AF
// association, the MIME /Subtype of its embedded-file streams, and embedded PDF files judged by
// `validate_embedded_pdf` (skipped when it is empty). An embedded-file stream over
// max_decoded_stream_size fails with ContentDecodeLimit; an error of the validator is returned.
Result<void, PdfError> inspect_embedded_file_specifications(
    const pdf::ParsedDocument& document, const SafetyLimits& limits, FeatureDemand demand,
    const std::set<PdfObjectId>& associated, const EmbeddedPdfValidator& validate_embedded_pdf,
    DocumentFeatureSummary& summary);

// type/subtype: one "/" neither first nor last, and letters, digits, "+", "-", "." or "_"
// around it.
bool is_mime_type(std::string_view bytes) noexcept;

}  // namespace karvel::document_features
