// Procedures, functions and calls in whole programs: recursion with parameters and return
// values, the recursion bound, value-result parameters, suspension inside a procedure, native
// Proc and Action members. Every program runs as built and as read back.
#include "ProgramBuilder.h"

#include "objectmodel/MwCmdBuffer.h"

namespace
{

template <class T> T* FunctionCall(CMwCmdBlock* function, std::initializer_list<CMwCmdExp*> args)
{
    T* exp = new T;
    exp->m_Args.SetFunction(function);
    for (CMwCmdExp* arg : args)
        exp->m_Args.AddArg(arg);
    return exp;
}

u32 s_Now = 0;
u32 FakeNow()
{
    return s_Now;
}

} // namespace

TEST(ScriptCalls, a_recursive_function_returns_its_values_through_the_calls)
{
    CMwCmdBlockFunction* fib = Fib();
    CMwCmdBlockMain* main = Main({SetNum("r", NumCall(fib, {Num(15)}))}, {{"r", kMwVarInteger}});
    main->AddProcedure(fib);
    RunBoth(main, [](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(script, "r"), 610);
        EXPECT_EQ(script->m_Procedures[0]->GetFrameCount(), 1u);
    });
}

TEST(ScriptCalls, recursion_runs_a_thousand_nested_calls_then_refuses_the_next_with_one_warning)
{
    // function depth(n) { if n = 0 { return 0 } return depth(n - 1) + 1 }
    CMwCmdBlockFunction* depth = Procedure<CMwCmdBlockFunction>({ParamOf("n")}, {}, {{"n", kMwVarInteger}});
    depth->AddCmd(If(Op2<CMwCmdExpEgal>(NumIdent("n"), Num(0)), Block({Return(Num(0))})));
    depth->AddCmd(Return(Op2<CMwCmdExpAdd>(NumCall(depth, {Op2<CMwCmdExpSub>(NumIdent("n"), Num(1))}), Num(1))));
    // procedure forever() { d := d + 1; forever() }
    CMwCmdBlockProcedure* forever = Procedure({}, {Increment("d", Num(1))});
    forever->AddCmd(Call(forever, {}));
    CMwCmdBlockMain* main = Main({SetNum("legit", NumCall(depth, {Num(999)})), Call(forever, {}), Increment("d", Num(0))},
                                 {{"legit", kMwVarInteger}, {"d", kMwVarInteger}});
    main->AddProcedure(depth);
    main->AddProcedure(forever);
    CScriptLog log;
    RunBoth(main, [&](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(script, "legit"), 999); // 1000 frames deep: within the bound, no warning
        EXPECT_EQ(IntOf(script, "d"), 1000);
        EXPECT_EQ(log.Take(), "Script Warning : Recursive call too deep.\r\n");
        EXPECT_EQ(script->m_Procedures[1]->GetFrameCount(), 1u);
    });
}

TEST(ScriptCalls, a_function_runs_its_arguments_twice_before_the_call_and_once_after)
{
    // function tick() { c := c + 1; return c }   function id(n) { return n }
    // r := id(tick()); s := id(c * 2 - 1)
    CMwCmdBlockFunction* tick = Procedure<CMwCmdBlockFunction>({}, {Increment("c", Num(1)), Return(NumIdent("c"))});
    CMwCmdBlockFunction* id =
        Procedure<CMwCmdBlockFunction>({ParamOf("n")}, {Return(NumIdent("n"))}, {{"n", kMwVarInteger}});
    CMwCmdBlockMain* main =
        Main({SetNum("r", NumCall(id, {NumCall(tick, {})})),
              SetNum("s", NumCall(id, {Op2<CMwCmdExpSub>(Op2<CMwCmdExpMult>(NumIdent("c"), Num(2)), Num(1))}))},
             {{"c", kMwVarInteger}, {"r", kMwVarInteger}, {"s", kMwVarInteger}});
    main->AddProcedure(tick);
    main->AddProcedure(id);
    RunBoth(main, [](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(script, "c"), 3); // the parameter takes the second run's value
        EXPECT_EQ(IntOf(script, "r"), 2);
        EXPECT_EQ(IntOf(script, "s"), 5);
    });
}

TEST(ScriptCalls, parameters_pass_by_value_result)
{
    // procedure five(a) { a := 5 }   x := 1; five(x); five(constant)
    CMwCmdBlockProcedure* five = Procedure({ParamOf("a")}, {SetNum("a", Num(5))}, {{"a", kMwVarInteger}});
    CMwCmdExpNum* constant = Num(1);
    CMwCmdBlockMain* main = Main({SetNum("x", Num(1)), Call(five, {NumIdent("x")}), Call(five, {constant})},
                                 {{"x", kMwVarInteger}});
    main->AddProcedure(five);
    TScriptRef<CMwCmdExpNum> held(constant);
    RunBoth(main, [&](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(script, "x"), 5);
        const CMwCmdProc* second = static_cast<CMwCmdProc*>(script->m_Cmds[2]);
        EXPECT_EQ(static_cast<CMwCmdExpNum*>(second->m_Args[0])->m_Integer, 5); // the constant holds it
    });
}

TEST(ScriptCalls, a_function_gives_its_parameters_final_values_to_plain_arguments)
{
    // function bump(a, f) { a := a + 10; f := f * 2; return a }
    // r := bump(x, y); s := bump(constant, 1.5); t := bump(x - 1, y)
    CMwCmdBlockFunction* bump = Procedure<CMwCmdBlockFunction>(
        {ParamOf("a"), ParamOf("f")},
        {SetNum("a", Op2<CMwCmdExpAdd>(NumIdent("a"), Num(10))), SetNum("f", Op2<CMwCmdExpMult>(NumIdent("f"), Num(2))),
         Return(NumIdent("a"))},
        {{"a", kMwVarInteger}, {"f", kMwVarFloat}});
    CMwCmdExpNum* constant = Num(1);
    CMwCmdExpNum* difference = Op2<CMwCmdExpSub>(NumIdent("x"), Num(1));
    CMwCmdBlockMain* main = Main({SetNum("x", Num(1)), SetNum("y", NumF(0.25f)), SetNum("r", NumCall(bump, {NumIdent("x"), NumIdent("y")})),
                                  SetNum("s", NumCall(bump, {constant, NumF(1.5f)})),
                                  SetNum("t", NumCall(bump, {difference, NumIdent("y")}))},
                                 {{"x", kMwVarInteger}, {"y", kMwVarFloat}, {"r", kMwVarInteger}, {"s", kMwVarInteger}, {"t", kMwVarInteger}});
    main->AddProcedure(bump);
    RunBoth(main, [&](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(script, "r"), 11);
        EXPECT_EQ(IntOf(script, "s"), 11);
        EXPECT_EQ(IntOf(script, "t"), 20);   // x is 11 by then
        EXPECT_EQ(IntOf(script, "x"), 11);   // written back once, by the first call
        EXPECT_EQ(script->FindOwnVariable("y")->m_Float, 1.0f);
        auto argOf = [&](u32 cmd, u32 arg) {
            const CMwCmdAffectIdentNum* set = static_cast<CMwCmdAffectIdentNum*>(script->m_Cmds[cmd]);
            return static_cast<CMwCmdExpNum*>(static_cast<CMwCmdExpNumFunction*>(set->m_Value)->m_Args.m_Args[arg]);
        };
        EXPECT_EQ(argOf(3, 0)->m_Integer, 11); // the constant holds the final value
        EXPECT_EQ(argOf(3, 1)->m_Float, 3.0f);
        EXPECT_EQ(argOf(4, 0)->m_Integer, 20); // so does the difference, until it runs again
        EXPECT_EQ(script->m_Procedures[0]->GetFrameCount(), 1u);
    });
}

TEST(ScriptCalls, functions_of_every_value_type_give_their_return_value)
{
    // function shout(t) { return t + "!" }   function same(v) { return v }
    CMwCmdBlockFunction* shout = Procedure<CMwCmdBlockFunction>(
        {ParamOf<CMwCmdAffectIdentString>("t")}, {Return(Op2<CMwCmdExpStringConcat>(Ident<CMwCmdExpStringIdent>("t"), Str("!")))},
        {{"t", kMwVarString}});
    CMwCmdBlockFunction* same = Procedure<CMwCmdBlockFunction>(
        {ParamOf<CMwCmdAffectIdentVec2>("v")}, {Return(Ident<CMwCmdExpVec2Ident>("v"))}, {{"v", kMwVarVec2}});
    CMwCmdBlockMain* main =
        Main({Set<CMwCmdAffectIdentString>("s", FunctionCall<CMwCmdExpStringFunction>(shout, {Str("hi")})),
              Set<CMwCmdAffectIdentVec2>("w", FunctionCall<CMwCmdExpVec2Function>(same, {Vec2Lit(Num(3), NumF(4.5f))})),
              // A return value of another type is not taken.
              Set<CMwCmdAffectIdentVec2>("u", FunctionCall<CMwCmdExpVec2Function>(shout, {Str("x")}))},
             {{"s", kMwVarString}, {"w", kMwVarVec2}, {"u", kMwVarVec2}});
    main->AddProcedure(shout);
    main->AddProcedure(same);
    RunBoth(main, [](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_STREQ(Var(script, "s").GetString()->Text(), "hi!");
        const float* w = Var(script, "w").GetFloats();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w[0], 3.0f);
        EXPECT_EQ(w[1], 4.5f);
        const float* u = Var(script, "u").GetFloats();
        EXPECT_EQ(u ? u[0] : 0.0f, 0.0f);
    });
}

TEST(ScriptCalls, a_procedure_that_sleeps_completes_when_its_invocation_resumes)
{
    s_Now = 500;
    MwSetScriptClock(&FakeNow);
    // procedure nap() { n := n + 1; Sleep(10); n := n + 10 }   nap(); m := 1
    CMwCmdBlockProcedure* nap = Procedure({}, {Increment("n", Num(1)), Sleep(Num(10)), Increment("n", Num(10))});
    CMwCmdBlockMain* main = Main({Call(nap, {}), SetNum("m", Num(1))}, {{"n", kMwVarInteger}, {"m", kMwVarInteger}});
    main->AddProcedure(nap);
    RunBoth(main, [](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_EQ(IntOf(script, "n"), 1);
        EXPECT_EQ(IntOf(script, "m"), 0);
        EXPECT_EQ(script->GetInvocationCount(), 1u);
        s_Now += 10;
        CMwCmdBufferCore::Get()->GetFrameBuffer(kMwCmdBufferScript)->RunSegment(0);
        EXPECT_EQ(IntOf(script, "n"), 11);
        EXPECT_EQ(IntOf(script, "m"), 1);
        EXPECT_EQ(script->GetInvocationCount(), 0u);
        EXPECT_EQ(script->m_Procedures[0]->GetFrameCount(), 1u);
    });
    MwSetScriptClock(nullptr);
}

TEST(ScriptCalls, native_procs_take_typed_arguments_and_write_back_only_those_flagged_so)
{
    // a := 3; b := 4; this.Combine(a, b); this.Bump()
    CMwCmdProc* combine = Call(nullptr, {NumIdent("a"), NumIdent("b")});
    combine->m_Access.m_UseThis = 1;
    combine->m_Access.AddPath(Path(kTestClassId_ScriptTarget, "Combine"));
    CMwCmdCall* bump = new CMwCmdCall;
    bump->m_Access.m_UseThis = 1;
    bump->m_Access.AddPath(Path(kTestClassId_ScriptTarget, "Bump"));
    // Arguments that do not fit the parameters refuse the call: a string, and one argument only.
    CMwCmdProc* misfit = Call(nullptr, {Str("3"), NumIdent("b")});
    misfit->m_Access.m_UseThis = 1;
    misfit->m_Access.AddPath(Path(kTestClassId_ScriptTarget, "Combine"));
    CMwCmdProc* short_ = Call(nullptr, {NumIdent("a")});
    short_->m_Access.m_UseThis = 1;
    short_->m_Access.AddPath(Path(kTestClassId_ScriptTarget, "Combine"));
    RunBoth(Main({SetNum("a", Num(3)), SetNum("b", Num(4)), combine, bump, misfit, short_},
                 {{"a", kMwVarInteger}, {"b", kMwVarInteger}}),
            [](CMwCmdBlockMain* script, CTestScriptTarget* target) {
                EXPECT_EQ(target->m_Value, 8); // 3 + 4, then Bump
                EXPECT_EQ(IntOf(script, "b"), 6);
                EXPECT_EQ(IntOf(script, "a"), 3);
            });
}

TEST(ScriptCalls, a_runaway_recursion_through_many_procedures_ends_with_a_log_line)
{
    // p0() { d := d + 1; p1() } ... p9() { d := d + 1; p0() }: each procedure stays within its
    // own bound, the nesting of all of them does not.
    constexpr u32 kCount = 10;
    CMwCmdBlockProcedure* procedures[kCount];
    for (CMwCmdBlockProcedure*& p : procedures)
        p = Procedure({}, {Increment("d", Num(1))});
    for (u32 i = 0; i < kCount; ++i)
        procedures[i]->AddCmd(Call(procedures[(i + 1) % kCount], {}));
    CMwCmdBlockMain* main = Main({Call(procedures[0], {}), SetNum("after", Num(1))}, {{"d", kMwVarInteger}, {"after", kMwVarInteger}});
    for (CMwCmdBlockProcedure* p : procedures)
        main->AddProcedure(p);
    CScriptLog log;
    RunBoth(main, [&](CMwCmdBlockMain* script, CTestScriptTarget*) {
        EXPECT_GT(IntOf(script, "d"), 1000);
        EXPECT_EQ(IntOf(script, "after"), 1);
        EXPECT_NE(log.Take().find("Script Warning : Script nesting too deep.\r\n"), std::string::npos);
        for (u32 i = 0; i < script->m_Procedures.m_Count; ++i)
            EXPECT_EQ(script->m_Procedures[i]->GetFrameCount(), 1u);
    });
}
