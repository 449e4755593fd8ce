// The content-stream tokeniser: decoded content bytes into operations.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/pdf/parser_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::pdf {

namespace internal {
class Arena;
}

// An inline image, cut out whole: BI, its dictionary, ID, its data, EI.
struct InlineImage {
    PdfDictionary dictionary;  // keys as written (abbreviations are not expanded)
    std::string_view data;     // from after the white-space byte that follows ID to before EI
};

struct ContentOperation {
    std::string_view operator_name;
    std::span<const PdfObject> operands;
    // Set for the operator BI when a dictionary, ID and data follow it.
    const InlineImage* inline_image = nullptr;
};

// The operations of one content stream. Owns the bytes and every value the operations refer to.
class ContentOperations {
public:
    ContentOperations(ContentOperations&&) noexcept;
    ContentOperations& operator=(ContentOperations&&) noexcept;
    ~ContentOperations();

    std::span<const ContentOperation> operations() const noexcept { return operations_; }
    std::size_t size() const noexcept { return operations_.size(); }
    const ContentOperation& operator[](std::size_t index) const noexcept {
        return operations_[index];
    }
    auto begin() const noexcept { return operations_.begin(); }
    auto end() const noexcept { return operations_.end(); }

private:
    friend Result<ContentOperations, PdfParserError> parse_content_operations(
        std::shared_ptr<const std::string> bytes);
    ContentOperations();

    std::shared_ptr<const std::string> bytes_;
    std::unique_ptr<internal::Arena> arena_;
    std::vector<ContentOperation> operations_;
};

// Splits content into operations: operands (no references in content) followed by their
// operator. BI followed by a dictionary and ID is an inline image up to the first EI that
// stands between white space or delimiters; a BI without them is an operator like any other.
// Malformed content (an unterminated string, array, dictionary or inline image, a stray
// closing delimiter, a dictionary key that is not a name, operands left without an operator)
// fails with kind Syntax and the offset in the message.
Result<ContentOperations, PdfParserError> parse_content_operations(
    std::shared_ptr<const std::string> bytes);
Result<ContentOperations, PdfParserError> parse_content_operations(std::string bytes);

// Where the data of an inline image that starts at `from` ends: the first EI after it with white
// space or a delimiter before and after it (or the end of the bytes after it); npos without one.
std::size_t find_inline_image_end(std::string_view bytes, std::size_t from) noexcept;

// Receives the operations of `for_each_content_operation` one at a time.
class ContentOperationSink {
public:
    // The operation's operands and image are valid during the call only. False stops the parse.
    virtual bool operation(const ContentOperation& operation) = 0;

protected:
    ~ContentOperationSink() = default;
};

// Parses as `parse_content_operations` does, handing each operation to `sink` as soon as it is
// read, so that memory stays that of one operation. Operations before a syntax error have been
// handed on when the error is returned.
Result<void, PdfParserError> for_each_content_operation(std::string_view bytes,
                                                        ContentOperationSink& sink);

}  // namespace karvel::pdf
