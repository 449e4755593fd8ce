// The facts of the stream-safety inspection: external stream data, filters, cross-reference
// streams, stream lengths and EOL markers, signatures, and the raw syntax flags.
#pragma once

#include <string_view>
#include <vector>

#include "karvel/document/model.hpp"

namespace karvel {

// A stream whose dictionary points at data outside the file.
struct StreamFailure {
    PdfObjectId object_id;
    // The keys found, from "F", "FFilter" and "FDecodeParms" in that order; static texts.
    std::vector<std::string_view> keys;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

// Lists follow the order in which objects are visited; an id occurs at most once per list.
struct StreamSafetySummary {
    std::vector<StreamFailure> external_stream_entries;
    std::vector<PdfObjectId> lzw_filters;
    std::vector<PdfObjectId> invalid_filters_pdfa2;
    std::vector<PdfObjectId> xref_streams;
    // The cross-reference data of the parsed document is a stream.
    bool has_xref_stream = false;
    std::vector<PdfObjectId> invalid_lengths;
    std::vector<PdfObjectId> invalid_eol_markers;
    // The five raw syntax flags, copied from the syntax summary.
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
    std::vector<PdfObjectId> invalid_signature_byte_ranges;
    std::vector<PdfObjectId> invalid_signature_certificates;
    std::vector<PdfObjectId> invalid_signature_signer_counts;

    friend bool operator==(const StreamSafetySummary&, const StreamSafetySummary&) = default;
};

}  // namespace karvel
