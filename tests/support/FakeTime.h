// A replaceable time source for tests of clocks, timers and the scheduler: the counter moves only
// when a test moves it. Install it with MwSetTimeSource(&kFakeTimeSource) and restore the
// platform's with MwSetTimeSource(nullptr).
#pragma once

#include "objectmodel/MwClock.h"

struct CFakeTime
{
    static inline u64 s_Counter = 1000000;  // ticks
    static inline u64 s_Frequency = 1000;   // ticks per second: one per millisecond by default
    static inline u32 s_CapsError = 0;      // what the timer service's caps query answers
    static inline u32 s_MinPeriod = 1;      // ms
    static inline u32 s_Begun = 0;          // the last period begun and ended
    static inline u32 s_Ended = 0;

    static void Reset()
    {
        s_Counter = 1000000;
        s_Frequency = 1000;
        s_CapsError = 0;
        s_MinPeriod = 1;
        s_Begun = s_Ended = 0;
    }
    static void Advance(u64 ms) { s_Counter += ms * s_Frequency / 1000; }

    static u64 Counter() { return s_Counter; }
    static u64 Frequency() { return s_Frequency; }
    static u32 SystemMs() { return u32(s_Counter); }
    static u32 Caps(u32* minPeriod)
    {
        *minPeriod = s_MinPeriod;
        return s_CapsError;
    }
    static u32 Begin(u32 period)
    {
        s_Begun = period;
        return 0;
    }
    static u32 End(u32 period)
    {
        s_Ended = period;
        return 0;
    }
};

inline const CMwTimeSource kFakeTimeSource = {&CFakeTime::Counter, &CFakeTime::Frequency, &CFakeTime::SystemMs,
                                              &CFakeTime::Caps,    &CFakeTime::Begin,     &CFakeTime::End};
