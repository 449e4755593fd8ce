// ASCIIHexDecode and ASCII85Decode. White space is skipped anywhere; data that ends without its
// end marker is decoded as if the marker were there.
#include <cstdio>
#include <string>

#include "karvel/platform/pdf/lexical.hpp"
#include "platform/pdf/filter_stage.hpp"

namespace karvel::pdf::detail {
namespace {

std::string describe_byte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return std::string("unexpected byte ") + text;
}

// Pairs of hexadecimal digits up to '>'; a final unpaired digit is the high half of a byte.
class AsciiHexStage final : public BufferedStage {
public:
    using BufferedStage::BufferedStage;

private:
    Step decode(Bytes input) override {
        for (const std::uint8_t byte : input) {
            const int value = hex_value(byte);
            if (value >= 0) {
                if (high_ < 0) {
                    high_ = value;
                    continue;
                }
                Step room_made = ensure_room(1);
                if (!wants_more(room_made)) return room_made;
                put(static_cast<std::uint8_t>(high_ << 4 | value));
                high_ = -1;
            } else if (byte == '>') {
                return end_of_data();
            } else if (!is_white(byte)) {
                return fail(corrupt(describe_byte(byte)));
            }
        }
        return Flow::More;
    }

    Step complete_data() override {
        if (high_ < 0) return Flow::More;
        Step room_made = ensure_room(1);
        if (!wants_more(room_made)) return room_made;
        put(static_cast<std::uint8_t>(high_ << 4));
        high_ = -1;
        return Flow::More;
    }

    int high_ = -1;
};

// Groups of five base-85 digits ('!' to 'u') give four bytes; 'z' between groups gives four
// zero bytes; "~>" ends the data, and a final group of n > 1 digits gives n - 1 bytes.
class Ascii85Stage final : public BufferedStage {
public:
    using BufferedStage::BufferedStage;

private:
    Step decode(Bytes input) override {
        for (const std::uint8_t byte : input) {
            if (byte >= '!' && byte <= 'u') {
                value_ = value_ * 85 + static_cast<std::uint64_t>(byte - '!');
                if (++digits_ == 5) {
                    Step step = put_group(4);
                    if (!wants_more(step)) return step;
                }
            } else if (byte == 'z') {
                if (digits_ != 0) return fail(corrupt("'z' inside a group"));
                Step step = put_group(4);
                if (!wants_more(step)) return step;
            } else if (byte == '~') {
                // Ends the data whether or not '>' follows.
                return end_of_data();
            } else if (!is_white(byte)) {
                return fail(corrupt(describe_byte(byte)));
            }
        }
        return Flow::More;
    }

    // A partial group is completed with the highest digit, 'u', and cut to its bytes.
    Step complete_data() override {
        if (digits_ == 1) return fail(corrupt("final group of a single digit"));
        if (digits_ == 0) return Flow::More;
        const int count = digits_ - 1;
        for (int pad = digits_; pad < 5; ++pad) value_ = value_ * 85 + 84;
        return put_group(count);
    }

    // Writes the first `count` bytes of the group's 32-bit value.
    Step put_group(int count) {
        if (value_ > 0xFFFFFFFFu) return fail(corrupt("group value exceeds 32 bits"));
        Step room_made = ensure_room(4);
        if (!wants_more(room_made)) return room_made;
        for (int at = 0; at < count; ++at) {
            put(static_cast<std::uint8_t>(value_ >> (24 - 8 * at)));
        }
        value_ = 0;
        digits_ = 0;
        return Flow::More;
    }

    std::uint64_t value_ = 0;
    int digits_ = 0;
};

}  // namespace

std::unique_ptr<FilterStage> make_ascii_hex_stage(std::string_view name, ByteSink& next,
                                                  std::size_t limit) {
    return std::make_unique<AsciiHexStage>(name, next, limit);
}

std::unique_ptr<FilterStage> make_ascii85_stage(std::string_view name, ByteSink& next,
                                                std::size_t limit) {
    return std::make_unique<Ascii85Stage>(name, next, limit);
}

}  // namespace karvel::pdf::detail
