// The streaming pieces behind decode_filter_chain: every filter is a stage that takes bytes
// from the stage before it and pushes what it decodes to the next one, in bounded chunks, so a
// chain holds its final output plus one small buffer per stage and never a whole intermediate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "karvel/platform/pdf/filters.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::pdf::detail {

using Bytes = std::span<const std::uint8_t>;

// Whether a sink still wants input. A stage that met its end-of-data marker answers Done, and
// the stages before it stop producing.
enum class Flow { More, Done };
using Step = Result<Flow, DecodeError>;
using Finish = Result<void, DecodeError>;

// Size of the working buffer of one stage.
inline constexpr std::size_t CHUNK_SIZE = 32 * 1024;

inline bool wants_more(const Step& step) { return step.has_value() && *step == Flow::More; }

DecodeError size_limit_error(std::size_t limit);

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Step write(Bytes input) = 0;
    // The input is complete: flush what is pending and close the next sink.
    virtual Finish close() = 0;
};

// A decoding stage. Every stage counts its own output against the limit, so no stage of a
// chain (not only the last) produces more than `limit` bytes; this also bounds the work a
// chain of expanding filters can be made to do.
class FilterStage : public ByteSink {
public:
    FilterStage(std::string_view name, ByteSink& next, std::size_t limit)
        : name_(name), next_(next), limit_(limit) {}

protected:
    // Passes decoded bytes on.
    Step emit(Bytes output);
    Finish close_next() { return next_.close(); }
    DecodeError corrupt(std::string_view detail) const;

    std::string_view name() const { return name_; }

private:
    std::string_view name_;
    ByteSink& next_;
    std::size_t limit_;
    std::size_t produced_ = 0;
};

// A stage that decodes into a chunk buffer and passes it on when full. It stops taking input
// once it has met its end-of-data marker or the next stage wants no more.
class BufferedStage : public FilterStage {
public:
    BufferedStage(std::string_view name, ByteSink& next, std::size_t limit)
        : FilterStage(name, next, limit), buffer_(new std::uint8_t[CHUNK_SIZE]) {}

    Step write(Bytes input) final;
    Finish close() final;

protected:
    // Decodes `input`; returns end_of_data() at an end marker.
    virtual Step decode(Bytes input) = 0;
    // Puts what a partial group or unpaired digit stands for, when the data ends.
    virtual Step complete_data() { return Flow::More; }
    // The data ends here: completes it and passes everything on.
    Step end_of_data();

    std::size_t room() const { return CHUNK_SIZE - fill_; }
    void put(std::uint8_t byte) { buffer_[fill_++] = byte; }
    std::uint8_t* reserve_bytes(std::size_t count) {
        std::uint8_t* at = buffer_.get() + fill_;
        fill_ += count;
        return at;
    }
    // Makes room for `count` bytes (at most CHUNK_SIZE), passing the buffer on when needed.
    Step ensure_room(std::size_t count) {
        if (room() >= count) return Flow::More;
        return flush();
    }
    // Copies bytes of any length in, passing full buffers on.
    Step put_bytes(Bytes bytes);
    Step flush();

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t fill_ = 0;
    bool done_ = false;
};

std::unique_ptr<FilterStage> make_flate_stage(std::string_view name, ByteSink& next,
                                              std::size_t limit);
Result<std::unique_ptr<FilterStage>, DecodeError> make_lzw_stage(std::string_view name,
                                                                 const FilterParams& params,
                                                                 ByteSink& next,
                                                                 std::size_t limit);
std::unique_ptr<FilterStage> make_ascii_hex_stage(std::string_view name, ByteSink& next,
                                                  std::size_t limit);
std::unique_ptr<FilterStage> make_ascii85_stage(std::string_view name, ByteSink& next,
                                                std::size_t limit);
std::unique_ptr<FilterStage> make_run_length_stage(std::string_view name, ByteSink& next,
                                                   std::size_t limit);
// The predictor stage that follows a Flate or LZW stage; nothing when /Predictor is 1.
Result<std::unique_ptr<FilterStage>, DecodeError> make_predictor_stage(std::string_view name,
                                                                       const FilterParams& params,
                                                                       ByteSink& next,
                                                                       std::size_t limit);

}  // namespace karvel::pdf::detail
