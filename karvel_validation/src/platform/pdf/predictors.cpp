// The predictors that may follow FlateDecode and LZWDecode: the TIFF horizontal differencing
// (/Predictor 2) and the PNG row filters (/Predictor 10 to 15, the filter type then read from
// the tag byte of every row). A final row cut short is decoded as far as it goes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pdf/filter_stage.hpp"

namespace karvel::pdf::detail {
namespace {

constexpr long long MAX_COLORS = 32;
constexpr long long MAX_COLUMNS = 1LL << 31;
// Above any real image row; the row buffer grows only as far as the data fills it anyway.
constexpr std::uint64_t MAX_ROW_BYTES = std::uint64_t{1} << 30;
constexpr std::size_t MAX_PIXEL_BYTES = MAX_COLORS * 16 / 8;

struct RowLayout {
    std::size_t row_bytes;
    std::size_t pixel_bytes;  // bytes per pixel, at least 1 (the PNG filters' unit)
    int colors;
    int bits;
    std::uint64_t samples;  // per row
};

DecodeError unsupported(std::string_view key, long long value, std::string_view filter) {
    std::string message = "unsupported /";
    message.append(key).append(" ").append(std::to_string(value)).append(" for /").append(filter);
    return {DecodeErrorKind::UnsupportedFilter, std::move(message)};
}

Result<RowLayout, DecodeError> row_layout(const FilterParams& params, std::string_view filter) {
    if (params.colors < 1 || params.colors > MAX_COLORS) {
        return fail(unsupported("Colors", params.colors, filter));
    }
    const long long bits = params.bits_per_component;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        return fail(unsupported("BitsPerComponent", bits, filter));
    }
    if (params.columns < 1 || params.columns > MAX_COLUMNS) {
        return fail(unsupported("Columns", params.columns, filter));
    }
    // At most 2^31 * 32 * 16 bits: no overflow in 64 bits.
    const std::uint64_t samples =
        static_cast<std::uint64_t>(params.columns) * static_cast<std::uint64_t>(params.colors);
    const std::uint64_t row_bytes = (samples * static_cast<std::uint64_t>(bits) + 7) / 8;
    if (row_bytes > MAX_ROW_BYTES) return fail(unsupported("Columns", params.columns, filter));
    const auto pixel_bits = static_cast<std::size_t>(params.colors * bits);
    return RowLayout{static_cast<std::size_t>(row_bytes), (pixel_bits + 7) / 8,
                     static_cast<int>(params.colors), static_cast<int>(bits), samples};
}

std::uint8_t paeth(int left, int up, int upper_left) {
    const int estimate = left + up - upper_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_upper_left = std::abs(estimate - upper_left);
    if (to_left <= to_up && to_left <= to_upper_left) return static_cast<std::uint8_t>(left);
    if (to_up <= to_upper_left) return static_cast<std::uint8_t>(up);
    return static_cast<std::uint8_t>(upper_left);
}

// Every row starts with a filter-type byte (None, Sub, Up, Average, Paeth). The row is decoded
// in place over the previous one, which is what Up, Average and Paeth read.
class PngPredictorStage final : public BufferedStage {
public:
    PngPredictorStage(std::string_view name, ByteSink& next, std::size_t limit, RowLayout layout)
        : BufferedStage(name, next, limit), layout_(layout) {}

private:
    Step decode(Bytes input) override {
        while (!input.empty()) {
            if (type_ < 0) {
                if (input.front() > 4) {
                    return fail(corrupt("PNG row filter type " + std::to_string(input.front())));
                }
                type_ = input.front();
                column_ = 0;
                input = input.subspan(1);
                continue;
            }
            const std::size_t count = std::min(input.size(), layout_.row_bytes - column_);
            // Only while the first row fills: it has no previous row, which reads as zeros.
            if (row_.size() < column_ + count) row_.resize(column_ + count);
            decode_segment(input.first(count));
            Step step = put_bytes(Bytes(row_.data() + column_, count));
            if (!wants_more(step)) return step;
            column_ += count;
            input = input.subspan(count);
            if (column_ == layout_.row_bytes) type_ = -1;
        }
        return Flow::More;
    }

    void decode_segment(Bytes input) {
        std::uint8_t* const row = row_.data();
        const std::size_t unit = layout_.pixel_bytes;
        std::size_t at = column_;
        std::size_t ring = at % unit;
        for (const std::uint8_t byte : input) {
            const int left = at >= unit ? row[at - unit] : 0;
            const int up = row[at];
            switch (type_) {
                case 0: row[at] = byte; break;
                case 1: row[at] = static_cast<std::uint8_t>(byte + left); break;
                case 2: row[at] = static_cast<std::uint8_t>(byte + up); break;
                case 3: row[at] = static_cast<std::uint8_t>(byte + ((left + up) >> 1)); break;
                default: {
                    // The previous row's byte one pixel back is overwritten by now: keep the
                    // last pixel's worth of them aside.
                    const int upper_left = at >= unit ? upper_left_[ring] : 0;
                    upper_left_[ring] = static_cast<std::uint8_t>(up);
                    row[at] = static_cast<std::uint8_t>(byte + paeth(left, up, upper_left));
                }
            }
            ++at;
            if (++ring == unit) ring = 0;
        }
    }

    RowLayout layout_;
    std::vector<std::uint8_t> row_;
    std::array<std::uint8_t, MAX_PIXEL_BYTES> upper_left_{};
    int type_ = -1;
    std::size_t column_ = 0;
};

// Each sample is the difference from the previous sample of the same component in its row.
class TiffPredictorStage final : public BufferedStage {
public:
    TiffPredictorStage(std::string_view name, ByteSink& next, std::size_t limit,
                       RowLayout layout)
        : BufferedStage(name, next, limit), layout_(layout) {}

private:
    // A 16-bit sample missing its low byte at the end of the data is dropped.
    Step decode(Bytes input) override {
        for (const std::uint8_t byte : input) {
            Step room_made = ensure_room(2);
            if (!wants_more(room_made)) return room_made;
            if (column_ == 0) {
                previous_.fill(0);
                component_ = 0;
                sample_ = 0;
            }
            decode_byte(byte);
            if (++column_ == layout_.row_bytes) column_ = 0;
        }
        return Flow::More;
    }

    void decode_byte(std::uint8_t byte) {
        switch (layout_.bits) {
            case 8: {
                const auto value = static_cast<std::uint8_t>(byte + previous_[component_]);
                previous_[component_] = value;
                put(value);
                next_component();
                break;
            }
            case 16:
                if (column_ % 2 == 0) {
                    high_ = byte;
                } else {
                    const auto value =
                        static_cast<std::uint16_t>((high_ << 8 | byte) + previous_[component_]);
                    previous_[component_] = value;
                    put(static_cast<std::uint8_t>(value >> 8));
                    put(static_cast<std::uint8_t>(value));
                    next_component();
                }
                break;
            default: {
                // Several samples per byte, most significant first; the bits after a row's
                // last sample are padding and kept as they are.
                const int bits = layout_.bits;
                const unsigned mask = (1u << bits) - 1;
                unsigned out = byte;
                for (int shift = 8 - bits; shift >= 0 && sample_ < layout_.samples; shift -= bits) {
                    const unsigned value = (((byte >> shift) & mask) + previous_[component_]) & mask;
                    previous_[component_] = static_cast<std::uint16_t>(value);
                    out = (out & ~(mask << shift)) | (value << shift);
                    ++sample_;
                    next_component();
                }
                put(static_cast<std::uint8_t>(out));
            }
        }
    }

    void next_component() {
        if (++component_ == layout_.colors) component_ = 0;
    }

    RowLayout layout_;
    std::array<std::uint16_t, MAX_COLORS> previous_{};
    int component_ = 0;
    std::uint64_t sample_ = 0;
    std::size_t column_ = 0;
    unsigned high_ = 0;
};

}  // namespace

Result<std::unique_ptr<FilterStage>, DecodeError> make_predictor_stage(std::string_view name,
                                                                       const FilterParams& params,
                                                                       ByteSink& next,
                                                                       std::size_t limit) {
    const long long predictor = params.predictor;
    if (predictor == 1) return std::unique_ptr<FilterStage>();
    if (predictor != 2 && (predictor < 10 || predictor > 15)) {
        return fail(unsupported("Predictor", predictor, name));
    }
    KARVEL_TRY_ASSIGN(const RowLayout layout, row_layout(params, name));
    if (predictor == 2) {
        return std::unique_ptr<FilterStage>(
            std::make_unique<TiffPredictorStage>(name, next, limit, layout));
    }
    return std::unique_ptr<FilterStage>(
        std::make_unique<PngPredictorStage>(name, next, limit, layout));
}

}  // namespace karvel::pdf::detail
