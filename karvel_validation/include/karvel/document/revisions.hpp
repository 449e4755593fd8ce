// The chain of cross-reference sections as written in the raw bytes: from the
// last startxref to the newest section, then along XRefStm and Prev links. The
// walk is tolerant: a section it cannot read ends the walk or is recorded with
// default facts. Its only error is a chain longer than `max_xref_revisions`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// One cross-reference section.
struct Revision {
    // Where the section was read (for the first one, the startxref value moved
    // past white space).
    std::uint64_t offset = 0;
    // Every subsection header of a classic table separates its numbers by one SP.
    bool spacing_compliant = true;
    // A classic table has exactly one EOL marker after "xref" and no blank after it.
    bool eol_compliant = true;
    // The value after "trailer", or the dictionary of a cross-reference stream.
    std::optional<RawValue> trailer;
    std::optional<std::uint64_t> previous;
    // A classic trailer's XRefStm.
    std::optional<std::uint64_t> xref_stream;
    // Objects the section declares in use.
    std::uint64_t object_count = 0;
};

struct StartxrefParts {
    std::uint64_t digits_start;
    std::uint64_t digits_end;
    std::uint64_t value;

    friend bool operator==(const StartxrefParts&, const StartxrefParts&) = default;
};

// The number after the last "startxref" before the last "%%EOF".
std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes);
// That number moved past white space: where the newest section starts.
std::optional<std::uint64_t> final_startxref(std::string_view bytes);

// The sections in walk order: the newest first, a section's XRefStm before its Prev.
Result<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes,
                                                          const SafetyLimits& limits);

// The section at `offset`: a classic table when "xref" is there, otherwise a
// cross-reference stream (a default revision when that cannot be read). None
// when a classic table breaks off.
std::optional<Revision> parse_revision(std::string_view bytes, std::uint64_t offset,
                                       const SafetyLimits& limits);

struct SubsectionHeader {
    std::uint64_t entry_count;
    // The two numbers are separated by exactly one SP.
    bool single_space;

    friend bool operator==(const SubsectionHeader&, const SubsectionHeader&) = default;
};

// "first count" on one line without its EOL marker: digits, any non-digits, digits to the end.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line);

// The objects a cross-reference stream dictionary declares, from Index or Size.
std::uint64_t xref_stream_object_count(const RawValue& dictionary);

// The bytes of every string in the trailer's last ID array, joined; none when
// the trailer is not a dictionary or its ID is not an array. `bytes` is the input
// the trailer was read from.
std::optional<std::string> trailer_id(std::string_view bytes, const RawValue& trailer);

}  // namespace karvel
