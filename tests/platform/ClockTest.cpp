#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <ctime>

using namespace platform;

TEST(Clock, counter_and_milliseconds_share_the_monotonic_clock)
{
    EXPECT_EQ(PerfFrequency(), 1000000000u);
    const std::uint64_t ms0 = MonotonicMs();
    const std::uint64_t ticks0 = ReadPerfCounter();
    const std::uint64_t ticks1 = ReadPerfCounter();
    const std::uint64_t ms1 = MonotonicMs();
    EXPECT_LE(ticks0, ticks1);
    EXPECT_LE(ms0, ms1);
    // The same clock in other units: the counter read between them lies between them.
    EXPECT_LE(ms0, ticks0 / 1000000);
    EXPECT_LE(ticks1 / 1000000, ms1);
}

TEST(Clock, utc_time_agrees_with_the_calendar)
{
    // The same clock as SystemTimeUtc: time() reads a coarser one that may lag a second behind.
    timespec before, after;
    clock_gettime(CLOCK_REALTIME, &before);
    const UtcTime now = SystemTimeUtc();
    clock_gettime(CLOCK_REALTIME, &after);

    std::tm fields = {};
    fields.tm_year = now.year - 1900;
    fields.tm_mon = now.month - 1;
    fields.tm_mday = now.day;
    fields.tm_hour = now.hour;
    fields.tm_min = now.minute;
    fields.tm_sec = now.second;
    const std::time_t stamp = timegm(&fields);
    EXPECT_LE(before.tv_sec, stamp);
    EXPECT_LE(stamp, after.tv_sec);
    EXPECT_EQ(fields.tm_wday, now.dayOfWeek); // timegm recomputes the weekday
    EXPECT_LT(now.millisecond, 1000);
}

static void Ignore(int) {}

TEST(Clock, sleep_lasts_at_least_the_time_asked_even_when_signalled)
{
    // A 1 ms interval timer interrupts the sleep many times over.
    struct sigaction action = {};
    action.sa_handler = Ignore;
    struct sigaction old;
    ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
    itimerval timer = {{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    const std::uint64_t start = ReadPerfCounter();
    SleepMs(30);
    const std::uint64_t slept = ReadPerfCounter() - start;

    timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GE(slept, 30u * 1000000);
    SleepMs(0); // only yields
}
