// The rules on the document model and its XMP packet: encryption, trailer identifiers, the
// catalog, the metadata stream, the packet and the PDF/A and PDF/UA identification. Each family
// only appends to the run's failures; the dispatcher decides when each runs. A family whose
// inputs are absent (no XMP model, no identification) decides itself whether that is a failure.
#pragma once

#include "karvel/document/model.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

// ------------------------------------------------------------------------------- PDF/A

// Encryption is not permitted.
void validate_encryption(const PdfDocument& document, ValidationFailures& failures);

// The trailer that the profile and the file's linearization make applicable has an ID.
void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                         const PdfDocument& document, ValidationFailures& failures);

// In a linearized part-1 file whose last trailer has an ID, the first-page
// trailer ID equals it. Other files are not judged by this rule.
void validate_linearized_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                                    ValidationFailures& failures);

// The trailer's /Root is a catalog.
void validate_catalog(const PdfDocument& document, ValidationFailures& failures);

// The catalog's /Metadata is a metadata stream, and it has no filter.
void validate_metadata_structure(const PdfDocument& document, ValidationFailures& failures);
void validate_metadata_filter(const PdfDocument& document, ValidationFailures& failures);

// The XMP packet parses.
void validate_xmp_parse(const PdfDocument& document, ValidationFailures& failures);

// For a document with an XMP model: packet header, encoding, properties, extension schemas
// and identification prefixes.
void validate_xmp_model(ValidationProfile profile, const PdfDocument& document,
                        ValidationFailures& failures);

// The XMP has the PDF/A identification schema.
void validate_identification_schema(const PdfDocument& document, ValidationFailures& failures);

// When the XMP has the PDF/A identification: one part and one conformance that fit the
// profile.
void validate_identification_values(ValidationProfile profile, const PdfDocument& document,
                                    ValidationFailures& failures);

// ---------------------------------------------------------------------------- PDF/UA-1

// The XMP has the PDF/UA identification schema, with one part 1.
void validate_pdfua_identification_schema(const PdfDocument& document,
                                          ValidationFailures& failures);
void validate_pdfua_identification_part(const PdfDocument& document,
                                        ValidationFailures& failures);

// The pdfuaid part, amd and corr properties use the pdfuaid prefix.
void validate_pdfua_part_prefix(const PdfDocument& document, ValidationFailures& failures);
void validate_pdfua_amd_prefix(const PdfDocument& document, ValidationFailures& failures);
void validate_pdfua_corr_prefix(const PdfDocument& document, ValidationFailures& failures);

void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& failures);

// An encrypted document lets assistive technology extract its content.
void validate_pdfua_encryption_permissions(const PdfDocument& document,
                                           ValidationFailures& failures);

// The catalog's /Metadata is a metadata stream (a filter is allowed), and its XMP has a
// dc:title.
void validate_pdfua_metadata_structure(const PdfDocument& document,
                                       ValidationFailures& failures);
void validate_pdfua_metadata_title(const PdfDocument& document, ValidationFailures& failures);

}  // namespace karvel
