// The facts of the syntax inspection: the header and end-of-file layout, the raw syntax flags
// and the implementation-limit findings. Facts only; the engine decides what they violate.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/core/limits.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/raw_scan.hpp"
#include "karvel/document/raw_stream_location.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "karvel/document/revisions.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"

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

namespace syntax {

// The whole inspection of one loaded input: `bytes` is the input as given (never a repaired
// copy), `raw_scan` its raw scan. Of the limits it reads `max_reference_depth` and
// `max_object_count`, as the bounds of every raw parse. Malformed syntax is a recorded fact or is
// passed over; nothing here fails. The walk stays linear in the input on hostile tables: an
// object in the file that several entries name, and a value that the raw parser shares between
// objects, are judged once, under the first entry that reaches them; offsets the raw scan did
// not index are parsed until those parses have read a few times the input.
SyntaxSummary inspect(std::string_view bytes, const pdf::ParsedDocument& document,
                      const SafetyLimits& limits, const RawScanIndex& raw_scan);

// The header, end-of-file, linearization and trailer-ID facts.
HeaderSummary inspect_header(std::string_view bytes, std::span<const Revision> revisions);

// The position and value of the first indirect object after the header line when it begins
// before byte 1024 and its value is a dictionary.
std::optional<std::pair<std::uint64_t, RawValue>> first_indirect_dictionary(std::string_view bytes);

// The limit findings and hexadecimal-string flags of a raw value and everything in it, all under
// `object_id`. A dictionary counts once per key, the last occurrence deciding.
void collect_value_findings(const RawValue& value, PdfObjectId object_id, SyntaxSummary& summary);

// The limit findings of a parsed value and everything in it (a stream: its dictionary).
void collect_parser_value_findings(const pdf::PdfObject& object, PdfObjectId object_id,
                                   ObjectLimitsSummary& object_limits);
void collect_parser_dictionary_findings(const pdf::PdfDictionary& dictionary,
                                        PdfObjectId object_id, ObjectLimitsSummary& object_limits);

// The parser's stream data positions count in `bytes`: it read this very input, not a repaired
// copy whose bytes lie elsewhere.
bool parser_positions_match(const pdf::ParsedDocument& document, std::string_view bytes) noexcept;

}  // namespace syntax
}  // namespace karvel
