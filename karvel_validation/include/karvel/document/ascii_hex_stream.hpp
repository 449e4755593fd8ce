// A second, stricter reading of ASCIIHexDecode data, for profiles that the
// parser's filter chain would not decode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// Nothing when the stream's /Filter is not exactly the name ASCIIHexDecode;
// otherwise the decoded bytes, or the text of why they could not be decoded
// (a byte that is neither a hexadecimal digit nor white space, or more than
// `max_decoded_size` bytes of output).
std::optional<Result<std::string, std::string>> decode_ascii_hex_stream(
    const pdf::PdfStream& stream, std::uint64_t max_decoded_size);

}  // namespace karvel
