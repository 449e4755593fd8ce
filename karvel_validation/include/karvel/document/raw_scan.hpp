// The raw scan of one input, made once per load before the object-model parser
// sees the bytes: the cross-reference revisions, every bounded endobj and
// endstream keyword, every indirect object header at a line start with its
// value and layout, and every stream's raw data range.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/raw_stream_location.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "karvel/document/revisions.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// Positions of every bounded "endobj" and "endstream", ascending.
struct RawKeywordPositions {
    std::vector<std::uint64_t> endobj;
    std::vector<std::uint64_t> endstream;

    // The first recorded position at or after `start`.
    std::optional<std::uint64_t> next_endobj(std::uint64_t start) const noexcept;
    std::optional<std::uint64_t> next_endstream(std::uint64_t start) const noexcept;
};

RawKeywordPositions index_raw_keyword_positions(std::string_view bytes);

// One indirect object found at a line start.
struct RawObjectLocation {
    // The value after the header; absent when it could not be parsed.
    std::optional<RawValue> value;
    // "N G obj" with one white-space byte between the tokens, at a line start,
    // followed directly by an EOL marker.
    bool header_valid = false;
    // Present when the value is a dictionary followed by "stream" and an EOL marker.
    std::optional<RawStreamLocation> stream;
    // The endobj keyword chosen for the object.
    std::optional<std::uint64_t> endobj;
};

struct RawStreamRange {
    std::uint64_t start;
    std::uint64_t end;

    friend bool operator==(const RawStreamRange&, const RawStreamRange&) = default;
};

// Every stream of the scan, findable by its data start and by the hash of its raw data.
struct RawStreamIndex {
    std::vector<RawStreamLocation> locations;
    // Parallel to `locations`: the raw data range whose content is hashed,
    // absent when no end was known.
    std::vector<std::optional<RawStreamRange>> ranges;
    // One location per data start (the first pushed), ascending by data start.
    std::vector<std::pair<std::uint64_t, RawStreamLocation>> by_start;

    // The location whose data starts exactly at `data_start`.
    const RawStreamLocation* location_at(std::uint64_t data_start) const noexcept;

    using ContentHashGroups = std::map<std::uint64_t, std::vector<std::size_t>>;
    // Indexes into `locations` grouped by `raw_content_hash` of their range's
    // content (the empty content for a range outside the input). Made from
    // `bytes`, the scanned input, when first asked: only a stream that nothing
    // else locates is looked up by content, so most runs never hash stream data.
    // The first call fills the map, so calls must not overlap across threads.
    const ContentHashGroups& by_content_hash(std::string_view bytes) const;

private:
    mutable std::optional<ContentHashGroups> by_content_hash_;
};

class RawStreamIndexBuilder {
public:
    // Adds a stream unless one with the same data start is there already.
    void push(const RawStreamLocation& location, std::string_view bytes);
    RawStreamIndex finish() && { return std::move(index_); }
    const RawStreamIndex& index() const noexcept { return index_; }

private:
    RawStreamIndex index_;
};

// The lookup key of raw stream content: SipHash-1-3 with zero keys over the
// length (8 bytes, least significant first) followed by the bytes.
std::uint64_t raw_content_hash(std::string_view content) noexcept;

// After the keyword "stream" (at `after_keyword`): optional SP and HT, then an
// EOL marker; the data starts after it. None without the EOL marker.
std::optional<std::uint64_t> stream_data_start_after_keyword(std::string_view bytes,
                                                             std::uint64_t after_keyword) noexcept;
// The end of stream data before the EOL marker that precedes `endstream`:
// two bytes back after CR LF, one after a lone CR or LF; none without one.
std::optional<std::uint64_t> stream_data_end_before_eol(std::string_view bytes,
                                                        std::uint64_t endstream) noexcept;

struct RawScanIndex {
    std::vector<Revision> revisions;
    // Header position to object, ascending by position.
    std::vector<std::pair<std::uint64_t, RawObjectLocation>> objects;
    RawStreamIndex streams;
    // Headers the object scan accepted (it stops after more than max_object_count).
    std::uint64_t object_header_count = 0;
    RawKeywordPositions keyword_positions;

    // The object whose header starts exactly at `offset`.
    const RawObjectLocation* object_at(std::uint64_t offset) const noexcept;

    // Refuses a file with more objects than `max_object_count` before it is parsed: the larger
    // of the headers found and the objects the revisions declare in use (their sum saturating).
    Result<void, PdfError> enforce_object_limit(const SafetyLimits& limits) const;
};

// The whole scan. Its only error is the revision limit (PdfError::ReferenceDepth).
Result<RawScanIndex, PdfError> scan_raw_index(std::string_view bytes, const SafetyLimits& limits);

}  // namespace karvel
