// Dates of the Info dictionary and of XMP, reduced to instants so the two can
// be compared, and the integer reader for identification values.
//
// PDF dates are read leniently into the hybrid Julian/Gregorian calendar with
// fields that roll over; XMP dates are ISO 8601 texts with clamped fields in
// the proleptic Gregorian calendar. A text that is not a date gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "karvel/platform/civil_date.hpp"

namespace karvel {

// The zone of a date: a fixed offset from UTC in minutes (east positive), or
// the host's local time when the text wrote no zone.
class DateZone {
public:
    static constexpr DateZone fixed(std::int32_t offset_minutes) noexcept {
        return DateZone(offset_minutes);
    }
    static constexpr DateZone local() noexcept { return DateZone(std::nullopt); }

    bool is_local() const noexcept { return !offset_minutes_; }
    // The fixed offset; nothing for local time.
    std::optional<std::int32_t> offset_minutes() const noexcept { return offset_minutes_; }

    friend bool operator==(const DateZone&, const DateZone&) = default;

private:
    explicit constexpr DateZone(std::optional<std::int32_t> offset) noexcept
        : offset_minutes_(offset) {}
    std::optional<std::int32_t> offset_minutes_;
};

enum class CalendarKind : std::uint8_t {
    // Julian before 15 October 1582, Gregorian from then on (PDF dates).
    JavaGregorian,
    // Gregorian rules for every year (XMP dates).
    ProlepticGregorian,
};

struct ParsedDate {
    DateZone zone = DateZone::local();
    std::int32_t year = 0;
    // Month minus one; values outside 0..11 carry into the year.
    std::int32_t month_index = 0;
    // 1-based; 0 and values past the month's end roll over, as do the time fields.
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    CalendarKind calendar = CalendarKind::ProlepticGregorian;

    static std::optional<ParsedDate> from_xmp(std::string_view text);
    // `text` is the Info value as decoded from its PDF string.
    static std::optional<ParsedDate> from_pdf(std::string_view text);

    // Milliseconds since 1970-01-01T00:00:00Z; nothing when the date lies
    // outside the calendar or the arithmetic overflows. A local date reads
    // the host's time zone.
    std::optional<std::int64_t> instant_millis() const;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// True when `pdf` (an Info date) and `xmp` (an XMP date) both parse and denote
// the same instant to the millisecond.
bool dates_equivalent(std::string_view pdf, std::string_view xmp);

// A signed decimal integer whose digits may be any BMP decimal digits; no
// white space, no value beyond the 32-bit range.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);

// The value of a UTF-16 code unit that is a decimal digit (general category
// Nd), whatever its script.
std::optional<std::int32_t> java_decimal_digit(char16_t unit);

// The value of `length` digit units at `start`; nothing if the range runs past
// the end or a unit is not a digit.
std::optional<std::int32_t> pdf_digits(std::u16string_view units, std::size_t start,
                                       std::size_t length);

// A two-digit field of a PDF date at `start`, or `fallback` when the text ends
// before it.
std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t start,
                                              std::int32_t fallback);

// The zone of a whole PDF date (counting from the "D" of "D:") in minutes.
std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units);

// Reads ASCII digits from `position`, moving it past them, and clamps the
// (wrapping 32-bit) value to 0..maximum. Nothing, and no move, without a digit.
std::optional<std::int32_t> gather_xmp_integer(std::string_view bytes, std::size_t& position,
                                               std::int32_t maximum);

// The UTC offset in seconds for a reading in a gap of the host's zone: the
// offset in force at the nearest earlier minute (up to three hours back) that
// the zone shows.
std::optional<std::int32_t> local_offset_before(const CivilDateTime& local);

// Day numbers counted from the start of the Julian period (1970-01-01 is
// 2440588). `java_gregorian_day` switches from the Julian to the Gregorian
// formula after 4 October 1582.
std::optional<std::int64_t> gregorian_julian_day(std::int64_t year, std::int32_t month,
                                                 std::int64_t day, bool julian);
std::optional<std::int64_t> java_gregorian_day(std::int64_t year, std::int32_t month,
                                               std::int64_t day);

}  // namespace karvel
