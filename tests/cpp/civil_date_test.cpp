/*
 * Tests calendar dates, date-times and the host time zone offset lookup. The helper `at` builds a
 * date-time by adding whole seconds to midnight of a checked date. The first test covers epoch day
 * counts, proleptic leap years, the bounded year range and overflow on every kind of add. The
 * second test sets each case's zone for one loop iteration and compares the UTC offsets found for
 * a local wall-clock time.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "karvel/platform/civil_date.hpp"
#include "time_zone.hpp"

namespace karvel {
namespace {

// Both optionals are dereferenced unchecked, so callers must pass a valid date and a time that
// stays in range. For example, at(2024, 1, 1, 12, 0) adds 43200 seconds to midnight.
CivilDateTime at(std::int64_t year, unsigned month, unsigned day, int hour, int minute) {
    const CivilDateTime midnight(*CivilDate::from_ymd(year, month, day));
    return *midnight.add_seconds(hour * 3600 + minute * 60);
}

TEST(CivilDate, CalendarAndRange) {
    EXPECT_EQ(CivilDate::from_ymd(1970, 1, 1)->days_since_epoch(), 0);
    // 1970 to 1999 is 30 years of 365 days plus 7 leap days, which is 10957 days. January and
    // February 2000 add 31 + 29, giving 11017.
    EXPECT_EQ(CivilDate::from_ymd(2000, 3, 1)->days_since_epoch(), 11017);
    EXPECT_TRUE(CivilDate::from_ymd(2024, 2, 29));
    // Proleptic Gregorian: 1900 and 1500 are no leap years, even before 1582.
    EXPECT_FALSE(CivilDate::from_ymd(1900, 2, 29));
    EXPECT_FALSE(CivilDate::from_ymd(1500, 2, 29));
    EXPECT_FALSE(CivilDate::from_ymd(2024, 13, 1));
    EXPECT_FALSE(CivilDate::from_ymd(CivilDate::MAX_YEAR + 1, 1, 1));

    const CivilDate last = *CivilDate::from_ymd(CivilDate::MAX_YEAR, 12, 31);
    EXPECT_FALSE(last.add_days(1));
    // Years are signed and have no gap at zero, so the day before 0-01-01 is -1-12-31.
    const CivilDate before_zero = *CivilDate::from_ymd(0, 1, 1)->add_days(-1);
    EXPECT_EQ(before_zero.year(), -1);
    EXPECT_EQ(before_zero.month(), 12u);
    EXPECT_EQ(before_zero.day(), 31u);

    const CivilDateTime noon = at(2024, 1, 1, 12, 0);
    // 2024-01-01 is 19723 days after the epoch: 54 years of 365 days plus 13 leap days. 19723 ×
    // 86400 + 43200 seconds = 1704110400 seconds, shown here in milliseconds.
    EXPECT_EQ(noon.millis_since_epoch(), 1704110400000);
    EXPECT_EQ(noon.add_seconds(12 * 3600)->date(), *CivilDate::from_ymd(2024, 1, 2));
    // Adds that overflow 64 bits, or that pass the last day of MAX_YEAR, give an empty result
    // rather than wrapping.
    EXPECT_FALSE(noon.add_seconds(std::numeric_limits<std::int64_t>::max()));
    EXPECT_FALSE(noon.add_millis(std::numeric_limits<std::int64_t>::min()));
    EXPECT_FALSE(CivilDateTime(last).add_seconds(86400));
}

// Offsets are in seconds east of UTC. An empty list means the local time falls in a gap. Two
// entries give the earlier offset first for a repeated hour.
struct OffsetCase {
    const char* zone;
    CivilDateTime local;
    std::vector<std::int32_t> offsets;
};

TEST(HostLocalOffset, GapsRepeatsAndHalfHours) {
    const std::vector<OffsetCase> cases = {
        {"UTC", at(2024, 7, 1, 12, 0), {0}},
        {"Europe/Berlin", at(2024, 1, 15, 12, 0), {3600}},
        {"Europe/Berlin", at(2024, 7, 1, 12, 0), {7200}},
        // Clocks go from 02:00 to 03:00 on 31 March 2024: 02:30 never shows.
        {"Europe/Berlin", at(2024, 3, 31, 2, 30), {}},
        {"Europe/Berlin", at(2024, 3, 31, 3, 0), {7200}},
        // Clocks go back from 03:00 to 02:00 on 27 October 2024: 02:30 shows twice.
        {"Europe/Berlin", at(2024, 10, 27, 2, 30), {7200, 3600}},
        // Summer time keeps its rule long after 2038.
        {"Europe/Berlin", at(2100, 3, 28, 2, 30), {}},
        {"Europe/Berlin", at(2100, 7, 1, 12, 0), {7200}},
        {"Asia/Kolkata", at(2024, 1, 1, 12, 0), {19800}},
    };
    for (const OffsetCase& c : cases) {
        test::ScopedTimeZone zone(c.zone);
        const LocalOffsets found = host_local_offset(c.local);
        // LocalOffsets is copied into a vector to compare with the expected list. The failure
        // message prints the local time as epoch milliseconds.
        EXPECT_EQ(std::vector<std::int32_t>(found.values().begin(), found.values().end()),
                  c.offsets)
            << c.zone << " at " << c.local.millis_since_epoch();
    }
}

}  // namespace
}  // namespace karvel
