// Number operators: the four arithmetic operators and power over two Num operands, negation,
// and an enumeration value taken as a number. Integers combine into integers, anything with a
// float into a float (MwPromoteNums); floats are computed in double and rounded to float once.
// Integer sums, differences, products and negation wrap at 32 bits; an integer division by 0,
// or of the smallest integer by -1, is refused and keeps the previous value and kind.
#pragma once

#include "script/MwCmdExpOperator.h"

constexpr u32 kMwChunkId_CMwCmdExpNumBin = kMwClassId_CMwCmdExpNumBin;
constexpr u32 kMwChunkId_CMwCmdExpNeg = kMwClassId_CMwCmdExpNeg;
constexpr u32 kMwChunkId_CMwCmdExpNumCastedEnum = kMwClassId_CMwCmdExpNumCastedEnum;

constexpr u32 kMwMemberId_CMwCmdExpNumBin_Value1 = kMwClassId_CMwCmdExpNumBin;
constexpr u32 kMwMemberId_CMwCmdExpNumBin_Value2 = kMwClassId_CMwCmdExpNumBin | 1;
constexpr u32 kMwMemberId_CMwCmdExpNeg_Value = kMwClassId_CMwCmdExpNeg;

// Value1 op Value2 (members Value1, Value2). Chunks: the kind only, then the two operands.
class CMwCmdExpNumBin : public TMwCmdExpBinary<CMwCmdExpNum, CMwCmdExpNum, CMwCmdExpNum, kMwChunkId_CMwCmdExpNumBin>
{
    MW_DECLARE_CLASS(CMwCmdExpNumBin, CMwCmdExpNum, kMwClassId_CMwCmdExpNumBin)
    MW_DECLARE_CHUNKS(CMwCmdExpNum)

    // Runs Value1, copies its word, runs Value2, then Compute; nothing without both operands.
    void Run() override;
    // The operands, then the shape: sums, differences and products of plain trees are plain.
    void Bind(CMwCmdScript* parent) override;
    // left: Value1's word from before Value2 ran; right: Value2's. The kinds are read from the
    // operands now. Nothing here.
    virtual void Compute(const u32* left, const u32* right);

protected:
    // The result of TOp on the promoted operands: TOp::Integer(a, b, result), false when it
    // refuses (nothing stored), or TOp::Real(x, y) in double.
    template <class TOp> void Arith(const u32* left, const u32* right);
};

class CMwCmdExpAdd : public CMwCmdExpNumBin
{
    MW_DECLARE_CLASS(CMwCmdExpAdd, CMwCmdExpNumBin, kMwClassId_CMwCmdExpAdd)
    void Compute(const u32* left, const u32* right) override;
};

// Registered under CMwCmdExpNum while derived from CMwCmdExpNumBin: a kind of both.
class CMwCmdExpSub : public CMwCmdExpNumBin
{
    MW_DECLARE_CLASS(CMwCmdExpSub, CMwCmdExpNum, kMwClassId_CMwCmdExpSub)
    bool IsKindOf(u32 classId) const override;
    void Compute(const u32* left, const u32* right) override;
};

class CMwCmdExpMult : public CMwCmdExpNumBin
{
    MW_DECLARE_CLASS(CMwCmdExpMult, CMwCmdExpNumBin, kMwClassId_CMwCmdExpMult)
    void Compute(const u32* left, const u32* right) override; // integers: the low 32 bits
};

class CMwCmdExpDiv : public CMwCmdExpNumBin
{
    MW_DECLARE_CLASS(CMwCmdExpDiv, CMwCmdExpNumBin, kMwClassId_CMwCmdExpDiv)
    void Compute(const u32* left, const u32* right) override; // integers: toward zero
};

// Integers: the power in double truncated to 64 bits (-2^63 when not finite or out of range),
// its low 32 bits.
class CMwCmdExpPower : public CMwCmdExpNumBin
{
    MW_DECLARE_CLASS(CMwCmdExpPower, CMwCmdExpNumBin, kMwClassId_CMwCmdExpPower)
    void Compute(const u32* left, const u32* right) override;
};

// -Value (member Value): an integer when its kind is 0, else a float. Chunks: the kind and the
// word, then the operand.
class CMwCmdExpNeg : public TMwCmdExpUnary<CMwCmdExpNum, CMwCmdExpNum, kMwChunkId_CMwCmdExpNeg, kMwBaseValue>
{
    MW_DECLARE_CLASS(CMwCmdExpNeg, CMwCmdExpNum, kMwClassId_CMwCmdExpNeg)
    MW_DECLARE_CHUNKS(CMwCmdExpNum)

    void Run() override;
};

// The operand's enumeration index as the word; the kind is the archived one.
class CMwCmdExpNumCastedEnum
    : public TMwCmdExpUnary<CMwCmdExpNum, CMwCmdExpEnum, kMwChunkId_CMwCmdExpNumCastedEnum>
{
    MW_DECLARE_CLASS(CMwCmdExpNumCastedEnum, CMwCmdExpNum, kMwClassId_CMwCmdExpNumCastedEnum)
    MW_DECLARE_CHUNKS(CMwCmdExpNum)

    void Run() override;
};
