/*
 * Parses PDF-style dates (D:YYYYMMDDHHmmSS with an optional zone) and XMP dates
 * (YYYY-MM-DDThh:mm:ss.s with an optional zone) into ParsedDate. It turns either kind into
 * milliseconds since the Unix epoch, so dates_equivalent can compare the two. PDF dates use the
 * hybrid calendar, Julian before 1582-10-15, and a fixed zone that defaults to UTC. XMP dates use
 * the proleptic Gregorian calendar; when the text gives no zone they use the host offset found
 * through host_local_offset, falling back to local_offset_before. PDF text is checked for Unicode
 * decimal digits over UTF-16 units, while XMP fields accept only ASCII digits, and every step
 * toward an instant is overflow-checked so that overflow yields nullopt.
 */
#include "karvel/xmp/dates.hpp"

#include <limits>
#include <string>

#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

constexpr std::int64_t MILLIS_PER_DAY = 86'400'000;
// Day numbers here are Julian day numbers, and this is the number of 1970-01-01, so subtracting it
// gives days since the Unix epoch.
constexpr std::int64_t UNIX_EPOCH_DAY = 2440588;
// First day number of the Gregorian calendar in the hybrid one (1582-10-15 is 2299161).
constexpr std::int64_t LAST_JULIAN_DAY = 2299160;
// Minutes searched back for an offset when a local reading falls into a gap.
constexpr int GAP_SEARCH_MINUTES = 180;

bool is_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool is_decimal_digit(char16_t unit) {
    // Lone surrogate units are ruled out before the category lookup, so half of a UTF-16 pair is
    // never a digit.
    return !is_surrogate(unit) && unicode_general_category(unit) == GeneralCategory::Nd;
}

// Rounds toward negative infinity, where C++ division truncates. For floor_div(-1, 12), q is 0 and
// the remainder -1 has the opposite sign, so the result is -1; floor_mod(-1, 12) then gives 11.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Overflow-checked signed 64-bit arithmetic that stays failed once it fails.
class Checked {
public:
    explicit Checked(std::int64_t value) : value_(value) {}
    Checked& add(std::int64_t v) {
        // Once ok_ is false the && skips the builtin, so value_ keeps its last good value and
        // result() reports nullopt.
        ok_ = ok_ && !__builtin_add_overflow(value_, v, &value_);
        return *this;
    }
    Checked& sub(std::int64_t v) {
        ok_ = ok_ && !__builtin_sub_overflow(value_, v, &value_);
        return *this;
    }
    Checked& add_product(std::int64_t a, std::int64_t b) {
        std::int64_t product;
        ok_ = ok_ && !__builtin_mul_overflow(a, b, &product);
        // If the product overflows, the add is skipped, and every later call in the chain does
        // nothing.
        return ok_ ? add(product) : *this;
    }
    std::optional<std::int64_t> result() const {
        return ok_ ? std::optional<std::int64_t>(value_) : std::nullopt;
    }

private:
    std::int64_t value_;
    bool ok_ = true;
};

// UTF-16 code units of a text; an invalid UTF-8 sequence counts as U+FFFD.
std::u16string utf16_units(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = decode_utf8(text);
        const char32_t c = step.code_point;
        // Code points above the BMP become a surrogate pair. For U+1F600, subtracting 0x10000
        // leaves 0xF600, so the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
        // Advances by the number of bytes the decoder used for this code point.
        text.remove_prefix(step.length);
    }
    return units;
}

std::optional<std::int64_t> subtract_offset_seconds(std::int64_t local_millis,
                                                    std::int32_t offset_seconds) {
    // The offset is in seconds, so it is scaled to milliseconds before it is subtracted; nullopt
    // on overflow of either step.
    return Checked(local_millis).add_product(-std::int64_t{offset_seconds}, 1000).result();
}

// The instant of a local reading under the host's time zone.
std::optional<std::int64_t> local_instant(const CivilDateTime& civil) {
    // The wall-clock reading is first read as if it were UTC, then shifted by the offset the host
    // reports for it.
    const std::int64_t local = civil.millis_since_epoch();
    const LocalOffsets offsets = host_local_offset(civil);
    if (offsets.count == 1) {
        if (auto instant = subtract_offset_seconds(local, offsets.offsets[0])) return instant;
    } else if (offsets.count == 2) {
        // A repeated hour: the later instant, under the smaller offset.
        const auto earlier = subtract_offset_seconds(local, offsets.offsets[0]);
        const auto later = subtract_offset_seconds(local, offsets.offsets[1]);
        // Both instants must be representable; otherwise the reading falls through to the gap
        // search below.
        if (earlier && later) return later;
    }
    // No offset (a skipped hour), or an overflow above, uses the offset in force shortly before
    // the reading.
    const auto offset = local_offset_before(civil);
    if (!offset) return std::nullopt;
    return subtract_offset_seconds(local, *offset);
}

std::optional<std::int64_t> proleptic_instant(const ParsedDate& date, std::int64_t year,
                                              std::int32_t month) {
    // Starts from the first of the month and adds day - 1 days, so from_ymd only ever sees day 1
    // and the day value reaches the result through add_days.
    const auto first = CivilDate::from_ymd(year, static_cast<unsigned>(month), 1);
    if (!first) return std::nullopt;
    const auto day = first->add_days(std::int64_t{date.day} - 1);
    if (!day) return std::nullopt;
    // Time of day is added as whole seconds, then milliseconds, each step checked.
    const std::int64_t seconds = std::int64_t{date.hour} * 3600 +
                                 std::int64_t{date.minute} * 60 + std::int64_t{date.second};
    const auto civil = CivilDateTime(*day).add_seconds(seconds);
    if (!civil) return std::nullopt;
    const auto exact = civil->add_millis(date.millisecond);
    if (!exact) return std::nullopt;
    // A zone with a minute offset is subtracted directly; a zone without one falls back to the
    // host's local time.
    if (const auto minutes = date.zone.offset_minutes())
        return Checked(exact->millis_since_epoch())
            .add_product(-std::int64_t{*minutes}, 60'000)
            .result();
    return local_instant(*exact);
}

std::optional<std::int64_t> java_instant(const ParsedDate& date, std::int64_t year,
                                         std::int32_t month) {
    // Counts days in the hybrid calendar, unlike proleptic_instant, and a zone without minutes
    // counts as UTC here rather than host time.
    const auto day_number = java_gregorian_day(year, month, date.day);
    if (!day_number) return std::nullopt;
    const std::int32_t offset = date.zone.offset_minutes().value_or(0);
    // Everything sums in one checked chain. For example, 1970-01-01T00:00:00 at +01:00 gives 0 -
    // 60 * 60000 = -3600000.
    return Checked(0)
        .add_product(*day_number - UNIX_EPOCH_DAY, MILLIS_PER_DAY)
        .add_product(date.hour, 3'600'000)
        .add_product(date.minute, 60'000)
        .add_product(date.second, 1000)
        .add(date.millisecond)
        .add_product(-std::int64_t{offset}, 60'000)
        .result();
}

// Cursor over the bytes of an XMP date.
struct XmpCursor {
    std::string_view bytes;
    std::size_t position = 0;

    bool at_end() const { return position >= bytes.size(); }
    // Callers must check at_end first.
    char peek() const { return bytes[position]; }
    bool take(char c) {
        if (at_end() || peek() != c) return false;
        ++position;
        return true;
    }
    // gather_xmp_integer caps the value at maximum, and this raises it to minimum, so a month of
    // 00 reads 1 and 13 reads 12 rather than failing.
    std::optional<std::int32_t> field(std::int32_t minimum, std::int32_t maximum) {
        const auto value = gather_xmp_integer(bytes, position, maximum);
        if (!value) return std::nullopt;
        return *value < minimum ? minimum : *value;
    }
    // A field that must follow `separator`.
    std::optional<std::int32_t> field_after(char separator, std::int32_t minimum,
                                            std::int32_t maximum) {
        // Fails without moving the cursor when the separator is missing.
        if (!take(separator)) return std::nullopt;
        return field(minimum, maximum);
    }
};

bool is_zone_start(char c) { return c == 'Z' || c == '+' || c == '-'; }

// The zone at the cursor, which is not at the end.
std::optional<DateZone> read_xmp_zone(XmpCursor& cursor) {
    if (cursor.take('Z')) return DateZone::fixed(0);
    // Anything but '-' gives a positive sign, and that character is consumed either way.
    const std::int32_t sign = cursor.peek() == '-' ? -1 : 1;
    ++cursor.position;
    const auto hours = cursor.field(0, 23);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    // Minutes are optional only at the end; if anything follows the hours, a ':' and minutes must
    // come next.
    if (!cursor.at_end()) {
        const auto read = cursor.field_after(':', 0, 59);
        if (!read) return std::nullopt;
        minutes = *read;
    }
    // -05:30 gives -1 * (5 * 60 + 30) = -330 minutes.
    return DateZone::fixed(sign * (*hours * 60 + minutes));
}

}  // namespace

std::optional<std::int32_t> java_decimal_digit(char16_t unit) {
    // Any Unicode Nd unit is accepted, not only ASCII digits.
    if (!is_decimal_digit(unit)) return std::nullopt;
    // Digits come in runs of ten from zero; the run's start gives the value.
    char16_t first = unit;
    while (first > 0 && is_decimal_digit(static_cast<char16_t>(first - 1))) --first;
    // Walking back finds the start of the run of Nd units, so the fourth unit of a ten-digit block
    // gives 3; % 10 restarts the count in runs longer than ten.
    return (unit - first) % 10;
}

// Accepts an optional sign and then one or more Unicode decimal digits within the 32-bit range;
// -2147483648 passes because the negative limit is one larger.
std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
    const std::u16string units = utf16_units(text);
    if (units.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (units[0] == u'+' || units[0] == u'-') {
        negative = units[0] == u'-';
        i = 1;
        // A bare sign is rejected, as the empty text was above.
        if (units.size() == 1) return std::nullopt;
    }
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (; i < units.size(); ++i) {
        const auto digit = java_decimal_digit(units[i]);
        if (!digit) return std::nullopt;
        magnitude = magnitude * 10 + *digit;
        // Checking after every digit keeps magnitude below about 2.2e10, well inside 64 bits.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> pdf_digits(std::u16string_view units, std::size_t start,
                                       std::size_t length) {
    // Takes exactly length digits from start; a range past the end or any non-digit gives nullopt,
    // and a length of 0 gives 0.
    if (start > units.size() || length > units.size() - start) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = start; i < start + length; ++i) {
        const auto digit = java_decimal_digit(units[i]);
        if (!digit) return std::nullopt;
        value = value * 10 + *digit;
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t start,
                                              std::int32_t fallback) {
    // A missing pair takes the fallback, but a lone trailing digit still fails because two units
    // are required.
    if (units.size() <= start) return fallback;
    return pdf_digits(units, start, 2);
}

std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units) {
    // Layout: D:YYYYMMDDHHmmSS at 0..15, then O at 16, HH at 17-18, ' at 19, mm at 20-21.
    const std::size_t length = units.size();
    // No zone designator means an offset of 0.
    if (length <= 16) return 0;
    const char16_t designator = units[16];
    if (designator != u'Z' && designator != u'+' && designator != u'-') return std::nullopt;
    if (length == 17) return 0;
    // Length 18 would leave one hour digit and 21 one minute digit. Length 19 is hours alone and
    // 20 is hours plus the apostrophe. For example, D:20200101120000+05'30 has 22 units and gives
    // 330.
    if (length == 18 || length == 21 || length > 22) return std::nullopt;
    const auto hours = pdf_digits(units, 17, 2);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    if (length >= 20) {
        if (units[19] != u'\'') return std::nullopt;
        if (length == 22) {
            const auto read = pdf_digits(units, 20, 2);
            if (!read) return std::nullopt;
            minutes = *read;
        }
    }
    if (designator == u'Z') {
        // Z admits only a zero offset written after it.
        if (*hours != 0 || minutes != 0) return std::nullopt;
        return 0;
    }
    // An impossible zone reads as UTC rather than spoiling the date.
    if (*hours >= 24 || minutes >= 60) return 0;
    const std::int32_t offset = *hours * 60 + minutes;
    return designator == u'-' ? -offset : offset;
}

std::optional<std::int32_t> gather_xmp_integer(std::string_view bytes, std::size_t& position,
                                               std::int32_t maximum) {
    // Consumes every ASCII digit at position, moving position past them only when there is at
    // least one; values above maximum read as maximum.
    std::size_t end = position;
    std::uint32_t value = 0;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(bytes[end] - '0');
        ++end;
    }
    if (end == position) return std::nullopt;
    position = end;
    const auto wrapped = static_cast<std::int32_t>(value);
    if (wrapped < 0) return 0;
    return wrapped > maximum ? maximum : wrapped;
}

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    ParsedDate date;
    // Defaults are a host-local zone, month_index -1 and day 0; they stay when the text stops
    // before those fields.
    date.calendar = CalendarKind::ProlepticGregorian;
    date.zone = DateZone::local();
    date.month_index = -1;
    date.day = 0;
    if (text.empty()) return date;

    XmpCursor cursor{text};
    // A sign is read past but not applied.
    cursor.take('-');
    const auto year = cursor.field(0, 9999);
    if (!year) return std::nullopt;
    date.year = *year;
    // The text may end after any field, leaving the later fields at their defaults; a wrong
    // separator fails.
    if (cursor.at_end()) return date;

    const auto month = cursor.field_after('-', 1, 12);
    if (!month) return std::nullopt;
    date.month_index = *month - 1;
    if (cursor.at_end()) return date;

    const auto day = cursor.field_after('-', 1, 31);
    if (!day) return std::nullopt;
    date.day = *day;
    if (cursor.at_end()) return date;

    const auto hour = cursor.field_after('T', 0, 23);
    if (!hour) return std::nullopt;
    date.hour = *hour;
    if (cursor.at_end()) return date;

    // After the hour and the minute only Z, + or - open a zone.
    bool zone_follows = is_zone_start(cursor.peek());
    if (!zone_follows) {
        const auto minute = cursor.field_after(':', 0, 59);
        if (!minute) return std::nullopt;
        date.minute = *minute;
        if (cursor.at_end()) return date;
        zone_follows = is_zone_start(cursor.peek());
    }
    // Seconds, with an optional fraction; an hour-minute form with no seconds goes straight to the
    // zone.
    if (!zone_follows) {
        const auto second = cursor.field_after(':', 0, 59);
        if (!second) return std::nullopt;
        date.second = *second;
        if (cursor.take('.')) {
            const std::size_t start = cursor.position;
            // The fraction is read with its own cap rather than through field, because its digit
            // count sets its scale.
            const auto fraction = gather_xmp_integer(text, cursor.position, 999'999'999);
            if (!fraction) return std::nullopt;
            // The clamp above comes before the scaling, so long fractions lose value.
            auto nanos = static_cast<std::uint32_t>(*fraction);
            std::size_t digits = cursor.position - start;
            for (; digits > 9; --digits) nanos /= 10;
            // ".5" is one digit, so 5 * 10^8 = 500000000 ns, which is 500 ms. A 12-digit fraction
            // is capped first and then divided by 1000.
            for (; digits < 9; ++digits) nanos *= 10u;
            date.millisecond = static_cast<std::int32_t>(nanos / 1'000'000u);
        }
        if (cursor.at_end()) return date;
    }

    // Reached with a zone character next or other text left; the zone must end the string.
    const auto zone = read_xmp_zone(cursor);
    if (!zone || !cursor.at_end()) return std::nullopt;
    date.zone = *zone;
    return date;
}

std::optional<ParsedDate> ParsedDate::from_pdf(std::string_view text) {
    std::u16string units = utf16_units(text);
    if (units.size() < 2 || units[0] != u'D' || units[1] != u':') return std::nullopt;
    // One trailing apostrophe, as written after the zone minutes, is dropped; two in a row fail.
    if (units.back() == u'\'') {
        if (units.size() >= 2 && units[units.size() - 2] == u'\'') return std::nullopt;
        units.pop_back();
    }
    // Six units is D:YYYY alone, and 22 is the fullest form with zone minutes.
    if (units.size() < 6 || units.size() > 22) return std::nullopt;

    const auto year = pdf_digits(units, 2, 4);
    // A missing month or day defaults to 1, and missing time fields default to 0.
    const auto month = pdf_optional_pair(units, 6, 1);
    const auto day = pdf_optional_pair(units, 8, 1);
    const auto hour = pdf_optional_pair(units, 10, 0);
    const auto minute = pdf_optional_pair(units, 12, 0);
    const auto second = pdf_optional_pair(units, 14, 0);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const auto offset = parse_pdf_offset(units);
    if (!offset) return std::nullopt;

    ParsedDate date;
    date.zone = DateZone::fixed(*offset);
    date.year = *year;
    date.month_index = *month - 1;
    date.day = *day;
    date.hour = *hour;
    date.minute = *minute;
    date.second = *second;
    date.millisecond = 0;
    // Selects the hybrid calendar in instant_millis, unlike XMP's proleptic one.
    date.calendar = CalendarKind::JavaGregorian;
    return date;
}

std::optional<std::int64_t> ParsedDate::instant_millis() const {
    // month_index may lie outside 0..11, and floor division carries whole years: year 2020 with
    // month_index -1 gives year 2019 and month 12.
    const std::int64_t year_carry = floor_div(month_index, 12);
    const std::int64_t normal_year = std::int64_t{year} + year_carry;
    const auto normal_month = static_cast<std::int32_t>(floor_mod(month_index, 12) + 1);
    if (calendar == CalendarKind::JavaGregorian)
        return java_instant(*this, normal_year, normal_month);
    return proleptic_instant(*this, normal_year, normal_month);
}

bool dates_equivalent(std::string_view pdf, std::string_view xmp) {
    const auto pdf_date = ParsedDate::from_pdf(pdf);
    const auto xmp_date = ParsedDate::from_xmp(xmp);
    // The dates match only when both parse, both yield an instant and the milliseconds agree.
    if (!pdf_date || !xmp_date) return false;
    const auto pdf_instant = pdf_date->instant_millis();
    if (!pdf_instant) return false;
    const auto xmp_instant = xmp_date->instant_millis();
    return xmp_instant && *pdf_instant == *xmp_instant;
}

std::optional<std::int32_t> local_offset_before(const CivilDateTime& local) {
    // Steps back one minute at a time, up to GAP_SEARCH_MINUTES, until the host reports an offset.
    // That offset is returned only if every reported offset can be applied to local without
    // overflow; a failed step back or an exhausted search gives nullopt.
    for (int n = 1; n <= GAP_SEARCH_MINUTES; ++n) {
        const auto earlier = local.add_seconds(-60LL * n);
        if (!earlier) return std::nullopt;
        const LocalOffsets offsets = host_local_offset(*earlier);
        if (offsets.count == 0) continue;
        // Of two offsets the smaller one, as for a repeated hour.
        const std::int32_t offset = offsets.offsets[offsets.count - 1];
        bool fits = true;
        for (const std::int32_t candidate : offsets.values())
            fits = fits && subtract_offset_seconds(local.millis_since_epoch(), candidate);
        if (fits) return offset;
    }
    return std::nullopt;
}

// Computes an integer Julian day number, with months counted from March so the leap day comes
// last. For 2000-01-01: a = 1, y = 6799, m = 13 and base = 1 + 306 + 2481635 + 1699 = 2483641;
// then -67 + 16 - 32045 gives 2451545.
std::optional<std::int64_t> gregorian_julian_day(std::int64_t year, std::int32_t month,
                                                 std::int64_t day, bool julian) {
    // Far beyond any calendar the formulas could overflow; no date lives there.
    constexpr std::int64_t BOUND = std::int64_t{1} << 40;
    // Months must already be normalised, but day is linear in the result, so day 0 or 32 counts on
    // from the month.
    if (month < 1 || month > 12 || year < -BOUND || year > BOUND || day < -BOUND || day > BOUND)
        return std::nullopt;
    const std::int64_t a = month <= 2 ? 1 : 0;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a;
    const std::int64_t base = day + floor_div(153 * m - 457, 5) + 365 * y + floor_div(y, 4);
    // The Julian rule leaves out the century corrections.
    if (julian) return base - 32083;
    return base - floor_div(y, 100) + floor_div(y, 400) - 32045;
}

std::optional<std::int64_t> java_gregorian_day(std::int64_t year, std::int32_t month,
                                               std::int64_t day) {
    const auto gregorian = gregorian_julian_day(year, month, day, false);
    if (!gregorian) return std::nullopt;
    // Gregorian from 1582-10-15 on, Julian before it. 1582-10-04 gives 2299150 by the Gregorian
    // formula, so it is recomputed as Julian, giving 2299160, the day just before the switch.
    if (*gregorian > LAST_JULIAN_DAY) return gregorian;
    return gregorian_julian_day(year, month, day, true);
}

}  // namespace karvel
