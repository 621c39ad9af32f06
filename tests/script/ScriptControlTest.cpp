// Control instructions in whole programs: loops with Break and Continue, choices, Switch and
// SwitchType, Return and Log. Every program runs as built and as read back.
#include "ProgramBuilder.h"

#include <climits>

namespace
{

struct CForCase
{
    s32 m_From;
    s32 m_To;
    s32 m_Digits;                         // the values the body saw, as digits
};

} // namespace

TEST(ScriptControl, for_counts_inclusively_in_the_direction_of_its_bounds)
{
    const CForCase cases[] = {{1, 3, 123}, {3, 1, 321}, {2, 2, 2}, {-1, 1, -1 * 100 + 0 * 10 + 1}};
    for (const CForCase& c : cases)
    {
        SCOPED_TRACE(c.m_Digits);
        RunBoth(Main({For("i", Num(c.m_From), Num(c.m_To), Block({Record(NumIdent("i"))}, {}, {{"i", kMwVarInteger}}))},
                     {{"s", kMwVarInteger}}),
                [&](CMwCmdBlockMain* main, CTestScriptTarget*) { EXPECT_EQ(IntOf(main, "s"), c.m_Digits); });
    }
    // At the top of the integers the loop ends instead of wrapping; an unknown variable runs no turn.
    RunBoth(Main({For("i", Num(INT_MAX - 1), Num(INT_MAX), Block({Increment("s", Num(1))})),
                  For("nowhere", Num(1), Num(3), Block({Increment("s", Num(100))}))},
                 {{"s", kMwVarInteger}, {"i", kMwVarInteger}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget*) {
                EXPECT_EQ(IntOf(main, "s"), 2);
                EXPECT_EQ(IntOf(main, "i"), INT_MAX);
            });
}

TEST(ScriptControl, for_evaluates_its_end_again_before_every_turn)
{
    // m := 2; for i := 1 to m { record i; if i = 2 { m := 4 } }
    RunBoth(Main({SetNum("m", Num(2)),
                  For("i", Num(1), NumIdent("m"),
                      Block({Record(NumIdent("i")),
                             If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(2)), Block({SetNum("m", Num(4))}))}))},
                 {{"s", kMwVarInteger}, {"m", kMwVarInteger}, {"i", kMwVarInteger}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget*) { EXPECT_EQ(IntOf(main, "s"), 1234); });
}

TEST(ScriptControl, break_and_continue_inside_an_if_leave_or_continue_the_loop)
{
    // i := 0; while i < 10 { i := i + 1; if i = 3 { continue } if i = 6 { break } record i }
    CMwCmdWhile* loop = While(Cmp<CMwCmdExpInf>(NumIdent("i"), Num(10)), Block({}));
    CMwCmdBlock* body = loop->m_Block;
    body->AddCmd(Increment("i", Num(1)));
    body->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(3)), Block({BreakOf<CMwCmdContinue>(loop)})));
    body->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(6)), Block({BreakOf(loop)})));
    body->AddCmd(Record(NumIdent("i")));
    RunBoth(Main({SetNum("i", Num(0)), loop, Record(Num(9))}, {{"s", kMwVarInteger}, {"i", kMwVarInteger}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget*) {
                EXPECT_EQ(IntOf(main, "s"), 12459);
                EXPECT_EQ(IntOf(main, "i"), 6);
            });

    // A While whose condition is false never runs its body; a For breaks like a While.
    CMwCmdFor* counting = For("i", Num(1), Num(9), Block({}));
    counting->m_Block->AddCmd(Record(NumIdent("i")));
    counting->m_Block->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(2)), Block({BreakOf(counting)})));
    RunBoth(Main({While(Bool(0), Block({Record(Num(7))})), counting}, {{"s", kMwVarInteger}, {"i", kMwVarInteger}}),
            [](CMwCmdBlockMain* main, CTestScriptTarget*) { EXPECT_EQ(IntOf(main, "s"), 12); });
}

TEST(ScriptControl, a_loop_whose_break_is_released_keeps_running_and_break_does_not_keep_it_alive)
{
    TScriptRef<CMwCmdBreak> dangling(BreakOf(static_cast<CMwCmdInst*>(nullptr)));
    {
        TScriptRef<CMwCmdWhile> loop(While(Bool(0), Block({})));
        dangling->SetLoop(loop.Get());
        EXPECT_EQ(dangling->GetLoop(), loop.Get());
    }
    EXPECT_EQ(dangling->GetLoop(), nullptr);
    CMwCmdScript::RunChild(dangling.Get()); // nothing to leave
}

namespace
{

// switch selector { case 0: record 1; case 1: switch inner { case 0: record 2 default: record 3 }
// default: record 4 }, inner and selector Enum variables.
CMwCmdBlockMain* NestedSwitch(u32 selector, u32 inner, bool withDefault)
{
    CMwCmdSwitch* nested = new CMwCmdSwitch;
    MwSetChild(nested->m_Selector, static_cast<CMwCmdExpEnum*>(Ident<CMwCmdExpEnumIdent>("inner")));
    MwAddChild(nested->m_Cases, Block({Record(Num(2))}));
    MwSetChild(nested->m_Default, Block({Record(Num(3))}));
    CMwCmdSwitch* outer = new CMwCmdSwitch;
    MwSetChild(outer->m_Selector, Enum(selector));
    MwAddChild(outer->m_Cases, Block({Record(Num(1))}));
    MwAddChild(outer->m_Cases, Block({nested}));
    MwAddChild(outer->m_Cases, static_cast<CMwCmdBlock*>(nullptr));
    if (withDefault)
        MwSetChild(outer->m_Default, Block({Record(Num(4))}));
    return Main({Set<CMwCmdAffectIdentEnum>("inner", Enum(inner)), outer}, {{"s", kMwVarInteger}, {"inner", kMwVarEnum}});
}

} // namespace

TEST(ScriptControl, switch_runs_the_case_of_its_value_nested_switches_included_or_the_default)
{
    const struct
    {
        u32 m_Selector, m_Inner;
        bool m_Default;
        s32 m_Digits;
    } cases[] = {{0, 0, true, 1}, {1, 0, true, 2}, {1, 5, true, 3}, {2, 0, true, 4}, {7, 0, true, 4}, {7, 0, false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Digits);
        RunBoth(NestedSwitch(c.m_Selector, c.m_Inner, c.m_Default),
                [&](CMwCmdBlockMain* main, CTestScriptTarget*) { EXPECT_EQ(IntOf(main, "s"), c.m_Digits); });
    }
}

TEST(ScriptControl, switch_type_runs_the_case_of_the_first_class_the_node_is_a_kind_of)
{
    // o := this; switchtype o { CMwCmdBlock: record 1; CMwNod: record 2 (narrowed); default record 3 }
    auto program = [](bool withNode) {
        CMwCmdSwitchType* choice = new CMwCmdSwitchType;
        choice->m_VariableName = "o";
        choice->m_ClassIds.Add(kMwClassId_CMwCmdBlock);
        choice->m_ClassIds.Add(kMwClassId_CMwNod);
        MwAddChild(choice->m_Cases, CastBlock("o", kMwClassId_CMwCmdBlock, {Record(Num(1))}));
        MwAddChild(choice->m_Cases, CastBlock("o", kTestClassId_ScriptTarget, {Record(Num(2))}));
        MwSetChild(choice->m_Default, Block({Record(Num(3))}));
        CMwCmdScript* first = withNode ? static_cast<CMwCmdScript*>(Set<CMwCmdAffectIdentClass>("o", new CMwCmdExpClassThis))
                                       : Block({});
        return Main({first, choice},
                    {{"s", kMwVarInteger}, {"o", kMwVarClass}});
    };
    RunBoth(program(true), [](CMwCmdBlockMain* main, CTestScriptTarget* target) {
        EXPECT_EQ(IntOf(main, "s"), 2);
        EXPECT_EQ(Var(main, "o").GetNod(), target);
    });
    CScriptLog log;
    RunBoth(program(false), [&](CMwCmdBlockMain* main, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(main, "s"), 0);
        EXPECT_EQ(log.Take(), "SwitchType Failed : Null nod\r\n");
    });
}

TEST(ScriptControl, return_ends_the_invocation_and_log_writes_its_computed_text)
{
    // for i := 1 to 5 { record i; if i = 2 { log "i=" + i; return } }
    CMwCmdFor* loop = For("i", Num(1), Num(5), Block({}));
    loop->m_Block->AddCmd(Record(NumIdent("i")));
    loop->m_Block->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("i"), Num(2)),
                             Block({Log(Op2<CMwCmdExpStringConcat>(Str("i="), NumIdent("i"))), Return()})));
    CScriptLog log;
    RunBoth(Main({loop, Record(Num(9))}, {{"s", kMwVarInteger}, {"i", kMwVarInteger}}),
            [&](CMwCmdBlockMain* main, CTestScriptTarget*) {
                EXPECT_EQ(IntOf(main, "s"), 12);
                EXPECT_EQ(log.Take(), "i=2\r\n");
                EXPECT_EQ(main->GetFrameCount(), 1u);
                EXPECT_EQ(main->GetInvocationCount(), 0u);
            });
}
