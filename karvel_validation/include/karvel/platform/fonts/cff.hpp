// The Compact Font Format: INDEX and DICT structures, FDSelect, and a font
// object over one font of a CFF program. Every view points into the caller's
// buffer, which must outlive it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "karvel/platform/fonts/font_table_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::font_tables {

// A number shared by DICT and charstring operands (the integer forms and the
// 16.16 fixed form); none for another first byte or a form cut short.
struct CffNumber {
    double value;
    std::size_t length;
};
std::optional<CffNumber> cff_number(std::string_view bytes) noexcept;

class CffIndex {
public:
    CffIndex() = default;  // an empty INDEX
    // Reads the INDEX at `offset`; none when its count, offset size, offsets
    // or elements do not fit the program or the offsets are not ordered.
    static std::optional<CffIndex> read(std::string_view program, std::size_t offset) noexcept;

    std::size_t count() const noexcept { return count_; }
    // `index` must be below count().
    std::string_view element(std::size_t index) const noexcept;
    std::size_t end() const noexcept { return end_; }

private:
    std::string_view program_;
    std::size_t offsets_at_ = 0;  // the first offset
    std::size_t base_ = 0;        // the byte before the data
    std::size_t count_ = 0;
    std::size_t end_ = 0;
    unsigned offset_size_ = 0;
};

// The operand list of one DICT operator. Lists longer than the format's own
// stack limit keep their first operands and their true count.
struct CffOperands {
    static constexpr std::size_t capacity = 48;
    std::array<double, capacity> values{};
    std::size_t count = 0;

    std::optional<double> first() const noexcept {
        if (count == 0) return std::nullopt;
        return values[0];
    }
    std::optional<double> at(std::size_t index) const noexcept {
        if (index >= count || index >= capacity) return std::nullopt;
        return values[index];
    }
};

// Operator codes: a one-byte operator b is b, the escaped operator 12 b is 1200 + b.
namespace cff_op {
inline constexpr std::uint16_t charset = 15;
inline constexpr std::uint16_t encoding = 16;
inline constexpr std::uint16_t charstrings = 17;
inline constexpr std::uint16_t private_dict = 18;
inline constexpr std::uint16_t subrs = 19;
inline constexpr std::uint16_t default_width_x = 20;
inline constexpr std::uint16_t nominal_width_x = 21;
inline constexpr std::uint16_t charstring_type = 1206;
inline constexpr std::uint16_t font_matrix = 1207;
inline constexpr std::uint16_t ros = 1230;
inline constexpr std::uint16_t fd_array = 1236;
inline constexpr std::uint16_t fd_select = 1237;
}  // namespace cff_op

// A DICT read on demand. Numbers collect as operands until an operator; when an
// operator occurs twice the later list counts. Malformed bytes end the walk,
// so lookups see a partial or empty DICT and never fail.
class CffDict {
public:
    explicit CffDict(std::string_view bytes) noexcept : bytes_(bytes) {}

    std::optional<CffOperands> find(std::uint16_t op) const noexcept;
    // The first operand truncated toward zero (saturating); none when the
    // operator or its operand is missing or the value is negative.
    std::optional<std::uint64_t> offset(std::uint16_t op) const noexcept;
    std::string_view bytes() const noexcept { return bytes_; }

private:
    std::string_view bytes_;
};

// Truncation toward zero, saturating at the limits of a signed 64-bit integer.
std::int64_t cff_saturating_integer(double value) noexcept;

class CffFdSelect {
public:
    // Formats 0 and 3 at `offset`; none for another format or an offset
    // outside the program.
    static std::optional<CffFdSelect> read(std::string_view program, std::size_t offset) noexcept;

    // The font DICT index of a glyph; none when the structure does not cover it.
    std::optional<std::uint8_t> font_dict_index(std::uint32_t glyph) const noexcept;
    std::uint8_t format() const noexcept { return format_; }

private:
    CffFdSelect(std::string_view program, std::size_t offset, std::uint8_t format)
        : program_(program), offset_(offset), format_(format) {}
    std::string_view program_;
    std::size_t offset_;
    std::uint8_t format_;
};

// The bytes of the Private DICT that a Top DICT or font DICT locates with its
// size and offset operands; none when they are missing, negative or outside
// the program.
std::optional<std::string_view> cff_private_dict_bytes(std::string_view program, const CffDict& owner) noexcept;

// The Private DICT of a font or of one font DICT of a CID-keyed font.
struct CffPrivate {
    double default_width = 0;
    double nominal_width = 0;
    std::optional<CffIndex> local_subrs;
};

enum class CffCharsetKind { IsoAdobe, Expert, ExpertSubset, Custom };

class CffFont {
public:
    // Opens one font of the program: the header, the Name, Top DICT, String
    // and Global Subr INDEXes and the CharStrings INDEX must be readable.
    static Result<CffFont, FontTableError> open(std::string_view program,
                                                std::size_t font_index = 0) noexcept;

    std::string_view program() const noexcept { return program_; }
    std::string_view name() const noexcept { return name_; }
    const CffDict& top_dict() const noexcept { return top_; }
    bool is_cid_keyed() const noexcept { return cid_keyed_; }
    std::size_t glyph_count() const noexcept { return charstrings_.count(); }
    std::optional<std::string_view> charstring(std::uint32_t glyph) const noexcept;
    const CffIndex& global_subrs() const noexcept { return global_subrs_; }
    // The six FontMatrix numbers when the Top DICT gives at least six.
    std::optional<std::array<double, 6>> font_matrix() const noexcept;

    // A string by its id: a standard string below 391, else the String INDEX.
    std::optional<std::string_view> string(std::uint16_t sid) const noexcept;

    CffCharsetKind charset_kind() const noexcept { return charset_kind_; }
    // The string id (name-keyed) or CID (CID-keyed) of every glyph, indexed by
    // glyph id; a glyph the charset does not cover has none. Fails when the
    // charset is of an unknown format or runs past the program.
    Result<std::vector<std::optional<std::uint16_t>>, FontTableError> charset_ids() const;
    // The glyph name of a name-keyed font, through the charset. Ranged
    // charsets are walked from the start: for every glyph use charset_ids().
    std::optional<std::string_view> glyph_name(std::uint32_t glyph) const noexcept;
    // The first glyph whose charset entry is `id`.
    std::optional<std::uint16_t> glyph_for_id(std::uint16_t id) const noexcept;

    // The glyph the font's encoding gives each code (name-keyed fonts only):
    // a custom encoding with its supplements, or the predefined Standard
    // encoding through the charset. The predefined Expert encoding is not read.
    Result<std::array<std::optional<std::uint16_t>, 256>, FontTableError> encoding_glyphs() const;

    const std::optional<CffFdSelect>& fd_select() const noexcept { return fd_select_; }
    // Font DICTs of a CID-keyed font; 0 for a name-keyed one.
    std::size_t font_dict_count() const noexcept { return fd_array_ ? fd_array_->count() : 0; }
    // The font DICT index a glyph uses: FDSelect when there is one, else 0.
    std::optional<std::size_t> font_dict_index(std::uint32_t glyph) const noexcept;
    // The Private DICT of the font (index 0 of a name-keyed font) or of a font DICT.
    Result<CffPrivate, FontTableError> private_dict(std::size_t font_dict = 0) const noexcept;

private:
    CffFont(std::string_view program, std::string_view top) : program_(program), top_(top) {}
    std::optional<std::uint16_t> charset_id(std::uint32_t glyph) const noexcept;

    std::string_view program_;
    std::string_view name_;
    CffDict top_;
    CffIndex strings_;
    CffIndex global_subrs_;
    CffIndex charstrings_;
    std::optional<CffIndex> fd_array_;
    std::optional<CffFdSelect> fd_select_;
    CffCharsetKind charset_kind_ = CffCharsetKind::IsoAdobe;
    std::size_t charset_offset_ = 0;
    bool cid_keyed_ = false;
};

// The width that the numbers before a charstring's first operator give: the
// extra first argument of that operator added to the nominal width, else the
// default width. Byte 29 is callgsubr here, not a number. Subroutines are not
// followed; none for a charstring without an operator.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width,
                                           double default_width) noexcept;

// The first byte after the leading numbers of a charstring, when there is one.
std::optional<std::uint8_t> cff_charstring_first_operator(std::string_view charstring) noexcept;

// The 391 standard strings, by string id.
std::optional<std::string_view> cff_standard_string(std::uint16_t sid) noexcept;
// The string ids of the predefined Expert (or Expert Subset) charset, by glyph id.
std::span<const std::uint16_t> cff_expert_charset(bool subset) noexcept;
// The string id that the predefined Standard encoding gives a code, 0 for none.
std::uint16_t cff_standard_encoding_sid(std::uint8_t code) noexcept;

}  // namespace karvel::font_tables
