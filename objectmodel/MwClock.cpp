/*
 * Turns counter ticks into milliseconds and builds a timer and an adjustable clock on top.
 * Readings go through s_Source, so swapping that one pointer redirects them all; the frequency and
 * the factor are cached on first use and hold for the current source only. CMwTimer subtracts its
 * start tick, and CMwScaledClock scales what its timer has gained since the last rebase. The
 * timer-period pair remembers in s_PeriodBegun whether there is a period to end.
 */
#include "objectmodel/MwClock.h"

#include "platform/clock/Clock.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>

namespace
{

u64 PlatformCounter()
{
    return platform::ReadPerfCounter();
}

u64 PlatformFrequency()
{
    return platform::PerfFrequency();
}

u32 PlatformSystemMs()
{
    return u32(platform::MonotonicMs()); // wraps like the Windows multimedia timer
}

u32 PlatformTimerCaps(u32* minPeriodMs)
{
    *minPeriodMs = 1;
    return 0;
}

u32 PlatformPeriod(u32)
{
    return 0;
}

const CMwTimeSource s_Platform = {&PlatformCounter, &PlatformFrequency, &PlatformSystemMs,
                                  &PlatformTimerCaps, &PlatformPeriod, &PlatformPeriod};

const CMwTimeSource* s_Source = &s_Platform;
u64 s_Frequency = 0;                      // 0 until asked
double s_MsPerTick = 0.0;                 // 0 until computed
bool s_PeriodBegun = false;

double MsPerTick()
{
    if (s_MsPerTick == 0.0)
        s_MsPerTick = 1000.0 / double(GetPerfFrequency());
    return s_MsPerTick;
}

u64 NowTicks()
{
    u64 now;
    ReadPerfCounter(&now);
    return now;
}

// The source pointer and the caches are constant-initialised, so they are ready when this
// constructor runs.
CMwClockNod s_ClockNod;                   // computes the factor at start-up

} // namespace

const CMwTimeSource& MwPlatformTimeSource()
{
    return s_Platform;
}

void MwSetTimeSource(const CMwTimeSource* source)
{
    s_Source = source ? source : &s_Platform;
    s_Frequency = 0;
    s_MsPerTick = 0.0;
}

void ReadPerfCounter(u64* out)
{
    *out = s_Source->m_ReadCounter();
}

u64 GetPerfFrequency()
{
    if (!s_Frequency)
    {
        s_Frequency = s_Source->m_CounterFrequency();
        if (!s_Frequency)
            std::exit(-1);
    }
    return s_Frequency;
}

u64 PerfTicksToMs(u64 ticks)
{
    // At 10,000,000 ticks per second the factor is 0.0001, so 25,000 ticks make 2.5 and return 2.
    return u64(double(ticks) * MsPerTick());
}

CMwClockNod::CMwClockNod()
{
    MsPerTick();
}

/*
================
CMwTimer
================
*/

void CMwTimer::Start()
{
    m_Start = NowTicks();
    m_Time = 0;
}

u64 CMwTimer::GetElapsedMs() const
{
    return PerfTicksToMs(NowTicks() - m_Start);
}

/*
================
CMwScaledClock
================
*/

void CMwScaledClock::Init(CMwTimer* timer, float speed)
{
    m_Timer = timer;
    m_Speed = speed;
    m_BaseElapsed = timer->GetElapsedMs();
    m_SystemTime = s_Source->m_SystemMs();
    m_BaseValue = 0;
    m_Value = 0;
}

u32 CMwScaledClock::GetTime() const
{
    // Double, not float: a float loses milliseconds after about 4.6 hours.
    const double t = double(s64(m_Timer->GetElapsedMs() - m_BaseElapsed)) * double(m_Speed) + double(m_BaseValue);
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0.0))
        return 0;
    // Converting a double beyond the u32 range is undefined, so the clock saturates.
    return t >= 4294967295.0 ? 0xFFFFFFFFu : u32(t);
}

void CMwScaledClock::SetSpeed(float speed)
{
    if (speed == m_Speed)
        return;
    // Read under the old speed and base, hence before either changes. At speed 2 from base 0, 1000
    // ms give 2000; after a change to 0.5, another 400 ms give 2200.
    m_BaseValue = GetTime();
    m_BaseElapsed = m_Timer->GetElapsedMs();
    m_SystemTime = s_Source->m_SystemMs();
    m_Speed = speed;
}

/*
================
Timer period
================
*/

u32 BeginTimerPeriod()
{
    u32 minPeriod = 0;
    if (const u32 error = s_Source->m_GetTimerCaps(&minPeriod))
        return error;
    if (minPeriod > 5)
    {
        ClassicLogLine = "[MwTimer] Bad multimedia timer performance. MinPeriod = ";
        ClassicLogLine << minPeriod << "\r\n";
        CClassicLog::Get().Flush();
    }
    // A refused request still returns 0; the flag then keeps EndTimerPeriod from ending a period
    // that did not begin.
    s_PeriodBegun = s_Source->m_BeginPeriod(minPeriod) == 0;
    return 0;
}

void EndTimerPeriod()
{
    u32 minPeriod = 0;
    if (!s_PeriodBegun || s_Source->m_GetTimerCaps(&minPeriod) != 0)
        return;
    s_Source->m_EndPeriod(minPeriod);
    s_PeriodBegun = false;
}
