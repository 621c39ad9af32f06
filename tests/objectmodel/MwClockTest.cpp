// Clocks driven by a fake counter: no test waits for real time.
#include "MwTestSupport.h"
#include "tests/support/FakeTime.h"

#include "objectmodel/MwClock.h"

#include <gtest/gtest.h>

namespace
{

// Each test starts with the fake counter reset and installed and ends with the default source
// back, so neither a cached frequency nor a changed fake value reaches the next test.
class MwClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFakeTime::Reset();
        MwSetTimeSource(&kFakeTimeSource);
        // Drops text logged before the test, because some tests compare the whole log.
        TakeLog();
    }
    void TearDown() override
    {
        // Ends a period the test may have left open while the fake source is still installed;
        // after the next line the call would go to the default source.
        EndTimerPeriod();
        MwSetTimeSource(nullptr);
    }
    static void Advance(u64 ms) { CFakeTime::Advance(ms); }
};

} // namespace

TEST_F(MwClock, ticks_convert_to_milliseconds_truncated_with_a_cached_frequency)
{
    EXPECT_EQ(GetPerfFrequency(), 1000u);
    EXPECT_EQ(PerfTicksToMs(GetPerfFrequency()), 1000u);
    CFakeTime::s_Frequency = 7; // asked once: the cache holds
    EXPECT_EQ(GetPerfFrequency(), 1000u);

    MwSetTimeSource(&kFakeTimeSource); // forgets the cache
    EXPECT_EQ(GetPerfFrequency(), 7u);
    EXPECT_EQ(PerfTicksToMs(7), 1000u);
    EXPECT_EQ(PerfTicksToMs(1), 142u); // 142.857...
    EXPECT_EQ(PerfTicksToMs(0), 0u);

    CFakeTime::s_Frequency = 1000000000; // the platform's nanoseconds
    MwSetTimeSource(&kFakeTimeSource);
    // 1999.999999 ms is truncated to 1999. The tick count times 1000 does not fit in 32 bits, so a
    // 32-bit product would fail here.
    EXPECT_EQ(PerfTicksToMs(1999999999), 1999u);
    EXPECT_EQ(PerfTicksToMs(GetPerfFrequency()), 1000u);
}

TEST_F(MwClock, a_timer_measures_from_its_start_and_keeps_its_stored_time_at_0)
{
    CMwTimer timer;
    timer.Start();
    EXPECT_EQ(timer.GetElapsedMs(), 0u);
    Advance(1234);
    EXPECT_EQ(timer.GetElapsedMs(), 1234u);
    EXPECT_EQ(*timer.GetTimePtr(), 0u);
    timer.Start();
    EXPECT_EQ(timer.GetElapsedMs(), 0u);
}

TEST_F(MwClock, a_scaled_clock_rebases_at_each_change_of_speed)
{
    CMwTimer timer;
    timer.Start();
    Advance(500);
    CMwScaledClock clock;
    clock.Init(&timer, 1.0f);
    EXPECT_EQ(clock.GetTime(), 0u); // bound when the timer had run 500 ms
    Advance(250);
    EXPECT_EQ(clock.GetTime(), 250u);
    Advance(750);
    EXPECT_EQ(clock.GetTime(), 1000u);

    // The new speed applies from here on: 1000 + 100 * 2 = 1200. Without the rebase it would scale
    // all 1100 ms since Init and give 2200.
    clock.SetSpeed(2.0f);
    Advance(100);
    EXPECT_EQ(clock.GetTime(), 1200u);
    clock.SetSpeed(2.0f); // the same speed: no rebase, nothing changes
    Advance(100);
    EXPECT_EQ(clock.GetTime(), 1400u);

    clock.SetSpeed(0.0f); // frozen
    Advance(5000);
    EXPECT_EQ(clock.GetTime(), 1400u);
    clock.SetSpeed(1.0f); // continues from the frozen value
    Advance(30);
    EXPECT_EQ(clock.GetTime(), 1430u);

    // 1430 - 2000 is -570, which has to be held at 0 before it becomes an unsigned time.
    clock.SetSpeed(-1.0f); // running backwards stops at 0
    Advance(2000);
    EXPECT_EQ(clock.GetTime(), 0u);
    EXPECT_EQ(*clock.GetTimePtr(), 0u);
}

TEST_F(MwClock, a_scaled_clock_keeps_milliseconds_after_days)
{
    CMwTimer timer;
    timer.Start();
    CMwScaledClock clock;
    clock.Init(&timer, 1.0f);
    // Floats near 259200007 are 16 apart, so single precision would give 259200000 and lose the 7
    // ms.
    Advance(3u * 24 * 3600 * 1000 + 7); // three days and 7 ms: beyond a float's precision
    EXPECT_EQ(clock.GetTime(), 3u * 24 * 3600 * 1000 + 7);
}

TEST_F(MwClock, a_slow_timer_service_is_logged_and_its_period_still_requested)
{
    CFakeTime::s_MinPeriod = 10;
    EXPECT_EQ(BeginTimerPeriod(), 0u);
    EXPECT_EQ(TakeLog(), "[MwTimer] Bad multimedia timer performance. MinPeriod = 10\r\n");
    EXPECT_EQ(CFakeTime::s_Begun, 10u);
    EndTimerPeriod();
    EXPECT_EQ(CFakeTime::s_Ended, 10u);

    CFakeTime::s_MinPeriod = 1;
    // The first half left 10 here; clearing it makes the last check depend on the second
    // EndTimerPeriod.
    CFakeTime::s_Ended = 0;
    EXPECT_EQ(BeginTimerPeriod(), 0u);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(CFakeTime::s_Begun, 1u);
    EndTimerPeriod();
    EXPECT_EQ(CFakeTime::s_Ended, 1u);
}

TEST_F(MwClock, a_failed_caps_query_sets_no_period_and_makes_the_end_a_no_op)
{
    CFakeTime::s_CapsError = 97;
    EXPECT_EQ(BeginTimerPeriod(), 97u);
    EXPECT_EQ(CFakeTime::s_Begun, 0u);
    // With the query working again, a count of 0 shows that EndTimerPeriod remembers that no
    // period was begun.
    CFakeTime::s_CapsError = 0;
    EndTimerPeriod();
    EXPECT_EQ(CFakeTime::s_Ended, 0u);
    EXPECT_EQ(TakeLog(), "");
}

// Runs outside the fixture, on the real counter. The elapsed time therefore has only a generous
// upper bound, not an exact value.
TEST(MwClockPlatform, the_platform_source_counts_in_nanoseconds_and_asks_no_period)
{
    MwSetTimeSource(nullptr);
    EXPECT_EQ(GetPerfFrequency(), 1000000000u);
    CMwTimer timer;
    timer.Start();
    EXPECT_LT(timer.GetElapsedMs(), 60000u);
    u32 minPeriod = 0;
    EXPECT_EQ(MwPlatformTimeSource().m_GetTimerCaps(&minPeriod), 0u);
    EXPECT_EQ(minPeriod, 1u);
}
