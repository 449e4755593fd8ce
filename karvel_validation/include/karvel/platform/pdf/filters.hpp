// Stream filters: decoding a chain of standard filters under a size limit.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "karvel/platform/result.hpp"

namespace karvel::pdf {

enum class FilterKind {
    Flate,
    Lzw,
    Ascii85,
    AsciiHex,
    RunLength,
    Crypt,
    // Image filters: a chain stops before the first of them.
    Dct,
    Jpx,
    Jbig2,
    CcittFax,
    Unknown,
};

// The filter named `name` (full names, and the abbreviations used by inline images).
FilterKind filter_kind(std::string_view name) noexcept;
bool is_image_filter(FilterKind kind) noexcept;

// The decode parameters that change how a filter decodes.
struct FilterParams {
    long long predictor = 1;
    long long colors = 1;
    long long bits_per_component = 8;
    long long columns = 1;
    long long early_change = 1;  // LZW only
};

struct FilterStep {
    FilterKind kind = FilterKind::Unknown;
    std::string_view name;  // as written, for messages
    FilterParams params;
};

enum class DecodeErrorKind {
    SizeLimitExceeded,  // the output (or the stored data alone) would exceed the limit
    UnsupportedFilter,
    CorruptData,
};

struct DecodeError {
    DecodeErrorKind kind;
    std::string message;
};

// Decodes `data` through `chain` in order. The chain stops before the first image filter and
// yields the data as it stands there. Never holds more than `limit` bytes of output plus a small
// working buffer; data longer than `limit` before any decoding is already over the limit.
Result<std::string, DecodeError> decode_filter_chain(std::span<const FilterStep> chain,
                                                     std::string_view data, std::size_t limit);

}  // namespace karvel::pdf
