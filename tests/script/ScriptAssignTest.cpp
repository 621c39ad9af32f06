// Assignments to block variables and to reflected members of the script's this, and the list
// members that ArrayAdd and ArrayRemove change.
#include "ProgramBuilder.h"

TEST(ScriptAssign, a_number_goes_into_a_variable_by_its_type_and_into_one_component)
{
    // One row for each conversion: an integer and two floats into an integer variable, then an
    // integer into a float variable. The field that does not match m_Type stays zero and is not
    // compared.
    const struct
    {
        // A function rather than a node, so that the expression is created when its row's program
        // is built and the assignment can own it. Captureless lambdas convert to this pointer
        // type.
        CMwCmdExpNum* (*m_Value)();
        u32 m_Type;
        s32 m_Integer;
        float m_Float;
    } cases[] = {
        {[] { return Num(7); }, kMwVarInteger, 7, 0.0f},
        {[] { return NumF(2.75f); }, kMwVarInteger, 2, 0.0f},
        {[] { return NumF(-2.75f); }, kMwVarInteger, -2, 0.0f},
        {[] { return Num(7); }, kMwVarFloat, 0, 7.0f},
    };
    for (const auto& c : cases)
    {
        // The check runs on the program as built and again on it as read back, so it may rely only
        // on what both forms share: the variable's name, not node pointers from building.
        RunBoth(Main({SetNum("v", c.m_Value())}, {{"v", c.m_Type}}), [&](CMwCmdBlockMain* main, CTestScriptTarget*) {
            const CBlockVariable& v = Var(main, "v");
            EXPECT_EQ(v.m_Assigned, 1u);
            // The variable's type decides the conversion, not the number's kind. 2.75 becomes 2
            // and -2.75 becomes -2: the fraction is cut toward zero, where rounding down would
            // give -3.
            if (c.m_Type == kMwVarInteger)
                EXPECT_EQ(v.m_Integer, c.m_Integer);
            else
                EXPECT_EQ(v.m_Float, c.m_Float);
        });
    }
    // v := (1, 2, 3); v[1] := 5; v[3] := 9 (beyond a Vec3: nothing but the flag)
    RunBoth(Main({Set<CMwCmdAffectIdentVec3>("v", Vec3Of(1, 2, 3)), SetNum("v", Num(5), 1), SetNum("v", Num(9), 3)},
                 {{"v", kMwVarVec3}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget*) {
                // Components count from 0, so index 1 is the middle one: (1, 2, 3) becomes (1, 5,
                // 3). Index 3 must leave all three floats alone.
                const float* v = Var(main, "v").GetFloats();
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v[0], 1.0f);
                EXPECT_EQ(v[1], 5.0f);
                EXPECT_EQ(v[2], 3.0f);
            });
}

TEST(ScriptAssign, every_value_type_goes_into_its_variable)
{
    // An enum variable carries in its extra the id of the member whose enum it follows, here the
    // same id that the assigned expression has. The other variables need a name and a type only.
    RunBoth(Main({Set<CMwCmdAffectIdentBool>("b", Bool(1)), Set<CMwCmdAffectIdentString>("s", Str("text")),
                  Set<CMwCmdAffectIdentEnum>("e", Enum(1, kTestMemberId_Mode)),
                  Set<CMwCmdAffectIdentClass>("c", new CMwCmdExpClassThis),
                  Set<CMwCmdAffectIdentVec2>("w", Vec2Lit(Num(1), Num(2))),
                  Set<CMwCmdAffectIdentIso4>("t", Iso4Lit(Vec3Of(1, 0, 0), Vec3Of(0, 1, 0), Vec3Of(0, 0, 1), Vec3Of(4, 5, 6)))},
                 {{"b", kMwVarBool}, {"s", kMwVarString}, {"e", kMwVarEnum, 0, kTestMemberId_Mode}, {"c", kMwVarClass},
                  {"w", kMwVarVec2}, {"t", kMwVarIso4}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget* target) {
                EXPECT_EQ(Var(main, "b").m_Word, 1u);
                EXPECT_STREQ(Var(main, "s").GetString()->Text(), "text");
                EXPECT_EQ(Var(main, "e").m_Word, 1u);
                // Assigning replaces the word but must keep the enum's member id.
                EXPECT_EQ(Var(main, "e").m_Extra, kTestMemberId_Mode);
                EXPECT_EQ(Var(main, "c").GetNod(), target);
                EXPECT_EQ(Var(main, "w").GetFloats()[1], 2.0f);
                // The nine floats of the three axes come first, at 0 to 8, so the translation (4,
                // 5, 6) sits at 9 to 11 and index 10 holds 5.
                EXPECT_EQ(Var(main, "t").GetFloats()[10], 5.0f); // ty
            });
}

TEST(ScriptAssign, an_assignment_with_a_once_cell_assigns_at_most_once_and_not_after_another)
{
    CMwCmdAffectIdentNum* once = SetNum("x", Num(1));
    once->SetOnceCell(true);
    CMwCmdAffectIdentNum* late = SetNum("y", Num(1));
    late->SetOnceCell(true);
    // In order: x becomes 1, then 11; y becomes 5; late then finds y already assigned and leaves
    // it at 5 instead of 1.
    RunBoth(Main({once, Increment("x", Num(10)), SetNum("y", Num(5)), late}, {{"x", kMwVarInteger}, {"y", kMwVarInteger}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget* target) {
                EXPECT_EQ(IntOf(main, "x"), 11);
                EXPECT_EQ(IntOf(main, "y"), 5);
                // Values live on between the runs. Had the once assignment acted again, x would be
                // 1 + 10 = 11 and not 21.
                main->RunWithNod(target);       // the cell is set: x only grows by 10
                EXPECT_EQ(IntOf(main, "x"), 21);
            });
}

TEST(ScriptAssign, members_of_this_take_values_of_their_type_by_target_kind)
{
    // The last argument is the target kind. Statements that must be refused come after valid ones
    // on Value and Speed, so a wrongly accepted one would show as 12 or 100.
    RunBoth(Main({SetThisMember("Value", NumF(7.9f), 0), SetThisMember("Speed", Num(3), 2),
                  SetThisMember("Fixed", Num(4), 0),                           // read only
                  SetThisMember<CMwCmdAffectParamString>("Value", Str("12")), // another type
                  SetThisMember("Speed", Num(100), 5),                         // no such target kind
                  SetThisMember<CMwCmdAffectParamEnum>("Mode", Enum(1)),
                  SetThisMember<CMwCmdAffectParamClass>("Child", new CMwCmdExpClassThis)}),
            [](CMwCmdBlockMain*, CTestScriptTarget* target) {
                EXPECT_EQ(target->m_Value, 7);
                EXPECT_EQ(target->m_Speed, 3.0f);
                EXPECT_EQ(target->m_Fixed, 0);
                EXPECT_EQ(target->m_Mode, 1u);
                EXPECT_EQ(target->m_Child, target);
                // The target refers to itself here. Clearing the member cuts that cycle before the
                // target is let go.
                target->m_Child = nullptr;
            });
}

TEST(ScriptAssign, array_add_and_remove_change_a_reflected_list)
{
    // this.Numbers += 5, += 6, += 7; this.Numbers -= [0]; a string is no element of it
    auto op = [](auto* inst, CMwCmdExp* value) {
        // The path starts at the script's this, so Numbers is looked up on the target and needs no
        // variable.
        inst->m_Access.m_UseThis = 1;
        inst->m_Access.AddPath(Path(kTestClassId_ScriptTarget, "Numbers"));
        inst->SetValueExp(value);
        return inst;
    };
    // ArrayRemove takes an index, not a value. The list grows to 5, 6, 7; removing index 0 leaves
    // 6, 7; the string is refused and index 9 is past the end, so neither changes it.
    RunBoth(Main({op(new CMwCmdArrayAdd, Num(5)), op(new CMwCmdArrayAdd, Num(6)), op(new CMwCmdArrayAdd, Num(7)),
                  op(new CMwCmdArrayRemove, Num(0)), op(new CMwCmdArrayAdd, Str("8")), op(new CMwCmdArrayRemove, Num(9))}),
            [](CMwCmdBlockMain*, CTestScriptTarget* target) {
                // Stops the check here when the count is wrong, as the elements below would
                // otherwise be read out of range.
                ASSERT_EQ(target->m_Numbers.m_Count, 2u);
                EXPECT_EQ(target->m_Numbers[0], 6);
                EXPECT_EQ(target->m_Numbers[1], 7);
            });
}

TEST(ScriptAssign, an_assignment_reading_an_expression_of_another_type_fails_the_load)
{
    TScriptRef<CMwCmdAffectIdentNum> affect(Set<CMwCmdAffectIdentNum>("x", Bool(1)));
    // The control case: the same expression in an assignment of its own type must load, so the
    // null below comes from the type mismatch and not from the archive's form.
    TScriptRef<CMwCmdAffectIdentBool> fits(Set<CMwCmdAffectIdentBool>("x", Bool(1)));
    CScriptLog log;
    // Building and writing the mismatch both succeed; it is the reading that checks the type and
    // gives back null.
    EXPECT_EQ(ReadScript<CMwCmdAffectIdentNum>(WriteScript(affect.Get())).Get(), nullptr);
    EXPECT_NE(ReadScript<CMwCmdAffectIdentBool>(WriteScript(fits.Get())).Get(), nullptr);
}
