// The raw reader's parser: one bounded value at a time over borrowed bytes, and the cache that
// lets readers of one input share what was parsed. Private to the document layer; its callers
// keep only the values (karvel/document/raw_syntax.hpp).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/document/raw_syntax.hpp"
#include "karvel/document/revisions.hpp"
#include "karvel/platform/pdf/lexical.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// Values already parsed in one input, kept so that bytes read again (an object
// header inside another object's value, cross-reference sections inside one
// another) are not parsed again: container values by their start, literal
// strings nested in longer strings by their opening parenthesis, and the extent
// of long hexadecimal strings. Every entry is a result that a parser with the
// same maximum depth reproduces exactly; the parser checks the node and depth
// budget before it reuses one. Belongs to one input and one run.
class RawValueCache {
public:
    // For parsers that keep whole values.
    explicit RawValueCache(std::uint64_t maximum_depth) : maximum_depth_(maximum_depth) {}
    // For parsers that keep only the dictionary entries named `key`
    // (`RawParser::keep_only_entries`).
    RawValueCache(std::uint64_t maximum_depth, std::string key)
        : maximum_depth_(maximum_depth), kept_key_(std::move(key)) {}

    std::uint64_t maximum_depth() const noexcept { return maximum_depth_; }

private:
    friend class RawParser;

    struct ValueEntry {
        RawValue value;
        std::uint64_t end;
        std::uint64_t nodes;         // parse_value calls made inside the value
        std::uint64_t depth_extent;  // deepest call inside, relative to the value
    };
    struct LiteralEntry {
        std::uint64_t end;
        std::uint64_t decoded_length;
    };
    // A run of bytes without '>' read as the inside of a hexadecimal string
    // opened at the region's start (its key in the map) and closed at `close`.
    struct HexRegion {
        std::uint64_t close;
        bool has_bad = false;
        std::uint64_t last_bad = 0;  // last byte that is neither white space nor a hex digit
        // Non-white-space bytes in [position, close) at every multiple of the step
        // inside the region, the first at `first_checkpoint`.
        std::uint64_t first_checkpoint = 0;
        std::deque<std::uint64_t> checkpoints;
        // The count for the last position asked, to serve the next one nearby.
        std::uint64_t cursor = 0;
        std::uint64_t cursor_count = 0;
    };

    std::uint64_t maximum_depth_;
    std::optional<std::string> kept_key_;
    std::unordered_map<std::uint64_t, ValueEntry> values_;
    std::unordered_map<std::uint64_t, LiteralEntry> literals_;
    std::map<std::uint64_t, HexRegion> hex_regions_;
};

// A bounded parser of one PDF value at a time over borrowed bytes. Every value
// has a depth (0 at the top, one more inside each array or dictionary); a call
// deeper than `maximum_depth`, or more than `maximum_nodes` calls of
// `parse_value`, makes the value fail. Open parentheses inside one literal
// string are capped by `maximum_depth` too. Containers are read with a stack of
// their own, not by recursion, so that no nesting depth the limits allow can
// exhaust the call stack; each value read inside a container counts as one
// call of `parse_value` at its depth.
class RawParser {
public:
    // A parser of tokens only, at the start of `bytes`: with no depth or node
    // budget, every `parse_value` fails.
    explicit RawParser(std::string_view bytes) noexcept : bytes_(bytes) {}

    // A parser at `position`, which may equal the length of `bytes`. A position
    // beyond the end is an error. With a cache (made for the same bytes and
    // maximum depth), values read before are reused.
    static Result<RawParser, PdfError> at(std::string_view bytes, std::uint64_t position,
                                          std::uint64_t maximum_depth,
                                          std::uint64_t maximum_nodes,
                                          RawValueCache* cache = nullptr);

    // Top-level values are remembered in the cache too, for callers that read
    // values in no particular order.
    void remember_top_level_values(bool remember) noexcept { remember_top_level_ = remember; }
    // Starts again at `position` as a new parser would (no nodes counted),
    // keeping the buffers of the one before.
    void restart(std::uint64_t position) noexcept;
    // Values are still read in full (the same success, end and node count), but
    // arrays keep no elements and dictionaries only the entries whose key is
    // `key`: for callers that need no more than a value's extent and one entry.
    // Container values are then shared only through a cache made for that key.
    void keep_only_entries(std::string key);

    std::string_view bytes() const noexcept { return bytes_; }
    std::uint64_t position() const noexcept { return position_; }
    // Moves to `position`, which must not lie beyond the end of the bytes.
    void set_position(std::uint64_t position) noexcept { position_ = position; }
    // The calls of `parse_value` made since the parser started.
    std::uint64_t nodes() const noexcept { return nodes_; }

    void skip_space_and_comments() noexcept {
        // Most calls find a token right away.
        if (position_ < bytes_.size()) {
            const auto byte = static_cast<unsigned char>(bytes_[position_]);
            if (!pdf::is_white(byte) && byte != '%') return;
        }
        skip_space_and_comments_slow();
    }
    bool consume_keyword(std::string_view keyword) noexcept;
    // The run of ASCII digits at `position`, moved past; none when there is no digit.
    std::optional<std::string_view> take_unsigned_integer_token() noexcept;

    std::optional<RawValue> parse_value(std::uint64_t depth);

private:
    // An array or dictionary being read.
    struct OpenContainer {
        std::uint64_t item_depth;
        std::size_t mark;  // its first item on `element_stack_` or `entry_stack_`
        bool dictionary;
        bool watched;      // read through the cache: its `Watch` is the last one
    };
    // A value read through the cache, to be remembered when it ends.
    struct Watch {
        std::uint64_t start;
        std::uint64_t depth;
        std::uint64_t outer_deepest;
        std::uint64_t nodes_before;  // counted after the value's own node
    };

    void skip_space_and_comments_slow() noexcept;
    // The checks and the count of one `parse_value` call at `depth`, then the
    // value. A container is only opened: none with `opened` set.
    std::optional<RawValue> begin_value(std::uint64_t depth, bool& opened);
    std::optional<RawValue> begin_watched_value(std::uint64_t depth, bool& opened);
    bool at_container(bool& dictionary) const noexcept;
    void open_container(bool dictionary, std::uint64_t item_depth, bool watched);
    // Reads items until the container opened at `base` of `open_containers_` ends.
    std::optional<RawValue> read_containers(std::size_t base);
    RawValue close_container();
    std::optional<RawValue> fail_containers(std::size_t base);
    void end_watch(const Watch& watch, const RawValue* value);
    std::optional<RawValue> parse_scalar();
    std::optional<RawValue> parse_name();
    std::optional<RawValue> parse_literal_string();
    std::optional<RawValue> parse_hex_string();
    std::optional<RawValue> parse_number_or_reference();
    void skip_regular_token() noexcept;
    // An optional sign, then digits and at most one full stop, at least one digit.
    std::optional<std::string_view> take_number_token() noexcept;
    bool read_name(RawName& name);
    bool cached_hex_string(RawString& facts);

    // Shares container values through the cache: it was made for the same kind
    // of values this parser keeps.
    bool shares_values() const noexcept {
        return cache_ != nullptr && cache_->kept_key_.has_value() == outline_only_ &&
               (!outline_only_ || *cache_->kept_key_ == outline_key_);
    }

    std::string_view bytes_;
    std::uint64_t position_ = 0;
    std::uint64_t maximum_depth_ = 0;
    std::uint64_t maximum_nodes_ = 0;
    std::uint64_t nodes_ = 0;
    RawValueCache* cache_ = nullptr;
    bool remember_top_level_ = false;
    bool outline_only_ = false;
    std::string outline_key_;
    // The last value read was the keyword "obj" or "trailer": what follows is
    // where an object or a trailer of its own may begin.
    bool after_value_keyword_ = false;
    std::uint64_t deepest_ = 0;
    // Open parentheses of the literal string being read: position, bytes before it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> open_parentheses_;
    // The arrays and dictionaries being read and their items, innermost last.
    std::vector<OpenContainer> open_containers_;
    std::vector<Watch> watches_;
    std::vector<RawValue> element_stack_;
    std::vector<RawValue::Entry> entry_stack_;
    // The key of each open container that is the value of a dictionary entry.
    std::vector<RawName> key_stack_;
};

// Reads "N G obj" at the parser's position, white space and comments skipped before and between
// the tokens, and leaves the parser after what it read. True when the header is laid out as
// PDF/A-1 demands: both numbers present, one white-space byte between the tokens, an EOL marker
// (or the start of the input) before it and one right after "obj".
bool read_object_header_layout(RawParser& parser) noexcept;

// The sections of `inspect_revisions`, sharing parsed values with the caller's cache (made for
// `bytes` with `max_reference_depth`).
Result<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes,
                                                          const SafetyLimits& limits,
                                                          RawValueCache* cache);

}  // namespace karvel
