// The lexical layer of CMap resources (PostScript text), shared by the CID CMap reader and
// the ToUnicode reader: tokens, the values written in them, entry bounds and the bfchar and
// bfrange blocks with their expansion charged against a mapping budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// A character code: its byte count (1 to 4) and value. <41> and <0041> are different codes.
struct CmapCode {
    std::uint8_t bytes = 0;
    std::uint32_t value = 0;

    friend auto operator<=>(const CmapCode&, const CmapCode&) = default;
};

// Cuts CMap text into tokens with the PDF byte classes: white space and %-comments separate,
// a <hex string>, a (literal string) with its nesting and escapes, a /name, <<, >>, [, ], {
// and } are tokens of their own, so <00><FF> gives two. Tokens are views of the text.
class CmapTokenizer {
public:
    explicit CmapTokenizer(std::string_view text) noexcept : text_(text) {}
    std::optional<std::string_view> next() noexcept;

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

std::vector<std::string_view> cmap_tokens(std::string_view text);
// The number of tokens, without keeping them.
std::size_t count_cmap_tokens(std::string_view text) noexcept;

// "<" 2, 4, 6 or 8 hexadecimal digits ">"; one leading "+" among the digits is tolerated.
std::optional<CmapCode> parse_cmap_code(std::string_view token) noexcept;
// Unsigned 32-bit decimal, one leading "+" tolerated.
std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) noexcept;
// "<" an even, non-zero number of hexadecimal digits ">" as bytes.
std::optional<std::string> parse_cmap_bytes(std::string_view token);
// The same, appended to `out`; false (with `out` unspecified) when the token does not read.
bool append_cmap_bytes(std::string_view token, std::string& out);

// The entries of `entry_width` tokens that a block declaring `declared` entries may read from
// `entries_start`: never more than the tokens present can hold.
std::size_t bounded_cmap_entry_count(std::uint64_t declared, std::size_t token_count,
                                     std::size_t entries_start, std::size_t entry_width) noexcept;

// Receives the mappings of bfchar and bfrange blocks, one code at a time. The views are only
// valid during the call.
class BfMappingSink {
public:
    virtual void map(std::string_view code, std::string_view value) = 0;

protected:
    ~BfMappingSink() = default;
};

// Reads every "n beginbfchar" and "n beginbfrange" block in token order. Each entry's mappings
// (1 for a bfchar; for a bfrange, its span + 1, or the codes its array gives values for) are added to a running count before any
// of them reaches the sink; a count above `max_mappings` is PdfError::UnicodeCmapMappingLimit,
// so a range is refused before it is expanded. A bfrange destination is a string, increased
// for each code with carries over its last four bytes, or an array of strings, one per code.
// The result is false, and reading stops, at the first block that is not well formed: fewer
// entries than declared, an entry that is not hexadecimal strings, a range whose codes differ
// in length, run backwards or span more than 65,536 codes.
// The text is read as it is tokenized; nothing is kept but the entry being expanded.
Result<bool, PdfError> read_bf_mappings(std::string_view text, std::size_t max_mappings, BfMappingSink& sink);

}  // namespace karvel
