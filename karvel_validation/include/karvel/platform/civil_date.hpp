// Proleptic-Gregorian civil dates and date-times, and the offsets the host's
// time zone gives a local wall-clock reading.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace karvel {

// A calendar day between -32767-01-01 and 32767-12-31.
class CivilDate {
public:
    static constexpr std::int32_t MIN_YEAR = -32767;
    static constexpr std::int32_t MAX_YEAR = 32767;

    // Nothing when the year is out of range or the day does not exist in that month.
    static std::optional<CivilDate> from_ymd(std::int64_t year, unsigned month,
                                             unsigned day) noexcept;
    static std::optional<CivilDate> from_days_since_epoch(std::int64_t days) noexcept;

    // Nothing when the result leaves the range.
    std::optional<CivilDate> add_days(std::int64_t days) const noexcept;

    // Days since 1970-01-01 (negative before).
    std::int64_t days_since_epoch() const noexcept { return days_; }
    std::int32_t year() const noexcept;
    unsigned month() const noexcept;
    unsigned day() const noexcept;

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
    friend auto operator<=>(const CivilDate&, const CivilDate&) = default;

private:
    explicit CivilDate(std::int64_t days) noexcept : days_(days) {}
    std::int64_t days_;
};

// A wall-clock reading to the millisecond, within the range of CivilDate.
// It names no instant until a time zone is applied.
class CivilDateTime {
public:
    // Midnight at the start of `date`.
    explicit CivilDateTime(CivilDate date) noexcept;

    // The reading whose value, taken as if it were UTC, is `millis` since the epoch.
    static std::optional<CivilDateTime> from_millis_since_epoch(std::int64_t millis) noexcept;

    // Nothing on overflow or when the result leaves the range.
    std::optional<CivilDateTime> add_seconds(std::int64_t seconds) const noexcept;
    std::optional<CivilDateTime> add_millis(std::int64_t millis) const noexcept;

    // The reading taken as if it were UTC, in milliseconds since 1970-01-01T00:00:00.
    std::int64_t millis_since_epoch() const noexcept { return millis_; }
    CivilDate date() const noexcept;

    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
    friend auto operator<=>(const CivilDateTime&, const CivilDateTime&) = default;

private:
    explicit CivilDateTime(std::int64_t millis) noexcept : millis_(millis) {}
    std::int64_t millis_;
};

// The UTC offsets (seconds east of UTC) under which the host's local time zone
// shows a reading: none when the reading falls into a gap (clocks set forward),
// one normally, two when the reading occurs twice (clocks set back).
struct LocalOffsets {
    std::array<std::int32_t, 2> offsets{};  // the larger offset, i.e. the earlier instant, first
    std::uint8_t count = 0;

    std::span<const std::int32_t> values() const noexcept { return {offsets.data(), count}; }
};

// Reads the zone the C library has loaded (the TZ setting as of the last tzset).
LocalOffsets host_local_offset(const CivilDateTime& local) noexcept;

}  // namespace karvel
