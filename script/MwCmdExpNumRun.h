// Running number expressions from the operators, assignments and calls that read them: a plain
// tree (MwCmdExpNum.h) runs here without a virtual call per node, with the results, kinds and
// refusals its nodes' own Run would give; any other expression runs through RunChild.
#pragma once

#include "script/MwCmdExpIdent.h"
#include "script/MwCmdExpNumOp.h"

// Two integer words combined by an operator's shape (Add, Sub or Mult): wrapping at 32 bits, as
// the words are combined, never the signed values.
inline u32 MwCombineIntegers(u8 shape, u32 left, u32 right)
{
    return shape == CMwCmdExpNum::kShapeAdd ? left + right : shape == CMwCmdExpNum::kShapeSub ? left - right : left * right;
}

// The operator's result from Value1's word left and Value2, both run: integers combined here
// (MwCombineIntegers), anything else by Compute.
inline void MwCombineNums(CMwCmdExpNumBin* bin, u32 left)
{
    const CMwCmdExpNum* a = bin->m_Value1;
    const CMwCmdExpNum* b = bin->m_Value2;
    if (bin->m_Shape == CMwCmdExpNum::kShapeVirtual || a->m_Kind != kMwNumInteger || b->m_Kind != kMwNumInteger)
    {
        bin->Compute(&left, &b->m_Word);
        return;
    }
    bin->m_Kind = kMwNumInteger;
    bin->m_Word = MwCombineIntegers(bin->m_Shape, left, b->m_Word);
}

// A leaf of a plain tree: true when exp was one and has run (a constant, or an integer variable
// read), false for anything else, which has not run.
inline bool MwRunPlainLeaf(CMwCmdExpNum* exp)
{
    if (exp->m_Shape == CMwCmdExpNum::kShapeConstant)
        return true;
    if (exp->m_Shape != CMwCmdExpNum::kShapeIdent)
        return false;
    const CBlockVariable* variable = static_cast<CMwCmdExpNumIdent*>(exp)->GetVariable();
    if (!variable || variable->m_Type != kMwVarInteger)
        return false;
    exp->m_Kind = kMwNumInteger;
    exp->m_Integer = variable->m_Integer;
    return true;
}

// A sum, difference or product of two integer leaves: true when exp was one and has run, false
// for anything else, whose result is not stored (its leaves may have run, which running them
// again repeats: plain nodes write only their own results, the same ones each time).
inline bool MwRunPlainPair(CMwCmdExpNum* exp)
{
    const u8 shape = exp->m_Shape;
    if (shape != CMwCmdExpNum::kShapeAdd && shape != CMwCmdExpNum::kShapeSub && shape != CMwCmdExpNum::kShapeMult)
        return false;
    CMwCmdExpNumBin* bin = static_cast<CMwCmdExpNumBin*>(exp);
    CMwCmdExpNum* a = bin->m_Value1;
    CMwCmdExpNum* b = bin->m_Value2;
    if (!a || !b || !MwRunPlainLeaf(a) || !MwRunPlainLeaf(b) || a->m_Kind != kMwNumInteger || b->m_Kind != kMwNumInteger)
        return false;
    bin->m_Kind = kMwNumInteger;
    bin->m_Word = MwCombineIntegers(shape, a->m_Word, b->m_Word);
    return true;
}

void MwRunPlainNode(CMwCmdExpNum* exp);  // any plain node, node by node

// The whole plain tree under exp; the caller has checked that its height fits under the
// nesting cap, so no node in it would be refused.
inline void MwRunPlainNum(CMwCmdExpNum* exp)
{
    if (!MwRunPlainLeaf(exp) && !MwRunPlainPair(exp))
        MwRunPlainNode(exp);
}

// True when the plain tree under exp can run here without any node being refused for depth.
inline bool MwPlainNumFits(const CMwCmdExpNum* exp)
{
    return exp->m_PlainHeight && CMwCmdScript::GetRunDepth() + exp->m_PlainHeight <= CMwCmdScript::kMaxNesting;
}

// What RunChild(exp) does, faster for a plain tree.
inline void MwRunNum(CMwCmdExpNum* exp)
{
    if (!exp)
        return;
    if (MwPlainNumFits(exp))
        MwRunPlainNum(exp);
    else
        CMwCmdScript::RunChild(exp);
}

// RunChild(exp), with numbers through MwRunNum.
inline void MwRunExp(CMwCmdExp* exp)
{
    if (exp && exp->m_ExpType == kMwExpNum)
        MwRunNum(static_cast<CMwCmdExpNum*>(exp));
    else
        CMwCmdScript::RunChild(exp);
}

// True when every expression of the list is null or a plain number tree: running them again gives
// the results they have, and their nodes' results are all a run changes.
inline bool MwArePlainNums(CMwCmdExp* const* exps, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (exps[i] && (exps[i]->m_ExpType != kMwExpNum || !static_cast<CMwCmdExpNum*>(exps[i])->m_PlainHeight))
            return false;
    return true;
}

// exp->SetValue(value) then exp->WriteBack(), without virtual calls for a number of a known shape.
inline void MwSetAndWriteBack(CMwCmdExp* exp, const void* value)
{
    if (exp->m_ExpType == kMwExpNum)
    {
        CMwCmdExpNum* num = static_cast<CMwCmdExpNum*>(exp);
        switch (num->m_Shape)
        {
        case CMwCmdExpNum::kShapeIdent:
            num->CMwCmdExpNum::SetValue(value);
            static_cast<CMwCmdExpNumIdent*>(num)->CMwCmdExpNumIdent::WriteBack();
            return;
        case CMwCmdExpNum::kShapeConstant:
        case CMwCmdExpNum::kShapeAdd:
        case CMwCmdExpNum::kShapeSub:
        case CMwCmdExpNum::kShapeMult: num->CMwCmdExpNum::SetValue(value); return; // nothing to write back
        default: break;
        }
    }
    exp->SetValue(value);
    exp->WriteBack();
}
