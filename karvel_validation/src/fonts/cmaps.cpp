/*
 * Parses CID-keyed CMap text into a ParsedCmap, which splits byte strings into codes and maps
 * codes to 16-bit CIDs. A few facts such as the name, WMode and system info are read straight from
 * the text. for_each_cid_entry feeds the entries of the block keywords to parse_cmap, which keeps
 * only well-formed entries and lets ParsedCmap::assemble sort and index them. A usecmap base is
 * parsed recursively from the predefined CMaps and merged beneath the CMap's own entries by
 * inherit. Lookups go through pieces that build_index computes, so every change to the range lists
 * is followed by it. CmapDecoder chooses between plain two-byte identity reading, a parsed CMap,
 * and no decoding.
 */
#include "karvel/fonts/cmaps.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>

#include "karvel/fonts/predefined_cmaps.hpp"
#include "karvel/platform/pdf/lexical.hpp"

namespace karvel {
namespace {

enum class CidBlock : std::uint8_t { CodeSpace, Char, Range, NotDefChar, NotDefRange };

struct BlockKeyword {
    std::string_view keyword;
    CidBlock block;
    // Tokens per entry: low and high code for a code space, code and CID for a single char, and
    // low code, high code and first CID for a range.
    std::size_t width;
};

constexpr std::array<BlockKeyword, 5> CID_BLOCKS = {{
    {"begincodespacerange", CidBlock::CodeSpace, 2},
    {"begincidchar", CidBlock::Char, 2},
    {"begincidrange", CidBlock::Range, 3},
    {"beginnotdefchar", CidBlock::NotDefChar, 2},
    {"beginnotdefrange", CidBlock::NotDefRange, 3},
}};

// CIDs are stored as std::uint16_t, so parse_cmap drops entries whose CIDs go past this.
constexpr std::uint32_t MAX_CID = 0xFFFF;

// A block count: ASCII digits only, within 64 bits.
std::optional<std::uint64_t> block_count(std::string_view token) noexcept {
    return pdf::decimal_value(token, std::numeric_limits<std::uint64_t>::max());
}

// Hands every entry of the cid blocks (and, when asked, the codespace blocks) to `visit` as
// its tokens. The declared counts are capped by the tokens that follow; the "end..." keywords
// are ordinary tokens skipped on the way. Tokens are read as they come, none is kept.
template <class Visit>
void for_each_cid_entry(std::string_view text, bool with_code_spaces, Visit&& visit) {
    // A first full pass counts the tokens so declared counts can be capped, and every dereference
    // of next() below is known to find a token.
    const std::size_t count = count_cmap_tokens(text);
    CmapTokenizer tokenizer(text);
    std::array<std::string_view, 3> entry;
    std::size_t index = 0;  // of `current`
    auto current = tokenizer.next();
    while (index + 1 < count) {
        const std::string_view following = *tokenizer.next();
        const BlockKeyword* block = nullptr;
        const auto declared = block_count(*current);
        if (declared) {
            for (const auto& candidate : CID_BLOCKS) {
                if (candidate.keyword == following) block = &candidate;
            }
        }
        if (!block || (!with_code_spaces && block->block == CidBlock::CodeSpace)) {
            current = following;
            ++index;
            continue;
        }
        const std::size_t start = index + 2;
        // Example: "1 begincidchar <20> 5 endcidchar" has 5 tokens; the count sits at index 0,
        // entries start at 2, and min(1, (5 - 2) / 2) = 1 entry is read.
        const std::size_t entries = bounded_cmap_entry_count(*declared, count, start, block->width);
        for (std::size_t i = 0; i < entries; ++i) {
            for (std::size_t j = 0; j < block->width; ++j) entry[j] = *tokenizer.next();
            visit(block->block, std::span<const std::string_view>(entry.data(), block->width));
        }
        // Skips exactly the tokens read, so `current` becomes the token after the last entry,
        // usually the end keyword; at the end of the text the loop condition stops before it is
        // used.
        index = start + entries * block->width;
        current = tokenizer.next();
    }
}

std::uint64_t code_key(std::uint8_t bytes, std::uint32_t value) noexcept {
    // The byte length goes in the high half, so codes of different lengths never share a key and
    // all shorter codes sort first: <20> becomes 0x1_00000020, <0020> becomes 0x2_00000020.
    return (static_cast<std::uint64_t>(bytes) << 32) | value;
}

bool char_before(const CmapCidChar& left, const CmapCidChar& right) noexcept { return left.code < right.code; }

// Sorted by code; of several entries for one code the last written stays.
void keep_last_per_code(std::vector<CmapCidChar>& chars) {
    // The stable sort keeps text order within each code, so the last of a run of equal codes is
    // the last written: (<20>, 5) then (<20>, 7) keeps 7.
    std::stable_sort(chars.begin(), chars.end(), char_before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i + 1 < chars.size() && chars[i + 1].code == chars[i].code) continue;
        chars[kept++] = chars[i];
    }
    chars.resize(kept);
}

// Both sorted and unique; an entry of `own` hides the base's entry for the same code.
void merge_beneath(std::vector<CmapCidChar>& own, std::span<const CmapCidChar> base) {
    std::vector<CmapCidChar> merged;
    merged.reserve(own.size() + base.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < own.size() || j < base.size()) {
        // Takes from `own` while its code is not past the base's; on equal codes the base entry is
        // skipped, so the result stays sorted and unique.
        if (j == base.size() || (i < own.size() && !char_before(base[j], own[i]))) {
            if (j < base.size() && base[j].code == own[i].code) ++j;
            merged.push_back(own[i++]);
        } else {
            merged.push_back(base[j++]);
        }
    }
    own = std::move(merged);
}

const CmapCidChar* find_char(std::span<const CmapCidChar> chars, CmapCode code) noexcept {
    // Requires `chars` sorted by char_before; the zero CID of the probe plays no part in the
    // comparison.
    const auto found = std::lower_bound(chars.begin(), chars.end(), CmapCidChar{code, 0}, char_before);
    return found != chars.end() && found->code == code ? &*found : nullptr;
}

// The last CID of a range, saturated at 32 bits; `start` <= `end`.
std::uint32_t saturating_cid_end(std::uint32_t first_cid, std::uint32_t start, std::uint32_t end) noexcept {
    // Widened to 64 bits before adding: a range from CID 0xFFFFFFF0 over 0x20 further codes ends
    // at 0xFFFFFFFF.
    const std::uint64_t sum = static_cast<std::uint64_t>(first_cid) + (end - start);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
}

bool is_identity_name(std::string_view name) noexcept { return name == "Identity-H" || name == "Identity-V"; }

// The names of the carried CMaps being read up the current usecmap chain.
class ActiveNames {
public:
    bool contains(std::string_view name) const noexcept {
        return std::find(names_.begin(), names_.begin() + size_, name) != names_.begin() + size_;
    }
    // Unchecked: the depth test in parse_with_bases stops recursion before a push could exceed
    // MAX_CMAP_BASE_DEPTH + 1 names.
    void push(std::string_view name) noexcept { names_[size_++] = name; }
    void pop() noexcept { --size_; }

private:
    std::array<std::string_view, MAX_CMAP_BASE_DEPTH + 1> names_{};
    std::size_t size_ = 0;
};

// Recursion bounded by MAX_CMAP_BASE_DEPTH.
std::optional<ParsedCmap> parse_with_bases(std::string_view text, ActiveNames& active, std::size_t depth) {
    // Past the depth limit this level yields nothing; the caller then keeps only its own entries.
    if (depth > MAX_CMAP_BASE_DEPTH) return std::nullopt;
    auto own = parse_cmap(text);
    const auto base_name = cmap_usecmap_name(text);
    if (!base_name) return own;
    std::optional<ParsedCmap> base;
    if (is_identity_name(*base_name)) {
        // An identity base is built directly, with no lookup or recursion, and is never recorded
        // in `active`.
        base = identity_parsed_cmap();
    } else {
        // A name already on the chain makes this level yield nothing, even when its own text
        // parsed.
        if (active.contains(*base_name)) return std::nullopt;
        // A name with no predefined text leaves `base` empty, so only the own entries are
        // returned.
        if (const auto base_text = predefined_cmaps::get(*base_name)) {
            active.push(*base_name);
            base = parse_with_bases(*base_text, active, depth + 1);
            active.pop();
        }
    }
    if (own && base) {
        // The own entries take precedence over the base's; if only one side parsed, that side is
        // returned unchanged.
        own->inherit(*base);
        return own;
    }
    return own ? std::move(own) : std::move(base);
}

template <class Range>
std::vector<ParsedCmap::Piece> sweep_pieces(std::span<const Range> ranges);

}  // namespace

// ------------------------------------------------------------------------------ ParsedCmap

std::optional<ParsedCmap> parse_cmap(std::string_view text) {
    std::vector<CmapCodeSpace> code_spaces;
    std::vector<CmapCidChar> chars;
    std::vector<CmapCidRange> ranges;
    std::vector<CmapCidChar> notdef_chars;
    std::vector<CmapNotDefRange> notdef_ranges;
    for_each_cid_entry(text, true, [&](CidBlock block, std::span<const std::string_view> entry) {
        const auto low = parse_cmap_code(entry[0]);
        switch (block) {
        case CidBlock::CodeSpace: {
            const auto high = parse_cmap_code(entry[1]);
            // Bounds of different byte lengths or in falling order drop the entry silently, as do
            // unparsable tokens in the other blocks.
            if (low && high && low->bytes == high->bytes && low->value <= high->value) {
                code_spaces.push_back({low->bytes, low->value, high->value});
            }
            break;
        }
        case CidBlock::Char:
        case CidBlock::NotDefChar: {
            const auto cid = parse_cmap_integer(entry[1]);
            if (low && cid && *cid <= MAX_CID) {
                (block == CidBlock::Char ? chars : notdef_chars).push_back({*low, static_cast<std::uint16_t>(*cid)});
            }
            break;
        }
        case CidBlock::Range:
        case CidBlock::NotDefRange: {
            const auto high = parse_cmap_code(entry[1]);
            const auto cid = parse_cmap_integer(entry[2]);
            if (!low || !high || !cid || low->bytes != high->bytes || low->value > high->value) break;
            if (block == CidBlock::Range) {
                // The whole range must fit 16-bit CIDs: <0000> to <00FF> starting at CID 65400
                // would end at 65655 and is dropped. A notdef range maps all its codes to one CID,
                // so only that CID is checked.
                if (saturating_cid_end(*cid, low->value, high->value) <= MAX_CID) {
                    ranges.push_back({low->bytes, low->value, high->value, static_cast<std::uint16_t>(*cid)});
                }
            } else if (*cid <= MAX_CID) {
                notdef_ranges.push_back({low->bytes, low->value, high->value, static_cast<std::uint16_t>(*cid)});
            }
            break;
        }
        }
    });
    // A text without any usable entry gives nothing, in which case parse_with_bases returns the
    // base alone.
    if (code_spaces.empty() && chars.empty() && ranges.empty() && notdef_chars.empty() && notdef_ranges.empty()) {
        return std::nullopt;
    }
    return ParsedCmap::assemble(std::move(code_spaces), std::move(chars), std::move(ranges),
                                std::move(notdef_chars), std::move(notdef_ranges));
}

ParsedCmap ParsedCmap::assemble(std::vector<CmapCodeSpace> code_spaces, std::vector<CmapCidChar> chars,
                                std::vector<CmapCidRange> ranges, std::vector<CmapCidChar> notdef_chars,
                                std::vector<CmapNotDefRange> notdef_ranges) {
    ParsedCmap cmap;
    // Ordered by byte length only, keeping text order within a length, so leading_code tries
    // shorter codes first.
    std::stable_sort(code_spaces.begin(), code_spaces.end(),
                     [](const CmapCodeSpace& a, const CmapCodeSpace& b) { return a.bytes < b.bytes; });
    keep_last_per_code(chars);
    keep_last_per_code(notdef_chars);
    cmap.code_spaces_ = std::move(code_spaces);
    cmap.chars_ = std::move(chars);
    // Ranges stay in list order because that order decides which range wins where ranges overlap.
    cmap.ranges_ = std::move(ranges);
    cmap.notdef_chars_ = std::move(notdef_chars);
    cmap.notdef_ranges_ = std::move(notdef_ranges);
    // Must run after the fields are set, since the pieces refer to ranges_ and notdef_ranges_ by
    // position.
    cmap.build_index();
    return cmap;
}

ParsedCmap identity_parsed_cmap() {
    // One two-byte code space over 0000 to FFFF and one range mapping each code to the CID of the
    // same value.
    return ParsedCmap::assemble({{2, 0, 0xFFFF}}, {}, {{2, 0, 0xFFFF, 0}}, {}, {});
}

void ParsedCmap::inherit(const ParsedCmap& base) {
    if (code_spaces_.empty()) {
        code_spaces_ = base.code_spaces_;
    } else {
        // Both sides' code spaces are joined, sorted by length, start and end, and adjacent equal
        // ones removed; an empty own list simply takes the base's.
        code_spaces_.insert(code_spaces_.end(), base.code_spaces_.begin(), base.code_spaces_.end());
        const auto order = [](const CmapCodeSpace& a, const CmapCodeSpace& b) {
            return std::tie(a.bytes, a.start, a.end) < std::tie(b.bytes, b.start, b.end);
        };
        std::sort(code_spaces_.begin(), code_spaces_.end(), order);
        code_spaces_.erase(std::unique(code_spaces_.begin(), code_spaces_.end()), code_spaces_.end());
    }
    merge_beneath(chars_, base.chars_);
    merge_beneath(notdef_chars_, base.notdef_chars_);
    // Base ranges go after the own ones, so where they overlap the sweep gives the codes to the
    // own range.
    ranges_.insert(ranges_.end(), base.ranges_.begin(), base.ranges_.end());
    notdef_ranges_.insert(notdef_ranges_.end(), base.notdef_ranges_.begin(), base.notdef_ranges_.end());
    // Rebuilt because the range lists changed; the old pieces would point at the wrong ranges.
    build_index();
}

namespace {

// Each stretch of codes goes to the first range, in list order, that holds it: a sweep over
// the range ends with the open ranges in a heap ordered by list position.
template <class Range>
std::vector<ParsedCmap::Piece> sweep_pieces(std::span<const Range> ranges) {
    std::vector<ParsedCmap::Piece> pieces;
    if (ranges.empty()) return pieces;
    const auto first_key = [&](std::uint32_t i) { return code_key(ranges[i].bytes, ranges[i].start); };
    // One past the last code, so a range ending where another starts shares no code with it.
    const auto past_key = [&](std::uint32_t i) { return code_key(ranges[i].bytes, ranges[i].end) + 1; };
    std::vector<std::uint32_t> by_start(ranges.size());
    std::iota(by_start.begin(), by_start.end(), 0u);
    std::sort(by_start.begin(), by_start.end(),
              [&](std::uint32_t a, std::uint32_t b) { return first_key(a) < first_key(b); });
    std::vector<std::uint64_t> points;
    points.reserve(2 * ranges.size());
    for (std::uint32_t i = 0; i < ranges.size(); ++i) {
        points.push_back(first_key(i));
        points.push_back(past_key(i));
    }
    std::sort(points.begin(), points.end());
    // The distinct boundaries cut the codes into stretches in which the set of covering ranges
    // does not change.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> open;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const std::uint64_t point = points[k];
        while (next < by_start.size() && first_key(by_start[next]) == point) open.push(by_start[next++]);
        while (!open.empty() && past_key(open.top()) <= point) open.pop();
        if (open.empty()) continue;
        const std::uint32_t winner = open.top();
        // Example with one-byte ranges 0 = <10> to <1F> and 1 = <00> to <FF>: the pieces are
        // <00>-<0F> to 1, <10>-<1F> to 0 and <20>-<FF> to 1. Adjacent stretches won by the same
        // range are joined into one piece.
        if (!pieces.empty() && pieces.back().range == winner && pieces.back().last + 1 == point) {
            pieces.back().last = points[k + 1] - 1;
        } else {
            pieces.push_back({point, points[k + 1] - 1, winner});
        }
    }
    return pieces;
}

}  // namespace

void ParsedCmap::build_index() {
    range_pieces_ = sweep_pieces(std::span<const CmapCidRange>(ranges_));
    notdef_pieces_ = sweep_pieces(std::span<const CmapNotDefRange>(notdef_ranges_));
}

const ParsedCmap::Piece* ParsedCmap::find_piece(std::span<const Piece> pieces, CmapCode code) noexcept {
    const std::uint64_t key = code_key(code.bytes, code.value);
    // Pieces are sorted by `first` and do not overlap, so only the last piece starting at or
    // before the key can hold it.
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), key,
                                        [](std::uint64_t k, const Piece& piece) { return k < piece.first; });
    if (after == pieces.begin()) return nullptr;
    const Piece& piece = *(after - 1);
    return key <= piece.last ? &piece : nullptr;
}

std::optional<CmapCode> ParsedCmap::leading_code(std::string_view bytes) const noexcept {
    // The first code space whose byte count is available and whose range holds the leading bytes
    // wins. With <00>-<80> and <8140>-<FEFE>, bytes 81 40 fail the one-byte space (0x81 > 0x80)
    // and give the two-byte code 0x8140.
    for (const auto& space : code_spaces_) {
        if (bytes.size() < space.bytes) continue;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < space.bytes; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        if (value >= space.start && value <= space.end) return CmapCode{space.bytes, value};
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ParsedCmap::cid(CmapCode code) const noexcept {
    // Precedence: single chars, then ranges, then notdef chars, then notdef ranges.
    if (const auto* entry = find_char(chars_, code)) return entry->cid;
    if (const auto* piece = find_piece(range_pieces_, code)) {
        const auto& range = ranges_[piece->range];
        // Fits 16 bits because every stored range ends at a CID no greater than 0xFFFF.
        return static_cast<std::uint16_t>(range.first_cid + (code.value - range.start));
    }
    if (const auto* entry = find_char(notdef_chars_, code)) return entry->cid;
    if (const auto* piece = find_piece(notdef_pieces_, code)) return notdef_ranges_[piece->range].cid;
    return std::nullopt;
}

std::optional<std::vector<std::string_view>> ParsedCmap::codes(std::string_view bytes) const {
    std::vector<std::string_view> codes;
    while (!bytes.empty()) {
        const auto code = leading_code(bytes);
        // One byte sequence matching no code space fails the whole string, not just that code.
        if (!code) return std::nullopt;
        codes.push_back(bytes.substr(0, code->bytes));
        bytes.remove_prefix(code->bytes);
    }
    return codes;
}

std::optional<std::vector<std::uint16_t>> ParsedCmap::decode(std::string_view bytes) const {
    std::vector<std::uint16_t> cids;
    while (!bytes.empty()) {
        const auto code = leading_code(bytes);
        if (!code) return std::nullopt;
        const auto mapped = cid(*code);
        // A code with no mapping, even one inside a code space, fails the whole string.
        if (!mapped) return std::nullopt;
        cids.push_back(*mapped);
        bytes.remove_prefix(code->bytes);
    }
    return cids;
}

// ------------------------------------------------------------------------------ bases and decoders

std::optional<std::string_view> cmap_usecmap_name(std::string_view text) {
    CmapTokenizer tokenizer(text);
    std::string_view previous;
    while (const auto token = tokenizer.next()) {
        // The first usecmap preceded by a name token decides, and the name is returned without its
        // slash.
        if (*token == "usecmap" && previous.starts_with('/')) return previous.substr(1);
        previous = *token;
    }
    return std::nullopt;
}

std::optional<ParsedCmap> parse_cmap_with_predefined_bases(std::string_view text) {
    ActiveNames active;
    // Each call starts a fresh chain at depth 0; the text itself is not recorded in it.
    return parse_with_bases(text, active, 0);
}

CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    CmapDecoder decoder(Kind::Parsed);
    decoder.cmap_ = std::move(cmap);
    return decoder;
}

std::optional<std::vector<std::string_view>> CmapDecoder::codes(std::string_view bytes) const {
    switch (kind_) {
    case Kind::IdentityBytes: {
        // Needs at least two bytes, and a trailing odd byte is left out of the codes. decode below
        // accepts any length, so a single byte or none decodes to an empty list.
        if (bytes.size() < 2) return std::nullopt;
        std::vector<std::string_view> codes;
        codes.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) codes.push_back(bytes.substr(i, 2));
        return codes;
    }
    case Kind::Parsed:
        return cmap_.codes(bytes);
    case Kind::Unavailable:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view bytes) const {
    switch (kind_) {
    case Kind::IdentityBytes: {
        std::vector<std::uint16_t> cids;
        cids.reserve(bytes.size() / 2);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Each byte pair is read big-endian: 00 41 gives CID 0x0041.
            cids.push_back(static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                      static_cast<unsigned char>(bytes[i + 1])));
        }
        return cids;
    }
    case Kind::Parsed:
        return cmap_.decode(bytes);
    case Kind::Unavailable:
        break;
    }
    return std::nullopt;
}

CmapDecoder cmap_decoder_for_name(std::string_view name) {
    if (is_identity_name(name)) return CmapDecoder::identity_bytes();
    const auto text = predefined_cmaps::get(name);
    // Names with no predefined text, and predefined texts that do not parse, give a decoder that
    // decodes nothing.
    if (!text) return CmapDecoder::unavailable();
    auto cmap = parse_cmap_with_predefined_bases(*text);
    return cmap ? CmapDecoder::parsed(std::move(*cmap)) : CmapDecoder::unavailable();
}

CmapDecoder cmap_decoder_for_text(std::string_view text) {
    // An identity base with no cid or notdef blocks of its own is read as plain two-byte codes
    // without parsing; code space blocks in the text do not count as mappings here.
    if (cmap_uses_identity_base(text) && !cmap_has_explicit_mappings(text)) return CmapDecoder::identity_bytes();
    auto cmap = parse_cmap_with_predefined_bases(text);
    return cmap ? CmapDecoder::parsed(std::move(*cmap)) : CmapDecoder::unavailable();
}

bool cmap_uses_identity_base(std::string_view text) noexcept {
    CmapTokenizer tokenizer(text);
    std::string_view previous;
    while (const auto token = tokenizer.next()) {
        // Unlike cmap_usecmap_name, any usecmap with an identity name counts, not only the first.
        if (*token == "usecmap" && (previous == "/Identity-H" || previous == "/Identity-V")) return true;
        previous = *token;
    }
    return false;
}

bool cmap_has_explicit_mappings(std::string_view text) noexcept {
    CmapTokenizer tokenizer(text);
    while (const auto token = tokenizer.next()) {
        if (*token == "begincidchar" || *token == "begincidrange" || *token == "beginnotdefchar" ||
            *token == "beginnotdefrange") {
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------------------ facts of a CMap text

std::optional<std::uint32_t> cmap_maximal_cid(std::string_view text) {
    std::optional<std::uint32_t> largest;
    const auto consider = [&](std::optional<std::uint32_t> cid) {
        if (cid && (!largest || *cid > *largest)) largest = cid;
    };
    // Code spaces are skipped. Unlike parse_cmap, no entry is dropped for exceeding MAX_CID or for
    // unequal code lengths, so the result can be above 0xFFFF.
    for_each_cid_entry(text, false, [&](CidBlock block, std::span<const std::string_view> entry) {
        switch (block) {
        case CidBlock::Char:
        case CidBlock::NotDefChar:
            consider(parse_cmap_integer(entry[1]));
            break;
        case CidBlock::Range: {
            const auto low = parse_cmap_code(entry[0]);
            const auto high = parse_cmap_code(entry[1]);
            const auto first = parse_cmap_integer(entry[2]);
            if (!low || !high || !first) break;
            // A range in falling order counts only its first CID.
            consider(high->value < low->value ? *first : saturating_cid_end(*first, low->value, high->value));
            break;
        }
        case CidBlock::NotDefRange:
            consider(parse_cmap_integer(entry[2]));
            break;
        case CidBlock::CodeSpace:
            break;
        }
    });
    return largest;
}

namespace {

// The token that follows the first `key` for which `accept` holds.
template <class Accept>
std::optional<std::string_view> value_after(std::string_view text, std::string_view key, Accept&& accept) {
    CmapTokenizer tokenizer(text);
    bool after_key = false;
    while (const auto token = tokenizer.next()) {
        // If the token after a `key` is rejected, the search goes on to the next occurrence: in
        // "/Registry /X /Registry (A)" a literal-string test returns "(A)".
        if (after_key && accept(*token)) return *token;
        after_key = *token == key;
    }
    return std::nullopt;
}

bool is_literal_string(std::string_view token) noexcept {
    return token.size() >= 2 && token.front() == '(' && token.back() == ')';
}

}  // namespace

std::optional<std::int64_t> cmap_content_wmode(std::string_view text) {
    CmapTokenizer tokenizer(text);
    while (const auto token = tokenizer.next()) {
        if (*token != "/WMode") continue;
        auto number = tokenizer.next().value_or(std::string_view());
        // A '+' is stripped unless a '-' follows, so "+1" gives 1 while "+-1" stays and fails
        // std::from_chars.
        if (number.size() > 1 && number.front() == '+' && number[1] != '-') number.remove_prefix(1);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // Only the first /WMode is read; a missing or malformed value after it gives nothing, even
        // if a later one is valid.
        if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view text) {
    // Each key is searched for independently over the whole text, so their order does not matter,
    // but all three must be found.
    const auto supplement = value_after(text, "/Supplement",
                                        [](std::string_view token) { return parse_cmap_integer(token).has_value(); });
    if (!supplement) return std::nullopt;
    const auto registry = value_after(text, "/Registry", is_literal_string);
    if (!registry) return std::nullopt;
    const auto ordering = value_after(text, "/Ordering", is_literal_string);
    if (!ordering) return std::nullopt;
    // The parentheses are stripped but the string bytes are not unescaped; the dereference holds
    // because the accept test already parsed the supplement.
    return CidSystemInfo{std::string(registry->substr(1, registry->size() - 2)),
                         std::string(ordering->substr(1, ordering->size() - 2)),
                         static_cast<std::int64_t>(*parse_cmap_integer(*supplement))};
}

std::optional<std::string_view> cmap_content_name(std::string_view text) {
    // The first /CMapName followed by a name token decides, and the slash is removed.
    const auto name = value_after(text, "/CMapName", [](std::string_view token) { return token.starts_with('/'); });
    if (!name) return std::nullopt;
    return name->substr(1);
}

bool is_pdfa_2_3_predefined_cmap(std::string_view name) noexcept {
    static constexpr std::array<std::string_view, 61> NAMES = {
        "GB-EUC-H",       "GB-EUC-V",         "GBpc-EUC-H",       "GBpc-EUC-V",     "GBK-EUC-H",
        "GBK-EUC-V",      "GBKp-EUC-H",       "GBKp-EUC-V",       "GBK2K-H",        "GBK2K-V",
        "UniGB-UCS2-H",   "UniGB-UCS2-V",     "UniGB-UTF16-H",    "UniGB-UTF16-V",  "B5pc-H",
        "B5pc-V",         "HKscs-B5-H",       "HKscs-B5-V",       "ETen-B5-H",      "ETen-B5-V",
        "ETenms-B5-H",    "ETenms-B5-V",      "CNS-EUC-H",        "CNS-EUC-V",      "UniCNS-UCS2-H",
        "UniCNS-UCS2-V",  "UniCNS-UTF16-H",   "UniCNS-UTF16-V",   "83pv-RKSJ-H",    "90ms-RKSJ-H",
        "90ms-RKSJ-V",    "90msp-RKSJ-H",     "90msp-RKSJ-V",     "90pv-RKSJ-H",    "Add-RKSJ-H",
        "Add-RKSJ-V",     "EUC-H",            "EUC-V",            "Ext-RKSJ-H",     "Ext-RKSJ-V",
        "H",              "V",                "UniJIS-UCS2-H",    "UniJIS-UCS2-V",  "UniJIS-UCS2-HW-H",
        "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V",   "KSC-EUC-H",      "KSC-EUC-V",
        "KSCms-UHC-H",    "KSCms-UHC-V",      "KSCms-UHC-HW-H",   "KSCms-UHC-HW-V", "KSCpc-EUC-H",
        "UniKS-UCS2-H",   "UniKS-UCS2-V",     "UniKS-UTF16-H",    "UniKS-UTF16-V",  "Identity-H",
        "Identity-V",
    };
    // Exact, case-sensitive match by linear search.
    return std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end();
}

}  // namespace karvel
