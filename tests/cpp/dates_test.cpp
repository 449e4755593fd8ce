#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "karvel/xmp/dates.hpp"
#include "time_zone.hpp"

namespace karvel {
namespace {

constexpr std::int64_t NOON_2024_01_01 = 1704110400000;  // 2024-01-01T12:00:00Z
constexpr std::int64_t HOUR = 3600000;

std::optional<std::int64_t> xmp_instant(const char* text) {
    const auto date = ParsedDate::from_xmp(text);
    return date ? date->instant_millis() : std::nullopt;
}

// The host zone matters only for XMP dates without a zone; UTC here.
class DatesTest : public testing::Test {
    test::ScopedTimeZone zone_{"UTC"};
};

TEST_F(DatesTest, EdgeCasesOfInfoAgainstXmp) {
    struct Case {
        const char* pdf;
        const char* xmp;
        bool equivalent;
    };
    const std::vector<Case> cases = {
        // The final apostrophe of the offset is dropped; +01'00' is 60 minutes east.
        {"D:20240101120000+01'00'", "2024-01-01T11:00:00Z", true},
        {"D:20240101120000-05'30'", "2024-01-01T17:30:00Z", true},
        {"D:20240101120000+01'00''", "2024-01-01T11:00:00Z", false},
        {"20240101120000Z", "2024-01-01T12:00:00Z", false},
        // Omitted PDF fields default to January 1, midnight, UTC; XMP ones roll back.
        {"D:2024", "2024-01-01T00:00:00Z", true},
        {"D:2024", "2024", false},
        {"D:20231130", "2024", true},
        {"D:20240301", "2024-03-01T00:00:00Z", true},
        {"D:20240301", "2024-03", false},
        {"D:20240229", "2024-03", true},
        {"D:2024010", "2024-01-01T00:00:00Z", false},
        // PDF fields roll over: month 13, day 0 is the last day of month 12.
        {"D:20241300", "2024-12-31T00:00:00Z", true},
        {"D:20240101240000Z", "2024-01-02T00:00:00Z", true},
        // Julian before the 1582 reform for PDF, proleptic Gregorian for XMP.
        {"D:15000101000000Z", "1500-01-01T00:00:00Z", false},
        {"D:15000101000000Z", "1500-01-10T00:00:00Z", true},
        {"D:15821015000000Z", "1582-10-15T00:00:00Z", true},
        // Out-of-range zones read as UTC; a Z with a non-zero zone is no date.
        {"D:20240101120000+25'00", "2024-01-01T12:00:00Z", true},
        {"D:20240101120000Z01'00", "2024-01-01T12:00:00Z", false},
        {"D:20240101120000Z00'00", "2024-01-01T12:00:00Z", true},
        {"D:20240101120000+01", "2024-01-01T11:00:00Z", true},
        {"D:20240101120000+0", "2024-01-01T12:00:00Z", false},
        // Any decimal digits count in PDF dates (U+0662 U+0660 U+0662 U+0664 is 2024).
        {"D:\u0662\u0660\u0662\u0664", "2024-01-01T00:00:00Z", true},
        // XMP fields clamp: 2024-12-31T23:59:59Z.
        {"D:20241231235959Z", "2024-13-40T25:61:61Z", true},
        {"D:20240101070000Z", "2024-01-01T12:00:00#05:00", true},
        {"D:20240101120000Z", "2024-01-01T12:00:00Z ", false},
        {"D:20240101120000Z", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dates_equivalent(c.pdf, c.xmp), c.equivalent) << c.pdf << " vs " << c.xmp;

    struct XmpCase {
        const char* xmp;
        std::optional<std::int64_t> instant;
    };
    const std::vector<XmpCase> xmp_cases = {
        {"2024-01-01T12:00:00.5Z", NOON_2024_01_01 + 500},
        {"2024-01-01T12:00:00.123456789Z", NOON_2024_01_01 + 123},
        // Ten fraction digits exceed the clamp of 999999999 before scaling: 99 ms.
        {"2024-01-01T12:00:00.1234567891Z", NOON_2024_01_01 + 99},
        {"2024-01-01T12:00:00.Z", std::nullopt},
        {"2024-01-01T12:00#05:00", std::nullopt},
        {"2024-01-01T12#05", std::nullopt},
        {"2024-01-01T12+05", NOON_2024_01_01 - 5 * HOUR},
        {"2024-01-01T12:00-01:30", NOON_2024_01_01 + 90 * 60000},
        {"-2024-01-01T12:00:00Z", NOON_2024_01_01},
        {"2024-01-01T12", NOON_2024_01_01},
        {"2024/01/01", std::nullopt},
    };
    for (const XmpCase& c : xmp_cases) EXPECT_EQ(xmp_instant(c.xmp), c.instant) << c.xmp;

    struct IntegerCase {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const std::vector<IntegerCase> integer_cases = {
        {"1", 1},
        {"+1", 1},
        {"-0", 0},
        {"03", 3},
        {"\u0661", 1},           // ARABIC-INDIC DIGIT ONE
        {"\uFF11", 1},           // FULLWIDTH DIGIT ONE
        {"\u0967\u0966", 10},    // DEVANAGARI ONE ZERO
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"\u00B9", std::nullopt},         // SUPERSCRIPT ONE is not a decimal digit
        {"\U0001D7CF", std::nullopt},     // outside the BMP: two surrogate units
    };
    for (const IntegerCase& c : integer_cases)
        EXPECT_EQ(xmp_integer_value(c.text), c.value) << c.text;
}

TEST_F(DatesTest, PdfDatesKeepFieldsAsWritten) {
    const auto date = ParsedDate::from_pdf("D:20241300");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->month_index, 12);
    EXPECT_EQ(date->day, 0);
    EXPECT_EQ(date->zone, DateZone::fixed(0));
    EXPECT_EQ(date->calendar, CalendarKind::JavaGregorian);

    const auto xmp = ParsedDate::from_xmp("2024");
    ASSERT_TRUE(xmp);
    EXPECT_TRUE(xmp->zone.is_local());
    EXPECT_EQ(xmp->month_index, -1);
}

TEST_F(DatesTest, ExtremeFieldsGiveNoInstantInsteadOfOverflowing) {
    ParsedDate date;
    date.calendar = CalendarKind::JavaGregorian;
    date.zone = DateZone::fixed(0);
    date.year = INT32_MAX;
    date.month_index = INT32_MAX;
    date.day = INT32_MAX;
    date.hour = INT32_MAX;
    EXPECT_EQ(date.instant_millis(), std::nullopt);
    date.calendar = CalendarKind::ProlepticGregorian;
    EXPECT_EQ(date.instant_millis(), std::nullopt);
}

struct LocalCase {
    const char* zone;
    const char* xmp;
    const char* pdf;  // the same instant written in UTC
};

TEST(LocalDates, DatesWithoutZoneFollowTheHostZone) {
    const std::vector<LocalCase> cases = {
        {"Europe/Berlin", "2024-07-01T12:00:00", "D:20240701100000Z"},
        {"Europe/Berlin", "2024-01-15T12:00", "D:20240115110000Z"},
        // In the spring gap the offset in force before the gap applies.
        {"Europe/Berlin", "2024-03-31T02:30:00", "D:20240331013000Z"},
        // In the repeated autumn hour the later instant wins.
        {"Europe/Berlin", "2024-10-27T02:30:00", "D:20241027013000Z"},
        {"Europe/Berlin", "2100-07-01T12:00:00", "D:21000701100000Z"},
        {"Asia/Kolkata", "2024-01-01T12:00:00", "D:20240101063000Z"},
        // 2024 means 2023-11-30T00:00 local time.
        {"Asia/Kolkata", "2024", "D:20231129183000Z"},
    };
    for (const LocalCase& c : cases) {
        test::ScopedTimeZone zone(c.zone);
        EXPECT_TRUE(dates_equivalent(c.pdf, c.xmp)) << c.zone << ": " << c.xmp;
    }
    test::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_FALSE(dates_equivalent("D:20241027003000Z", "2024-10-27T02:30:00"));
}

}  // namespace
}  // namespace karvel
