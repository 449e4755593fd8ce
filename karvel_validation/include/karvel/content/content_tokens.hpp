// The byte-level reading of content streams before they are parsed into operations: tokens,
// inline images cut out whole, the bracket balance, the PDF/A limits on strings, names and
// numbers, and the limits on every parsed operand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/content/content_support.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/platform/pdf/object.hpp"

namespace karvel::content_tokens {

enum class ContentTokenKind : std::uint8_t {
    Name,        // text: the name's bytes after the solidus, #xx escapes decoded
    Bare,        // a run of regular bytes: an operator, a number or a keyword
    OpenArray,   // [
    CloseArray,  // ]
    Other,       // a literal or hexadecimal string, <<, or one of ) > { }
};

struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    std::size_t start = 0;
    std::size_t end = 0;
    // False for a string that the bytes end before it is closed.
    bool terminated = true;
    // A view of the token's bytes; a name with escapes is decoded into the scratch buffer and
    // viewed there, valid until the next call with that buffer.
    std::string_view text;
};

// The token at or after `cursor` (white space and comments skipped), or nothing at the end.
// `scratch` holds decoded names; it is reused from call to call.
std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t cursor,
                                               std::string& scratch);

// The bytes of a name with each # and two hexadecimal digits replaced by that byte; any other #
// stays. A view of `written` when there is nothing to decode, else of `scratch`.
std::string_view decode_pdf_name(std::string_view written, std::string& scratch);

// NUL, TAB, LF, FF, CR, space and ( ) < > [ ] { } / %.
bool is_pdf_delimiter_or_whitespace(unsigned char byte) noexcept;

// What an inline image's dictionary declares.
struct InlineImage {
    std::optional<std::string> color_space;
    std::optional<std::string> rendering_intent;
    bool has_lzw = false;
    bool has_invalid_pdfa2_filter = false;
    bool has_interpolate = false;
};

struct InlineImageTokenization {
    std::vector<InlineImage> images;
    // The bytes with every image replaced by " BI "; empty when there is no image, the bytes
    // themselves being the ordinary content then.
    std::string ordinary_content;
};

// Cuts every inline image (BI at array depth 0, its dictionary, ID, its data, EI) out of the
// content.
InlineImageTokenization tokenize_inline_images(std::string_view bytes);

// The end of an image's data that starts at `from` (after ID): the position after the first EI
// with white space or a delimiter before it and white space, a delimiter or the end after it;
// the end of the bytes without one.
std::size_t find_inline_image_end(std::string_view bytes, std::size_t from);

bool is_pdfa2_inline_filter(std::string_view name) noexcept;
bool is_lzw_filter(std::string_view name) noexcept;

// Every string terminated, every ] and >> matching an opening bracket, and none left open.
bool content_syntax_is_balanced(std::string_view bytes);

// Literal strings over 65535 and 32767 bytes, hexadecimal strings with an odd number of digits
// or a byte that is not one, names over 127 bytes and nonzero reals below the PDF/A-2/3 minimum.
void inspect_content_syntax_limits(std::string_view bytes, std::optional<PdfObjectId> object_id,
                                   std::string_view context, ContentExecutionSummary& summary);

// The content with the glyph-width operators d0 and d1 written as n; nothing when there is
// neither, the bytes being used as they are.
std::optional<std::string> normalize_digit_suffixed_operators(std::string_view bytes);

// Integers outside 32 bits, reals outside the PDF/A-1 range and over-long strings in one
// operand, its array elements and dictionary values included. `context` and `operator_name`
// make the "{}/{}" context of the findings, built only when there is one.
void collect_content_object_limit_findings(const pdf::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context,
                                           std::string_view operator_name,
                                           ContentExecutionSummary& summary);

// A glyph procedure whose first operator after any numbers is d1: it carries no colour.
bool is_uncolored_type3_glyph(std::string_view bytes);

}  // namespace karvel::content_tokens
