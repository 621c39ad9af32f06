/*
 * Collects the host's identity from uname, sysinfo and CPUID, lets the "host.*" profile keys
 * override it, and measures the clock rate only if the profile gave no usable one. The measurement
 * brackets two readings of a steady counter with time stamps around a sleep, under raised
 * scheduling priority, and a pure function turns the samples into MHz. BeginCpuMhzMeasurement can
 * run it early on a detached thread; its result waits in a mutex-guarded future, which the next
 * measuring DetectHost consumes once. The clock is passed in as functions, so the arithmetic and
 * flow work with any counters.
 */
#include "platform/host/Host.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define BRASK_HOST_X86 1
#else
// Defined as 0 rather than left undefined, because the code tests the value with #if.
#define BRASK_HOST_X86 0
#endif

namespace platform
{

namespace
{

// CLOCK_MONOTONIC_RAW is not slewed by time synchronisation, so an adjustment during the sleep
// cannot bend the measured rate.
uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t TimeStamp()
{
#if BRASK_HOST_X86
    return __rdtsc();
#else
    return MonotonicNanoseconds(); // no time-stamp counter: the rate reads as 1000 MHz
#endif
}

void SleepMilliseconds(uint32_t milliseconds)
{
    // 1500 ms splits into 1 s and 500000000 ns, as tv_nsec must stay below one second. nanosleep
    // writes the remainder back into left, so a signal resumes the pause instead of shortening or
    // restarting it.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

// Raises the calling thread's scheduling as far as it is allowed, and puts it back on destruction.
// Nothing here may fail loudly: without privileges the measurement just runs at normal priority.
class TimingPriority
{
public:
    // Tries real-time scheduling first and touches the nice value only if that is refused, so at
    // most one of the two flags is set. Without the old parameters the policy is not changed,
    // since it could not be put back.
    TimingPriority()
    {
        m_HaveParams = pthread_getschedparam(pthread_self(), &m_Policy, &m_Params) == 0;
        sched_param realTime{};
        realTime.sched_priority = sched_get_priority_max(SCHED_FIFO);
        if (m_HaveParams && pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0)
        {
            m_RaisedPolicy = true;
            return;
        }
        // RLIMIT_NICE allows a nice value down to 20 - limit.
        errno = 0;
        // -1 is a valid nice value as well as the error return, so only errno, cleared just
        // before, tells them apart.
        m_Nice = getpriority(PRIO_PROCESS, 0); // on Linux: the calling thread
        if (errno != 0)
            return;
        rlimit limit;
        int lowest = -20;
        // A limit of 30 allows nice -10 and a limit of 0 gives 20, for which the loop below does
        // nothing. The cap of 40 keeps the cast and the result in range.
        if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            lowest = 20 - static_cast<int>(limit.rlim_cur > 40 ? 40 : limit.rlim_cur);
        if (lowest < -20)
            lowest = -20;
        // Goes from the most favourable value upwards and stops at the first one granted, never
        // reaching the value the thread already has.
        for (int nice = lowest; nice < m_Nice; ++nice)
            if (setpriority(PRIO_PROCESS, 0, nice) == 0)
            {
                m_RaisedNice = true;
                break;
            }
    }
    // Has to run on the thread that constructed the object, since both calls act on the calling
    // thread.
    ~TimingPriority()
    {
        if (m_RaisedPolicy)
            pthread_setschedparam(pthread_self(), m_Policy, &m_Params);
        if (m_RaisedNice)
            setpriority(PRIO_PROCESS, 0, m_Nice);
    }
    // A copy would restore the priority a second time, perhaps while the original still needs it
    // raised.
    TimingPriority(const TimingPriority&) = delete;
    TimingPriority& operator=(const TimingPriority&) = delete;

private:
    bool m_HaveParams = false;
    int m_Policy = SCHED_OTHER;
    sched_param m_Params{};
    bool m_RaisedPolicy = false;
    int m_Nice = 0;
    bool m_RaisedNice = false;
};

#if BRASK_HOST_X86
// The registers' bytes are the characters in memory order. Twelve vendor characters fill three
// words with no terminator, so the length comes from count.
std::string RegistersText(const unsigned* words, size_t count)
{
    std::string text(reinterpret_cast<const char*>(words), count * sizeof(unsigned));
    size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}
#endif

void ReadCpuId(HostInfo& info)
{
#if BRASK_HOST_X86
    info.cpuIsX86 = true;
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return;
    // CPUID spreads the vendor text over EBX, EDX, ECX in that order, not in register order.
    unsigned vendor[3] = {ebx, edx, ecx};
    info.cpuVendor = RegistersText(vendor, 3);
    if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx))
        info.cpuBrandIndex = ebx & 0xFF;
    // The brand text needs all three leaves up to 0x80000004; 3 leaves of 4 registers fill the 12
    // words. Otherwise cpuBrand stays empty.
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000004u) // int in some headers
    {
        unsigned brand[12];
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002u + leaf, &brand[leaf * 4], &brand[leaf * 4 + 1], &brand[leaf * 4 + 2],
                        &brand[leaf * 4 + 3]);
        info.cpuBrand = RegistersText(brand, 12);
    }
#else
    (void)info;
#endif
}

const ProfileKey<HostInfo> kHostKeys[] = {
    {"host.os_name", [](HostInfo& r, const std::string& v) { r.osName = v; return true; }},
    {"host.memory_mb", [](HostInfo& r, const std::string& v) { return ParseProfileMegabytes(v, r.physicalMemoryBytes); }},
    {"host.cpu_vendor", [](HostInfo& r, const std::string& v) { r.cpuVendor = v; return true; }},
    {"host.cpu_brand", [](HostInfo& r, const std::string& v) { r.cpuBrand = v; return true; }},
    {"host.cpu_brand_index", [](HostInfo& r, const std::string& v) { return ParseProfileNumber(v, r.cpuBrandIndex); }},
    {"host.cpu_mhz", [](HostInfo& r, const std::string& v) { return ParseProfileNumber(v, r.cpuMhz); }},
};

// The measurement BeginCpuMhzMeasurement started, on a detached thread: one left untaken (the
// profile gave the rate) does not hold up the exit.
std::mutex g_EarlyMutex;
// valid() doubles as the flag for "begun and not yet taken"; read or change it only under
// g_EarlyMutex.
std::future<uint32_t> g_EarlyMhz;

} // namespace

CpuClock CpuClock::System()
{
    CpuClock clock;
    clock.readTimeStamp = TimeStamp;
    clock.readCounter = MonotonicNanoseconds;
    clock.counterFrequency = 1000000000u;
    clock.sleep = SleepMilliseconds;
    return clock;
}

uint32_t CpuMhzFromSamples(const CpuClockSamples& s)
{
    // Also keeps the divisions below from a zero divisor. Equal time stamps are allowed and simply
    // give 0 MHz.
    if (s.t1 < s.t0 || s.t2 < s.t1 || s.t3 < s.t2 || s.q1 <= s.q0 || s.frequency == 0)
        return 0;
    // mid(t2, t3) - mid(t0, t1) from the differences, which cannot overflow.
    double cycles = (static_cast<double>(s.t2 - s.t0) + static_cast<double>(s.t3 - s.t1)) / 2.0;
    // With t0 = 0, t1 = 100, t2 = 150000000, t3 = 150000100 and 50000000 counts at 1 GHz, cycles
    // is 150000000 and seconds 0.05, which makes 3000 MHz.
    double seconds = static_cast<double>(s.q1 - s.q0) / static_cast<double>(s.frequency);
    double mhz = cycles / seconds * 0.000001;
    // Converting a double beyond the range of uint32_t is undefined, hence the clamp before the
    // cast.
    return mhz >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(mhz);
}

uint32_t MeasureCpuMhz(const CpuClock& clock)
{
    CpuClockSamples s;
    s.frequency = clock.counterFrequency;
    {
        // The block ends the raised priority before the arithmetic. Each counter reading sits
        // between two time stamps, so their midpoint cancels most of the cost of reading;
        // reordering these lines would skew the result.
        TimingPriority priority;
        s.t0 = clock.readTimeStamp();
        s.q0 = clock.readCounter();
        s.t1 = clock.readTimeStamp();
        clock.sleep(50);
        s.t2 = clock.readTimeStamp();
        s.q1 = clock.readCounter();
        s.t3 = clock.readTimeStamp();
    }
    return CpuMhzFromSamples(s);
}

void BeginCpuMhzMeasurement(const CpuClock& clock)
{
    std::lock_guard<std::mutex> lock(g_EarlyMutex);
    if (g_EarlyMhz.valid())
        return;
    // The clock is captured by value because the thread may outlive the caller's object.
    std::packaged_task<uint32_t()> task([clock] { return MeasureCpuMhz(clock); });
    std::future<uint32_t> mhz = task.get_future();
    try
    {
        std::thread(std::move(task)).detach();
    }
    catch (const std::system_error&)
    {
        return; // no thread: host detection measures as usual
    }
    // Stored only once the thread runs; a future whose task never started would make the later
    // get() throw.
    g_EarlyMhz = std::move(mhz);
}

namespace
{

uint32_t TakeCpuMhz(const CpuClock& clock)
{
    std::future<uint32_t> early;
    {
        std::lock_guard<std::mutex> lock(g_EarlyMutex);
        // Moving the future out leaves the global one invalid, so each early result is used once.
        // The wait in get() happens after the lock is released, and the given clock is ignored
        // when an early figure exists.
        early = std::move(g_EarlyMhz);
    }
    return early.valid() ? early.get() : MeasureCpuMhz(clock);
}

} // namespace

HostInfo DetectHost(DeviceProfile& profile, const CpuClock& clock)
{
    HostInfo info;
    utsname names;
    info.osName = std::string("Linux ") + (uname(&names) == 0 ? names.release : "");
    struct sysinfo memory;
    // totalram counts units of mem_unit bytes: 4194304 units of 4096 are 16 GiB. The cast comes
    // first so that the product is formed in 64 bits.
    if (sysinfo(&memory) == 0)
        info.physicalMemoryBytes = static_cast<uint64_t>(memory.totalram) * (memory.mem_unit ? memory.mem_unit : 1);
    ReadCpuId(info);
    ApplyProfile(profile, "host.", kHostKeys, info);
    // Parsed again to learn whether the key really gave a rate: an entry that does not parse must
    // still lead to a measurement.
    auto mhz = profile.Entries().find("host.cpu_mhz");
    uint32_t given = 0;
    if (mhz == profile.Entries().end() || !ParseProfileNumber(mhz->second.value, given))
        info.cpuMhz = TakeCpuMhz(clock);
    return info;
}

} // namespace platform
