// Time for the engine: monotonic milliseconds (where Windows has its multimedia timer's time),
// the high-resolution counter and its frequency, the calendar time in UTC, and sleeping.
// All of it comes from CLOCK_MONOTONIC and CLOCK_REALTIME, which every Linux machine has.
#pragma once

#include <cstdint>

namespace platform
{

// Milliseconds since an arbitrary start (about the boot); never goes back. Callers that keep a
// 32-bit time truncate it and get the Windows wrap-around.
std::uint64_t MonotonicMs();

// The high-resolution counter: ticks of PerfFrequency() per second, on the monotonic clock.
std::uint64_t ReadPerfCounter();
std::uint64_t PerfFrequency(); // 1 000 000 000

// The current calendar time in UTC, to the millisecond.
struct UtcTime
{
    std::uint16_t year;        // full, e.g. 2005
    std::uint8_t month;        // 1-12
    std::uint8_t dayOfWeek;    // 0 = Sunday
    std::uint8_t day;          // 1-31
    std::uint8_t hour;         // 0-23
    std::uint8_t minute;       // 0-59
    std::uint8_t second;       // 0-59; a leap second reads as 59
    std::uint16_t millisecond; // 0-999
};
UtcTime SystemTimeUtc();
UtcTime UtcTimeFromUnix(std::int64_t seconds, std::uint16_t millisecond); // seconds since 1970 UTC

// Sleeps at least ms milliseconds, resuming after signals; 0 only yields the processor.
void SleepMs(std::uint32_t ms);

} // namespace platform
