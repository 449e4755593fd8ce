// Records of sound documents for rule tests: what loading and the syntax inspection would give
// for a small file that meets every document and metadata rule of a profile.
#pragma once

#include <functional>

#include "karvel/document/model.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/engine/rule_evaluation.hpp"
#include "karvel/engine/profiles.hpp"
#include "karvel/structure/document_features.hpp"

namespace karvel::test {

// A header that every header and trailer-identifier rule accepts: a 1.n header with its binary
// comment, not linearized, the last trailer with an ID.
HeaderSummary sound_header();

// A catalog, a trailer ID, an uncompressed metadata stream (object 5 0) whose UTF-8 packet
// declares `profile` (PDF/A part and conformance, or PDF/UA part 1) and has a dc:title; no
// encryption, no Info dictionary.
PdfDocument conforming_document(ValidationProfile profile);

// What the document-features inspector records for a tagged catalog (object 1 0) with
// /MarkInfo << /Marked true >>, /ViewerPreferences << /DisplayDocTitle true >> and an empty
// /StructTreeRoot dictionary, all direct.
DocumentFeatureSummary sound_document_features();

// The exhaustive evaluation under `profile` of its conforming document, with a sound header and
// the sound document features, after `change` to any of them.
ValidationFailures evaluate_changed(
    ValidationProfile profile,
    const std::function<void(InspectionSummary&, PdfDocument&)>& change);

}  // namespace karvel::test
