// Blocks: a list of instructions with named variables of its own.
//
// One script may run several times at once (invocations suspended by Sleep or Wait, recursive
// procedure calls), so a block keeps the values of its frame variables in a stack of frames:
// frame 0 is the template holding their initial values, and every entry into the block pushes a
// copy of it. The active variables are what instructions see: copies of the D declared variables
// (shared by every entry, reset only by Bind) followed by the values of the frame that is loaded.
//
//     active:  declared[0] ... declared[D-1]  frame[top].values[0] ... frame[top].values[T-1]
//
// Names are bound once: LookupScriptVariable answers a pointer into a block's active variables,
// which stays valid for the block's life because loading and saving frames copy values in place.
#pragma once

#include "script/MwBlockVariable.h"
#include "script/MwCmdScript.h"
#include "script/MwNodLink.h"

class CMwCmdExpBool;

constexpr u32 kMwMemberId_CMwCmdBlock_Cmds = kMwClassId_CMwCmdBlock;
constexpr u32 kMwMemberId_CMwCmdBlock_IsSleeping = kMwClassId_CMwCmdBlock | 1;
constexpr u32 kMwChunkId_CMwCmdBlock_Old0 = kMwClassId_CMwCmdBlock;     // empty
constexpr u32 kMwChunkId_CMwCmdBlock_Old1 = kMwClassId_CMwCmdBlock | 1; // empty
constexpr u32 kMwChunkId_CMwCmdBlock_Old2 = kMwClassId_CMwCmdBlock | 2; // empty
constexpr u32 kMwChunkId_CMwCmdBlock_Body = kMwClassId_CMwCmdBlock | 3; // the body, in every mode
constexpr u32 kMwChunkId_CMwCmdBlock = kMwClassId_CMwCmdBlock | 4;      // the body when the mode flag is set
constexpr u32 kMwChunkId_CMwCmdBlockCast = kMwClassId_CMwCmdBlockCast;

// One entry into a block that has not ended: where it stands and its frame variables' values.
struct CMwCmdBlockFrame
{
    u32 m_Position = 0;
    CFastBuffer<CBlockVariable*> m_Values; // one reference each, in the order of the template

    CMwCmdBlockFrame() = default;
    ~CMwCmdBlockFrame();
    CMwCmdBlockFrame(const CMwCmdBlockFrame&) = delete;
    CMwCmdBlockFrame& operator=(const CMwCmdBlockFrame&) = delete;

    void SetValueCount(u32 n);            // new values fresh, extra ones released
};

class CMwCmdBlock : public CMwCmdScript
{
    MW_DECLARE_CLASS(CMwCmdBlock, CMwCmdScript, kMwClassId_CMwCmdBlock)
    MW_DECLARE_CHUNKS(CMwCmdScript)

    enum : u32
    {
        kSuspended = 0x1,
        kOwnFrame = 0x2,                  // Run pushes and pops the frame; clear for procedures and For bodies
        kStop = 0x4,                      // Return, Break or Continue: leave the instruction list
    };

    CFastArray<CMwCmdScript*> m_Cmds;     // member Cmds; one reference each; null entries are skipped

    CMwCmdBlock();                        // own frame; frame 0 without values
    ~CMwCmdBlock() override;

    // From the current position to the end, or until an instruction suspends or stops the block.
    void Run() override;
    void Bind(CMwCmdScript* parent) override; // ResetVariables, the parent, each instruction with this block
    void SetThis(CMwNod* nod) override;   // to each instruction
    CMwNod* GetThis() override;           // the parent's answer
    CMwCmdBlock* AsBlock() override;

    virtual void PushFrame();             // SaveFrame, a copy of frame 0 on top, loaded, position 0
    // Frame n (1 ... count - 1) discarded (its Class values dropped) or moved to the top; then the
    // top frame is loaded. False, nothing changed, for any other n.
    virtual bool RestoreFrame(u32 n, bool discard);
    // The variable named as query is copied into it: 1; else the parent's answer, 0 at the root.
    virtual u32 FindVariable(CBlockVariable& query);
    virtual u32 GetThisClassId();         // the parent's answer, 0 at the root
    // Each block on the way up stops (Return) or suspends (Sleep, Wait), makes its owning loop
    // leave its turn and passes the call to its parent; the main block and procedure blocks end
    // the chain.
    virtual void Return(CMwCmdExp* exp);
    virtual void Sleep(u32 ms);
    virtual void Wait(CMwCmdExpBool* condition);
    // Resume walk of invocation n: frame n + 1 to the top here, then down through the blocks at
    // each block's position, to the instruction that suspended, whose ResumeFrame runs. The walk
    // stops at a block that has no frame n + 1.
    virtual void ResumeFrame(u32 n);

    void PopFrame();                      // the top frame discarded, the stop flag cleared
    void SaveFrame();                     // active frame values and position into the top frame
    // Its values into the active frame variables; names: theirs too (the frames of a block
    // otherwise hold the names of its template already).
    void LoadFrame(const CMwCmdBlockFrame& frame, bool names = false);
    void ResetVariables();                // declared copies and frame 0 loaded

    CBlockVariable* FindOwnVariable(const CClassicStringView& name) const; // first active match, or null
    // FindOwnVariable on node when it is a block, then on each parent in turn: a pointer into that
    // block's active variables, or null.
    static CBlockVariable* LookupScriptVariable(CMwCmdScript* node, const CClassicStringView& name);

    // Building, in place of reading (test scripts): the instruction gets one reference; variables
    // are new, owned here; call ResetVariables when done.
    void AddCmd(CMwCmdScript* cmd);
    CBlockVariable* DeclareVariable(const char* name, u32 type, u32 persistent = 0, u32 extra = 0);
    CBlockVariable* AddFrameVariable(const char* name, u32 type, u32 persistent = 0, u32 extra = 0);

    u32 GetBlockFlags() const { return m_BlockFlags; }
    bool IsSuspended() const { return m_BlockFlags & kSuspended; }
    void SetBlockFlag(u32 flag, bool on) { m_BlockFlags = on ? m_BlockFlags | flag : m_BlockFlags & ~flag; }
    u32 GetPosition() const { return m_Position; }
    void SetPosition(u32 position) { m_Position = position; }
    CMwCmdInst* GetOwningLoop() const { return m_OwningLoop.Get(); }
    void SetOwningLoop(CMwCmdInst* loop) { m_OwningLoop.Set(loop); } // not referenced; null once it dies

    u32 GetFrameCount() const { return m_FrameCount; } // frame 0 included
    const CMwCmdBlockFrame& GetFrame(u32 i) const { return *m_Frames[i]; }
    u32 GetDeclaredCount() const { return m_Declared.m_Count; }
    CBlockVariable* GetDeclared(u32 i) const { return m_Declared[i]; }
    u32 GetActiveCount() const { return m_Active.m_Count; }
    CBlockVariable* GetActive(u32 i) const { return m_Active[i]; }

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // IsSleeping
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;      // IsSleeping: ignored
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

protected:
    void ArchiveBody(CClassicArchive& archive);
    // Return, Sleep and Wait here: the flag set, the owning loop's turn left; the parent block to
    // pass the call to, or null.
    CMwCmdBlock* LeaveTurn(u32 flag);
    bool CopyOwnVariable(CBlockVariable& query) const; // FindOwnVariable, copied into query
    u32 FindInParent(CBlockVariable& query) const;     // the parent block's FindVariable, or 0

    u32 m_Position = 0;                   // instruction to run next
    u32 m_BlockFlags = kOwnFrame;
    // False in a class whose PushFrame or RestoreFrame does more than the block's: Run and
    // PopFrame then go through them rather than the block's own.
    bool m_PlainFrames = true;

private:
    CMwCmdBlockFrame& TopFrame() { return *m_Frames[m_FrameCount - 1]; }
    u32 FrameSlots() const;               // active variables after the declared ones
    // PushFrame and PopFrame in full, for what their call-free common cases leave; out of line,
    // so that those need no stack frame.
    [[gnu::noinline]] void PushValues();
    [[gnu::noinline]] void PopValues();
    void NoteSuspension();                // to the main block, for the next invocation
    void MoveFrameToTop(u32 n);           // later frames move down one place

    // Frames in use, then frames kept for the next pushes (their storage is reused).
    CFastBuffer<CMwCmdBlockFrame*> m_Frames;
    u32 m_FrameCount = 0;
    CFastBuffer<CBlockVariable*> m_Declared; // one reference each
    CFastBuffer<CBlockVariable*> m_Active;   // one reference each
    TMwNodLink<CMwCmdInst> m_OwningLoop;  // the While or For whose body this is
};

// The block of a SwitchType case: inside it, the variable named m_VariableName reads as of class
// m_ClassId through FindVariable.
class CMwCmdBlockCast : public CMwCmdBlock
{
    MW_DECLARE_CLASS(CMwCmdBlockCast, CMwCmdBlock, kMwClassId_CMwCmdBlockCast)
    MW_DECLARE_CHUNKS(CMwCmdBlock)

    CClassicString m_VariableName;
    u32 m_ClassId = 0;

    u32 FindVariable(CBlockVariable& query) override; // own variables narrowed; outer ones not
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};
