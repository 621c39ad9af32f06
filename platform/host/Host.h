// Host detection: operating system, physical memory, processor identity and clock rate, as the
// engine's host record needs them. Raw figures only; the engine applies its own rounding and names.
#pragma once

#include "platform/base/DeviceProfile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform
{

struct HostInfo
{
    std::string osName;              // "Linux " + kernel release (uname)
    uint64_t physicalMemoryBytes = 0; // sysinfo; 64-bit, machines have more than 4 GiB
    bool cpuIsX86 = false;
    std::string cpuVendor;           // CPUID leaf 0, 12 characters; empty off x86
    std::string cpuBrand;            // CPUID leaves 0x80000002-4, cut at the first NUL; empty when absent
    uint32_t cpuBrandIndex = 0;      // CPUID leaf 1, EBX bits 0-7
    uint32_t cpuMhz = 0;             // measured (MeasureCpuMhz), 0 when it failed
};

// The counters and the pause of the clock-rate measurement; tests give fixed ones and a no-op sleep.
struct CpuClock
{
    std::function<uint64_t()> readTimeStamp;        // the processor's time-stamp counter
    std::function<uint64_t()> readCounter;          // a steady counter of known frequency
    uint64_t counterFrequency = 0;                  // counts per second of readCounter
    std::function<void(uint32_t milliseconds)> sleep;

    static CpuClock System();                       // RDTSC, CLOCK_MONOTONIC_RAW in ns, nanosleep
};

// The readings of one measurement: time stamps t0, t1 around q0 and t2, t3 around q1.
struct CpuClockSamples
{
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    uint64_t q0 = 0, q1 = 0;
    uint64_t frequency = 0;
};

// MHz = (mid(t2, t3) - mid(t0, t1)) / ((q1 - q0) / frequency) / 1e6, truncated; 0 when the
// readings go backwards or no counter time passed; at most UINT32_MAX.
uint32_t CpuMhzFromSamples(const CpuClockSamples& samples);

// Reads the counters around a 50 ms sleep. For the pause the thread gets the highest scheduling
// priority that it is allowed (real-time, else the lowest nice value the limits permit, else none)
// and its own priority back afterwards.
uint32_t MeasureCpuMhz(const CpuClock& clock);

// Starts MeasureCpuMhz on a background thread, so that its 50 ms pass while the program starts up;
// the next DetectHost that measures takes that figure, waiting only for what is left of the window.
// Does nothing while an earlier one is still untaken.
void BeginCpuMhzMeasurement(const CpuClock& clock = CpuClock::System());

// Describes this machine; keys "host.*" of the profile replace what they name: host.os_name,
// host.memory_mb, host.cpu_vendor, host.cpu_brand, host.cpu_brand_index, host.cpu_mhz (which
// also skips the measurement). The rate comes from BeginCpuMhzMeasurement's clock when one was
// begun and not yet taken, else it is measured here with the given clock.
HostInfo DetectHost(DeviceProfile& profile, const CpuClock& clock = CpuClock::System());

} // namespace platform
