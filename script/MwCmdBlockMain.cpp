/*
 * Runs a script's root block for a chosen node and lets several runs of that block be in progress
 * at once. RunWithNod stores the node through SetThis and runs the block; PushFrame gives a run
 * its invocation frame, which Sleep or Wait marks as waiting before installing a timer command.
 * OnTimer picks the waiting frames that are ready and runs the block again with the suspended flag
 * set, which is how Run tells a resume from a new start. The Sleep and Wait instructions evaluate
 * their expression and leave the suspension to their parent block.
 */
#include "script/MwCmdBlockMain.h"

#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "script/MwCmdAffect.h"
#include "script/MwCmdProcedure.h"
#include "script/MwCmdScriptVar.h"
#include "utilities/ClassicLog.h"

namespace
{

const CMwProcParam s_ExecuteParams[] = {{kMwClassId_CMwNod, "This", 1}};

CMwMemberInfo s_Variables = MwArray<kMwTypeClass>(MW_FIELD(CMwCmdBlockMain, m_ExternVariables),
                                                  kMwMemberId_CMwCmdBlockMain_Variables, "Variables", "Variables",
                                                  kMwAccessRead, "Variable", kMwAccessRead);
CMwMemberInfo s_Execute = MwProc<&CMwCmdBlockMain::ExecuteMember>(kMwMemberId_CMwCmdBlockMain_Execute, "Execute",
                                                                  "Execute", kMwAccessReadWrite, s_ExecuteParams);
CMwMemberInfo s_Methods = MwArray<kMwTypeClass>(MW_FIELD(CMwCmdBlockMain, m_Procedures),
                                                kMwMemberId_CMwCmdBlockMain_Methods, "Methods", "Methods",
                                                kMwAccessRead, "Method", kMwAccessRead);
CMwMemberInfo* const s_MainMembers[] = {&s_Variables, &s_Execute, &s_Methods};

CMwMemberInfo s_SleepTime = MwClass(MW_FIELD(CMwCmdSleep, m_Time), kMwMemberId_CMwCmdSleep_Time, "Time", "Time",
                                    kMwAccessRead);
CMwMemberInfo* const s_SleepMembers[] = {&s_SleepTime};
CMwMemberInfo s_WaitCondition = MwClass(MW_FIELD(CMwCmdWait, m_Condition), kMwMemberId_CMwCmdWait_Condition,
                                        "Condition", "Condition", kMwAccessRead);
CMwMemberInfo* const s_WaitMembers[] = {&s_WaitCondition};

// Without a scheduler core the time is 0, so a script clock read before the core exists gives a
// constant rather than failing.
u32 CoreClock()
{
    CMwCmdBufferCore* core = CMwCmdBufferCore::Get();
    if (!core)
        return 0;
    CMwScaledClock* alternative = core->GetAlternativeGameClock();
    return alternative ? alternative->GetTime() : core->GetGameClock().GetTime();
}

// Not null at any time: MwSetScriptClock puts CoreClock back when given null, so MwScriptNow calls
// it unchecked.
MwScriptClockFn s_Clock = &CoreClock;

} // namespace

MW_DEFINE_CLASS(CMwCmdBlockMain, kMwFactory, s_MainMembers);
MW_DEFINE_CLASS(CMwCmdSleep, kMwFactory, s_SleepMembers);
MW_DEFINE_CLASS(CMwCmdWait, kMwFactory, s_WaitMembers);

// Old0 to Old4 are accepted for reading; writing uses the last chunk. ArchiveChunk must keep a
// case for each of them.
MW_DEFINE_CHUNKS(CMwCmdBlockMain,
                 {kMwChunkId_CMwCmdBlockMain_Old0, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlockMain_Old1, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlockMain_Old2, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlockMain_Old3, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlockMain_Old4, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdBlockMain, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdSleep, {kMwClassId_CMwCmdSleep, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdWait, {kMwClassId_CMwCmdWait, kMwChunkReadWrite})

u32 MwScriptNow()
{
    return s_Clock();
}

void MwSetScriptClock(MwScriptClockFn clock)
{
    s_Clock = clock ? clock : &CoreClock;
}

/*
================
CMwCmdBlockMainFrame
================
*/

CMwCmdBlockMainFrame::~CMwCmdBlockMainFrame()
{
    MwReleaseChild(m_Condition);
    // The count drops before the Release, so code run by a node's destruction does not find that
    // node in the list any more.
    while (m_Held.m_Count)
        m_Held.m_Items[--m_Held.m_Count]->Release();
}

/*
================
CMwCmdBlockMain: life, entry, this
================
*/

CMwCmdBlockMain::CMwCmdBlockMain()
{
    m_PlainFrames = false;
}

// The timer command goes first, since it calls back into this object. The invocations follow with
// their conditions and held nodes, and the block's own lists come last.
CMwCmdBlockMain::~CMwCmdBlockMain()
{
    if (CMwCmdFastCall* timer = m_TimerCmd)
    {
        // The member is cleared before the command is released, so nothing reached from Uninstall
        // or Release can pick up the old pointer.
        m_TimerCmd = nullptr;
        timer->Uninstall();
        timer->Release();
    }
    while (m_Invocations.m_Count)
        delete m_Invocations.m_Items[--m_Invocations.m_Count];
    m_Current = nullptr;
    // The views are counted nodes that others may still hold, so each is detached from its
    // variable before this block drops its reference.
    for (u32 i = 0; i < m_ExternVariables.m_Count; ++i)
        if (m_ExternVariables[i])
            m_ExternVariables[i]->Attach(nullptr);
    MwReleaseList(m_ExternVariables);
    MwReleaseList(m_Initialisers);
    MwReleaseList(m_Procedures);
}

// The class test comes before SetThis, so a refused node changes nothing: the previous this stays
// and no initialiser runs.
u32 CMwCmdBlockMain::RunWithNod(CMwNod* nod)
{
    if (!nod || (m_RequiredClassId && !nod->IsKindOf(m_RequiredClassId)))
        return 0;
    SetThis(nod);
    RunChild(this);
    return 1;
}

void CMwCmdBlockMain::ExecuteMember(CMwMemberPath* path)
{
    s32 cache = -1;
    // The entry found is the address of a node pointer, hence the extra dereference. A missing
    // argument becomes a null node, which RunWithNod refuses.
    const uintptr_t entry = path->FindEntryOfKind(0, CMwMemberPath::kKindArgument + 2, &cache);
    RunWithNod(entry ? *reinterpret_cast<CMwNod* const*>(entry) : nullptr);
}

// Keeps a block once in the list however often it suspends. The list holds plain pointers, which
// relies on the blocks belonging to this script's tree.
void CMwCmdBlockMain::NoteSuspended(CMwCmdBlock* block)
{
    for (u32 i = 0; i < m_SuspendedBlocks.m_Count; ++i)
        if (m_SuspendedBlocks[i] == block)
            return;
    m_SuspendedBlocks.Add(block);
}

// The suspended flag on entry decides the kind of run. OnTimer sets it before a resume, so the
// flags along the resumed path stay; without it, every noted block is reset and the list emptied.
void CMwCmdBlockMain::Run()
{
    if (!(m_BlockFlags & kSuspended))
    {
        // A new invocation enters every block afresh, and runs with the current this, also when
        // its node died since it was given.
        for (u32 i = 0; i < m_SuspendedBlocks.m_Count; ++i)
            m_SuspendedBlocks[i]->SetBlockFlag(kSuspended, false);
        m_SuspendedBlocks.m_Count = 0;
        // m_This gives null once its node is gone, while m_ThisGiven still has the old address, so
        // the two differ and the instructions are given null. The base SetThis is called directly
        // because this class's version would also go through the initialisers.
        if (m_This.Get() != m_ThisGiven)
        {
            m_ThisGiven = m_This.Get();
            CMwCmdBlock::SetThis(m_ThisGiven);
        }
    }
    CMwCmdBlock::Run();
    // Sleep and Wait set this flag during the run. Left on, it would make the next RunWithNod look
    // like a resume.
    m_BlockFlags &= ~kSuspended;
}

// Also called by RestoreFrame when an invocation comes back, so it has to bear repetition: the
// required class is taken once, and initialisers whose variable is already assigned are passed
// over.
void CMwCmdBlockMain::SetThis(CMwNod* nod)
{
    m_This.Set(nod);
    if (nod)
    {
        // The first node fixes the class for later runs: after a node of class A, RunWithNod
        // refuses nodes that are not of kind A, unless SetThisClassId changes it.
        if (!m_RequiredClassId)
            SetThisClassId(nod->GetClassId());
        for (u32 i = 0; i < m_Initialisers.m_Count; ++i)
        {
            CMwCmdAffectIdent* initialiser = m_Initialisers[i];
            // An initialiser whose variable cannot be found has no assigned mark to test, so it
            // runs at each call with a node.
            const CBlockVariable* variable = initialiser ? initialiser->GetVariable() : nullptr;
            if (initialiser && (!variable || !variable->m_Assigned))
                RunChild(initialiser);
        }
    }
    m_ThisGiven = nod;
    CMwCmdBlock::SetThis(nod);
}

CMwNod* CMwCmdBlockMain::GetThis()
{
    return m_This.Get();
}

u32 CMwCmdBlockMain::GetThisClassId()
{
    return m_RequiredClassId;
}

void CMwCmdBlockMain::SetThisClassId(u32 classId)
{
    m_RequiredClassId = classId;
}

// The variables are attached last, because their lookup starts from the parent scripts of the
// initialisers, and those links come from binding.
void CMwCmdBlockMain::Bind(CMwCmdScript* parent)
{
    CMwCmdBlock::Bind(parent);
    for (u32 i = 0; i < m_Procedures.m_Count; ++i)
        BindChild(m_Procedures[i], this);
    AttachVariables();
}

void CMwCmdBlockMain::AttachVariables()
{
    for (u32 i = 0; i < m_ExternVariables.m_Count; ++i)
    {
        CMwCmdScriptVar* view = m_ExternVariables[i];
        if (!view)
            continue;
        // View i goes with initialiser i. With three views and two initialisers, view 2 has no
        // partner and is attached to nothing, as is a view whose initialiser is null.
        const CMwCmdAffectIdent* initialiser = i < m_Initialisers.m_Count ? m_Initialisers[i] : nullptr;
        view->Attach(initialiser ? LookupScriptVariable(initialiser->GetParentScript(), initialiser->m_Ident.m_Name)
                                 : nullptr);
    }
}

void CMwCmdBlockMain::AddProcedure(CMwCmdBlockProcedure* procedure)
{
    MwAddChild(m_Procedures, procedure);
}

// Adding to both lists in one call keeps the index pairing that AttachVariables depends on.
void CMwCmdBlockMain::AddExternVariable(CMwCmdAffectIdent* initialiser, CMwCmdScriptVar* view)
{
    MwAddChild(m_Initialisers, initialiser);
    MwAddChild(m_ExternVariables, view);
}

/*
================
Invocations
================
*/

void CMwCmdBlockMain::PushFrame()
{
    CMwCmdBlock::PushFrame();
    CMwCmdBlockMainFrame* frame = new CMwCmdBlockMainFrame;
    // Positions in m_Invocations shift when frames are restored or discarded, so OnTimer
    // recognises an invocation by this id instead.
    frame->m_Id = m_NextInvocationId++;
    // The invocation remembers the this it started with, because another invocation may change the
    // block's own before this one resumes.
    frame->m_This.Set(m_This.Get());
    m_Invocations.Add(frame);
    m_Current = frame;
}

// Clears m_Current when it points at the frame, so that no pointer to a deleted frame remains. The
// caller has already taken the frame out of m_Invocations.
void CMwCmdBlockMain::DiscardInvocation(CMwCmdBlockMainFrame* frame)
{
    if (m_Current == frame)
        m_Current = nullptr;
    delete frame;                         // the condition, the held nodes last first, the link
}

// Mirrors in m_Invocations what the base class does with its frames. If the base refuses, the
// invocations stay as they are.
bool CMwCmdBlockMain::RestoreFrame(u32 n, bool discard)
{
    if (!CMwCmdBlock::RestoreFrame(n, discard))
        return false;
    // Frame numbers start at 1 here, so frame 1 is invocation 0. An n of 0 wraps to the largest
    // u32 and leaves through the range test below.
    const u32 j = n - 1;
    if (j >= m_Invocations.m_Count)
        return true;
    CMwCmdBlockMainFrame* frame = m_Invocations[j];
    // A lone frame is already the last one, so there is nothing to move.
    if (m_Invocations.m_Count == 1 && !discard)
    {
        m_Current = frame;
        SetThis(frame->m_This.Get());     // the invocation's own this, also when it is alone
        return true;
    }
    // Closes the gap left by the frame; unless it is discarded, it is then added at the end. With
    // invocations A, B, C and n = 2 the list becomes A, C and then A, C, B, with B current.
    for (u32 i = j + 1; i < m_Invocations.m_Count; ++i)
        m_Invocations.m_Items[i - 1] = m_Invocations.m_Items[i];
    --m_Invocations.m_Count;
    if (discard)
    {
        DiscardInvocation(frame);
        // After a discard no invocation is current, even if the current one was another frame.
        // Sleep, Wait and HoldNodInFrame test for that null.
        m_Current = nullptr;
        return true;
    }
    m_Invocations.Add(frame);
    m_Current = frame;
    SetThis(frame->m_This.Get());
    return true;
}

// The expression is not read here; setting the stop flag is the whole effect.
void CMwCmdBlockMain::Return(CMwCmdExp*)
{
    m_BlockFlags |= kStop;
}

void CMwCmdBlockMain::Sleep(u32 ms)
{
    m_BlockFlags |= kSuspended;
    if (m_Current)
    {
        m_Current->m_Waiting = 1;
        m_Current->m_Start = MwScriptNow();
        m_Current->m_Duration = ms;
        // OnTimer prefers a condition over the time, so one left from an earlier Wait must go or
        // the duration would be ignored.
        MwReleaseChild(m_Current->m_Condition);
    }
    InstallTimer();
}

void CMwCmdBlockMain::Wait(CMwCmdExpBool* condition)
{
    m_BlockFlags |= kSuspended;
    if (m_Current)
    {
        m_Current->m_Waiting = 1;
        // The frame takes its own reference to the condition. The start and duration keep their
        // old values, which OnTimer does not look at while a condition is set.
        MwSetChild(m_Current->m_Condition, condition);
    }
    InstallTimer();
}

// Creates the command on first use and keeps a reference beside the one the buffer may hold. Later
// calls reuse it until OnTimer or the destructor drops it.
void CMwCmdBlockMain::InstallTimer()
{
    if (!m_TimerCmd)
    {
        m_TimerCmd = MwNewFastCall<&CMwCmdBlockMain::OnTimer>(this);
        m_TimerCmd->AddRef();
    }
    m_TimerCmd->SelectBuffer(kMwCmdBufferScript);
    m_TimerCmd->Install();
}

void CMwCmdBlockMain::HoldNodInFrame(CMwNod* nod)
{
    if (!nod || !m_Current)
        return;
    // Paired with the Release in the frame's destructor.
    nod->AddRef();
    m_Current->m_Held.Add(nod);
}

void CMwCmdBlockMain::OnTimer()
{
    AddRef();                             // a script may drop the last other reference to its block
    // Invocations waiting at the start of the pass, by id: each resumes at most once, whatever
    // the resumes do to the order of the frames.
    CFastBuffer<u32> waiting;
    for (u32 j = 0; j < m_Invocations.m_Count; ++j)
        if (m_Invocations[j]->m_Waiting)
            waiting.Add(m_Invocations[j]->m_Id);
    const u32 now = MwScriptNow();
    for (u32 k = 0; k < waiting.m_Count; ++k)
    {
        // Searched again for each id, since an earlier resume in this pass may have moved or ended
        // invocations. One that is gone or no longer waiting is skipped.
        u32 j = 0;
        while (j < m_Invocations.m_Count && m_Invocations[j]->m_Id != waiting[k])
            ++j;
        if (j == m_Invocations.m_Count || !m_Invocations[j]->m_Waiting)
            continue;
        CMwCmdBlockMainFrame* frame = m_Invocations[j];
        bool ready;
        // A condition is evaluated afresh on each pass, with an extra reference so that it
        // outlives its own run. Otherwise the elapsed time is a u32 difference, which stays right
        // across a wrap of the clock: start 0xFFFFFFF0 and now 0x10 give 32 ms.
        if (CMwCmdExpBool* condition = frame->m_Condition)
        {
            condition->AddRef();
            RunChild(condition);
            ready = condition->m_Value != 0;
            condition->Release();
        }
        else
            ready = u32(now - frame->m_Start) >= frame->m_Duration;
        if (!ready)
            continue;
        // The waiting state is cleared before the run, so a Sleep or Wait reached during the
        // resume can set it again for a later pass.
        MwReleaseChild(frame->m_Condition);
        frame->m_Waiting = 0;
        // Makes Run treat the coming call as a resume. Without it the noted blocks would lose
        // their suspended flags and start from the beginning.
        m_BlockFlags |= kSuspended;
        ResumeFrame(j);
        RunChild(this);
    }
    // Counted after the resumes, because a resumed script may be waiting again. If the command
    // goes, the next Sleep or Wait creates a new one through InstallTimer.
    bool anyWaiting = false;
    for (u32 j = 0; j < m_Invocations.m_Count; ++j)
        anyWaiting = anyWaiting || m_Invocations[j]->m_Waiting;
    if (!anyWaiting)
        if (CMwCmdFastCall* timer = m_TimerCmd)
        {
            m_TimerCmd = nullptr;
            timer->Uninstall();
            timer->Release();
        }
    // Balances the AddRef at the top and may destroy this object, so it has to stay the last
    // statement.
    Release();
}

/*
================
Chunks
================
*/

u32 CMwCmdBlockMain::GetExtraChunkId(u32) const
{
    // This id has the same value as the Old0 chunk, for which ArchiveChunk does nothing.
    return kMwClassId_CMwCmdBlockMain;
}

u32 CMwCmdBlockMain::GetExtraChunkCount() const
{
    return 1;
}

// Reading and writing share one order: procedures if present, then initialisers, then views.
// Changing it breaks existing data.
void CMwCmdBlockMain::ArchiveLists(CClassicArchive& archive, bool withProcedures)
{
    if (withProcedures)
        MwArchiveChildList(archive, m_Procedures, "procedures");
    // The initialisers are back references into the body, whose children they are: kept with a
    // reference, they are no children of this block.
    u32 count = m_Initialisers.m_Count;
    MwArchiveCount(archive, count, "initialisers");
    if (archive.m_IsWriting)
        for (u32 i = 0; i < count; ++i)
            MwArchiveNodPtr(archive, m_Initialisers.m_Items[i]);
    else
    {
        MwReleaseList(m_Initialisers);
        m_Initialisers.SetCount(count);
        for (u32 i = 0; i < count; ++i)
        {
            // Null entries keep their slot, since dropping one would shift the pairing with the
            // views. The AddRef is the list's own reference, given back by MwReleaseList.
            MwArchiveNodPtr(archive, m_Initialisers.m_Items[i]);
            if (m_Initialisers.m_Items[i])
                m_Initialisers.m_Items[i]->AddRef();
        }
    }
    MwArchiveChildList(archive, m_ExternVariables, "script variables");
}

// The text and the flag pass through the archive even when nothing is logged, because the data
// after them would otherwise be read from the wrong position.
void CMwCmdBlockMain::ReadSource(CClassicArchive& archive, bool log)
{
    CClassicString source;
    u32 flag = 1;
    archive.ArchiveStrings(&source);
    archive.ArchiveBools(&flag);
    if (!log || archive.m_IsWriting)
        return;
    CClassicString id;
    m_Id.GetText(id);
    CClassicString dashes;
    for (u32 i = 0; i < 84; ++i)
        dashes << "-";
    CClassicLog& out = CClassicLog::Get();
    // The log line is shared, so it is emptied before each piece and flushed after it.
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "Error : script " << id << " hasn't been archived in release format => " << "\r\n";
    out.Flush();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << dashes << "\r\n";
    out.Flush();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << source << "\r\n";
    out.Flush();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << dashes << "\r\n";
    out.Flush();
}

void CMwCmdBlockMain::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    switch (chunkId)
    {
    case kMwChunkId_CMwCmdBlockMain_Old0:
    case kMwChunkId_CMwCmdBlockMain_Old1:
    case kMwChunkId_CMwCmdBlockMain_Old2:
        return;
    case kMwChunkId_CMwCmdBlockMain_Old3:
    case kMwChunkId_CMwCmdBlockMain_Old4:
        // In these layouts the lists are stored whatever the mode flag says, the source follows
        // only when the flag is clear, and the id comes last.
        archive.ArchiveU32s(&m_RequiredClassId);
        ArchiveLists(archive, chunkId == kMwChunkId_CMwCmdBlockMain_Old4);
        AttachVariables();
        if (!archive.m_ModeFlag)
            ReadSource(archive, false);
        m_Id.Archive(archive);
        break;
    case kMwChunkId_CMwCmdBlockMain:
        m_Id.Archive(archive);
        archive.ArchiveU32s(&m_RequiredClassId);
        // Here the mode flag chooses between the lists and the source text. The source branch
        // fills no lists; on reading it logs the text.
        if (archive.m_ModeFlag)
            ArchiveLists(archive, true);
        else
            ReadSource(archive, true);
        break;
    default:
        CMwCmdBlock::ArchiveChunk(archive, chunkId);
        return;
    }
    // After reading, the whole tree is bound from this block as its root, with no parent. The
    // empty old chunks have returned before this point.
    if (!archive.m_IsWriting)
        BindChild(this, nullptr);
}

/*
================
Sleep and Wait
================
*/

void MwStepOverInParent(CMwCmdScript* inst)
{
    // A Sleep at position 4 lets its block go on at 5. Without the step the block would run the
    // same instruction again and suspend once more.
    if (CMwCmdBlock* parent = inst->GetParentBlock())
        parent->SetPosition(parent->GetPosition() + 1);
}

CMwCmdSleep::~CMwCmdSleep()
{
    MwReleaseChildren(m_Time);
}

// Without a time expression the instruction does nothing. A value of -1 becomes 4294967295 ms,
// close to 50 days.
void CMwCmdSleep::Run()
{
    if (!m_Time)
        return;
    RunChild(m_Time);
    const s32 ms = m_Time->GetInteger();
    if (CMwCmdBlock* parent = GetParentBlock())
        parent->Sleep(u32(ms));
}

void CMwCmdSleep::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    BindChild(m_Time, parent);
}

void CMwCmdSleep::SetThis(CMwNod* nod)
{
    SetThisChild(m_Time, nod);
}

// The end of the path for a resume: an instruction has no frame of its own, so n is not needed.
void CMwCmdSleep::ResumeFrame(u32)
{
    MwStepOverInParent(this);
}

void CMwCmdSleep::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwClassId_CMwCmdSleep)
        MwArchiveChildren(archive, m_Time);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}

CMwCmdWait::~CMwCmdWait()
{
    MwReleaseChildren(m_Condition);
}

// A condition that is already true lets the script go on without suspending. Otherwise the same
// expression object is handed over, to be evaluated again by OnTimer.
void CMwCmdWait::Run()
{
    if (!m_Condition)
        return;
    RunChild(m_Condition);
    if (!m_Condition->m_Value)
        if (CMwCmdBlock* parent = GetParentBlock())
            parent->Wait(m_Condition);
}

void CMwCmdWait::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    BindChild(m_Condition, parent);
}

void CMwCmdWait::SetThis(CMwNod* nod)
{
    SetThisChild(m_Condition, nod);
}

void CMwCmdWait::ResumeFrame(u32)
{
    MwStepOverInParent(this);
}

void CMwCmdWait::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwClassId_CMwCmdWait)
        MwArchiveChildren(archive, m_Condition);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}
