#include "karvel/document/ascii_hex_stream.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

using Decoded = Result<std::string, std::string>;

// NUL is not white space here, unlike in the parser's own decoder.
constexpr bool is_skipped(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

Decoded over_limit(std::uint64_t max_decoded_size) {
    return fail("decoded stream exceeds configured limit of " + std::to_string(max_decoded_size) +
                " bytes");
}

}  // namespace

std::optional<Result<std::string, std::string>> decode_ascii_hex_stream(
    const pdf::PdfStream& stream, std::uint64_t max_decoded_size) {
    const pdf::PdfObject* filter = stream.dictionary().get("Filter");
    if (filter == nullptr || filter->as_name() != "ASCIIHexDecode") return std::nullopt;

    const std::string_view data = stream.data();
    std::string bytes;
    // Each byte takes two digits, and no more than the limit is ever kept.
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(max_decoded_size, data.size() / 2 + 1)));
    int high = -1;
    for (const char c : data) {
        if (is_skipped(c)) continue;
        if (c == '>') break;
        const int digit = pdf::hex_value(c);
        if (digit < 0) return Decoded(fail(std::string("invalid ASCII hexadecimal stream")));
        if (high < 0) {
            high = digit;
            continue;
        }
        if (bytes.size() >= max_decoded_size) return over_limit(max_decoded_size);
        bytes.push_back(static_cast<char>(high << 4 | digit));
        high = -1;
    }
    // A lone final digit is the high half of one more byte.
    if (high >= 0) {
        if (bytes.size() >= max_decoded_size) return over_limit(max_decoded_size);
        bytes.push_back(static_cast<char>(high << 4));
    }
    return Decoded(std::move(bytes));
}

}  // namespace karvel
