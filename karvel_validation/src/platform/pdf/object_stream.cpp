/*
 * Holds an object stream's decoded bytes and answers queries about its members. read_header must
 * run first. It tokenises the /N pairs of object number and offset, stores the offsets as absolute
 * positions and builds a sorted list of starts. find and value then work from those pairs: find
 * builds an index by number on its first call, and value parses a member's text bounded by the
 * next start and caches the result by start position.
 */
#include "platform/pdf/object_stream.hpp"

#include <algorithm>
#include <limits>

namespace karvel::pdf::internal {

ObjectStream::ObjectStream(std::string data, bool strict, Arena& arena)
    : data_(std::move(data)), strict_(strict), parser_(data_, arena, ParserSettings{strict, false, true}) {}

Result<void, std::string_view> ObjectStream::read_header(std::optional<std::int64_t> count,
                                                         std::optional<std::int64_t> first) {
    // Capping /N at half the data size keeps the reserve below bounded by the input.
    if (!count || !first || *count < 0 || *first < 0 ||
        static_cast<std::uint64_t>(*first) > data_.size() ||
        static_cast<std::uint64_t>(*count) > data_.size() / 2)
        return fail(std::string_view("malformed /N or /First"));

    // Pairs of object number and offset from /First.
    pairs_.reserve(static_cast<std::size_t>(*count));
    for (std::int64_t i = 0; i < *count; ++i) {
        auto number = parser_.next_token();
        auto offset = parser_.next_token();
        // An offset must fall before the end of the data after /First. For example, with 100 bytes
        // and /First 40, an offset of 60 or more is rejected.
        if (!number || !offset || number->kind != TokenKind::Integer ||
            offset->kind != TokenKind::Integer || number->integer < 0 || offset->integer < 0 ||
            number->integer > std::numeric_limits<std::uint32_t>::max() ||
            static_cast<std::uint64_t>(offset->integer) >= data_.size() - static_cast<std::size_t>(*first)) {
            if (strict_) return fail(std::string_view("malformed header"));
            // Lenient mode keeps the pairs read so far and drops the rest.
            break;
        }
        pairs_.emplace_back(static_cast<std::uint32_t>(number->integer),
                            static_cast<std::size_t>(*first + offset->integer));
    }
    starts_.reserve(pairs_.size());
    for (const auto& pair : pairs_) starts_.push_back(pair.second);
    // Sorted starts let value find where the next member begins, whatever the header order.
    std::sort(starts_.begin(), starts_.end());
    return {};
}

std::optional<std::size_t> ObjectStream::find(std::uint32_t number) {
    // Built on the first call. With no pairs it stays empty, and every lookup misses.
    if (by_number_.empty()) {
        for (std::size_t k = 0; k < pairs_.size(); ++k) by_number_.emplace_back(pairs_[k].first, k);
        std::sort(by_number_.begin(), by_number_.end());
    }
    // Pairs sort by number and then by member, so the probe {number, 0} lands on the lowest member
    // when a number appears twice.
    const auto found = std::lower_bound(by_number_.begin(), by_number_.end(),
                                        std::pair<std::uint32_t, std::size_t>{number, 0});
    if (found != by_number_.end() && found->first == number) return found->second;
    return std::nullopt;
}

Result<PdfObject, std::string_view> ObjectStream::value(std::size_t member) {
    // Precondition: member < size().
    const std::size_t start = pairs_[member].second;
    auto cached = parsed_at_.find(start);
    if (cached == parsed_at_.end()) {
        // upper_bound skips members that share this start. For example, starts {10, 10, 25} bound
        // the value at 10 by 25.
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), start);
        const std::size_t end = next == starts_.end() ? data_.size() : *next;
        // Cutting the parser's input at end keeps a malformed member from reading into the next
        // one.
        parser_.reset(std::string_view(data_).substr(0, end), start);
        auto parsed = parser_.parse_value();
        Result<PdfObject, std::string_view> value =
            parsed ? Result<PdfObject, std::string_view>(*parsed)
                   : Result<PdfObject, std::string_view>(fail(parsed.error().message));
        // Failures are cached too, so each start is parsed at most once.
        cached = parsed_at_.emplace(start, std::move(value)).first;
    }
    return cached->second;
}

}  // namespace karvel::pdf::internal
