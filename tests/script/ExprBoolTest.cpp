// The boolean operators: ordering comparisons with promotion and NaN, equality of any two
// expressions, short-circuit And and Or, Not, and the reflected operands.
#include "ExprBuilder.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

typedef CMwCmdExpBoolBin* (*MakeCompare)(CMwCmdExpNum*, CMwCmdExpNum*);
// Gives each comparison the same function type by returning the common base pointer, so the
// relations can sit in one table and be picked by index.
template <class T> CMwCmdExpBoolBin* Make(CMwCmdExpNum* a, CMwCmdExpNum* b)
{
    return Op2<T>(a, b);
}
// The order must match the columns of m_Results in the test below: >, >=, <, <=.
const MakeCompare kCompares[] = {&Make<CMwCmdExpSup>, &Make<CMwCmdExpSupEgal>, &Make<CMwCmdExpInf>,
                                 &Make<CMwCmdExpInfEgal>};

// Differs from both 0 and 1, so a stored false can be told from a result that was never written.
constexpr u32 kUnset = 5;                 // a Bool value no operator stores

} // namespace

TEST(ScriptExprBool, comparisons_promote_compare_signed_and_fail_on_nan)
{
    struct
    {
        // Functions rather than nodes, because every row is evaluated eight times, four relations
        // unbound and four bound, and each tree releases its own operands.
        CMwCmdExpNum* (*m_A)();
        CMwCmdExpNum* (*m_B)();
        // With NaN all four are 0, so <= cannot be computed as the negation of >. 16777217 is 2^24
        // + 1, which a float rounds to 16777216; the expected 1 for > requires a promotion that
        // keeps the last digit.
        u32 m_Results[4];                 // >, >=, <, <=
        const char* m_What;
    } rows[] = {
        {[] { return Num(1); }, [] { return NumF(1.5f); }, {0, 0, 1, 1}, "1 and 1.5"},
        {[] { return Num(2); }, [] { return Num(2); }, {0, 1, 0, 1}, "2 and 2"},
        {[] { return Num(-1); }, [] { return Num(1); }, {0, 0, 1, 1}, "signed: -1 and 1"},
        {[] { return Num(INT_MAX); }, [] { return Num(INT_MIN); }, {1, 1, 0, 0}, "INT_MAX and INT_MIN"},
        {[] { return NumF(2.5f); }, [] { return Num(2); }, {1, 1, 0, 0}, "2.5 and 2"},
        {[] { return Num(16777217); }, [] { return NumF(16777216.0f); }, {1, 1, 0, 0}, "beyond float digits"},
        {[] { return NumF(kNaN); }, [] { return Num(1); }, {0, 0, 0, 0}, "NaN and 1"},
        {[] { return Num(1); }, [] { return NumF(kNaN); }, {0, 0, 0, 0}, "1 and NaN"},
        {[] { return NumF(kNaN); }, [] { return NumF(kNaN); }, {0, 0, 0, 0}, "NaN and NaN"},
    };
    // Bound, two number leaves compare without calls; unbound, through each node's Run.
    for (bool bound : {false, true})
    {
        for (const auto& row : rows)
            for (u32 op = 0; op < 4; ++op)
            {
                TScriptRef<CMwCmdExpBoolBin> compare(kCompares[op](row.m_A(), row.m_B()));
                compare->m_Value = kUnset;
                if (bound)
                    CMwCmdScript::BindChild(compare.Get(), nullptr);
                Eval(compare.Get());
                EXPECT_EQ(compare->m_Value, row.m_Results[op]) << row.m_What << ", relation " << op << (bound ? ", bound" : "");
            }

        // A left operand that is no number, or a missing operand: nothing is stored.
        CMwCmdExpNum* odd = Num(1);
        // Kind 7 is neither integer nor float. The node belongs to the first comparison of the
        // list below and is made anew for each binding mode.
        odd->m_Kind = 7;
        for (CMwCmdExpBoolBin* compare : {Make<CMwCmdExpInf>(odd, Num(2)), Make<CMwCmdExpSup>(Num(1), nullptr)})
        {
            TScriptRef<CMwCmdExpBoolBin> hold(compare);
            compare->m_Value = kUnset;
            if (bound)
                CMwCmdScript::BindChild(compare, nullptr);
            Eval(compare);
            EXPECT_EQ(compare->m_Value, kUnset);
        }
    }
}

TEST(ScriptExprBool, equality_runs_both_operands_and_compares_by_their_type)
{
    TScriptRef<CTestExprTarget> a(new CTestExprTarget), b(new CTestExprTarget);
    struct
    {
        // The same operand nodes serve both an Egal and a Diff, each holding its own reference, so
        // they are run once by each.
        CMwCmdExp* m_A;
        CMwCmdExp* m_B;
        // Unlike the ordering comparisons, equality does not promote: 1 and 1.0 differ.
        // Enumerations compare by index alone, vectors with a tolerance, and two transforms with
        // equal parts still give 0.
        u32 m_Equal;
        const char* m_What;
    } rows[] = {
        {Num(1), NumF(1.0f), 0, "1 and 1.0"},
        {Op2<CMwCmdExpAdd>(Num(1), Num(2)), Num(3), 1, "a computed 3 and 3"},
        {Str("a"), Num(1), 0, "a text and a number"},
        {Iso4Lit(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0), Vec3Of(0, 0, 1), Vec3Of(0, 0, 0)),
         Iso4Lit(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0), Vec3Of(0, 0, 1), Vec3Of(0, 0, 0)), 0, "two equal transforms"},
        {Enum(1, kTestMemberId_ExprMode), Enum(1, kTestMemberId_Mode), 1, "one index of two enumerations"},
        {NodExp(a.Get()), NodExp(a.Get()), 1, "the same node"},
        {NodExp(a.Get()), NodExp(b.Get()), 0, "two nodes"},
        {Vec3Of(1, 2, 3), Vec3Of(1, 2, 3.000001f), 1, "close vectors"},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExpEgal> egal(Op2<CMwCmdExpEgal>(row.m_A, row.m_B));
        TScriptRef<CMwCmdExpDiff> diff(Op2<CMwCmdExpDiff>(row.m_A, row.m_B));
        egal->m_Value = kUnset;
        diff->m_Value = kUnset;
        Eval(egal.Get());
        Eval(diff.Get());
        EXPECT_EQ(egal->m_Value, row.m_Equal) << row.m_What;
        // Diff must be the exact opposite in every row, so the two equal transforms also count as
        // different.
        EXPECT_EQ(diff->m_Value, 1 - row.m_Equal) << row.m_What;
    }
    // The cast gives the template a pointer type to deduce, which a bare nullptr would not.
    TScriptRef<CMwCmdExpEgal> missing(Op2<CMwCmdExpEgal>(Num(1), static_cast<CMwCmdExp*>(nullptr)));
    missing->m_Value = kUnset;
    Eval(missing.Get());
    EXPECT_EQ(missing->m_Value, kUnset);
}

TEST(ScriptExprBool, and_and_or_run_the_right_operand_only_when_the_left_one_leaves_it_open)
{
    TScriptRef<CTestExprTarget> target(new CTestExprTarget);
    target->m_Flag = 1;
    struct
    {
        bool m_And;
        u32 m_Left;
        u32 m_Value;
        // 0 where the left operand already decides the result, 1 where it does not. The right
        // operand reads Flag, which is 1, so And with a left 0 gives 0 only because of the left
        // side.
        u32 m_RightRuns;
    } rows[] = {
        {true, 0, 0, 0},
        {true, 1, 1, 1},
        {false, 1, 1, 0},
        {false, 0, 1, 1},
    };
    for (const auto& row : rows)
    {
        // Built anew for each row, so its run count starts at 0.
        CMwCmdExpBoolParam* right = Param<CMwCmdExpBoolParam>(target.Get(), "Flag"); // counts its runs
        // The cast gives both branches of the conditional a common pointer type.
        TScriptRef<CMwCmdExpBool> op(row.m_And ? static_cast<CMwCmdExpBool*>(Op2<CMwCmdExpAnd>(Bool(row.m_Left), right))
                                               : Op2<CMwCmdExpOr>(Bool(row.m_Left), right));
        op->m_Value = kUnset;
        Eval(op.Get());
        EXPECT_EQ(op->m_Value, row.m_Value) << (row.m_And ? "and " : "or ") << row.m_Left;
        EXPECT_EQ(BaseRuns(right), row.m_RightRuns) << (row.m_And ? "and " : "or ") << row.m_Left;
    }
    // With Flag now 0, And after a true left operand must take its result from the right one
    // instead of repeating the left.
    target->m_Flag = 0;
    TScriptRef<CMwCmdExpAnd> both(Op2<CMwCmdExpAnd>(Bool(1), Param<CMwCmdExpBoolParam>(target.Get(), "Flag")));
    Eval(both.Get());
    EXPECT_EQ(both->m_Value, 0u);
    TScriptRef<CMwCmdExpOr> neither(Op2<CMwCmdExpOr>(Bool(0), Bool(0)));
    neither->m_Value = kUnset;
    Eval(neither.Get());
    EXPECT_EQ(neither->m_Value, 0u);
}

TEST(ScriptExprBool, not_inverts_its_operand)
{
    struct
    {
        CMwCmdExpBool* m_Operand;
        // Any nonzero operand counts as true, so 7 gives 0 just as 1 does. Without an operand
        // nothing is stored.
        u32 m_Value;
    } rows[] = {{Bool(0), 1}, {Bool(1), 0}, {Bool(7), 0}, {nullptr, kUnset}};
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExpNot> exp(Op1<CMwCmdExpNot>(row.m_Operand));
        exp->m_Value = kUnset;
        Eval(exp.Get());
        EXPECT_EQ(exp->m_Value, row.m_Value);
    }
}

TEST(ScriptExprBool, the_greater_comparisons_are_registered_under_bool_and_are_kinds_of_the_binary_base)
{
    // The two queries disagree for these classes: the instance answers as a kind of the binary
    // base, while the registered parent, used by the lookup by id, is Bool. Inf, checked
    // afterwards, is registered under the binary base.
    for (u32 id : {kMwClassId_CMwCmdExpSup, kMwClassId_CMwCmdExpSupEgal})
    {
        TScriptRef<CMwNod> nod(CreateNodByClassId(id));
        EXPECT_TRUE(nod->IsKindOf(kMwClassId_CMwCmdExpBoolBin));
        EXPECT_FALSE(IsClassKindOf(id, kMwClassId_CMwCmdExpBoolBin));
        EXPECT_EQ(GetClassInfoById(id)->m_Parent->m_ClassId, kMwClassId_CMwCmdExpBool);
    }
    EXPECT_TRUE(IsClassKindOf(kMwClassId_CMwCmdExpInf, kMwClassId_CMwCmdExpBoolBin));
    // Ids that Diff and Not enumerate have no descriptor.
    EXPECT_EQ(GetMemberInfoById(kMwClassId_CMwCmdExpDiff), nullptr);
    EXPECT_EQ(GetMemberInfoById(kMwClassId_CMwCmdExpNot), nullptr);
}

// The writable operands of an equality were plain Class members: a write left the old operand
// referenced forever and the new one released by the destructor without having been referenced.
TEST(ScriptExprBool, writing_an_equality_operand_through_member_access_moves_the_reference)
{
    TScriptRef<CMwCmdExpNum> old(Num(1)), fresh(Num(2));
    TScriptRef<CMwCmdExpEgal> egal(Op2<CMwCmdExpEgal>(old.Get(), Num(2)));
    // One reference from the local holder and one from the equality.
    EXPECT_EQ(old->GetRefCount(), 2u);
    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(kMwClassId_CMwCmdExpEgal, egal.Get(), "Value1"), 0u);
    // The path is used for two writes, and its cursor is put back to the start before each.
    path.ResetCursor();
    ASSERT_EQ(egal->ParamSet(&path, fresh.Get()), 0u);
    EXPECT_EQ(egal->m_Value1, fresh.Get());
    EXPECT_EQ(old->GetRefCount(), 1u);
    EXPECT_EQ(fresh->GetRefCount(), 2u);
    Eval(egal.Get());
    // Both operands are now 2; with the old left operand, 1, the result would be 0.
    EXPECT_EQ(egal->m_Value, 1u);
    egal.Reset();
    EXPECT_EQ(fresh->GetRefCount(), 1u);

    // A node that is no expression is refused.
    TScriptRef<CMwCmdExpEgal> other(Op2<CMwCmdExpEgal>(Num(1), Num(1)));
    TScriptRef<CTestExprTarget> target(new CTestExprTarget);
    path.ResetCursor();
    EXPECT_NE(other->ParamSet(&path, target.Get()), 0u);
    // The refused write must not have taken a reference, so only the local holder's remains.
    EXPECT_EQ(target->GetRefCount(), 1u);
}
