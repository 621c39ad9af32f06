// The main block: the root of a script, with the script's procedures and functions and the
// variables it exposes as nodes. It is entered through member Execute (the script run for one
// object, its "this") or member Run, and it keeps the invocations that Sleep or Wait suspended,
// resuming them from a timer command in frame command buffer 13:
//
//     main->RunWithNod(nod);       // runs until the end, or until a Sleep or Wait
//     ...                          // buffer 13 runs OnTimer, which resumes the ready invocations
//
// Invocation j owns frame j + 1 of the main block (and of every block on the path where it
// suspended) and invocation frame j here: its waiting state, the nodes held for it and its this.
#pragma once

#include "objectmodel/MwCmd.h"
#include "objectmodel/MwNodId.h"
#include "script/MwCmdBlock.h"
#include "script/MwCmdExpTyped.h"

class CMwCmdAffectIdent;
class CMwCmdBlockProcedure;
class CMwCmdExpBool;
class CMwCmdFastCall;
class CMwCmdScriptVar;

constexpr u32 kMwMemberId_CMwCmdBlockMain_Variables = kMwClassId_CMwCmdBlockMain;
constexpr u32 kMwMemberId_CMwCmdBlockMain_Execute = kMwClassId_CMwCmdBlockMain | 1;
constexpr u32 kMwMemberId_CMwCmdBlockMain_Methods = kMwClassId_CMwCmdBlockMain | 2;
constexpr u32 kMwChunkId_CMwCmdBlockMain_Old0 = kMwClassId_CMwCmdBlockMain;     // empty
constexpr u32 kMwChunkId_CMwCmdBlockMain_Old1 = kMwClassId_CMwCmdBlockMain | 1; // empty
constexpr u32 kMwChunkId_CMwCmdBlockMain_Old2 = kMwClassId_CMwCmdBlockMain | 2; // empty
constexpr u32 kMwChunkId_CMwCmdBlockMain_Old3 = kMwClassId_CMwCmdBlockMain | 3; // no procedures
constexpr u32 kMwChunkId_CMwCmdBlockMain_Old4 = kMwClassId_CMwCmdBlockMain | 4;
constexpr u32 kMwChunkId_CMwCmdBlockMain = kMwClassId_CMwCmdBlockMain | 5;
constexpr u32 kMwMemberId_CMwCmdSleep_Time = kMwClassId_CMwCmdSleep;
constexpr u32 kMwMemberId_CMwCmdWait_Condition = kMwClassId_CMwCmdWait;

// The game clock in u32 milliseconds, as Sleep reads it: the scheduler core's alternative game
// clock when one is set, else its game clock. Tests put a clock of their own in its place (null:
// the core's again).
typedef u32 (*MwScriptClockFn)();
u32 MwScriptNow();
void MwSetScriptClock(MwScriptClockFn clock);

// One invocation that has not ended.
struct CMwCmdBlockMainFrame
{
    u32 m_Id = 0;                         // unique while the main block lives
    u32 m_Waiting = 0;
    u32 m_Start = 0;                      // ms, game clock
    u32 m_Duration = 0;
    CMwCmdExpBool* m_Condition = nullptr; // one reference
    CFastBuffer<CMwNod*> m_Held;          // one reference each, released last first
    CMwNodLink m_This;                    // null once that node is gone

    CMwCmdBlockMainFrame() = default;
    ~CMwCmdBlockMainFrame();
    CMwCmdBlockMainFrame(const CMwCmdBlockMainFrame&) = delete;
    CMwCmdBlockMainFrame& operator=(const CMwCmdBlockMainFrame&) = delete;
};

class CMwCmdBlockMain : public CMwCmdBlock
{
    MW_DECLARE_CLASS(CMwCmdBlockMain, CMwCmdBlock, kMwClassId_CMwCmdBlockMain)
    MW_DECLARE_CHUNKS(CMwCmdBlock)

    CMwNodId m_Id;
    CFastArray<CMwCmdBlockProcedure*> m_Procedures; // member Methods; one reference each
    // The main body's assignments giving the exposed variables their first values, index-aligned
    // with them. One reference each (they also stand in the body).
    CFastArray<CMwCmdAffectIdent*> m_Initialisers;
    CFastArray<CMwCmdScriptVar*> m_ExternVariables; // member Variables; one reference each

    CMwCmdBlockMain();
    ~CMwCmdBlockMain() override;

    CMwNodId* GetIdPtr() override { return &m_Id; }

    // Execute: 0 for a null node, or one not of the required class (0 accepts any node); else
    // SetThis, Run and 1.
    u32 RunWithNod(CMwNod* nod);
    void Run() override;                  // the block's run; the suspended flag cleared after it
    // The required class from the first node when still 0, this, the pending initialisers, then
    // this to every instruction.
    void SetThis(CMwNod* nod) override;
    CMwNod* GetThis() override;
    u32 GetThisClassId() override;
    virtual void SetThisClassId(u32 classId);
    // The block's Bind, then the procedures with this block, then each exposed variable attached
    // to the variable its initialiser names.
    void Bind(CMwCmdScript* parent) override;

    void PushFrame() override;            // and a new invocation frame, current
    bool RestoreFrame(u32 n, bool discard) override; // invocation frame n - 1 follows
    void Return(CMwCmdExp* exp) override; // the invocation ends: the stop flag
    void Sleep(u32 ms) override;
    void Wait(CMwCmdExpBool* condition) override;

    // Keeps nod (one reference) until the current invocation ends; nothing without one.
    void HoldNodInFrame(CMwNod* nod);
    // Resumes, once each, the invocations that were waiting and are ready at the start of the
    // pass; with none left waiting, the timer command goes.
    void OnTimer();

    // A block of this script that suspended: its flag is cleared when a new invocation starts,
    // so that the new one enters it afresh (resuming sets it again on the resumed path).
    void NoteSuspended(CMwCmdBlock* block);

    u32 GetInvocationCount() const { return m_Invocations.m_Count; }
    const CMwCmdBlockMainFrame& GetInvocation(u32 j) const { return *m_Invocations[j]; }
    const CMwCmdBlockMainFrame* GetCurrentInvocation() const { return m_Current; }
    CMwCmdFastCall* GetTimerCmd() const { return m_TimerCmd; }

    // Building, in place of reading: one reference each; exposed variable i is attached at Bind to
    // the variable initialiser i names.
    void AddProcedure(CMwCmdBlockProcedure* procedure);
    void AddExternVariable(CMwCmdAffectIdent* initialiser, CMwCmdScriptVar* view);

    void ExecuteMember(CMwMemberPath* path); // member Execute: argument This (Class)
    u32 GetExtraChunkId(u32 index) const override;
    u32 GetExtraChunkCount() const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

private:
    void InstallTimer();
    void DiscardInvocation(CMwCmdBlockMainFrame* frame);
    void AttachVariables();               // exposed variable i to initialiser i's variable
    void ArchiveLists(CClassicArchive& archive, bool withProcedures);
    void ReadSource(CClassicArchive& archive, bool log);

    CMwCmdFastCall* m_TimerCmd = nullptr; // one reference; exists while an invocation may wait
    CFastBuffer<CMwCmdBlockMainFrame*> m_Invocations;
    CMwCmdBlockMainFrame* m_Current = nullptr;
    CFastBuffer<CMwCmdBlock*> m_SuspendedBlocks; // blocks of this tree, not referenced
    CMwNodLink m_This;
    CMwNod* m_ThisGiven = nullptr;        // what the instructions were last given (compared only)
    u32 m_RequiredClassId = 0;
    u32 m_NextInvocationId = 1;
};

// Sleep (member Time, milliseconds): the integer, or the float truncated toward zero; a negative
// one is an unsigned duration. Resuming continues after it.
class CMwCmdSleep : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdSleep, CMwCmdInst, kMwClassId_CMwCmdSleep)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpNum* m_Time = nullptr;       // one reference

    ~CMwCmdSleep() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ResumeFrame(u32 n) override;     // the parent block goes past this instruction
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the expression
};

// Wait (member Condition): suspends while the condition is false; resuming continues after it.
class CMwCmdWait : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdWait, CMwCmdInst, kMwClassId_CMwCmdWait)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpBool* m_Condition = nullptr; // one reference

    ~CMwCmdWait() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ResumeFrame(u32 n) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Resuming: the instruction's parent block goes past it (Sleep, Wait).
void MwStepOverInParent(CMwCmdScript* inst);
