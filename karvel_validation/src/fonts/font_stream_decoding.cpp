/*
 * Decodes font-related streams under the size limits and caches the decoded bytes of indirect
 * streams by object id. decode_font_stream falls back to the stored bytes when decoding fails for
 * reasons other than size. FontStreamCache::stream adds each newly cached stream's size to a
 * running total and fails once that total would exceed max_total_decoded_content_size.
 */
#include "karvel/fonts/font_stream_decoding.hpp"

#include <cstdint>
#include <utility>

#include "karvel/document/object_resolution.hpp"

namespace karvel {

Result<std::string, PdfError> decode_font_stream(const pdf::PdfStream& stream,
                                                 const SafetyLimits& limits) {
    // The same limit bounds both the decoded result and, on a failed decode, the raw stored bytes
    // returned instead.
    const std::size_t limit = limits.max_decoded_stream_size;
    const auto too_large = [&] { return fail(PdfError(PdfError::FontDecodeLimit{limit})); };
    auto decoded = stream.decode_with_limit(limit);
    if (decoded.has_value()) return std::move(decoded).value();
    // A size-limit error or oversized raw data ends in FontDecodeLimit, so the fallback below
    // never hands back more than the limit.
    if (decoded.error().is_decoded_size_limit() || stream.data().size() > limit) {
        return too_large();
    }
    // Unknown filter or corrupt data: the readers judge the stored bytes.
    return std::string(stream.data());
}

Result<std::shared_ptr<const std::string>, PdfError> FontStreamCache::stream(
    const pdf::PdfObject& named_by, const pdf::PdfStream& stream, const SafetyLimits& limits) {
    // Only a stream named by a reference has an object id, so only those are looked up, cached and
    // counted.
    const std::optional<pdf::PdfObjectRef> ref = named_by.as_reference();
    if (ref) {
        // A hit returns the earlier bytes without decoding again and without adding to the total.
        if (const auto hit = decoded_.find(to_object_id(*ref)); hit != decoded_.end()) {
            return hit->second;
        }
    }
    KARVEL_TRY_ASSIGN(std::string bytes, decode_font_stream(stream, limits));
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    // A direct stream is decoded on every call and never counts towards the total.
    if (!ref) return shared;
    const std::uint64_t limit = limits.max_total_decoded_content_size;
    const std::uint64_t total = std::uint64_t(total_) + shared->size();
    // The 64-bit sum catches wraparound (total < total_) as well as the limit; example: total_
    // 900, a 200-byte stream and a limit of 1000 give 1100 and fail, leaving total_ and the cache
    // unchanged.
    if (total < total_ || total > limit) {
        return fail(PdfError(PdfError::TotalDecodedStreamLimit{limit}));
    }
    total_ = std::size_t(total);
    decoded_.emplace(to_object_id(*ref), shared);
    return shared;
}

}  // namespace karvel
