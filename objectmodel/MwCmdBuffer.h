// Command buffers and the scheduler core.
//
// A CMwCmdBuffer lists its commands in segments that lie back to back in one item list: segment
// i holds the items first .. first + count - 1. A pass runs one segment, so a buffer of n
// segments spreads its commands over n calls. Order within a segment is not kept: a new command
// lands in the segment with the fewest commands and reaches it by swaps with the first command of
// each segment above it; a removed one leaves by the reverse swaps.
//
// The one CMwCmdBufferCore owns 33 frame buffers, 18 timed buffers and a background buffer, the
// core timer and the scaled game clock. Nothing in this system runs the frame or timed buffers;
// the background buffer runs from the blocking-work bracket once the core is enabled (never, here)
// and its segment 0 runs once when the core is deleted.
#pragma once

#include "objectmodel/MwClock.h"
#include "objectmodel/MwCmd.h"

// Holds one reference to each listed command.
//
// A pass runs over a copy of its segment taken when it begins, so commands installed during the
// pass wait for a later one and commands present when it began run at most once, however the
// list moves. A command removed during the pass before its turn is blanked in the copy and does
// not run; releases that removal brings wait until the pass ends.
class CMwCmdBuffer : public CMwNod
{
    MW_DECLARE_CLASS(CMwCmdBuffer, CMwNod, kMwClassId_CMwCmdBuffer)

    typedef CFastSegmentedBuffer<CMwCmd*>::CSegment CSegment;
    static constexpr u32 kReservedSegments = 10;

    CMwCmdBuffer();                       // one empty segment, room for ten
    ~CMwCmdBuffer() override;             // every listed command uninstalled and released
    CMwCmdBuffer(const CMwCmdBuffer&) = delete;
    CMwCmdBuffer& operator=(const CMwCmdBuffer&) = delete;

    void AddCmd(CMwCmd* cmd);             // nothing when already listed; AddRef
    // Outside a pass, and for a command that already ran in this one, the removal waits for the
    // next RunSegment unless now is set; a command still to run in this pass leaves at once.
    void RemoveCmd(CMwCmd* cmd, bool now);
    // Drops the uninstalled commands, then runs segment index (none when out of range). A
    // RunSegment from inside a pass of the same buffer runs nothing.
    void RunSegment(u32 index);
    void SetSegmentCount(u32 n);          // grows only: new segments start empty at the end

    u32 GetSegmentCount() const { return m_Cmds.m_Segments.m_Count; }
    const CSegment& GetSegment(u32 i) const { return m_Cmds.m_Segments[i]; }
    u32 GetCmdCount() const { return m_Cmds.m_Items.m_Count; }
    CMwCmd* GetCmd(u32 i) const { return m_Cmds.m_Items[i]; }
    s32 GetRunningSegment() const { return m_RunningSegment; } // -1 outside a pass
    bool IsRemovalPending() const { return m_RemovalPending; }

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;

private:
    friend struct CMwCmdBufferMembers;

    s32 FindCmd(const CMwCmd* cmd) const;  // item index, or -1
    u32 SegmentOf(u32 item) const;
    void TakeOut(u32 item);               // to the end of the list by swaps, then dropped; no release
    void ReleaseLater(CMwCmd* cmd);
    void DropRemoved();

    s32 m_RunPosition = -1;               // index in the pass copy of the command being run
    s32 m_RunningSegment = -1;
    u32 m_PassCount = 0;                  // commands the current pass still may run, its own included
    CFastSegmentedBuffer<CMwCmd*> m_Cmds; // member Cmds: the items, read only
    bool m_RemovalPending = false;
    CFastBuffer<CMwCmd*> m_Pass;          // the running segment's commands when the pass began; null: removed
    CFastBuffer<CMwCmd*> m_Released;      // taken out during the pass, released after it
};

// The one scheduler core, reached through CMwCmdBufferCore::Get.
class CMwCmdBufferCore : public CMwNod
{
    MW_DECLARE_CLASS(CMwCmdBufferCore, CMwNod, kMwClassId_CMwCmdBufferCore)

    static constexpr u32 kFrameBufferCount = 33;
    static constexpr u32 kTimedBufferCount = 18;
    static constexpr u32 kSegmentTableRows = 7;

    struct CSegmentRow
    {
        u32 m_Period;                     // ms; not read
        u32 m_SegmentCount;
    };

    // Begins the timer period, starts the timer and binds the game clock at speed 1. No buffers
    // until SetupBuffers.
    CMwCmdBufferCore();
    // Disables the core, deletes the frame and timed buffers, runs segment 0 of the background
    // buffer once and deletes it, ends the timer period and clears the global pointer when it
    // is this core.
    ~CMwCmdBufferCore() override;
    CMwCmdBufferCore(const CMwCmdBufferCore&) = delete;
    CMwCmdBufferCore& operator=(const CMwCmdBufferCore&) = delete;

    static CMwCmdBufferCore* Get() { return s_Core; }

    // Creates the missing buffers (frame buffers of one segment, timed ones with the segment table's
    // counts, the background buffer of one), clears the last tick and stops the game clock.
    void SetupBuffers();
    void SetSegmentTable(const CSegmentRow* table); // kSegmentTableRows rows; null: the default

    // The blocking-work bracket around long operations, on the global core; nothing when there is
    // none. Begin opens a level and gives the background buffer a step; an End without its Begin
    // does nothing.
    static void BeginBlockingWork(u32 n);
    static void EndBlockingWork();
    static void TickDuringBlockingWork(u32 n); // Begin, then End
    // Every n-th call, at most once per 10 ms, runs segment 0 of the background buffer while a
    // level is open, the core is enabled and no tick is running.
    void BackgroundTick(u32 n);
    void Enable();                        // sets IsEnabled and opens a level; nothing when set
    void Disable();                       // clears IsEnabled and ends its level; nothing when clear

    // 0-32 frame buffers, 128-145 timed buffers (SelectBuffer's numbering); null for others.
    CMwCmdBuffer* GetBuffer(u32 index) const;
    CMwCmdBuffer* GetFrameBuffer(u32 i) const { return i < kFrameBufferCount ? m_FrameBuffers[i] : nullptr; }
    CMwCmdBuffer* GetTimedBuffer(u32 j) const { return j < kTimedBufferCount ? m_TimedBuffers[j] : nullptr; }
    CMwCmdBuffer* GetBackgroundBuffer() const { return m_BackgroundBuffer; }
    const CSegmentRow& GetSegmentRow(u32 r) const { return m_SegmentTable[r]; }

    CMwTimer& GetTimer() { return m_Timer; }
    CMwScaledClock& GetGameClock() { return m_GameClock; }
    void SetAlternativeGameClock(CMwScaledClock* clock) { m_AltGameClock = clock; } // not owned
    CMwScaledClock* GetAlternativeGameClock() const { return m_AltGameClock; }
    bool IsEnabled() const { return m_IsEnabled; }
    s32 GetBlockingNesting() const { return m_BlockingNesting; }

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;

private:
    friend void CreateCmdBufferCore();
    friend struct CMwCmdBufferCoreMembers;

    static inline CMwCmdBufferCore* s_Core = nullptr;

    CMwScaledClock* m_AltGameClock = nullptr;
    CMwCmdBuffer* m_FrameBuffers[kFrameBufferCount] = {}; // each referenced
    CMwCmdBuffer* m_TimedBuffers[kTimedBufferCount] = {};
    CMwCmdBuffer* m_BackgroundBuffer = nullptr;
    u32 m_IsEnabled = 0;
    float m_PeriodEstimated = 20.0f;
    float m_PeriodSmoothing = 0.6f;
    float m_DeltaSmoothed = 0.0f;
    float m_DeltaSmoothing = 0.25f;
    u64 m_LastTick = 0;                   // counter ticks
    u64 m_TickThreshold = 0;              // 10 ms in counter ticks; 0 until computed
    s32 m_BlockingNesting = 0;
    u32 m_TickCalls = 0;
    u32 m_Busy = 0;
    CMwTimer m_Timer;
    CMwScaledClock m_GameClock;
    CSegmentRow m_SegmentTable[kSegmentTableRows];
};

// Start-up: makes the core and publishes it (a second call keeps the first core).
void CreateCmdBufferCore();
// Shutdown: deletes the global core, if any (see ~CMwCmdBufferCore).
void DeleteCmdBufferCore();
