// The error of the PDF object-model parser.
#pragma once

#include <string>

#include "karvel/platform/displayable_error.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::pdf {

enum class PdfParserErrorKind {
    Header,          // no usable %PDF- header where one is required
    Xref,            // cross-reference table or stream unusable
    Trailer,         // trailer dictionary missing or unusable
    IndirectObject,  // an object is not where the cross-reference data says, or unreadable
    ObjectStream,    // an object stream cannot be read
    Decompress,      // a filter failed or its output would exceed the decode limit
    Encryption,      // the encryption dictionary cannot be used
    Syntax,          // malformed object syntax outside the cases above
    InvalidStream,   // a stream, or a position to read from, lies outside the input
};

enum class DecompressFailure {
    None,
    DecodedSizeLimitExceeded,
    UnsupportedFilter,
    CorruptData,
};

// Messages may quote bytes of the file; they are kept as valid UTF-8 (invalid sequences become
// U+FFFD) so that every display of the error is text.
class PdfParserError final : public DisplayableError {
public:
    PdfParserError(PdfParserErrorKind kind, std::string_view message,
                   DecompressFailure decompress = DecompressFailure::None)
        : kind_(kind), decompress_(decompress), message_(utf8_lossy(message)) {}

    PdfParserErrorKind kind() const noexcept { return kind_; }
    DecompressFailure decompress_failure() const noexcept { return decompress_; }
    const std::string& message() const noexcept { return message_; }
    bool is_decoded_size_limit() const noexcept {
        return kind_ == PdfParserErrorKind::Decompress &&
               decompress_ == DecompressFailure::DecodedSizeLimitExceeded;
    }
    std::string display() const override { return message_; }

private:
    PdfParserErrorKind kind_;
    DecompressFailure decompress_;
    std::string message_;
};

}  // namespace karvel::pdf
