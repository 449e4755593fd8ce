// The sfnt container (TrueType and OpenType): table directory, cmap subtables
// and the horizontal metrics. Every view points into the caller's buffer,
// which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "karvel/platform/fonts/font_table_error.hpp"
#include "karvel/platform/result.hpp"

namespace karvel::font_tables {

constexpr std::uint32_t sfnt_tag(const char (&name)[5]) noexcept {
    return (std::uint32_t{static_cast<unsigned char>(name[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(name[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(name[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(name[3])};
}

class SfntFont {
public:
    // Accepts data of at least 12 bytes whose version is 0x00010000, "true"
    // or "OTTO" and whose table directory fits in the data.
    static Result<SfntFont, FontTableError> parse(std::string_view data) noexcept;

    std::uint32_t version() const noexcept { return version_; }
    std::uint16_t table_count() const noexcept { return table_count_; }
    // The bytes of the first table with the tag; none when there is no such
    // table or its record points outside the data.
    std::optional<std::string_view> table(std::uint32_t tag) const noexcept;
    std::string_view data() const noexcept { return data_; }

private:
    SfntFont(std::string_view data, std::uint32_t version, std::uint16_t count)
        : data_(data), version_(version), table_count_(count) {}
    std::string_view data_;
    std::uint32_t version_;
    std::uint16_t table_count_;
};

struct CmapEncodingRecord {
    std::uint16_t platform_id;
    std::uint16_t encoding_id;
    std::uint32_t offset;  // from the start of the cmap table
};

// One cmap subtable. Its reads are bounded by the end of the cmap table, not
// by the subtable's own length field, which fonts often get wrong.
class CmapSubtable {
public:
    // None when the offset lies outside the table, the format is unknown, or
    // the format's header and arrays do not fit in the table.
    static std::optional<CmapSubtable> parse(std::string_view cmap, std::uint32_t offset) noexcept;

    std::uint16_t format() const noexcept { return format_; }
    // The glyph of a character code; glyph 0 counts as no glyph.
    std::optional<std::uint16_t> glyph_index(std::uint32_t code) const noexcept;

private:
    CmapSubtable(std::string_view bytes, std::uint16_t format) : bytes_(bytes), format_(format) {}
    std::optional<std::uint16_t> format2(std::uint32_t code) const noexcept;
    std::optional<std::uint16_t> format4(std::uint32_t code) const noexcept;
    std::optional<std::uint16_t> groups(std::uint32_t code, bool constant) const noexcept;
    std::string_view bytes_;  // from the subtable's start to the end of the cmap table
    std::uint16_t format_;
};

class SfntCmapTable {
public:
    // Present when the table is at least 4 bytes long and its encoding records
    // fit, or it declares none.
    static std::optional<SfntCmapTable> parse(std::string_view cmap) noexcept;

    std::uint16_t record_count() const noexcept { return count_; }
    // `index` must be below record_count().
    CmapEncodingRecord record(std::uint16_t index) const noexcept;
    // None for an offset of 0 or one whose subtable cannot be read.
    std::optional<CmapSubtable> subtable(const CmapEncodingRecord& record) const noexcept;
    std::string_view bytes() const noexcept { return bytes_; }

private:
    SfntCmapTable(std::string_view bytes, std::uint16_t count) : bytes_(bytes), count_(count) {}
    std::string_view bytes_;
    std::uint16_t count_;
};

// Glyph count, units per em and advances from maxp, head, loca, hhea and
// hmtx. A table that is missing or too short leaves its value unknown.
class SfntMetrics {
public:
    static SfntMetrics read(const SfntFont& font) noexcept;

    // numGlyphs of maxp; else the entry count of loca less one; else the
    // long metrics plus the trailing left side bearings of hmtx.
    std::optional<std::uint32_t> glyph_count() const noexcept { return glyph_count_; }
    std::optional<std::uint16_t> units_per_em() const noexcept { return units_per_em_; }
    std::optional<std::uint16_t> number_of_h_metrics() const noexcept { return h_metrics_; }
    bool glyph_is_present(std::uint32_t glyph) const noexcept {
        return glyph_count_ && glyph < *glyph_count_;
    }
    // The advance width of a present glyph; glyphs past the long metrics
    // take the last one.
    std::optional<std::uint16_t> hor_advance(std::uint32_t glyph) const noexcept;

private:
    std::optional<std::string_view> hmtx_;
    std::optional<std::uint16_t> h_metrics_;
    std::optional<std::uint32_t> glyph_count_;
    std::optional<std::uint16_t> units_per_em_;
};

}  // namespace karvel::font_tables
