// Boolean operators: the four ordering comparisons of two numbers (promoted as the number
// operators promote them; integers compare signed, a NaN makes every relation false), equality
// of two expressions of any type, and the logical operators, which run their right operand only
// when the left one leaves the result open.
#pragma once

#include "script/MwCmdExpNumRun.h"
#include "script/MwCmdExpOperator.h"

constexpr u32 kMwChunkId_CMwCmdExpBoolBin = kMwClassId_CMwCmdExpBoolBin;
constexpr u32 kMwChunkId_CMwCmdExpEgal = kMwClassId_CMwCmdExpEgal;
constexpr u32 kMwChunkId_CMwCmdExpDiff = kMwClassId_CMwCmdExpDiff;
constexpr u32 kMwChunkId_CMwCmdExpAnd = kMwClassId_CMwCmdExpAnd;
constexpr u32 kMwChunkId_CMwCmdExpOr = kMwClassId_CMwCmdExpOr;
constexpr u32 kMwChunkId_CMwCmdExpNot = kMwClassId_CMwCmdExpNot;

constexpr u32 kMwMemberId_CMwCmdExpBoolBin_Value1 = kMwClassId_CMwCmdExpBoolBin;
constexpr u32 kMwMemberId_CMwCmdExpBoolBin_Value2 = kMwClassId_CMwCmdExpBoolBin | 1;
constexpr u32 kMwMemberId_CMwCmdExpEgal_Value1 = kMwClassId_CMwCmdExpEgal;
constexpr u32 kMwMemberId_CMwCmdExpEgal_Value2 = kMwClassId_CMwCmdExpEgal | 1;
constexpr u32 kMwMemberId_CMwCmdExpAnd_Value1 = kMwClassId_CMwCmdExpAnd;
constexpr u32 kMwMemberId_CMwCmdExpAnd_Value2 = kMwClassId_CMwCmdExpAnd | 1;
constexpr u32 kMwMemberId_CMwCmdExpOr_Value1 = kMwClassId_CMwCmdExpOr;
constexpr u32 kMwMemberId_CMwCmdExpOr_Value2 = kMwClassId_CMwCmdExpOr | 1;

// 1 when relation (a CMwCmdExpBool::ERelation, not none) holds between x and y, else 0.
inline u32 MwRelationHolds(u8 relation, s32 x, s32 y)
{
    switch (relation)
    {
    case CMwCmdExpBool::kRelationGreater: return x > y;
    case CMwCmdExpBool::kRelationGreaterEqual: return x >= y;
    case CMwCmdExpBool::kRelationLess: return x < y;
    default: return x <= y;
    }
}

// Value1 relation Value2 of two Num operands (members Value1, Value2). Chunks: an empty Bool
// chunk, then the two operands.
class CMwCmdExpBoolBin
    : public TMwCmdExpBinary<CMwCmdExpBool, CMwCmdExpNum, CMwCmdExpNum, kMwChunkId_CMwCmdExpBoolBin>
{
    MW_DECLARE_CLASS(CMwCmdExpBoolBin, CMwCmdExpBool, kMwClassId_CMwCmdExpBoolBin)
    MW_DECLARE_CHUNKS(CMwCmdExpBool)

    // As CMwCmdExpNumBin's: Value1, its word copied, Value2, Compute; nothing without both.
    void Run() override;
    // The common case of Run without a call: two integer leaves (MwRunPlainLeaf) of an ordering
    // comparison. False when the operands are anything else, the result not stored; the leaves
    // may have run, which running them again repeats. The caller checks the leaves' depth.
    bool RunLeaves()
    {
        CMwCmdExpNum* a = m_Value1;
        CMwCmdExpNum* b = m_Value2;
        if (!m_Relation || !a || !b || !MwRunPlainLeaf(a) || !MwRunPlainLeaf(b) || a->m_Kind != kMwNumInteger ||
            b->m_Kind != kMwNumInteger)
            return false;
        m_Value = MwRelationHolds(m_Relation, a->m_Integer, b->m_Integer);
        return true;
    }
    virtual void Compute(const u32* left, const u32* right); // nothing here
    void Bind(CMwCmdScript* parent) override; // the operands, then which relation the class is

protected:
    // 1 when TRel::Holds(a, b) on the promoted operands, else 0; nothing stored when they are
    // not numbers.
    template <class TRel> void Relation(const u32* left, const u32* right);

private:
    // Run, each operand through MwRunNum; out of line, so that Run's common case needs no stack
    // frame.
    [[gnu::noinline]] void RunOperands();
};

// Registered under CMwCmdExpBool while derived from CMwCmdExpBoolBin: a kind of both.
class CMwCmdExpSup : public CMwCmdExpBoolBin
{
    MW_DECLARE_CLASS(CMwCmdExpSup, CMwCmdExpBool, kMwClassId_CMwCmdExpSup)
    bool IsKindOf(u32 classId) const override;
    void Compute(const u32* left, const u32* right) override; // >
};

class CMwCmdExpSupEgal : public CMwCmdExpBoolBin
{
    MW_DECLARE_CLASS(CMwCmdExpSupEgal, CMwCmdExpBool, kMwClassId_CMwCmdExpSupEgal)
    bool IsKindOf(u32 classId) const override;
    void Compute(const u32* left, const u32* right) override; // >=
};

class CMwCmdExpInf : public CMwCmdExpBoolBin
{
    MW_DECLARE_CLASS(CMwCmdExpInf, CMwCmdExpBoolBin, kMwClassId_CMwCmdExpInf)
    void Compute(const u32* left, const u32* right) override; // <
};

class CMwCmdExpInfEgal : public CMwCmdExpBoolBin
{
    MW_DECLARE_CLASS(CMwCmdExpInfEgal, CMwCmdExpBoolBin, kMwClassId_CMwCmdExpInfEgal)
    void Compute(const u32* left, const u32* right) override; // <=
};

// Value1's IsEqual(Value2), both run first (members Value1, Value2, read and write: a member
// write moves the reference). Expressions of different types are unequal. Chunks: the Bool
// value, then the two operands.
class CMwCmdExpEgal
    : public TMwCmdExpBinary<CMwCmdExpBool, CMwCmdExp, CMwCmdExp, kMwChunkId_CMwCmdExpEgal, kMwBaseValue>
{
    MW_DECLARE_CLASS(CMwCmdExpEgal, CMwCmdExpBool, kMwClassId_CMwCmdExpEgal)
    MW_DECLARE_CHUNKS(CMwCmdExpBool)

    void Run() override;
};

// The opposite of CMwCmdExpEgal. No reflected members.
class CMwCmdExpDiff
    : public TMwCmdExpBinary<CMwCmdExpBool, CMwCmdExp, CMwCmdExp, kMwChunkId_CMwCmdExpDiff, kMwBaseValue>
{
    MW_DECLARE_CLASS(CMwCmdExpDiff, CMwCmdExpBool, kMwClassId_CMwCmdExpDiff)
    MW_DECLARE_CHUNKS(CMwCmdExpBool)

    void Run() override;
};

// Value2 runs only when Value1 is not 0 (members Value1, Value2).
class CMwCmdExpAnd
    : public TMwCmdExpBinary<CMwCmdExpBool, CMwCmdExpBool, CMwCmdExpBool, kMwChunkId_CMwCmdExpAnd, kMwBaseValue>
{
    MW_DECLARE_CLASS(CMwCmdExpAnd, CMwCmdExpBool, kMwClassId_CMwCmdExpAnd)
    MW_DECLARE_CHUNKS(CMwCmdExpBool)

    void Run() override;
};

// Value2 runs only when Value1 is 0 (members Value1, Value2).
class CMwCmdExpOr
    : public TMwCmdExpBinary<CMwCmdExpBool, CMwCmdExpBool, CMwCmdExpBool, kMwChunkId_CMwCmdExpOr, kMwBaseValue>
{
    MW_DECLARE_CLASS(CMwCmdExpOr, CMwCmdExpBool, kMwClassId_CMwCmdExpOr)
    MW_DECLARE_CHUNKS(CMwCmdExpBool)

    void Run() override;
};

// No reflected members.
class CMwCmdExpNot : public TMwCmdExpUnary<CMwCmdExpBool, CMwCmdExpBool, kMwChunkId_CMwCmdExpNot, kMwBaseValue>
{
    MW_DECLARE_CLASS(CMwCmdExpNot, CMwCmdExpBool, kMwClassId_CMwCmdExpNot)
    MW_DECLARE_CHUNKS(CMwCmdExpBool)

    void Run() override;
};

// What RunChild(exp) does, without a call for an ordering comparison of two integer leaves.
inline void MwRunBool(CMwCmdExpBool* exp)
{
    if (exp && exp->m_Relation && CMwCmdScript::GetRunDepth() + 1 < CMwCmdScript::kMaxNesting &&
        static_cast<CMwCmdExpBoolBin*>(exp)->RunLeaves())
        return;
    CMwCmdScript::RunChild(exp);
}
