// An object stream's decoded data and its header of object numbers and offsets, read once
// and then asked for its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "karvel/platform/result.hpp"
#include "platform/pdf/arena.hpp"
#include "platform/pdf/lexer.hpp"

namespace karvel::pdf::internal {

class ObjectStream {
public:
    // Values are built in `arena`, copied out of the data, which goes away with this object.
    ObjectStream(std::string data, bool strict, Arena& arena);
    ObjectStream(const ObjectStream&) = delete;
    ObjectStream& operator=(const ObjectStream&) = delete;

    // Reads the header that /N (`count`) and /First describe. A malformed pair fails in strict
    // mode and otherwise ends the header; the error is static text.
    Result<void, std::string_view> read_header(std::optional<std::int64_t> count,
                                               std::optional<std::int64_t> first);

    std::size_t size() const noexcept { return pairs_.size(); }
    std::uint32_t number(std::size_t member) const noexcept { return pairs_[member].first; }
    // The member that holds object `number`, wherever it stands in the header.
    std::optional<std::size_t> find(std::uint32_t number);
    // The value of a member, parsed up to where the next member begins. Members that share a
    // start share the value (and, for a malformed one, the static reason).
    Result<PdfObject, std::string_view> value(std::size_t member);

private:
    std::string data_;
    bool strict_;
    ObjectParser parser_;
    std::vector<std::pair<std::uint32_t, std::size_t>> pairs_;  // (number, offset in data_)
    std::vector<std::size_t> starts_;                           // sorted offsets
    std::vector<std::pair<std::uint32_t, std::size_t>> by_number_;  // (number, member), on demand
    std::unordered_map<std::size_t, Result<PdfObject, std::string_view>> parsed_at_;
};

}  // namespace karvel::pdf::internal
