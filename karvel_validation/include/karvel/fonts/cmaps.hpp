// CID CMaps: reading their PostScript text (own entries, then what they inherit through
// usecmap from the carried CMaps), splitting shown bytes into codes and codes into CIDs, and
// the small facts of a CMap text that the composite-font checks read. Text that does not read
// is never an error: it gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/fonts/cmap_syntax.hpp"

namespace karvel {

struct CmapCodeSpace {
    std::uint8_t bytes = 0;  // 1 to 4
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // start <= end

    friend bool operator==(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

struct CmapCidChar {
    CmapCode code;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapCidChar&, const CmapCidChar&) = default;
};

// first_cid + (end - start) <= 65,535.
struct CmapCidRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t first_cid = 0;

    friend bool operator==(const CmapCidRange&, const CmapCidRange&) = default;
};

struct CmapNotDefRange {
    std::uint8_t bytes = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint16_t cid = 0;

    friend bool operator==(const CmapNotDefRange&, const CmapNotDefRange&) = default;
};

// The readable content of a CMap, its own entries before the inherited ones. Read-only once
// built; lookups allocate nothing.
class ParsedCmap {
public:
    // In ascending order of byte count: the order in which shown bytes try them.
    std::span<const CmapCodeSpace> code_spaces() const noexcept { return code_spaces_; }
    // Sorted by code, one entry per code.
    std::span<const CmapCidChar> chars() const noexcept { return chars_; }
    // In order of precedence: the first range holding a code maps it.
    std::span<const CmapCidRange> ranges() const noexcept { return ranges_; }
    std::span<const CmapCidChar> notdef_chars() const noexcept { return notdef_chars_; }
    std::span<const CmapNotDefRange> notdef_ranges() const noexcept { return notdef_ranges_; }

    // Adds the entries of a base CMap beneath this one's: its own chars win, the base's ranges
    // come after its own, and code spaces are merged.
    void inherit(const ParsedCmap& base);

    // The code at the start of `bytes`: the first code space, in list order, whose byte count
    // the bytes can fill and whose range holds their value. None when no code space takes them.
    std::optional<CmapCode> leading_code(std::string_view bytes) const noexcept;
    // The CID of a code: cidchar, then the first cidrange, then notdefchar, then the first
    // notdefrange that holds it.
    std::optional<std::uint16_t> cid(CmapCode code) const noexcept;

    // The shown bytes split into codes (views of `bytes`); none when some position takes no code.
    std::optional<std::vector<std::string_view>> codes(std::string_view bytes) const;
    // One CID per code; none when some position takes no code or some code has no CID.
    std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;

    // A CMap of entries as read: chars in text order (a later entry for a code replaces an
    // earlier one); code spaces are put in byte-count order.
    static ParsedCmap assemble(std::vector<CmapCodeSpace> code_spaces, std::vector<CmapCidChar> chars,
                               std::vector<CmapCidRange> ranges, std::vector<CmapCidChar> notdef_chars,
                               std::vector<CmapNotDefRange> notdef_ranges);

    // The lookup index: ranges reduced to disjoint stretches of codes, each naming the range
    // that maps it.
    struct Piece {
        std::uint64_t first;  // byte count << 32 | code value
        std::uint64_t last;
        std::uint32_t range;
    };

private:
    void build_index();
    static const Piece* find_piece(std::span<const Piece> pieces, CmapCode code) noexcept;

    std::vector<CmapCodeSpace> code_spaces_;
    std::vector<CmapCidChar> chars_;
    std::vector<CmapCidRange> ranges_;
    std::vector<CmapCidChar> notdef_chars_;
    std::vector<CmapNotDefRange> notdef_ranges_;
    std::vector<Piece> range_pieces_;
    std::vector<Piece> notdef_pieces_;
};

// The CMap's own entries, without its base; none when it holds no readable entry. Declared
// entry counts are capped by the tokens present.
std::optional<ParsedCmap> parse_cmap(std::string_view text);
// What Identity-H and Identity-V stand for: two-byte codes whose value is the CID.
ParsedCmap identity_parsed_cmap();

// A usecmap chain follows at most this many bases below the top CMap.
inline constexpr std::size_t MAX_CMAP_BASE_DEPTH = 16;

// The name that the first "/Name usecmap" of the text gives, without its slash.
std::optional<std::string_view> cmap_usecmap_name(std::string_view text);
// The CMap with everything it inherits through usecmap. Only carried CMaps (and Identity)
// can be bases; a name met again up the chain makes the CMap none, and the chain stops
// MAX_CMAP_BASE_DEPTH levels down.
std::optional<ParsedCmap> parse_cmap_with_predefined_bases(std::string_view text);

// How the shown bytes of one composite font are decoded. Shared read-only once built.
class CmapDecoder {
public:
    enum class Kind { IdentityBytes, Parsed, Unavailable };

    static CmapDecoder identity_bytes() { return CmapDecoder(Kind::IdentityBytes); }
    static CmapDecoder parsed(ParsedCmap cmap);
    static CmapDecoder unavailable() { return CmapDecoder(Kind::Unavailable); }

    Kind kind() const noexcept { return kind_; }
    // The CMap of a Parsed decoder, else null.
    const ParsedCmap* parsed_cmap() const noexcept { return kind_ == Kind::Parsed ? &cmap_ : nullptr; }

    // IdentityBytes: consecutive two-byte codes, a final odd byte ignored; fewer than two
    // bytes give none here and no CIDs from decode. Unavailable gives none for both.
    std::optional<std::vector<std::string_view>> codes(std::string_view bytes) const;
    std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;

private:
    explicit CmapDecoder(Kind kind) : kind_(kind) {}

    Kind kind_;
    ParsedCmap cmap_;
};

// The decoder of a CMap named by a composite font's /Encoding.
CmapDecoder cmap_decoder_for_name(std::string_view name);
// The decoder of an embedded CMap's (decoded) text.
CmapDecoder cmap_decoder_for_text(std::string_view text);

// "/Identity-H usecmap" or "/Identity-V usecmap" somewhere in the tokens.
bool cmap_uses_identity_base(std::string_view text) noexcept;
// Some cidchar, cidrange, notdefchar or notdefrange block is opened.
bool cmap_has_explicit_mappings(std::string_view text) noexcept;

// A character collection as a CMap or a CIDFont declares it.
struct CidSystemInfo {
    std::string registry;
    std::string ordering;
    std::optional<std::int64_t> supplement;

    friend bool operator==(const CidSystemInfo&, const CidSystemInfo&) = default;
};

// The largest CID the cid and notdef blocks name, values above 65,535 included.
std::optional<std::uint32_t> cmap_maximal_cid(std::string_view text);
// The number after the first /WMode.
std::optional<std::int64_t> cmap_content_wmode(std::string_view text);
// /Registry and /Ordering (literal strings, taken as written) and /Supplement; none unless all
// three are found.
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view text);
// The name after the first /CMapName, without its slash.
std::optional<std::string_view> cmap_content_name(std::string_view text);

// One of the 61 predefined CJK CMap names (Identity-H and Identity-V included) that PDF/A-2
// and PDF/A-3 permit; exact bytes.
bool is_pdfa_2_3_predefined_cmap(std::string_view name) noexcept;

}  // namespace karvel
