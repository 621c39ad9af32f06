// Commands, command buffers and the scheduler core: placement into segments, passes and
// removals during them, buffers dying under their commands, the core's buffers, the background
// tick over a fake counter, the core's shutdown pass and its members.
#include "MwTestSupport.h"
#include "tests/support/FakeTime.h"

#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Appends its tag to a shared log when run, then does what it was told to.
class CTestCmd : public CMwCmd
{
public:
    // The log is taken by reference and kept, so the string has to outlive the command; commands
    // of one test that share it show the order they ran in.
    CTestCmd(std::string& log, char tag) : m_Log(log), m_Tag(tag) {}
    void Run() override
    {
        // The tag goes in before the callback, so a command that removes or uninstalls itself in
        // its own run still shows in the log.
        m_Log += m_Tag;
        // Calling an empty std::function throws, so a command given no action stops after its tag.
        if (m_During)
            m_During();
    }

    std::string& m_Log;
    char m_Tag;
    std::function<void()> m_During;
};

// Reference counts are easy to read in these tests: the fixture holds one on the buffer and one on
// each command in m_Held, and the buffer holds one more on a command while it is listed. A count
// of 2 therefore means held and listed, 1 means that the buffer has let go.
class CmdBuffer : public ::testing::Test
{
protected:
    // A new object starts at count 0, so this reference makes the fixture the buffer's owner.
    void SetUp() override { m_Buffer->AddRef(); }
    void TearDown() override
    {
        // The pointer is null when a test has already let the buffer die.
        if (m_Buffer)
            m_Buffer->Release();
        // The test's references go last, so the command pointers stay valid while the buffer drops
        // its own. m_Log is a member and outlives both.
        for (CTestCmd* cmd : m_Held)
            cmd->Release();
    }

    // A command the test holds a reference to, its buffer chosen but not installed.
    CTestCmd* Make(char tag)
    {
        CTestCmd* cmd = new CTestCmd(m_Log, tag);
        cmd->AddRef();
        // SetBuffer records the choice without listing the command; Install does that. Tests that
        // need an unlisted command stop here.
        cmd->SetBuffer(m_Buffer);
        m_Held.push_back(cmd);
        return cmd;
    }
    CTestCmd* Installed(char tag)
    {
        CTestCmd* cmd = Make(tag);
        cmd->Install();
        return cmd;
    }
    // What a pass of segment s ran, in run order, and the log emptied.
    std::string Run(u32 s)
    {
        // Clearing first keeps earlier passes out of the result, so a test can compare with the
        // tags of this pass alone.
        m_Log.clear();
        m_Buffer->RunSegment(s);
        return m_Log;
    }
    // Placing a command in a lower segment can reorder the ones behind it, so tests that care
    // about which commands ran, not in what order, compare sorted tags.
    std::string RunSorted(u32 s)
    {
        std::string ran = Run(s);
        std::sort(ran.begin(), ran.end());
        return ran;
    }

    CMwCmdBuffer* m_Buffer = new CMwCmdBuffer;
    std::vector<CTestCmd*> m_Held;
    std::string m_Log;
};

} // namespace

TEST_F(CmdBuffer, seven_commands_in_three_segments_spread_3_2_2_and_a_pass_runs_its_segment_only)
{
    // The segments have to exist before the commands arrive, since a command is placed when it is
    // installed.
    m_Buffer->SetSegmentCount(3);
    // Looping over a std::string visits the seven letters; looping over the literal itself would
    // also visit its terminating zero.
    for (char tag : std::string("abcdefg"))
        Installed(tag);
    ASSERT_EQ(m_Buffer->GetSegmentCount(), 3u);
    // Placement goes a to 0, b to 1, c to 2, d to 0, e to 1, f to 2, g to 0, which gives counts 3,
    // 2, 2. A segment's first index is the sum of the counts before it: 0, 3, 5.
    const CMwCmdBuffer::CSegment expected[] = {{0, 3}, {3, 2}, {5, 2}};
    for (u32 s = 0; s < 3; ++s)
    {
        EXPECT_EQ(m_Buffer->GetSegment(s).m_First, expected[s].m_First) << s;
        EXPECT_EQ(m_Buffer->GetSegment(s).m_Count, expected[s].m_Count) << s;
    }
    // Each new command goes to the emptiest segment, the lowest among equals.
    EXPECT_EQ(RunSorted(0), "adg");
    EXPECT_EQ(RunSorted(1), "be");
    EXPECT_EQ(RunSorted(2), "cf");
    // Segments 0 to 2 exist; a pass of number 3 is accepted and runs nothing.
    EXPECT_EQ(Run(3), "");

    m_Buffer->AddCmd(m_Held[0]); // listed once only
    EXPECT_EQ(m_Buffer->GetCmdCount(), 7u);
    // One reference from m_Held and one from the buffer: adding a listed command again must not
    // take a third, which no removal would give back.
    for (CTestCmd* cmd : m_Held)
        EXPECT_EQ(cmd->GetRefCount(), 2u);
}

TEST_F(CmdBuffer, segment_counts_only_grow_and_new_segments_start_empty_at_the_end)
{
    Installed('a');
    Installed('b');
    m_Buffer->SetSegmentCount(12); // past the ten reserved
    ASSERT_EQ(m_Buffer->GetSegmentCount(), 12u);
    EXPECT_EQ(m_Buffer->GetSegment(0).m_Count, 2u);
    // Both commands sit in segment 0, so the eleven new segments all begin at index 2, the end of
    // the list.
    for (u32 s = 1; s < 12; ++s)
    {
        EXPECT_EQ(m_Buffer->GetSegment(s).m_First, 2u);
        EXPECT_EQ(m_Buffer->GetSegment(s).m_Count, 0u);
    }
    // A smaller count is ignored, so no segment that may hold commands disappears.
    m_Buffer->SetSegmentCount(4);
    EXPECT_EQ(m_Buffer->GetSegmentCount(), 12u);
    // Segments 1 to 11 tie at zero commands and the lowest wins, so c lands in segment 1.
    Installed('c');
    EXPECT_EQ(Run(1), "c");
    EXPECT_EQ(RunSorted(0), "ab");
}

TEST_F(CmdBuffer, an_uninstalled_command_stays_listed_until_the_next_pass_releases_it_before_running)
{
    CTestCmd* a = Installed('a');
    CTestCmd* b = Installed('b');
    a->Uninstall();
    // The flags are compared as a whole: removal pending has replaced installed, while the list
    // entry and the buffer's reference remain.
    EXPECT_EQ(a->GetFlags(), u32(CMwCmd::kRemovalPending));
    EXPECT_EQ(m_Buffer->GetCmdCount(), 2u);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_TRUE(m_Buffer->IsRemovalPending());
    a->Uninstall(); // not installed: nothing
    // The pass first drops a, giving back the buffer's reference, and then runs what is left.
    EXPECT_EQ(Run(0), "b");
    EXPECT_EQ(m_Buffer->GetCmdCount(), 1u);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_FALSE(m_Buffer->IsRemovalPending());

    // Installed again before the next pass: it stays.
    b->Uninstall();
    // Installing withdraws the pending removal and adds no second entry, so the count below is
    // still 2.
    b->Install();
    EXPECT_EQ(b->GetFlags(), u32(CMwCmd::kInstalled));
    EXPECT_EQ(Run(0), "b");
    EXPECT_EQ(b->GetRefCount(), 2u);

    // Giving back a reference the buffer no longer holds would destroy a while m_Held still points
    // to it.
    m_Buffer->RemoveCmd(a, true); // not listed: nothing
    EXPECT_EQ(a->GetRefCount(), 1u);
    // Being dropped does not clear the command's choice of buffer, so Install alone lists it
    // again.
    a->Install();
    EXPECT_EQ(RunSorted(0), "ab");
}

TEST_F(CmdBuffer, a_command_that_uninstalls_a_later_one_of_its_pass_stops_it_running)
{
    CTestCmd* a = Installed('a');
    Installed('b');
    CTestCmd* c = Installed('c');
    // c is still ahead in the running pass, so it must be skipped now and not at the next pass. By
    // the end of this one it is off the list and its reference is returned.
    a->m_During = [&] { c->Uninstall(); };
    EXPECT_EQ(Run(0), "ab");
    EXPECT_EQ(m_Buffer->GetCmdCount(), 2u);
    EXPECT_EQ(c->GetRefCount(), 1u);

    // Uninstalling itself: it ran, and the next pass drops it.
    a->m_During = [&] { a->Uninstall(); };
    EXPECT_EQ(Run(0), "ab");
    // The callback is still set on a, but a is dropped before anything runs, so it adds no tag.
    EXPECT_EQ(Run(0), "b");
    EXPECT_EQ(a->GetRefCount(), 1u);
}

// The list moves under a pass when a command lands in a lower segment: the running segment's
// first command trades places with its last. The pass still runs each of its commands once,
// reads nothing past its segment, and the newcomers wait.
TEST_F(CmdBuffer, commands_installed_during_a_pass_wait_for_the_next_and_none_runs_twice)
{
    m_Buffer->SetSegmentCount(2);
    // b goes to 0, c to 1, d to 0 and e to 1. Taking d out at once leaves segment 0 the shorter,
    // which makes the installs below land under the running segment.
    Installed('b');
    CTestCmd* c = Installed('c');
    CTestCmd* d = Installed('d');
    Installed('e');
    m_Buffer->RemoveCmd(d, true); // segment 0 {b}, segment 1 {c, e}
    // The buffer has already let go of d, so this is the last reference and d is destroyed. Its
    // entry in m_Held has to go too, or TearDown would release it again.
    d->Release();
    m_Held.erase(std::find(m_Held.begin(), m_Held.end(), d));
    ASSERT_EQ(m_Buffer->GetSegment(0).m_Count, 1u);
    ASSERT_EQ(m_Buffer->GetSegment(1).m_Count, 2u);

    c->m_During = [&] {
        // The counts go from 1 and 2 to 2 and 2 with x, to 3 and 2 with y because a tie takes the
        // lower segment, and to 3 and 3 with z.
        for (char tag : std::string("xyz")) // to segment 0, to segment 0, then to this segment
            Installed(tag);
    };
    EXPECT_EQ(RunSorted(1), "ce");
    // Without this the pass of segment 1 below would install three more commands.
    c->m_During = nullptr;
    EXPECT_EQ(m_Buffer->GetCmdCount(), 6u);
    EXPECT_EQ(RunSorted(0), "bxy");
    EXPECT_EQ(RunSorted(1), "cez");
}

TEST_F(CmdBuffer, removing_now_during_a_pass_neither_repeats_nor_skips_nor_frees_the_running_command)
{
    CTestCmd* a = Installed('a');
    Installed('b');
    CTestCmd* c = Installed('c');
    Installed('d');
    // With true the entry leaves the list inside the call. The last command moves into slot 0,
    // behind the running position, and the pass still has to reach it.
    c->m_During = [&] { m_Buffer->RemoveCmd(a, true); }; // a ran; d takes its slot
    // The unsorted log also fixes the order: d runs last although it now sits in the first slot.
    EXPECT_EQ(Run(0), "abcd");
    EXPECT_EQ(m_Buffer->GetCmdCount(), 3u);
    EXPECT_EQ(a->GetRefCount(), 1u);
    c->m_During = nullptr;

    // Held by the buffer alone, a command removes itself now and goes on in its Run.
    std::string log;
    CTestCmd* lone = new CTestCmd(log, 'l');
    lone->m_During = [&] {
        // This gives back the buffer's reference, the one that kept the command. The pass has to
        // keep the command alive until Run returns, since the next statement reads its tag.
        m_Buffer->RemoveCmd(lone, true);
        log += lone->m_Tag;
    };
    // AddCmd lists the command directly and takes the sole reference; it is not in m_Held, so
    // TearDown does not release it.
    m_Buffer->AddCmd(lone);
    EXPECT_EQ(RunSorted(0), "bcd");
    // One letter comes from Run itself and one from the callback after the removal.
    EXPECT_EQ(log, "ll");
    EXPECT_EQ(m_Buffer->GetCmdCount(), 3u);
}

TEST_F(CmdBuffer, commands_outlive_their_buffer_without_pointing_to_it)
{
    // The three commands cover a listed one, one that has chosen the buffer without being listed,
    // and one waiting for removal.
    CTestCmd* listed = Installed('a');
    CTestCmd* chosen = Make('b');
    CTestCmd* pending = Installed('c');
    pending->Uninstall();
    // The fixture's reference is the last, so Release destroys the buffer; the null left behind
    // tells TearDown to skip it.
    std::exchange(m_Buffer, nullptr)->Release(); // the buffer dies
    for (CTestCmd* cmd : {listed, chosen, pending})
    {
        EXPECT_EQ(cmd->GetBuffer(), nullptr);
        EXPECT_EQ(cmd->GetFlags(), 0u);
        // Listed and pending commands have lost the buffer's reference, while chosen never had
        // one, so all three end at 1.
        EXPECT_EQ(cmd->GetRefCount(), 1u);
        // With no buffer to go to, Install sets no flag, so the command does not claim to be
        // installed.
        cmd->Install();
        cmd->Uninstall();
        EXPECT_EQ(cmd->GetFlags(), 0u);
    }
}

TEST_F(CmdBuffer, a_command_that_dies_leaves_the_buffers_dependants)
{
    // Not made through Make, because m_Held would keep a pointer to a command that dies in the
    // test.
    CTestCmd* cmd = new CTestCmd(m_Log, 'a');
    cmd->AddRef();
    cmd->SetBuffer(m_Buffer);
    // Choosing the buffer is enough to become its dependant; the command was never installed.
    EXPECT_EQ(m_Buffer->GetDependantCount(), 1u);
    cmd->Release();
    EXPECT_EQ(m_Buffer->GetDependantCount(), 0u);
}

namespace
{

class CTestTicker : public CMwNod
{
public:
    u32 m_Calls = 0;
    void Tick() { ++m_Calls; }
};

} // namespace

TEST_F(CmdBuffer, a_fast_call_runs_its_owners_method_without_holding_the_owner)
{
    // The owner lives on the stack with count 0. If the call took and gave back a reference, the
    // count would return to 0 and the object would be deleted.
    CTestTicker owner;
    // The method is a template argument, so it is bound at compile time and the owner is the one
    // thing passed at run time.
    CMwCmdFastCall* call = MwNewFastCall<&CTestTicker::Tick>(&owner);
    call->AddRef();
    EXPECT_EQ(call->GetClassId(), kMwClassId_CMwCmdFastCall);
    EXPECT_TRUE(call->IsKindOf(kMwClassId_CMwCmd));
    EXPECT_EQ(call->GetOwner(), &owner);
    call->SetBuffer(m_Buffer);
    call->Install();
    m_Buffer->RunSegment(0);
    m_Buffer->RunSegment(0);
    EXPECT_EQ(owner.m_Calls, 2u);
    EXPECT_EQ(owner.GetRefCount(), 0u);
    call->Uninstall();
    // The buffer now holds the last reference. The next pass drops the call without running it, so
    // the owner's count stays at 2.
    call->Release();
    m_Buffer->RunSegment(0);
    EXPECT_EQ(owner.m_Calls, 2u);
}

TEST_F(CmdBuffer, a_fast_call_whose_owner_dies_first_uninstalls_itself)
{
    // Released to 0 between passes, destroyed outright, and destroyed by the command before it
    // in the same pass: the call never runs into the dead owner and stays out of the buffer.
    for (int way = 0; way < 3; ++way)
    {
        CTestTicker* owner = new CTestTicker;
        CMwCmdFastCall* call = MwNewFastCall<&CTestTicker::Tick>(owner);
        call->AddRef();
        call->SetBuffer(m_Buffer);
        // The killer is installed before the call, so in the single segment it runs first and the
        // call comes up with its owner already dead.
        CTestCmd* killer = way == 2 ? Make('k') : nullptr;
        if (killer)
        {
            // The killer runs in both passes of the round; the exchange leaves null, and deleting
            // null on the second run does nothing.
            killer->m_During = [&] { delete std::exchange(owner, nullptr); };
            killer->Install();
        }
        call->Install();
        if (way == 0)
        {
            // From 0 to 1 and back to 0: reaching zero through Release destroys the owner.
            owner->AddRef();
            owner->Release();
        }
        else if (way == 1)
            delete owner;
        m_Buffer->RunSegment(0);
        EXPECT_FALSE(call->IsInstalled()) << way;
        EXPECT_EQ(call->GetOwner(), nullptr) << way;
        // With no owner left, Install must not list the call again; the buffer holds the killer or
        // nothing.
        call->Install();
        m_Buffer->RunSegment(0);
        EXPECT_EQ(m_Buffer->GetCmdCount(), killer ? 1u : 0u) << way;
        // The callback refers to this round's owner variable, so the killer must not run after the
        // round ends.
        if (killer)
            killer->Uninstall();
        call->Release();
    }
}

TEST_F(CmdBuffer, a_command_list_element_is_not_written_through_member_access)
{
    Installed('a');
    Installed('b');
    // Accepting the write would list one command twice and lose the other, so the result is 2
    // where a successful access gives 0.
    EXPECT_EQ(m_Buffer->SetParamFromString(CClassicString("Cmds[0]"), CClassicStringInt(u"Cmds[1]")), 2u);
    EXPECT_NE(m_Buffer->GetCmd(0), m_Buffer->GetCmd(1));
    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(0xFFFFFFFF, m_Buffer, CClassicString("Cmds[0]")), 0u);
    // The path itself parses with 0; it is the write of a command pointer that is refused.
    EXPECT_EQ(m_Buffer->ParamSet(&path, m_Buffer->GetCmd(1)), 2u);
    EXPECT_NE(m_Buffer->GetCmd(0), m_Buffer->GetCmd(1));
}

TEST_F(CmdBuffer, Cmds_and_CmdCount_show_the_listed_commands_to_member_access_read_only)
{
    Installed('a');
    Installed('b');
    // Parsing has to succeed for every text, even an index past the end, so a failure returned by
    // the helper comes from the read itself.
    const auto read = [&](const char* text, CMwCmdValueHolder* held) {
        CMwMemberPath path;
        EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, m_Buffer, CClassicString(text)), 0u) << text;
        return m_Buffer->ParamGet(&path, held);
    };
    CMwCmdValueHolder held;
    ASSERT_EQ(read("CmdCount", &held), 0u);
    EXPECT_EQ(held.As<u32>(), 2u);

    const CMwMemberInfo* cmds = GetMemberInfoById(0x0101C000);
    ASSERT_NE(cmds, nullptr);
    EXPECT_EQ(cmds->m_TypeCode, kMwTypeClass + kMwKindC);
    EXPECT_EQ(cmds->m_ClassInfo, &CMwCmd::s_ClassInfo);
    ASSERT_EQ(read("Cmds", &held), 0u);
    // The handler counts from the value the holder got for the whole list, so this has to come
    // before the next read replaces it.
    EXPECT_EQ(cmds->m_Handler->GetElementCount(&held), 2u);
    ASSERT_EQ(read("Cmds[1]", &held), 0u);
    EXPECT_EQ(held.GetNod(), m_Buffer->GetCmd(1));
    EXPECT_EQ(read("Cmds[2]", &held), 2u);

    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(0xFFFFFFFF, m_Buffer, CClassicString("Cmds")), 0u);
    // Make leaves the command uninstalled, so a count still at 2 shows that the add put nothing in
    // the list.
    EXPECT_EQ(m_Buffer->ParamAdd(&path, Make('c')), 2u); // not writable
    EXPECT_EQ(m_Buffer->GetCmdCount(), 2u);
}

/*
================
The core
================
*/

namespace
{

class CmdCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake counter is in place before the core is made, so the core does not start from
        // real time.
        CFakeTime::Reset();
        MwSetTimeSource(&kFakeTimeSource);
        CreateCmdBufferCore();
        m_Core = CMwCmdBufferCore::Get();
        m_Core->SetupBuffers();
    }
    void TearDown() override
    {
        // Some tests have deleted the core already; a second call does nothing. The fake source
        // stays in place until the core and the commands are gone.
        DeleteCmdBufferCore();
        for (CTestCmd* cmd : m_Held)
            cmd->Release();
        MwSetTimeSource(nullptr);
    }

    CTestCmd* Make(char tag, CMwCmdBuffer* buffer)
    {
        CTestCmd* cmd = new CTestCmd(m_Log, tag);
        cmd->AddRef();
        cmd->SetBuffer(buffer);
        cmd->Install();
        m_Held.push_back(cmd);
        return cmd;
    }
    template <class T> T Read(const char* member)
    {
        CMwMemberPath path;
        EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, m_Core, CClassicString(member)), 0u) << member;
        CMwCmdValueHolder held;
        EXPECT_EQ(m_Core->ParamGet(&path, &held), 0u) << member;
        // After a failed read the holder may be empty, so a default value is returned and the test
        // goes on with the failure reported.
        return held.m_Value ? held.As<T>() : T();
    }
    template <class T> u32 Write(const char* member, T value)
    {
        CMwMemberPath path;
        EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, m_Core, CClassicString(member)), 0u) << member;
        // The result is returned unchecked because tests also write to read-only members and
        // expect 2.
        return m_Core->ParamSet(&path, &value);
    }

    CMwCmdBufferCore* m_Core = nullptr;
    std::vector<CTestCmd*> m_Held;
    std::string m_Log;
};

} // namespace

TEST_F(CmdCore, SetupBuffers_gives_timed_buffer_7_two_segments_8_ten_and_the_others_one)
{
    for (u32 i = 0; i < CMwCmdBufferCore::kFrameBufferCount; ++i)
    {
        ASSERT_NE(m_Core->GetFrameBuffer(i), nullptr);
        EXPECT_EQ(m_Core->GetFrameBuffer(i)->GetSegmentCount(), 1u) << i;
    }
    for (u32 j = 0; j < CMwCmdBufferCore::kTimedBufferCount; ++j)
    {
        ASSERT_NE(m_Core->GetTimedBuffer(j), nullptr);
        EXPECT_EQ(m_Core->GetTimedBuffer(j)->GetSegmentCount(), j == 7 ? 2u : j == 8 ? 10u : 1u) << j;
    }
    EXPECT_EQ(m_Core->GetBackgroundBuffer()->GetSegmentCount(), 1u);
    EXPECT_EQ(m_Core->GetFrameBuffer(33), nullptr);
    EXPECT_EQ(m_Core->GetGameClock().GetSpeed(), 0.0f); // the game clock stands still

    // A table of the core's own; the period column is not read.
    DeleteCmdBufferCore();
    CreateCmdBufferCore();
    m_Core = CMwCmdBufferCore::Get();
    // A new core's game clock runs at 1; it is SetupBuffers that stops it.
    EXPECT_EQ(m_Core->GetGameClock().GetSpeed(), 1.0f);
    const CMwCmdBufferCore::CSegmentRow table[] = {{0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 0}};
    // SetupBuffers reads the table, so it has to be set first.
    m_Core->SetSegmentTable(table);
    m_Core->SetupBuffers();
    EXPECT_EQ(m_Core->GetTimedBuffer(0)->GetSegmentCount(), 3u);
    EXPECT_EQ(m_Core->GetTimedBuffer(1)->GetSegmentCount(), 1u); // row 6: none asked, one kept
    // Timed buffer 8 takes its count from row 4, which holds 7 here; the built-in table, back
    // after the null below, has 10 there.
    EXPECT_EQ(m_Core->GetTimedBuffer(8)->GetSegmentCount(), 7u);
    m_Core->SetSegmentTable(nullptr);
    EXPECT_EQ(m_Core->GetSegmentRow(4).m_SegmentCount, 10u);
}

TEST_F(CmdCore, SelectBuffer_numbers_frame_buffers_below_128_and_timed_buffers_from_128)
{
    const struct
    {
        u32 m_Index;
        CMwCmdBuffer* m_Expected;         // null: the previous choice stays
    } cases[] = {
        {0, m_Core->GetFrameBuffer(0)},   {1, m_Core->GetFrameBuffer(1)},    {32, m_Core->GetFrameBuffer(32)},
        {33, nullptr},                    {127, nullptr},                    {128, m_Core->GetTimedBuffer(0)},
        {145, m_Core->GetTimedBuffer(17)}, {146, nullptr},                   {0xFFFFFFFF, nullptr},
    };
    CTestCmd* cmd = Make('a', nullptr);
    cmd->Uninstall();
    cmd->SelectBuffer(5);
    for (const auto& c : cases)
    {
        // Going back to buffer 5 before each case makes a refused index show as 5, not as the
        // buffer of the case before. For example 145 is timed buffer 145 - 128 = 17, while 146
        // would be 18 and is refused.
        cmd->SelectBuffer(5);
        cmd->SelectBuffer(c.m_Index);
        EXPECT_EQ(cmd->GetBuffer(), c.m_Expected ? c.m_Expected : m_Core->GetFrameBuffer(5)) << c.m_Index;
    }

    // An installed command moves: its old buffer drops it at its next pass.
    cmd->SelectBuffer(kMwCmdBufferSystemFrame);
    cmd->Install();
    cmd->SelectBuffer(kMwCmdBufferHttp);
    EXPECT_TRUE(cmd->IsInstalled());
    // This pass drops the command without running it, so the single letter in the log comes from
    // the new buffer.
    m_Core->GetFrameBuffer(kMwCmdBufferSystemFrame)->RunSegment(0);
    EXPECT_EQ(m_Core->GetFrameBuffer(kMwCmdBufferSystemFrame)->GetCmdCount(), 0u);
    m_Core->GetFrameBuffer(kMwCmdBufferHttp)->RunSegment(0);
    EXPECT_EQ(m_Log, "a");
    EXPECT_EQ(cmd->GetRefCount(), 2u);

    DeleteCmdBufferCore(); // no core: nothing to choose
    cmd->SelectBuffer(1);
    EXPECT_EQ(cmd->GetBuffer(), nullptr);
}

TEST_F(CmdCore, the_background_tick_runs_every_nth_call_at_most_every_10_ms_while_enabled)
{
    Make('t', m_Core->GetBackgroundBuffer());
    const auto advance = [](u64 ms) { CFakeTime::s_Counter += ms; };

    CMwCmdBufferCore::BeginBlockingWork(1); // nesting 1, not enabled
    m_Core->BackgroundTick(1);
    CMwCmdBufferCore::EndBlockingWork();
    EXPECT_EQ(m_Log, "");

    m_Core->Enable(); // opens a level
    EXPECT_EQ(m_Core->GetBlockingNesting(), 1);
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    EXPECT_EQ(m_Log, "t");
    // Exactly 10 ms is not enough. The refused call does not restart the wait, so one more makes
    // 11 since the last run and the next tick passes.
    advance(10); // not more than 10 ms
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    EXPECT_EQ(m_Log, "t");
    advance(1);
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    EXPECT_EQ(m_Log, "tt");

    // Enough time has passed for each of these calls, so the divisor alone decides: two are
    // counted and the third runs.
    advance(100);
    CMwCmdBufferCore::TickDuringBlockingWork(3);
    CMwCmdBufferCore::TickDuringBlockingWork(3);
    EXPECT_EQ(m_Log, "tt");
    CMwCmdBufferCore::TickDuringBlockingWork(3);
    EXPECT_EQ(m_Log, "ttt");
    EXPECT_EQ(m_Core->GetBlockingNesting(), 1);

    m_Core->Disable();
    EXPECT_EQ(m_Core->GetBlockingNesting(), 0);
    advance(100);
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    EXPECT_EQ(m_Log, "ttt");
    // An unmatched end leaves the nesting at 0; below zero, a later begin would not open a level.
    CMwCmdBufferCore::EndBlockingWork(); // without its Begin: nothing
    EXPECT_EQ(m_Core->GetBlockingNesting(), 0);
}

TEST_F(CmdCore, a_background_command_inside_blocking_work_gets_no_nested_tick)
{
    CTestCmd* cmd = Make('t', m_Core->GetBackgroundBuffer());
    cmd->m_During = [] {
        // More than 10 ms pass, so the time limit alone would let the inner tick through. The tick
        // already running has to block it, or the command would start itself again without end.
        CFakeTime::s_Counter += 50;
        CMwCmdBufferCore::TickDuringBlockingWork(1);
    };
    m_Core->Enable();
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    EXPECT_EQ(m_Log, "t");
}

// No fixture here, since its SetUp would make a core.
TEST(CmdCoreAbsent, the_blocking_bracket_does_nothing_without_a_core)
{
    ASSERT_EQ(CMwCmdBufferCore::Get(), nullptr);
    CMwCmdBufferCore::BeginBlockingWork(1);
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    CMwCmdBufferCore::EndBlockingWork();
    DeleteCmdBufferCore();
}

TEST_F(CmdCore, deleting_the_core_runs_background_segment_0_once_and_no_other_buffer)
{
    CTestCmd* frame = Make('f', m_Core->GetFrameBuffer(1));
    CTestCmd* timed = Make('t', m_Core->GetTimedBuffer(8));
    CTestCmd* background = Make('b', m_Core->GetBackgroundBuffer());
    // The command picks a frame buffer from inside the shutdown pass; the choice must not leave it
    // pointing to a buffer that is gone.
    background->m_During = [&] { background->SelectBuffer(2); }; // frame buffers are gone by then
    m_Core->Enable();
    DeleteCmdBufferCore();
    EXPECT_EQ(m_Log, "b");
    EXPECT_EQ(CMwCmdBufferCore::Get(), nullptr);
    for (CTestCmd* cmd : {frame, timed, background})
    {
        EXPECT_EQ(cmd->GetBuffer(), nullptr);
        EXPECT_EQ(cmd->GetRefCount(), 1u);
    }
}

TEST_F(CmdCore, members_read_the_clocks_and_the_smoothing_settings)
{
    EXPECT_EQ(Read<u32>("IsEnabled"), 0u);
    EXPECT_EQ(Read<float>("PeriodEstimated"), 20.0f);
    EXPECT_EQ(Read<float>("PeriodSmoothing"), 0.6f);
    EXPECT_EQ(Read<float>("DeltaSmoothing"), 0.25f);
    EXPECT_EQ(Read<float>("DeltaSmoothed"), 0.0f);

    // Stored values, which nothing advances in this system.
    EXPECT_EQ(Read<u32>("GameTime"), 0u);
    *m_Core->GetGameClock().GetTimePtr() = 1234;
    *m_Core->GetTimer().GetTimePtr() = 77;
    EXPECT_EQ(Read<u32>("GameTime"), 1234u);
    EXPECT_EQ(Read<u32>("SimulationTime"), 1234u);
    EXPECT_EQ(Read<u32>("ComputerTime"), 77u);
    EXPECT_EQ(Read<u32>("HumanTime"), 77u);
    CMwScaledClock alternative;
    alternative.Init(&m_Core->GetTimer(), 1.0f);
    *alternative.GetTimePtr() = 99;
    m_Core->SetAlternativeGameClock(&alternative);
    // GameTime follows the alternative clock while one is set; SimulationTime stays on the core's
    // own game clock.
    EXPECT_EQ(Read<u32>("GameTime"), 99u);
    EXPECT_EQ(Read<u32>("SimulationTime"), 1234u);
    // The alternative is a local variable, so the core must let go of it before the test returns.
    m_Core->SetAlternativeGameClock(nullptr);

    EXPECT_EQ(Write("PeriodEstimated", 16.5f), 0u);
    EXPECT_EQ(Read<float>("PeriodEstimated"), 16.5f);
    EXPECT_EQ(Write("DeltaSmoothing", 0.5f), 0u);
    EXPECT_EQ(Write("IsEnabled", u32(1)), 2u); // read only: Enable opens a level
    EXPECT_EQ(Write("GameTime", u32(5)), 2u);
    EXPECT_FALSE(m_Core->IsEnabled());
}
