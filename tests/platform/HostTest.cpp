/*
 * Checks the CPU clock rate calculation, the measurement around it, and how DetectHost combines a
 * profile with measured figures. Most tests feed a ReplayClock with fixed readings, so results do
 * not depend on the machine or on real waiting; the last one uses the system clock.
 * BeginCpuMhzMeasurement leaves a pending figure that outlives the call, and the next DetectHost
 * that needs a rate takes it. A test that starts one must therefore also collect it, or a later
 * test would receive it.
 */
#include "platform/host/Host.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

using platform::CpuClock;
using platform::CpuClockSamples;
using platform::CpuMhzFromSamples;

namespace
{

// A clock whose counters replay fixed readings and whose sleep does nothing but count.
struct ReplayClock
{
    // One measurement uses four time stamps and two counter readings. The lists advance
    // separately, so the order between the two kinds of reading is not checked. Reading past the
    // end throws from at().
    std::vector<uint64_t> timeStamps, counters;
    // Make() does not reset these, so a second clock from the same object carries on where the
    // first stopped.
    size_t nextTimeStamp = 0, nextCounter = 0;
    std::vector<uint32_t> sleeps;
    std::function<void()> duringSleep;

    // The functions capture this, so the ReplayClock must stay alive and in place for as long as
    // the clock is used, including by a measurement still pending.
    CpuClock Make()
    {
        CpuClock clock;
        clock.readTimeStamp = [this] { return timeStamps.at(nextTimeStamp++); };
        clock.readCounter = [this] { return counters.at(nextCounter++); };
        // One count is a nanosecond, so the 50000000 counts used in the tests are 50 ms.
        clock.counterFrequency = 1000000000u;
        clock.sleep = [this](uint32_t ms) {
            sleeps.push_back(ms);
            // Calling an empty std::function would throw, and most tests set no hook.
            if (duringSleep)
                duringSleep();
        };
        return clock;
    }
};

} // namespace

// The rate is the distance between the midpoints of the two stamp pairs, divided by the counter
// time. In the first case the midpoints are 1005 and 100001005, so 100000000 ticks in 50 ms make
// 2000 MHz. Readings that allow no sensible rate give 0 instead of a division by zero or a wrapped
// difference.
TEST(Host, clock_rate_comes_from_the_midpoints_of_the_time_stamps)
{
    // Two stamps of this size add up to more than 64 bits hold, so a midpoint taken as a plain (a
    // + b) / 2 would come out wrong.
    const uint64_t big = UINT64_MAX - 1000000000u; // near the top: differences must not overflow
    struct Case
    {
        CpuClockSamples s;
        uint32_t mhz;
    } cases[] = {
        {{1000, 1010, 100001000, 100001010, 0, 50000000, 1000000000}, 2000},
        {{0, 0, 99999999, 99999999, 0, 50000000, 1000000000}, 1999},          // truncated
        {{big, big + 10, big + 100000000, big + 100000010, 7, 50000007, 1000000000}, 2000},
        {{0, 20, 3000020, 3000040, 100, 100 + 3579545 / 1000, 3579545}, 3000}, // another frequency
        {{0, 0, 100, 100, 5, 5, 1000000000}, 0},                               // no counter time
        {{0, 0, 100, 100, 9, 5, 1000000000}, 0},                               // counter backwards
        {{500, 400, 900, 1000, 0, 10, 1000000000}, 0},                         // time stamps backwards
        {{0, 0, 100, 100, 0, 10, 0}, 0},                                       // no frequency
        {{0, 0, UINT64_MAX, UINT64_MAX, 0, 1, 1000000000}, UINT32_MAX},        // saturates
    };
    // The streamed values identify the failing case, since the loop gives the same source line for
    // all of them.
    for (const Case& c : cases)
        EXPECT_EQ(CpuMhzFromSamples(c.s), c.mhz) << c.s.t0 << " " << c.s.q0 << " " << c.s.frequency;
}

TEST(Host, measurement_sleeps_50_ms_at_raised_priority_and_restores_it)
{
    int policyBefore;
    sched_param paramsBefore;
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyBefore, &paramsBefore), 0);
    errno = 0;
    int niceBefore = getpriority(PRIO_PROCESS, 0);

    ReplayClock replay;
    replay.timeStamps = {1000, 1010, 100001000, 100001010};
    replay.counters = {0, 50000000};
    // Printed but not asserted, because raising priority needs rights that an ordinary process may
    // lack.
    bool raised = false;
    replay.duringSleep = [&] {
        int policy;
        sched_param params;
        pthread_getschedparam(pthread_self(), &policy, &params);
        // A lower nice value means a higher priority. Either a new scheduling policy or a lower
        // nice value counts as raised.
        raised = policy != policyBefore || getpriority(PRIO_PROCESS, 0) < niceBefore;
    };
    EXPECT_EQ(platform::MeasureCpuMhz(replay.Make()), 2000u);
    EXPECT_EQ(replay.sleeps, std::vector<uint32_t>{50});
    std::cout << "priority raised for the measurement: " << (raised ? "yes" : "no (not allowed)") << "\n";

    int policyAfter;
    sched_param paramsAfter;
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyAfter, &paramsAfter), 0);
    // These checks hold whether or not the raise was allowed: the policy, its priority and the
    // nice value must all be back as they were.
    EXPECT_EQ(policyAfter, policyBefore);
    EXPECT_EQ(paramsAfter.sched_priority, paramsBefore.sched_priority);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niceBefore);
}

TEST(Host, profile_replaces_every_figure_and_a_given_rate_skips_the_measurement)
{
    platform::DeviceProfile profile = platform::DeviceProfile::FromText("host.os_name = Linux 9.9-test\n"
                                                                        "host.memory_mb = 16384\n"
                                                                        "host.cpu_vendor = GenuineTest\n"
                                                                        "host.cpu_brand = Test CPU 9000\n"
                                                                        "host.cpu_brand_index = 5\n"
                                                                        "host.cpu_mhz = 2400\n",
                                                                        "host.profile");
    // The missing readings turn an unwanted measurement into a failure, even if its result would
    // be overwritten by the profile.
    ReplayClock replay; // no readings: a measurement would throw out of at()
    platform::HostInfo info = platform::DetectHost(profile, replay.Make());
    EXPECT_EQ(info.osName, "Linux 9.9-test");
    // 16384 units of 2^20 bytes are 17179869184 bytes, or 16 GiB.
    EXPECT_EQ(info.physicalMemoryBytes, 16384ull << 20);
    EXPECT_EQ(info.cpuVendor, "GenuineTest");
    EXPECT_EQ(info.cpuBrand, "Test CPU 9000");
    EXPECT_EQ(info.cpuBrandIndex, 5u);
    EXPECT_EQ(info.cpuMhz, 2400u);
    EXPECT_TRUE(replay.sleeps.empty());
    EXPECT_TRUE(profile.Problems().empty());
}

TEST(Host, unknown_keys_and_bad_values_are_reported_and_a_bad_rate_is_measured)
{
    platform::DeviceProfile profile = platform::DeviceProfile::FromText("host.cpu_mhz = fast\n"
                                                                        "host.cpu_cores = 8\n"
                                                                        "gfx.vendor_id = 0x10de\n",
                                                                        "host.profile");
    ReplayClock replay;
    // "fast" is no number, so the rate counts as not given and these readings are used: 100000000
    // ticks in 50 ms are 2000 MHz.
    replay.timeStamps = {1000, 1010, 100001000, 100001010};
    replay.counters = {0, 50000000};
    platform::HostInfo info = platform::DetectHost(profile, replay.Make());
    EXPECT_EQ(info.cpuMhz, 2000u);
    // The profile gives no name, so it comes from the running system. Only the start can be
    // checked; rfind with position 0 matches nowhere else.
    EXPECT_EQ(info.osName.rfind("Linux ", 0), 0u);
    std::vector<std::string> expected = {
        "host.profile:2: unknown key \"host.cpu_cores\"",
        "host.profile:1: bad value \"fast\" for \"host.cpu_mhz\"",
    };
    EXPECT_EQ(profile.Problems(), expected); // gfx keys are the probe's business
}

TEST(Host, an_early_measurement_gives_the_figure_once_with_its_own_clock)
{
    ReplayClock early;
    early.timeStamps = {1000, 1010, 100001000, 100001010};
    early.counters = {0, 50000000};
    platform::BeginCpuMhzMeasurement(early.Make());
    ReplayClock late;
    // 150000000 ticks in the same 50 ms give 3000 MHz instead of 2000, so the result shows which
    // clock was read. There are readings for one measurement only.
    late.timeStamps = {0, 0, 150000000, 150000000};
    late.counters = {0, 50000000};
    platform::DeviceProfile profile = platform::DeviceProfile::FromText("", "host.profile");
    EXPECT_EQ(platform::DetectHost(profile, late.Make()).cpuMhz, 2000u); // the early clock's readings
    // Read after DetectHost has taken the figure, when the early measurement is finished and no
    // longer writes to this list.
    EXPECT_EQ(early.sleeps, std::vector<uint32_t>{50});
    EXPECT_TRUE(late.sleeps.empty());
    EXPECT_EQ(platform::DetectHost(profile, late.Make()).cpuMhz, 3000u); // taken: measured again
    EXPECT_EQ(late.sleeps, std::vector<uint32_t>{50});
}

TEST(Host, a_figure_wanted_at_once_after_the_early_start_still_spans_50_ms)
{
    std::vector<uint64_t> counters; // written by the measuring thread, read after DetectHost took it
    CpuClock clock = CpuClock::System();
    // A copy of the original function: the replacement below calls it, and would call itself if it
    // went through clock.readCounter.
    auto read = clock.readCounter;
    clock.readCounter = [read, &counters] {
        counters.push_back(read());
        return counters.back();
    };
    platform::BeginCpuMhzMeasurement(clock);
    // Had this call replaced the pending one, the recording clock would not supply the figure.
    platform::BeginCpuMhzMeasurement(); // one is pending: ignored
    platform::DeviceProfile profile = platform::DeviceProfile::FromText("", "host.profile");
    ReplayClock unused; // no readings: a measurement here would throw out of at()
    platform::HostInfo info = platform::DetectHost(profile, unused.Make());
    // An ASSERT, because the next check indexes both readings. Exactly two also shows that a
    // single measurement ran.
    ASSERT_EQ(counters.size(), 2u);
    // DetectHost follows the start immediately, so it must wait for the full interval rather than
    // cut it short.
    EXPECT_GE(counters[1] - counters[0], 50000000u);
    // The real rate differs between machines, so all that can be asked is that one was found.
    EXPECT_GT(info.cpuMhz, 0u);
}
