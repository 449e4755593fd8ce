/*
 * Enforces decoded-size limits on page content streams. check_content_limits walks each page's
 * /Contents. check_content_streams flattens arrays and references into single streams, and
 * decode_content_stream_cached decodes each one. One cache and one running byte total are shared
 * across all pages of a check, so a stream reached by several pages or arrays is decoded and
 * counted once. The total limit applies to the whole document. A size breach, a depth overrun, a
 * resolution error or a non-dictionary page stops the walk with an error.
 */
#include "karvel/content/content_support.hpp"

#include <set>
#include <vector>

#include "karvel/document/object_resolution.hpp"

namespace karvel::content_support {

// Only streams reached through a reference carry an id, so only those are cached. A direct stream
// is decoded and added to the total every time it is met. A cache hit returns before any limit
// check and adds nothing to total_decoded.
Result<std::shared_ptr<const std::string>, PdfError> decode_content_stream_cached(
    const pdf::PdfStream& stream, std::optional<PdfObjectId> object_id,
    DecodedStreamCache& cache, const SafetyLimits& limits, std::size_t& total_decoded) {
    if (object_id) {
        if (const auto cached = cache.find(*object_id); cached != cache.end()) {
            return cached->second;
        }
    }
    const std::uint64_t limit = limits.max_decoded_stream_size;
    const auto too_large = [&] { return fail(PdfError(PdfError::ContentDecodeLimit{limit})); };
    // The stored size is checked first, so an oversized stream is refused without being decoded.
    if (stream.data().size() > limit) return too_large();

    auto decoded = stream.decode_with_limit(limit);
    std::string bytes;
    if (decoded.has_value()) {
        bytes = std::move(decoded).value();
    } else if (decoded.error().is_decoded_size_limit()) {
        return too_large();
    } else {
        // A filter that will not decode leaves the data as stored; the content is still read.
        bytes.assign(stream.data());
    }
    if (bytes.size() > limit) return too_large();

    const std::uint64_t total_limit = limits.max_total_decoded_content_size;
    const std::uint64_t total = std::uint64_t(total_decoded) + bytes.size();
    // The sum is formed in 64 bits, and total < total_decoded catches a wrap. For example,
    // total_decoded = 2^64 - 10 plus 20 bytes yields 10.
    if (total < total_decoded || total > total_limit) {
        return fail(PdfError(PdfError::TotalContentDecodeLimit{total_limit}));
    }
    // The total is recorded only after both checks pass, so a refused stream leaves the running
    // total unchanged.
    total_decoded = std::size_t(total);

    auto shared = std::make_shared<const std::string>(std::move(bytes));
    if (object_id) cache.emplace(*object_id, shared);
    return shared;
}

// depth is the nesting level of contents itself, and each array level adds one. Going past
// max_reference_depth fails the call rather than stopping the walk quietly. References that
// resolve to nothing, and kinds other than arrays and streams, are skipped.
Result<void, PdfError> check_content_streams(const pdf::ParsedDocument& document,
                                             const pdf::PdfObject& contents,
                                             DecodedStreamCache& cache,
                                             const SafetyLimits& limits,
                                             std::size_t& total_decoded, std::size_t depth) {
    // An explicit stack: a /Contents array may nest arrays by reference, bounded by the depth
    // limit like a recursive walk would be.
    struct Pending {
        pdf::PdfObject value;
        std::size_t depth;
    };
    std::vector<Pending> pending{{contents, depth}};
    // An indirect array is expanded once: arrays that name each other (or themselves) would
    // otherwise multiply the walk at every level.
    std::set<PdfObjectId> expanded_arrays;
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        if (item.depth > limits.max_reference_depth) {
            return fail(PdfError(PdfError::ReferenceDepth{limits.max_reference_depth}));
        }
        // The id comes from the unresolved value, so only items written as references get caching
        // and repeat tracking.
        const std::optional<PdfObjectId> object_id =
            item.value.as_reference() ? std::optional(to_object_id(*item.value.as_reference()))
                                      : std::nullopt;
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document, item.value, limits.max_reference_depth));
        if (!resolved) continue;
        if (const auto elements = resolved->as_array()) {
            if (object_id && !expanded_arrays.insert(*object_id).second) continue;
            // Reversed onto the stack so that streams are decoded in array order.
            for (auto element = elements->rbegin(); element != elements->rend(); ++element) {
                pending.push_back({*element, item.depth + 1});
            }
        } else if (const pdf::PdfStream* stream = resolved->as_stream()) {
            KARVEL_TRY(decode_content_stream_cached(*stream, object_id, cache, limits,
                                                    total_decoded));
        }
    }
    return {};
}

// A page with no /Contents passes. A page entry that does not resolve to a dictionary fails the
// whole check.
Result<void, PdfError> check_content_limits(const pdf::ParsedDocument& document,
                                            std::span<const PageEntry> pages,
                                            const SafetyLimits& limits) {
    // These are shared by every page, so the total limit counts bytes across the document, not per
    // page.
    DecodedStreamCache cache;
    std::size_t total_decoded = 0;
    for (const PageEntry& page : pages) {
        const pdf::PdfDictionary* dictionary = page.resolve(document);
        if (dictionary == nullptr) {
            return fail(PdfError(PdfError::UnexpectedObject{"page is not a dictionary"}));
        }
        if (const pdf::PdfObject* contents = dictionary->get("Contents")) {
            KARVEL_TRY(check_content_streams(document, *contents, cache, limits, total_decoded,
                                             0));
        }
    }
    return {};
}

}  // namespace karvel::content_support
