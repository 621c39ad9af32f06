// The number operators: promotion, wrapping, refused divisions, power, negation, the built-in
// functions, the script-function form and the enumeration cast.
#include "ExprBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace
{

// Copies the bits instead of converting, so a row can demand an exact float result: Bits(3.5f) is
// 0x40600000, not 3.
u32 Bits(float value)
{
    u32 word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Stored in a result before a run; a row that expects it back says that the run wrote no word.
constexpr u32 kMarker = 0x12345678;

CMwCmdExpNum* Odd(u32 word)               // a number of kind 7, neither integer nor float
{
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Kind = 7;
    num->m_Word = word;
    return num;
}

// One pointer type for the five operator classes, so that a table row can name its operator as
// plain data.
typedef CMwCmdExpNumBin* (*MakeOp)(CMwCmdExpNum*, CMwCmdExpNum*);
template <class T> CMwCmdExpNumBin* Make(CMwCmdExpNum* a, CMwCmdExpNum* b)
{
    return Op2<T>(a, b);
}
constexpr MakeOp kAdd = &Make<CMwCmdExpAdd>, kSub = &Make<CMwCmdExpSub>, kMult = &Make<CMwCmdExpMult>,
                 kDiv = &Make<CMwCmdExpDiv>, kPow = &Make<CMwCmdExpPower>;

// An operand as a row gives it: kind and word, or none.
struct COperand
{
    u32 m_Kind;
    u32 m_Word;
    bool m_Present = true;
};
COperand I(s32 value)
{
    return {kMwNumInteger, u32(value)};
}
COperand F(float value)
{
    return {kMwNumFloat, Bits(value)};
}
COperand O(u32 word)                      // kind 7, neither integer nor float
{
    return {7, word};
}
const COperand kNone = {0, 0, false};

// Builds a new node on every call: the rows hold plain values, so one row can supply the unbound
// tree and then the bound one. An absent operand becomes a null pointer.
CMwCmdExpNum* Make(const COperand& operand)
{
    if (!operand.m_Present)
        return nullptr;
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Kind = operand.m_Kind;
    num->m_Word = operand.m_Word;
    return num;
}

// Runs op (made of a and b) with kind 5 and kMarker before: the kind and word it leaves. Bound,
// the tree runs as a plain one (no virtual call per node); unbound, node by node.
struct CResult
{
    u32 m_Kind;
    u32 m_Word;
};
CResult Apply(MakeOp make, const COperand& a, const COperand& b, bool bound)
{
    TScriptRef<CMwCmdExpNumBin> op(make(Make(a), Make(b)));
    // Kind 5 is neither integer (0) nor float (1), so finding it again afterwards means that the
    // run left even the kind alone.
    op->m_Kind = 5;
    op->m_Word = kMarker;
    if (bound)
        CMwCmdScript::BindChild(op.Get(), nullptr);
    Eval(op.Get());
    return {op->m_Kind, op->m_Word};
}

} // namespace

TEST(ScriptExprNum, arithmetic_promotes_wraps_and_rounds_once)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 16777216.0f + 1 is 16777217, which a float cannot hold, so the sum falls back to 16777216.
    // For 16777217 + 0.5 the exact 16777217.5 rounds to 16777218; an integer turned into a float
    // first would already be 16777216, and the sum would end there too. 10 ^ 30 does not fit 64
    // bits and becomes -2^63, whose low 32 bits are 0.
    struct
    {
        MakeOp m_Op;
        // The left operand must be an integer or a float, while another kind on the right is taken
        // as an integer: 1 + O(2) is 3 and 1.5 - O(2) is -0.5, but O(2) + 1 computes nothing.
        COperand m_A;
        COperand m_B;
        // INT_MIN / -1 would be 2147483648, one more than INT_MAX. C++ leaves that quotient
        // undefined, as it does an integer division by 0, so both are refused before dividing and
        // the kind stays 5. A float divided by 0 goes through and gives infinity.
        u32 m_Kind;
        u32 m_Word;
        const char* m_What;
    } rows[] = {
        {kDiv, I(7), I(2), 0, 3, "7 / 2"},
        {kDiv, I(-7), I(2), 0, u32(-3), "-7 / 2, toward zero"},
        {kDiv, I(7), F(2.0f), 1, Bits(3.5f), "7 / 2.0"},
        {kDiv, F(7.0f), I(2), 1, Bits(3.5f), "7.0 / 2"},
        {kDiv, F(1.0f), I(0), 1, Bits(inf), "a float by 0"},
        {kPow, I(2), I(10), 0, 1024, "2 ^ 10"},
        {kPow, I(2), I(-1), 0, 0, "2 ^ -1"},
        {kPow, I(2), F(0.5f), 1, Bits(float(std::sqrt(2.0))), "2 ^ 0.5"},
        {kPow, I(2), I(40), 0, 0, "2 ^ 40: the low 32 bits"},
        {kPow, I(2), I(31), 0, 0x80000000u, "2 ^ 31"},
        {kPow, I(-3), I(3), 0, u32(-27), "-3 ^ 3"},
        {kPow, I(10), I(30), 0, 0, "beyond 64 bits: -2^63"},
        {kPow, I(0), I(-1), 0, 0, "not finite: -2^63"},
        {kAdd, I(INT_MAX), I(1), 0, 0x80000000u, "INT_MAX + 1"},
        {kSub, I(INT_MIN), I(1), 0, 0x7FFFFFFFu, "INT_MIN - 1"},
        {kMult, I(65536), I(65536), 0, 0, "2^32: the low 32 bits"},
        {kMult, I(INT_MAX), I(2), 0, u32(-2), "INT_MAX * 2"},
        {kMult, I(3), F(2.5f), 1, Bits(7.5f), "3 * 2.5"},
        {kAdd, F(0.1f), F(0.2f), 1, Bits(float(double(0.1f) + double(0.2f))), "0.1 + 0.2"},
        {kAdd, F(16777216.0f), I(1), 1, Bits(16777216.0f), "a sum beyond the float's digits"},
        {kAdd, I(16777217), F(0.5f), 1, Bits(16777218.0f), "the integer converted exactly, rounded once"},
        {kSub, F(1.5f), O(2), 1, Bits(-0.5f), "a float and a kind-7 word taken as an integer"},
        {kAdd, I(1), O(2), 0, 3, "an integer and a kind-7 word: integers"},
        {kAdd, O(2), I(1), 5, kMarker, "a kind-7 left operand: nothing computed"},
        {kDiv, I(7), I(0), 5, kMarker, "an integer division by 0 is refused"},
        {kDiv, I(INT_MIN), I(-1), 5, kMarker, "INT_MIN / -1 is refused"},
        {kDiv, I(INT_MIN), I(1), 0, 0x80000000u, "INT_MIN / 1"},
        {kAdd, kNone, I(1), 5, kMarker, "no left operand"},
        {kAdd, I(1), kNone, 5, kMarker, "no right operand"},
    };
    // The two ways of running a tree have to agree on every row, refusals included.
    for (bool bound : {false, true})
        for (const auto& row : rows)
        {
            const CResult result = Apply(row.m_Op, row.m_A, row.m_B, bound);
            EXPECT_EQ(result.m_Kind, row.m_Kind) << row.m_What << (bound ? ", bound" : "");
            EXPECT_EQ(result.m_Word, row.m_Word) << row.m_What << (bound ? ", bound" : "");
        }
    // Kept out of the table because NaN has many bit patterns: no single word could be expected,
    // so the result is turned back into a float and asked whether it is NaN.
    const CResult nan = Apply(kDiv, F(0.0f), F(0.0f), false);
    float quotient;
    std::memcpy(&quotient, &nan.m_Word, sizeof quotient);
    EXPECT_EQ(nan.m_Kind, kMwNumFloat);
    EXPECT_TRUE(std::isnan(quotient)) << "0 / 0";
}

TEST(ScriptExprNum, a_refused_division_keeps_the_previous_result)
{
    // Kept as a plain pointer so that the divisor can change between two runs of the same tree.
    CMwCmdExpNum* divisor = Num(2);
    TScriptRef<CMwCmdExpDiv> div(Op2<CMwCmdExpDiv>(Num(9), divisor));
    Eval(div.Get());
    // 9 / 2 is 4.5, cut to 4. This is the value that must still be there after the division by 0
    // below.
    EXPECT_EQ(div->m_Integer, 4);
    divisor->m_Integer = 0;
    Eval(div.Get());
    EXPECT_EQ(div->m_Integer, 4);
    EXPECT_EQ(div->m_Kind, kMwNumInteger);
}

TEST(ScriptExprNum, negation_wraps_integers_and_negates_any_other_kind_as_a_float)
{
    struct
    {
        // Anything but an integer is negated as a float: the word of 1.0f under kind 7 gives -1.0f
        // and kind 1, where a binary operator would take a right operand of that kind as an
        // integer. Negating INT_MIN wraps to INT_MIN itself, and a null operand leaves kind and
        // word alone.
        CMwCmdExpNum* m_Operand;
        u32 m_Kind;
        u32 m_Word;
    } rows[] = {
        {Num(5), 0, u32(-5)},
        {Num(INT_MIN), 0, 0x80000000u},
        {NumF(2.5f), 1, Bits(-2.5f)},
        {Odd(Bits(1.0f)), 1, Bits(-1.0f)},
        {nullptr, 5, kMarker},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExpNeg> neg(Op1<CMwCmdExpNeg>(row.m_Operand));
        neg->m_Kind = 5;
        neg->m_Word = kMarker;
        Eval(neg.Get());
        EXPECT_EQ(neg->m_Kind, row.m_Kind);
        EXPECT_EQ(neg->m_Word, row.m_Word);
    }
}

TEST(ScriptExprNum, the_built_in_functions_work_in_double_and_round_halves_away_from_zero)
{
    const double pi = 3.14159265358979323846;
    const float nan = kNaN, inf = std::numeric_limits<float>::infinity();
    struct
    {
        u32 m_Code;
        CMwCmdExpNum* m_Operand;
        u32 m_Kind;
        // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. 3e9 is above INT_MAX and NaN
        // has no integer value; both end as INT_MIN, the same result as the exact -2147483648.
        double m_Value;                   // an integer for kind 0; NaN: a NaN
        // 0 asks for equality. The other rows need some room because their operand or result is
        // rounded to float: float(pi / 4), for one, is not quite pi / 4.
        double m_Tolerance;
    } rows[] = {
        {10, NumF(2.5f), 0, 3, 0},
        {10, NumF(-2.5f), 0, -3, 0},
        {10, NumF(2.49f), 0, 2, 0},
        {10, NumF(0.49999997f), 0, 0, 0}, // in float, 0.49999997 + 0.5 is 1
        {10, NumF(-0.49999997f), 0, 0, 0},
        {10, Num(-7), 0, -7, 0},
        {10, NumF(-2147483648.0f), 0, INT_MIN, 0},
        {10, NumF(3e9f), 0, INT_MIN, 0},
        {10, NumF(nan), 0, INT_MIN, 0},
        {0, Num(-3), 1, 3, 0},
        {1, NumF(2.0f), 1, double(float(std::sqrt(2.0))), 0},
        {1, NumF(-1.0f), 1, NAN, 0},
        {2, NumF(0.0f), 1, 1, 0},
        {3, NumF(float(pi / 2)), 1, 1, 1e-7},
        {4, NumF(float(pi / 4)), 1, 1, 1e-6},
        {5, NumF(0.5f), 1, pi / 3, 1e-6},
        {5, NumF(2.0f), 1, NAN, 0},
        {6, NumF(1.0f), 1, pi / 2, 1e-6},
        {6, NumF(-1.5f), 1, NAN, 0},
        {7, Num(1), 1, pi / 4, 1e-6},
        {8, Num(1), 1, 2.718281828459045, 1e-6},
        {9, NumF(-1.0f), 1, NAN, 0},
        {9, Num(0), 1, -double(inf), 0},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExpNumFunction> exp(Function(row.m_Code, row.m_Operand));
        // Neither result kind, so the kind checked below must have been set by the run.
        exp->m_Kind = 5;
        Eval(exp.Get());
        // Stops the test at a wrong kind, since the kind decides whether the result is read as an
        // integer or as a float below.
        ASSERT_EQ(exp->m_Kind, row.m_Kind) << "code " << row.m_Code;
        // The NaN branch has to come before the equality one, because NaN compares unequal even to
        // itself.
        if (row.m_Kind == kMwNumInteger)
            EXPECT_EQ(exp->m_Integer, s32(row.m_Value)) << "code " << row.m_Code << " of " << row.m_Operand->GetFloat();
        else if (std::isnan(row.m_Value))
            EXPECT_TRUE(std::isnan(exp->m_Float)) << "code " << row.m_Code;
        else if (row.m_Tolerance == 0)
            EXPECT_EQ(double(exp->m_Float), row.m_Value) << "code " << row.m_Code;
        else
            EXPECT_NEAR(exp->m_Float, row.m_Value, row.m_Tolerance) << "code " << row.m_Code;
    }
}

TEST(ScriptExprNum, an_unknown_code_makes_the_kind_float_and_keeps_the_word)
{
    for (u32 code : {12u, 11u, 0xFFFFFFFFu})
    {
        TScriptRef<CMwCmdExpNumFunction> exp(Function(code, Num(4)));
        // Starts as an integer, which shows that the run changes the kind although it has no value
        // to store.
        exp->m_Kind = kMwNumInteger;
        exp->m_Word = kMarker;
        Eval(exp.Get());
        EXPECT_EQ(exp->m_Kind, kMwNumFloat) << code;
        EXPECT_EQ(exp->m_Word, kMarker) << code;
    }
    // Unlike an unknown code, a missing operand ends with the integer kind.
    TScriptRef<CMwCmdExpNumFunction> none(Function(CMwCmdExpNumFunction::kAbs, nullptr)); // no operand
    none->m_Word = kMarker;
    Eval(none.Get());
    EXPECT_EQ(none->m_Kind, kMwNumInteger);
    EXPECT_EQ(none->m_Word, kMarker);
}

TEST(ScriptExprNum, a_script_function_call_runs_its_arguments_and_keeps_the_word_when_nothing_is_called)
{
    TScriptRef<CTestExprTarget> target(new CTestExprTarget);
    CTestScriptNodExp* argument = NodExp(target.Get());
    TScriptRef<CMwCmdExpNumFunction> call(new CMwCmdExpNumFunction);
    // The argument joins the list before the root is bound, so that binding can reach it through
    // the call.
    call->m_Args.AddArg(argument);
    call->m_Word = kMarker;
    TScriptRef<CTestScriptRoot> root(Block<CTestScriptRoot>({call.Get()}));
    BindRoot(root.Get());
    EXPECT_EQ(argument->GetParentScript(), root.Get()); // bound through the list
    CMwCmdScript::SetThisChild(root.Get(), target.Get());
    Eval(call.Get());
    // The argument ran once although the call has no function to run, so its side effects happen
    // either way.
    EXPECT_EQ(argument->m_Runs, 1u);
    EXPECT_EQ(call->m_Word, kMarker);
    EXPECT_EQ(call->m_Kind, kMwNumInteger);

    call->m_Args.SetFunction(root.Get()); // a block, but no function block
    EXPECT_EQ(call->m_Args.GetFunction(), nullptr);
    EXPECT_EQ(call->m_Args.GetOwner(), call.Get());
}

TEST(ScriptExprNum, an_enumeration_value_becomes_the_word_under_the_archived_kind)
{
    CMwCmdExpEnum* value = Enum(2, kTestMemberId_ExprMode);
    TScriptRef<CMwCmdExpNumCastedEnum> cast(Op1<CMwCmdExpNumCastedEnum>(value));
    // The index goes in as raw bits and the kind is left as it was. Under the float kind the word
    // is then 2, not the bits of 2.0f, which are 0x40000000.
    cast->m_Kind = kMwNumFloat;
    Eval(cast.Get());
    EXPECT_EQ(cast->m_Word, 2u);
    EXPECT_EQ(cast->m_Kind, kMwNumFloat);

    TScriptRef<CMwCmdExpNumCastedEnum> none(new CMwCmdExpNumCastedEnum);
    none->m_Word = kMarker;
    Eval(none.Get());
    EXPECT_EQ(none->m_Word, kMarker);
}

TEST(ScriptExprNum, a_subtraction_is_registered_under_num_and_is_a_kind_of_the_binary_base)
{
    TScriptRef<CMwCmdExpSub> sub(Op2<CMwCmdExpSub>(Num(1), Num(2)));
    // The object and the registry answer differently: a live subtraction is a kind of the binary
    // base, but its class record hangs directly under the number class. A check by class id alone
    // therefore misses it, while an addition is found both ways.
    EXPECT_TRUE(sub->IsKindOf(kMwClassId_CMwCmdExpNumBin));
    EXPECT_TRUE(sub->IsKindOf(kMwClassId_CMwCmdExpNum));
    EXPECT_FALSE(IsClassKindOf(kMwClassId_CMwCmdExpSub, kMwClassId_CMwCmdExpNumBin));
    EXPECT_EQ(GetClassInfoById(kMwClassId_CMwCmdExpSub)->m_Parent->m_ClassId, kMwClassId_CMwCmdExpNum);
    EXPECT_EQ(GetClassInfoById(kMwClassId_CMwCmdExpAdd)->m_Parent->m_ClassId, kMwClassId_CMwCmdExpNumBin);

    // The operands are read-only members of the binary base.
    TScriptRef<CMwCmdExpAdd> add(Op2<CMwCmdExpAdd>(Num(1), Num(2)));
    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(kMwClassId_CMwCmdExpAdd, add.Get(), "Value2"), 0u);
    CMwCmdValueHolder held;
    // One path serves the read and the write, so its cursor goes back to the start before each of
    // them.
    path.ResetCursor();
    ASSERT_EQ(add->ParamGet(&path, &held), 0u);
    EXPECT_EQ(held.GetNod(), add->m_Value2);
    path.ResetCursor();
    // 2 is the refusal of a write to a read-only member.
    EXPECT_EQ(add->ParamSet(&path, add->m_Value1), 2u);
}

TEST(ScriptExprNum, a_bound_sum_whose_operand_is_replaced_runs_what_it_holds_now)
{
    TScriptRef<CMwCmdExpNumBin> sum(Op2<CMwCmdExpAdd>(Num(1), Num(2)));
    CMwCmdScript::BindChild(sum.Get(), nullptr);
    Eval(sum.Get());
    EXPECT_EQ(sum->m_Integer, 3);
    // Not bound since: the operand runs node by node.
    sum->SetOperands(Num(1), Op2<CMwCmdExpMult>(Num(3), Op2<CMwCmdExpDiv>(Num(8), Num(2))));
    Eval(sum.Get());
    // 1 + 3 * (8 / 2) is 13. A result of 3 would mean that the form bound earlier, 1 + 2, had been
    // run again.
    EXPECT_EQ(sum->m_Integer, 13);
}
