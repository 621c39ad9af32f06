/*
 * Evaluates boolean script expressions, each Run leaving its result in m_Value, where an enclosing
 * operator reads it. The ordering comparisons share one Run, which tries two integer leaves first,
 * then runs general operands, and hands what is not a pair of integers to the virtual Compute of
 * the class. Bind chooses the m_Relation that the integer shortcuts depend on. Equality and the
 * logical operators run their operands through RunChild. An operator with a missing operand runs
 * nothing and keeps its earlier m_Value.
 */
#include "script/MwCmdExpBoolOp.h"

namespace
{

// Offered for reading only, so no member write can replace an operand and the plain handler does
// without reference counting.
CMwMemberInfo s_BoolBinValue1 = MwClass(MwFieldOf<&CMwCmdExpBoolBin::m_Value1>("m_Value1"),
                                        kMwMemberId_CMwCmdExpBoolBin_Value1, "Value1", "Value 1", kMwAccessRead);
CMwMemberInfo s_BoolBinValue2 = MwClass(MwFieldOf<&CMwCmdExpBoolBin::m_Value2>("m_Value2"),
                                        kMwMemberId_CMwCmdExpBoolBin_Value2, "Value2", "Value 2", kMwAccessRead);
CMwMemberInfo* const s_BoolBinMembers[] = {&s_BoolBinValue1, &s_BoolBinValue2};

// Read and write: the counted handler moves the reference, so that the operator's own release
// matches what it holds.
CMwMemberInfo s_EgalValue1 = MwClassCounted(MwFieldOf<&CMwCmdExpEgal::m_Value1>("m_Value1"),
                                            kMwMemberId_CMwCmdExpEgal_Value1, "Value1", "Value 1", kMwAccessReadWrite);
CMwMemberInfo s_EgalValue2 = MwClassCounted(MwFieldOf<&CMwCmdExpEgal::m_Value2>("m_Value2"),
                                            kMwMemberId_CMwCmdExpEgal_Value2, "Value2", "Value 2", kMwAccessReadWrite);
CMwMemberInfo* const s_EgalMembers[] = {&s_EgalValue1, &s_EgalValue2};

CMwMemberInfo s_AndValue1 = MwClass(MwFieldOf<&CMwCmdExpAnd::m_Value1>("m_Value1"), kMwMemberId_CMwCmdExpAnd_Value1,
                                    "Value1", "Value 1", kMwAccessRead);
CMwMemberInfo s_AndValue2 = MwClass(MwFieldOf<&CMwCmdExpAnd::m_Value2>("m_Value2"), kMwMemberId_CMwCmdExpAnd_Value2,
                                    "Value2", "Value 2", kMwAccessRead);
CMwMemberInfo* const s_AndMembers[] = {&s_AndValue1, &s_AndValue2};

CMwMemberInfo s_OrValue1 = MwClass(MwFieldOf<&CMwCmdExpOr::m_Value1>("m_Value1"), kMwMemberId_CMwCmdExpOr_Value1,
                                   "Value1", "Value 1", kMwAccessRead);
CMwMemberInfo s_OrValue2 = MwClass(MwFieldOf<&CMwCmdExpOr::m_Value2>("m_Value2"), kMwMemberId_CMwCmdExpOr_Value2,
                                   "Value2", "Value 2", kMwAccessRead);
CMwMemberInfo* const s_OrMembers[] = {&s_OrValue1, &s_OrValue2};

// The relations, for s32 and for double alike; a NaN makes each false.
struct CGreater
{
    // Each relation exists twice, here and in MwRelationHolds. Integer pairs with m_Relation set
    // take that one and other numbers this one, so a change to either must be made in both.
    template <class T> static bool Holds(T a, T b) { return a > b; }
};
struct CGreaterEqual
{
    template <class T> static bool Holds(T a, T b) { return a >= b; }
};
struct CLess
{
    template <class T> static bool Holds(T a, T b) { return a < b; }
};
struct CLessEqual
{
    template <class T> static bool Holds(T a, T b) { return a <= b; }
};

// Runs the operand and tells whether its value is not 0.
bool RunTrue(CMwCmdExpBool* exp)
{
    // exp must not be null, since its value is read right after the run.
    CMwCmdScript::RunChild(exp);
    return exp->m_Value != 0;
}

} // namespace

MW_DEFINE_CLASS(CMwCmdExpBoolBin, kMwFactory, s_BoolBinMembers);
MW_DEFINE_CLASS(CMwCmdExpSup, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpSupEgal, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpInf, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpInfEgal, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpEgal, kMwFactory, s_EgalMembers);
MW_DEFINE_CLASS(CMwCmdExpDiff, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpAnd, kMwFactory, s_AndMembers);
MW_DEFINE_CLASS(CMwCmdExpOr, kMwFactory, s_OrMembers);
MW_DEFINE_CLASS(CMwCmdExpNot, kMwFactory, nullptr);

// The ordering comparisons have no entry because they declare no chunks of their own and use those
// of CMwCmdExpBoolBin.
MW_DEFINE_CHUNKS(CMwCmdExpBoolBin, {kMwChunkId_CMwCmdExpBoolBin, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpEgal, {kMwChunkId_CMwCmdExpEgal, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpDiff, {kMwChunkId_CMwCmdExpDiff, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpAnd, {kMwChunkId_CMwCmdExpAnd, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpOr, {kMwChunkId_CMwCmdExpOr, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpNot, {kMwChunkId_CMwCmdExpNot, kMwChunkReadWrite})

/*
================
Comparisons
================
*/

void CMwCmdExpBoolBin::Run()
{
    // Leaves at this depth are never refused.
    if (CMwCmdScript::GetRunDepth() < CMwCmdScript::kMaxNesting && RunLeaves())
        return;
    // RunLeaves may have run one or both leaves before giving up; they run again here.
    RunOperands();
}

void CMwCmdExpBoolBin::RunOperands()
{
    if (!m_Value1 || !m_Value2)
        return;
    MwRunNum(m_Value1);
    // The word is copied before Value2 runs, so that it survives if that run writes to the same
    // node.
    u32 left = m_Value1->m_Word;
    MwRunNum(m_Value2);
    // kRelationNone must not reach MwRelationHolds, whose default case would treat it as <=.
    if (!m_Relation || m_Value1->m_Kind != kMwNumInteger || m_Value2->m_Kind != kMwNumInteger)
    {
        Compute(&left, &m_Value2->m_Word);
        return;
    }
    // The cast keeps the comparison signed: the word 0xFFFFFFFF counts as -1, so -1 > 0 gives 0,
    // where unsigned words would give 1.
    m_Value = MwRelationHolds(m_Relation, s32(left), m_Value2->m_Integer);
}

void CMwCmdExpBoolBin::Bind(CMwCmdScript* parent)
{
    TMwCmdExpBinary::Bind(parent);
    // The class id of the object itself decides, so a further derived class with its own id gets
    // kRelationNone and is evaluated through Compute alone.
    switch (GetClassId())
    {
    case kMwClassId_CMwCmdExpSup: m_Relation = kRelationGreater; break;
    case kMwClassId_CMwCmdExpSupEgal: m_Relation = kRelationGreaterEqual; break;
    case kMwClassId_CMwCmdExpInf: m_Relation = kRelationLess; break;
    case kMwClassId_CMwCmdExpInfEgal: m_Relation = kRelationLessEqual; break;
    default: m_Relation = kRelationNone; break;
    }
}

void CMwCmdExpBoolBin::Compute(const u32*, const u32*)
{
}

template <class TRel> void CMwCmdExpBoolBin::Relation(const u32* left, const u32* right)
{
    // Only the words come as arguments; the kinds are read from the operands, which must therefore
    // still be as their run left them. With floats 3.0 and 2.5, CGreater gives 1. In any other
    // mode m_Value stays as it was.
    const CMwNumOperands operands = MwPromoteNums(m_Value1->m_Kind, *left, m_Value2->m_Kind, *right);
    if (operands.m_Mode == CMwNumOperands::kIntegers)
        m_Value = TRel::Holds(operands.m_Integers[0], operands.m_Integers[1]) ? 1 : 0;
    else if (operands.m_Mode == CMwNumOperands::kFloats)
        m_Value = TRel::Holds(operands.m_Floats[0], operands.m_Floats[1]) ? 1 : 0;
}

bool CMwCmdExpSup::IsKindOf(u32 classId) const
{
    // The registered parent is CMwCmdExpBool, so the C++ base has to be named here. CMwCmdExpInf
    // and CMwCmdExpInfEgal are registered under CMwCmdExpBoolBin and need no such override.
    return classId == kMwClassId_CMwCmdExpBoolBin || CMwCmdExpBoolBin::IsKindOf(classId);
}

void CMwCmdExpSup::Compute(const u32* left, const u32* right)
{
    Relation<CGreater>(left, right);
}

bool CMwCmdExpSupEgal::IsKindOf(u32 classId) const
{
    return classId == kMwClassId_CMwCmdExpBoolBin || CMwCmdExpBoolBin::IsKindOf(classId);
}

void CMwCmdExpSupEgal::Compute(const u32* left, const u32* right)
{
    Relation<CGreaterEqual>(left, right);
}

void CMwCmdExpInf::Compute(const u32* left, const u32* right)
{
    Relation<CLess>(left, right);
}

void CMwCmdExpInfEgal::Compute(const u32* left, const u32* right)
{
    Relation<CLessEqual>(left, right);
}

/*
================
Equality
================
*/

void CMwCmdExpEgal::Run()
{
    if (!m_Value1 || !m_Value2)
        return;
    RunChild(m_Value1);
    RunChild(m_Value2);
    // Value1's class decides what equal means, as the call is made on it with Value2 as the
    // argument.
    m_Value = m_Value1->IsEqual(m_Value2) ? 1 : 0;
}

void CMwCmdExpDiff::Run()
{
    // With an operand missing this does not become the opposite of CMwCmdExpEgal: both leave
    // m_Value untouched.
    if (!m_Value1 || !m_Value2)
        return;
    RunChild(m_Value1);
    RunChild(m_Value2);
    m_Value = m_Value1->IsEqual(m_Value2) ? 0 : 1;
}

/*
================
Logical operators
================
*/

// The right operand's value is taken as it is.
void CMwCmdExpAnd::Run()
{
    // Tested before Value1 runs, so a missing Value2 also keeps Value1 from running.
    if (!m_Value1 || !m_Value2)
        return;
    if (!RunTrue(m_Value1))
    {
        m_Value = 0;
        return;
    }
    RunChild(m_Value2);
    // Not reduced to 0 or 1: with Value1 = 1 and Value2 = 5 the result is 5, so readers should
    // test for not 0 rather than for 1.
    m_Value = m_Value2->m_Value;
}

void CMwCmdExpOr::Run()
{
    if (!m_Value1 || !m_Value2)
        return;
    if (RunTrue(m_Value1))
    {
        // A true left operand gives exactly 1, whatever its value: 5 or anything gives 1, while 0
        // or 5 gives 5 through the right operand.
        m_Value = 1;
        return;
    }
    RunChild(m_Value2);
    m_Value = m_Value2->m_Value;
}

void CMwCmdExpNot::Run()
{
    if (m_Operand)
        m_Value = RunTrue(m_Operand) ? 0 : 1;
}
