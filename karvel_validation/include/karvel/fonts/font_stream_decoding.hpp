// Decoding the streams a font refers to: a plain decode under the per-stream cap, and a decode
// through the run's cache of retained font streams, which shares one decoded-size budget with
// the content streams.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// The stream through its filters. Over the per-stream cap (decoded, or stored before decoding)
// is FontDecodeLimit; a filter that fails otherwise leaves the stored bytes, for the reader to
// judge.
Result<std::string, PdfError> decode_font_stream(const pdf::PdfStream& stream,
                                                 const SafetyLimits& limits);

// The font streams kept for one inspection, and the decoded bytes counted so far (content
// streams included).
class FontStreamCache {
public:
    explicit FontStreamCache(std::size_t decoded_so_far) noexcept : total_(decoded_so_far) {}

    // Decodes a stream named by a reference once and keeps it, counting its size against the
    // total budget (TotalDecodedStreamLimit past it; the count is then left as it was). A stream
    // written in place is decoded each time and neither kept nor counted.
    Result<std::shared_ptr<const std::string>, PdfError> stream(const pdf::PdfObject& named_by,
                                                                const pdf::PdfStream& stream,
                                                                const SafetyLimits& limits);

    std::size_t total_decoded_bytes() const noexcept { return total_; }

private:
    std::map<PdfObjectId, std::shared_ptr<const std::string>> decoded_;
    std::size_t total_;
};

}  // namespace karvel
