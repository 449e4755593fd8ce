#include "karvel/platform/civil_date.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace karvel {
namespace {

namespace chrono = std::chrono;

constexpr std::int64_t MILLIS_PER_DAY = 86'400'000;

constexpr std::int64_t days_of(chrono::year_month_day ymd) {
    return chrono::sys_days(ymd).time_since_epoch().count();
}

constexpr std::int64_t MIN_DAYS =
    days_of(chrono::year{CivilDate::MIN_YEAR} / chrono::January / 1);
constexpr std::int64_t MAX_DAYS =
    days_of(chrono::year{CivilDate::MAX_YEAR} / chrono::December / 31);
constexpr std::int64_t MIN_MILLIS = MIN_DAYS * MILLIS_PER_DAY;
constexpr std::int64_t MAX_MILLIS = (MAX_DAYS + 1) * MILLIS_PER_DAY - 1;

chrono::year_month_day ymd_of(std::int64_t days) {
    return chrono::year_month_day(chrono::sys_days(chrono::days(days)));
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The offset in force at `instant` (seconds since the epoch), as the C library sees it.
std::optional<std::int32_t> offset_at(std::int64_t instant) noexcept {
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) return std::nullopt;
    return static_cast<std::int32_t>(fields.tm_gmtoff);
}

}  // namespace

std::optional<CivilDate> CivilDate::from_ymd(std::int64_t year, unsigned month,
                                             unsigned day) noexcept {
    if (year < MIN_YEAR || year > MAX_YEAR) return std::nullopt;
    const chrono::year_month_day ymd{chrono::year{static_cast<int>(year)}, chrono::month{month},
                                     chrono::day{day}};
    if (!ymd.ok()) return std::nullopt;
    return CivilDate(days_of(ymd));
}

std::optional<CivilDate> CivilDate::from_days_since_epoch(std::int64_t days) noexcept {
    if (days < MIN_DAYS || days > MAX_DAYS) return std::nullopt;
    return CivilDate(days);
}

std::optional<CivilDate> CivilDate::add_days(std::int64_t days) const noexcept {
    std::int64_t sum;
    if (__builtin_add_overflow(days_, days, &sum)) return std::nullopt;
    return from_days_since_epoch(sum);
}

std::int32_t CivilDate::year() const noexcept { return int(ymd_of(days_).year()); }
unsigned CivilDate::month() const noexcept { return unsigned(ymd_of(days_).month()); }
unsigned CivilDate::day() const noexcept { return unsigned(ymd_of(days_).day()); }

CivilDateTime::CivilDateTime(CivilDate date) noexcept
    : millis_(date.days_since_epoch() * MILLIS_PER_DAY) {}

std::optional<CivilDateTime> CivilDateTime::from_millis_since_epoch(std::int64_t millis) noexcept {
    if (millis < MIN_MILLIS || millis > MAX_MILLIS) return std::nullopt;
    return CivilDateTime(millis);
}

std::optional<CivilDateTime> CivilDateTime::add_seconds(std::int64_t seconds) const noexcept {
    std::int64_t millis;
    if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &millis)) return std::nullopt;
    return add_millis(millis);
}

std::optional<CivilDateTime> CivilDateTime::add_millis(std::int64_t millis) const noexcept {
    std::int64_t sum;
    if (__builtin_add_overflow(millis_, millis, &sum)) return std::nullopt;
    return from_millis_since_epoch(sum);
}

CivilDate CivilDateTime::date() const noexcept {
    return *CivilDate::from_days_since_epoch(floor_div(millis_, MILLIS_PER_DAY));
}

LocalOffsets host_local_offset(const CivilDateTime& local) noexcept {
    const std::int64_t wall = floor_div(local.millis_since_epoch(), 1000);

    // An offset o fits the reading when the instant wall - o really is shown
    // with offset o. The offsets worth trying are those in force near the
    // reading: zone offsets stay within a day of UTC, so probing a little
    // more than a day either side finds the offsets before and after any
    // transition that could touch it.
    constexpr std::int64_t REACH = 30 * 3600;
    std::array<std::int32_t, 6> candidates{};
    std::size_t candidate_count = 0;
    const auto add_candidate = [&](std::optional<std::int32_t> offset) {
        if (!offset) return;
        const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(candidate_count);
        if (std::find(candidates.begin(), end, *offset) == end &&
            candidate_count < candidates.size())
            candidates[candidate_count++] = *offset;
    };
    add_candidate(offset_at(wall - REACH));
    add_candidate(offset_at(wall));
    add_candidate(offset_at(wall + REACH));
    // The offsets at the candidate instants themselves catch a transition
    // between the probes.
    const std::size_t first_round = candidate_count;
    for (std::size_t i = 0; i < first_round; ++i) add_candidate(offset_at(wall - candidates[i]));

    // Normally one offset fits, or two around a transition. More would need
    // two transitions within hours of each other; the extremes still give the
    // earliest and the latest instant.
    LocalOffsets result;
    for (std::size_t i = 0; i < candidate_count; ++i) {
        const std::int32_t offset = candidates[i];
        if (offset_at(wall - offset) != offset) continue;
        if (result.count == 0) {
            result.offsets = {offset, offset};
            result.count = 1;
        } else {
            result.offsets[0] = std::max(result.offsets[0], offset);
            result.offsets[1] = std::min(result.offsets[1], offset);
            result.count = 2;
        }
    }
    if (result.count == 1) result.offsets[1] = 0;
    return result;
}

}  // namespace karvel
