// Control instructions: the choices (If, Switch on an enumeration value, SwitchType on the class
// of a variable's node), the loops (While, For) with Break and Continue, Return, Log, and the
// additions to and removals from list members (ArrayAdd, ArrayRemove). Each owns its
// expressions and blocks and binds them with the block that contains it; the choices and loops
// forward the resume walk of a suspended invocation to the block they run.
#pragma once

#include "script/MwCmdBlock.h"
#include "script/MwCmdExpTyped.h"
#include "script/MwCmdParamAccess.h"

constexpr u32 kMwChunkId_CMwCmdArrayAdd_Old = kMwClassId_CMwCmdArrayAdd;
constexpr u32 kMwChunkId_CMwCmdArrayAdd = kMwClassId_CMwCmdArrayAdd | 1;
constexpr u32 kMwChunkId_CMwCmdArrayRemove_Old = kMwClassId_CMwCmdArrayRemove;
constexpr u32 kMwChunkId_CMwCmdArrayRemove = kMwClassId_CMwCmdArrayRemove | 1;

// Members Condition, IfBlock, ElseBlock. Chunk: the three references.
class CMwCmdIf : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdIf, CMwCmdInst, kMwClassId_CMwCmdIf)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpBool* m_Condition = nullptr;
    CMwCmdBlock* m_IfBlock = nullptr;
    CMwCmdBlock* m_ElseBlock = nullptr;   // may be null

    ~CMwCmdIf() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ResumeFrame(u32 n) override;     // the condition again; to the block it selects
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

private:
    CMwCmdBlock* Select();
};

// What the loops share: the break flag, the body (whose owning loop this is), Break and
// Continue stopping the blocks from the instruction's up to the body.
class CMwCmdLoop : public CMwCmdInst
{
public:
    u32 m_BreakFlag = 0;
    CMwCmdBlock* m_Block = nullptr;       // member Block; its owning loop is this

    ~CMwCmdLoop() override;
    void SetBody(CMwCmdBlock* body);      // building: one reference, the owning loop set
    void Break(CMwCmdScript* from) override;
    void Continue(CMwCmdScript* from) override;
    void ResumeFrame(u32 n) override;     // to the body

protected:
    void ArchiveBody(CClassicArchive& archive); // the body reference; reading sets its owning loop
    void StopUpToBody(CMwCmdScript* from);
};

// Members Condition, Block. Tests the condition before each turn.
class CMwCmdWhile : public CMwCmdLoop
{
    MW_DECLARE_CLASS(CMwCmdWhile, CMwCmdInst, kMwClassId_CMwCmdWhile)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpBool* m_Condition = nullptr;

    ~CMwCmdWhile() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // condition, body
};

// Members VariableName, Min, Max, Block. Counts the variable from Min to Max inclusive, upwards
// when Min < Max, else downwards, evaluating Max again before every further turn; the body's
// frames are pushed and popped here, one per turn. Integer bounds; a float bound is truncated
// toward zero.
class CMwCmdFor : public CMwCmdLoop
{
    MW_DECLARE_CLASS(CMwCmdFor, CMwCmdInst, kMwClassId_CMwCmdFor)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CClassicString m_VariableName;
    CMwCmdExpNum* m_Min = nullptr;
    CMwCmdExpNum* m_Max = nullptr;

    ~CMwCmdFor() override;
    CBlockVariable* GetVariable() const { return m_Variable.Get(); }
    void SetBody(CMwCmdBlock* body);      // and the body's own-frame flag cleared
    void Run() override;
    void Bind(CMwCmdScript* parent) override; // the variable looked up from the body
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // name, min, max, body

private:
    TMwNodLink<CBlockVariable> m_Variable;
};

// Members EnumParam, CaseArray, DefaultBlock. Runs case block v for the selector's value v, or
// the default block when v is past the cases or its case is null.
class CMwCmdSwitch : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdSwitch, CMwCmdInst, kMwClassId_CMwCmdSwitch)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpEnum* m_Selector = nullptr;  // any Enum expression
    CFastArray<CMwCmdBlock*> m_Cases;     // one reference each, null entries allowed
    CMwCmdBlock* m_Default = nullptr;

    ~CMwCmdSwitch() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ResumeFrame(u32 n) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // selector, cases, default

private:
    CMwCmdBlock* Select();
};

// Members CaseArray, DefaultBlock. Runs the case of the first class id the named variable's node
// is a kind of, or the default block; without a node logs "SwitchType Failed : Null nod".
class CMwCmdSwitchType : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdSwitchType, CMwCmdInst, kMwClassId_CMwCmdSwitchType)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CClassicString m_VariableName;
    CFastBuffer<u32> m_ClassIds;
    CFastArray<CMwCmdBlockCast*> m_Cases; // one reference each
    CMwCmdBlock* m_Default = nullptr;

    ~CMwCmdSwitchType() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ResumeFrame(u32 n) override;
    // Name, class ids (count and ids), cases, default.
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

private:
    CMwCmdBlock* Select(bool log);
};

// Leaves (Break) or continues (Continue) its loop, a While or For held as a link (null once the
// loop is gone: nothing happens).
class CMwCmdBreak : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdBreak, CMwCmdInst, kMwClassId_CMwCmdBreak)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdInst* GetLoop() const { return m_Loop.Get(); }
    void SetLoop(CMwCmdInst* loop);       // a While or For; anything else: none
    void Run() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the loop, not referenced

protected:
    TMwNodLink<CMwCmdInst> m_Loop;
};

class CMwCmdContinue : public CMwCmdBreak
{
    MW_DECLARE_CLASS(CMwCmdContinue, CMwCmdInst, kMwClassId_CMwCmdContinue)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    void Run() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Runs its value (any expression, may be null) and returns it up the blocks: to the procedure
// or function that runs, or to the main block, which ends the invocation.
class CMwCmdReturn : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdReturn, CMwCmdInst, kMwClassId_CMwCmdReturn)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExp* m_Value = nullptr;

    ~CMwCmdReturn() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Member Text: runs the text and writes it as one log line.
class CMwCmdLog : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdLog, CMwCmdInst, kMwClassId_CMwCmdLog)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpString* m_Text = nullptr;

    ~CMwCmdLog() override;
    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// What ArrayAdd and ArrayRemove share: the access to a list member and the value.
class CMwCmdArrayOp : public CMwCmdInst
{
public:
    CMwCmdParamAccess m_Access;
    CMwCmdExp* m_Value = nullptr;

    CMwCmdArrayOp() : m_Access(this) {}
    ~CMwCmdArrayOp() override;
    void SetValueExp(CMwCmdExp* exp) { MwSetChild(m_Value, exp); }
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;

protected:
    // The value run, the access resolved: the element type of the list member it ends at, or
    // kMwTypeCodeCount when it fails or ends at no list.
    u32 Prepare();
    void ArchiveAccess(CClassicArchive& archive, u32 chunkId, u32 oldChunk, u32 chunk);
};

// Appends the value (of the list's element type) to the list member.
class CMwCmdArrayAdd : public CMwCmdArrayOp
{
    MW_DECLARE_CLASS(CMwCmdArrayAdd, CMwCmdInst, kMwClassId_CMwCmdArrayAdd)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    void Run() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Removes the element whose index the value (a number) gives.
class CMwCmdArrayRemove : public CMwCmdArrayOp
{
    MW_DECLARE_CLASS(CMwCmdArrayRemove, CMwCmdInst, kMwClassId_CMwCmdArrayRemove)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    void Run() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};
