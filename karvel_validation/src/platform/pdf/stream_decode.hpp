// Turning a stream dictionary's /Filter and /DecodeParms into filter steps and decoding.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/pdf/filters.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/pdf/parser_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::pdf::internal {

// Follows references: the value at the end of the chain, or nullptr when it breaks.
using Resolver = std::function<const PdfObject*(const PdfObject&)>;

// The decoding steps of a stream dictionary. Crypt steps are left out: stream data is
// decrypted while the document loads.
Result<std::vector<FilterStep>, PdfParserError> filter_steps(const PdfDictionary& dictionary,
                                                             const Resolver& resolve);

PdfParserError decode_failure(const DecodeError& error);

Result<std::string, PdfParserError> decode_stream(const PdfDictionary& dictionary,
                                                  std::string_view data, std::size_t limit,
                                                  const Resolver& resolve);

}  // namespace karvel::pdf::internal
