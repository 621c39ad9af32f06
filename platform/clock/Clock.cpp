/*
 * Reads the monotonic and real-time clocks, splits Unix time into UTC calendar fields, and sleeps.
 * Milliseconds and the performance counter both derive from the same monotonic nanosecond count,
 * so they advance together.
 */
#include "platform/clock/Clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace platform
{

static constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;

static std::uint64_t Nanoseconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    // Widened before multiplying; 64 bits hold about 584 years of nanoseconds.
    return static_cast<std::uint64_t>(now.tv_sec) * kNanosecondsPerSecond +
           static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t MonotonicMs() { return Nanoseconds(CLOCK_MONOTONIC) / 1000000; }

std::uint64_t ReadPerfCounter() { return Nanoseconds(CLOCK_MONOTONIC); }

std::uint64_t PerfFrequency() { return kNanosecondsPerSecond; }

UtcTime UtcTimeFromUnix(std::int64_t seconds, std::uint16_t millisecond)
{
    const time_t when = static_cast<time_t>(seconds);
    tm fields = {};
    gmtime_r(&when, &fields);
    UtcTime time;
    // tm counts years from 1900 and months from 0, so 105 and 0 mean January 2005.
    time.year = static_cast<std::uint16_t>(fields.tm_year + 1900);
    time.month = static_cast<std::uint8_t>(fields.tm_mon + 1);
    time.dayOfWeek = static_cast<std::uint8_t>(fields.tm_wday);
    time.day = static_cast<std::uint8_t>(fields.tm_mday);
    time.hour = static_cast<std::uint8_t>(fields.tm_hour);
    time.minute = static_cast<std::uint8_t>(fields.tm_min);
    time.second = static_cast<std::uint8_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    time.millisecond = millisecond;
    return time;
}

UtcTime SystemTimeUtc()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return UtcTimeFromUnix(now.tv_sec, static_cast<std::uint16_t>(now.tv_nsec / 1000000));
}

void SleepMs(std::uint32_t ms)
{
    if (ms == 0)
    {
        sched_yield();
        return;
    }
    // An absolute deadline, so that signals neither shorten nor stretch the sleep.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
    // Both parts are below one second, so one carry is enough: 1500 ms added to 0.7 s gives 1.2 s
    // of nanoseconds, carried to 0.2 s.
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    // clock_nanosleep returns its error instead of setting errno. Repeating with the same deadline
    // adds no time however many signals arrive.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
}

} // namespace platform
