// RunLengthDecode: a length byte L of 0 to 127 is followed by L + 1 literal bytes, one of 129 to
// 255 by a byte to repeat 257 - L times, and 128 ends the data. Data cut inside a run keeps the
// bytes that are there.
#include <algorithm>
#include <cstring>

#include "platform/pdf/filter_stage.hpp"

namespace karvel::pdf::detail {
namespace {

class RunLengthStage final : public BufferedStage {
public:
    using BufferedStage::BufferedStage;

private:
    Step decode(Bytes input) override {
        while (!input.empty()) {
            if (literal_left_ > 0) {
                const std::size_t count = std::min<std::size_t>(literal_left_, input.size());
                Step room_made = ensure_room(count);
                if (!wants_more(room_made)) return room_made;
                std::memcpy(reserve_bytes(count), input.data(), count);
                literal_left_ -= count;
                input = input.subspan(count);
            } else if (repeat_count_ > 0) {
                Step room_made = ensure_room(repeat_count_);
                if (!wants_more(room_made)) return room_made;
                std::memset(reserve_bytes(repeat_count_), input.front(), repeat_count_);
                repeat_count_ = 0;
                input = input.subspan(1);
            } else {
                const std::uint8_t length = input.front();
                input = input.subspan(1);
                if (length < 128) {
                    literal_left_ = std::size_t{length} + 1;
                } else if (length > 128) {
                    repeat_count_ = 257 - std::size_t{length};
                } else {
                    return end_of_data();
                }
            }
        }
        return Flow::More;
    }

    std::size_t literal_left_ = 0;
    std::size_t repeat_count_ = 0;
};

}  // namespace

std::unique_ptr<FilterStage> make_run_length_stage(std::string_view name, ByteSink& next,
                                                   std::size_t limit) {
    return std::make_unique<RunLengthStage>(name, next, limit);
}

}  // namespace karvel::pdf::detail
