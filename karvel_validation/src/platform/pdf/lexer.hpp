// Tokens and values of PDF syntax, shared by the file loader, object streams and content.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "karvel/platform/pdf/lexical.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"
#include "platform/pdf/arena.hpp"

namespace karvel::pdf::internal {

// Containers nest at most this deep; deeper input is malformed.
inline constexpr std::size_t MAX_NESTING_DEPTH = 256;

struct SyntaxError {
    std::size_t offset;
    std::string_view message;  // static text
};

// Rewrites string bytes as they are parsed (decryption).
class StringTransform {
public:
    virtual std::string_view apply(std::string_view bytes, Arena& arena) = 0;

protected:
    ~StringTransform() = default;
};

struct ParserSettings {
    bool strict = true;
    // Content streams: no references, and bare words other than true/false/null are
    // operators handed back to the caller.
    bool content = false;
    // The source does not outlive the values: copy every byte view into the arena.
    bool copy_views = false;
};

enum class TokenKind : std::uint8_t {
    End,
    Integer,
    Real,
    Name,
    String,
    Keyword,
    OpenArray,
    CloseArray,
    OpenDictionary,
    CloseDictionary,
    OpenBrace,
    CloseBrace,
};

struct Token {
    TokenKind kind = TokenKind::End;
    bool plain_digits = false;  // Integer written as unsigned digits only (may start a reference)
    PdfStringForm form = PdfStringForm::Literal;
    std::size_t start = 0;
    std::int64_t integer = 0;
    float real = 0;
    std::string_view bytes;  // Name, String (decoded) and Keyword
};

class ObjectParser {
public:
    ObjectParser(std::string_view source, Arena& arena, ParserSettings settings) noexcept
        : source_(source), arena_(arena), settings_(settings) {}

    std::string_view source() const noexcept { return source_; }
    std::size_t position() const noexcept { return position_; }
    void set_position(std::size_t position) noexcept { position_ = position; }
    // Continues on another source (often a prefix of the same bytes, which bounds the parse).
    void reset(std::string_view source, std::size_t position) noexcept {
        source_ = source;
        position_ = position;
    }
    void set_string_transform(StringTransform* transform) noexcept { transform_ = transform; }

    // Skips white space and comments.
    void skip_space() noexcept;
    // True when the bytes at the position are `keyword` followed by a non-regular byte or the end;
    // the position moves past it.
    bool consume_keyword(std::string_view keyword) noexcept;

    Result<Token, SyntaxError> next_token();
    // One whole value starting at the position (after white space and comments).
    Result<PdfObject, SyntaxError> parse_value();
    // One whole value whose first token has been read already.
    Result<PdfObject, SyntaxError> parse_value(const Token& first);

    // Builds a dictionary from alternating keys (names) and values.
    const PdfDictionary* make_dictionary(std::span<const PdfObject> pairs);

private:
    Result<Token, SyntaxError> lex_literal_string(std::size_t start);
    Result<Token, SyntaxError> lex_hex_string(std::size_t start);
    Token lex_name(std::size_t start);
    Token lex_regular(std::size_t start);
    std::string_view keep(std::string_view bytes);
    bool reference_follows(std::size_t after, PdfObjectRef& ref, std::size_t& end, bool& range_error) const noexcept;

    std::string_view source_;
    std::size_t position_ = 0;
    Arena& arena_;
    ParserSettings settings_;
    StringTransform* transform_ = nullptr;

    struct Frame {
        bool dictionary;
        std::size_t start;
    };
    std::vector<Frame> frames_;
    std::vector<PdfObject> scratch_;
    std::vector<std::uint32_t> order_;
};

}  // namespace karvel::pdf::internal
