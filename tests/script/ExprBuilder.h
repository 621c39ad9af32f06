// Building expression trees in code for the expression tests, as reading builds them: each
// function returns a new node with a count of 0 whose children hold one reference each.
//
//     TScriptRef<CMwCmdExpAdd> sum(Op2<CMwCmdExpAdd>(Num(7), NumF(2.5f)));
//     CMwCmdScript::RunChild(sum.Get());
#pragma once

#include "ExprTestClasses.h"
#include "ScriptBuilder.h"

#include "script/MwCmdExpBoolOp.h"
#include "script/MwCmdExpFunction.h"
#include "script/MwCmdExpIdent.h"
#include "script/MwCmdExpNumOp.h"
#include "script/MwCmdExpParam.h"

#include <gtest/gtest.h>

#include <limits>

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

inline CMwCmdExpBool* Bool(u32 value)
{
    CMwCmdExpBool* exp = new CMwCmdExpBool;
    exp->m_Value = value;
    return exp;
}

inline CMwCmdExpString* Str(const char* text)
{
    CMwCmdExpString* exp = new CMwCmdExpString;
    exp->m_Value = text;
    return exp;
}

inline CMwCmdExpEnum* Enum(u32 value, u32 memberId = 0)
{
    CMwCmdExpEnum* exp = new CMwCmdExpEnum;
    exp->m_Value = value;
    exp->m_Enum = memberId ? GetMemberInfoById(memberId) : nullptr;
    return exp;
}

inline CMwCmdExpVec2* Vec2Lit(CMwCmdExpNum* x, CMwCmdExpNum* y)
{
    CMwCmdExpVec2* exp = new CMwCmdExpVec2;
    MwSetChild(exp->m_Exp1, x);
    MwSetChild(exp->m_Exp2, y);
    return exp;
}

inline CMwCmdExpVec3* Vec3Lit(CMwCmdExpNum* x, CMwCmdExpNum* y, CMwCmdExpNum* z)
{
    CMwCmdExpVec3* exp = new CMwCmdExpVec3;
    MwSetChild(exp->m_Exp1, x);
    MwSetChild(exp->m_Exp2, y);
    MwSetChild(exp->m_Exp3, z);
    return exp;
}

inline CMwCmdExpVec3* Vec3Of(float x, float y, float z)
{
    return Vec3Lit(NumF(x), NumF(y), NumF(z));
}

inline CMwCmdExpIso4* Iso4Lit(CMwCmdExpVec3* x, CMwCmdExpVec3* y, CMwCmdExpVec3* z, CMwCmdExpVec3* t)
{
    CMwCmdExpIso4* exp = new CMwCmdExpIso4;
    MwSetChild(exp->m_ExpX, x);
    MwSetChild(exp->m_ExpY, y);
    MwSetChild(exp->m_ExpZ, z);
    MwSetChild(exp->m_ExpT, t);
    return exp;
}

template <class T, class A> T* Op1(A* operand)
{
    T* exp = new T;
    exp->SetOperand(operand);
    return exp;
}

template <class T, class A, class B> T* Op2(A* value1, B* value2)
{
    T* exp = new T;
    exp->SetOperands(value1, value2);
    return exp;
}

inline CMwCmdExpNumFunction* Function(u32 code, CMwCmdExpNum* operand)
{
    CMwCmdExpNumFunction* exp = Op1<CMwCmdExpNumFunction>(operand);
    exp->m_Code = code;
    return exp;
}

// An Ident expression of class T naming variable.
template <class T> T* Ident(const char* variable)
{
    T* exp = new T;
    exp->m_Ident.m_Name = variable;
    return exp;
}

inline CMwCmdExpNumIdent* NumIdent(const char* variable, s32 selector = CMwCmdExpNumIdent::kLength)
{
    CMwCmdExpNumIdent* exp = Ident<CMwCmdExpNumIdent>(variable);
    exp->m_Selector = selector;
    return exp;
}

// A Param expression of class T reading the member path text of target (a CTestExprTarget),
// reached through a base expression that yields it and counts its runs.
template <class T> T* Param(CMwNod* target, const char* path)
{
    T* exp = new T;
    exp->m_Access.SetBaseExp(NodExp(target));
    exp->m_Access.AddPath(Path(kTestClassId_ExprTarget, path));
    return exp;
}

inline CMwCmdExpNumParam* NumParam(CMwNod* target, const char* path, u32 memberKind)
{
    CMwCmdExpNumParam* exp = Param<CMwCmdExpNumParam>(target, path);
    exp->m_MemberKind = memberKind;
    return exp;
}

// How many times the base expression of a Param expression ran.
template <class T> u32 BaseRuns(const T* param)
{
    return static_cast<CTestScriptNodExp*>(param->m_Access.GetBaseExp())->m_Runs;
}

// Runs exp (any node) once from its root position.
inline void Eval(CMwCmdScript* exp)
{
    CMwCmdScript::RunChild(exp);
}

inline std::string Text(CMwCmdExp* exp)
{
    CClassicString text;
    exp->ToString(text);
    return std::string(text.Text(), text.Length());
}

// Written as a main node of the test archive, read back as a fresh node and written again: both
// writes must agree. The read node, or null when reading failed.
template <class T> TScriptRef<T> RoundTrip(CMwNod* node, std::string* bytes = nullptr)
{
    const std::string written = WriteScript(node);
    TScriptRef<T> back = ReadScript<T>(written);
    if (back.Get())
    {
        EXPECT_EQ(WriteScript(back.Get()), written) << "rewritten differently";
    }
    if (bytes)
        *bytes = written;
    return back;
}

// Bytes as the binary archive writes them: little-endian words, and strings as their length
// and bytes.
constexpr u32 kEnd = 0xFACADE01;          // end of a chunk loop
constexpr u32 kNull = 0xFFFFFFFF;         // a null node reference

inline std::string W(std::initializer_list<u32> words)
{
    std::string bytes;
    for (u32 word : words)
        for (u32 i = 0; i < 4; ++i)
            bytes += char((word >> (8 * i)) & 0xFF);
    return bytes;
}

inline std::string S(const char* text)
{
    const std::string s(text);
    return W({u32(s.size())}) + s;
}

// Node reference k (first met) to a Num literal of kind 0.
inline std::string NumRef(u32 k, s32 value)
{
    return W({k, kMwClassId_CMwCmdExpNum, kMwChunkId_CMwCmdExpNum, 0, u32(value), kEnd});
}
