/*
 * Parses a CFF font program held as a byte view, starting with the header and the Name, Top DICT,
 * String and Global Subr INDEXes, which sit back to back. The Top DICT's operators then locate the
 * CharStrings, charset, encoding, FDArray, FDSelect and Private DICTs. CffIndex checks its offset
 * table once in read, so element can slice without further checks. CffDict rescans its bytes on
 * every find and keeps the operands of the last matching operator. CffFont::open must succeed
 * before any glyph lookup, and failures come back either as a FontTableError through Result or as
 * an empty optional.
 */
#include "karvel/platform/fonts/cff.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/fonts/font_bytes.hpp"

namespace karvel::font_tables {

using detail::byte_at;
using detail::fits;
using detail::offset_of_size;
using detail::u16;
using detail::u16_at;
using detail::u8;

namespace {

// Builders for the two error kinds most failures here report; the text names the structure that
// could not be read.
FontTableError truncated(std::string_view what) { return {FontTableErrorKind::Truncated, what}; }
FontTableError malformed(std::string_view what) { return {FontTableErrorKind::Malformed, what}; }

// Converts the unsigned value read by u32_at to int32_t, so values above INT32_MAX come out
// negative, e.g. 0xFFFFFFFF gives -1.
std::int32_t signed32(std::string_view bytes, std::size_t at) {
    return static_cast<std::int32_t>(detail::u32_at(bytes, at));
}

// A real operand: nibbles after byte 30 up to the end nibble. None when the
// end nibble never comes.
std::optional<CffNumber> cff_real(std::string_view bytes) {
    // A text longer than 64 characters is not truncated but flagged, and the parsed value then
    // stays 0.
    char text[64];
    std::size_t used = 0;
    bool overflow = false;
    const auto put = [&](char c) {
        if (used < sizeof text) text[used++] = c;
        else overflow = true;
    };
    // Starts at 1 because byte 0 is the prefix 30. Each byte holds two nibbles, high first; e.g.
    // 1E E2 A2 5F yields "-2.25" with length 4. Nibble 0xD appends nothing.
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        const std::uint8_t pair = byte_at(bytes, at);
        for (const unsigned nibble : {unsigned{pair} >> 4, unsigned{pair} & 0xFu}) {
            if (nibble <= 9) put(static_cast<char>('0' + nibble));
            else if (nibble == 0xA) put('.');
            else if (nibble == 0xB) put('E');
            else if (nibble == 0xC) put('E'), put('-');
            else if (nibble == 0xE) put('-');
            else if (nibble == 0xF) {
                double value = 0;
                // from_chars leaves value unchanged when the text does not parse, so malformed
                // digits also give 0. The length counts every byte through the one holding the end
                // nibble.
                if (!overflow) std::from_chars(text, text + used, value);
                return CffNumber{value, at + 1};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Decodes the integer operand forms shared by DICTs and charstrings and returns the value with its
// byte length. Byte 30 (real), operator bytes and forms cut short by the end of bytes all give
// none.
std::optional<CffNumber> cff_number(std::string_view bytes) noexcept {
    if (bytes.empty()) return std::nullopt;
    const std::uint8_t b0 = byte_at(bytes, 0);
    // Single-byte form: 32..246 maps to -107..107, e.g. 139 is 0.
    if (b0 >= 32 && b0 <= 246) return CffNumber{double(int(b0) - 139), 1};
    if (b0 >= 247 && b0 <= 254) {
        if (bytes.size() < 2) return std::nullopt;
        const int b1 = byte_at(bytes, 1);
        // Two-byte forms: 247..250 give +108..1131 and 251..254 give -108..-1131. For example,
        // 247,0 is 108 and 254,255 is -(3*256)-255-108 = -1131.
        const int value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        return CffNumber{double(value), 2};
    }
    if (b0 == 28) {
        if (bytes.size() < 3) return std::nullopt;
        return CffNumber{double(static_cast<std::int16_t>(u16_at(bytes, 1))), 3};
    }
    // 29 is a 32-bit integer and 255 is a 16.16 fixed value, so 255 followed by 0x00018000 gives
    // 1.5.
    if (b0 == 29 || b0 == 255) {
        if (bytes.size() < 5) return std::nullopt;
        const std::int32_t value = signed32(bytes, 1);
        return CffNumber{b0 == 29 ? double(value) : value / 65536.0, 5};
    }
    return std::nullopt;
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN gives 0. The max literal rounds to
// 2^63 as a double, so the >= test catches every value too large for int64_t.
std::int64_t cff_saturating_integer(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// An INDEX is a count, an offset size, then count+1 offsets that are 1-based from the byte before
// the data; hence base is the last offset-table byte. Example at offset 0: count 2, size 1,
// offsets 1,4,6 give offsets_at 3, base 5, element 0 at bytes 6..8, and end 11.
std::optional<CffIndex> CffIndex::read(std::string_view program, std::size_t offset) noexcept {
    const auto count = u16(program, offset);
    if (!count) return std::nullopt;
    CffIndex index;
    index.program_ = program;
    // An empty INDEX is just its two count bytes, with no offset size or table.
    if (*count == 0) {
        index.end_ = offset + 2;
        return index;
    }
    const auto size = u8(program, offset + 2);
    if (!size || *size < 1 || *size > 4) return std::nullopt;
    const std::size_t offsets_at = offset + 3;
    const std::size_t table = (std::size_t{*count} + 1) * *size;
    if (!fits(program, offsets_at, table)) return std::nullopt;
    const std::size_t base = offsets_at + table - 1;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i <= *count; ++i) {
        const std::uint32_t value = *offset_of_size(program, offsets_at + i * *size, *size);
        // Requiring offsets that are at least 1 and never decrease, with the last one checked at
        // 249, is what lets element skip its own checks.
        if (value < 1 || value < previous) return std::nullopt;
        previous = value;
    }
    if (!fits(program, base, previous)) return std::nullopt;
    index.offsets_at_ = offsets_at;
    index.base_ = base;
    index.count_ = *count;
    index.end_ = base + previous;
    index.offset_size_ = *size;
    return index;
}

// Precondition: index < count(). read has already validated the offsets, so start <= end and the
// slice lies inside program.
std::string_view CffIndex::element(std::size_t index) const noexcept {
    const std::size_t at = offsets_at_ + index * offset_size_;
    const std::uint32_t start = *offset_of_size(program_, at, offset_size_);
    const std::uint32_t end = *offset_of_size(program_, at + offset_size_, offset_size_);
    return program_.substr(base_ + start, end - start);
}

// Operands accumulate until an operator byte, which consumes them. The result holds the operands
// before the last occurrence of op. Operands past capacity are counted but not stored, so count
// can exceed capacity. Escaped operators 12 x are matched as 1200+x.
std::optional<CffOperands> CffDict::find(std::uint16_t op) const noexcept {
    std::optional<CffOperands> found;
    CffOperands current;
    std::size_t at = 0;
    while (at < bytes_.size()) {
        const std::string_view rest = bytes_.substr(at);
        std::optional<CffNumber> number = cff_number(rest);
        if (!number && byte_at(rest, 0) == 30) {
            number = cff_real(rest);
            if (!number) break;  // a real without its end nibble ends the DICT
        }
        if (number) {
            if (current.count < CffOperands::capacity) current.values[current.count] = number->value;
            ++current.count;
            at += number->length;
            continue;
        }
        std::uint16_t code = byte_at(rest, 0);
        at += 1;
        if (code == 12) {
            // An escape byte with nothing after it ends the scan.
            if (at >= bytes_.size()) break;
            code = static_cast<std::uint16_t>(1200 + byte_at(bytes_, at));
            at += 1;
        }
        if (code == op) found = current;
        current.count = 0;
    }
    return found;
}

// Takes the first operand as a non-negative integer offset. Fractions truncate, and negative
// values or a missing operand give none.
std::optional<std::uint64_t> CffDict::offset(std::uint16_t op) const noexcept {
    const auto operands = find(op);
    if (!operands || operands->count == 0) return std::nullopt;
    const std::int64_t value = cff_saturating_integer(operands->values[0]);
    if (value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// Only formats 0 and 3 are accepted. Glyph data is bounds-checked later, per lookup.
std::optional<CffFdSelect> CffFdSelect::read(std::string_view program, std::size_t offset) noexcept {
    const auto format = u8(program, offset);
    if (!format || (*format != 0 && *format != 3)) return std::nullopt;
    return CffFdSelect(program, offset, *format);
}

// Format 0 is one font-DICT byte per glyph. Format 3 is a u16 range count followed by (first glyph
// u16, fd u8) triples, closed by a u16 sentinel. For ranges (0,a),(10,b) with sentinel 20, glyph
// 15 reads start 10 and next 20, giving b.
std::optional<std::uint8_t> CffFdSelect::font_dict_index(std::uint32_t glyph) const noexcept {
    if (format_ == 0) return u8(program_, offset_ + 1 + std::size_t{glyph});
    const auto ranges = u16(program_, offset_ + 1);
    if (!ranges || *ranges == 0) return std::nullopt;
    const auto first = u16(program_, offset_ + 3);
    if (!first || glyph < *first) return std::nullopt;
    for (std::size_t j = 0; j < *ranges; ++j) {
        const std::size_t at = offset_ + 3 + j * 3;
        const auto start = u16(program_, at);
        const auto fd = u8(program_, at + 2);
        // For the last range, next is the sentinel that bounds it.
        const auto next = u16(program_, at + 3);
        if (!start || !fd || !next) return std::nullopt;
        if (*start <= glyph && glyph < *next) return *fd;
    }
    return std::nullopt;
}

// The font dictionary is chosen by font_index. A Name INDEX shorter than the Top DICT INDEX just
// leaves the name empty. FDArray and FDSelect that fail to read are left empty rather than failing
// open.
Result<CffFont, FontTableError> CffFont::open(std::string_view program, std::size_t font_index) noexcept {
    if (program.size() < 4) return fail(truncated("CFF header"));
    if (byte_at(program, 0) != 1) {
        return fail(FontTableError{FontTableErrorKind::Unsupported, "CFF major version"});
    }
    const std::size_t header_size = byte_at(program, 2);
    if (header_size < 4) return fail(malformed("CFF header size"));
    const auto names = CffIndex::read(program, header_size);
    if (!names) return fail(malformed("CFF Name INDEX"));
    const auto tops = CffIndex::read(program, names->end());
    if (!tops) return fail(malformed("CFF Top DICT INDEX"));
    if (font_index >= tops->count()) return fail(malformed("CFF font index"));
    const auto strings = CffIndex::read(program, tops->end());
    if (!strings) return fail(malformed("CFF String INDEX"));
    const auto globals = CffIndex::read(program, strings->end());
    if (!globals) return fail(malformed("CFF Global Subr INDEX"));

    CffFont font(program, tops->element(font_index));
    if (font_index < names->count()) font.name_ = names->element(font_index);
    font.strings_ = *strings;
    font.global_subrs_ = *globals;
    // An absent CharstringType operand is accepted; only an explicit value other than 2 is
    // refused.
    if (const auto type = font.top_.find(cff_op::charstring_type); type && type->first() &&
                                                                      *type->first() != 2) {
        return fail(FontTableError{FontTableErrorKind::Unsupported, "CFF charstring type"});
    }
    const auto charstrings_at = font.top_.offset(cff_op::charstrings);
    if (!charstrings_at) return fail(malformed("CFF CharStrings offset"));
    const auto charstrings = CffIndex::read(program, *charstrings_at);
    if (!charstrings) return fail(malformed("CFF CharStrings INDEX"));
    font.charstrings_ = *charstrings;
    // The presence of ROS alone marks the font CID-keyed.
    font.cid_keyed_ = font.top_.find(cff_op::ros).has_value();

    const std::uint64_t charset = font.top_.offset(cff_op::charset).value_or(0);
    // Charset values 0, 1 and 2 name predefined charsets. Any other value is a custom offset,
    // clamped so a value past the end makes the later charset read fail as truncated.
    font.charset_offset_ = static_cast<std::size_t>(std::min<std::uint64_t>(charset, program.size()));
    font.charset_kind_ = charset == 0   ? CffCharsetKind::IsoAdobe
                         : charset == 1 ? CffCharsetKind::Expert
                         : charset == 2 ? CffCharsetKind::ExpertSubset
                                        : CffCharsetKind::Custom;
    if (font.cid_keyed_) {
        if (const auto at = font.top_.offset(cff_op::fd_array)) {
            font.fd_array_ = CffIndex::read(program, *at);
        }
    }
    if (const auto at = font.top_.offset(cff_op::fd_select)) {
        font.fd_select_ = CffFdSelect::read(program, *at);
    }
    return font;
}

std::optional<std::string_view> CffFont::charstring(std::uint32_t glyph) const noexcept {
    if (glyph >= charstrings_.count()) return std::nullopt;
    return charstrings_.element(glyph);
}

// Needs at least six FontMatrix operands and ignores any beyond the sixth.
std::optional<std::array<double, 6>> CffFont::font_matrix() const noexcept {
    const auto operands = top_.find(cff_op::font_matrix);
    if (!operands || operands->count < 6) return std::nullopt;
    std::array<double, 6> matrix{};
    std::copy_n(operands->values.begin(), 6, matrix.begin());
    return matrix;
}

// SIDs below 391 are standard strings. Higher SIDs index the String INDEX, so SID 391 is element
// 0.
std::optional<std::string_view> CffFont::string(std::uint16_t sid) const noexcept {
    if (sid < 391) return cff_standard_string(sid);
    const std::size_t index = sid - 391u;
    if (index >= strings_.count()) return std::nullopt;
    return strings_.element(index);
}

namespace {

// Walks a custom charset, calling `visit(glyph, id)` for each covered glyph in
// order until it returns false. Fails when the data runs past the program.
template <class Visit>
Result<void, FontTableError> walk_charset(std::string_view program, std::size_t offset,
                                          std::size_t glyphs, Visit&& visit) {
    // The format byte must be readable even for zero glyphs. Glyph 0 is always given id 0 without
    // reading data, which is why format 0 entries start at glyph 1. A visit returning false ends
    // the walk successfully.
    const auto format = u8(program, offset);
    if (!format) return fail(truncated("CFF charset"));
    if (glyphs == 0) return {};
    if (!visit(0, 0)) return {};
    std::size_t glyph = 1;
    if (*format == 0) {
        for (; glyph < glyphs; ++glyph) {
            const auto id = u16(program, offset + 1 + (glyph - 1) * 2);
            if (!id) return fail(truncated("CFF charset"));
            if (!visit(glyph, *id)) return {};
        }
        return {};
    }
    if (*format != 1 && *format != 2) return fail(malformed("CFF charset format"));
    // A range is (first id u16, count-left u8) in format 1 or (u16, u16) in format 2, and covers
    // left+1 glyphs. For example, first 100 with left 2 gives glyphs 1..3 the ids 100..102.
    const std::size_t range_size = *format == 1 ? 3 : 4;
    std::size_t at = offset + 1;
    while (glyph < glyphs) {
        const auto first = u16(program, at);
        const auto left = *format == 1 ? std::optional<std::uint16_t>(u8(program, at + 2))
                                       : u16(program, at + 2);
        if (!first || !left) return fail(truncated("CFF charset"));
        at += range_size;
        // A range that runs past the requested glyph count stops early; the ids left over are not
        // visited.
        for (std::uint32_t k = 0; k <= *left && glyph < glyphs; ++k, ++glyph) {
            const std::uint32_t id = std::uint32_t{*first} + k;
            if (id > 0xFFFF) return fail(malformed("CFF charset range"));
            if (!visit(glyph, static_cast<std::uint16_t>(id))) return {};
        }
    }
    return {};
}

// Under the ISO Adobe charset, glyph g has id g only below this count; later glyphs get no id.
constexpr std::size_t iso_adobe_count = 229;

}  // namespace

// Returns one entry per glyph, left empty where the charset gives that glyph no id. A custom
// charset that fails to read fails the whole call.
Result<std::vector<std::optional<std::uint16_t>>, FontTableError> CffFont::charset_ids() const {
    std::vector<std::optional<std::uint16_t>> ids(glyph_count());
    switch (charset_kind_) {
        case CffCharsetKind::IsoAdobe:
            for (std::size_t g = 0; g < ids.size() && g < iso_adobe_count; ++g) {
                ids[g] = static_cast<std::uint16_t>(g);
            }
            return ids;
        case CffCharsetKind::Expert:
        case CffCharsetKind::ExpertSubset: {
            const auto table = cff_expert_charset(charset_kind_ == CffCharsetKind::ExpertSubset);
            for (std::size_t g = 0; g < ids.size() && g < table.size(); ++g) ids[g] = table[g];
            return ids;
        }
        case CffCharsetKind::Custom: break;
    }
    KARVEL_TRY(walk_charset(program_, charset_offset_, ids.size(), [&](std::size_t g, std::uint16_t id) {
        ids[g] = id;
        return true;
    }));
    return ids;
}

// For a custom charset, walks only glyphs 0..glyph and stops at the target. Any walk error gives
// none.
std::optional<std::uint16_t> CffFont::charset_id(std::uint32_t glyph) const noexcept {
    if (glyph >= glyph_count()) return std::nullopt;
    if (charset_kind_ == CffCharsetKind::IsoAdobe) {
        if (glyph >= iso_adobe_count) return std::nullopt;
        return static_cast<std::uint16_t>(glyph);
    }
    if (charset_kind_ != CffCharsetKind::Custom) {
        const auto table = cff_expert_charset(charset_kind_ == CffCharsetKind::ExpertSubset);
        if (glyph >= table.size()) return std::nullopt;
        return table[glyph];
    }
    std::optional<std::uint16_t> found;
    const auto walked = walk_charset(program_, charset_offset_, std::size_t{glyph} + 1,
                                     [&](std::size_t g, std::uint16_t id) {
                                         if (g == glyph) found = id;
                                         return g < glyph;
                                     });
    if (!walked) return std::nullopt;
    return found;
}

std::optional<std::string_view> CffFont::glyph_name(std::uint32_t glyph) const noexcept {
    // CID-keyed charsets hold CIDs rather than SIDs, so there are no names to look up.
    if (cid_keyed_) return std::nullopt;
    const auto sid = charset_id(glyph);
    if (!sid) return std::nullopt;
    return string(*sid);
}

// Reverse charset lookup, where the lowest glyph carrying id wins. For a custom charset, the walk
// stops once a match is found.
std::optional<std::uint16_t> CffFont::glyph_for_id(std::uint16_t id) const noexcept {
    if (charset_kind_ == CffCharsetKind::IsoAdobe) {
        if (id >= iso_adobe_count || id >= glyph_count()) return std::nullopt;
        return id;
    }
    if (charset_kind_ != CffCharsetKind::Custom) {
        const auto table = cff_expert_charset(charset_kind_ == CffCharsetKind::ExpertSubset);
        const std::size_t count = std::min(table.size(), glyph_count());
        const auto it = std::find(table.begin(), table.begin() + count, id);
        if (it == table.begin() + count) return std::nullopt;
        return static_cast<std::uint16_t>(it - table.begin());
    }
    std::optional<std::uint16_t> found;
    const auto walked = walk_charset(program_, charset_offset_, glyph_count(),
                                     [&](std::size_t g, std::uint16_t value) {
                                         if (value == id) found = static_cast<std::uint16_t>(g);
                                         return !found;
                                     });
    // A walk error after a match still returns the match; only an error before any match gives
    // none.
    if (!walked && !found) return std::nullopt;
    return found;
}

// Maps each of the 256 codes to a glyph, or to none. CID-keyed fonts get an all-empty table.
Result<std::array<std::optional<std::uint16_t>, 256>, FontTableError> CffFont::encoding_glyphs() const {
    std::array<std::optional<std::uint16_t>, 256> glyphs{};
    if (cid_keyed_) return glyphs;
    KARVEL_TRY_ASSIGN(const auto ids, charset_ids());
    // String id to glyph, the lowest glyph winning, for the lookups below.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> by_id;
    by_id.reserve(ids.size());
    for (std::size_t g = 0; g < ids.size(); ++g) {
        if (ids[g]) by_id.emplace_back(*ids[g], static_cast<std::uint16_t>(g));
    }
    // A stable sort keeps glyph order among equal SIDs, so lower_bound finds the lowest glyph. SID
    // 0 is never mapped.
    std::stable_sort(by_id.begin(), by_id.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto glyph_of = [&](std::uint16_t sid) -> std::optional<std::uint16_t> {
        if (sid == 0) return std::nullopt;
        const auto it = std::lower_bound(by_id.begin(), by_id.end(), sid,
                                         [](const auto& entry, std::uint16_t key) { return entry.first < key; });
        if (it == by_id.end() || it->first != sid) return std::nullopt;
        return it->second;
    };

    const std::uint64_t offset = top_.offset(cff_op::encoding).value_or(0);
    // Offset 0 selects the standard encoding, resolved through its SIDs. Offset 1 (expert) is
    // refused, and any other value is the offset of a custom encoding.
    if (offset == 0) {
        for (unsigned code = 0; code < 256; ++code) {
            glyphs[code] = glyph_of(cff_standard_encoding_sid(static_cast<std::uint8_t>(code)));
        }
        return glyphs;
    }
    if (offset == 1) return fail(FontTableError{FontTableErrorKind::Unsupported, "CFF expert encoding"});
    if (offset >= program_.size()) return fail(truncated("CFF encoding"));
    const std::uint8_t format = byte_at(program_, offset);
    std::size_t at = offset + 1;
    const auto count = u8(program_, at);
    if (!count) return fail(truncated("CFF encoding"));
    at += 1;
    const std::size_t limit = glyph_count();
    // The low 7 bits give the format, and the high bit flags the supplements read at 565. In
    // format 0, code byte i belongs to glyph i+1.
    if ((format & 0x7F) == 0) {
        if (!fits(program_, at, *count)) return fail(truncated("CFF encoding"));
        for (std::size_t i = 0; i < *count; ++i) {
            if (i + 1 < limit) glyphs[byte_at(program_, at + i)] = static_cast<std::uint16_t>(i + 1);
        }
        at += *count;
    } else if ((format & 0x7F) == 1) {
        if (!fits(program_, at, std::size_t{*count} * 2)) return fail(truncated("CFF encoding"));
        std::size_t glyph = 1;
        for (std::size_t r = 0; r < *count; ++r) {
            const unsigned first = byte_at(program_, at + r * 2);
            const unsigned left = byte_at(program_, at + r * 2 + 1);
            // In format 1, each range gives codes first..first+left to consecutive glyphs. For
            // example, 65,2 maps codes 65..67 to glyphs 1..3. Codes past 255 end the range, and
            // the glyph counter does not advance for them.
            for (unsigned k = 0; k <= left && first + k < 256; ++k, ++glyph) {
                if (glyph < limit) glyphs[first + k] = static_cast<std::uint16_t>(glyph);
            }
        }
        at += std::size_t{*count} * 2;
    } else {
        return fail(malformed("CFF encoding format"));
    }
    if (format & 0x80) {
        const auto supplements = u8(program_, at);
        if (!supplements || !fits(program_, at + 1, std::size_t{*supplements} * 3)) {
            return fail(truncated("CFF encoding supplements"));
        }
        // Each supplement is a code byte followed by a u16 SID. It overrides any earlier mapping
        // of that code, but only when some glyph carries that SID.
        for (std::size_t s = 0; s < *supplements; ++s) {
            const std::size_t entry = at + 1 + s * 3;
            if (const auto glyph = glyph_of(u16_at(program_, entry + 1))) {
                glyphs[byte_at(program_, entry)] = glyph;
            }
        }
    }
    return glyphs;
}

// Without FDSelect, every glyph in range uses font DICT 0. A failed FDSelect lookup gives none.
std::optional<std::size_t> CffFont::font_dict_index(std::uint32_t glyph) const noexcept {
    if (glyph >= glyph_count()) return std::nullopt;
    if (!fd_select_) return 0;
    const auto index = fd_select_->font_dict_index(glyph);
    if (!index) return std::nullopt;
    return *index;
}

// The Private operator's operands are size, then offset. Both must be non-negative and lie within
// program.
std::optional<std::string_view> cff_private_dict_bytes(std::string_view program, const CffDict& owner) noexcept {
    const auto location = owner.find(cff_op::private_dict);
    if (!location || location->count < 2) return std::nullopt;
    const std::int64_t size = cff_saturating_integer(location->values[0]);
    const std::int64_t offset = cff_saturating_integer(location->values[1]);
    if (size < 0 || offset < 0 ||
        !fits(program, static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(size))) {
        return std::nullopt;
    }
    return program.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

// A CID-keyed font takes its Private DICT from the FDArray entry at font_dict; other fonts accept
// only index 0 and use the Top DICT.
Result<CffPrivate, FontTableError> CffFont::private_dict(std::size_t font_dict) const noexcept {
    CffDict owner = top_;
    if (cid_keyed_) {
        if (!fd_array_ || font_dict >= fd_array_->count()) return fail(malformed("CFF FDArray"));
        owner = CffDict(fd_array_->element(font_dict));
    } else if (font_dict != 0) {
        return fail(malformed("CFF font DICT index"));
    }
    const auto bytes = cff_private_dict_bytes(program_, owner);
    if (!bytes) return fail(malformed("CFF Private DICT location"));
    const CffDict dict(*bytes);
    CffPrivate result;
    if (const auto value = dict.find(cff_op::default_width_x)) result.default_width = value->first().value_or(0);
    if (const auto value = dict.find(cff_op::nominal_width_x)) result.nominal_width = value->first().value_or(0);
    // Local subroutines are located from the start of the Private DICT.
    const std::size_t offset = static_cast<std::size_t>(bytes->data() - program_.data());
    // Checking subrs against the bytes remaining after the Private DICT's start keeps offset +
    // subrs within program without overflow. A Subrs INDEX that fails to read leaves local_subrs
    // empty.
    if (const auto subrs = dict.offset(cff_op::subrs); subrs && *subrs <= program_.size() - offset) {
        result.local_subrs = CffIndex::read(program_, offset + *subrs);
    }
    return result;
}

namespace {

// A number in a charstring: the DICT forms less 29, which is an operator there.
std::optional<CffNumber> charstring_number(std::string_view bytes) noexcept {
    // Bytes 28 and 255 stay numbers here; in charstrings, 255 carries a 16.16 fixed value.
    if (!bytes.empty() && byte_at(bytes, 0) == 29) return std::nullopt;
    return cff_number(bytes);
}

}  // namespace

// Skips the leading numbers and returns the first byte that is not one. An escape is returned as
// 12 without its second byte. A charstring made only of numbers gives none.
std::optional<std::uint8_t> cff_charstring_first_operator(std::string_view charstring) noexcept {
    std::size_t at = 0;
    while (at < charstring.size()) {
        const auto number = charstring_number(charstring.substr(at));
        if (!number) return byte_at(charstring, at);
        at += number->length;
    }
    return std::nullopt;
}

// The first operator decides whether one extra leading operand is a width. Operators 22 and 4 take
// one argument, so more than one means a width is present. Any other operator is taken to expect
// an even count, so an odd count means a width.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width,
                                           double default_width) noexcept {
    std::size_t count = 0;
    double first = 0;
    std::size_t at = 0;
    while (at < charstring.size()) {
        const auto number = charstring_number(charstring.substr(at));
        if (!number) break;
        if (count == 0) first = number->value;
        ++count;
        at += number->length;
    }
    if (at >= charstring.size()) return std::nullopt;
    const std::uint8_t op = byte_at(charstring, at);
    // For example, 50 100 hmoveto has 2 operands and gives nominal+50, while 100 hmoveto gives the
    // default. 10 20 30 rmoveto is odd and gives nominal+10.
    const bool extra = (op == 22 || op == 4) ? count > 1 : count % 2 == 1;
    return extra ? nominal_width + first : default_width;
}

}  // namespace karvel::font_tables
