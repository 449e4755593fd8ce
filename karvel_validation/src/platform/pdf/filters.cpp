#include "karvel/platform/pdf/filters.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/pdf/filter_stage.hpp"

namespace karvel::pdf {

FilterKind filter_kind(std::string_view name) noexcept {
    struct Entry {
        std::string_view name;
        FilterKind kind;
    };
    static constexpr Entry NAMES[] = {
        {"FlateDecode", FilterKind::Flate},       {"Fl", FilterKind::Flate},
        {"LZWDecode", FilterKind::Lzw},           {"LZW", FilterKind::Lzw},
        {"ASCII85Decode", FilterKind::Ascii85},   {"A85", FilterKind::Ascii85},
        {"ASCIIHexDecode", FilterKind::AsciiHex}, {"AHx", FilterKind::AsciiHex},
        {"RunLengthDecode", FilterKind::RunLength}, {"RL", FilterKind::RunLength},
        {"Crypt", FilterKind::Crypt},             {"DCTDecode", FilterKind::Dct},
        {"DCT", FilterKind::Dct},                 {"JPXDecode", FilterKind::Jpx},
        {"JBIG2Decode", FilterKind::Jbig2},       {"CCITTFaxDecode", FilterKind::CcittFax},
        {"CCF", FilterKind::CcittFax},
    };
    for (const Entry& entry : NAMES) {
        if (entry.name == name) return entry.kind;
    }
    return FilterKind::Unknown;
}

bool is_image_filter(FilterKind kind) noexcept {
    switch (kind) {
        case FilterKind::Dct:
        case FilterKind::Jpx:
        case FilterKind::Jbig2:
        case FilterKind::CcittFax:
            return true;
        default:
            return false;
    }
}

namespace detail {

DecodeError size_limit_error(std::size_t limit) {
    return {DecodeErrorKind::SizeLimitExceeded,
            "decoded stream exceeds configured limit of " + std::to_string(limit) + " bytes"};
}

Step FilterStage::emit(Bytes output) {
    const std::size_t allowed = limit_ - produced_;
    if (output.size() <= allowed) {
        produced_ += output.size();
        return next_.write(output);
    }
    // Over the limit only if the next stage takes more than the limit allows: one that ends
    // within it never needed the rest.
    produced_ = limit_;
    Step step = next_.write(output.first(allowed));
    if (!wants_more(step)) return step;
    return fail(size_limit_error(limit_));
}

DecodeError FilterStage::corrupt(std::string_view detail) const {
    std::string message = "/";
    message.append(name_).append(" data is corrupt: ").append(detail);
    return {DecodeErrorKind::CorruptData, std::move(message)};
}

Step BufferedStage::flush() {
    const std::size_t count = fill_;
    fill_ = 0;
    if (count == 0) return Flow::More;
    return emit(Bytes(buffer_.get(), count));
}

Step BufferedStage::put_bytes(Bytes bytes) {
    while (!bytes.empty()) {
        if (room() == 0) {
            Step flushed = flush();
            if (!wants_more(flushed)) return flushed;
        }
        const std::size_t count = std::min(room(), bytes.size());
        std::memcpy(reserve_bytes(count), bytes.data(), count);
        bytes = bytes.subspan(count);
    }
    return Flow::More;
}

Step BufferedStage::write(Bytes input) {
    if (done_) return Flow::Done;
    Step step = decode(input);
    if (!wants_more(step)) done_ = true;
    return step;
}

Step BufferedStage::end_of_data() {
    Step completed = complete_data();
    if (!wants_more(completed)) return completed;
    Step flushed = flush();
    if (!wants_more(flushed)) return flushed;
    return Flow::Done;
}

Finish BufferedStage::close() {
    // Done: the end was met and passed on already, or the next stage needs nothing more.
    if (!done_) {
        done_ = true;
        Step ended = end_of_data();
        if (!ended) return fail(std::move(ended).error());
    }
    return close_next();
}

namespace {

// The end of the chain: the decoded bytes. Its buffer grows through capacities of the form
// limit / 2^k, so the reallocation that reaches the limit copies at most half of it: the
// resident peak stays near the limit rather than at one and a half times it.
// Each stage holds a working buffer and calls the next one: the chain's length bounds both
// memory and stack depth. Real files chain two or three.
constexpr std::size_t MAX_CHAIN_LENGTH = 32;

class OutputSink final : public ByteSink {
public:
    OutputSink(std::size_t limit, std::size_t size_hint) : limit_(limit), hint_(size_hint) {}

    Step write(Bytes input) override {
        if (input.size() > limit_ - out_.size()) return fail(size_limit_error(limit_));
        const std::size_t needed = out_.size() + input.size();
        if (needed > out_.capacity()) grow(needed);
        out_.append(reinterpret_cast<const char*>(input.data()), input.size());
        return Flow::More;
    }
    Finish close() override { return {}; }

    std::string take() && { return std::move(out_); }

private:
    void grow(std::size_t needed) {
        std::size_t target = std::max({needed, hint_, out_.capacity() * 2});
        target = std::min(target, limit_);
        std::size_t capacity = limit_;
        while (capacity / 2 >= target) capacity /= 2;
        out_.reserve(capacity);
    }

    std::string out_;
    std::size_t limit_;
    std::size_t hint_;
};

std::string_view display_name(const FilterStep& step) {
    if (!step.name.empty()) return step.name;
    switch (step.kind) {
        case FilterKind::Flate: return "FlateDecode";
        case FilterKind::Lzw: return "LZWDecode";
        case FilterKind::Ascii85: return "ASCII85Decode";
        case FilterKind::AsciiHex: return "ASCIIHexDecode";
        case FilterKind::RunLength: return "RunLengthDecode";
        default: return "unknown";
    }
}

Result<std::string, DecodeError> decode(std::span<const FilterStep> chain,
                                        std::string_view data, std::size_t limit) {
    if (data.size() > limit) return fail(size_limit_error(limit));
    const auto image = std::find_if(chain.begin(), chain.end(),
                                    [](const FilterStep& step) { return is_image_filter(step.kind); });
    const std::span<const FilterStep> decoding(chain.begin(), image);
    if (decoding.size() > MAX_CHAIN_LENGTH) {
        std::string message = "unsupported chain of ";
        message.append(std::to_string(decoding.size())).append(" filters");
        return fail(DecodeError{DecodeErrorKind::UnsupportedFilter, std::move(message)});
    }

    // Built from the end, as each stage needs the sink it writes to. Every step is checked
    // before any byte is decoded.
    OutputSink sink(limit, data.size());
    std::vector<std::unique_ptr<FilterStage>> stages;
    ByteSink* next = &sink;
    for (auto step = decoding.rbegin(); step != decoding.rend(); ++step) {
        const std::string_view name = display_name(*step);
        std::unique_ptr<FilterStage> stage;
        switch (step->kind) {
            case FilterKind::Crypt:
                // Decryption belongs to the document layer; here the data is already plain.
                continue;
            case FilterKind::Flate:
            case FilterKind::Lzw: {
                KARVEL_TRY_ASSIGN(auto predictor,
                                  make_predictor_stage(name, step->params, *next, limit));
                if (predictor) {
                    next = predictor.get();
                    stages.push_back(std::move(predictor));
                }
                if (step->kind == FilterKind::Flate) {
                    stage = make_flate_stage(name, *next, limit);
                } else {
                    KARVEL_TRY_ASSIGN(stage, make_lzw_stage(name, step->params, *next, limit));
                }
                break;
            }
            case FilterKind::Ascii85:
                stage = make_ascii85_stage(name, *next, limit);
                break;
            case FilterKind::AsciiHex:
                stage = make_ascii_hex_stage(name, *next, limit);
                break;
            case FilterKind::RunLength:
                stage = make_run_length_stage(name, *next, limit);
                break;
            default: {
                std::string message = "unsupported filter /";
                message.append(name);
                return fail(DecodeError{DecodeErrorKind::UnsupportedFilter, std::move(message)});
            }
        }
        next = stage.get();
        stages.push_back(std::move(stage));
    }
    if (stages.empty()) return std::string(data);

    ByteSink& first = *stages.back();
    Step written = first.write(
        Bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    if (!written) return fail(std::move(written).error());
    KARVEL_TRY(first.close());
    return std::move(sink).take();
}

}  // namespace
}  // namespace detail

Result<std::string, DecodeError> decode_filter_chain(std::span<const FilterStep> chain,
                                                     std::string_view data, std::size_t limit) {
    try {
        return detail::decode(chain, data, limit);
    } catch (const std::bad_alloc&) {
        // Sizes are bounded by the limit, so this is a limit set beyond what the machine has.
        return fail(DecodeError{DecodeErrorKind::SizeLimitExceeded,
                                "not enough memory to decode the stream"});
    } catch (const std::length_error&) {
        return fail(DecodeError{DecodeErrorKind::SizeLimitExceeded,
                                "not enough memory to decode the stream"});
    }
}

}  // namespace karvel::pdf
