/*
 * Computes the binary number operators, negation and the enum-to-number cast. A binary node runs
 * its left operand, saves that word, runs the right one and combines the two, with promotion
 * choosing integer or double arithmetic. Bind marks sums, differences and products with a shape
 * and, for shallow trees of plain operands, a height that allows a run without virtual calls. It
 * must be repeated when a tree changes, as shapes and heights are stored and not worked out again
 * at run time.
 */
#include "script/MwCmdExpNumOp.h"

#include "script/MwCmdExpNumRun.h"

#include <cmath>
#include <cstdint>

namespace
{

CMwMemberInfo s_NumBinValue1 = MwClass(MwFieldOf<&CMwCmdExpNumBin::m_Value1>("m_Value1"),
                                       kMwMemberId_CMwCmdExpNumBin_Value1, "Value1", "Value 1", kMwAccessRead);
CMwMemberInfo s_NumBinValue2 = MwClass(MwFieldOf<&CMwCmdExpNumBin::m_Value2>("m_Value2"),
                                       kMwMemberId_CMwCmdExpNumBin_Value2, "Value2", "Value 2", kMwAccessRead);
CMwMemberInfo* const s_NumBinMembers[] = {&s_NumBinValue1, &s_NumBinValue2};

CMwMemberInfo s_NegValue = MwClass(MwFieldOf<&CMwCmdExpNeg::m_Operand>("m_Value"), kMwMemberId_CMwCmdExpNeg_Value,
                                   "Value", "Value", kMwAccessRead);
CMwMemberInfo* const s_NegMembers[] = {&s_NegValue};

// Two's complement wrapping: the arithmetic is done on the words, never on signed values.
s32 Wrap(u32 word)
{
    // For example, 2147483647 + 1 is 2147483648 as a word and becomes -2147483648.
    return s32(word);
}

// Toward zero into 64 bits; -2^63 for what is not finite or does not fit.
s64 PowerToInt64(double value)
{
    // -2^63 and 2^63 are exact doubles; NaN fails both tests.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return INT64_MIN;
    // The test above keeps this cast defined, as converting an out-of-range double is undefined in
    // C++.
    return s64(value);
}

// The operations, each for integers (false: refused) and for doubles.
struct CAdd
{
    static bool Integer(s32 a, s32 b, s32& r) { r = Wrap(u32(a) + u32(b)); return true; }
    static double Real(double x, double y) { return x + y; }
};
struct CSub
{
    static bool Integer(s32 a, s32 b, s32& r) { r = Wrap(u32(a) - u32(b)); return true; }
    static double Real(double x, double y) { return x - y; }
};
struct CMult
{
    // The high half of the product is dropped: 65536 * 65536 gives 0.
    static bool Integer(s32 a, s32 b, s32& r) { r = Wrap(u32(a) * u32(b)); return true; }
    static double Real(double x, double y) { return x * y; }
};
struct CDiv
{
    static bool Integer(s32 a, s32 b, s32& r)
    {
        // Both cases are undefined for s32 division: the second quotient would be 2^31, one more
        // than fits.
        if (b == 0 || (a == INT32_MIN && b == -1))
            return false;
        // Integer division truncates toward zero, so -7 / 2 is -3.
        r = a / b;
        return true;
    }
    static double Real(double x, double y) { return x / y; }
};
struct CPower
{
    static bool Integer(s32 a, s32 b, s32& r)
    {
        // The low 32 bits of the 64-bit power are kept: 2^31 gives -2147483648 and 2^32 gives 0. A
        // fraction is cut first, so 2^-1 gives 0. An infinite power, such as 0^-1, becomes -2^63,
        // whose low word is also 0.
        r = Wrap(u32(u64(PowerToInt64(std::pow(double(a), double(b))))));
        return true;
    }
    static double Real(double x, double y) { return std::pow(x, y); }
};

} // namespace

MW_DEFINE_CLASS(CMwCmdExpNumBin, kMwFactory, s_NumBinMembers);
MW_DEFINE_CLASS(CMwCmdExpAdd, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpSub, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpMult, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpDiv, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpPower, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpNeg, kMwFactory, s_NegMembers);
MW_DEFINE_CLASS(CMwCmdExpNumCastedEnum, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdExpNumBin, {kMwChunkId_CMwCmdExpNumBin, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpNeg, {kMwChunkId_CMwCmdExpNeg, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpNumCastedEnum, {kMwChunkId_CMwCmdExpNumCastedEnum, kMwChunkReadWrite})

/*
================
CMwCmdExpNumBin
================
*/

namespace
{

// A binary operator's operands, each run by run, then the result. Value2 runs after Value1's
// word is copied, so that it cannot change the left value used; nothing without both operands.
template <void (*run)(CMwCmdExpNum*)> void RunOperands(CMwCmdExpNumBin* bin)
{
    if (!bin->m_Value1 || !bin->m_Value2)
        return;
    run(bin->m_Value1);
    const u32 left = bin->m_Value1->m_Word;
    run(bin->m_Value2);
    MwCombineNums(bin, left);
}

} // namespace

void MwRunPlainNode(CMwCmdExpNum* exp)
{
    switch (exp->m_Shape)
    {
    case CMwCmdExpNum::kShapeConstant: return;
    // The shape already tells the class, so the qualified call can skip virtual dispatch.
    case CMwCmdExpNum::kShapeIdent: static_cast<CMwCmdExpNumIdent*>(exp)->CMwCmdExpNumIdent::Run(); return;
    case CMwCmdExpNum::kShapeAdd:
    case CMwCmdExpNum::kShapeSub:
    // The operands of a plain node are plain as well, so they stay on the same path.
    case CMwCmdExpNum::kShapeMult: RunOperands<MwRunPlainNum>(static_cast<CMwCmdExpNumBin*>(exp)); return;
    default: CMwCmdScript::RunChild(exp); return; // a tree changed since it was bound
    }
}

void CMwCmdExpNumBin::Run()
{
    if (MwPlainNumFits(this))
    {
        MwRunPlainNum(this);
        return;
    }
    RunOperands<MwRunNum>(this);
}

void CMwCmdExpNumBin::Bind(CMwCmdScript* parent)
{
    // Comes first because the operands' heights, read below, are set when they are bound.
    TMwCmdExpBinary::Bind(parent);
    // Cleared on every Bind, so that a node whose operands have changed does not keep an old
    // height.
    m_Shape = kShapeVirtual;
    m_PlainHeight = 0;
    EShape shape;
    switch (GetClassId())
    {
    case kMwClassId_CMwCmdExpAdd: shape = kShapeAdd; break;
    case kMwClassId_CMwCmdExpSub: shape = kShapeSub; break;
    case kMwClassId_CMwCmdExpMult: shape = kShapeMult; break;
    // Division, power and the bare binary class keep height 0, so no tree containing them is
    // plain.
    default: return;
    }
    m_Shape = shape;                      // combined without Compute, plain or not
    if (!m_Value1 || !m_Value2 || !m_Value1->m_PlainHeight || !m_Value2->m_PlainHeight)
        return;
    // In (a + b) * 3 the variables and the constant have height 1, the sum 2 and the product 3.
    const u32 height = 1u + (m_Value1->m_PlainHeight > m_Value2->m_PlainHeight ? m_Value1->m_PlainHeight : m_Value2->m_PlainHeight);
    // A ninth level leaves this node at 0, and so every node above it, while the subtrees below
    // keep their own heights.
    if (height <= kPlainMaxHeight)
        m_PlainHeight = u8(height);
}

// A bare binary node computes nothing and keeps its kind and word.
void CMwCmdExpNumBin::Compute(const u32*, const u32*)
{
}

template <class TOp> void CMwCmdExpNumBin::Arith(const u32* left, const u32* right)
{
    // Both operands must be present, which RunOperands checks. The left word comes from the saved
    // copy. With CDiv, integers 7 and 2 give integer 3, while 7 and 2.0 give float 3.5.
    const CMwNumOperands operands = MwPromoteNums(m_Value1->m_Kind, *left, m_Value2->m_Kind, *right);
    if (operands.m_Mode == CMwNumOperands::kIntegers)
    {
        s32 result;
        // A refused operation returns before the kind is set, so the node still holds its previous
        // number whole.
        if (!TOp::Integer(operands.m_Integers[0], operands.m_Integers[1], result))
            return;
        m_Kind = kMwNumInteger;
        m_Integer = result;
    }
    else if (operands.m_Mode == CMwNumOperands::kFloats)
    {
        // The kind follows the operands on each run, because a variable operand can change between
        // integer and float.
        m_Kind = kMwNumFloat;
        // Working in double rounds just once, at the end: integer 16777217 enters exactly and
        // loses precision only in this cast.
        m_Float = float(TOp::Real(operands.m_Floats[0], operands.m_Floats[1]));
    }
}

void CMwCmdExpAdd::Compute(const u32* left, const u32* right)
{
    Arith<CAdd>(left, right);
}

bool CMwCmdExpSub::IsKindOf(u32 classId) const
{
    return classId == kMwClassId_CMwCmdExpNumBin || CMwCmdExpNumBin::IsKindOf(classId);
}

void CMwCmdExpSub::Compute(const u32* left, const u32* right)
{
    Arith<CSub>(left, right);
}

void CMwCmdExpMult::Compute(const u32* left, const u32* right)
{
    Arith<CMult>(left, right);
}

void CMwCmdExpDiv::Compute(const u32* left, const u32* right)
{
    Arith<CDiv>(left, right);
}

void CMwCmdExpPower::Compute(const u32* left, const u32* right)
{
    Arith<CPower>(left, right);
}

/*
================
CMwCmdExpNeg, CMwCmdExpNumCastedEnum
================
*/

void CMwCmdExpNeg::Run()
{
    if (!m_Operand)
        return;
    RunChild(m_Operand);
    // Any kind other than 0 is read as a float, as GetFloat does.
    if (m_Operand->m_Kind != kMwNumInteger)
    {
        m_Kind = kMwNumFloat;
        m_Float = -m_Operand->m_Float;
    }
    else
    {
        m_Kind = kMwNumInteger;
        // Subtracting as words avoids signed overflow: 5 gives -5, and -2147483648 stays as it is.
        m_Integer = Wrap(0u - u32(m_Operand->m_Integer));
    }
}

void CMwCmdExpNumCastedEnum::Run()
{
    if (!m_Operand)
        return;
    RunChild(m_Operand);
    // Only the word is taken over; the kind stays as constructed or archived, integer by default.
    m_Word = m_Operand->m_Value;
}
