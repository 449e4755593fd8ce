// The facts of the syntax inspection: the header and end-of-file layout, the raw syntax flags
// and the implementation-limit findings. Facts only; the engine decides what they violate.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "karvel/document/model.hpp"
#include "karvel/document/raw_stream_location.hpp"

namespace karvel {

struct HeaderSummary {
    // Byte position of the first "%PDF-"; 0 when there is none.
    std::uint64_t offset = 0;
    // The file starts with "%PDF-", a digit, a full stop and a digit, then CR or LF.
    bool has_valid_header = false;
    // As `has_valid_header`, with a version from 1.0 to 1.7.
    bool has_valid_pdfa23_header = false;
    // The next line is "%" and four bytes of 128 or above.
    bool has_binary_comment = false;
    // No "%%EOF", or something other than one EOL marker after the last one.
    bool has_post_eof_data = false;
    bool is_linearized = false;
    bool has_first_linearized_trailer_id = false;
    // When linearized: the first ID string of the trailer at the lowest offset.
    std::optional<std::vector<std::uint8_t>> first_linearized_trailer_id;
    // The first ID string of the trailer at the highest offset.
    std::optional<std::vector<std::uint8_t>> last_trailer_id;

    friend bool operator==(const HeaderSummary&, const HeaderSummary&) = default;
};

// One entry per finding, so an object can occur several times; a value nested in an array or
// dictionary carries the id of the indirect object that holds it.
struct ObjectLimitsSummary {
    std::vector<PdfObjectId> out_of_range_integers;
    std::vector<PdfObjectId> out_of_range_reals;
    std::vector<PdfObjectId> out_of_range_reals_pdfa_2;
    std::vector<PdfObjectId> underflow_reals_pdfa_2;
    std::vector<PdfObjectId> overlong_strings;
    std::vector<PdfObjectId> overlong_strings_pdfa_2;
    std::vector<PdfObjectId> overlong_names;
    std::vector<PdfObjectId> oversized_arrays;
    std::vector<PdfObjectId> oversized_dictionaries;
    bool too_many_indirect_objects = false;

    friend bool operator==(const ObjectLimitsSummary&, const ObjectLimitsSummary&) = default;
};

// The flags only ever go from false to true.
struct SyntaxSummary {
    HeaderSummary header;
    ObjectLimitsSummary object_limits;
    // Raw placement of each indirect stream reached through a cross-reference offset that
    // matches an object of the raw scan.
    std::map<PdfObjectId, RawStreamLocation> raw_stream_locations;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;

    friend bool operator==(const SyntaxSummary&, const SyntaxSummary&) = default;
};

}  // namespace karvel
