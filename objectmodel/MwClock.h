// Engine time: the high-resolution counter converted to milliseconds, CMwTimer (milliseconds
// since its start) and CMwScaledClock (a game clock running at an adjustable speed over a
// timer). The counter, the system milliseconds and the timer-period service come from a time
// source: the platform's by default, a fake one in tests.
#pragma once

#include "objectmodel/MwNod.h"

// Where time comes from. Every function is set.
struct CMwTimeSource
{
    u64 (*m_ReadCounter)();               // the high-resolution counter
    u64 (*m_CounterFrequency)();          // its ticks per second; 0 when the machine has none
    u32 (*m_SystemMs)();                  // milliseconds of the system timer, wrapping at 2^32
    u32 (*m_GetTimerCaps)(u32* minPeriodMs); // 0, or the error of the timer service
    u32 (*m_BeginPeriod)(u32 periodMs);   // 0 on success
    u32 (*m_EndPeriod)(u32 periodMs);
};

// The platform's clocks; Linux timers need no period, so its period service reports 1 ms and
// does nothing.
const CMwTimeSource& MwPlatformTimeSource();
// Replaces the source (null: the platform's) and forgets the cached frequency and factor.
void MwSetTimeSource(const CMwTimeSource* source);

void ReadPerfCounter(u64* out);
// Ticks per second, asked once and cached. A machine without a counter ends the process with
// exit code -1, as the engine cannot time anything.
u64 GetPerfFrequency();
u64 PerfTicksToMs(u64 ticks);             // ticks x the factor 1000 / frequency, truncated

// Computes the conversion factor when it is still 0 (its static instance does so at start-up).
// Not registered: reports CMwNod's class id.
class CMwClockNod : public CMwNod
{
public:
    CMwClockNod();
};

// Milliseconds since Start. The stored time is set to 0 by Start and advanced by nothing in this
// system; users read it through GetTimePtr.
class CMwTimer
{
public:
    void Start();                         // start = now, stored time = 0
    u64 GetElapsedMs() const;
    u32* GetTimePtr() { return &m_Time; }

private:
    u64 m_Start = 0;                      // counter ticks
    u32 m_Time = 0;
};

// A clock over a timer at an adjustable speed: (elapsed - base elapsed) x speed + base value,
// rebased at every change of speed so the reading never jumps. Speed 0 stops it.
class CMwScaledClock
{
public:
    void Init(CMwTimer* timer, float speed); // base elapsed = now, base value 0
    u32 GetTime() const;                  // ms; 0 while not positive, computed in double
    void SetSpeed(float speed);           // the same speed changes nothing
    float GetSpeed() const { return m_Speed; }
    u32* GetTimePtr() { return &m_Value; }

private:
    CMwTimer* m_Timer = nullptr;
    u32 m_SystemTime = 0;                 // system ms at the last rebase
    float m_Speed = 1.0f;
    u64 m_BaseElapsed = 0;                // the timer's ms at the last rebase
    u32 m_BaseValue = 0;                  // the clock's ms at the last rebase
    u32 m_Value = 0;                      // stored value, advanced by nothing in this system
};

// Asks the timer service for its smallest period and requests it; logs when that exceeds 5 ms.
// 0, or the service's error (nothing requested then).
u32 BeginTimerPeriod();
void EndTimerPeriod();                    // ends the period BeginTimerPeriod requested, if any
