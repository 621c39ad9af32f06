// Procedures and functions: blocks with parameters, kept in the main block's Methods and run
// only through Call. Arguments pass by value-result: each argument's value goes into its
// parameter variable before the body runs, and each parameter's final value back into the
// argument afterwards (an Ident or Param argument stores it into its variable or member).
//
// CMwCmdProc calls a procedure, or a native Proc member of an object reached through a
// parameter access; CMwCmdCall invokes an Action member; the Function expressions call a
// function and take its return value.
#pragma once

#include "script/MwCmdAffect.h"
#include "script/MwCmdBlock.h"
#include "script/MwCmdExpFunction.h"

constexpr u32 kMwChunkId_CMwCmdBlockProcedure = kMwClassId_CMwCmdBlockProcedure;
constexpr u32 kMwChunkId_CMwCmdProc_Old0 = kMwClassId_CMwCmdProc;     // older access, arguments
constexpr u32 kMwChunkId_CMwCmdProc_Old1 = kMwClassId_CMwCmdProc | 1; // older access, arguments, procedure
constexpr u32 kMwChunkId_CMwCmdProc = kMwClassId_CMwCmdProc | 2;
constexpr u32 kMwChunkId_CMwCmdCall_Old = kMwClassId_CMwCmdCall;
constexpr u32 kMwChunkId_CMwCmdCall = kMwClassId_CMwCmdCall | 1;

// Expression type code of what a variable of type varType holds (an Integer or Float: Num);
// kMwExpNone for a fresh variable.
u32 MwExpTypeOfVariable(u32 varType);

class CMwCmdBlockProcedure : public CMwCmdBlock
{
    MW_DECLARE_CLASS(CMwCmdBlockProcedure, CMwCmdBlock, kMwClassId_CMwCmdBlockProcedure)
    MW_DECLARE_CHUNKS(CMwCmdBlock)

    static constexpr u32 kMaxFrames = 1000; // a call that finds more frames is refused (recursion)

    // Parameter i assigns argument i to a variable of the procedure; one reference each, their
    // evaluate flag clear.
    CFastArray<CMwCmdAffectIdent*> m_Params;

    CMwCmdBlockProcedure();               // no own frame: Call pushes and pops
    ~CMwCmdBlockProcedure() override;

    // Runs the body with args (value-result). More than kMaxFrames frames: logged
    // "Script Warning : Recursive call too deep.", nothing run, false. A body that suspends
    // keeps its frame and suspends the caller's block in turn (caller: the calling node, whose
    // parent block is told); the caller's next run continues the call after the Sleep or Wait.
    // argsPlain: the caller has just run args, which are plain number trees (MwArePlainNums) that
    // no run here would be refused: both runs here are left out, the one before the body giving
    // the results they have, the one after it results that the parameters' values replace or that
    // nothing reads before the arguments run again.
    bool Call(const CFastArray<CMwCmdExp*>& args, CMwCmdScript* caller, bool argsPlain = false);

    void Bind(CMwCmdScript* parent) override; // the block's, then each parameter with this block
    void SetThis(CMwNod* nod) override;
    void Return(CMwCmdExp* exp) override; // the stop flag: the call ends
    void Sleep(u32 ms) override;          // suspended here; the caller passes it on
    void Wait(CMwCmdExpBool* condition) override;

    void AddParam(CMwCmdAffectIdent* param); // building: one reference, the evaluate flag cleared
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the parameters

private:
    // Call after the body: the results taken, the frame popped (or saved), the arguments given
    // their values. Apart from Call, so that the stack frame a call keeps through the body's run
    // (scripts nest deep) does not hold what only this needs.
    [[gnu::noinline]] void EndCall(const CFastArray<CMwCmdExp*>& args, CMwCmdScript* caller, bool argsPlain, u32 n);
    bool EndFrame();                      // the call's frame popped, or saved when suspended: true
    void PassSuspension(CMwCmdScript* caller);
    void StepOverSuspension();            // down the suspended blocks to the Sleep or Wait, past it

    bool m_NumberParams = false;          // every parameter a CMwCmdAffectIdentNum (found at Bind)
    u32 m_PendingMs = 0;
    CMwCmdExpBool* m_PendingWait = nullptr; // plain: an expression of this tree
};

class CMwCmdBlockFunction : public CMwCmdBlockProcedure
{
    MW_DECLARE_CLASS(CMwCmdBlockFunction, CMwCmdBlockProcedure, kMwClassId_CMwCmdBlockFunction)

    // The value of the last Return that had one (plain: an expression of this tree); an earlier
    // call's stays when a call ends without one.
    CMwCmdExp* m_ReturnExp = nullptr;

    void Return(CMwCmdExp* exp) override;
};

// Calls its procedure (a link: null once the procedure is gone) or, without one, the Proc member
// at the end of its access with its arguments: each is checked against the member's parameter
// types (a call whose arguments do not fit is refused), evaluated when flagged so, and written
// back when flagged so.
class CMwCmdProc : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdProc, CMwCmdInst, kMwClassId_CMwCmdProc)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdParamAccess m_Access;
    CFastArray<CMwCmdExp*> m_Args;        // one reference each

    CMwCmdProc() : m_Access(this) {}
    ~CMwCmdProc() override;

    CMwCmdBlockProcedure* GetProcedure() const { return m_Procedure.Get(); }
    void SetProcedure(CMwCmdBlockProcedure* procedure) { m_Procedure.Set(procedure); }
    void AddArg(CMwCmdExp* exp) { MwAddChild(m_Args, exp); }

    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

private:
    void CallNative();

    TMwNodLink<CMwCmdBlockProcedure> m_Procedure;
};

// Invokes the Action member at the end of its access.
class CMwCmdCall : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdCall, CMwCmdInst, kMwClassId_CMwCmdCall)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdParamAccess m_Access;

    CMwCmdCall() : m_Access(this) {}

    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the access, older or current
};

// A Function expression of typed base TBase: its value is the return value of the function its
// argument list calls (a return value of another type is not taken). Chunks: the base chunk,
// empty except for Bool's value, then chunk kChunk with the argument list.
template <class TBase, u32 kChunk> class TMwCmdExpFunction : public TBase
{
public:
    CMwCmdArgList m_Args;

    TMwCmdExpFunction() : m_Args(this) {}

    void Run() override
    {
        if (const void* result = m_Args.Call(this->m_ExpType))
            this->SetValue(result);
    }
    void Bind(CMwCmdScript* parent) override
    {
        TBase::Bind(parent);
        m_Args.Bind(parent);
    }
    void SetThis(CMwNod* nod) override
    {
        TBase::SetThis(nod);
        m_Args.SetThis(nod);
    }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        if (chunkId == kChunk)
            m_Args.Archive(archive);
        else if (chunkId == TBase::kClassId)
        {
            if constexpr (TBase::kClassId == kMwClassId_CMwCmdExpBool)
                TBase::ArchiveChunk(archive, chunkId);
        }
        else
            TBase::ArchiveChunk(archive, chunkId);
    }
};

#define MW_EXP_FUNCTION_CLASS(m_class, m_base)                                                                      \
    class m_class : public TMwCmdExpFunction<m_base, kMwClassId_##m_class>                                         \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, m_base, kMwClassId_##m_class)                                                     \
        MW_DECLARE_CHUNKS(m_base)                                                                                   \
    }

MW_EXP_FUNCTION_CLASS(CMwCmdExpBoolFunction, CMwCmdExpBool);
MW_EXP_FUNCTION_CLASS(CMwCmdExpClassFunction, CMwCmdExpClass);
MW_EXP_FUNCTION_CLASS(CMwCmdExpIso4Function, CMwCmdExpIso4);
MW_EXP_FUNCTION_CLASS(CMwCmdExpStringFunction, CMwCmdExpString);
MW_EXP_FUNCTION_CLASS(CMwCmdExpVec2Function, CMwCmdExpVec2);
MW_EXP_FUNCTION_CLASS(CMwCmdExpVec3Function, CMwCmdExpVec3);

#undef MW_EXP_FUNCTION_CLASS
