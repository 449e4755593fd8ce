// Filter chains over arbitrary data. The first byte gives the chain length (1 to 3), then four
// bytes per step choose the filter and its parameters; the rest is the stored data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "karvel/platform/pdf/filters.hpp"

namespace {

// Cap given to the decoder; a successful result larger than this aborts.
constexpr std::size_t LIMIT = 1 << 20;

// Mixes full names, abbreviations and an unknown name so filter_kind meets each form.
constexpr std::string_view NAMES[] = {
    "FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode", "Crypt",
    "DCTDecode",   "JPXDecode", "Fl",            "LZW",            "AHx",             "Bogus",
};
constexpr long long PREDICTORS[] = {1, 1, 1, 2, 10, 11, 12, 13, 14, 15, 0, 3};
constexpr long long BITS[] = {1, 2, 4, 8, 16, 8, 8, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Worked example: data[0] = 5 gives 1 + 5 % 3 = 3 steps and a header of 1 + 4 * 3 = 13 bytes.
    const std::size_t steps = 1 + data[0] % 3;
    const std::size_t header = 1 + 4 * steps;
    if (size < header) return 0;
    std::vector<karvel::pdf::FilterStep> chain;
    for (std::size_t i = 0; i < steps; ++i) {
        const std::uint8_t* choice = data + 1 + 4 * i;
        karvel::pdf::FilterStep step;
        step.name = NAMES[choice[0] % std::size(NAMES)];
        step.kind = karvel::pdf::filter_kind(step.name);
        step.params.predictor = PREDICTORS[choice[1] % std::size(PREDICTORS)];
        step.params.early_change = (choice[1] >> 4) & 1;
        // With the high bit set, colors takes the low six bits (0 to 63, zero included); otherwise
        // it is 1 to 4.
        step.params.colors = choice[2] & 0x80 ? (choice[2] & 0x3f) : 1 + (choice[2] & 3);
        step.params.bits_per_component = BITS[(choice[2] >> 3) % std::size(BITS)];
        // 0xff forces a column count of 2^40; otherwise e.g. choice[3] = 10 and choice[2] = 0xC0
        // give 10 * 3 + 3 = 33.
        step.params.columns = choice[3] == 0xff ? (1LL << 40) : choice[3] * 3 + (choice[2] >> 6);
        chain.push_back(step);
    }
    const std::string_view stored(reinterpret_cast<const char*>(data + header), size - header);
    const auto result = karvel::pdf::decode_filter_chain(chain, stored, LIMIT);
    // Success must stay within LIMIT and failure must carry a message; either breach aborts so the
    // fuzzer records it.
    if (result.has_value()) {
        if (result->size() > LIMIT) std::abort();
    } else if (result.error().message.empty()) {
        std::abort();
    }
    return 0;
}
