/*
 * Implements the instructions that steer a script: branches, loops, switches, break, continue and
 * return, along with logging and changing arrays. Run evaluates the controlling expressions and
 * runs the chosen child block, while ResumeFrame passes a frame number down to the block that
 * should continue a suspended run. Break and Continue work through flags: the loop marks the
 * blocks between the instruction and its body as stopped, and a break flag read after the body
 * tells the loop to end. Each class also passes binding, the this node and archiving on to its
 * children.
 */
#include "script/MwCmdControl.h"

#include "objectmodel/MwMemberPath.h"
#include "script/MwCmdAffect.h"
#include "script/MwCmdExpBoolOp.h"
#include "script/MwCmdExpNumRun.h"
#include "script/MwCmdExpParam.h"

#include <climits>

namespace
{

constexpr u32 kRead = kMwAccessRead;

// Member ids in these tables are the class id combined with a small index, starting at 0 for the
// first member of a class.
CMwMemberInfo s_IfCondition = MwClass(MW_FIELD(CMwCmdIf, m_Condition), kMwClassId_CMwCmdIf, "Condition", "Condition", kRead);
CMwMemberInfo s_IfBlock = MwClass(MW_FIELD(CMwCmdIf, m_IfBlock), kMwClassId_CMwCmdIf | 1, "IfBlock", "If block", kRead);
CMwMemberInfo s_ElseBlock = MwClass(MW_FIELD(CMwCmdIf, m_ElseBlock), kMwClassId_CMwCmdIf | 2, "ElseBlock", "Else block", kRead);
CMwMemberInfo* const s_IfMembers[] = {&s_IfCondition, &s_IfBlock, &s_ElseBlock};

CMwMemberInfo s_WhileCondition = MwClass(MW_FIELD(CMwCmdWhile, m_Condition), kMwClassId_CMwCmdWhile, "Condition",
                                         "Condition", kRead);
// The body is a field of CMwCmdLoop, yet it is published under the While and For class ids, each
// with its own index.
CMwMemberInfo s_WhileBlock = MwClass(MW_FIELD(CMwCmdLoop, m_Block), kMwClassId_CMwCmdWhile | 1, "Block", "Block", kRead);
CMwMemberInfo* const s_WhileMembers[] = {&s_WhileCondition, &s_WhileBlock};

CMwMemberInfo s_ForName = MwString(MW_FIELD(CMwCmdFor, m_VariableName), kMwClassId_CMwCmdFor, "VariableName",
                                   "Variable Name", kRead);
CMwMemberInfo s_ForMin = MwClass(MW_FIELD(CMwCmdFor, m_Min), kMwClassId_CMwCmdFor | 1, "Min", "Min", kRead);
CMwMemberInfo s_ForMax = MwClass(MW_FIELD(CMwCmdFor, m_Max), kMwClassId_CMwCmdFor | 2, "Max", "Max", kRead);
CMwMemberInfo s_ForBlock = MwClass(MW_FIELD(CMwCmdLoop, m_Block), kMwClassId_CMwCmdFor | 3, "Block", "Block", kRead);
CMwMemberInfo* const s_ForMembers[] = {&s_ForName, &s_ForMin, &s_ForMax, &s_ForBlock};

CMwMemberInfo s_SwitchSelector = MwClass(MW_FIELD(CMwCmdSwitch, m_Selector), kMwClassId_CMwCmdSwitch, "EnumParam",
                                         "Enum param", kRead);
CMwMemberInfo s_SwitchCases = MwArray<kMwTypeClass>(MW_FIELD(CMwCmdSwitch, m_Cases), kMwClassId_CMwCmdSwitch | 1,
                                                    "CaseArray", "Case array", kRead, "Block", kRead);
CMwMemberInfo s_SwitchDefault = MwClass(MW_FIELD(CMwCmdSwitch, m_Default), kMwClassId_CMwCmdSwitch | 2,
                                        "DefaultBlock", "Default block", kRead);
CMwMemberInfo* const s_SwitchMembers[] = {&s_SwitchSelector, &s_SwitchCases, &s_SwitchDefault};

CMwMemberInfo s_TypeCases = MwArray<kMwTypeClass>(MW_FIELD(CMwCmdSwitchType, m_Cases), kMwClassId_CMwCmdSwitchType,
                                                  "CaseArray", "CaseArray", kRead, "Block", kRead);
CMwMemberInfo s_TypeDefault = MwClass(MW_FIELD(CMwCmdSwitchType, m_Default), kMwClassId_CMwCmdSwitchType | 1,
                                      "DefaultBlock", "DefaultBlock", kRead);
CMwMemberInfo* const s_SwitchTypeMembers[] = {&s_TypeCases, &s_TypeDefault};

CMwMemberInfo s_LogText = MwClass(MW_FIELD(CMwCmdLog, m_Text), kMwClassId_CMwCmdLog, "Text", "Text", kRead);
CMwMemberInfo* const s_LogMembers[] = {&s_LogText};

} // namespace

MW_DEFINE_CLASS(CMwCmdIf, kMwFactory, s_IfMembers);
MW_DEFINE_CLASS(CMwCmdWhile, kMwFactory, s_WhileMembers);
MW_DEFINE_CLASS(CMwCmdFor, kMwFactory, s_ForMembers);
MW_DEFINE_CLASS(CMwCmdSwitch, kMwFactory, s_SwitchMembers);
MW_DEFINE_CLASS(CMwCmdSwitchType, kMwFactory, s_SwitchTypeMembers);
MW_DEFINE_CLASS(CMwCmdBreak, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdContinue, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdReturn, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdLog, kMwFactory, s_LogMembers);
MW_DEFINE_CLASS(CMwCmdArrayAdd, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdArrayRemove, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdIf, {kMwClassId_CMwCmdIf, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdWhile, {kMwClassId_CMwCmdWhile, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdFor, {kMwClassId_CMwCmdFor, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdSwitch, {kMwClassId_CMwCmdSwitch, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdSwitchType, {kMwClassId_CMwCmdSwitchType, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdBreak, {kMwClassId_CMwCmdBreak, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdContinue, {kMwClassId_CMwCmdContinue, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdReturn, {kMwClassId_CMwCmdReturn, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdLog, {kMwClassId_CMwCmdLog, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdArrayAdd, {kMwChunkId_CMwCmdArrayAdd_Old, kMwChunkReadOnly}, {kMwChunkId_CMwCmdArrayAdd, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdArrayRemove, {kMwChunkId_CMwCmdArrayRemove_Old, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdArrayRemove, kMwChunkReadWrite})

namespace
{

// Lets the callers pass on whatever their selection gave, including no block at all.
void ResumeBlock(CMwCmdBlock* block, u32 n)
{
    if (block)
        block->ResumeFrame(n);
}

} // namespace

/*
================
CMwCmdIf
================
*/

CMwCmdIf::~CMwCmdIf()
{
    MwReleaseChildren(m_Condition, m_IfBlock, m_ElseBlock);
}

// Evaluates the condition on each call, from Run and from ResumeFrame alike. The result is null
// when there is no condition, in which case neither block runs, or when the chosen side has no
// block.
CMwCmdBlock* CMwCmdIf::Select()
{
    if (!m_Condition)
        return nullptr;
    MwRunBool(m_Condition);
    return m_Condition->m_Value ? m_IfBlock : m_ElseBlock;
}

void CMwCmdIf::Run()
{
    RunChild(Select());
}

void CMwCmdIf::ResumeFrame(u32 n)
{
    // Selects the block as Run does and passes the frame number on to it.
    ResumeBlock(Select(), n);
}

void CMwCmdIf::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    MwBindChildren(parent, m_Condition, m_IfBlock, m_ElseBlock);
}

void CMwCmdIf::SetThis(CMwNod* nod)
{
    MwSetThisChildren(nod, m_Condition, m_IfBlock, m_ElseBlock);
}

void CMwCmdIf::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    // The order of the children is the stored order and serves both reading and writing.
    if (chunkId == kMwClassId_CMwCmdIf)
        MwArchiveChildren(archive, m_Condition, m_IfBlock, m_ElseBlock);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}

/*
================
Loops
================
*/

CMwCmdLoop::~CMwCmdLoop()
{
    MwReleaseChildren(m_Block);
}

// Replaces the body and tells the new one which loop it belongs to. A derived loop that needs more
// from its body extends this, as CMwCmdFor does.
void CMwCmdLoop::SetBody(CMwCmdBlock* body)
{
    MwSetChild(m_Block, body);
    if (m_Block)
        m_Block->SetOwningLoop(this);
}

void CMwCmdLoop::ArchiveBody(CClassicArchive& archive)
{
    MwArchiveChildren(archive, m_Block);
    // Reading fills m_Block directly and does not go through SetBody, so the link back to the loop
    // is set here.
    if (!archive.m_IsWriting && m_Block)
        m_Block->SetOwningLoop(this);
}

// Walks up from the instruction's parent and stops every block on the way, the loop's body
// included. For a Break in an If block inside a While, the If block is stopped, the If itself is
// passed over as it is no block, then the body is stopped and the walk ends. The step limit ends
// it on a chain that does not reach the body.
void CMwCmdLoop::StopUpToBody(CMwCmdScript* from)
{
    CMwCmdScript* node = from ? from->GetParentScript() : nullptr;
    for (u32 steps = 0; node && steps < kMaxParentSteps; ++steps, node = node->GetParentScript())
    {
        // The flag is set before the comparison, because the body has to stop too.
        if (CMwCmdBlock* block = node->AsBlock())
            block->SetBlockFlag(CMwCmdBlock::kStop, true);
        if (node == m_Block)
            return;
    }
}

// Differs from Continue by the flag alone. The stop flags end the current pass of the body;
// m_BreakFlag then keeps the loop from starting another.
void CMwCmdLoop::Break(CMwCmdScript* from)
{
    StopUpToBody(from);
    m_BreakFlag = 1;
}

void CMwCmdLoop::Continue(CMwCmdScript* from)
{
    StopUpToBody(from);
}

void CMwCmdLoop::ResumeFrame(u32 n)
{
    ResumeBlock(m_Block, n);
}

CMwCmdWhile::~CMwCmdWhile()
{
    MwReleaseChildren(m_Condition);
}

void CMwCmdWhile::Run()
{
    // The flag may still be set from an earlier run of the same loop, which would end this one
    // after a single pass.
    m_BreakFlag = 0;
    if (!m_Condition)
        return;
    MwRunBool(m_Condition);
    while (m_Condition->m_Value)
    {
        RunChild(m_Block);
        // Tested before the condition, so a break ends the loop without evaluating the condition
        // once more.
        if (m_BreakFlag)
            return;
        MwRunBool(m_Condition);
    }
}

void CMwCmdWhile::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    MwBindChildren(parent, m_Condition, m_Block);
}

void CMwCmdWhile::SetThis(CMwNod* nod)
{
    MwSetThisChildren(nod, m_Condition, m_Block);
}

void CMwCmdWhile::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwClassId_CMwCmdWhile)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    // The condition precedes the body in the data. ArchiveBody is used for the body so that its
    // owning loop is set on reading.
    MwArchiveChildren(archive, m_Condition);
    ArchiveBody(archive);
}

CMwCmdFor::~CMwCmdFor()
{
    MwReleaseChildren(m_Min, m_Max);
}

void CMwCmdFor::SetBody(CMwCmdBlock* body)
{
    CMwCmdLoop::SetBody(body);
    // Run pushes and pops the body's frame itself, so the block must not do it as well. Bind and
    // ArchiveChunk clear the flag too, since the body can arrive without this method.
    if (m_Block)
        m_Block->SetBlockFlag(CMwCmdBlock::kOwnFrame, false);
}

namespace
{

// The loop counts in s32, while the script's variable may be a float; the value is converted on
// the way in and, by ReadCounter, on the way back.
void StoreCounter(CBlockVariable& variable, s32 counter)
{
    if (variable.m_Type == kMwVarFloat)
        variable.m_Float = float(counter);
    else
        variable.m_Integer = counter;
}

s32 ReadCounter(const CBlockVariable& variable)
{
    return variable.m_Type == kMwVarFloat ? MwScriptFloatToInt(variable.m_Float) : variable.m_Integer;
}

} // namespace

// Counts from Min to Max with both ends included, up or down. Bounds 1 and 3 give 1, 2, 3; bounds
// 3 and 1 give 3, 2, 1; equal bounds give one pass. A missing bound, body or variable means no
// pass.
void CMwCmdFor::Run()
{
    if (!m_Min || !m_Max || !m_Block)
        return;
    RunChild(m_Min);
    const s32 from = m_Min->GetInteger();
    RunChild(m_Max);
    const s32 to = m_Max->GetInteger();
    m_BreakFlag = 0;
    CBlockVariable* variable = m_Variable.Get();
    if (!variable)
        return;
    // Marks the variable as holding a value, the same mark that the main block tests before
    // running an initialiser.
    variable->m_Assigned = 1;
    // The direction is fixed here from the first bounds. Max is evaluated again after each pass,
    // but a new value moves the end without turning the count around.
    const bool upwards = from < to;
    s32 counter = from;
    for (;;)
    {
        // A fresh pass pushes a frame and then stores the counter in the variable. A suspended
        // body already has its frame, and counter has just been set back to Min, so the position
        // is taken from the variable: in a loop from 1 to 5 where it holds 3, the next pass is 4.
        if (!m_Block->IsSuspended())
        {
            m_Block->PushFrame();
            StoreCounter(*variable, counter);
        }
        else
            counter = ReadCounter(*variable);
        RunChild(m_Block);
        // A suspended body's frame is saved for the resume; a finished one is dropped. This comes
        // before the break test, so a break cannot leave a pushed frame behind.
        if (m_Block->IsSuspended())
            m_Block->SaveFrame();
        else
            m_Block->PopFrame();
        if (m_BreakFlag)
            return;
        RunChild(m_Max);
        const s32 end = m_Max->GetInteger();
        // Ordered comparisons are used, not equality, so the loop still ends if Max has moved
        // behind the counter.
        if (upwards ? counter >= end : counter <= end) // also where the next step would wrap
            return;
        counter += upwards ? 1 : -1;
    }
}

// The variable is stored by name and resolved here, after the children are bound. The lookup
// starts in the body if there is one, otherwise in the parent.
void CMwCmdFor::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    MwBindChildren(parent, m_Min, m_Max, m_Block);
    if (m_Block)
        m_Block->SetBlockFlag(CMwCmdBlock::kOwnFrame, false);
    m_Variable.Set(m_Block ? CMwCmdBlock::LookupScriptVariable(m_Block, m_VariableName)
                           : CMwCmdBlock::LookupScriptVariable(parent, m_VariableName));
}

void CMwCmdFor::SetThis(CMwNod* nod)
{
    MwSetThisChildren(nod, m_Min, m_Max, m_Block);
}

void CMwCmdFor::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwClassId_CMwCmdFor)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    // Only the variable's name is archived; the link to the variable itself is made again by Bind.
    archive.ArchiveStrings(&m_VariableName);
    MwArchiveChildren(archive, m_Min, m_Max);
    ArchiveBody(archive);
    if (!archive.m_IsWriting && m_Block)
        m_Block->SetBlockFlag(CMwCmdBlock::kOwnFrame, false);
}

/*
================
CMwCmdSwitch, CMwCmdSwitchType
================
*/

CMwCmdSwitch::~CMwCmdSwitch()
{
    MwReleaseChildren(m_Selector, m_Default);
    MwReleaseList(m_Cases);
}

// The selector's value is used directly as an index into the cases. With three cases, 0 to 2 pick
// a case and 3 gives the default, as does an empty slot or a missing selector.
CMwCmdBlock* CMwCmdSwitch::Select()
{
    if (!m_Selector)
        return m_Default;
    RunChild(m_Selector);
    const u32 v = m_Selector->m_Value;
    return v < m_Cases.m_Count && m_Cases[v] ? m_Cases[v] : m_Default;
}

void CMwCmdSwitch::Run()
{
    RunChild(Select());
}

void CMwCmdSwitch::ResumeFrame(u32 n)
{
    ResumeBlock(Select(), n);
}

void CMwCmdSwitch::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    // The selector, the cases and the default all get the switch's parent as their own, so the
    // switch is not a step in their parent chain.
    BindChild(m_Selector, parent);
    for (u32 i = 0; i < m_Cases.m_Count; ++i)
        BindChild(m_Cases[i], parent);
    BindChild(m_Default, parent);
}

void CMwCmdSwitch::SetThis(CMwNod* nod)
{
    SetThisChild(m_Selector, nod);
    for (u32 i = 0; i < m_Cases.m_Count; ++i)
        SetThisChild(m_Cases[i], nod);
    SetThisChild(m_Default, nod);
}

void CMwCmdSwitch::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwClassId_CMwCmdSwitch)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    MwArchiveChildren(archive, m_Selector);
    // Empty slots matter to Select, which uses positions in this list as the selector's values.
    MwArchiveChildList(archive, m_Cases, "case blocks");
    MwArchiveChildren(archive, m_Default);
}

CMwCmdSwitchType::~CMwCmdSwitchType()
{
    MwReleaseChildren(m_Default);
    MwReleaseList(m_Cases);
}

// Picks a case by the class of the node held in a named variable. With no parent block, no such
// variable, a variable of another type or a null node, the result is no block, not the default.
CMwCmdBlock* CMwCmdSwitchType::Select(bool log)
{
    CBlockVariable query;
    // FindVariable searches by the name in query and fills in the rest, so the type and the node
    // are read after it has succeeded.
    query.m_Name = m_VariableName;
    CMwCmdBlock* parent = GetParentBlock();
    CMwNod* nod = parent && parent->FindVariable(query) && query.m_Type == kMwVarClass ? query.GetNod() : nullptr;
    if (!nod)
    {
        if (log)
            MwScriptLog("SwitchType Failed : Null nod");
        return nullptr;
    }
    // The first matching id wins, and IsKindOf also accepts derived classes, so a derived class
    // has to stand before its base. A match whose case is missing gives the default without trying
    // later ids.
    for (u32 i = 0; i < m_ClassIds.m_Count; ++i)
        if (nod->IsKindOf(m_ClassIds[i]))
            return i < m_Cases.m_Count && m_Cases[i] ? m_Cases[i] : m_Default;
    return m_Default;
}

void CMwCmdSwitchType::Run()
{
    RunChild(Select(true));
}

void CMwCmdSwitchType::ResumeFrame(u32 n)
{
    // Selects without logging, so that the null node message comes from Run alone.
    ResumeBlock(Select(false), n);
}

void CMwCmdSwitchType::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    for (u32 i = 0; i < m_Cases.m_Count; ++i)
        BindChild(m_Cases[i], parent);
    BindChild(m_Default, parent);
}

void CMwCmdSwitchType::SetThis(CMwNod* nod)
{
    for (u32 i = 0; i < m_Cases.m_Count; ++i)
        SetThisChild(m_Cases[i], nod);
    SetThisChild(m_Default, nod);
}

void CMwCmdSwitchType::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwClassId_CMwCmdSwitchType)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    archive.ArchiveStrings(&m_VariableName);
    u32 count = m_ClassIds.m_Count;
    MwArchiveCount(archive, count, "class ids");
    if (!archive.m_IsWriting)
    {
        // The array is given its full size with zeros first, because ArchiveU32s fills existing
        // elements in place.
        m_ClassIds.m_Count = 0;
        for (u32 i = 0; i < count; ++i)
            m_ClassIds.Add(0);
    }
    if (count)
        archive.ArchiveU32s(m_ClassIds.m_Items, count);
    MwArchiveChildList(archive, m_Cases, "case blocks");
    MwArchiveChildren(archive, m_Default);
}

/*
================
CMwCmdBreak, CMwCmdContinue
================
*/

void CMwCmdBreak::SetLoop(CMwCmdInst* loop)
{
    // A target that is neither a While nor a For becomes null, and the instruction then does
    // nothing when run.
    const bool isLoop = loop && (loop->IsKindOf(kMwClassId_CMwCmdWhile) || loop->IsKindOf(kMwClassId_CMwCmdFor));
    m_Loop.Set(isLoop ? loop : nullptr);
}

void CMwCmdBreak::Run()
{
    if (CMwCmdInst* loop = m_Loop.Get())
        loop->Break(this);
}

void CMwCmdBreak::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    // Compares with the object's own class id and not a constant, so CMwCmdContinue can use this
    // method for its own chunk.
    if (chunkId != GetClassId())
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    CMwNod* loop = m_Loop.Get();
    archive.ArchiveNodPtr(&loop);
    // The node that was read is checked to be an instruction before the cast, and SetLoop then
    // narrows it to a loop.
    if (!archive.m_IsWriting)
        SetLoop(static_cast<CMwCmdInst*>(MwCheckNodClass(archive, loop, kMwClassId_CMwCmdInst)));
}

void CMwCmdContinue::Run()
{
    // The loop stops its body but sets no break flag, so it goes on to its next test or count.
    if (CMwCmdInst* loop = m_Loop.Get())
        loop->Continue(this);
}

void CMwCmdContinue::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    CMwCmdBreak::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdReturn, CMwCmdLog
================
*/

CMwCmdReturn::~CMwCmdReturn()
{
    MwReleaseChildren(m_Value);
}

void CMwCmdReturn::Run()
{
    // The value is evaluated first, because the parent block is handed the expression and takes
    // the result from it.
    MwRunExp(m_Value);
    if (CMwCmdBlock* parent = GetParentBlock())
        parent->Return(m_Value);
}

void CMwCmdReturn::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    BindChild(m_Value, parent);
}

void CMwCmdReturn::SetThis(CMwNod* nod)
{
    SetThisChild(m_Value, nod);
}

void CMwCmdReturn::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwClassId_CMwCmdReturn)
        MwArchiveChildren(archive, m_Value);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}

CMwCmdLog::~CMwCmdLog()
{
    MwReleaseChildren(m_Text);
}

// Evaluates the text at each run and logs the result; without a text expression nothing is logged.
void CMwCmdLog::Run()
{
    if (!m_Text)
        return;
    RunChild(m_Text);
    MwScriptLog(m_Text->m_Value);
}

void CMwCmdLog::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    BindChild(m_Text, parent);
}

void CMwCmdLog::SetThis(CMwNod* nod)
{
    SetThisChild(m_Text, nod);
}

void CMwCmdLog::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwClassId_CMwCmdLog)
        MwArchiveChildren(archive, m_Text);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdArrayAdd, CMwCmdArrayRemove
================
*/

CMwCmdArrayOp::~CMwCmdArrayOp()
{
    MwReleaseChildren(m_Value);
}

void CMwCmdArrayOp::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    // The access path has index expressions of its own, so it has to be bound and given this along
    // with the value.
    m_Access.Bind(parent);
    BindChild(m_Value, parent);
}

void CMwCmdArrayOp::SetThis(CMwNod* nod)
{
    m_Access.SetThis(nod);
    SetThisChild(m_Value, nod);
}

// Evaluates the value, then the path's index expressions, and only then resolves the path, which
// depends on those indices. Gives the array's element type, or kMwTypeCodeCount to tell the caller
// to do nothing.
u32 CMwCmdArrayOp::Prepare()
{
    if (!m_Value)
        return kMwTypeCodeCount;
    RunChild(m_Value);
    m_Access.RunIndexExpressions();
    if (!m_Access.Resolve())
        return kMwTypeCodeCount;
    const u32 type = MwAccessEndType(m_Access);
    const CMwTypeInfo& info = MwTypeInfo(type);
    // A type that names itself as its element type is treated as no array.
    return type < kMwTypeCodeCount && info.m_ElementType != type ? info.m_ElementType : kMwTypeCodeCount;
}

// Serves both array instructions, which differ in their chunk ids. The flag tells the access path
// whether the data has the current layout or the old one; the value follows in both.
void CMwCmdArrayOp::ArchiveAccess(CClassicArchive& archive, u32 chunkId, u32 oldChunk, u32 chunk)
{
    if (chunkId != chunk && chunkId != oldChunk)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    m_Access.Archive(archive, chunkId == chunk);
    MwArchiveChildren(archive, m_Value);
}

// The array is left alone unless the value fits its element type. A node is passed as the pointer
// itself, any other value by the address of its storage.
void CMwCmdArrayAdd::Run()
{
    const u32 element = Prepare();
    if (element == kMwTypeCodeCount || !MwValueFitsMember(m_Value, element))
        return;
    if (m_Value->m_ExpType == kMwExpClass)
        m_Access.ParamAdd(static_cast<CMwCmdExpClass*>(m_Value)->m_Value);
    else
        m_Access.ParamAdd(m_Value->GetValuePtr());
}

void CMwCmdArrayAdd::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    ArchiveAccess(archive, chunkId, kMwChunkId_CMwCmdArrayAdd_Old, kMwChunkId_CMwCmdArrayAdd);
}

void CMwCmdArrayRemove::Run()
{
    // The value's type is tested before Prepare, so a value that is not a number is not even
    // evaluated. The element type does not matter here beyond showing that the path leads to an
    // array.
    if (!m_Value || m_Value->m_ExpType != kMwExpNum || Prepare() == kMwTypeCodeCount)
        return;
    m_Access.ParamSub(m_Value->GetValuePtr());
}

void CMwCmdArrayRemove::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    ArchiveAccess(archive, chunkId, kMwChunkId_CMwCmdArrayRemove_Old, kMwChunkId_CMwCmdArrayRemove);
}
