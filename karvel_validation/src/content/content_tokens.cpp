/*
 * Scans raw content-stream bytes at the token level, without building operand objects.
 * next_content_token is the shared lexer: it skips whitespace and comments and returns one token
 * with its byte span, decoding names into a caller-owned scratch buffer. The other functions drive
 * it in a loop that moves a cursor to each token's end. tokenize_inline_images cuts BI…ID…EI
 * images out and records facts from their dictionaries, and two functions append length and range
 * findings to a ContentExecutionSummary. The remaining helpers check bracket balance, rewrite
 * d0/d1 tokens or recognise a d1 glyph prologue.
 */
#include "karvel/content/content_tokens.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "karvel/platform/pdf/content.hpp"
#include "karvel/platform/pdf/lexical.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::content_tokens {
namespace {

// Equal to std::string_view::npos, so find results compare against it directly.
constexpr std::size_t NONE = std::string_view::npos;

// The position after the ) that closes the literal string opened at `start`; NONE when the bytes
// end first.
std::size_t literal_string_end(std::string_view bytes, std::size_t start) noexcept {
    // Example: in "(a(b)c)" starting at 0, depth rises to 2 at the inner (, falls back to 1 after
    // b), and the final ) returns 7.
    std::size_t depth = 1;
    std::size_t at = start + 1;
    while (at < bytes.size()) {
        const char byte = bytes[at];
        if (byte == '\\') {
            // Skips the escaped byte, so \) and \( never change depth. A backslash as the last
            // byte steps past the end and yields NONE.
            at += 2;
        } else if (byte == '(') {
            ++depth;
            ++at;
        } else if (byte == ')') {
            ++at;
            if (--depth == 0) return at;
        } else {
            ++at;
        }
    }
    return NONE;
}

// Stops on the end-of-line byte without consuming it and leaves it to the caller.
std::size_t skip_comment(std::string_view bytes, std::size_t at) noexcept {
    while (at < bytes.size() && !pdf::is_eol(static_cast<unsigned char>(bytes[at]))) ++at;
    return at;
}

std::size_t regular_run_end(std::string_view bytes, std::size_t at) noexcept {
    while (at < bytes.size() && pdf::is_regular(static_cast<unsigned char>(bytes[at]))) ++at;
    return at;
}

// A bare token read whole as a decimal number, a leading plus allowed.
std::optional<double> bare_number(std::string_view text) noexcept {
    // std::from_chars refuses a leading plus, so one is stripped by hand and a second one, as in
    // "++1", is refused. Example: "+1.5" gives 1.5, while "1.5x" gives nothing because the parse
    // must consume every byte.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool starts_number(char byte) noexcept {
    return pdf::is_digit(static_cast<unsigned char>(byte)) || byte == '.' || byte == '-' ||
           byte == '+';
}

// The shortest text that reads back as the value, without exponent.
template <class Real>
std::string real_text(Real value) {
    // NaN is handled before to_chars so its text is always "NaN". Fixed notation writes every
    // integer digit of a large magnitude, hence the wide buffer, and a to_chars failure is
    // reported as "inf".
    if (std::isnan(value)) return "NaN";
    char digits[512];
    const auto [end, error] =
        std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed);
    if (error != std::errc{}) return "inf";
    return std::string(digits, end);
}

// Builds "context/operator". The operator bytes come straight from the stream, so they pass
// through append_utf8_lossy.
std::string join_context(std::string_view context, std::string_view operator_name) {
    std::string text;
    text.reserve(context.size() + 1 + operator_name.size());
    text.append(context).push_back('/');
    append_utf8_lossy(text, operator_name);
    return text;
}

void add_finding(std::vector<RuleFailure>& list, std::optional<PdfObjectId> object_id,
                 std::string description) {
    list.push_back(RuleFailure{object_id, std::move(description)});
}

}  // namespace

bool is_pdf_delimiter_or_whitespace(unsigned char byte) noexcept {
    return !pdf::is_regular(byte);
}

// A name without # escapes is returned as a view into the input. Otherwise the decoded bytes live
// in scratch, so the view is valid only until scratch is next written, which a later
// next_content_token call with the same scratch may do.
std::string_view decode_pdf_name(std::string_view written, std::string& scratch) {
    if (written.find('#') == NONE) return written;
    scratch.resize(written.size());
    const std::size_t length = pdf::decode_name(written, scratch.data());
    return std::string_view(scratch.data(), length);
}

// Tokens are classified by their first byte. A string or hex string that never closes runs to the
// end of bytes with terminated false instead of failing. << is one token, but >> is not recognised
// and comes back as two one-byte tokens.
std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t cursor,
                                               std::string& scratch) {
    std::size_t at = cursor;
    while (at < bytes.size()) {
        const char byte = bytes[at];
        if (pdf::is_white(static_cast<unsigned char>(byte))) {
            ++at;
        } else if (byte == '%') {
            at = skip_comment(bytes, at);
        } else {
            break;
        }
    }
    if (at >= bytes.size()) return std::nullopt;
    const std::size_t start = at;
    ContentToken token;
    token.start = start;
    switch (bytes[start]) {
        case '(': {
            const std::size_t end = literal_string_end(bytes, start);
            token.terminated = end != NONE;
            token.end = token.terminated ? end : bytes.size();
            break;
        }
        case ')':
        case '>':
        case '{':
        case '}':
            token.end = start + 1;
            break;
        case '/': {
            token.kind = ContentTokenKind::Name;
            token.end = regular_run_end(bytes, start + 1);
            token.text = decode_pdf_name(bytes.substr(start + 1, token.end - start - 1), scratch);
            // Returns early so text keeps the decoded name rather than the raw span, slash
            // included, that is set at the end.
            return token;
        }
        case '<':
            if (start + 1 < bytes.size() && bytes[start + 1] == '<') {
                token.end = start + 2;
            } else {
                // A hex string runs only to the next >, with no check of what lies between.
                const std::size_t close = bytes.find('>', start + 1);
                token.terminated = close != NONE;
                token.end = token.terminated ? close + 1 : bytes.size();
            }
            break;
        case '[':
            token.kind = ContentTokenKind::OpenArray;
            token.end = start + 1;
            break;
        case ']':
            token.kind = ContentTokenKind::CloseArray;
            token.end = start + 1;
            break;
        default:
            token.kind = ContentTokenKind::Bare;
            token.end = regular_run_end(bytes, start);
            break;
    }
    token.text = bytes.substr(start, token.end - start);
    return token;
}

bool is_pdfa2_inline_filter(std::string_view name) noexcept {
    for (const std::string_view allowed :
         {"FlateDecode", "Fl", "RunLengthDecode", "RL", "DCTDecode", "DCT", "CCITTFaxDecode",
          "CCF", "ASCII85Decode", "A85", "ASCIIHexDecode", "AHx"}) {
        if (name == allowed) return true;
    }
    return false;
}

bool is_lzw_filter(std::string_view name) noexcept {
    return name == "LZWDecode" || name == "LZW";
}

std::size_t find_inline_image_end(std::string_view bytes, std::size_t from) {
    // pdf::find_inline_image_end gives where EI starts, and two is added to step over it. When no
    // EI is found, the rest of the stream counts as image data.
    const std::size_t ei = pdf::find_inline_image_end(bytes, from);
    return ei == NONE ? bytes.size() : ei + 2;
}

// Replaces each top-level inline image with " BI " and records one InlineImage per placeholder, in
// the same order. ordinary_content stays empty when no image is found. Example: "q BI /W 1 ID xx
// EI Q" gives "q  BI  Q" and one image.
InlineImageTokenization tokenize_inline_images(std::string_view bytes) {
    InlineImageTokenization result;
    // Most content holds no image at all.
    if (bytes.find("BI") == NONE) return result;

    // What the value tokens that follow a dictionary key are read as.
    enum class Expect : std::uint8_t {
        Nothing,
        ColorSpace,
        Intent,
        Filter,
        FilterArray,
        Interpolate,
    };
    std::string scratch;
    std::size_t cursor = 0;
    std::size_t copied_up_to = 0;
    std::size_t array_depth = 0;
    const auto note_filter = [](InlineImage& image, std::string_view name) {
        if (is_lzw_filter(name)) image.has_lzw = true;
        if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
    };
    // Brackets are counted so a bare BI inside an array operand is not taken for an image. A
    // literal string is one token, so BI inside it never matches.
    while (const auto token = next_content_token(bytes, cursor, scratch)) {
        cursor = token->end;
        if (token->kind == ContentTokenKind::OpenArray) {
            ++array_depth;
            continue;
        }
        if (token->kind == ContentTokenKind::CloseArray) {
            if (array_depth > 0) --array_depth;
            continue;
        }
        if (token->kind != ContentTokenKind::Bare || token->text != "BI" || array_depth != 0) {
            continue;
        }
        const std::size_t image_start = token->start;
        InlineImage image;
        Expect expect = Expect::Nothing;
        bool found_id = false;
        // Reads the image dictionary's key and value tokens until a bare ID. expect carries what
        // the last key wants from the next token.
        while (const auto item = next_content_token(bytes, cursor, scratch)) {
            cursor = item->end;
            if (item->kind == ContentTokenKind::Bare && item->text == "ID") {
                found_id = true;
                break;
            }
            // A name is either the value the previous key is waiting for or a new key.
            if (item->kind == ContentTokenKind::Name) {
                const std::string_view name = item->text;
                switch (expect) {
                    case Expect::ColorSpace:
                        image.color_space = std::string(name);
                        expect = Expect::Nothing;
                        continue;
                    case Expect::Intent:
                        image.rendering_intent = std::string(name);
                        expect = Expect::Nothing;
                        continue;
                    case Expect::Filter:
                        note_filter(image, name);
                        expect = Expect::Nothing;
                        continue;
                    // Inside a filter array every name is noted and expect stays put. The closing
                    // ] or any other non-name token falls through and resets it.
                    case Expect::FilterArray:
                        note_filter(image, name);
                        continue;
                    default:
                        break;
                }
                if (name == "CS" || name == "ColorSpace") {
                    expect = Expect::ColorSpace;
                } else if (name == "Intent") {
                    expect = Expect::Intent;
                } else if (name == "F" || name == "Filter") {
                    expect = Expect::Filter;
                } else if (name == "I" || name == "Interpolate") {
                    expect = Expect::Interpolate;
                } else {
                    expect = Expect::Nothing;
                }
                continue;
            }
            // [ starts a filter list only right after /F or /Filter. After any other key, an array
            // token simply resets expect.
            if (expect == Expect::Filter && item->kind == ContentTokenKind::OpenArray) {
                expect = Expect::FilterArray;
                continue;
            }
            // Any other value, false included, clears expect without recording anything.
            if (expect == Expect::Interpolate && item->kind == ContentTokenKind::Bare &&
                item->text == "true") {
                image.has_interpolate = true;
            }
            expect = Expect::Nothing;
        }
        // Without ID the image runs to the end of the bytes, so nothing after its BI is copied
        // back.
        std::size_t image_end = bytes.size();
        if (found_id) image_end = find_inline_image_end(bytes, cursor);
        // The spaces around the placeholder keep it from merging with neighbouring tokens.
        result.ordinary_content.append(bytes.substr(copied_up_to, image_start - copied_up_to));
        result.ordinary_content.append(" BI ");
        result.images.push_back(std::move(image));
        copied_up_to = image_end;
        // Moving the cursor past EI keeps the image data itself from ever being tokenized.
        cursor = image_end;
    }
    if (!result.images.empty()) result.ordinary_content.append(bytes.substr(copied_up_to));
    return result;
}

// Counts [ ] and << >> while skipping comments, literal strings and hex strings, so brackets
// inside them are ignored. Returns false on an unterminated string, an unmatched ] or >>, or
// counts left open at the end. Arrays and dictionaries are counted separately. Example: "[1 2]]"
// fails at the second ].
bool content_syntax_is_balanced(std::string_view bytes) {
    std::size_t arrays = 0;
    std::size_t dictionaries = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        switch (bytes[at]) {
            case '%':
                at = skip_comment(bytes, at);
                break;
            case '(':
                at = literal_string_end(bytes, at);
                if (at == NONE) return false;
                break;
            case '<':
                if (at + 1 < bytes.size() && bytes[at + 1] == '<') {
                    ++dictionaries;
                    at += 2;
                } else {
                    at = bytes.find('>', at + 1);
                    if (at == NONE) return false;
                    ++at;
                }
                break;
            case '>':
                if (at + 1 < bytes.size() && bytes[at + 1] == '>') {
                    if (dictionaries == 0) return false;
                    --dictionaries;
                    at += 2;
                } else {
                    ++at;
                }
                break;
            case '[':
                ++arrays;
                ++at;
                break;
            case ']':
                if (arrays == 0) return false;
                --arrays;
                ++at;
                break;
            default:
                ++at;
                break;
        }
    }
    return arrays == 0 && dictionaries == 0;
}

// Works on raw tokens: a literal string length includes its escape bytes, while a name length is
// taken after # decoding.
void inspect_content_syntax_limits(std::string_view bytes, std::optional<PdfObjectId> object_id,
                                   std::string_view context, ContentExecutionSummary& summary) {
    std::string scratch;
    std::size_t cursor = 0;
    while (const auto token = next_content_token(bytes, cursor, scratch)) {
        cursor = token->end;
        const std::string_view text = token->text;
        switch (token->kind) {
            case ContentTokenKind::Name:
                if (text.size() > 127) {
                    add_finding(summary.overlong_names, object_id,
                                std::string(context) + " contains a name of " +
                                    std::to_string(text.size()) +
                                    " bytes, exceeding the 127-byte limit");
                }
                break;
            case ContentTokenKind::Bare:
                // Below the minimum takes 38 digits after the point, or an exponent.
                if (starts_number(text.front()) &&
                    (text.size() >= 39 || text.find_first_of("eE") != NONE)) {
                    // Example: "0." followed by 37 zeros and a 1 is 40 bytes long. It parses to
                    // 1e-38 and is reported because it is under 1.175e-38.
                    const auto value = bare_number(text);
                    if (value && std::isfinite(*value) && *value != 0 &&
                        std::fabs(*value) < 1.175e-38) {
                        add_finding(summary.underflow_reals_pdfa_2, object_id,
                                    std::string(context) + " contains nonzero real value " +
                                        real_text(*value) + " below the PDF/A-2/3 minimum");
                    }
                }
                break;
            case ContentTokenKind::Other:
                if (text.front() == '(') {
                    // An unterminated string has only its opening parenthesis to remove. A body
                    // over 65535 bytes is added to both lists.
                    const std::size_t body = text.size() - (token->terminated ? 2 : 1);
                    if (body > 65535) {
                        add_finding(summary.overlong_strings, object_id,
                                    std::string(context) +
                                        " contains a literal string longer than 65535 bytes");
                    }
                    if (body > 32767) {
                        add_finding(summary.overlong_strings_pdfa_2, object_id,
                                    std::string(context) +
                                        " contains a literal string longer than 32767 bytes");
                    }
                } else if (text.front() == '<' && text.size() >= 2 && text[1] != '<') {
                    std::string_view inside = text.substr(1);
                    if (token->terminated) inside.remove_suffix(1);
                    // Every non-whitespace byte counts toward parity, valid hex or not. So <4 1F>
                    // has three digits and is flagged as odd.
                    std::size_t digits = 0;
                    for (const char byte : inside) {
                        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' ||
                            byte == '\r') {
                            continue;
                        }
                        ++digits;
                        if (pdf::hex_value(static_cast<unsigned char>(byte)) < 0) {
                            summary.has_non_hex_character = true;
                        }
                    }
                    if (digits % 2 != 0) summary.has_odd_hex_string = true;
                }
                break;
            default:
                break;
        }
    }
}

// Replaces each bare d0 or d1 token with n and leaves every other byte as it was. The substring
// test is only a quick reject: d0 inside a longer token or a string passes it but matches no
// token. Example: "0 0 d0 q" becomes "0 0 n q".
std::optional<std::string> normalize_digit_suffixed_operators(std::string_view bytes) {
    if (bytes.find("d0") == NONE && bytes.find("d1") == NONE) return std::nullopt;
    std::string scratch;
    std::string result;
    std::size_t copied_up_to = 0;
    std::size_t cursor = 0;
    while (const auto token = next_content_token(bytes, cursor, scratch)) {
        cursor = token->end;
        if (token->kind != ContentTokenKind::Bare ||
            (token->text != "d0" && token->text != "d1")) {
            continue;
        }
        result.append(bytes.substr(copied_up_to, token->start - copied_up_to));
        result.push_back('n');
        copied_up_to = token->end;
    }
    // Any replacement moves copied_up_to past zero, so this holds only when no token matched.
    if (copied_up_to == 0 && result.empty()) return std::nullopt;
    result.append(bytes.substr(copied_up_to));
    return result;
}

// Checks parsed operand values, so a string's length is its decoded byte count rather than its
// written span. Integers must fit in 32-bit signed range. Reals are read as float and flagged when
// they are not finite or their magnitude is over 32767.
void collect_content_object_limit_findings(const pdf::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           std::string_view context,
                                           std::string_view operator_name,
                                           ContentExecutionSummary& summary) {
    using Kind = pdf::PdfObjectKind;
    switch (operand.kind()) {
        case Kind::Integer: {
            const std::int64_t value = operand.integer_value();
            if (value < std::numeric_limits<std::int32_t>::min() ||
                value > std::numeric_limits<std::int32_t>::max()) {
                add_finding(summary.out_of_range_integers, object_id,
                            join_context(context, operator_name) + " contains integer value " +
                                std::to_string(value) + " outside the PDF/A range");
            }
            return;
        }
        case Kind::Real: {
            const float value = operand.real_value();
            if (!std::isfinite(value) || std::fabs(value) > 32767.0f) {
                add_finding(summary.out_of_range_reals, object_id,
                            join_context(context, operator_name) + " contains real value " +
                                real_text(value) + " outside the PDF/A-1 range");
            }
            return;
        }
        case Kind::String: {
            const std::size_t length = operand.string_bytes().size();
            // Example: a 40000-byte string goes only to the PDF/A-2 list, while 70000 bytes goes
            // to both with the same description.
            if (length <= 32767) return;
            const std::string description = join_context(context, operator_name) +
                                            " contains a string of " + std::to_string(length) +
                                            " bytes";
            if (length > 65535) add_finding(summary.overlong_strings, object_id, description);
            add_finding(summary.overlong_strings_pdfa_2, object_id, description);
            return;
        }
        // Nesting is bounded by the content parser.
        case Kind::Array:
            for (const pdf::PdfObject& item : operand.array_items()) {
                collect_content_object_limit_findings(item, object_id, context, operator_name,
                                                      summary);
            }
            return;
        case Kind::Dictionary:
            for (const pdf::PdfDictionaryEntry& entry : operand.dictionary_value()) {
                collect_content_object_limit_findings(entry.value(), object_id, context,
                                                      operator_name, summary);
            }
            return;
        default:
            return;
    }
}

// Skips leading numeric operands, and the first other token decides: only a bare d1 gives true.
// Comments are skipped by the lexer. Example: "0 0 0 0 10 10 d1" is true, while "1000 0 d0" and
// empty bytes are false.
bool is_uncolored_type3_glyph(std::string_view bytes) {
    std::string scratch;
    std::size_t cursor = 0;
    while (const auto token = next_content_token(bytes, cursor, scratch)) {
        cursor = token->end;
        if (token->kind == ContentTokenKind::Bare && bare_number(token->text)) continue;
        return token->kind == ContentTokenKind::Bare && token->text == "d1";
    }
    return false;
}

}  // namespace karvel::content_tokens
