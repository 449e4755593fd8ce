/*
 * Builds the raw index of one input without trusting its cross-reference data. scan_raw_index
 * reads the revisions first, then records every bounded "endobj" and "endstream" keyword, then
 * makes one forward pass in which ObjectScanner takes line starts and "stream" keywords in order
 * of position. It parses each object header it meets and feeds every stream it finds into
 * RawStreamIndexBuilder. All of these share one RawValueCache, so bytes parsed while reading the
 * revisions are reused by the pass. The index then answers lookups by offset and groups stream
 * contents by a SipHash of their bytes.
 */
#include "karvel/document/raw_scan.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "document/byte_search.hpp"
#include "document/raw_parser.hpp"
#include "karvel/platform/checked_arithmetic.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

// The hash copies each 8-byte word with memcpy, so the same bytes give the same hash only when
// words are read least significant byte first.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the content hash reads words in host order");

std::optional<std::uint64_t> first_at_or_after(const std::vector<std::uint64_t>& positions,
                                               std::uint64_t start) noexcept {
    // Needs `positions` in ascending order, which index_raw_keyword_positions gives because its
    // search only moves forward.
    const auto it = std::lower_bound(positions.begin(), positions.end(), start);
    if (it == positions.end()) return std::nullopt;
    return *it;
}

// SipHash with `C` compression and `D` finalisation rounds and both keys zero.
template <int C, int D>
class SipHasher {
public:
    void word(std::uint64_t m) noexcept {
        v3_ ^= m;
        for (int i = 0; i < C; ++i) round();
        v0_ ^= m;
    }
    std::uint64_t finish(std::uint64_t total_length, std::uint64_t tail) noexcept {
        // The top byte carries the length, modulo 256, and the lower bytes carry the tail of up to
        // seven bytes.
        word((total_length << 56) | tail);
        v2_ ^= 0xff;
        for (int i = 0; i < D; ++i) round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    // Every rotation used is 13, 16, 17, 21 or 32 bits, so neither shift is ever by 64.
    static std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }
    void round() noexcept {
        v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
        v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
        v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
        v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
    }
    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
};

// The objects and streams of the input, in one forward pass over line starts
// and "stream" keywords, jumping over stream data.
class ObjectScanner {
public:
    ObjectScanner(std::string_view bytes, const SafetyLimits& limits,
                  const RawKeywordPositions& keywords, RawValueCache& cache)
        : bytes_(bytes),
          limits_(limits),
          keywords_(keywords),
          // Every object gets a parser at its header with no nodes counted; one
          // parser restarted per object keeps its buffers.
          parser_(*RawParser::at(bytes, 0, limits.max_reference_depth, limits.max_object_count, &cache)) {}

    void run(RawScanIndex& index, RawStreamIndexBuilder& streams);

private:
    // The first line start at or after `from`: every byte after a CR or LF begins one.
    std::uint64_t line_start_from(std::uint64_t from) const noexcept {
        if (pdf::is_line_start(bytes_, from)) return from;
        const std::uint64_t eol = byte_search::find_eol(bytes_, from);
        return eol < bytes_.size() ? eol + 1 : bytes_.size();
    }
    RawObjectLocation index_object(std::uint64_t header);
    std::optional<std::uint64_t> chosen_endstream(std::uint64_t data_start,
                                                  std::optional<std::uint64_t> length) const;

    std::string_view bytes_;
    const SafetyLimits& limits_;
    const RawKeywordPositions& keywords_;
    RawParser parser_;
};

void ObjectScanner::run(RawScanIndex& index, RawStreamIndexBuilder& streams) {
    const std::uint64_t size = bytes_.size();
    // About one object per endobj keyword, and an object takes more than 16 bytes.
    index.objects.reserve(std::min<std::uint64_t>(
        {keywords_.endobj.size() + 16, size / 16 + 1, limits_.max_object_count}));
    std::uint64_t cursor = 0;
    std::uint64_t line_at = line_start_from(0);
    std::uint64_t stream_at = byte_search::find_keyword(bytes_, 0, "stream");
    while (cursor < size) {
        // Both event positions only move forward. Once neither lies inside the bytes, nothing
        // remains to scan.
        if (line_at >= size && stream_at >= size) return;
        // The earlier of the next line start and the next "stream" keyword is handled first. On a
        // tie the keyword is handled first.
        if (line_at < stream_at) {
            const std::uint64_t q = line_at;
            if (pdf::is_digit(static_cast<unsigned char>(bytes_[q]))) {
                if (const auto header = indirect_object_header(bytes_, q)) {
                    // More headers than the limit: the load refuses the file.
                    if (index.object_header_count > limits_.max_object_count) return;
                    ++index.object_header_count;
                    RawObjectLocation object = index_object(q);
                    if (object.stream) {
                        streams.push(*object.stream, bytes_);
                        // The scan resumes after the 9-byte "endstream" keyword, so stream data is
                        // never searched for headers. Without an end, the rest of the input counts
                        // as stream data.
                        cursor = object.stream->endstream ? *object.stream->endstream + 9 : size;
                    } else {
                        // The object's own lines are scanned too.
                        cursor = header->next_line;
                    }
                    index.objects.emplace_back(q, std::move(object));
                    line_at = line_start_from(cursor);
                    // A "stream" keyword found earlier that now lies inside the skipped bytes is
                    // dropped and searched for again from the cursor.
                    if (stream_at < cursor) stream_at = byte_search::find_keyword(bytes_, cursor, "stream");
                    continue;
                }
            }
            line_at = line_start_from(q + 1);
            continue;
        }
        const std::uint64_t q = stream_at;
        // The keyword counts only with no regular byte on either side. So the "stream" inside
        // "endstream" (after 'd') and the start of "streams" are skipped, as is a keyword in the
        // last six bytes.
        const bool bounded = (q == 0 || !pdf::is_regular(static_cast<unsigned char>(bytes_[q - 1]))) &&
                             q + 6 < size && !pdf::is_regular(static_cast<unsigned char>(bytes_[q + 6]));
        const std::optional<std::uint64_t> data =
            bounded ? stream_data_start_after_keyword(bytes_, q + 6) : std::nullopt;
        if (!data) {
            stream_at = byte_search::find_keyword(bytes_, q + 1, "stream");
            continue;
        }
        // Stream data without a recognised object header.
        const std::optional<std::uint64_t> endstream = keywords_.next_endstream(*data);
        // Such a stream has no declared length, so its range runs to the EOL before the next
        // "endstream".
        streams.push(RawStreamLocation{*data, endstream, std::nullopt}, bytes_);
        // With no "endstream", moving one byte past the data start still makes progress.
        cursor = endstream ? *endstream + 9 : *data + 1;
        line_at = line_start_from(cursor);
        stream_at = byte_search::find_keyword(bytes_, cursor, "stream");
    }
}

RawObjectLocation ObjectScanner::index_object(std::uint64_t header) {
    RawObjectLocation object;
    RawParser& parser = parser_;
    // Resets the node count, so each object is bounded by the limits on its own.
    parser.restart(header);
    object.header_valid = read_object_header_layout(parser);

    parser.skip_space_and_comments();
    object.value = parser.parse_value(0);
    if (object.value && object.value->dictionary()) {
        parser.skip_space_and_comments();
        // A stream needs at least one byte after the keyword, because the end-of-line marker must
        // follow it.
        if (parser.consume_keyword("stream") && parser.position() < bytes_.size()) {
            if (const auto data = stream_data_start_after_keyword(bytes_, parser.position())) {
                RawStreamLocation stream;
                stream.data_start = *data;
                if (const RawValue* length = object.value->dictionary_value("Length")) {
                    // Only what unsigned_integer yields on the direct value is taken. The choice
                    // of endstream below falls back when it yields nothing.
                    stream.declared_length = length->unsigned_integer();
                }
                stream.endstream = chosen_endstream(*data, stream.declared_length);
                // The "endobj" is searched for after the "endstream" keyword, so one inside the
                // stream data is not taken as the object's end.
                if (stream.endstream) object.endobj = keywords_.next_endobj(*stream.endstream + 9);
                object.stream = stream;
                return object;
            }
        }
    }
    // Reached also when the value failed to parse; the search starts where the parser stopped.
    object.endobj = keywords_.next_endobj(parser.position());
    return object;
}

std::optional<std::uint64_t> ObjectScanner::chosen_endstream(
    std::uint64_t data_start, std::optional<std::uint64_t> length) const {
    // The first "endstream" at or after the declared end is preferred. For example, data at 100
    // with Length 50 searches from 150. If none is found there, or the sum would overflow, the
    // first one after the data start is used.
    if (length && *length <= UINT64_MAX_VALUE - data_start) {
        if (const auto at_length = keywords_.next_endstream(data_start + *length)) return at_length;
    }
    return keywords_.next_endstream(data_start);
}

}  // namespace

std::optional<std::uint64_t> RawKeywordPositions::next_endobj(std::uint64_t start) const noexcept {
    return first_at_or_after(endobj, start);
}

std::optional<std::uint64_t> RawKeywordPositions::next_endstream(
    std::uint64_t start) const noexcept {
    return first_at_or_after(endstream, start);
}

RawKeywordPositions index_raw_keyword_positions(std::string_view bytes) {
    RawKeywordPositions positions;
    std::uint64_t from = 0;
    while (true) {
        // Each "end" is tested for both keywords. Moving one byte past it keeps both lists
        // ascending and finds overlapping matches.
        const std::uint64_t at = byte_search::find_keyword(bytes, from, "end");
        if (at >= bytes.size()) break;
        if (pdf::bounded_keyword_at(bytes, at, "endobj")) positions.endobj.push_back(at);
        if (pdf::bounded_keyword_at(bytes, at, "endstream")) positions.endstream.push_back(at);
        from = at + 1;
    }
    return positions;
}

std::uint64_t raw_content_hash(std::string_view content) noexcept {
    SipHasher<1, 3> hasher;
    const std::uint64_t length = content.size();
    // The length goes in as a word of its own, ahead of the content, so the finish below counts 8
    // more bytes than the content has.
    hasher.word(length);
    const char* data = content.data();
    std::uint64_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t m;
        std::memcpy(&m, data + i, 8);
        hasher.word(m);
    }
    std::uint64_t tail = 0;
    for (std::uint64_t j = 0; i + j < length; ++j) {
        // The last 1 to 7 bytes are packed least significant byte first, as the full words are.
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i + j])) << (8 * j);
    }
    return hasher.finish(length + 8, tail);
}

std::optional<std::uint64_t> stream_data_start_after_keyword(std::string_view bytes,
                                                             std::uint64_t after_keyword) noexcept {
    std::uint64_t p = after_keyword;
    while (p < bytes.size() && (bytes[p] == ' ' || bytes[p] == '\t')) ++p;
    return pdf::single_eol_end(bytes, p);
}

std::optional<std::uint64_t> stream_data_end_before_eol(std::string_view bytes,
                                                        std::uint64_t endstream) noexcept {
    if (endstream > bytes.size()) return std::nullopt;
    // A CRLF before "endstream" is removed whole. For example, "...data\r\nendstream" with the
    // keyword at 50 gives an end of 48.
    if (endstream >= 2 && bytes[endstream - 2] == '\r' && bytes[endstream - 1] == '\n') {
        return endstream - 2;
    }
    if (endstream >= 1 && pdf::is_eol(static_cast<unsigned char>(bytes[endstream - 1]))) {
        return endstream - 1;
    }
    return std::nullopt;
}

void RawStreamIndexBuilder::push(const RawStreamLocation& location, std::string_view bytes) {
    // The scan pushes in ascending order; other callers may not.
    auto& by_start = index_.by_start;
    auto at = by_start.end();
    // A location whose start is already present adds nothing, not even to `ranges` or `locations`.
    // This keeps both lists aligned index for index.
    if (!by_start.empty() && by_start.back().first >= location.data_start) {
        at = std::lower_bound(by_start.begin(), by_start.end(), location.data_start,
                              [](const auto& entry, std::uint64_t key) { return entry.first < key; });
        if (at != by_start.end() && at->first == location.data_start) return;
    }
    by_start.emplace(at, location.data_start, location);
    std::optional<RawStreamRange> range;
    // A declared length decides the range even when an "endstream" was found. If the end would
    // overflow, the stream gets no range at all.
    if (location.declared_length) {
        if (*location.declared_length <= UINT64_MAX_VALUE - location.data_start) {
            range = RawStreamRange{location.data_start, location.data_start + *location.declared_length};
        }
    } else if (location.endstream) {
        range = RawStreamRange{
            location.data_start,
            stream_data_end_before_eol(bytes, *location.endstream).value_or(*location.endstream)};
    }
    index_.ranges.push_back(range);
    index_.locations.push_back(location);
}

const RawStreamIndex::ContentHashGroups& RawStreamIndex::by_content_hash(std::string_view bytes) const {
    // The groups are built on the first call only. Later calls return the same map, whatever bytes
    // they pass.
    if (!by_content_hash_) {
        ContentHashGroups groups;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const std::optional<RawStreamRange>& range = ranges[i];
            if (!range) continue;
            // A range that is inverted or runs past the input is hashed as empty content, so it
            // shares a group with empty streams.
            const bool inside = range->start <= range->end && range->end <= bytes.size();
            const std::string_view content =
                inside ? bytes.substr(range->start, range->end - range->start) : std::string_view();
            groups[raw_content_hash(content)].push_back(i);
        }
        by_content_hash_ = std::move(groups);
    }
    return *by_content_hash_;
}

const RawStreamLocation* RawStreamIndex::location_at(std::uint64_t data_start) const noexcept {
    // `by_start` stays sorted because push inserts each location at its lower bound.
    const auto it = std::lower_bound(
        by_start.begin(), by_start.end(), data_start,
        [](const auto& entry, std::uint64_t key) { return entry.first < key; });
    if (it == by_start.end() || it->first != data_start) return nullptr;
    return &it->second;
}

const RawObjectLocation* RawScanIndex::object_at(std::uint64_t offset) const noexcept {
    // The objects are sorted by header offset because run appends them as its cursor moves
    // forward.
    const auto it = std::lower_bound(
        objects.begin(), objects.end(), offset,
        [](const std::pair<std::uint64_t, RawObjectLocation>& entry, std::uint64_t key) {
            return entry.first < key;
        });
    if (it == objects.end() || it->first != offset) return nullptr;
    return &it->second;
}

Result<void, PdfError> RawScanIndex::enforce_object_limit(const SafetyLimits& limits) const {
    std::uint64_t declared = 0;
    for (const Revision& revision : revisions) {
        // Saturates instead of wrapping, so a huge declared count can't sum to a small one.
        declared = revision.object_count > UINT64_MAX_VALUE - declared ? UINT64_MAX_VALUE
                                                                       : declared + revision.object_count;
    }
    // Either count over the limit refuses the file. For example, 10 headers found against
    // revisions declaring 5000 objects checks 5000.
    const std::uint64_t count = std::max(object_header_count, declared);
    if (count > limits.max_object_count)
        return fail(PdfError::TooManyObjects{count, limits.max_object_count});
    return {};
}

Result<RawScanIndex, PdfError> scan_raw_index(std::string_view bytes, const SafetyLimits& limits) {
    RawScanIndex index;
    // One cache for the whole scan: sections and objects read inside one another
    // share their parsed values.
    RawValueCache cache(limits.max_reference_depth);
    // The revisions are read first, so the object pass can reuse the values they parsed through
    // the shared cache.
    KARVEL_TRY_ASSIGN(index.revisions, inspect_revisions(bytes, limits, &cache));
    index.keyword_positions = index_raw_keyword_positions(bytes);
    RawStreamIndexBuilder streams;
    // The scanner keeps a reference to index.keyword_positions, which stays in place while run
    // adds objects to the same index.
    ObjectScanner(bytes, limits, index.keyword_positions, cache).run(index, streams);
    index.streams = std::move(streams).finish();
    return index;
}

}  // namespace karvel
