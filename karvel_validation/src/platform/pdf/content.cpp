/*
 * Splits a PDF content stream into operations, each an operator keyword with the operands before
 * it and, for BI, an inline image holding its dictionary and raw data. parse_operations tokenizes
 * once and hands every operation to a callback. parse_content_operations copies each operation's
 * operands into the result's arena and keeps the shared source bytes alive.
 * for_each_content_operation passes operands straight to a sink and rewinds a local arena after
 * each operation.
 */
#include "karvel/platform/pdf/content.hpp"

#include <cstring>

#include "platform/pdf/arena.hpp"
#include "platform/pdf/lexer.hpp"

namespace karvel::pdf {
namespace {

using internal::ObjectParser;
using internal::Token;
using internal::TokenKind;

PdfParserError content_error(std::string_view what, std::size_t offset) {
    return PdfParserError(PdfParserErrorKind::Syntax, "content stream: " + std::string(what) +
                                                          " at offset " + std::to_string(offset));
}

// These keywords are values, so they stay operands instead of ending an operation.
bool is_value_keyword(std::string_view word) {
    return word == "true" || word == "false" || word == "null";
}

bool is_boundary(std::string_view s, std::size_t position) {
    return position >= s.size() || is_white(s[position]) ||
           is_delimiter(s[position]);
}

}  // namespace

// Returns the offset of the 'E' of the first EI with white space or a delimiter before it and a
// boundary after it, or npos; in "xEI EI" the first is refused and 4 is returned. The search stops
// one byte short of the end so s[e + 1] is in range.
std::size_t find_inline_image_end(std::string_view s, std::size_t from) noexcept {
    std::size_t at = from;
    while (at + 1 < s.size()) {
        const void* hit = std::memchr(s.data() + at, 'E', s.size() - at - 1);
        if (hit == nullptr) break;
        const auto e = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        if (s[e + 1] == 'I' && e > 0 &&
            (is_white(s[e - 1]) || is_delimiter(s[e - 1])) &&
            is_boundary(s, e + 2))
            return e;
        at = e + 1;
    }
    return std::string_view::npos;
}

// The arena sits behind a unique_ptr so references to it stay valid when the result is moved out.
ContentOperations::ContentOperations() : arena_(std::make_unique<internal::Arena>()) {}
ContentOperations::ContentOperations(ContentOperations&&) noexcept = default;
ContentOperations& ContentOperations::operator=(ContentOperations&&) noexcept = default;
ContentOperations::~ContentOperations() = default;

Result<ContentOperations, PdfParserError> parse_content_operations(std::string bytes) {
    return parse_content_operations(std::make_shared<const std::string>(std::move(bytes)));
}

namespace {

// Parses operation after operation, handing each to `emit` (operator name, operands, inline
// image), which returns false to stop. The operands are valid during the call only.
template <class Emit>
Result<void, PdfParserError> parse_operations(std::string_view source, internal::Arena& arena,
                                              Emit&& emit) {
    ObjectParser parser(source, arena, internal::ParserSettings{true, true, false});
    std::vector<PdfObject> operands;
    std::vector<PdfObject> pairs;

    // Operands are cleared after each operator, so each operation gets only its own.
    const auto hand_on = [&](std::string_view name, const InlineImage* image) {
        const bool go_on = emit(name, std::span<const PdfObject>(operands), image);
        operands.clear();
        return go_on;
    };

    while (true) {
        auto token = parser.next_token();
        if (!token) return fail(content_error(token.error().message, token.error().offset));
        if (token->kind == TokenKind::End) {
            // Operands left with no operator are a syntax error reported at the end offset.
            if (!operands.empty()) return fail(content_error("operands without an operator", source.size()));
            break;
        }
        if (token->kind == TokenKind::Keyword && !is_value_keyword(token->bytes)) {
            if (token->bytes != "BI") {
                if (!hand_on(token->bytes, nullptr)) return {};
                continue;
            }
            // An inline image: keys and values up to ID. Anything else means this BI stands
            // alone, and the content goes on right after it.
            const std::string_view operator_name = token->bytes;
            // Parsing the dictionary moves the parser; this position lets the fallback below undo
            // that.
            const std::size_t after_bi = parser.position();
            pairs.clear();
            bool image = false;
            while (true) {
                auto key = parser.next_token();
                if (!key) break;
                if (key->kind == TokenKind::Keyword && key->bytes == "ID") {
                    image = true;
                    break;
                }
                if (key->kind != TokenKind::Name) break;
                auto first = parser.next_token();
                if (!first || first->kind == TokenKind::End ||
                    (first->kind == TokenKind::Keyword && !is_value_keyword(first->bytes)))
                    break;
                auto value = parser.parse_value(*first);
                if (!value) break;
                pairs.push_back(PdfObject::name(key->bytes));
                pairs.push_back(*value);
            }
            if (!image) {
                parser.set_position(after_bi);
                if (!hand_on(operator_name, nullptr)) return {};
                continue;
            }
            // One white-space byte separates ID from the data.
            std::size_t data_start = parser.position();
            if (data_start < source.size() && is_white(source[data_start])) ++data_start;
            const std::size_t end = find_inline_image_end(source, parser.position());
            if (end == std::string_view::npos)
                return fail(content_error("inline image without EI", after_bi));
            // Drops one white-space byte before EI if present; for "ID ab EI" the data is "ab".
            // The clamp keeps the view non-negative when EI follows ID at once.
            std::size_t data_end = end;
            if (data_end > data_start && is_white(source[data_end - 1])) --data_end;
            if (data_end < data_start) data_end = data_start;
            const InlineImage* inline_image = arena.create<InlineImage>(
                InlineImage{*parser.make_dictionary(pairs),
                            source.substr(data_start, data_end - data_start)});
            // Resumes after the two bytes of EI.
            parser.set_position(end + 2);
            if (!hand_on(operator_name, inline_image)) return {};
            continue;
        }
        // Closing delimiters and braces cannot start an operand; everything else goes to
        // parse_value, which reads whole arrays and dictionaries.
        switch (token->kind) {
            case TokenKind::CloseArray:
            case TokenKind::CloseDictionary:
            case TokenKind::OpenBrace:
            case TokenKind::CloseBrace:
                return fail(content_error("unexpected delimiter", token->start));
            default:
                break;
        }
        auto value = parser.parse_value(*token);
        if (!value) return fail(content_error(value.error().message, value.error().offset));
        operands.push_back(*value);
    }
    return {};
}

}  // namespace

Result<ContentOperations, PdfParserError> parse_content_operations(
    std::shared_ptr<const std::string> bytes) {
    ContentOperations result;
    // A null pointer counts as an empty stream and yields no operations.
    if (!bytes) bytes = std::make_shared<const std::string>();
    result.bytes_ = bytes;
    internal::Arena& arena = *result.arena_;
    auto parsed = parse_operations(
        *result.bytes_, arena,
        [&](std::string_view name, std::span<const PdfObject> operands, const InlineImage* image) {
            // Operands are copied into the arena because the operand vector is cleared for the
            // next operation.
            result.operations_.push_back(ContentOperation{name, arena.copy(operands), image});
            return true;
        });
    if (!parsed) return fail(std::move(parsed).error());
    return result;
}

Result<void, PdfParserError> for_each_content_operation(std::string_view bytes,
                                                        ContentOperationSink& sink) {
    // The arena lives only for this call; rewinding after each operation keeps it to one block
    // between operations, however long the stream is.
    internal::Arena arena;
    return parse_operations(
        bytes, arena,
        [&](std::string_view name, std::span<const PdfObject> operands, const InlineImage* image) {
            // Operands go to the sink without copying, so the sink must not keep them past its
            // call.
            const bool go_on = sink.operation(ContentOperation{name, operands, image});
            // Nothing of this operation is needed any more.
            arena.rewind();
            return go_on;
        });
}

}  // namespace karvel::pdf
