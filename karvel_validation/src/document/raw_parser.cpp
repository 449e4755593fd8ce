/*
 * Scans raw PDF bytes from a given offset and reports the kind and shape of each value without
 * building full objects: strings are reduced to lengths and flags, while references and booleans
 * carry no data. Nested arrays and dictionaries are read by one loop over an explicit container
 * stack, within a depth limit and a node budget, so the call depth stays fixed however deep the
 * nesting. A RawValueCache shared between parsers remembers, by start offset, values read at the
 * top of an object, long nested literal strings and long hexadecimal strings, so a later read from
 * the same offsets skips the scan. deepest_ and nodes_ are kept exact across cache hits, and a hit
 * is used only when a fresh read would pass the same limits.
 */
#include "document/raw_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "document/byte_search.hpp"

namespace karvel {
namespace {

// Nested strings shorter than this are cheap to read again and are not remembered.
constexpr std::uint64_t REMEMBERED_STRING_SPAN = 64;
// Distance between the counts kept inside a long hexadecimal string.
constexpr std::uint64_t HEX_CHECKPOINT_STEP = 4096;

using UnsignedRawInteger = unsigned __int128;

// Does no bounds check; the callers here test the position against bytes.size() before calling.
unsigned char byte_at(std::string_view bytes, std::uint64_t position) noexcept {
    return static_cast<unsigned char>(bytes[position]);
}


// A number token without a full stop as a signed 128-bit integer.
std::optional<RawInteger> integer_token_value(std::string_view token) noexcept {
    bool negative = false;
    std::size_t i = 0;
    // The token is never empty: take_number_token only returns tokens holding at least one digit.
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        i = 1;
    }
    // At most 18 digits stays below 10^18, under the int64 maximum of about 9.22e18, so no
    // overflow check is needed; "-42" gives -42.
    if (token.size() - i <= 18) {  // fits a 64-bit accumulator
        std::int64_t value = 0;
        for (; i < token.size(); ++i) value = value * 10 + (token[i] - '0');
        return static_cast<RawInteger>(negative ? -value : value);
    }
    // A positive magnitude may reach 2^127 - 1. A negative one may reach 2^127, whose negation is
    // the smallest 128-bit value.
    const UnsignedRawInteger limit =
        (static_cast<UnsignedRawInteger>(1) << 127) - (negative ? 0 : 1);
    UnsignedRawInteger magnitude = 0;
    for (; i < token.size(); ++i) {
        const auto digit = static_cast<unsigned>(token[i] - '0');
        // Stops before magnitude * 10 + digit can exceed limit; a token of 40 digits returns
        // nullopt, which the caller turns into RawValue::other.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Unsigned negation wraps, so a magnitude of 2^127 becomes the 128-bit minimum after the cast.
    if (negative) return static_cast<RawInteger>(UnsignedRawInteger{0} - magnitude);
    return static_cast<RawInteger>(magnitude);
}

// A number token with a full stop (forms such as 5. .5 -.5 +1.25) as a double.
double real_token_value(std::string_view token) noexcept {
    // The sign is removed by hand because std::from_chars does not accept a leading '+'.
    bool negative = false;
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Only digits and one full stop: too large when a digit before the stop is
        // not zero, otherwise too small.
        const std::string_view whole = token.substr(0, token.find('.'));
        // For example, a token with 400 non-zero digits before the point becomes infinity, while
        // "0.000...1" with 400 zeros becomes 0.
        const bool large = whole.find_first_not_of('0') != std::string_view::npos;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

// Non-white-space bytes in [from, to).
std::uint64_t count_non_whitespace(std::string_view bytes, std::uint64_t from,
                                   std::uint64_t to) noexcept {
    std::uint64_t count = 0;
    for (std::uint64_t i = from; i < to; ++i) count += pdf::is_white(byte_at(bytes, i)) ? 0 : 1;
    return count;
}

// The decoded bytes of a literal string, counted as it is read.
struct CountingSink {
    std::uint64_t length = 0;
    void add(unsigned char) noexcept { ++length; }
    // Only the count is kept; parse_literal_string passes nullptr for the bytes.
    void add_run(const char*, std::size_t n) noexcept { length += n; }
};

// Marks the bytes that end an ordinary run in a literal string: both parentheses, backslash, CR
// and LF.
constexpr std::array<bool, 256> LITERAL_SPECIALS = [] {
    std::array<bool, 256> specials{};
    for (unsigned char c : {'(', ')', '\\', '\r', '\n'}) specials[c] = true;
    return specials;
}();

bool is_literal_special(unsigned char byte) noexcept { return LITERAL_SPECIALS[byte]; }


}  // namespace

Result<RawParser, PdfError> RawParser::at(std::string_view bytes, std::uint64_t position,
                                          std::uint64_t maximum_depth,
                                          std::uint64_t maximum_nodes, RawValueCache* cache) {
    // An offset equal to the size is allowed; the parser then reads nothing and the first value
    // fails.
    if (position > bytes.size()) {
        return fail(PdfError::parse(pdf::PdfParserError(pdf::PdfParserErrorKind::InvalidStream,
                                                        "raw object offset is outside the input")));
    }
    RawParser parser(bytes);
    parser.position_ = position;
    parser.maximum_depth_ = maximum_depth;
    parser.maximum_nodes_ = maximum_nodes;
    // The cache is shared only between parsers with the same depth limit, because cached literal
    // strings are returned without rechecking parenthesis nesting against maximum_depth_.
    if (cache != nullptr && cache->maximum_depth() == maximum_depth) parser.cache_ = cache;
    return parser;
}

void RawParser::keep_only_entries(std::string key) {
    // In this mode read_containers keeps no array elements, and dictionaries keep only entries
    // whose key equals this one.
    outline_only_ = true;
    outline_key_ = std::move(key);
}

void RawParser::restart(std::uint64_t new_position) noexcept {
    // Only the per-read budget and tracking are reset; the cache and its remembered offsets stay.
    position_ = new_position;
    nodes_ = 0;
    after_value_keyword_ = false;
    deepest_ = 0;
}

void RawParser::skip_space_and_comments_slow() noexcept {
    const std::uint64_t size = bytes_.size();
    while (position_ < size) {
        const unsigned char byte = byte_at(bytes_, position_);
        if (pdf::is_white(byte)) {
            ++position_;
        } else if (byte == '%') {
            // A comment runs to the position byte_search::find_eol returns.
            position_ = byte_search::find_eol(bytes_, position_);
        } else {
            break;
        }
    }
}

void RawParser::skip_regular_token() noexcept {
    const std::uint64_t size = bytes_.size();
    while (position_ < size && pdf::is_regular(byte_at(bytes_, position_))) ++position_;
}

bool RawParser::consume_keyword(std::string_view keyword) noexcept {
    const std::uint64_t size = bytes_.size();
    if (position_ > size || size - position_ < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (bytes_[position_ + i] != keyword[i]) return false;
    }
    const std::uint64_t end = position_ + keyword.size();
    // The keyword must end at a non-regular byte: "null]" matches "null", but "nullable" does not.
    if (end < size && pdf::is_regular(byte_at(bytes_, end))) return false;
    position_ = end;
    return true;
}

std::optional<std::string_view> RawParser::take_unsigned_integer_token() noexcept {
    const std::uint64_t start = position_;
    while (position_ < bytes_.size() && pdf::is_digit(byte_at(bytes_, position_))) ++position_;
    if (position_ == start) return std::nullopt;
    return bytes_.substr(start, position_ - start);
}

std::optional<std::string_view> RawParser::take_number_token() noexcept {
    const std::uint64_t size = bytes_.size();
    std::uint64_t i = position_;
    // A sign is taken only at the start, and a second point ends the token, so "-1.5.2" gives
    // "-1.5". A lone "+" or "." returns nullopt and leaves the position unchanged.
    if (i < size && (bytes_[i] == '+' || bytes_[i] == '-')) ++i;
    bool seen_point = false;
    bool seen_digit = false;
    while (i < size) {
        const unsigned char byte = byte_at(bytes_, i);
        if (pdf::is_digit(byte)) {
            seen_digit = true;
        } else if (byte == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!seen_digit) return std::nullopt;
    const std::uint64_t start = position_;
    position_ = i;
    return bytes_.substr(start, i - start);
}

std::optional<RawValue> RawParser::parse_value(std::uint64_t depth) {
    // The stack height is recorded so read_containers returns once every container opened by this
    // value has closed; a scalar is returned directly.
    const std::size_t base = open_containers_.size();
    bool opened = false;
    std::optional<RawValue> value = begin_value(depth, opened);
    if (!opened) return value;
    return read_containers(base);
}

std::optional<RawValue> RawParser::begin_value(std::uint64_t depth, bool& opened) {
    // Running out of depth or nodes fails the value; read_containers then fails every container
    // around it.
    if (depth > maximum_depth_) return std::nullopt;
    if (nodes_ >= maximum_nodes_) return std::nullopt;
    skip_space_and_comments();
    ++nodes_;
    // A value is watched at depth 0, or right after an "obj" or "trailer" token.
    const bool watched = (depth == 0 || after_value_keyword_) && shares_values();
    // The flag is cleared here, so only the value directly after the keyword is watched.
    after_value_keyword_ = false;
    if (position_ >= bytes_.size()) return std::nullopt;
    // deepest_ tracks the greatest depth reached since the last watch began, which end_watch turns
    // into a depth extent.
    deepest_ = std::max(deepest_, depth);
    if (watched) return begin_watched_value(depth, opened);
    bool dictionary = false;
    if (at_container(dictionary)) {
        open_container(dictionary, depth + 1, false);
        opened = true;
        return std::nullopt;
    }
    return parse_scalar();
}

std::optional<RawValue> RawParser::begin_watched_value(std::uint64_t depth, bool& opened) {
    const std::uint64_t start = position_;
    // A value remembered at this offset can replace the whole read.
    if (auto it = cache_->values_.find(start); it != cache_->values_.end()) {
        const RawValueCache::ValueEntry& entry = it->second;
        // The calls inside the value must pass the same checks here as where it was read.
        if (entry.nodes <= maximum_nodes_ - nodes_ && entry.depth_extent <= maximum_depth_ - depth) {
            // Neither subtraction can wrap, because begin_value already held depth <=
            // maximum_depth_ and nodes_ <= maximum_nodes_. A hit replays the read: an entry of 7
            // nodes and extent 2 used at depth 1 adds 7 nodes and raises deepest_ to at least 3.
            position_ = entry.end;
            nodes_ += entry.nodes;
            deepest_ = std::max(deepest_, depth + entry.depth_extent);
            return entry.value;
        }
    }
    // The watch saves the outer deepest_, and deepest_ restarts at this depth so end_watch
    // measures only this value's extent.
    const Watch watch{start, depth, deepest_, nodes_};
    deepest_ = depth;
    bool dictionary = false;
    if (at_container(dictionary)) {
        // A container's watch ends in close_container or fail_containers; the stacks keep watches
        // in the same nesting order as containers.
        watches_.push_back(watch);
        open_container(dictionary, depth + 1, true);
        opened = true;
        return std::nullopt;
    }
    std::optional<RawValue> value = parse_scalar();
    end_watch(watch, value ? &*value : nullptr);
    return value;
}

// "[" or "<<" at `position`.
bool RawParser::at_container(bool& dictionary) const noexcept {
    const unsigned char byte = byte_at(bytes_, position_);
    dictionary = byte == '<' && position_ + 1 < bytes_.size() && bytes_[position_ + 1] == '<';
    return dictionary || byte == '[';
}

void RawParser::open_container(bool dictionary, std::uint64_t item_depth, bool watched) {
    position_ += dictionary ? 2 : 1;
    // The mark is the height of the stack that will receive this container's items; closing takes
    // everything above it.
    const std::size_t mark = dictionary ? entry_stack_.size() : element_stack_.size();
    open_containers_.push_back(OpenContainer{item_depth, mark, dictionary, watched});
}

// The loops of every open array and dictionary in one: an item that opens a
// container continues in the new innermost one, and a container that ends
// becomes an item of the one around it.
std::optional<RawValue> RawParser::read_containers(std::size_t base) {
    while (true) {
        // A copy: an item that opens a container pushes onto the stack.
        const OpenContainer open = open_containers_.back();
        bool opened = false;
        skip_space_and_comments();
        if (!open.dictionary) {
            // Input that ends inside an array fails every open container.
            if (position_ >= bytes_.size()) return fail_containers(base);
            if (bytes_[position_] != ']') {
                const std::uint64_t item_start = position_;
                std::optional<RawValue> item = begin_value(open.item_depth, opened);
                if (item) {
                    if (position_ == item_start) {
                        // A stray delimiter reads as a value that does not move: it would be
                        // read again on every pass until the node budget runs out.
                        nodes_ = maximum_nodes_;
                        return fail_containers(base);
                    }
                    // The element goes on the shared stack above the array's mark and is gathered
                    // when the array closes.
                    if (!outline_only_) element_stack_.push_back(std::move(*item));
                } else if (!opened) {
                    return fail_containers(base);
                }
                continue;
            }
            ++position_;
        } else {
            if (position_ + 1 >= bytes_.size() || bytes_[position_] != '>' || bytes_[position_ + 1] != '>') {
                RawName key;
                // A key that is not a name, such as an integer, fails every open container.
                if (!read_name(key)) return fail_containers(base);
                std::optional<RawValue> item = begin_value(open.item_depth, opened);
                if (item) {
                    if (!outline_only_ || key == outline_key_) {
                        entry_stack_.emplace_back(std::move(key), std::move(*item));
                    }
                } else if (opened) {
                    key_stack_.push_back(std::move(key));
                } else {
                    return fail_containers(base);
                }
                continue;
            }
            position_ += 2;
        }
        RawValue value = close_container();
        // The container that parse_value opened has closed, and its value is the result.
        if (open_containers_.size() == base) return value;
        if (!open_containers_.back().dictionary) {
            if (!outline_only_) element_stack_.push_back(std::move(value));
            continue;
        }
        // The closed container was a value in a dictionary; it is paired with the key parked when
        // it opened.
        RawName key = std::move(key_stack_.back());
        key_stack_.pop_back();
        if (!outline_only_ || key == outline_key_) entry_stack_.emplace_back(std::move(key), std::move(value));
    }
}

RawValue RawParser::close_container() {
    const OpenContainer open = open_containers_.back();
    open_containers_.pop_back();
    // A keyword read as the last item inside the container must not mark the value that follows
    // the container as watched.
    after_value_keyword_ = false;
    RawValue value;
    if (open.dictionary) {
        // The value is built from the items pushed since the container opened, and those items are
        // then dropped from the stack.
        value = RawValue::dictionary(std::span(entry_stack_).subspan(open.mark));
        entry_stack_.resize(open.mark);
    } else {
        value = RawValue::array(std::span(element_stack_).subspan(open.mark));
        element_stack_.resize(open.mark);
    }
    if (open.watched) {
        // The innermost watch belongs to this container, because watches are pushed and popped in
        // the same nesting order.
        end_watch(watches_.back(), &value);
        watches_.pop_back();
    }
    return value;
}

// A value that fails fails every container around it.
std::optional<RawValue> RawParser::fail_containers(std::size_t base) {
    while (open_containers_.size() > base) {
        const OpenContainer open = open_containers_.back();
        open_containers_.pop_back();
        if (open.dictionary) {
            entry_stack_.resize(open.mark);
        } else {
            element_stack_.resize(open.mark);
        }
        if (open.watched) {
            // A failed watched value is never cached.
            end_watch(watches_.back(), nullptr);
            watches_.pop_back();
        }
        // The container just dropped was the value of a pending key in the dictionary around it,
        // so that key is dropped too.
        if (open_containers_.size() > base && open_containers_.back().dictionary) key_stack_.pop_back();
    }
    return std::nullopt;
}

// Remembers a value read through the cache; `value` is null when it failed.
void RawParser::end_watch(const Watch& watch, const RawValue* value) {
    // For example, a watch begun at depth 1 whose read reached depth 4 has extent 3.
    const std::uint64_t extent = deepest_ - watch.depth;
    deepest_ = std::max(watch.outer_deepest, deepest_);
    // Top-level values are cached only when remember_top_level_ is set.
    if (value == nullptr || (watch.depth == 0 && !remember_top_level_)) return;
    const RawValue::Kind kind = value->kind();
    // Only strings, arrays and dictionaries are cached. try_emplace keeps the first entry for an
    // offset, and the node count excludes the value's own node, which begin_value counts again on
    // a hit.
    if (kind == RawValue::Kind::String || kind == RawValue::Kind::Array ||
        kind == RawValue::Kind::Dictionary) {
        cache_->values_.try_emplace(watch.start,
                                    RawValueCache::ValueEntry{*value, position_,
                                                              nodes_ - watch.nodes_before, extent});
    }
}

std::optional<RawValue> RawParser::parse_scalar() {
    const unsigned char byte = byte_at(bytes_, position_);
    switch (byte) {
        case '/':
            return parse_name();
        case '(':
            return parse_literal_string();
        case '<':
            return parse_hex_string();
        case 't':
            if (consume_keyword("true")) return RawValue::boolean();
            break;
        case 'f':
            if (consume_keyword("false")) return RawValue::boolean();
            break;
        case 'n':
            if (consume_keyword("null")) return RawValue::null();
            break;
        // A sign, a point or a digit starts a number, which may turn out to be the first part of a
        // reference.
        case '+': case '-': case '.':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return parse_number_or_reference();
        default:
            break;
    }
    // Any other byte starts a token that is skipped and reported as other; a stray ')' or '>' does
    // not move the position.
    const std::uint64_t start = position_;
    skip_regular_token();
    const std::string_view token = bytes_.substr(start, position_ - start);
    // "obj" or "trailer" makes the next value watched.
    after_value_keyword_ = token == "obj" || token == "trailer";
    return RawValue::other();
}

std::optional<RawValue> RawParser::parse_name() {
    RawName name;
    if (!read_name(name)) return std::nullopt;
    return RawValue::name(std::move(name));
}

bool RawParser::read_name(RawName& name) {
    const std::uint64_t size = bytes_.size();
    if (position_ >= size || bytes_[position_] != '/') return false;
    const std::uint64_t start = ++position_;
    bool escaped = false;
    while (position_ < size) {
        const unsigned char byte = byte_at(bytes_, position_);
        if (!pdf::is_regular(byte)) break;
        // '#' starts an escape in a name; names without one are used as written, with no decoding.
        escaped = escaped || byte == '#';
        ++position_;
    }
    const std::string_view written = bytes_.substr(start, position_ - start);
    if (!escaped) {
        name = RawName(written);
        return true;
    }
    // The buffer is as long as the written form, and the length decode_name returns trims it.
    std::string decoded(written.size(), '\0');
    decoded.resize(pdf::decode_name(written, decoded.data()));
    name = RawName(decoded);
    return true;
}

std::optional<RawValue> RawParser::parse_literal_string() {
    const std::uint64_t size = bytes_.size();
    const std::uint64_t start = position_;
    // A nested string remembered by an earlier scan is answered from its end offset and decoded
    // length.
    if (cache_ != nullptr && !cache_->literals_.empty()) {
        if (auto it = cache_->literals_.find(start); it != cache_->literals_.end()) {
            position_ = it->second.end;
            return RawValue::string(
                RawString{it->second.decoded_length, false, 0, true, start, it->second.end});
        }
    }
    const bool remember = cache_ != nullptr;
    // Each entry pairs the offset of an inner '(' with the decoded length before it.
    open_parentheses_.clear();
    CountingSink sink;
    // The opening parenthesis is already counted as open.
    std::uint64_t open = 1;
    ++position_;
    while (true) {
        // Ordinary bytes go in runs.
        const std::uint64_t run_start = position_;
        while (position_ < size && !is_literal_special(byte_at(bytes_, position_))) ++position_;
        sink.add_run(nullptr, position_ - run_start);
        if (position_ >= size) return std::nullopt;
        const unsigned char byte = byte_at(bytes_, position_);
        if (byte == '(') {
            // Parenthesis nesting shares the depth limit; a string nested maximum_depth_ deep
            // fails.
            if (open >= maximum_depth_) return std::nullopt;
            ++open;
            if (remember) open_parentheses_.emplace_back(position_, sink.length);
            sink.add(byte);
            ++position_;
        } else if (byte == ')') {
            if (--open == 0) {
                ++position_;
                break;
            }
            if (remember && !open_parentheses_.empty()) {
                const auto [inner_open, before] = open_parentheses_.back();
                open_parentheses_.pop_back();
                // Only inner strings of at least 64 bytes are remembered. With 10 bytes before '('
                // and "abc" inside, the length is 14 at ')', so 14 - 10 - 1 gives 3.
                if (position_ - inner_open >= REMEMBERED_STRING_SPAN) {
                    cache_->literals_.try_emplace(
                        inner_open,
                        RawValueCache::LiteralEntry{position_ + 1, sink.length - before - 1});
                }
            }
            sink.add(byte);
            ++position_;
        } else if (byte == '\\') {
            if (!pdf::decode_escape(bytes_, position_, sink)) return std::nullopt;
        } else {
            // CR, LF and CR LF each count as one decoded byte.
            sink.add('\n');
            const bool pair = byte == '\r' && position_ + 1 < size && bytes_[position_ + 1] == '\n';
            position_ += pair ? 2 : 1;
        }
    }
    return RawValue::string(RawString{sink.length, false, 0, true, start, position_});
}

std::optional<RawValue> RawParser::parse_hex_string() {
    const std::uint64_t size = bytes_.size();
    const std::uint64_t start = position_;
    RawString facts;
    facts.is_hex = true;
    facts.source_start = start;
    // A string that opens inside a remembered region is answered from the region.
    if (cache_ != nullptr && !cache_->hex_regions_.empty() && cached_hex_string(facts)) {
        position_ = facts.source_end;
        return RawValue::string(facts);
    }
    // Where a remembered region begins before the closing bracket, the string runs
    // through it: read only up to it and take the rest from the region.
    std::uint64_t scan_end = size;
    std::map<std::uint64_t, RawValueCache::HexRegion>::iterator next_region;
    if (cache_ != nullptr) {
        next_region = cache_->hex_regions_.upper_bound(start);
        if (next_region != cache_->hex_regions_.end()) scan_end = next_region->first;
    }
    const char* data = bytes_.data();
    // The search covers the bytes after '<' up to the next region's start, or up to the end of the
    // input.
    const void* found = std::memchr(data + start + 1, '>', scan_end - start - 1);
    const bool through_region = found == nullptr && scan_end < size;
    // An unterminated string moves the position to the end of the input and fails.
    if (found == nullptr && !through_region) {
        position_ = size;
        return std::nullopt;
    }
    const std::uint64_t read_end =
        found != nullptr ? static_cast<std::uint64_t>(static_cast<const char*>(found) - data)
                         : scan_end;
    // Count, keeping the count so far at every checkpoint for a remembered region.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> prefix_at;  // checkpoint, count before it
    std::uint64_t count = 0;
    bool has_bad = false;
    std::uint64_t last_bad = 0;
    // The first checkpoint is the next multiple of 4096 after start; for example, start 5000 gives
    // 8192.
    std::uint64_t next_checkpoint = (start / HEX_CHECKPOINT_STEP + 1) * HEX_CHECKPOINT_STEP;
    const bool keep_checkpoints = cache_ != nullptr;
    for (std::uint64_t i = start + 1; i < read_end; ++i) {
        if (keep_checkpoints && i == next_checkpoint) {
            prefix_at.emplace_back(i, count);
            next_checkpoint += HEX_CHECKPOINT_STEP;
        }
        const unsigned char byte = byte_at(bytes_, i);
        if (pdf::is_white(byte)) continue;
        ++count;
        // Non-hex bytes still count toward the length, but they clear contains_only_hex.
        if (!pdf::is_hex_digit(byte)) {
            has_bad = true;
            last_bad = i;
        }
    }
    std::uint64_t close = read_end;
    if (through_region) {
        RawValueCache::HexRegion& region = next_region->second;
        const std::uint64_t region_start = next_region->first;
        // The region's own '<' is read as a byte of this string.
        if (keep_checkpoints && region_start == next_checkpoint) {
            prefix_at.emplace_back(region_start, count);
        }
        ++count;
        has_bad = true;
        // The region's '<' is itself a non-hex byte of this string, so last_bad is at least
        // region_start.
        last_bad = region.has_bad ? std::max(region.last_bad, region_start) : region_start;
        RawString rest;
        rest.source_start = region_start;
        (void)cached_hex_string(rest);  // region_start lies inside the region
        count += rest.hex_count;
        close = region.close;
    }
    facts.hex_count = count;
    // A final odd digit still makes a byte; for example, 5 digits decode to 3 bytes.
    facts.decoded_length = count / 2 + count % 2;
    facts.contains_only_hex = !has_bad;
    facts.source_end = close + 1;
    position_ = close + 1;
    // The string is remembered when it is at least 64 bytes long or absorbed a region; the
    // absorbed region is replaced by one keyed at this start.
    if (cache_ != nullptr && (through_region || close - start >= REMEMBERED_STRING_SPAN)) {
        RawValueCache::HexRegion merged;
        merged.close = close;
        merged.has_bad = has_bad;
        merged.last_bad = last_bad;
        merged.cursor = start;
        merged.cursor_count = count;
        if (through_region) {
            merged.checkpoints = std::move(next_region->second.checkpoints);
            merged.first_checkpoint = next_region->second.first_checkpoint;
            cache_->hex_regions_.erase(next_region);
        }
        for (auto it = prefix_at.rbegin(); it != prefix_at.rend(); ++it) {
            if (it->first >= close) continue;
            // Each checkpoint stores the non-white-space bytes from it to the closing bracket, so
            // a later lookup adds only the bytes before it.
            merged.checkpoints.push_front(count - it->second);
            merged.first_checkpoint = it->first;
        }
        if (merged.checkpoints.empty()) {
            // Without checkpoints, first_checkpoint still names the first multiple after start, so
            // the index check in cached_hex_string stays consistent.
            merged.first_checkpoint = (start / HEX_CHECKPOINT_STEP + 1) * HEX_CHECKPOINT_STEP;
        }
        cache_->hex_regions_.insert_or_assign(start, std::move(merged));
    }
    return RawValue::string(facts);
}

// The facts of a hexadecimal string opened at `facts.source_start` inside a
// remembered region; false when no region holds that position.
bool RawParser::cached_hex_string(RawString& facts) {
    const std::uint64_t s = facts.source_start;
    // Finds the region with the greatest start not above s.
    auto it = cache_->hex_regions_.upper_bound(s);
    if (it == cache_->hex_regions_.begin()) return false;
    --it;
    RawValueCache::HexRegion& region = it->second;
    if (s >= region.close) return false;
    // Non-white-space bytes in (s, close): from the last position asked when it
    // lies before s and is near, else from the next checkpoint.
    std::uint64_t count = 0;
    const std::uint64_t checkpoint = (s / HEX_CHECKPOINT_STEP + 1) * HEX_CHECKPOINT_STEP;
    // The checkpoint is usable only if it lies before the bracket and within the stored list.
    const bool have_checkpoint = checkpoint < region.close &&
                                 checkpoint >= region.first_checkpoint &&
                                 (checkpoint - region.first_checkpoint) / HEX_CHECKPOINT_STEP <
                                     region.checkpoints.size();
    const std::uint64_t forward_cost = have_checkpoint ? checkpoint - s : region.close - s;
    // Counting from the last position asked is used when it is nearer. For example, a cursor at
    // 100 holding 50 and s at 110 with 4 counted bytes in 101..110 gives 46.
    if (region.cursor <= s && s - region.cursor < forward_cost) {
        count = region.cursor_count - count_non_whitespace(bytes_, region.cursor + 1, s + 1);
    } else if (have_checkpoint) {
        const std::uint64_t index = (checkpoint - region.first_checkpoint) / HEX_CHECKPOINT_STEP;
        count = count_non_whitespace(bytes_, s + 1, checkpoint) + region.checkpoints[index];
    } else {
        count = count_non_whitespace(bytes_, s + 1, region.close);
    }
    // The cursor is moved here, so a following query near s is cheap.
    region.cursor = s;
    region.cursor_count = count;
    facts.is_hex = true;
    facts.hex_count = count;
    facts.decoded_length = count / 2 + count % 2;
    // A non-hex byte at or before s lies outside this string.
    facts.contains_only_hex = !(region.has_bad && region.last_bad > s);
    facts.source_end = region.close + 1;
    return true;
}

std::optional<RawValue> RawParser::parse_number_or_reference() {
    const std::optional<std::string_view> token = take_number_token();
    if (!token) return std::nullopt;
    // A point makes the token a real number, which is never part of a reference.
    if (token->find('.') != std::string_view::npos) return RawValue::real(real_token_value(*token));
    const std::uint64_t token_end = position_;
    skip_space_and_comments();
    // "12 0 R" reads as a reference; in every other case, such as "12 0 obj" or "12 /x", the
    // position goes back to the end of the first integer.
    if (take_unsigned_integer_token()) {
        skip_space_and_comments();
        if (consume_keyword("R")) return RawValue::reference();
    }
    position_ = token_end;
    if (const auto value = integer_token_value(*token)) return RawValue::integer(*value);
    // An integer beyond the 128-bit range is reported as other rather than failing.
    return RawValue::other();
}

// ------------------------------------------------------------ indirect objects

bool read_object_header_layout(RawParser& parser) noexcept {
    // Checks the layout "N G obj" exactly: one separating byte between the tokens, the number at a
    // line start, and a single end of line after "obj". The parser is left past whatever it read,
    // even when the check fails.
    const std::string_view bytes = parser.bytes();
    parser.skip_space_and_comments();
    const std::uint64_t number_start = parser.position();
    const bool has_number = parser.take_unsigned_integer_token().has_value();
    const std::uint64_t number_end = parser.position();
    parser.skip_space_and_comments();
    const std::uint64_t generation_start = parser.position();
    const bool has_generation = parser.take_unsigned_integer_token().has_value();
    const std::uint64_t generation_end = parser.position();
    parser.skip_space_and_comments();
    const std::uint64_t keyword_start = parser.position();
    const bool has_keyword = parser.consume_keyword("obj");
    return has_number && has_generation && has_keyword && generation_start == number_end + 1 &&
           keyword_start == generation_end + 1 && pdf::is_line_start(bytes, number_start) &&
           pdf::single_eol_end(bytes, parser.position()).has_value();
}

}  // namespace karvel
