// The typed bases (equality, text, values, literals), the Ident expressions over block variables
// and the Param expressions over reflected members.
#include "ExprBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

// Takes a float, so a whole number is converted first: Bits(3) is the word of 3.0f, 0x40400000.
u32 Bits(float value)
{
    u32 word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

constexpr u32 kMarker = 0x12345678;       // a word no read produces

} // namespace

/*
================
Typed bases
================
*/

TEST(ScriptExprTyped, equality_is_that_of_the_value_type)
{
    // The vector threshold lies between the two z differences: 0.000005 still counts as equal and
    // 0.00002 does not. Enumerations compare by index alone, whichever member describes them, and
    // values of different types are unequal even when both amount to 1.
    struct
    {
        CMwCmdExp* m_A;
        CMwCmdExp* m_B;
        bool m_Equal;
        const char* m_What;
    } rows[] = {
        {Num(1), NumF(1.0f), false, "an integer and a float"},
        {Num(-4), Num(-4), true, "equal integers"},
        {NumF(0.5f), NumF(0.5f), true, "equal floats"},
        {Str("abc"), Str("ABC"), false, "texts differing in case"},
        {Str("abc"), Str("abc"), true, "the same text"},
        {Str("abc"), Str("abcd"), false, "a prefix"},
        {Bool(1), Bool(1), true, "true and true"},
        {Bool(1), Bool(0), false, "true and false"},
        {Enum(1, kTestMemberId_ExprMode), Enum(1, kTestMemberId_Mode), true, "one index of two enumerations"},
        {Vec3Of(0, 0, 0), Vec3Of(0, 0, 0.000005f), true, "vectors closer than the threshold"},
        {Vec3Of(0, 0, 0), Vec3Of(0, 0, 0.00002f), false, "vectors farther apart"},
        {Vec2Lit(NumF(1), NumF(2)), Vec2Lit(NumF(1), NumF(2.000001f)), true, "2-D vectors"},
        {Num(1), Bool(1), false, "a number and a Bool"},
        {Vec3Of(0, 0, 0), Vec2Lit(NumF(0), NumF(0)), false, "vectors of two sizes"},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExp> a(row.m_A), b(row.m_B);
        // A vector literal takes its value from its components when it runs, so both sides run
        // before they are compared.
        Eval(a.Get());
        Eval(b.Get());
        EXPECT_EQ(a->IsEqual(b.Get()), row.m_Equal) << row.m_What;
        // Asked from both sides, because the answer comes from the object that is asked and the
        // two may be of different classes.
        EXPECT_EQ(b->IsEqual(a.Get()), row.m_Equal) << row.m_What << ", the other way";
        EXPECT_FALSE(a->IsEqual(nullptr));
    }

    TScriptRef<CMwCmdExpIso4> iso(Iso4Lit(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0), Vec3Of(0, 0, 1), Vec3Of(0, 0, 0)));
    Eval(iso.Get());
    EXPECT_FALSE(iso->IsEqual(iso.Get())) << "a transform is not even equal to itself";
}

TEST(ScriptExprTyped, each_type_prints_its_value)
{
    CScriptLog log;
    struct
    {
        CMwCmdExp* m_Exp;
        // A vector prints the texts of its components with commas between. An Ident vector has no
        // component expressions, which leaves the bare brackets and commas.
        const char* m_Text;
    } rows[] = {
        {Num(-12), "-12"},
        {NumF(2.5f), "2.5"},
        {Bool(1), "True"},
        {Bool(0), "False"},
        {Str("a b"), "a b"},
        {Enum(1, kTestMemberId_ExprMode), "|Mode|On"},
        {Enum(2, kTestMemberId_ExprMode), ""},  // a null name
        {Enum(3, kTestMemberId_ExprMode), ""},  // beyond the names
        {Enum(0), ""},                           // no descriptor
        {Vec2Lit(Num(1), NumF(2.5f)), "[1,2.5]"},
        {Vec3Lit(Num(-1), NumF(0.25f), Num(7)), "[-1,0.25,7]"},
        {Ident<CMwCmdExpVec2Ident>("v"), "[,]"},
        {Ident<CMwCmdExpVec3Ident>("v"), "[,,]"},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExp> exp(row.m_Exp);
        Eval(exp.Get());
        EXPECT_EQ(Text(exp.Get()), row.m_Text);
    }
    // An enumeration without a name or a descriptor prints an empty text without logging anything.
    EXPECT_EQ(log.Take(), "");

    // A transform has no text form: the caller's text stays as it was and a line goes to the log
    // instead.
    TScriptRef<CMwCmdExpIso4> iso(new CMwCmdExpIso4);
    CClassicString text("kept");
    iso->ToString(text);
    EXPECT_STREQ(text.Text(), "kept");
    EXPECT_EQ(log.Take(), "Iso4 not converted in string\r\n");
}

TEST(ScriptExprTyped, values_pass_through_value_pointers_and_holders)
{
    TScriptRef<CMwCmdExpString> text(Str("abc")), other(Str(""));
    CMwCmdValueHolder holder;
    text->GetValue(&holder);
    EXPECT_EQ(holder.m_Value, &text->m_HolderText); // a copy, apart from the value
    text->m_Value = "changed";
    EXPECT_STREQ(holder.As<CClassicString>().Text(), "abc");
    // The result pointer leads to the live value, so the other string receives "changed", while
    // the holder filled earlier still has "abc".
    other->SetValue(text->GetResultPtr());
    EXPECT_STREQ(other->m_Value.Text(), "changed");

    TScriptRef<CMwCmdExpVec3> v(Vec3Of(1, 2, 3)), w(new CMwCmdExpVec3);
    // Without this run the value would not yet hold the components 1, 2 and 3.
    Eval(v.Get());
    v->GetValue(&holder);
    w->SetValue(holder.m_Value);
    EXPECT_TRUE(w->m_Value.CompareExact(Vec3(1, 2, 3)));

    TScriptRef<CMwCmdExpBool> yes(Bool(1)), no(Bool(0));
    no->SetValue(yes->GetValuePtr());
    EXPECT_EQ(no->m_Value, 1u);
    no->SetValue(nullptr);                // nothing to copy
    EXPECT_EQ(no->m_Value, 1u);
    // Plain values are temporaries: their write-back has nowhere to store and still reports 0, and
    // their result is the value itself. The Ident and Param expressions below report that they are
    // not temporary.
    for (CMwCmdExp* exp : std::initializer_list<CMwCmdExp*>{text.Get(), v.Get(), yes.Get()})
    {
        EXPECT_EQ(exp->IsTemporary(), 1u);
        EXPECT_EQ(exp->WriteBack(), 0u);
        EXPECT_EQ(exp->GetResultPtr(), exp->GetValuePtr());
    }
}

TEST(ScriptExprTyped, literals_build_their_value_from_their_components)
{
    TScriptRef<CMwCmdExpVec2> v2(Vec2Lit(Num(1), NumF(2.5f)));
    Eval(v2.Get());
    EXPECT_TRUE(v2->m_Value.CompareExact(Vec2(1.0f, 2.5f)));

    // Axes as columns: the point (1, 0, 0) maps to X + T, (0, 1, 0) to Y + T.
    TScriptRef<CMwCmdExpIso4> iso(Iso4Lit(Vec3Of(0, 1, 0), Vec3Of(-1, 0, 0), Vec3Of(0, 0, 1), Vec3Of(5, 6, 7)));
    Eval(iso.Get());
    const Iso4& m = iso->m_Value;
    // Nine floats for the rotation, row by row, then the translation. The X axis (0, 1, 0) is
    // found at entries 0, 3 and 6, and Y, (-1, 0, 0), at 1, 4 and 7.
    const float expected[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 5, 6, 7};
    EXPECT_EQ(std::memcmp(&m, expected, sizeof expected), 0);

    // A component missing: nothing runs and the value stays.
    TScriptRef<CMwCmdExpVec3> partial(Vec3Lit(Num(1), nullptr, Num(3)));
    partial->m_Value = Vec3(9, 9, 9);
    Eval(partial.Get());
    EXPECT_TRUE(partial->m_Value.CompareExact(Vec3(9, 9, 9)));
    TScriptRef<CMwCmdExpIso4> partialIso(Iso4Lit(Vec3Of(1, 0, 0), nullptr, Vec3Of(0, 0, 1), Vec3Of(1, 1, 1)));
    Eval(partialIso.Get());
    // The translation (1, 1, 1) was given, yet tx is still 0: one missing axis stops the whole
    // transform, not just its own column.
    EXPECT_EQ(partialIso->m_Value.tx, 0.0f);
}

// Binding a vector with its first component and without a later one used to call the missing one.
TEST(ScriptExprTyped, a_half_built_vector_binds_what_it_has)
{
    CMwCmdExpNumIdent* x = NumIdent("n");
    TScriptRef<CTestScriptRoot> root(Block<CTestScriptRoot>({Vec2Lit(x, nullptr)}, {{"n", kMwVarInteger}}));
    BindRoot(root.Get());
    // The expression needs no node, so this is null.
    CMwCmdScript::SetThisChild(root.Get(), nullptr);
    // The first component was bound to the root's own variable although its neighbour is null.
    EXPECT_EQ(x->GetVariable(), &Var(root.Get(), "n"));
    EXPECT_EQ(x->GetParentScript(), root.Get());
}

/*
================
Ident expressions
================
*/

namespace
{

// A root declaring one variable of each type, with values set after binding.
class ScriptExprTypedIdent : public ::testing::Test
{
protected:
    // exp runs inside the root, which declares i, f, v2, v3, m, s, b, e, c, nv (a Vec3 never
    // written) and tiny (a Vec2 whose squares underflow in float).
    void Bind(CMwCmdExp* exp)
    {
        // Every Bind starts from a new root with new variables. An expression given to an earlier
        // Bind may go with the old root, so a test that still needs it must hold a reference of
        // its own.
        Drop();
        m_Root = Block<CTestScriptRoot>(
            {exp}, {{"i", kMwVarInteger}, {"f", kMwVarFloat}, {"v2", kMwVarVec2}, {"v3", kMwVarVec3},
                    {"m", kMwVarIso4}, {"s", kMwVarString}, {"b", kMwVarBool}, {"e", kMwVarEnum},
                    {"c", kMwVarClass}, {"nv", kMwVarVec3}, {"tiny", kMwVarVec2}});
        // The fixture's own reference, given back in Drop.
        m_Root->AddRef();
        BindRoot(m_Root);
        V("i").m_Integer = 42;
        V("f").m_Float = 2.5f;
        // The Make calls create the storage of a value. None is made for nv, which therefore has
        // no floats until something writes to it.
        V("v2").MakeVec2() = Vec2(3, 4);
        V("v3").MakeVec3() = Vec3(3, 4, 0);
        // Entry k holds k + 1, so a read shows which entry it came from: selector 10 gives 11.
        for (u32 k = 0; k < 12; ++k)
            V("m").MakeFloats()[k] = float(k + 1);
        V("s").MakeString() = "text";
        V("b").m_Word = 1;
        V("e").m_Word = 2;
        // 1e-23 squared is 1e-46, below the smallest float above zero (about 1.4e-45). A length
        // summed in float would come out as 0.
        V("tiny").MakeVec2() = Vec2(1e-23f, 1e-23f);
    }
    CBlockVariable& V(const char* name) { return Var(m_Root, name); }
    void Drop()
    {
        if (CTestScriptRoot* root = m_Root)
        {
            // Cleared before the release, so the member never points at a root that is gone; a
            // second Drop then does nothing.
            m_Root = nullptr;
            root->Release();
        }
    }
    void TearDown() override { Drop(); }

    CTestScriptRoot* m_Root = nullptr;
};

} // namespace

TEST_F(ScriptExprTypedIdent, a_number_reads_an_integer_a_float_or_the_selected_component)
{
    // Worked out in double, where the squares survive, and rounded to float once: about 1.414e-23.
    const float tinyLength = float(std::sqrt(2.0 * double(1e-23f) * double(1e-23f)));
    struct
    {
        const char* m_Variable;
        // A selector picks one float of a vector or transform, and -1 asks for the length of a
        // vector: (3, 4) gives 5. A transform has no length, so -1 reads nothing there. Integer
        // and float variables ignore the selector, whatever it is.
        s32 m_Selector;
        // The kind starts as integer, so a 1 beside kMarker means that the read settled on float
        // before it found nothing to take, as with component 2 of a Vec2. Without a variable the
        // kind stays too.
        u32 m_Kind;
        u32 m_Word;                       // kMarker: left as it was
    } rows[] = {
        {"i", -1, 0, 42},          {"i", 7, 0, 42},           {"f", -1, 1, Bits(2.5f)},  {"f", 3, 1, Bits(2.5f)},
        {"v2", 0, 1, Bits(3)},     {"v2", 1, 1, Bits(4)},     {"v2", -1, 1, Bits(5)},    {"v2", 2, 1, kMarker},
        {"v3", 2, 1, Bits(0)},     {"v3", -1, 1, Bits(5)},    {"v3", 3, 1, kMarker},     {"m", 0, 1, Bits(1)},
        {"m", 10, 1, Bits(11)},    {"m", 11, 1, Bits(12)},    {"m", -1, 1, kMarker},     {"m", 12, 1, kMarker},
        {"s", 0, 1, kMarker},      {"b", -1, 1, kMarker},     {"nv", 1, 1, Bits(0)},     {"nv", -1, 1, Bits(0)},
        {"tiny", -1, 1, Bits(tinyLength)},                    {"missing", 0, 0, kMarker},
    };
    for (const auto& row : rows)
    {
        CMwCmdExpNumIdent* exp = NumIdent(row.m_Variable, row.m_Selector);
        Bind(exp);
        // Set after Bind, directly before the run, so that what is checked is the work of Eval.
        exp->m_Kind = kMwNumInteger;
        exp->m_Word = kMarker;
        Eval(exp);
        EXPECT_EQ(exp->m_Kind, row.m_Kind) << row.m_Variable << " " << row.m_Selector;
        EXPECT_EQ(exp->m_Word, row.m_Word) << row.m_Variable << " " << row.m_Selector;
        EXPECT_EQ(exp->IsTemporary(), 0u);
    }
}

TEST_F(ScriptExprTypedIdent, a_number_writes_back_into_its_variable_or_the_selected_component)
{
    struct
    {
        const char* m_Variable;
        s32 m_Selector;
        // The kind of the expression at write-back. An integer 7 going into a transform arrives as
        // 7.0, because the components are floats.
        u32 m_Kind;
        u32 m_Word;
    } rows[] = {
        {"i", -1, 0, 7}, {"f", 5, 1, Bits(0.75f)}, {"m", 10, 0, 7}, {"v3", 1, 1, Bits(-2.5f)},
        {"v3", -1, 0, 9}, {"v2", 2, 0, 9},         {"m", 12, 0, 9}, {"s", 0, 0, 9},
        {"nv", 2, 0, 8},
    };
    for (const auto& row : rows)
    {
        CMwCmdExpNumIdent* exp = NumIdent(row.m_Variable, row.m_Selector);
        Bind(exp);
        CBlockVariable& variable = V(row.m_Variable);
        // A copy taken before the write, against which the untouched components are compared.
        CBlockVariable before;
        before.Assign(variable);
        exp->m_Kind = row.m_Kind;
        exp->m_Word = row.m_Word;
        EXPECT_EQ(exp->WriteBack(), 0u);
        EXPECT_EQ(variable.m_Assigned, 0u) << "write-back leaves the assigned flag";

        const std::string what = std::string(row.m_Variable) + " " + std::to_string(row.m_Selector);
        const u32 n = CBlockVariable::FloatCount(variable.m_Type);
        // With a selector in range exactly one float may change: the expected values are the old
        // ones with that entry replaced, so the comparison also catches a write to a neighbour.
        if (row.m_Selector >= 0 && u32(row.m_Selector) < n)
        {
            float expected[12] = {};
            // nv has no floats before the write, so the expected values stay zero except for the
            // selected one: writing 8 to component 2 gives (0, 0, 8).
            if (before.GetFloats())
                std::memcpy(expected, before.GetFloats(), n * sizeof(float));
            expected[row.m_Selector] = exp->GetFloat();
            // Stops here on null, since the comparison below reads through the pointer.
            ASSERT_NE(variable.GetFloats(), nullptr) << what;
            EXPECT_EQ(std::memcmp(variable.GetFloats(), expected, n * sizeof(float)), 0) << what;
        }
        else if (variable.m_Type == kMwVarInteger || variable.m_Type == kMwVarFloat)
            EXPECT_EQ(variable.m_Word, row.m_Word) << what;
        else if (n)
            EXPECT_EQ(std::memcmp(variable.GetFloats(), before.GetFloats(), n * sizeof(float)), 0) << what;
        else
            EXPECT_STREQ(variable.GetString()->Text(), "text") << what;
    }
    // The translation's y of the Iso4 took 7.0 (row 3) and nothing else moved.
    CMwCmdExpNumIdent* probe = NumIdent("m", 10);
    Bind(probe);
    probe->m_Kind = kMwNumInteger;
    probe->m_Word = 7;
    probe->WriteBack();
    EXPECT_EQ(V("m").GetFloats()[10], 7.0f);
    EXPECT_EQ(V("m").GetFloats()[9], 10.0f);
    EXPECT_EQ(V("m").GetFloats()[11], 12.0f);
}

TEST_F(ScriptExprTypedIdent, every_type_reads_its_variable_and_writes_it_back)
{
    CMwCmdExpBoolIdent* b = Ident<CMwCmdExpBoolIdent>("b");
    Bind(b);
    Eval(b);
    EXPECT_EQ(b->m_Value, 1u);
    b->m_Value = 0;
    b->WriteBack();
    EXPECT_EQ(V("b").m_Word, 0u);

    CMwCmdExpEnumIdent* e = Ident<CMwCmdExpEnumIdent>("e");
    // Set on the expression itself, as the variable holds just the index. The run below must not
    // replace it.
    e->m_Enum = GetMemberInfoById(kTestMemberId_ExprMode);
    Bind(e);
    Eval(e);
    EXPECT_EQ(e->m_Value, 2u);
    EXPECT_EQ(e->m_Enum, GetMemberInfoById(kTestMemberId_ExprMode)); // the descriptor stays
    e->m_Value = 1;
    e->WriteBack();
    EXPECT_EQ(V("e").m_Word, 1u);

    CMwCmdExpStringIdent* s = Ident<CMwCmdExpStringIdent>("s");
    Bind(s);
    Eval(s);
    EXPECT_STREQ(s->m_Value.Text(), "text");
    s->m_Value = "other";
    s->WriteBack();
    EXPECT_STREQ(V("s").GetString()->Text(), "other");

    CMwCmdExpVec3Ident* v = Ident<CMwCmdExpVec3Ident>("v3");
    Bind(v);
    Eval(v);
    EXPECT_TRUE(v->m_Value.CompareExact(Vec3(3, 4, 0)));
    v->m_Value = Vec3(1, 2, 3);
    v->WriteBack();
    EXPECT_TRUE(V("v3").MakeVec3().CompareExact(Vec3(1, 2, 3)));

    CMwCmdExpVec2Ident* v2 = Ident<CMwCmdExpVec2Ident>("v2");
    Bind(v2);
    Eval(v2);
    EXPECT_TRUE(v2->m_Value.CompareExact(Vec2(3, 4)));

    CMwCmdExpIso4Ident* m = Ident<CMwCmdExpIso4Ident>("m");
    Bind(m);
    Eval(m);
    // Entry 10 of the variable, filled with 11 by Bind, is ty.
    EXPECT_EQ(m->m_Value.ty, 11.0f);
    m->m_Value.SetIdentity();
    m->WriteBack();
    EXPECT_EQ(V("m").GetFloats()[0], 1.0f);
    // Entry 1 was 2 before, so this shows that the identity was written; entry 0 was 1 already.
    EXPECT_EQ(V("m").GetFloats()[1], 0.0f);

    CMwCmdExpVec3Ident* never = Ident<CMwCmdExpVec3Ident>("nv"); // a value never created reads as zeros
    Bind(never);
    // Differs from zero, so the zeros below come from the run and not from what was there.
    never->m_Value = Vec3(9, 9, 9);
    Eval(never);
    EXPECT_TRUE(never->m_Value.CompareExact(Vec3(0, 0, 0)));
    EXPECT_EQ(V("b").m_Assigned + V("s").m_Assigned + V("v3").m_Assigned + V("m").m_Assigned, 0u);
}

TEST_F(ScriptExprTypedIdent, a_class_ident_keeps_only_a_node_of_its_filter_class)
{
    TScriptRef<CTestExprTarget> target(new CTestExprTarget);
    struct
    {
        // The filter is applied when the variable is read. A base class lets the node through,
        // while an unrelated class or a filter of 0 gives null although the variable still has the
        // node.
        u32 m_Filter;
        bool m_Kept;
    } rows[] = {
        {kTestClassId_ExprTarget, true}, {kMwClassId_CMwNod, true}, {kTestClassId_ScriptTarget, false}, {0, false}};
    for (const auto& row : rows)
    {
        CMwCmdExpClassIdent* c = Ident<CMwCmdExpClassIdent>("c");
        // Set before the run, which compares the node with it.
        c->m_ClassId = row.m_Filter;
        Bind(c);
        V("c").SetNod(target.Get());
        Eval(c);
        EXPECT_EQ(c->m_Value, row.m_Kept ? target.Get() : nullptr) << std::hex << row.m_Filter;
        EXPECT_EQ(Text(c), row.m_Kept ? "Nod" : "Null");
    }
    CMwCmdExpClassIdent* c = Ident<CMwCmdExpClassIdent>("c");
    Bind(c);
    c->m_Value = target.Get();
    c->WriteBack();                       // through the setter: a dependant link
    EXPECT_EQ(V("c").GetNod(), target.Get());
    // Keeps the node alive after target lets go, so that it dies at a known point, the reset of
    // hold. The variable has no reference of its own: the dependant link sets it to null when the
    // node goes.
    TScriptRef<CMwNod> hold(V("c").GetNod());
    target.Reset();
    hold.Reset();
    EXPECT_EQ(V("c").GetNod(), nullptr);
}

TEST_F(ScriptExprTypedIdent, without_its_variable_an_ident_neither_reads_nor_writes)
{
    CMwCmdExpStringIdent* s = Ident<CMwCmdExpStringIdent>("nowhere");
    Bind(s);
    s->m_Value = "kept";
    Eval(s);
    EXPECT_STREQ(s->m_Value.Text(), "kept");
    // Nothing was stored, yet the result is 0. A Param expression without a resolved member
    // answers 2 instead.
    EXPECT_EQ(s->WriteBack(), 0u);
    EXPECT_EQ(s->GetVariable(), nullptr);

    // The variable goes with its block; the expression then holds none.
    TScriptRef<CMwCmdExpBoolIdent> b(Ident<CMwCmdExpBoolIdent>("b"));
    Bind(b.Get());
    EXPECT_EQ(b->GetVariable(), &V("b"));
    Drop();
    EXPECT_EQ(b->GetVariable(), nullptr);
    b->m_Value = 1;
    // Running after the block is gone leaves the value alone, as with a name that was not found.
    Eval(b.Get());
    EXPECT_EQ(b->m_Value, 1u);
}

/*
================
Param expressions
================
*/

namespace
{

class ScriptExprTypedParam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t->m_Flag = 1;
        t->m_Name = "name";
        t->m_Title = u"\u00e9";
        t->m_Pos2 = Vec2(1, 2);
        // Chosen for a whole length: 9 + 16 + 144 is 169, so Pos.length is 13.
        t->m_Pos = Vec3(3, 4, 12);
        t->m_Loc.SetIdentity();
        t->m_Loc.ty = 6;
        // Above INT_MAX, so that a Natural read as a number shows that its 32 bits are kept as
        // they are.
        t->m_Count = 0xFFFFFFFE;
        t->m_Value = -9;
        t->m_Speed = 1.5f;
        t->m_Mode = 1;
        // The field is a plain pointer and counts no reference; the fixture's child keeps the node
        // alive.
        t->m_Child = child.Get();
        // The three integer lists get different lengths, 2, 3 and 1, so that a count tells which
        // list was read.
        t->m_ListA.SetCount(2);
        for (s32 n : {1, 2, 3})
            t->m_ListB.Add(n);
        t->m_ListC.m_Items.Add(5);
        for (const char16_t* title : {u"a", u"b"})
            t->m_Titles.Add(CClassicStringInt(title));
        t->m_Colors.SetCount(3);
    }

    TScriptRef<CTestExprTarget> t{new CTestExprTarget}, child{new CTestExprTarget};
    CScriptLog log;
};

} // namespace

TEST_F(ScriptExprTypedParam, each_type_reads_its_member)
{
    TScriptRef<CMwCmdExpBoolParam> flag(Param<CMwCmdExpBoolParam>(t.Get(), "Flag"));
    TScriptRef<CMwCmdExpEnumParam> mode(Param<CMwCmdExpEnumParam>(t.Get(), "Mode"));
    // The descriptor of another member than the one read, so the check below would notice if the
    // run replaced it.
    mode->m_Enum = GetMemberInfoById(kTestMemberId_Mode);
    TScriptRef<CMwCmdExpStringParam> name(Param<CMwCmdExpStringParam>(t.Get(), "Name"));
    TScriptRef<CMwCmdExpVec2Param> pos2(Param<CMwCmdExpVec2Param>(t.Get(), "Pos2"));
    TScriptRef<CMwCmdExpVec3Param> pos(Param<CMwCmdExpVec3Param>(t.Get(), "Pos"));
    TScriptRef<CMwCmdExpIso4Param> loc(Param<CMwCmdExpIso4Param>(t.Get(), "Loc"));
    TScriptRef<CMwCmdExpClassParam> node(Param<CMwCmdExpClassParam>(t.Get(), "Child"));
    // The run keeps a node only if it is of this class or one derived from it.
    node->m_ClassId = kTestClassId_ExprTarget;
    for (CMwCmdExp* exp : std::initializer_list<CMwCmdExp*>{flag.Get(), mode.Get(), name.Get(), pos2.Get(), pos.Get(),
                                                            loc.Get(), node.Get()})
    {
        Eval(exp);
        EXPECT_EQ(exp->IsTemporary(), 0u);
    }
    EXPECT_EQ(flag->m_Value, 1u);
    EXPECT_EQ(mode->m_Value, 1u);
    EXPECT_EQ(mode->m_Enum, GetMemberInfoById(kTestMemberId_Mode)); // its own descriptor stays
    EXPECT_STREQ(name->m_Value.Text(), "name");
    EXPECT_TRUE(pos2->m_Value.CompareExact(Vec2(1, 2)));
    EXPECT_TRUE(pos->m_Value.CompareExact(Vec3(3, 4, 12)));
    EXPECT_TRUE(loc->m_Value.CompareExact(t->m_Loc));
    EXPECT_EQ(node->m_Value, child.Get());
    // The expression that supplies the node runs once for each evaluation of the Param.
    EXPECT_EQ(BaseRuns(flag.Get()), 1u);

    // The same member under another filter: the node found by the first run must give way to null,
    // and the refusal is not logged.
    node->m_ClassId = kTestClassId_ScriptTarget; // not a kind of it
    Eval(node.Get());
    EXPECT_EQ(node->m_Value, nullptr);
    EXPECT_EQ(log.Take(), "");
}

TEST_F(ScriptExprTypedParam, a_number_reads_by_its_member_kind)
{
    struct
    {
        const char* m_Path;
        // 0, 1 and 2 read an Integer, a Natural and a Real member; 100 and above read the length
        // of an integer list. ListB gives 3 under 100 as well as 101. A kind that does not fit the
        // member, such as 2 for Value, leaves the expression alone, and so do lists of other
        // element types and a single element asked for as a list.
        u32 m_MemberKind;
        // A list length is stored without setting the kind, so 7 remains beside it; the scalar
        // reads set theirs to 0 or 1.
        u32 m_Kind;                       // the kind before the read is 7
        u32 m_Word;                       // kMarker: left as it was
    } rows[] = {
        {"Value", 0, 0, u32(-9)},         {"Count", 1, 0, 0xFFFFFFFE},      {"Speed", 2, 1, Bits(1.5f)},
        {"Pos.z", 2, 1, Bits(12)},        {"Pos.length", 2, 1, Bits(13)},   {"ListA", 100, 7, 2},
        {"ListB", 101, 7, 3},             {"ListC", 102, 7, 1},             {"ListB", 100, 7, 3},
        {"Titles", 101, 7, kMarker},      {"Colors", 100, 7, kMarker},      {"ListB[1]", 101, 7, kMarker},
        {"Value", 3, 7, kMarker},         {"Value", 2, 7, kMarker},         {"Speed", 0, 7, kMarker},
        {"Flag", 0, 7, kMarker},
    };
    for (const auto& row : rows)
    {
        TScriptRef<CMwCmdExpNumParam> exp(NumParam(t.Get(), row.m_Path, row.m_MemberKind));
        exp->m_Kind = 7;
        exp->m_Word = kMarker;
        Eval(exp.Get());
        EXPECT_EQ(exp->m_Kind, row.m_Kind) << row.m_Path << " " << row.m_MemberKind;
        EXPECT_EQ(exp->m_Word, row.m_Word) << row.m_Path << " " << row.m_MemberKind;
    }
}

TEST_F(ScriptExprTypedParam, a_wide_string_reads_as_marked_utf8_and_writes_back_wide)
{
    TScriptRef<CMwCmdExpStringParam> title(Param<CMwCmdExpStringParam>(t.Get(), "Title"));
    title->m_Wide = 1;
    Eval(title.Get());
    // EF BB BF is the UTF-8 byte order mark, put in front because the letter is not ASCII; C3 A9
    // is the letter itself. The plain "abc" below gets no mark.
    EXPECT_EQ(std::string(title->m_Value.Text(), title->m_Value.Length()), Bin("EFBBBF C3A9"));
    t->m_Title = u"abc";
    Eval(title.Get());
    EXPECT_EQ(std::string(title->m_Value.Text(), title->m_Value.Length()), Bin("616263"));

    title->m_Value = "\xEF\xBB\xBF\xC3\xBC"; // ü, marked
    EXPECT_EQ(title->WriteBack(), 0u);
    // The mark is dropped on the way back and the two bytes C3 BC become one wide character.
    EXPECT_TRUE(t->m_Title.Length() == 1 && t->m_Title[0] == u'\u00fc');
    title->m_Value = "plain";
    EXPECT_EQ(title->WriteBack(), 0u);
    EXPECT_STREQ(t->m_Title.GetNarrow().Text(), "plain");
}

TEST_F(ScriptExprTypedParam, write_back_stores_into_the_member_of_the_latest_run)
{
    TScriptRef<CMwCmdExpVec3Param> pos(Param<CMwCmdExpVec3Param>(t.Get(), "Pos"));
    // Write-back uses the place that a run has found. Before the first run there is none, and 2 is
    // returned.
    EXPECT_EQ(pos->WriteBack(), 2u);     // nothing resolved yet
    Eval(pos.Get());
    pos->m_Value = Vec3(-1, -2, -3);
    EXPECT_EQ(pos->WriteBack(), 0u);
    EXPECT_TRUE(t->m_Pos.CompareExact(Vec3(-1, -2, -3)));

    TScriptRef<CMwCmdExpNumParam> value(NumParam(t.Get(), "Value", 0));
    Eval(value.Get());
    value->m_Integer = 77;
    EXPECT_EQ(value->WriteBack(), 0u);
    EXPECT_EQ(t->m_Value, 77);

    TScriptRef<CMwCmdExpClassParam> node(Param<CMwCmdExpClassParam>(t.Get(), "Child"));
    node->m_ClassId = kMwClassId_CMwNod;
    Eval(node.Get());
    node->m_Value = t.Get();
    EXPECT_EQ(node->WriteBack(), 0u);    // the node itself goes to the member
    EXPECT_EQ(t->m_Child, t.Get());

    TScriptRef<CMwCmdExpNumParam> fixed(NumParam(t.Get(), "Fixed", 0));
    // The read resolves the member as usual, so the 2 below comes from its access right and not
    // from a missing run.
    Eval(fixed.Get());
    fixed->m_Integer = 5;
    EXPECT_EQ(fixed->WriteBack(), 2u);   // read only
    EXPECT_EQ(t->m_Fixed, 0);
}

TEST_F(ScriptExprTypedParam, an_unresolved_access_leaves_the_value_and_a_class_param_null)
{
    // The path goes through Child to Pos2, so it breaks in the middle, at a null node.
    t->m_Child = nullptr;
    TScriptRef<CMwCmdExpVec2Param> pos2(new CMwCmdExpVec2Param);
    pos2->m_Access.SetBaseExp(NodExp(t.Get()));
    pos2->m_Access.AddPath(Path(kTestClassId_ExprTarget, "Child"));
    pos2->m_Access.AddPath(Path(kTestClassId_ExprTarget, "Pos2"));
    pos2->m_Value = Vec2(8, 8);
    Eval(pos2.Get());
    EXPECT_TRUE(pos2->m_Value.CompareExact(Vec2(8, 8)));
    EXPECT_EQ(log.Take(), "Param Access Failed : Null nod\r\n");

    TScriptRef<CMwCmdExpClassParam> node(new CMwCmdExpClassParam);
    node->m_ClassId = kMwClassId_CMwNod;
    node->m_Access.SetBaseExp(NodExp(nullptr));
    node->m_Access.AddPath(Path(kTestClassId_ExprTarget, "Child"));
    node->m_Value = t.Get();
    Eval(node.Get());
    // A vector keeps its old value after a failed access, but a node pointer is cleared, so no
    // node from before is left to be used by mistake.
    EXPECT_EQ(node->m_Value, nullptr);
    // The earlier Take emptied the log, so this message belongs to the second failure alone.
    EXPECT_EQ(log.Take(), "Param Access Failed : Null nod\r\n");
    EXPECT_EQ(node->WriteBack(), 2u);
}

// Member access hands out the member's storage as it is: these used to read it, and write into
// it, as the expression's own type (a node pointer from an integer, a wide text from an 8-bit one,
// 12 floats from one word).
TEST_F(ScriptExprTypedParam, a_member_of_another_type_is_neither_read_nor_written)
{
    TScriptRef<CMwCmdExpClassParam> node(Param<CMwCmdExpClassParam>(t.Get(), "Value"));
    node->m_ClassId = kMwClassId_CMwNod;
    TScriptRef<CMwCmdExpStringParam> wide(Param<CMwCmdExpStringParam>(t.Get(), "Name"));
    wide->m_Wide = 1;
    // m_Wide is not set here, so an 8-bit text meets a wide member, the reverse of the case above.
    TScriptRef<CMwCmdExpStringParam> narrow(Param<CMwCmdExpStringParam>(t.Get(), "Title"));
    TScriptRef<CMwCmdExpIso4Param> loc(Param<CMwCmdExpIso4Param>(t.Get(), "Flag"));
    TScriptRef<CMwCmdExpBoolParam> flag(Param<CMwCmdExpBoolParam>(t.Get(), "Loc"));
    // A Vec3 needs three floats and Pos2 has two; writing it would run into the field behind.
    TScriptRef<CMwCmdExpVec3Param> pos(Param<CMwCmdExpVec3Param>(t.Get(), "Pos2"));
    wide->m_Value = "kept";
    narrow->m_Value = "kept";
    loc->m_Value.tx = 3;
    flag->m_Value = 5;
    pos->m_Value = Vec3(7, 7, 7);
    for (CMwCmdExp* exp : std::initializer_list<CMwCmdExp*>{node.Get(), wide.Get(), narrow.Get(), loc.Get(), flag.Get(),
                                                            pos.Get()})
    {
        Eval(exp);
        // The refusal holds in both directions: Eval must not take the foreign storage and
        // WriteBack must not store into it. The checks below look at the expressions first and
        // then at the members, which keep the values from SetUp.
        EXPECT_EQ(exp->WriteBack(), 2u);
    }
    EXPECT_EQ(node->m_Value, nullptr);
    EXPECT_STREQ(wide->m_Value.Text(), "kept");
    EXPECT_STREQ(narrow->m_Value.Text(), "kept");
    EXPECT_EQ(loc->m_Value.tx, 3.0f);
    EXPECT_EQ(flag->m_Value, 5u);
    EXPECT_TRUE(pos->m_Value.CompareExact(Vec3(7, 7, 7)));
    EXPECT_EQ(t->m_Value, -9);
    EXPECT_STREQ(t->m_Name.Text(), "name");
    EXPECT_EQ(t->m_Flag, 1u);
    EXPECT_EQ(t->m_Loc.ty, 6.0f);
    EXPECT_TRUE(t->m_Pos2.CompareExact(Vec2(1, 2)));
}

TEST_F(ScriptExprTypedParam, index_expressions_and_this_are_passed_on_and_run)
{
    // Inside a root whose this is t: ListB[i] with i an Ident of the root.
    CMwCmdExpNumParam* element = new CMwCmdExpNumParam;
    // No base expression is set: the path starts at the node given to the root by SetThisChild.
    element->m_Access.m_UseThis = 1;
    // The 0 in the path gives way to the value of i at each run. With i at 2 the element read is
    // ListB[2], which is 3; the index in the text would give 1.
    element->m_Access.AddPath(Path(kTestClassId_ExprTarget, "ListB[0]"), NumIdent("i"));
    TScriptRef<CTestScriptRoot> root(Block<CTestScriptRoot>({element}, {{"i", kMwVarInteger}}));
    // Binding ties i to the root's variable, so it has to come before the run that reads the
    // index.
    BindRoot(root.Get());
    CMwCmdScript::SetThisChild(root.Get(), t.Get());
    Var(root.Get(), "i").m_Integer = 2;
    Eval(element);
    EXPECT_EQ(element->m_Integer, 3);
    EXPECT_EQ(element->m_Kind, kMwNumInteger);
    element->m_Integer = 30;
    EXPECT_EQ(element->WriteBack(), 0u);
    // Write-back goes to the element that the latest run chose.
    EXPECT_EQ(t->m_ListB[2], 30);
}
