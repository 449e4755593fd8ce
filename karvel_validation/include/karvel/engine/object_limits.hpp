// The PDF/A rules on file syntax, implementation limits and streams: the header and end-of-file
// layout, the size limits of values and of the object count, and the rules on stream data,
// filters, cross-reference syntax, hexadecimal strings and signatures. Each family only appends
// to the run's failures, and is called for the PDF/A profiles only.
#pragma once

#include "karvel/content/content_support.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/engine/validation_failures.hpp"

namespace karvel {

void validate_header(ValidationProfile profile, const HeaderSummary& header,
                     ValidationFailures& failures);

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& object_limits,
                            const ContentExecutionSummary& content, ValidationFailures& failures);

void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentExecutionSummary& content, ValidationFailures& failures);

}  // namespace karvel
