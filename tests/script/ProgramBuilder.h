// Building whole script programs in code: the main block, assignments, control instructions,
// procedures and calls, as reading builds them (owned children referenced, loop bodies linked to
// their loop, procedure parameters without evaluation). Each function returns a new node with a
// count of 0.
//
//     TScriptRef<CMwCmdBlockMain> main(Main({SetNum("x", Op2<CMwCmdExpAdd>(Num(2), Num(3)))},
//                                           {{"x", kMwVarInteger}}));
//     BindRoot(main.Get());
//     main->RunWithNod(&target);
#pragma once

#include "ExprBuilder.h"

#include "script/MwCmdAffect.h"
#include "script/MwCmdBlockMain.h"
#include "script/MwCmdControl.h"
#include "script/MwCmdExpStringOp.h"
#include "script/MwCmdExpVecOp.h"
#include "script/MwCmdProcedure.h"
#include "script/MwCmdScriptVar.h"

inline CMwCmdBlockMain* Main(std::initializer_list<CMwCmdScript*> cmds, std::initializer_list<CVarSpec> declared = {},
                             std::initializer_list<CVarSpec> frame = {})
{
    CMwCmdBlockMain* main = Block<CMwCmdBlockMain>(cmds, declared, frame);
    main->m_Id = NameIdFromString("Main");
    return main;
}

// variable := value, with an AffectIdent of class T.
template <class T = CMwCmdAffectIdentNum> T* Set(const char* variable, CMwCmdExp* value)
{
    T* affect = new T;
    affect->m_Ident.m_Name = variable;
    affect->SetValueExp(value);
    return affect;
}

inline CMwCmdAffectIdentNum* SetNum(const char* variable, CMwCmdExpNum* value, u32 component = 0xFFFFFFFF)
{
    CMwCmdAffectIdentNum* affect = Set<CMwCmdAffectIdentNum>(variable, value);
    affect->m_Component = component;
    return affect;
}

// variable := variable + n
inline CMwCmdAffectIdentNum* Increment(const char* variable, CMwCmdExpNum* n)
{
    return SetNum(variable, Op2<CMwCmdExpAdd>(NumIdent(variable), n));
}

// this.<path> := value (the member path text against the test target's class), with an
// AffectParam of class T.
template <class T = CMwCmdAffectParamNum> T* SetThisMember(const char* path, CMwCmdExp* value, u32 targetKind = 0)
{
    T* affect = new T;
    affect->m_Access.m_UseThis = 1;
    affect->m_Access.AddPath(Path(kTestClassId_ScriptTarget, path));
    affect->SetValueExp(value);
    affect->m_TargetKind = targetKind;
    return affect;
}

// this.<path> read as a number.
inline CMwCmdExpNumParam* ThisNum(const char* path, u32 memberKind = CMwCmdExpNumParam::kInteger)
{
    CMwCmdExpNumParam* exp = new CMwCmdExpNumParam;
    exp->m_Access.m_UseThis = 1;
    exp->m_Access.AddPath(Path(kTestClassId_ScriptTarget, path));
    exp->m_MemberKind = memberKind;
    exp->m_Kind = memberKind == CMwCmdExpNumParam::kReal ? kMwNumFloat : kMwNumInteger;
    return exp;
}

inline CMwCmdSleep* Sleep(CMwCmdExpNum* ms)
{
    CMwCmdSleep* sleep = new CMwCmdSleep;
    MwSetChild(sleep->m_Time, ms);
    return sleep;
}

inline CMwCmdWait* Wait(CMwCmdExpBool* condition)
{
    CMwCmdWait* wait = new CMwCmdWait;
    MwSetChild(wait->m_Condition, condition);
    return wait;
}

inline CMwCmdIf* If(CMwCmdExpBool* condition, CMwCmdBlock* then, CMwCmdBlock* otherwise = nullptr)
{
    CMwCmdIf* inst = new CMwCmdIf;
    MwSetChild(inst->m_Condition, condition);
    MwSetChild(inst->m_IfBlock, then);
    MwSetChild(inst->m_ElseBlock, otherwise);
    return inst;
}

inline CMwCmdWhile* While(CMwCmdExpBool* condition, CMwCmdBlock* body)
{
    CMwCmdWhile* loop = new CMwCmdWhile;
    MwSetChild(loop->m_Condition, condition);
    loop->SetBody(body);
    return loop;
}

inline CMwCmdFor* For(const char* variable, CMwCmdExpNum* from, CMwCmdExpNum* to, CMwCmdBlock* body)
{
    CMwCmdFor* loop = new CMwCmdFor;
    loop->m_VariableName = variable;
    MwSetChild(loop->m_Min, from);
    MwSetChild(loop->m_Max, to);
    loop->SetBody(body);
    return loop;
}

template <class T = CMwCmdBreak> T* BreakOf(CMwCmdInst* loop)
{
    T* inst = new T;
    inst->SetLoop(loop);
    return inst;
}

inline CMwCmdReturn* Return(CMwCmdExp* value = nullptr)
{
    CMwCmdReturn* inst = new CMwCmdReturn;
    MwSetChild(inst->m_Value, value);
    return inst;
}

inline CMwCmdLog* Log(CMwCmdExpString* text)
{
    CMwCmdLog* inst = new CMwCmdLog;
    MwSetChild(inst->m_Text, text);
    return inst;
}

// A parameter of a procedure: assigns its argument to variable.
template <class T = CMwCmdAffectIdentNum> T* ParamOf(const char* variable)
{
    return Set<T>(variable, nullptr);
}

// A procedure (or function) block with parameters, frame variables and instructions.
template <class B = CMwCmdBlockProcedure>
B* Procedure(std::initializer_list<CMwCmdAffectIdent*> params, std::initializer_list<CMwCmdScript*> cmds,
             std::initializer_list<CVarSpec> frame = {})
{
    B* procedure = Block<B>(cmds, {}, frame);
    for (CMwCmdAffectIdent* param : params)
        procedure->AddParam(param);
    return procedure;
}

inline CMwCmdProc* Call(CMwCmdBlockProcedure* procedure, std::initializer_list<CMwCmdExp*> args)
{
    CMwCmdProc* call = new CMwCmdProc;
    call->SetProcedure(procedure);
    for (CMwCmdExp* arg : args)
        call->AddArg(arg);
    return call;
}

// A number from calling function (code 11), of kind kind.
inline CMwCmdExpNumFunction* NumCall(CMwCmdBlock* function, std::initializer_list<CMwCmdExp*> args,
                                     u32 kind = kMwNumInteger)
{
    CMwCmdExpNumFunction* exp = new CMwCmdExpNumFunction;
    exp->m_Code = CMwCmdExpNumFunction::kCall;
    exp->m_Kind = kind;
    exp->m_Args.SetFunction(function);
    for (CMwCmdExp* arg : args)
        exp->m_Args.AddArg(arg);
    return exp;
}

// The active variable name of block as an integer.
inline s32 IntOf(CMwCmdBlock* block, const char* name)
{
    return Var(block, name).m_Integer;
}

// The program bound, also written and read back through the test archive: check runs on each
// copy after one Execute with a fresh target (the target given to check too).
template <class F> void RunBoth(CMwCmdBlockMain* program, F check)
{
    TScriptRef<CMwCmdBlockMain> main(program);
    BindRoot(main.Get());
    TScriptRef<CMwCmdBlockMain> back = RoundTrip<CMwCmdBlockMain>(main.Get());
    ASSERT_NE(back.Get(), nullptr);
    for (CMwCmdBlockMain* script : {main.Get(), back.Get()})
    {
        SCOPED_TRACE(script == main.Get() ? "built" : "read back");
        TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
        script->RunWithNod(target.Get());
        check(script, target.Get());
    }
}

// a op b as a comparison of class T.
template <class T> T* Cmp(CMwCmdExpNum* a, CMwCmdExpNum* b)
{
    return Op2<T>(a, b);
}

// s := s * 10 + value: records a sequence of digits in s.
inline CMwCmdAffectIdentNum* Record(CMwCmdExpNum* value)
{
    return SetNum("s", Op2<CMwCmdExpAdd>(Op2<CMwCmdExpMult>(NumIdent("s"), Num(10)), value));
}

// function fib(n) { if n < 2 { return n } return fib(n - 1) + fib(n - 2) }
inline CMwCmdBlockFunction* Fib()
{
    CMwCmdBlockFunction* fib = Procedure<CMwCmdBlockFunction>({ParamOf("n")}, {}, {{"n", kMwVarInteger}});
    fib->AddCmd(If(Cmp<CMwCmdExpInf>(NumIdent("n"), Num(2)), Block({Return(NumIdent("n"))})));
    fib->AddCmd(Return(Op2<CMwCmdExpAdd>(NumCall(fib, {Op2<CMwCmdExpSub>(NumIdent("n"), Num(1))}),
                                         NumCall(fib, {Op2<CMwCmdExpSub>(NumIdent("n"), Num(2))}))));
    return fib;
}

// x := 2 + 3, x a declared Integer, for any node.
inline CMwCmdBlockMain* SumScript()
{
    CMwCmdBlockMain* main = Main({SetNum("x", Op2<CMwCmdExpAdd>(Num(2), Num(3)))}, {{"x", kMwVarInteger}});
    main->SetThisClassId(kMwClassId_CMwNod);
    return main;
}

// The body SumScript writes in the release form (the chunk loop of the main block).
inline std::string SumScriptBody()
{
    return
        W({kMwChunkId_CMwCmdBlock, 1, 1, kMwClassId_CMwCmdAffectIdentNum, kMwChunkId_CMwCmdAffectIdent}) + S("x") +
        W({2, kMwClassId_CMwCmdExpAdd, kMwChunkId_CMwCmdExpNum, 0, kMwChunkId_CMwCmdExpNumBin}) + NumRef(3, 2) +
        NumRef(4, 3) + W({kEnd, 0, kMwChunkId_CMwCmdAffectIdentNum, 0xFFFFFFFF, kEnd}) + W({1}) + S("x") +
        W({0, kMwVarInteger, 0}) + W({kMwChunkId_CMwCmdBlockMain, 3, 0x40000000}) + S("Main") +
        W({kMwClassId_CMwNod, 0, 0, 0, kEnd});
}
