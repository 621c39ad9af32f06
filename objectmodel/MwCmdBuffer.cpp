/*
 * Schedules commands: a buffer keeps them in one array cut into adjoining segments, and the core
 * owns the buffers, the timer and the game clock. RunSegment first drops what was uninstalled,
 * then runs a copy of one segment, with m_RunningSegment and m_RunPosition telling RemoveCmd how
 * far the pass has come. References given up along the way collect in m_Released until the list is
 * no longer being walked. The core has no buffers until SetupBuffers, and runs its background
 * buffer from BackgroundTick and from its destructor.
 */
#include "objectmodel/MwCmdBuffer.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace
{

// Moves from's storage into to (empty), leaving from empty.
template <class T> void TakeStorage(CFastBuffer<T>& from, CFastBuffer<T>& to)
{
    assert(!to.m_Items);
    to.m_Count = std::exchange(from.m_Count, 0);
    to.m_Items = std::exchange(from.m_Items, nullptr);
    to.m_Capacity = std::exchange(from.m_Capacity, 0);
}

} // namespace

// The buffer's members reach its private list from here.
struct CMwCmdBufferMembers
{
    static CMwMemberInfo s_Cmds, s_CmdCount;
    static CMwMemberInfo* const s_Table[2];
};

CMwMemberInfo CMwCmdBufferMembers::s_Cmds = MwArray<kMwTypeClass>(MW_FIELD(CMwCmdBuffer, m_Cmds), 0x0101C000, "Cmds",
                                                                  "Cmds", kMwAccessRead, "Cmd",
                                                                  0xF & ~kMwAccessWrite);
// No field stands behind it: VirtualParamGet recognises this object by its address and supplies
// the count.
CMwMemberInfo CMwCmdBufferMembers::s_CmdCount =
    MwNatural(MwComputed(), 0x0101C001, "CmdCount", "CmdCount", kMwAccessComputed);
CMwMemberInfo* const CMwCmdBufferMembers::s_Table[2] = {&s_Cmds, &s_CmdCount};

MW_DEFINE_CLASS(CMwCmdBuffer, kMwFactory, CMwCmdBufferMembers::s_Table);

CMwCmdBuffer::CMwCmdBuffer()
{
    m_Cmds.m_Segments.Reserve(kReservedSegments);
    m_Cmds.m_Segments.Add(CSegment{0, 0});
}

CMwCmdBuffer::~CMwCmdBuffer()
{
    assert(m_RunningSegment < 0 && "a buffer dies outside its own passes");
    // The list is emptied first, so an Uninstall from a command's destructor finds nothing.
    CFastBuffer<CMwCmd*> listed;
    TakeStorage(m_Cmds.m_Items, listed);
    for (u32 i = 0; i < m_Cmds.m_Segments.m_Count; ++i)
        m_Cmds.m_Segments[i] = CSegment{0, 0};
    for (u32 i = 0; i < listed.m_Count; ++i)
    {
        CMwCmd* cmd = listed.m_Items[i];
        // A command that has since chosen another buffer may be installed there, so only this
        // list's reference to it is given up.
        if (cmd->m_Buffer == this)
            cmd->Uninstall();
        cmd->Release();
    }
}

/*
================
The list
================
*/

s32 CMwCmdBuffer::FindCmd(const CMwCmd* cmd) const
{
    const CFastBuffer<CMwCmd*>& items = m_Cmds.m_Items;
    for (u32 i = 0; i < items.m_Count; ++i)
        if (items.m_Items[i] == cmd)
            return s32(i);
    return -1;
}

// The item must be below the item count, as the search has no bound of its own. Empty segments are
// passed over, since their end equals their first.
u32 CMwCmdBuffer::SegmentOf(u32 item) const
{
    const CFastBuffer<CSegment>& segments = m_Cmds.m_Segments;
    u32 s = 0;
    while (item >= segments.m_Items[s].m_First + segments.m_Items[s].m_Count)
        ++s;
    return s;
}

// Picks the segment with the fewest commands, the lowest index on a tie, then opens a place in it
// with one swap per segment above. With A | B C | D E, adding X appends it after E; it trades
// places with D, then with B, and the result is A X | C B | E D.
void CMwCmdBuffer::AddCmd(CMwCmd* cmd)
{
    if (!cmd || FindCmd(cmd) >= 0)
        return;
    CSegment* segments = m_Cmds.m_Segments.m_Items;
    const u32 last = m_Cmds.m_Segments.m_Count - 1;
    u32 target = 0;
    for (u32 i = 1; i <= last; ++i)
        if (segments[i].m_Count < segments[target].m_Count)
            target = i;

    m_Cmds.m_Items.Add(cmd);
    CMwCmd** items = m_Cmds.m_Items.m_Items;
    u32 at = m_Cmds.m_Items.m_Count - 1;
    ++segments[last].m_Count;
    // Down to the target: the last command of segment i trades places with its first, which
    // then falls to segment i - 1 as the boundary moves up.
    for (u32 i = last; i > target; --i)
    {
        std::swap(items[at], items[segments[i].m_First]);
        at = segments[i].m_First;
        ++segments[i].m_First;
        --segments[i].m_Count;
        ++segments[i - 1].m_Count;
    }
    cmd->AddRef();
}

// Carries the item to the end of its segment, then across each later boundary, so the segments
// stay adjoining. Taking A from A X | C B | E D swaps it with X, then B, then D, leaving X | B C |
// D E. The list's reference is still held; the caller must see to its release.
void CMwCmdBuffer::TakeOut(u32 item)
{
    CSegment* segments = m_Cmds.m_Segments.m_Items;
    const u32 last = m_Cmds.m_Segments.m_Count - 1;
    CMwCmd** items = m_Cmds.m_Items.m_Items;
    for (u32 i = SegmentOf(item);; ++i)
    {
        const u32 end = segments[i].m_First + segments[i].m_Count - 1;
        std::swap(items[item], items[end]);
        item = end;
        --segments[i].m_Count;
        if (i == last)
            break;
        --segments[i + 1].m_First; // the command is now the first of segment i + 1
        ++segments[i + 1].m_Count;
    }
    --m_Cmds.m_Items.m_Count;
}

void CMwCmdBuffer::ReleaseLater(CMwCmd* cmd)
{
    m_Released.Add(cmd);
}

// Releasing may run destructors that uninstall commands of this buffer: each is popped first.
void CMwCmdBuffer::DropRemoved()
{
    // Cleared before the releases below, so an uninstall made by a destructor marks the buffer
    // again for the next pass.
    m_RemovalPending = false;
    for (u32 i = 0; i < m_Cmds.m_Items.m_Count;)
    {
        CMwCmd* cmd = m_Cmds.m_Items.m_Items[i];
        // A command that moved to another buffer is dropped here even when installed there.
        if ((cmd->m_Flags & CMwCmd::kRemovalPending) || (cmd->m_Buffer && cmd->m_Buffer != this))
        {
            TakeOut(i); // what takes its place has not been looked at yet
            ReleaseLater(cmd);
        }
        else
            ++i;
    }
    while (m_Released.m_Count)
        m_Released.m_Items[--m_Released.m_Count]->Release();
}

// Has three outcomes: a command waiting in the current pass leaves at once, an ordinary removal is
// only marked for DropRemoved, and now takes the command out immediately. In the marked case the
// command's own flag decides, since m_RemovalPending says only that a sweep is due.
void CMwCmdBuffer::RemoveCmd(CMwCmd* cmd, bool now)
{
    const s32 item = FindCmd(cmd);
    if (item < 0)
        return;
    // Looks only past m_RunPosition, so a command that removes itself while running is not found
    // here and takes the path below.
    if (m_RunningSegment >= 0)
        for (u32 i = u32(m_RunPosition) + 1; i < m_Pass.m_Count; ++i)
            if (m_Pass.m_Items[i] == cmd)
            {
                m_Pass.m_Items[i] = nullptr; // still to run in this pass: it leaves now
                --m_PassCount;
                TakeOut(u32(item));
                ReleaseLater(cmd);
                return;
            }
    if (!now)
    {
        m_RemovalPending = true;
        return;
    }
    TakeOut(u32(item));
    if (m_RunningSegment >= 0)
        ReleaseLater(cmd); // it may be the command being run
    else
        cmd->Release();
}

void CMwCmdBuffer::SetSegmentCount(u32 n)
{
    m_Cmds.SetSegmentCount(n);
}

/*
================
Passes
================
*/

void CMwCmdBuffer::RunSegment(u32 index)
{
    if (m_RunningSegment >= 0)
        return;
    // Comes before the segment is read, because taking commands out moves the boundaries; it also
    // happens when index names no segment.
    if (m_RemovalPending)
        DropRemoved();
    if (index >= m_Cmds.m_Segments.m_Count)
        return;

    // The copy is taken in one move and read through locals: nothing that runs during the pass
    // grows m_Pass (a nested pass of this buffer runs nothing), so only its slots are read again,
    // since a removal may blank one.
    const CSegment segment = m_Cmds.m_Segments[index];
    const u32 count = segment.m_Count;
    m_Pass.Reserve(count);
    CMwCmd** const pass = m_Pass.m_Items;
    // An empty list may have no storage, and memcpy must not be given null even for zero bytes.
    if (count)
        std::memcpy(pass, m_Cmds.m_Items.m_Items + segment.m_First, count * sizeof *pass);
    m_Pass.m_Count = count;
    m_PassCount = count;
    m_RunningSegment = s32(index);
    for (u32 i = 0; i < count; ++i)
        if (CMwCmd* const cmd = pass[i])
        {
            m_RunPosition = s32(i); // what a removal during the run looks past
            // The cast relies on fast calls alone setting the flag, and RunOwned on its being
            // cleared once the owner is gone.
            if (cmd->m_IsFastCall)
                static_cast<CMwCmdFastCall*>(cmd)->RunOwned();
            else
                cmd->Run();
        }
    // Reset ahead of the releases: a destructor that uninstalls a command must find no pass under
    // way, or RemoveCmd would search the finished copy.
    m_RunningSegment = -1;
    m_RunPosition = -1;
    m_PassCount = 0;
    m_Pass.m_Count = 0;
    while (m_Released.m_Count)
        m_Released.m_Items[--m_Released.m_Count]->Release();
}

u32 CMwCmdBuffer::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->GetMember(u32(path->GetCursor()));
    if (member != &CMwCmdBufferMembers::s_CmdCount)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    out->SetInline(GetCmdCount());
    return 0;
}

/*
================
CMwCmdBufferCore
================
*/

// The core's members reach its private fields from here.
struct CMwCmdBufferCoreMembers
{
    static CMwMemberInfo s_IsEnabled, s_ComputerTime, s_HumanTime, s_GameTime, s_SimulationTime, s_PeriodEstimated,
        s_DeltaSmoothed, s_PeriodSmoothing, s_DeltaSmoothing;
    static CMwMemberInfo* const s_Table[9];
};

namespace
{
typedef CMwCmdBufferCoreMembers Core;
} // namespace

CMwMemberInfo Core::s_IsEnabled =
    MwBool(MW_FIELD(CMwCmdBufferCore, m_IsEnabled), 0x01020000, "IsEnabled", "IsEnabled", kMwAccessRead);
CMwMemberInfo Core::s_ComputerTime =
    MwNatural(MwComputed(), 0x01020001, "ComputerTime", "ComputerTime", kMwAccessComputed);
CMwMemberInfo Core::s_HumanTime = MwNatural(MwComputed(), 0x01020002, "HumanTime", "HumanTime", kMwAccessComputed);
CMwMemberInfo Core::s_GameTime = MwNatural(MwComputed(), 0x01020003, "GameTime", "GameTime", kMwAccessComputed);
CMwMemberInfo Core::s_SimulationTime =
    MwNatural(MwComputed(), 0x01020004, "SimulationTime", "SimulationTime", kMwAccessComputed);
CMwMemberInfo Core::s_PeriodEstimated = MwReal(MW_FIELD(CMwCmdBufferCore, m_PeriodEstimated), 0x01020005,
                                              "PeriodEstimated", "PeriodEstimated", kMwAccessReadWrite);
CMwMemberInfo Core::s_DeltaSmoothed = MwReal(MW_FIELD(CMwCmdBufferCore, m_DeltaSmoothed), 0x01020006, "DeltaSmoothed",
                                            "DeltaSmoothed", kMwAccessReadWrite);
CMwMemberInfo Core::s_PeriodSmoothing = MwRealRange(MW_FIELD(CMwCmdBufferCore, m_PeriodSmoothing), 0x01020007,
                                                   "PeriodSmoothing", "PeriodSmoothing", kMwAccessReadWrite, 0.0f, 1.0f);
CMwMemberInfo Core::s_DeltaSmoothing = MwRealRange(MW_FIELD(CMwCmdBufferCore, m_DeltaSmoothing), 0x01020008,
                                                  "DeltaSmoothing", "DeltaSmoothing", kMwAccessReadWrite, 0.0f, 1.0f);
CMwMemberInfo* const Core::s_Table[9] = {
    &s_IsEnabled,       &s_ComputerTime,  &s_HumanTime,       &s_GameTime,      &s_SimulationTime,
    &s_PeriodEstimated, &s_DeltaSmoothed, &s_PeriodSmoothing, &s_DeltaSmoothing,
};

MW_DEFINE_CLASS(CMwCmdBufferCore, kMwNoFactory, Core::s_Table);

namespace
{

// SetupBuffers picks a row through kTimedBufferRows, so row order matters and one change can touch
// several buffers: timed buffers 3 and 16 both use row 1.
const CMwCmdBufferCore::CSegmentRow kDefaultSegmentTable[CMwCmdBufferCore::kSegmentTableRows] = {
    {10, 1}, {100, 1}, {50, 1}, {100, 2}, {1000, 10}, {50, 1}, {10, 1},
};

// The segment-table row of each timed buffer: timed buffer 7 has 2 segments, 8 has 10.
const u8 kTimedBufferRows[CMwCmdBufferCore::kTimedBufferCount] = {0, 6, 0, 1, 0, 0, 0, 3, 4, 0, 0, 5, 0, 5, 0, 2, 1, 0};

CMwCmdBuffer* NewBuffer(u32 segmentCount)
{
    CMwCmdBuffer* buffer = new CMwCmdBuffer;
    buffer->AddRef();
    buffer->SetSegmentCount(segmentCount);
    return buffer;
}

void DropBuffer(CMwCmdBuffer*& buffer)
{
    // The slot is null before the release, so code run by it finds no dying buffer there.
    if (CMwCmdBuffer* b = std::exchange(buffer, nullptr))
        b->Release();
}

} // namespace

CMwCmdBufferCore::CMwCmdBufferCore()
{
    BeginTimerPeriod();
    // Must precede Init, which reads the timer's elapsed time as the clock's base.
    m_Timer.Start();
    m_GameClock.Init(&m_Timer, 1.0f);
    SetSegmentTable(nullptr);
}

CMwCmdBufferCore::~CMwCmdBufferCore()
{
    // From here BackgroundTick refuses to run, so the background buffer's last pass is the direct
    // call below, made when the frame and timed buffers are already dropped but s_Core is not yet
    // cleared.
    Disable();
    for (CMwCmdBuffer*& buffer : m_FrameBuffers)
        DropBuffer(buffer);
    for (CMwCmdBuffer*& buffer : m_TimedBuffers)
        DropBuffer(buffer);
    if (m_BackgroundBuffer)
    {
        m_BackgroundBuffer->RunSegment(0);
        DropBuffer(m_BackgroundBuffer);
    }
    EndTimerPeriod();
    if (s_Core == this)
        s_Core = nullptr;
}

// Copies the rows, so the table need not outlive the call. Buffers already made keep their segment
// counts; those SetupBuffers creates later follow the new table.
void CMwCmdBufferCore::SetSegmentTable(const CSegmentRow* table)
{
    if (!table)
        table = kDefaultSegmentTable;
    for (u32 r = 0; r < kSegmentTableRows; ++r)
        m_SegmentTable[r] = table[r];
}

void CMwCmdBufferCore::SetupBuffers()
{
    // Filled slots are skipped, so a repeated call keeps the buffers and their commands, though it
    // still stops the clock.
    for (CMwCmdBuffer*& buffer : m_FrameBuffers)
        if (!buffer)
            buffer = NewBuffer(1);
    for (u32 j = 0; j < kTimedBufferCount; ++j)
        if (!m_TimedBuffers[j])
            m_TimedBuffers[j] = NewBuffer(m_SegmentTable[kTimedBufferRows[j]].m_SegmentCount);
    if (!m_BackgroundBuffer)
        m_BackgroundBuffer = NewBuffer(1);
    m_LastTick = 0;
    m_GameClock.SetSpeed(0.0f);
}

CMwCmdBuffer* CMwCmdBufferCore::GetBuffer(u32 index) const
{
    if (index < kMwCmdBufferTimedFirst)
        return GetFrameBuffer(index);
    return GetTimedBuffer(index - kMwCmdBufferTimedFirst);
}

/*
================
Blocking work and the background tick
================
*/

void CMwCmdBufferCore::BeginBlockingWork(u32 n)
{
    if (CMwCmdBufferCore* core = s_Core)
    {
        // Raised first, because BackgroundTick returns at once at level 0.
        ++core->m_BlockingNesting;
        core->BackgroundTick(n);
    }
}

void CMwCmdBufferCore::EndBlockingWork()
{
    if (CMwCmdBufferCore* core = s_Core; core && core->m_BlockingNesting > 0)
        --core->m_BlockingNesting;
}

void CMwCmdBufferCore::TickDuringBlockingWork(u32 n)
{
    BeginBlockingWork(n);
    EndBlockingWork();
}

// Passes three gates in turn: the state test, the call count and the clock. With n = 4 the first
// three calls only count and the fourth reads the counter. If that comes too early it runs
// nothing, yet the count has restarted, so four more calls are needed.
void CMwCmdBufferCore::BackgroundTick(u32 n)
{
    if (m_BlockingNesting <= 0 || !m_IsEnabled || m_Busy)
        return;
    if (++m_TickCalls < n)
        return;
    m_TickCalls = 0;
    if (!m_TickThreshold)
        m_TickThreshold = u64(double(GetPerfFrequency()) * 0.01);
    u64 now;
    ReadPerfCounter(&now);
    if (now - m_LastTick <= m_TickThreshold)
        return;
    m_LastTick = now;
    // A background command that opens a blocking bracket comes back here; m_Busy stops it from
    // starting another tick.
    m_Busy = 1;
    if (m_BackgroundBuffer)
        m_BackgroundBuffer->RunSegment(0);
    m_Busy = 0;
}

void CMwCmdBufferCore::Enable()
{
    if (m_IsEnabled)
        return;
    m_IsEnabled = 1;
    // Holds one level for as long as the core is enabled, so a direct BackgroundTick needs no
    // bracket around it; Disable gives the level back.
    ++m_BlockingNesting;
}

void CMwCmdBufferCore::Disable()
{
    if (!m_IsEnabled)
        return;
    m_IsEnabled = 0;
    if (m_BlockingNesting > 0)
        --m_BlockingNesting;
}

u32 CMwCmdBufferCore::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->GetMember(u32(path->GetCursor()));
    u32 value;
    // These times are the stored values, not GetElapsedMs or GetTime, so they change only through
    // Start, Init or a write through GetTimePtr.
    if (member == &Core::s_ComputerTime || member == &Core::s_HumanTime)
        value = *m_Timer.GetTimePtr();
    else if (member == &Core::s_GameTime)
        value = m_AltGameClock ? *m_AltGameClock->GetTimePtr() : *m_GameClock.GetTimePtr();
    else if (member == &Core::s_SimulationTime)
        value = *m_GameClock.GetTimePtr();
    else
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    out->SetInline(value);
    return 0;
}

void CreateCmdBufferCore()
{
    // s_Core is set only after the constructor returns, so Get gives null while the core is being
    // built.
    if (!CMwCmdBufferCore::s_Core)
        CMwCmdBufferCore::s_Core = new CMwCmdBufferCore;
}

void DeleteCmdBufferCore()
{
    delete CMwCmdBufferCore::Get();
}
