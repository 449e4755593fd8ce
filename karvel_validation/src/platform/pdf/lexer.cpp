/*
 * Tokenises PDF object syntax and builds PdfObject values from the tokens without recursion.
 * next_token skips white space and comments, then dispatches on the first byte to the string, name
 * and regular-word lexers. parse_value keeps an explicit stack of frames over one shared scratch
 * vector and turns each closed array or dictionary into arena-allocated objects. Strings and names
 * that need rewriting are decoded into arena memory; the others stay views into the source, or are
 * copied when copy_views is set. Integers followed by a generation number and R become references,
 * except when parsing content.
 */
#include "platform/pdf/lexer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace karvel::pdf::internal {
namespace {

// Cap on decoded string and name lengths: longer strings are rejected, longer names are truncated.
constexpr std::size_t MAX_BYTES = std::numeric_limits<std::uint32_t>::max();

// For example, 1e39 is above the float maximum and becomes +infinity; values in range are narrowed
// by an ordinary cast.
float to_float(double value) noexcept {
    // Out-of-range conversions are undefined; saturate to infinity as IEEE rounding would.
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

// A comment runs from '%' up to the end-of-line byte, which it does not consume. The loop stops at
// the first byte that is neither white space nor the start of a comment, or at the end of the
// source.
void ObjectParser::skip_space() noexcept {
    const std::size_t size = source_.size();
    while (position_ < size) {
        const char c = source_[position_];
        if (is_white(c)) {
            ++position_;
        } else if (c == '%') {
            while (position_ < size && source_[position_] != '\r' && source_[position_] != '\n')
                ++position_;
        } else {
            return;
        }
    }
}

// A keyword matches only when no regular byte follows it, so "trueX" does not match "true". The
// position moves only on a match.
bool ObjectParser::consume_keyword(std::string_view keyword) noexcept {
    if (source_.substr(position_, keyword.size()) != keyword) return false;
    const std::size_t after = position_ + keyword.size();
    if (after < source_.size() && is_regular(source_[after])) return false;
    position_ = after;
    return true;
}

// Without copy_views the returned view points into the source, which must then outlive the token.
std::string_view ObjectParser::keep(std::string_view bytes) {
    return settings_.copy_views ? arena_.copy(bytes) : bytes;
}

// At the end of the source this returns a token whose kind is left at its default, with start at
// the end.
Result<Token, SyntaxError> ObjectParser::next_token() {
    skip_space();
    const std::size_t start = position_;
    Token token;
    token.start = start;
    if (start >= source_.size()) return token;
    // A delimiter token of `length` bytes.
    const auto delimiter = [&](TokenKind kind, std::size_t length) {
        position_ = start + length;
        token.kind = kind;
        return token;
    };
    // Read only by the '<' and '>' cases, to tell "<<" and ">>" from a hex string or a stray '>'.
    const bool doubled = start + 1 < source_.size() && source_[start + 1] == source_[start];
    switch (source_[start]) {
        case '(':
            return lex_literal_string(start);
        case '<':
            if (doubled) return delimiter(TokenKind::OpenDictionary, 2);
            return lex_hex_string(start);
        case '>':
            if (doubled) return delimiter(TokenKind::CloseDictionary, 2);
            return fail(SyntaxError{start, "unexpected '>'"});
        case '[':
            return delimiter(TokenKind::OpenArray, 1);
        case ']':
            return delimiter(TokenKind::CloseArray, 1);
        case '{':
            return delimiter(TokenKind::OpenBrace, 1);
        case '}':
            return delimiter(TokenKind::CloseBrace, 1);
        case ')':
            return fail(SyntaxError{start, "unexpected ')'"});
        case '/':
            return lex_name(start);
        default:
            return lex_regular(start);
    }
}

// A backslash skips the byte after it, so an escaped parenthesis leaves the depth unchanged. For
// "(a(b)c)" the depth goes 1, 2, 1, 0, and the string closes at the last ')'. Carriage returns
// also force the rewriting path.
Result<Token, SyntaxError> ObjectParser::lex_literal_string(std::size_t start) {
    // First pass: find the closing parenthesis and whether any byte needs rewriting.
    const std::size_t size = source_.size();
    std::size_t i = start + 1;
    std::size_t depth = 1;
    bool rewrite = false;
    for (; i < size; ++i) {
        const char c = source_[i];
        if (c == '\\') {
            rewrite = true;
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (c == '\r') {
            rewrite = true;
        }
    }
    // This also covers a trailing backslash, whose skip moves i past the end.
    if (i >= size) return fail(SyntaxError{start, "unterminated literal string"});
    const std::string_view raw = source_.substr(start + 1, i - start - 1);
    if (raw.size() > MAX_BYTES) return fail(SyntaxError{start, "string too long"});
    position_ = i + 1;

    Token token;
    token.kind = TokenKind::String;
    token.start = start;
    token.form = PdfStringForm::Literal;
    if (!rewrite) {
        token.bytes = keep(raw);
    } else {
        // The buffer has the raw size, and the length that decode_literal_string returns becomes
        // the length of the token's bytes.
        char* out = arena_.allocate_bytes(raw.size());
        token.bytes = std::string_view(out, decode_literal_string(raw, out));
    }
    // The transform runs on the decoded bytes, for hex strings as well.
    if (transform_ != nullptr) token.bytes = transform_->apply(token.bytes, arena_);
    return token;
}

// The scan stops at the first '>' without checking the digits; validation is left to
// decode_hex_string.
Result<Token, SyntaxError> ObjectParser::lex_hex_string(std::size_t start) {
    const std::size_t size = source_.size();
    std::size_t i = start + 1;
    while (i < size && source_[i] != '>') ++i;
    if (i >= size) return fail(SyntaxError{start, "unterminated hexadecimal string"});
    const std::string_view raw = source_.substr(start + 1, i - start - 1);
    if (raw.size() / 2 > MAX_BYTES) return fail(SyntaxError{start, "string too long"});
    position_ = i + 1;

    // One extra byte covers an unpaired last digit: five digits may give three bytes, and 5/2+1
    // allocates exactly three.
    char* out = arena_.allocate_bytes(raw.size() / 2 + 1);
    const HexStringDecoding decoded =
        settings_.strict ? decode_hex_string<HexStringOther::Stop>(raw, out)
                         : decode_hex_string<HexStringOther::Skip>(raw, out);
    // stopped_at counts from the first byte after '<', so adding start+1 gives the position of the
    // offending byte in the source.
    if (decoded.stopped_at)
        return fail(
            SyntaxError{start + 1 + *decoded.stopped_at, "invalid byte in hexadecimal string"});

    Token token;
    token.kind = TokenKind::String;
    token.start = start;
    token.form = PdfStringForm::Hexadecimal;
    token.bytes = std::string_view(out, decoded.length);
    if (transform_ != nullptr) token.bytes = transform_->apply(token.bytes, arena_);
    return token;
}

// The name covers the regular bytes after '/'; a lone '/' yields empty bytes. A '#' anywhere sends
// the name through decode_name.
Token ObjectParser::lex_name(std::size_t start) {
    const std::size_t size = source_.size();
    std::size_t i = start + 1;
    bool escaped = false;
    while (i < size && is_regular(source_[i])) {
        if (source_[i] == '#') escaped = true;
        ++i;
    }
    position_ = i;
    std::string_view raw = source_.substr(start + 1, i - start - 1);
    // Unlike strings, an over-long name is cut short rather than rejected.
    if (raw.size() > MAX_BYTES) raw = raw.substr(0, MAX_BYTES);

    Token token;
    token.kind = TokenKind::Name;
    token.start = start;
    if (!escaped) {
        token.bytes = keep(raw);
        return token;
    }
    char* out = arena_.allocate_bytes(raw.size());
    token.bytes = std::string_view(out, decode_name(raw, out));
    return token;
}

Token ObjectParser::lex_regular(std::size_t start) {
    const std::size_t size = source_.size();
    std::size_t i = start;
    while (i < size && is_regular(source_[i])) ++i;
    position_ = i;
    const std::string_view word = source_.substr(start, i - start);

    Token token;
    token.start = start;
    // A number: optional sign, digits with at most one full stop, at least one digit.
    std::size_t k = 0;
    bool negative = false;
    if (k < word.size() && (word[k] == '+' || word[k] == '-')) {
        negative = word[k] == '-';
        ++k;
    }
    const std::size_t digits_start = k;
    std::size_t digits = 0;
    std::size_t dots = 0;
    for (; k < word.size(); ++k) {
        if (is_digit(word[k])) {
            ++digits;
        } else if (word[k] == '.') {
            ++dots;
        } else {
            break;
        }
    }
    if (k != word.size() || digits == 0 || dots > 1) {
        token.kind = TokenKind::Keyword;
        token.bytes = word;
        return token;
    }
    if (dots == 0) {
        std::uint64_t magnitude = 0;
        bool overflow = false;
        for (std::size_t d = digits_start; d < word.size(); ++d) {
            const auto digit = static_cast<std::uint64_t>(word[d] - '0');
            // The check comes before the multiplication, so magnitude*10+digit cannot wrap around.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        constexpr auto max_positive =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // A negative value may reach one more than int64 max: "-9223372036854775808" wraps through
        // 0 - magnitude to the int64 minimum. "9223372036854775808" is out of range and is read as
        // a real below.
        if (!overflow && (magnitude <= max_positive || (negative && magnitude == max_positive + 1))) {
            token.kind = TokenKind::Integer;
            token.integer = negative ? static_cast<std::int64_t>(0 - magnitude)
                                     : static_cast<std::int64_t>(magnitude);
            // Only an unsigned integer can be the object number of a reference.
            token.plain_digits = digits_start == 0;
            return token;
        }
        // Too large for an integer: read it as a real number.
    }
    double value = 0;
    const char* first = word.data() + digits_start;
    const char* last = word.data() + word.size();
    // Parsing starts after the sign, which is applied afterwards. A value too large for a double
    // becomes infinity instead of falling back to a keyword.
    const auto parsed = std::from_chars(first, last, value, std::chars_format::fixed);
    if (parsed.ec == std::errc::result_out_of_range) {
        value = std::numeric_limits<double>::infinity();
    } else if (parsed.ec != std::errc() || parsed.ptr != last) {
        token.kind = TokenKind::Keyword;
        token.bytes = word;
        return token;
    }
    token.kind = TokenKind::Real;
    token.real = to_float(negative ? -value : value);
    return token;
}

// after is the position just past the integer. Only white space may separate the parts, so a
// comment between them is not a reference. For "12 0 R" this sets generation 0 and end just past
// R. position_ is left alone; the caller commits end and sets the object number itself.
bool ObjectParser::reference_follows(std::size_t after, PdfObjectRef& ref, std::size_t& end,
                                     bool& range_error) const noexcept {
    // "<number> <generation> R" with white space between the parts.
    const std::size_t size = source_.size();
    std::size_t i = after;
    if (i >= size || !is_white(source_[i])) return false;
    while (i < size && is_white(source_[i])) ++i;
    const std::size_t generation_start = i;
    std::uint64_t generation = 0;
    while (i < size && is_digit(source_[i])) {
        // Accumulation stops once the value passes 0xFFFFFFFF, so a long digit run cannot overflow
        // yet still sets range_error.
        if (generation <= 0xFFFFFFFF) generation = generation * 10 + static_cast<unsigned>(source_[i] - '0');
        ++i;
    }
    if (i == generation_start || i >= size || !is_white(source_[i])) return false;
    while (i < size && is_white(source_[i])) ++i;
    if (i >= size || source_[i] != 'R') return false;
    if (i + 1 < size && is_regular(source_[i + 1])) return false;
    end = i + 1;
    range_error = generation > 0xFFFF;
    ref.generation = static_cast<std::uint16_t>(generation);
    return true;
}

Result<PdfObject, SyntaxError> ObjectParser::parse_value() {
    KARVEL_TRY_ASSIGN(Token first, next_token());
    return parse_value(first);
}

// frames_ holds, for each open container, whether it is a dictionary and the scratch_ index where
// its items begin. A finished value is returned when no container is open; otherwise it is pushed
// onto scratch_. Both vectors are cleared first, because a failed earlier parse may have left
// entries in them.
Result<PdfObject, SyntaxError> ObjectParser::parse_value(const Token& first) {
    frames_.clear();
    scratch_.clear();
    Token token = first;
    while (true) {
        PdfObject value;
        switch (token.kind) {
            case TokenKind::End:
                return fail(SyntaxError{token.start, frames_.empty() ? "missing value"
                                                                     : "unterminated container"});
            case TokenKind::Integer:
                value = PdfObject::integer(token.integer);
                // An object number above 0xFFFFFFFF that is followed by "gen R" is an error, not
                // an integer.
                if (token.plain_digits && !settings_.content) {
                    PdfObjectRef ref;
                    std::size_t end = 0;
                    bool range_error = false;
                    if (reference_follows(position_, ref, end, range_error)) {
                        if (range_error || token.integer > 0xFFFFFFFF)
                            return fail(SyntaxError{token.start, "reference out of range"});
                        ref.number = static_cast<std::uint32_t>(token.integer);
                        value = PdfObject::reference(ref);
                        position_ = end;
                    }
                }
                break;
            case TokenKind::Real:
                value = PdfObject::real(token.real);
                break;
            case TokenKind::Name:
                value = PdfObject::name(token.bytes);
                break;
            case TokenKind::String:
                value = PdfObject::string(token.bytes, token.form);
                break;
            case TokenKind::Keyword:
                if (token.bytes == "true") {
                    value = PdfObject::boolean(true);
                } else if (token.bytes == "false") {
                    value = PdfObject::boolean(false);
                } else if (token.bytes == "null") {
                    value = PdfObject();
                } else {
                    return fail(SyntaxError{token.start, "unexpected keyword"});
                }
                break;
            case TokenKind::OpenArray:
            case TokenKind::OpenDictionary: {
                // Opening a container while a dictionary is waiting for a key is rejected here,
                // because an even item count since the frame start means a key comes next.
                if (frames_.size() >= MAX_NESTING_DEPTH)
                    return fail(SyntaxError{token.start, "containers nested too deeply"});
                if (!frames_.empty() && frames_.back().dictionary &&
                    (scratch_.size() - frames_.back().start) % 2 == 0)
                    return fail(SyntaxError{token.start, "dictionary key is not a name"});
                frames_.push_back({token.kind == TokenKind::OpenDictionary, scratch_.size()});
                KARVEL_TRY_ASSIGN(token, next_token());
                continue;
            }
            case TokenKind::CloseArray: {
                if (frames_.empty() || frames_.back().dictionary)
                    return fail(SyntaxError{token.start, "unexpected ']'"});
                const std::size_t start = frames_.back().start;
                frames_.pop_back();
                // The array's items are the tail of scratch_; truncating it afterwards leaves the
                // enclosing container's items in place.
                const auto items = arena_.copy(
                    std::span<const PdfObject>(scratch_.data() + start, scratch_.size() - start));
                scratch_.resize(start);
                value = PdfObject::array(items);
                break;
            }
            case TokenKind::CloseDictionary: {
                if (frames_.empty() || !frames_.back().dictionary)
                    return fail(SyntaxError{token.start, "unexpected '>>'"});
                const std::size_t start = frames_.back().start;
                // An odd count means a dangling key: "<< /A 1 /B >>" holds three items.
                if ((scratch_.size() - start) % 2 != 0)
                    return fail(SyntaxError{token.start, "dictionary key without a value"});
                frames_.pop_back();
                const PdfDictionary* dictionary = make_dictionary(
                    std::span<const PdfObject>(scratch_.data() + start, scratch_.size() - start));
                scratch_.resize(start);
                value = PdfObject::dictionary(dictionary);
                break;
            }
            case TokenKind::OpenBrace:
            case TokenKind::CloseBrace:
                return fail(SyntaxError{token.start, "unexpected brace"});
        }
        if (frames_.empty()) return value;
        // An even count before the push means this value is a key, and keys must be names.
        if (frames_.back().dictionary && (scratch_.size() - frames_.back().start) % 2 == 0 &&
            !value.is_name())
            return fail(SyntaxError{token.start, "dictionary key is not a name"});
        scratch_.push_back(value);
        KARVEL_TRY_ASSIGN(token, next_token());
    }
}

// pairs alternate keys and values, and parse_value has already checked that keys are names. When a
// key repeats, the entry keeps the position of its first occurrence and takes the value of its
// last. Small dictionaries are built with a linear search per key; larger ones with a sort.
const PdfDictionary* ObjectParser::make_dictionary(std::span<const PdfObject> pairs) {
    const std::size_t count = pairs.size() / 2;
    auto* entries = static_cast<PdfDictionaryEntry*>(
        count == 0 ? nullptr
                   : arena_.allocate(count * sizeof(PdfDictionaryEntry), alignof(PdfDictionaryEntry)));
    std::size_t size = 0;
    const std::uint32_t* sorted = nullptr;
    if (count <= PdfDictionary::LINEAR_LOOKUP_MAX) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view key = pairs[2 * i].name_bytes();
            std::size_t j = 0;
            while (j < size && entries[j].key() != key) ++j;
            if (j < size) {
                entries[j] = PdfDictionaryEntry(key, pairs[2 * i + 1]);
            } else {
                // Placement new constructs entries in raw arena memory, while a repeated key is
                // overwritten by assignment.
                new (&entries[size++]) PdfDictionaryEntry(key, pairs[2 * i + 1]);
            }
        }
    } else {
        // Sort the keys once: it finds repeated keys and gives the lookup index.
        order_.resize(count);
        for (std::size_t i = 0; i < count; ++i) order_[i] = static_cast<std::uint32_t>(i);
        auto key_of = [&](std::uint32_t i) { return pairs[2 * i].name_bytes(); };
        // The sort is stable, so each run of equal keys begins with its lowest original index,
        // which is the first occurrence.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key_of(a) < key_of(b); });
        // For each run of equal keys keep the first position with the last value; mark the
        // others by pointing them at their run's head.
        std::vector<std::uint32_t> head(count);
        for (std::size_t r = 0; r < count;) {
            std::size_t e = r + 1;
            while (e < count && key_of(order_[e]) == key_of(order_[r])) ++e;
            for (std::size_t k = r; k < e; ++k) head[order_[k]] = order_[r];
            r = e;
        }
        std::vector<std::uint32_t> position(count);
        // Going in source order, heads take the next free position and later duplicates overwrite
        // the value there, so the last one wins. For keys A B A, head is 0,1,0: A goes to 0, B to
        // 1, and the third pair replaces the value at 0.
        for (std::size_t i = 0; i < count; ++i) {
            if (head[i] == i) {
                position[i] = static_cast<std::uint32_t>(size);
                new (&entries[size++]) PdfDictionaryEntry(key_of(static_cast<std::uint32_t>(i)),
                                                          pairs[2 * i + 1]);
            } else {
                entries[position[head[i]]] =
                    PdfDictionaryEntry(key_of(head[i]), pairs[2 * i + 1]);
            }
        }
        // The index is built only when the distinct keys exceed the linear maximum; duplicates can
        // leave a large input without one. It lists entry positions in ascending key order.
        if (size > PdfDictionary::LINEAR_LOOKUP_MAX) {
            auto* index = arena_.allocate_array<std::uint32_t>(size);
            std::size_t n = 0;
            for (std::size_t r = 0; r < count; ++r) {
                if (head[order_[r]] == order_[r]) index[n++] = position[order_[r]];
            }
            sorted = index;
        }
    }
    return arena_.create<PdfDictionary>(
        std::span<const PdfDictionaryEntry>(entries, size), sorted);
}

}  // namespace karvel::pdf::internal
