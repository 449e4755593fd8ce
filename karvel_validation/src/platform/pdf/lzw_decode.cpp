// LZWDecode: variable-width codes of 9 to 12 bits, most significant bit first; 256 clears the
// table, 257 ends the data. Input that ends without 257 keeps what was decoded (leftover bits
// shorter than a code are padding); a full table that is not cleared keeps its 12-bit codes
// and stops growing.
#include <array>
#include <cstring>
#include <string>

#include "platform/pdf/filter_stage.hpp"

namespace karvel::pdf::detail {
namespace {

constexpr int CLEAR_TABLE = 256;
constexpr int END_OF_DATA = 257;
constexpr int FIRST_FREE = 258;
constexpr int TABLE_SIZE = 4096;
constexpr int MIN_WIDTH = 9;
constexpr int MAX_WIDTH = 12;

class LzwStage final : public BufferedStage {
public:
    // Codes 0 to 255 stand for single bytes, each its own first byte with length 1; entries from
    // FIRST_FREE onward are added while decoding.
    LzwStage(std::string_view name, ByteSink& next, std::size_t limit, int early_change)
        : BufferedStage(name, next, limit), early_change_(early_change) {
        for (int code = 0; code < 256; ++code) {
            prefix_[code] = 0;
            suffix_[code] = static_cast<std::uint8_t>(code);
            first_[code] = static_cast<std::uint8_t>(code);
            length_[code] = 1;
        }
    }

private:
    Step decode(Bytes input) override {
        for (const std::uint8_t byte : input) {
            // Before a byte is added, fewer than width_ (at most 12) bits are held, so bits_ never
            // holds more than 19 bits.
            bits_ = (bits_ << 8) | byte;
            bit_count_ += 8;
            while (bit_count_ >= width_) {
                bit_count_ -= width_;
                // Takes the top width_ bits: at width 9 with 16 bits held, 7 bits remain and the
                // code is bits_ >> 7.
                const int code = static_cast<int>(bits_ >> bit_count_);
                bits_ &= (1u << bit_count_) - 1;
                Step step = decode_code(code);
                // Stops at end of data or on failure, and leaves the rest of the input unread.
                if (!wants_more(step)) return step;
            }
        }
        return Flow::More;
    }

    Step decode_code(int code) {
        // Entries are not erased: after a clear, any code above 255 fails until new entries
        // overwrite the old slots.
        if (code == CLEAR_TABLE) {
            next_code_ = FIRST_FREE;
            width_ = MIN_WIDTH;
            previous_ = -1;
            return Flow::More;
        }
        if (code == END_OF_DATA) return end_of_data();
        if (previous_ < 0) {
            // The first code after the start or after a clear must be a literal byte.
            if (code > 255) return fail(corrupt("code " + std::to_string(code) + " before any entry"));
        } else {
            // A code not yet in the table can only be the one about to be added (KwKwK).
            if (code > next_code_) {
                return fail(corrupt("code " + std::to_string(code) + " not in the table"));
            }
            // Once the table is full, no entry is added and the width stays at 12.
            if (next_code_ < TABLE_SIZE) {
                const int entry = next_code_++;
                prefix_[entry] = static_cast<std::uint16_t>(previous_);
                // When the code is the entry being built, its string is the previous string plus
                // that string's first byte: a previous "ab" makes the entry "aba".
                suffix_[entry] = code == entry ? first_[previous_] : first_[code];
                first_[entry] = first_[previous_];
                length_[entry] = static_cast<std::uint16_t>(length_[previous_] + 1);
                // With EarlyChange 1 the width grows one code sooner: at width 9 it becomes 10
                // when next_code_ reaches 511, against 512 with EarlyChange 0.
                if (width_ < MAX_WIDTH && next_code_ + early_change_ >= (1 << width_)) ++width_;
            }
        }
        previous_ = code;
        return put_string(code);
    }

    // Writes the string of `code`, last byte first, by walking its prefixes.
    Step put_string(int code) {
        // Knowing the full length lets the bytes be written back to front straight into the
        // reserved space.
        const std::size_t length = length_[code];
        // Returns at once when ensure_room reports anything other than wanting more.
        Step room = ensure_room(length);
        if (!wants_more(room)) return room;
        std::uint8_t* const start = reserve_bytes(length);
        // Each step takes the last byte of the current prefix chain; a single-byte code ends the
        // chain.
        for (std::size_t at = length; at-- > 0;) {
            start[at] = suffix_[code];
            code = prefix_[code];
        }
        return Flow::More;
    }

    int early_change_;
    int width_ = MIN_WIDTH;
    int next_code_ = FIRST_FREE;
    int previous_ = -1;
    std::uint32_t bits_ = 0;
    int bit_count_ = 0;
    std::array<std::uint16_t, TABLE_SIZE> prefix_{};
    std::array<std::uint8_t, TABLE_SIZE> suffix_{};
    std::array<std::uint8_t, TABLE_SIZE> first_{};
    std::array<std::uint16_t, TABLE_SIZE> length_{};
};

}  // namespace

Result<std::unique_ptr<FilterStage>, DecodeError> make_lzw_stage(std::string_view name,
                                                                 const FilterParams& params,
                                                                 ByteSink& next,
                                                                 std::size_t limit) {
    // Only 0 and 1 are accepted; any other value is reported as an unsupported filter, and no
    // stage is built.
    if (params.early_change != 0 && params.early_change != 1) {
        return fail(DecodeError{DecodeErrorKind::UnsupportedFilter,
                                "unsupported /EarlyChange " + std::to_string(params.early_change) +
                                    " for /" + std::string(name)});
    }
    return std::unique_ptr<FilterStage>(
        std::make_unique<LzwStage>(name, next, limit, static_cast<int>(params.early_change)));
}

}  // namespace karvel::pdf::detail
