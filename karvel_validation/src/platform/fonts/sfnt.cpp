/*
 * Reads an sfnt font's header and table directory, finds tables by tag, and maps character codes
 * to glyph indices through cmap subtables. `parse` methods check that each fixed header and array
 * fits, which lets later lookups use unchecked reads at positions inside those bounds; reads whose
 * offsets come from the data stay checked. Glyph lookups use binary search over format 4 segments
 * and format 12 and 13 groups. `SfntMetrics::read` gathers hmtx, hhea, head and maxp once, and
 * takes the glyph count from maxp, else loca, else the hmtx size.
 */
#include "karvel/platform/fonts/sfnt.hpp"

#include <algorithm>

#include "platform/fonts/font_bytes.hpp"

namespace karvel::font_tables {

using detail::fits;
using detail::u16;
using detail::u16_at;
using detail::u32;
using detail::u32_at;

Result<SfntFont, FontTableError> SfntFont::parse(std::string_view data) noexcept {
    // 12 bytes of header come before the 16-byte table records.
    if (data.size() < 12) return fail(FontTableError{FontTableErrorKind::Truncated, "sfnt header"});
    const std::uint32_t version = u32_at(data, 0);
    if (version != 0x00010000 && version != sfnt_tag("true") && version != sfnt_tag("OTTO")) {
        return fail(FontTableError{FontTableErrorKind::Malformed, "sfnt version"});
    }
    const std::uint16_t count = u16_at(data, 4);
    // After this check, `table` can read every directory record unchecked.
    if (!fits(data, 12, std::size_t{count} * 16)) {
        return fail(FontTableError{FontTableErrorKind::Truncated, "sfnt table directory"});
    }
    return SfntFont(data, version, count);
}

std::optional<std::string_view> SfntFont::table(std::uint32_t tag) const noexcept {
    // A linear scan that stops at the first matching tag. If that record points outside the font,
    // the result is empty and later duplicates are not tried.
    for (std::size_t i = 0; i < table_count_; ++i) {
        const std::size_t record = 12 + i * 16;
        if (u32_at(data_, record) != tag) continue;
        const std::uint32_t offset = u32_at(data_, record + 8);
        const std::uint32_t length = u32_at(data_, record + 12);
        if (!fits(data_, offset, length)) return std::nullopt;
        return data_.substr(offset, length);
    }
    return std::nullopt;
}

std::optional<SfntCmapTable> SfntCmapTable::parse(std::string_view cmap) noexcept {
    if (cmap.size() < 4) return std::nullopt;
    const std::uint16_t count = u16_at(cmap, 2);
    // Each encoding record is 8 bytes after the 4-byte header, and this check lets `record` read
    // unchecked.
    if (count != 0 && !fits(cmap, 4, std::size_t{count} * 8)) return std::nullopt;
    return SfntCmapTable(cmap, count);
}

CmapEncodingRecord SfntCmapTable::record(std::uint16_t index) const noexcept {
    const std::size_t at = 4 + std::size_t{index} * 8;
    return {u16_at(bytes_, at), u16_at(bytes_, at + 2), u32_at(bytes_, at + 4)};
}

std::optional<CmapSubtable> SfntCmapTable::subtable(const CmapEncodingRecord& record) const noexcept {
    // An offset of 0 is treated as no subtable.
    if (record.offset == 0) return std::nullopt;
    return CmapSubtable::parse(bytes_, record.offset);
}

std::optional<CmapSubtable> CmapSubtable::parse(std::string_view cmap, std::uint32_t offset) noexcept {
    if (offset >= cmap.size()) return std::nullopt;
    const std::string_view bytes = cmap.substr(offset);
    const auto format = u16(bytes, 0);
    if (!format) return std::nullopt;
    // The fixed part of each format and the size of its arrays.
    std::size_t needed = 0;
    switch (*format) {
        case 0: needed = 6 + 256; break;
        case 2: needed = 6 + 512; break;
        case 4: {
            const auto seg_x2 = u16(bytes, 6);
            // segCountX2 must be a nonzero even number.
            if (!seg_x2 || *seg_x2 == 0 || *seg_x2 % 2 != 0) return std::nullopt;
            // 14 header bytes and four arrays of segCountX2 bytes, plus the 2-byte pad after the
            // end codes. For example, segCountX2 4 needs 32 bytes.
            needed = 16 + std::size_t{*seg_x2} * 4;
            break;
        }
        case 6: {
            const auto count = u16(bytes, 8);
            if (!count) return std::nullopt;
            needed = 10 + std::size_t{*count} * 2;
            break;
        }
        case 10: {
            const auto count = u32(bytes, 16);
            if (!count) return std::nullopt;
            needed = 20 + std::size_t{*count} * 2;
            break;
        }
        case 12:
        case 13: {
            const auto count = u32(bytes, 12);
            if (!count) return std::nullopt;
            needed = 16 + std::size_t{*count} * 12;
            break;
        }
        default: return std::nullopt;
    }
    if (bytes.size() < needed) return std::nullopt;
    return CmapSubtable(bytes, *format);
}

namespace {

std::optional<std::uint16_t> glyph(std::uint32_t value) noexcept {
    // 0 is the missing glyph, and values past 16 bits cannot be returned, so both give no glyph.
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::uint16_t> CmapSubtable::glyph_index(std::uint32_t code) const noexcept {
    switch (format_) {
        case 0:
            if (code > 255) return std::nullopt;
            return glyph(std::uint32_t{detail::byte_at(bytes_, 6 + code)});
        case 2: return format2(code);
        case 4: return format4(code);
        case 6: {
            const std::uint32_t first = u16_at(bytes_, 6);
            const std::uint32_t count = u16_at(bytes_, 8);
            // `code - first` is computed only after `code >= first`, so the unsigned subtraction
            // cannot wrap.
            if (code < first || code - first >= count) return std::nullopt;
            return glyph(std::uint32_t{u16_at(bytes_, 10 + (code - first) * 2)});
        }
        case 10: {
            const std::uint32_t first = u32_at(bytes_, 12);
            const std::uint32_t count = u32_at(bytes_, 16);
            if (code < first || code - first >= count) return std::nullopt;
            return glyph(std::uint32_t{u16_at(bytes_, 20 + std::size_t{code - first} * 2)});
        }
        case 12: return groups(code, false);
        case 13: return groups(code, true);
        default: return std::nullopt;
    }
}

std::optional<std::uint16_t> CmapSubtable::format2(std::uint32_t code) const noexcept {
    if (code > 0xFFFF) return std::nullopt;
    std::uint32_t key = 0;
    std::uint32_t low = code;
    // One-byte codes use subheader 0. Two-byte codes use their high byte to pick a subHeaderKeys
    // entry, which holds a byte offset, so dividing by 8 gives the subheader number. For example,
    // 0x8141 reads the key at 6 + 0x81 * 2 and keeps low byte 0x41.
    if (code > 255) {
        key = u16_at(bytes_, 6 + (code >> 8) * 2) / 8;
        low = code & 0xFF;
    }
    // Subheaders start after the 6-byte header and the 512-byte key array, and are read with
    // checks because `parse` does not cover them.
    const std::size_t header = 518 + std::size_t{key} * 8;
    const auto first = u16(bytes_, header);
    const auto count = u16(bytes_, header + 2);
    const auto delta = u16(bytes_, header + 4);
    const auto range = u16(bytes_, header + 6);
    if (!first || !count || !delta || !range) return std::nullopt;
    if (low < *first || std::uint32_t{*first} + *count > 0xFFFF || low >= std::uint32_t{*first} + *count) {
        return std::nullopt;
    }
    // The range offset counts from its own field at header + 6.
    const auto raw = u16(bytes_, header + 6 + *range + std::size_t{low - *first} * 2);
    if (!raw || *raw == 0) return std::nullopt;
    // A nonzero entry is shifted by the delta modulo 65536.
    return glyph((std::uint32_t{*raw} + *delta) & 0xFFFF);
}

std::optional<std::uint16_t> CmapSubtable::format4(std::uint32_t code) const noexcept {
    if (code > 0xFFFF) return std::nullopt;
    const std::size_t segments = u16_at(bytes_, 6) / 2;
    const std::size_t ends = 14;
    const std::size_t starts = ends + segments * 2 + 2;
    const std::size_t deltas = starts + segments * 2;
    const std::size_t ranges = deltas + segments * 2;
    // The first segment whose end is not below the code.
    std::size_t lo = 0;
    std::size_t hi = segments;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (u16_at(bytes_, ends + mid * 2) < code) lo = mid + 1;
        else hi = mid;
    }
    if (lo == segments) return std::nullopt;
    const std::uint32_t start = u16_at(bytes_, starts + lo * 2);
    if (code < start) return std::nullopt;
    const std::uint32_t delta = u16_at(bytes_, deltas + lo * 2);
    const std::size_t range_at = ranges + lo * 2;
    const std::uint32_t range = u16_at(bytes_, range_at);
    // With no range offset, the glyph is code plus delta modulo 65536. For example, code 65 with
    // delta 10 gives 75.
    if (range == 0) return glyph((code + delta) & 0xFFFF);
    // A nonzero range offset counts from its own position in the range array to the glyph entry.
    const auto raw = u16(bytes_, range_at + range + std::size_t{code - start} * 2);
    if (!raw || *raw == 0) return std::nullopt;
    return glyph((std::uint32_t{*raw} + delta) & 0xFFFF);
}

std::optional<std::uint16_t> CmapSubtable::groups(std::uint32_t code, bool constant) const noexcept {
    const std::size_t count = u32_at(bytes_, 12);
    std::size_t lo = 0;
    std::size_t hi = count;
    // Groups are searched by binary search on their start and end codes.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t at = 16 + mid * 12;
        const std::uint32_t start = u32_at(bytes_, at);
        const std::uint32_t end = u32_at(bytes_, at + 4);
        if (code < start) {
            hi = mid;
        } else if (code > end) {
            lo = mid + 1;
        } else {
            const std::uint32_t first_glyph = u32_at(bytes_, at + 8);
            // Format 13 maps every code in a group to the same glyph. Format 12 adds the code's
            // offset, so start 100 with first glyph 5 maps 103 to 8.
            if (constant) return glyph(first_glyph);
            const std::uint64_t value = std::uint64_t{first_glyph} + (code - start);
            if (value > 0xFFFF) return std::nullopt;
            return glyph(static_cast<std::uint32_t>(value));
        }
    }
    return std::nullopt;
}

SfntMetrics SfntMetrics::read(const SfntFont& font) noexcept {
    SfntMetrics metrics;
    // Missing tables simply leave their fields unset.
    metrics.hmtx_ = font.table(sfnt_tag("hmtx"));
    if (const auto hhea = font.table(sfnt_tag("hhea")); hhea && hhea->size() > 35) {
        // Both numberOfHMetrics and unitsPerEm ignore zero values.
        if (const std::uint16_t count = u16_at(*hhea, 34); count != 0) metrics.h_metrics_ = count;
    }
    const auto head = font.table(sfnt_tag("head"));
    if (head && head->size() > 19) {
        if (const std::uint16_t units = u16_at(*head, 18); units != 0) metrics.units_per_em_ = units;
    }
    if (const auto maxp = font.table(sfnt_tag("maxp")); maxp && maxp->size() > 5) {
        // The maxp count wins when present, even over loca or hmtx.
        metrics.glyph_count_ = u16_at(*maxp, 4);
        return metrics;
    }
    const auto loca = font.table(sfnt_tag("loca"));
    if (head && head->size() >= 52 && loca) {
        const std::uint16_t format = u16_at(*head, 50);
        // indexToLocFormat 0 means 2-byte entries and 1 means 4-byte entries; other values skip
        // loca.
        const std::size_t entry = format == 0 ? 2 : format == 1 ? 4 : 0;
        if (entry != 0 && loca->size() % entry == 0 && loca->size() >= entry) {
            // loca has one more entry than there are glyphs. For example, 404 bytes in format 0
            // make 202 entries, so 201 glyphs.
            metrics.glyph_count_ = static_cast<std::uint32_t>(loca->size() / entry - 1);
            return metrics;
        }
    }
    if (metrics.h_metrics_ && metrics.hmtx_) {
        // Full 4-byte metrics come first, then 2-byte side bearings for each further glyph. For
        // example, 10 metrics in 60 bytes give 10 + 10 = 20 glyphs.
        const std::size_t longs = std::size_t{*metrics.h_metrics_} * 4;
        const std::size_t size = metrics.hmtx_->size();
        if (size % 2 == 0 && size >= longs) {
            metrics.glyph_count_ = static_cast<std::uint32_t>(*metrics.h_metrics_ + (size - longs) / 2);
        }
    }
    return metrics;
}

std::optional<std::uint16_t> SfntMetrics::hor_advance(std::uint32_t glyph) const noexcept {
    if (!glyph_is_present(glyph) || !h_metrics_ || !hmtx_) return std::nullopt;
    // Glyphs past the last full metric reuse its advance. The checked read covers an hmtx that is
    // shorter than numberOfHMetrics.
    const std::size_t index = std::min<std::size_t>(glyph, *h_metrics_ - 1u);
    return u16(*hmtx_, index * 4);
}

}  // namespace karvel::font_tables
