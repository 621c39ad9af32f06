/*
 * Runs calls made by scripts, both to procedures written in script and to Proc and Action members
 * of objects. CMwCmdProc::Run goes to CMwCmdBlockProcedure::Call when its procedure link is set,
 * and otherwise to CallNative, which passes the arguments through a member path. Call enters a
 * frame, fills the parameters, runs the body, then leaves the frame and hands the final values
 * back, either in its own number-only branch or in EndCall. A body that sleeps or waits keeps its
 * frame and suspends the caller's block as well, so that a later Call can continue it.
 */
#include "script/MwCmdProcedure.h"

#include "objectmodel/MwMemberPath.h"
#include "script/MwCmdExpNumRun.h"
#include "script/MwCmdAffect.h"
#include "script/MwCmdExpParam.h"

#include <memory>

MW_DEFINE_CLASS(CMwCmdBlockProcedure, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdBlockFunction, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdProc, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdCall, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpBoolFunction, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpClassFunction, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpIso4Function, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpStringFunction, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpVec2Function, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpVec3Function, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdBlockProcedure, {kMwChunkId_CMwCmdBlockProcedure, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdProc, {kMwChunkId_CMwCmdProc_Old0, kMwChunkReadOnly}, {kMwChunkId_CMwCmdProc_Old1, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdProc, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdCall, {kMwChunkId_CMwCmdCall_Old, kMwChunkReadOnly}, {kMwChunkId_CMwCmdCall, kMwChunkReadWrite})
#define MW_FUNCTION_CHUNKS(m_class)                                                                                 \
    MW_DEFINE_CHUNKS(m_class, {kMwClassId_##m_class, kMwChunkReadWrite})
MW_FUNCTION_CHUNKS(CMwCmdExpBoolFunction)
MW_FUNCTION_CHUNKS(CMwCmdExpClassFunction)
MW_FUNCTION_CHUNKS(CMwCmdExpIso4Function)
MW_FUNCTION_CHUNKS(CMwCmdExpStringFunction)
MW_FUNCTION_CHUNKS(CMwCmdExpVec2Function)
MW_FUNCTION_CHUNKS(CMwCmdExpVec3Function)
#undef MW_FUNCTION_CHUNKS

u32 MwExpTypeOfVariable(u32 varType)
{
    // Integer and Float share Num, so a Num argument takes back the value of either kind of
    // parameter.
    switch (varType)
    {
    case kMwVarBool: return kMwExpBool;
    case kMwVarInteger:
    case kMwVarFloat: return kMwExpNum;
    case kMwVarString: return kMwExpString;
    case kMwVarClass: return kMwExpClass;
    case kMwVarEnum: return kMwExpEnum;
    case kMwVarVec2: return kMwExpVec2;
    case kMwVarVec3: return kMwExpVec3;
    case kMwVarIso4: return kMwExpIso4;
    default: return kMwExpNone;
    }
}

/*
================
CMwCmdBlockProcedure
================
*/

CMwCmdBlockProcedure::CMwCmdBlockProcedure()
{
    m_BlockFlags &= ~kOwnFrame;
}

CMwCmdBlockProcedure::~CMwCmdBlockProcedure()
{
    MwReleaseList(m_Params);
}

namespace
{

// The parameters' final values, copied out before the call's frame goes; texts exist only for
// String parameters.
struct CCallResults
{
    // Up to four results need no allocation: n = 4 uses m_Holders, n = 5 puts all five on the
    // heap.
    explicit CCallResults(u32 n) : m_Count(n)
    {
        if (n > kInline)
            m_HeapHolders.reset(new CMwCmdValueHolder[n]);
    }
    CMwCmdValueHolder& Holder(u32 i) { return m_Count > kInline ? m_HeapHolders[i] : m_Holders[i]; }
    CClassicString& Text(u32 i)
    {
        // Allocated once, at full count, for the first String parameter, so references handed out
        // earlier stay valid as more texts are asked for.
        if (!m_Texts)
            m_Texts.reset(new CClassicString[m_Count]);
        return m_Texts[i];
    }

    static constexpr u32 kInline = 4;
    u32 m_Count;
    CMwCmdValueHolder m_Holders[kInline];
    std::unique_ptr<CMwCmdValueHolder[]> m_HeapHolders;
    std::unique_ptr<CClassicString[]> m_Texts;
};

} // namespace

bool CMwCmdBlockProcedure::Call(const CFastArray<CMwCmdExp*>& args, CMwCmdScript* caller, bool argsPlain)
{
    // The test is strict: a call that finds 1000 frames still runs, one that finds 1001 is refused
    // before any argument is evaluated here.
    if (GetFrameCount() > kMaxFrames)
    {
        MwScriptLog("Script Warning : Recursive call too deep.");
        return false;
    }
    // Arguments are evaluated before the frame is pushed: in a recursive call they may name this
    // procedure's own variables, and must read the caller's values.
    if (!argsPlain)
        for (u32 i = 0; i < args.m_Count; ++i)
            MwRunExp(args[i]);
    // EndFrame left a suspended call its frame, so only a new call pushes one.
    const bool resuming = m_BlockFlags & kSuspended;
    if (!resuming)
    {
        if (m_PlainFrames)
            CMwCmdBlock::PushFrame();
        else
            PushFrame();
    }
    const u32 n = args.m_Count < m_Params.m_Count ? args.m_Count : m_Params.m_Count;
    for (u32 i = 0; i < n; ++i)
    {
        CMwCmdAffectIdent* param = m_Params[i];
        CMwCmdExp* arg = args[i];
        if (!param || !arg)
            continue;
        if (m_NumberParams && arg->m_ExpType == kMwExpNum)
        {
            // What AssignFrom gives, without its virtual Assign.
            if (CBlockVariable* variable = param->GetVariable())
                static_cast<CMwCmdAffectIdentNum*>(param)->AssignNumber(*variable, *static_cast<CMwCmdExpNum*>(arg));
        }
        else
            param->AssignFrom(arg);
    }
    if (resuming)
        StepOverSuspension();
    Run();

    // The short way below keeps one bit per argument in a 32-bit mask, hence the limit on n, and
    // it reads m_Params[i] without a null test, which m_NumberParams allows.
    if (!argsPlain || !m_NumberParams || n > 32)
    {
        EndCall(args, caller, argsPlain, n);
        return true;
    }
    // Plain number arguments, which do not run again: each takes its parameter's final value
    // now (their SetValue), and an Ident writes it back once the caller's frame is loaded again.
    u32 identMask = 0;
    for (u32 i = 0; i < n; ++i)
    {
        const CBlockVariable* variable = m_Params[i]->GetVariable();
        CMwCmdExp* arg = args[i];
        if (!variable || !arg || (variable->m_Type != kMwVarInteger && variable->m_Type != kMwVarFloat))
            continue;
        CMwCmdExpNum* num = static_cast<CMwCmdExpNum*>(arg); // plain: a number
        num->m_Word = variable->m_Word;
        if (num->m_Shape == CMwCmdExpNum::kShapeIdent)
            identMask |= 1u << i;
    }
    const bool suspended = EndFrame();
    // With Ident arguments at positions 0 and 2 the mask is 5: rounds 0 and 2 write back, and the
    // loop ends when no bits are left.
    for (u32 i = 0; identMask; ++i, identMask >>= 1)
        if (identMask & 1)
            static_cast<CMwCmdExpNumIdent*>(args[i])->CMwCmdExpNumIdent::WriteBack();
    if (suspended)
        PassSuspension(caller);
    return true;
}

bool CMwCmdBlockProcedure::EndFrame()
{
    if (m_BlockFlags & kSuspended)
    {
        SaveFrame();
        return true;
    }
    m_Position = 0;
    PopFrame();
    return false;
}

void CMwCmdBlockProcedure::EndCall(const CFastArray<CMwCmdExp*>& args, CMwCmdScript* caller, bool argsPlain, u32 n)
{
    // A parameter's value goes back only into an argument of the same type.
    CCallResults results(n);
    for (u32 i = 0; i < n; ++i)
    {
        const CBlockVariable* variable = m_Params[i] ? m_Params[i]->GetVariable() : nullptr;
        CMwCmdValueHolder& holder = results.Holder(i);
        // Null marks a parameter with no result to hand back; the last loop skips it and the
        // argument keeps the value of its own run.
        holder.m_Value = nullptr;
        if (!variable || !args[i] || MwExpTypeOfVariable(variable->m_Type) != args[i]->m_ExpType)
            continue;
        if (variable->m_Type <= kMwVarFloat)
        {
            holder.SetInline(variable->m_Word); // what ReadValue does for a number
            continue;
        }
        static CClassicString s_NoText;   // only a String variable writes its text
        variable->ReadValue(&holder, variable->m_Type == kMwVarString ? results.Text(i) : s_NoText);
    }
    // The frame goes (or stays, suspended), then each argument takes its parameter's final value.
    const bool suspended = EndFrame();
    // This second run comes before the results are stored, since running an argument afterwards
    // would compute its value anew over the result. It also comes after EndFrame, so that the
    // argument's variables are the caller's.
    if (!argsPlain)
        for (u32 i = 0; i < args.m_Count; ++i)
            MwRunExp(args[i]);
    for (u32 i = 0; i < n; ++i)
        if (const void* value = results.Holder(i).m_Value)
            MwSetAndWriteBack(args[i], value);
    if (suspended)
        PassSuspension(caller);
}

// Follows the current command of each nested block. A Sleep or Wait found there gets
// ResumeFrame(0); a position past the end, a null command, a block that is not suspended or
// another kind of command ends the walk with nothing done. kMaxNesting bounds the depth.
void CMwCmdBlockProcedure::StepOverSuspension()
{
    CMwCmdBlock* block = this;
    for (u32 steps = 0; steps < kMaxNesting; ++steps)
    {
        const u32 position = block->GetPosition();
        if (position >= block->m_Cmds.m_Count || !block->m_Cmds[position])
            return;
        CMwCmdScript* cmd = block->m_Cmds[position];
        if (CMwCmdBlock* inner = cmd->AsBlock())
        {
            if (!inner->IsSuspended())
                return;
            block = inner;
            continue;
        }
        if (cmd->IsKindOf(kMwClassId_CMwCmdSleep) || cmd->IsKindOf(kMwClassId_CMwCmdWait))
            static_cast<CMwCmdInst*>(cmd)->ResumeFrame(0);
        return;
    }
}

void CMwCmdBlockProcedure::PassSuspension(CMwCmdScript* caller)
{
    // A parent that is itself a procedure records the request, and its own Call passes it further
    // up.
    CMwCmdBlock* parent = caller ? caller->GetParentBlock() : nullptr;
    if (!parent)
        return;
    // Sleep clears m_PendingWait while Wait leaves m_PendingMs as it was, so the condition is
    // tested first and an old delay is not taken for a wait.
    if (m_PendingWait)
        parent->Wait(m_PendingWait);
    else
        parent->Sleep(m_PendingMs);
}

void CMwCmdBlockProcedure::Bind(CMwCmdScript* parent)
{
    CMwCmdBlock::Bind(parent);
    // Starts true, so a procedure without parameters counts as number-only. The class id must
    // match exactly: Call skips the virtual Assign, so a derived class with its own Assign would
    // be bypassed.
    m_NumberParams = true;
    for (u32 i = 0; i < m_Params.m_Count; ++i)
    {
        BindChild(m_Params[i], this);
        m_NumberParams = m_NumberParams && m_Params[i] && m_Params[i]->GetClassId() == kMwClassId_CMwCmdAffectIdentNum;
    }
}

void CMwCmdBlockProcedure::SetThis(CMwNod* nod)
{
    CMwCmdBlock::SetThis(nod);
    for (u32 i = 0; i < m_Params.m_Count; ++i)
        SetThisChild(m_Params[i], nod);
}

void CMwCmdBlockProcedure::Return(CMwCmdExp*)
{
    m_BlockFlags |= kStop;
}

void CMwCmdBlockProcedure::Sleep(u32 ms)
{
    LeaveTurn(kSuspended);
    m_PendingMs = ms;
    m_PendingWait = nullptr;
}

void CMwCmdBlockProcedure::Wait(CMwCmdExpBool* condition)
{
    LeaveTurn(kSuspended);
    m_PendingWait = condition;
}

void CMwCmdBlockProcedure::AddParam(CMwCmdAffectIdent* param)
{
    if (param)
        param->m_Evaluate = 0;
    MwAddChild(m_Params, param);
    m_NumberParams = false;
}

void CMwCmdBlockProcedure::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdBlockProcedure)
    {
        CMwCmdBlock::ArchiveChunk(archive, chunkId);
        return;
    }
    MwArchiveChildList(archive, m_Params, "parameters");
    if (archive.m_IsWriting)
        return;
    m_NumberParams = false;
    for (u32 i = 0; i < m_Params.m_Count; ++i)
        if (m_Params[i])
            m_Params[i]->m_Evaluate = 0;
}

void CMwCmdBlockFunction::Return(CMwCmdExp* exp)
{
    m_BlockFlags |= kStop;
    if (exp)
        m_ReturnExp = exp;
}

/*
================
CMwCmdProc
================
*/

CMwCmdProc::~CMwCmdProc()
{
    MwReleaseList(m_Args);
}

void CMwCmdProc::Run()
{
    // A link that has gone null also leads to CallNative, which returns at its member check when
    // the access has no member path.
    if (CMwCmdBlockProcedure* procedure = m_Procedure.Get())
        procedure->Call(m_Args, this);
    else
        CallNative();
}

namespace
{

// The argument entry kind of a Proc parameter's type, and the expression type that fits it.
u32 ArgumentKind(u32 type)
{
    switch (type)
    {
    case kMwTypeBool: return CMwMemberPath::kKindArgument + 1;
    case kMwTypeClass: return CMwMemberPath::kKindArgument + 2;
    case kMwTypeEnum: return CMwMemberPath::kKindArgument + 3;
    case kMwTypeIso4: return CMwMemberPath::kKindArgument + 4;
    case kMwTypeVec2: return CMwMemberPath::kKindArgument + 5;
    case kMwTypeVec3: return CMwMemberPath::kKindArgument + 6;
    case kMwTypeInteger: return CMwMemberPath::kKindArgument + 7;
    case kMwTypeNatural: return CMwMemberPath::kKindArgument + 8;
    case kMwTypeReal: return CMwMemberPath::kKindArgument + 9;
    case kMwTypeString: return CMwMemberPath::kKindArgument + 10;
    // Codes not listed above are told apart by their low 12 bits: all clear goes with the Class
    // kind, as 0x01055000 would, anything else with the Enum kind, as 0x01055001 would.
    default: return (type & 0xFFF) == 0 ? CMwMemberPath::kKindArgument + 2 : CMwMemberPath::kKindArgument + 3;
    }
}

u32 ArgumentExpType(u32 kind)
{
    static const u32 s_Types[] = {kMwExpNone, kMwExpBool, kMwExpClass, kMwExpEnum, kMwExpIso4, kMwExpVec2,
                                  kMwExpVec3, kMwExpNum,  kMwExpNum,   kMwExpNum,  kMwExpString};
    // Unsigned, so a kind below kKindArgument wraps to a large n and gives kMwExpNone, like one
    // past the table. Offsets 7 to 9, the number types, all give Num.
    const u32 n = kind - CMwMemberPath::kKindArgument;
    return n < sizeof s_Types / sizeof s_Types[0] ? s_Types[n] : kMwExpNone;
}

} // namespace

// Argument count and types are checked before any argument runs or the walk starts, so a misfit
// has no effect beyond running the index expressions.
void CMwCmdProc::CallNative()
{
    m_Access.RunIndexExpressions();
    const CMwMemberPath* last = m_Access.GetLastPath();
    const CMwMemberInfo* member = last && last->GetCount() ? last->GetMember(0) : nullptr;
    if (!member || member->m_TypeCode != kMwTypeProc || member->m_ParamCount != m_Args.m_Count)
        return;
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        if (!m_Args[i] || m_Args[i]->m_ExpType != ArgumentExpType(ArgumentKind(member->m_Params[i].m_Type)))
            return;
    // Flag value 1 marks a parameter whose argument is evaluated first; value 2, tested at the
    // end, one that is written back. Flags of 3 do both.
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        if (member->m_Params[i].m_Flags & 1)
            RunChild(m_Args[i]);
    if (!m_Access.Resolve())
        return;
    const u32 n = m_Args.m_Count;
    std::unique_ptr<CMwCmdValueHolder[]> holders(new CMwCmdValueHolder[n ? n : 1]);
    CMwMemberPath call;
    call.CopyFrom(*last, n);
    // Pushed from last to first, so that argument 0 ends up at the front: two arguments give the
    // order argument 0, argument 1, member.
    for (u32 i = n; i-- > 0;)
    {
        void* value = m_Args[i]->GetValuePtr();
        // A temporary's value is read into a holder that lives until this method ends, because the
        // path carries only an address, which must stay good through ParamSet.
        if (m_Args[i]->IsTemporary())
        {
            m_Args[i]->GetValue(&holders[i]);
            value = holders[i].m_Value;
        }
        call.PushFront(reinterpret_cast<uintptr_t>(value), ArgumentKind(member->m_Params[i].m_Type));
    }
    call.ResetCursor();
    if (CMwNod* nod = m_Access.GetNod())
        nod->ParamSet(&call, nullptr);
    for (u32 i = 0; i < n; ++i)
        if (member->m_Params[i].m_Flags & 2)
            m_Args[i]->WriteBack();
}

void CMwCmdProc::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    m_Access.Bind(parent);
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        BindChild(m_Args[i], parent);
}

void CMwCmdProc::SetThis(CMwNod* nod)
{
    m_Access.SetThis(nod);
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        SetThisChild(m_Args[i], nod);
}

void CMwCmdProc::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdProc && chunkId != kMwChunkId_CMwCmdProc_Old0 && chunkId != kMwChunkId_CMwCmdProc_Old1)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    m_Access.Archive(archive, chunkId == kMwChunkId_CMwCmdProc);
    MwArchiveChildList(archive, m_Args, "arguments");
    // This oldest form ends after the arguments and leaves the procedure link alone.
    if (chunkId == kMwChunkId_CMwCmdProc_Old0)
        return;
    CMwNod* procedure = m_Procedure.Get();
    archive.ArchiveNodPtr(&procedure);
    if (!archive.m_IsWriting)
        m_Procedure.Set(static_cast<CMwCmdBlockProcedure*>(MwCheckNodClass(archive, procedure, kMwClassId_CMwCmdBlockProcedure)));
}

/*
================
CMwCmdCall
================
*/

void CMwCmdCall::Run()
{
    m_Access.RunIndexExpressions();
    // An Action is invoked by setting it with no value; the type test keeps that null from
    // reaching another kind of member.
    if (m_Access.Resolve() && MwAccessEndType(m_Access) == kMwTypeAction)
        m_Access.ParamSet(nullptr);
}

void CMwCmdCall::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    m_Access.Bind(parent);
}

void CMwCmdCall::SetThis(CMwNod* nod)
{
    m_Access.SetThis(nod);
}

void CMwCmdCall::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdCall || chunkId == kMwChunkId_CMwCmdCall_Old)
        m_Access.Archive(archive, chunkId == kMwChunkId_CMwCmdCall);
    else
        CMwCmdInst::ArchiveChunk(archive, chunkId);
}
