// FlateDecode: zlib data, inflated in chunks of CHUNK_SIZE bytes.
//
// Lenient where readers agree and the decoded bytes are not in doubt: data that stops before
// the end of the deflate stream keeps what was inflated, the Adler-32 check value is not
// verified (it may be missing or wrong), and bytes after the end of the stream are ignored.
// A malformed header or deflate block is corrupt data.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/pdf/filter_stage.hpp"

namespace karvel::pdf::detail {
namespace {

class FlateStage final : public FilterStage {
public:
    FlateStage(std::string_view name, ByteSink& next, std::size_t limit)
        : FilterStage(name, next, limit), out_(new std::uint8_t[CHUNK_SIZE]) {}

    ~FlateStage() override {
        if (initialised_) inflateEnd(&stream_);
    }

    Step write(Bytes input) override {
        if (done_) return Flow::Done;
        if (!initialised_) {
            if (inflateInit(&stream_) != Z_OK) return fail(out_of_memory());
            initialised_ = true;
#if ZLIB_VERNUM >= 0x1290
            inflateValidate(&stream_, 0);
#endif
        }
        // zlib counts input in unsigned int.
        constexpr std::size_t MAX_SLICE = std::size_t{1} << 30;
        while (!input.empty()) {
            const std::size_t slice = std::min(input.size(), MAX_SLICE);
            stream_.next_in = const_cast<Bytef*>(input.data());
            stream_.avail_in = static_cast<uInt>(slice);
            Step step = inflate_available();
            if (!wants_more(step)) return step;
            // Inflate returns More only once the slice is used up.
            input = input.subspan(slice);
        }
        return Flow::More;
    }

    Finish close() override { return close_next(); }

private:
    // Inflates until the input is used up or the stream ends, passing each full chunk on.
    Step inflate_available() {
        for (;;) {
            stream_.next_out = out_.get();
            stream_.avail_out = static_cast<uInt>(CHUNK_SIZE);
            const int status = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = CHUNK_SIZE - stream_.avail_out;
            if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
                return fail(corrupt(status == Z_NEED_DICT ? "needs a preset dictionary"
                                    : stream_.msg != nullptr ? stream_.msg
                                                             : "invalid data"));
            }
            if (status == Z_MEM_ERROR) return fail(out_of_memory());
            if (produced != 0) {
                Step step = emit(Bytes(out_.get(), produced));
                if (!wants_more(step)) {
                    done_ = true;
                    return step;
                }
            }
            if (status == Z_STREAM_END) {
                done_ = true;
                return Flow::Done;
            }
            // Z_OK or Z_BUF_ERROR: inflate stops when it runs out of input or of output room.
            if (stream_.avail_out != 0) return Flow::More;
        }
    }

    static DecodeError out_of_memory() {
        return {DecodeErrorKind::SizeLimitExceeded, "not enough memory to decode the stream"};
    }

    z_stream stream_{};
    bool initialised_ = false;
    bool done_ = false;
    std::unique_ptr<std::uint8_t[]> out_;
};

}  // namespace

std::unique_ptr<FilterStage> make_flate_stage(std::string_view name, ByteSink& next,
                                              std::size_t limit) {
    return std::make_unique<FlateStage>(name, next, limit);
}

}  // namespace karvel::pdf::detail
