// The main block: entry through Execute, the archive form of a script, and the invocations that
// Sleep and Wait suspend and the timer resumes.
#include <gtest/gtest.h>

#include "ProgramBuilder.h"

#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"

namespace
{

// The time that scripts see while a CFakeClock exists. Tests move it forward by hand, so no test
// really waits.
u32 s_Now = 0;
u32 FakeNow()
{
    return s_Now;
}

// The fake game clock for a test's scope.
struct CFakeClock
{
    CFakeClock()
    {
        // Each scope starts from the same time, whatever an earlier test left behind.
        s_Now = 1000;
        MwSetScriptClock(&FakeNow);
    }
    // Unhooks FakeNow, so that later tests do not run on a clock that stands still.
    ~CFakeClock() { MwSetScriptClock(nullptr); }
};

// Runs frame buffer 13, where the timer command of suspended scripts lives.
void RunScriptBuffer()
{
    CMwCmdBuffer* buffer = CMwCmdBufferCore::Get()->GetFrameBuffer(kMwCmdBufferScript);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_NE(buffer, nullptr);
    buffer->RunSegment(0);
}

} // namespace

// The same bytes as the body in the Kvn test, here without a file header around them. After a run
// that never suspends, no invocation is left, but one frame remains.
TEST(ScriptMain, a_script_archives_in_the_release_form_byte_for_byte_and_runs_after_reading)
{
    TScriptRef<CMwCmdBlockMain> main(SumScript());
    BindRoot(main.Get());
    const std::string expected = SumScriptBody();
    std::string written;
    TScriptRef<CMwCmdBlockMain> back = RoundTrip<CMwCmdBlockMain>(main.Get(), &written);
    EXPECT_EQ(written, expected);
    ASSERT_NE(back.Get(), nullptr);

    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    EXPECT_EQ(back->RunWithNod(target.Get()), 1u);
    EXPECT_EQ(IntOf(back.Get(), "x"), 5);
    EXPECT_EQ(back->GetInvocationCount(), 0u);
    EXPECT_EQ(back->GetFrameCount(), 1u);
}

TEST(ScriptMain, the_source_form_logs_four_lines_and_leaves_an_empty_bound_script)
{
    TScriptRef<CMwCmdBlockMain> main(SumScript());
    BindRoot(main.Get());
    // The false argument selects the source form instead of the release form, for writing and
    // reading alike.
    const std::string bytes = WriteScript(main.Get(), false);
    // Created after the writing, so it collects only what the reading logs.
    CScriptLog log;
    TScriptRef<CMwCmdBlockMain> back = ReadScript<CMwCmdBlockMain>(bytes, false);
    ASSERT_NE(back.Get(), nullptr);
    const std::string dashes(84, '-');
    // The four lines are the error, a row of 84 dashes, an empty line and a second row of dashes.
    EXPECT_EQ(log.Take(), "Error : script Main hasn't been archived in release format => \r\n" + dashes + "\r\n\r\n" +
                              dashes + "\r\n");
    EXPECT_EQ(back->m_Cmds.m_Count, 0u);
    EXPECT_EQ(back->m_Procedures.m_Count, 0u);
}

TEST(ScriptMain, execute_refuses_no_node_and_nodes_of_another_class_and_pins_the_class_of_the_first)
{
    TScriptRef<CMwCmdBlockMain> main(Main({Increment("n", Num(1))}, {{"n", kMwVarInteger}}));
    BindRoot(main.Get());
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    TScriptRef<CMwCmdBlock> other(new CMwCmdBlock);
    // A null node is refused with 0, and the first real node that follows is still accepted, so
    // the refusal pins no class.
    EXPECT_EQ(main->RunWithNod(nullptr), 0u);
    EXPECT_EQ(main->RunWithNod(target.Get()), 1u); // required class 0: any node, then its class
    EXPECT_EQ(main->GetThisClassId(), kTestClassId_ScriptTarget);
    EXPECT_EQ(main->RunWithNod(other.Get()), 0u);
    // The count is 1 after three calls, which shows that the two refused ones did not run the
    // body.
    EXPECT_EQ(IntOf(main.Get(), "n"), 1);

    // Member Execute takes its argument from the member path, as a native call passes it.
    CMwNod* argument = target.Get();
    // Room for two entries: the member and its argument. The argument is pushed to the front last,
    // so it ends up ahead of the member.
    CMwMemberPath path(2);
    path.PushFrontMember(GetMemberInfoById(kMwMemberId_CMwCmdBlockMain_Execute));
    // The entry holds the address of the local pointer, not the node itself, so that variable must
    // stay alive until ParamSet returns.
    path.PushFront(reinterpret_cast<uintptr_t>(&argument), CMwMemberPath::kKindArgument + 2);
    path.ResetCursor();
    // Success is 0 here, unlike RunWithNod, where 0 means refused. The count going up to 2 proves
    // that the script ran.
    EXPECT_EQ(main->ParamSet(&path, nullptr), 0u);
    EXPECT_EQ(IntOf(main.Get(), "n"), 2);
}

// The variable k belongs to each invocation, while n is shared by the whole script. On the first
// pass a starts at 1000 and is due at 1100, and b starts at 1030 and is due at 1130. The clock
// then shows 1110, when only a may resume, and 1130, when b follows.
TEST(ScriptMain, sleeping_invocations_resume_once_each_with_their_own_frame_and_this)
{
    CFakeClock clock;
    // k := this.Value; Sleep(100); this.Value := k + 10; n := n + 1
    TScriptRef<CMwCmdBlockMain> main(Main({SetNum("k", ThisNum("Value")), Sleep(Num(100)),
                                           SetThisMember("Value", Op2<CMwCmdExpAdd>(NumIdent("k"), Num(10))),
                                           Increment("n", Num(1))},
                                          {{"n", kMwVarInteger}}, {{"k", kMwVarInteger}}));
    BindRoot(main.Get());
    TScriptRef<CMwCmdBlockMain> back = RoundTrip<CMwCmdBlockMain>(main.Get());
    ASSERT_NE(back.Get(), nullptr);
    // The built script and its copy run through the same steps. The clock is not reset in between,
    // which does no harm because only the differences count.
    for (CMwCmdBlockMain* script : {main.Get(), back.Get()})
    {
        TScriptRef<CTestScriptTarget> a(new CTestScriptTarget), b(new CTestScriptTarget);
        a->m_Value = 1;
        b->m_Value = 2;
        script->RunWithNod(a.Get());
        s_Now += 30;
        script->RunWithNod(b.Get());
        EXPECT_EQ(script->GetInvocationCount(), 2u);
        ASSERT_NE(script->GetTimerCmd(), nullptr);
        EXPECT_TRUE(script->GetTimerCmd()->IsInstalled());

        s_Now += 80;                      // a ready, b not yet
        RunScriptBuffer();
        // The k of this invocation is still 1, although b has stored 2 in its own since: 1 + 10 =
        // 11.
        EXPECT_EQ(a->m_Value, 11);
        EXPECT_EQ(b->m_Value, 2);
        EXPECT_EQ(script->GetInvocationCount(), 1u);
        s_Now += 20;
        RunScriptBuffer();
        EXPECT_EQ(b->m_Value, 12);
        EXPECT_EQ(IntOf(script, "n"), 2);
        EXPECT_EQ(script->GetInvocationCount(), 0u);
        EXPECT_EQ(script->GetFrameCount(), 1u);
        EXPECT_EQ(script->GetTimerCmd(), nullptr); // gone with the last waiting invocation
    }
}

// A sleep of zero is due again at once. Each invocation must still be resumed only once per pass,
// or running the buffer would never end with an endless loop like this one.
TEST(ScriptMain, two_invocations_looping_on_sleep_zero_each_resume_once_per_pass)
{
    CFakeClock clock;
    // while true { n := n + 1; Sleep(0) }
    TScriptRef<CMwCmdBlockMain> main(
        Main({While(Bool(1), Block({Increment("n", Num(1)), Sleep(Num(0))}))}, {{"n", kMwVarInteger}}));
    BindRoot(main.Get());
    TScriptRef<CTestScriptTarget> a(new CTestScriptTarget), b(new CTestScriptTarget);
    main->RunWithNod(a.Get());
    main->RunWithNod(b.Get());
    EXPECT_EQ(IntOf(main.Get(), "n"), 2);
    for (s32 pass = 1; pass <= 3; ++pass)
    {
        RunScriptBuffer();
        // Both invocations add one per pass, so n goes from 2 to 4, 6 and 8.
        EXPECT_EQ(IntOf(main.Get(), "n"), 2 + 2 * pass);
    }
    EXPECT_EQ(main->GetInvocationCount(), 2u);
}

TEST(ScriptMain, wait_suspends_only_while_its_condition_is_false_and_resumes_after_it)
{
    CFakeClock clock;
    // Wait(go); n := n + 1
    TScriptRef<CMwCmdBlockMain> main(
        Main({Wait(Ident<CMwCmdExpBoolIdent>("go")), Increment("n", Num(1))}, {{"go", kMwVarBool}, {"n", kMwVarInteger}}));
    BindRoot(main.Get());
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    // The variable is set directly from outside, so the condition can change between passes
    // without another script.
    Var(main.Get(), "go").m_Word = 1;
    main->RunWithNod(target.Get());       // true at once: no suspension
    EXPECT_EQ(IntOf(main.Get(), "n"), 1);
    EXPECT_EQ(main->GetTimerCmd(), nullptr);

    Var(main.Get(), "go").m_Word = 0;
    main->RunWithNod(target.Get());
    EXPECT_EQ(main->GetInvocationCount(), 1u);
    // A pass with the condition still false must leave the invocation waiting and n unchanged.
    RunScriptBuffer();
    EXPECT_EQ(IntOf(main.Get(), "n"), 1);
    Var(main.Get(), "go").m_Word = 1;
    RunScriptBuffer();
    EXPECT_EQ(IntOf(main.Get(), "n"), 2);
    EXPECT_EQ(main->GetInvocationCount(), 0u);
    EXPECT_EQ(main->GetTimerCmd(), nullptr);
}

TEST(ScriptMain, nodes_held_for_an_invocation_live_until_it_ends)
{
    CFakeClock clock;
    TScriptRef<CMwCmdBlockMain> main(Main({Sleep(Num(10))}));
    BindRoot(main.Get());
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    TScriptRef<CTestScriptTarget> held(new CTestScriptTarget);
    main->HoldNodInFrame(held.Get());     // no invocation: nothing held
    // The count of 1 is the reference held by the test itself.
    EXPECT_EQ(held->GetRefCount(), 1u);
    main->RunWithNod(target.Get());
    // RunWithNod has returned, but its invocation is suspended and can still take the node.
    main->HoldNodInFrame(held.Get());
    EXPECT_EQ(held->GetRefCount(), 2u);
    // The clock lands exactly on the due time, which is enough to resume. The invocation then ends
    // and gives the node back.
    s_Now += 10;
    RunScriptBuffer();
    EXPECT_EQ(held->GetRefCount(), 1u);
}

TEST(ScriptMain, destroying_a_script_with_waiting_invocations_lets_go_of_everything)
{
    // Declared first and therefore destroyed last, so the script goes away while the fake clock is
    // still in place.
    CFakeClock clock;
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget), held(new CTestScriptTarget);
    {
        // The condition is constantly false, so neither invocation can end by itself and only the
        // destruction of the script can release what they hold.
        TScriptRef<CMwCmdBlockMain> main(Main({Wait(Bool(0))}));
        BindRoot(main.Get());
        main->RunWithNod(target.Get());
        main->HoldNodInFrame(held.Get());
        main->RunWithNod(target.Get());
        EXPECT_EQ(main->GetInvocationCount(), 2u);
        EXPECT_EQ(held->GetRefCount(), 2u);
    }
    EXPECT_EQ(held->GetRefCount(), 1u);
    // The waiting invocations must leave no dependant registered on the node they ran with.
    EXPECT_EQ(target->GetDependantCount(), 0u);
    RunScriptBuffer();                    // the timer went with the script
}
