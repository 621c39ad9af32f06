// Blocks: running, suspending and resuming, the frame stack, variable lookup, the cast block and
// the block chunks.
#include "ScriptBuilder.h"

#include "objectmodel/MwMemberPath.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Reads a number out of a stored frame, not the live variable that Var gives. Values still being
// worked on in the top frame must therefore go through SaveFrame before they are compared here.
// The frame and the index k must both exist.
s32 FrameInt(const CMwCmdBlock& block, u32 frame, u32 k = 0)
{
    return block.GetFrame(frame).m_Values.m_Items[k]->m_Integer;
}

// Takes the flag by its path text through ParamGet instead of calling IsSuspended, so the tests
// can compare the two routes. The cursor is reset after parsing because ParamGet walks the path
// from its start.
u32 ReadIsSleeping(CMwCmdBlock* block)
{
    CMwMemberPath path;
    EXPECT_EQ(path.ParsePathText(kMwClassId_CMwCmdBlock, block, "IsSleeping"), 0u);
    path.ResetCursor();
    CMwCmdValueHolder held;
    EXPECT_EQ(block->ParamGet(&path, &held), 0u);
    return held.As<u32>();
}

} // namespace

// The frame variable x gives the pushed frame something to copy, although no instruction uses it.
// One push and one restore must balance, which leaves only frame 0.
TEST(ScriptFrames, an_empty_block_pushes_and_pops_a_frame_and_stays_at_position_0)
{
    TScriptRef<CTestScriptRoot> block(Block<CTestScriptRoot>({}, {}, {{"x", kMwVarInteger}}));
    BindRoot(block.Get());
    CMwCmdScript::RunChild(block.Get());
    EXPECT_EQ(block->m_Pushes, 1u);
    EXPECT_EQ(block->m_Restores, 1u);
    EXPECT_EQ(block->GetFrameCount(), 1u);
    EXPECT_EQ(block->GetPosition(), 0u);
    EXPECT_FALSE(block->IsSuspended());
}

// The third probe sleeps on its first run only. Positions count from 0, so the block stops at 2,
// and the second run starts with that same instruction: the tags are 1, 2, 3 and then 3, 4.
TEST(ScriptFrames, a_block_suspended_at_its_third_instruction_continues_there_without_pushing)
{
    TScriptRef<CTestScriptRoot> block(
        Block<CTestScriptRoot>({Probe(1), Probe(2), Probe(3, CTestScriptProbe::kSleepOnce), Probe(4)}));
    BindRoot(block.Get());
    CMwCmdScript::RunChild(block.Get());
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{1, 2, 3}));
    EXPECT_TRUE(block->IsSuspended());
    EXPECT_EQ(ReadIsSleeping(block.Get()), 1u);
    EXPECT_EQ(block->GetPosition(), 2u);
    // An assertion that ends the test, because the next line reads frame 1 and needs it to exist.
    ASSERT_EQ(block->GetFrameCount(), 2u);
    EXPECT_EQ(block->GetFrame(1).m_Position, 2u);

    CMwCmdScript::RunChild(block.Get()); // the suspended flag is still set: a resume
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{3, 4}));
    // Still one push after two runs: the resume went on in the frame that the first run had left
    // on the stack.
    EXPECT_EQ(block->m_Pushes, 1u);
    EXPECT_EQ(block->GetFrameCount(), 1u);
    EXPECT_EQ(block->GetPosition(), 0u);
    EXPECT_EQ(ReadIsSleeping(block.Get()), 0u);
}

// The write reports success with 0 and is then ignored, so a caller can't tell from the return
// code that the flag kept its value.
TEST(ScriptFrames, the_sleeping_flag_reads_through_member_access_and_writing_it_changes_nothing)
{
    TScriptRef<CMwCmdBlock> block(Block({}));
    // Set by hand, without a run, so that the flag is 1 and differs from the 0 written below.
    block->SetBlockFlag(CMwCmdBlock::kSuspended, true);
    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(kMwClassId_CMwCmdBlock, block.Get(), "IsSleeping"), 0u);
    path.ResetCursor();
    const u32 zero = 0;
    EXPECT_EQ(block->ParamSet(&path, &zero), 0u);
    EXPECT_TRUE(block->IsSuspended());
    EXPECT_EQ(ReadIsSleeping(block.Get()), 1u);
}

// Unlike IsSleeping, this member answers a write with code 2. The path is used twice, for the read
// and the write, so its cursor is reset before each.
TEST(ScriptFrames, the_instruction_list_reads_as_member_cmds_and_refuses_writes)
{
    CTestScriptProbe* second = Probe(2);
    TScriptRef<CMwCmdBlock> block(Block({Probe(1), second}));
    CMwMemberPath path;
    ASSERT_EQ(path.ParsePathText(kMwClassId_CMwCmdBlock, block.Get(), "Cmds[1]"), 0u);
    path.ResetCursor();
    CMwCmdValueHolder held;
    ASSERT_EQ(block->ParamGet(&path, &held), 0u);
    EXPECT_EQ(held.GetNod(), second);
    path.ResetCursor();
    EXPECT_EQ(block->ParamSet(&path, nullptr), 2u);
    EXPECT_EQ(block->m_Cmds[1], second);
}

// Follows one integer, one string and one vector through two pushes. Strings and vectors matter
// most here: if frames shared their storage, "two" would show up in frame 1 or frame 0.
TEST(ScriptFrames, pushed_frames_are_independent_copies_of_frame_0)
{
    TScriptRef<CMwCmdBlock> block(Block({}, {}, {{"x", kMwVarInteger}, {"s", kMwVarString}, {"v", kMwVarVec3}}));
    block->GetFrame(0).m_Values.m_Items[0]->m_Integer = 7;
    // Loads the live variables from frame 0, which was changed directly on the line before; x then
    // reads 7.
    block->ResetVariables();
    ASSERT_EQ(Var(block.Get(), "x").m_Integer, 7);

    block->PushFrame();
    Var(block.Get(), "x").m_Integer = 1;
    Var(block.Get(), "s").MakeString() = "one";
    Var(block.Get(), "v").MakeVec3() = Vec3(1, 2, 3);
    // The second push also stores the live values in frame 1 before it starts the new frame from
    // frame 0. That is why x reads 7 again here, while frame 1 is later found to hold 1, "one" and
    // the vector.
    block->PushFrame();
    EXPECT_EQ(Var(block.Get(), "x").m_Integer, 7);
    EXPECT_EQ(Var(block.Get(), "s").GetString(), nullptr);
    EXPECT_EQ(Var(block.Get(), "v").GetFloats(), nullptr);
    Var(block.Get(), "x").m_Integer = 2;
    Var(block.Get(), "s").MakeString() = "two";
    // Stores the live values in the top frame, since the checks below read the frames themselves.
    block->SaveFrame();

    ASSERT_EQ(block->GetFrameCount(), 3u);
    EXPECT_EQ(FrameInt(*block, 0), 7);
    EXPECT_EQ(block->GetFrame(0).m_Values.m_Items[1]->GetString(), nullptr);
    EXPECT_EQ(FrameInt(*block, 1), 1);
    EXPECT_STREQ(block->GetFrame(1).m_Values.m_Items[1]->GetString()->Text(), "one");
    EXPECT_EQ(block->GetFrame(1).m_Values.m_Items[2]->GetFloats()[2], 3.0f);
    EXPECT_EQ(FrameInt(*block, 2), 2);
    EXPECT_STREQ(block->GetFrame(2).m_Values.m_Items[1]->GetString()->Text(), "two");
    EXPECT_EQ(block->GetFrame(2).m_Values.m_Items[2]->GetFloats(), nullptr);
}

// The first argument is a frame index and the second says whether to discard that frame. Each
// frame gets its own x (0, 1, 2), so the values show which frame ended up where.
TEST(ScriptFrames, restoring_a_frame_moves_it_to_the_top_or_discards_it_and_loads_the_top)
{
    TScriptRef<CMwCmdBlock> block(Block({}, {}, {{"x", kMwVarInteger}}));
    block->PushFrame();
    Var(block.Get(), "x").m_Integer = 1;
    block->PushFrame();
    Var(block.Get(), "x").m_Integer = 2;
    block->SaveFrame();

    // Frame 1 goes to the top and the frame above it slides down, so the stored values of x change
    // from 0, 1, 2 to 0, 2, 1.
    EXPECT_TRUE(block->RestoreFrame(1, false));
    ASSERT_EQ(block->GetFrameCount(), 3u);
    EXPECT_EQ(FrameInt(*block, 1), 2);    // order 0, 2, 1
    EXPECT_EQ(FrameInt(*block, 2), 1);
    EXPECT_EQ(Var(block.Get(), "x").m_Integer, 1); // frame 1's values loaded

    // A live value that no frame has stored yet. If a refused call reloaded the variables, the 5
    // would be lost.
    Var(block.Get(), "x").m_Integer = 5;
    // Frame 0 can be neither moved nor discarded, 3 is the first index past the end of three
    // frames, and 99 lies far beyond it.
    for (u32 refused : {0u, 3u, 99u})
        for (bool discard : {false, true})
        {
            EXPECT_FALSE(block->RestoreFrame(refused, discard));
            EXPECT_EQ(block->GetFrameCount(), 3u);
            EXPECT_EQ(Var(block.Get(), "x").m_Integer, 5);
        }

    // Discards the top frame together with the live 5. The new top is index 1, which has held 2
    // since the first restore, so x becomes 2; the pop after it brings back the 0 of frame 0.
    EXPECT_TRUE(block->RestoreFrame(2, true));
    EXPECT_EQ(block->GetFrameCount(), 2u);
    EXPECT_EQ(Var(block.Get(), "x").m_Integer, 2);
    block->PopFrame();
    EXPECT_EQ(block->GetFrameCount(), 1u);
    EXPECT_EQ(Var(block.Get(), "x").m_Integer, 0);
    block->PopFrame();                    // frame 0 stays
    EXPECT_EQ(block->GetFrameCount(), 1u);
}

// The second list given to Block holds the declared variables and the third the frame variables.
// Each probe notes the value its variable had when the probe ran, so two runs of two probes give
// four entries: d, f, d, f.
TEST(ScriptFrames, declared_variables_persist_across_entries_and_frame_variables_start_afresh)
{
    TScriptRef<CMwCmdBlock> block(
        Block({Probe(1, CTestScriptProbe::kNothing, "d"), Probe(2, CTestScriptProbe::kNothing, "f")},
              {{"d", kMwVarInteger}}, {{"f", kMwVarInteger}}));
    BindRoot(block.Get());
    CMwCmdScript::RunChild(block.Get());
    CMwCmdScript::RunChild(block.Get());
    // Copied before the shared list is emptied, because ProbeRuns hands out the list itself.
    const std::vector<CProbeRun> runs = ProbeRuns();
    ProbeRuns().clear();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].m_Seen, 0);         // d, first entry
    EXPECT_EQ(runs[1].m_Seen, 0);         // f
    EXPECT_EQ(runs[2].m_Seen, 1);         // d keeps what the first entry wrote
    EXPECT_EQ(runs[3].m_Seen, 0);         // f is a fresh copy of frame 0

    BindRoot(block.Get());                // binding again resets the declared variables
    EXPECT_EQ(Var(block.Get(), "d").m_Integer, 0);
}

// A probe two levels down goes to sleep, which must mark both blocks and keep both frames.
// ResumeFrame then walks from the root to the innermost block and prepares them, and the next
// RunChild carries on from there.
TEST(ScriptFrames, suspension_goes_up_to_the_root_and_the_resume_walk_comes_back_down)
{
    CMwCmdBlock* inner = Block({Probe(2), Probe(3, CTestScriptProbe::kSleep)});
    CTestScriptProbe* loop = Probe(99);
    // The probe stands in for a loop: it is never run as an instruction and only counts the breaks
    // it receives.
    inner->SetOwningLoop(loop);
    // Keeps the probe alive during the test, as it is in no instruction list that could own it.
    TScriptRef<CTestScriptProbe> holdLoop(loop);
    TScriptRef<CTestScriptRoot> root(Block<CTestScriptRoot>({Probe(1), inner, Probe(4)}));
    BindRoot(root.Get());

    CMwCmdScript::RunChild(root.Get());
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{1, 2, 3}));
    EXPECT_TRUE(root->IsSuspended());
    EXPECT_TRUE(inner->IsSuspended());
    EXPECT_EQ(loop->m_Breaks, 1u);        // the owning loop left its turn
    EXPECT_EQ(root->GetPosition(), 1u);
    EXPECT_EQ(inner->GetPosition(), 1u);
    EXPECT_EQ(root->GetFrameCount(), 2u);
    EXPECT_EQ(inner->GetFrameCount(), 2u);

    // Both flags are cleared first, so that finding them set after ResumeFrame proves that the
    // call set them.
    root->SetBlockFlag(CMwCmdBlock::kSuspended, false);
    inner->SetBlockFlag(CMwCmdBlock::kSuspended, false);
    root->ResumeFrame(5);                 // no such invocation: nothing is touched
    EXPECT_FALSE(root->IsSuspended());

    root->ResumeFrame(0);
    EXPECT_TRUE(root->IsSuspended());
    EXPECT_TRUE(inner->IsSuspended());
    // The inner block has two instructions, so position 2 is its end. The next run finds nothing
    // left there and goes on with probe 4 in the root. Without ResumeFrame, a resumed block
    // repeats the instruction that slept, as in the test with kSleepOnce.
    EXPECT_EQ(inner->GetPosition(), 2u);  // moved past the instruction that slept
    CMwCmdScript::RunChild(root.Get());
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{4}));
    EXPECT_EQ(root->m_Pushes, 1u);
    EXPECT_EQ(root->GetFrameCount(), 1u);
    EXPECT_EQ(inner->GetFrameCount(), 1u);
    EXPECT_FALSE(root->IsSuspended());

    holdLoop.Reset();                     // the loop's link is not a reference
    EXPECT_EQ(inner->GetOwningLoop(), nullptr);
}

// Probe 2 returns from the inner block, so neither probe 3 beside it nor probe 4 in the root may
// run.
TEST(ScriptFrames, return_stops_every_block_up_the_chain_and_they_pop_their_frames)
{
    CMwCmdBlock* inner = Block({Probe(2, CTestScriptProbe::kReturn), Probe(3)});
    TScriptRef<CMwCmdBlock> root(Block({Probe(1), inner, Probe(4)}));
    BindRoot(root.Get());
    CMwCmdScript::RunChild(root.Get());
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{1, 2}));
    EXPECT_EQ(root->GetFrameCount(), 1u);
    EXPECT_EQ(inner->GetFrameCount(), 1u);
    EXPECT_EQ(root->GetBlockFlags() & CMwCmdBlock::kStop, 0u); // cleared by the pop
    // The second run gives the same tags from the start, so neither the stop flag nor the old
    // position is carried over.
    CMwCmdScript::RunChild(root.Get());
    EXPECT_EQ(ProbeTags(), (std::vector<u32>{1, 2}));
}

// The name "a" exists in both blocks, "ab" only in the outer one and "b" only in the inner one.
// Lookups compare the address of the variable found, which tells the two "a" apart.
TEST(ScriptFrames, lookups_go_from_the_block_up_its_parents_comparing_whole_names)
{
    CTestScriptProbe* probe = Probe(1);
    CMwCmdBlock* inner = Block({probe}, {{"b", kMwVarInteger}}, {{"a", kMwVarFloat}});
    TScriptRef<CMwCmdBlock> outer(Block({inner}, {{"a", kMwVarInteger}, {"ab", kMwVarBool}}));
    BindRoot(outer.Get());

    EXPECT_EQ(CMwCmdBlock::LookupScriptVariable(inner, "a"), &Var(inner, "a")); // the inner one shadows
    // The search may start at a plain instruction; it climbs from the probe through the inner
    // block to the outer one.
    EXPECT_EQ(CMwCmdBlock::LookupScriptVariable(probe, "ab"), &Var(outer.Get(), "ab"));
    EXPECT_EQ(CMwCmdBlock::LookupScriptVariable(outer.Get(), "b"), nullptr); // not downwards
    // "abc" begins with the existing names "a" and "ab", so a comparison that stopped at the
    // shorter name would wrongly find one.
    EXPECT_EQ(CMwCmdBlock::LookupScriptVariable(inner, "abc"), nullptr);
    EXPECT_EQ(CMwCmdBlock::LookupScriptVariable(inner, ""), nullptr);

    // FindVariable fills the query with the type and the current value of the variable and returns
    // 1, or returns 0 if no block up the chain has the name.
    Var(outer.Get(), "ab").m_Word = 1;
    CBlockVariable query;
    query.m_Name = "ab";
    EXPECT_EQ(inner->FindVariable(query), 1u);
    EXPECT_EQ(query.m_Type, kMwVarBool);
    EXPECT_EQ(query.m_Word, 1u);
    query.m_Name = "zz";
    EXPECT_EQ(inner->FindVariable(query), 0u);
}

// Narrowing shows in m_Extra, the class reported for a variable: it becomes the cast class only if
// the name matches and the cast block itself holds the variable.
TEST(ScriptFrames, a_cast_block_narrows_its_own_variable_of_the_cast_name_only)
{
    TScriptRef<CTestScriptTarget> target(new CTestScriptTarget);
    CMwCmdBlockCast* cast = CastBlock("obj", kTestClassId_ScriptTarget, {}, {{"obj", kMwVarClass, 0, kMwClassId_CMwNod},
                                                                       {"other", kMwVarClass, 0, kMwClassId_CMwNod}});
    // Has the cast name "outer" but no variable of its own, so the lookup has to climb to the
    // parent block.
    CMwCmdBlockCast* bare = CastBlock("outer", kTestClassId_ScriptTarget, {});
    TScriptRef<CMwCmdBlock> outer(Block({cast, bare}, {{"outer", kMwVarClass, 0, kMwClassId_CMwNod}}));
    BindRoot(outer.Get());
    Var(cast, "obj").SetNod(target.Get());

    CBlockVariable query;
    query.m_Name = "obj";
    ASSERT_EQ(cast->FindVariable(query), 1u);
    EXPECT_EQ(query.m_Extra, kTestClassId_ScriptTarget);
    EXPECT_EQ(query.GetNod(), target.Get());
    query.m_Name = "other";
    ASSERT_EQ(cast->FindVariable(query), 1u);
    EXPECT_EQ(query.m_Extra, kMwClassId_CMwNod);
    query.m_Name = "outer";               // found further up: not narrowed
    ASSERT_EQ(bare->FindVariable(query), 1u);
    EXPECT_EQ(query.m_Extra, kMwClassId_CMwNod);

    // The cast name and class must survive writing and reading, along with the block's own two
    // variables.
    TScriptRef<CMwCmdBlockCast> back = ReadScript<CMwCmdBlockCast>(WriteScript(cast));
    ASSERT_NE(back.Get(), nullptr);
    EXPECT_STREQ(back->m_VariableName.Text(), "obj");
    EXPECT_EQ(back->m_ClassId, kTestClassId_ScriptTarget);
    EXPECT_EQ(back->GetActiveCount(), 2u);
}

/*
================
Block chunks
================
*/

TEST(ScriptFrames, a_block_body_holds_instructions_and_both_variable_lists_in_the_inline_form)
{
    // Numbers are stored low byte first, so the class id 0x30101000 appears as 00101030. After its
    // name, x takes two words and o takes three, the last being that class id.
    TScriptRef<CMwCmdBlock> block(Block({}, {{"x", kMwVarInteger}}, {{"o", kMwVarClass, 1, 0x30101000}}));
    EXPECT_EQ(WriteScript(block.Get()), Bin("04000301 00000000"
                                                  "01000000 01000000 78 00000000 01000000"
                                                  "01000000 01000000 6F 01000000 04000000 00101030"
                                                  "01DECAFA"));
}

// Covers both the binary and the text form. The null instruction between two real ones must keep
// its slot, or the instructions after it would move down by one, and the run must pass over it.
TEST(ScriptFrames, a_block_read_back_runs_like_the_one_written_and_writes_the_same_bytes)
{
    for (bool text : {false, true})
    {
        TScriptRef<CMwCmdBlock> block(
            Block({Probe(1, CTestScriptProbe::kNothing, "x"), nullptr, Block({Probe(2)}, {}, {{"s", kMwVarString}})},
                  {{"x", kMwVarInteger}, {"obj", kMwVarClass, 0, 0x30101000}},
                  {{"e", kMwVarEnum, 1, kTestMemberId_Mode}}));
        const std::string bytes = WriteScript(block.Get(), true, text);
        TScriptRef<CMwCmdBlock> back = ReadScript<CMwCmdBlock>(bytes, true, text);
        ASSERT_NE(back.Get(), nullptr);
        EXPECT_EQ(WriteScript(back.Get(), true, text), bytes);
        ASSERT_EQ(back->m_Cmds.m_Count, 3u);
        EXPECT_EQ(back->m_Cmds[1], nullptr);
        EXPECT_EQ(back->m_Cmds[0]->GetRefCount(), 1u); // the block's reference; the archive's is gone
        // Counts x, obj and e from both lists of this block; s belongs to the nested block and
        // isn't included.
        EXPECT_EQ(back->GetActiveCount(), 3u);
        EXPECT_EQ(Var(back.Get(), "obj").m_Extra, 0x30101000u);
        EXPECT_EQ(Var(back.Get(), "e").m_Extra, kTestMemberId_Mode);
        EXPECT_EQ(Var(back.Get(), "e").m_Persistent, 1u);

        BindRoot(back.Get());
        CMwCmdScript::RunChild(back.Get());
        EXPECT_EQ(ProbeTags(), (std::vector<u32>{1, 2}));
        EXPECT_EQ(Var(back.Get(), "x").m_Integer, 1);
    }
}

// With the mode flag off, the writer still puts out the chunk id but no body after it. A reader
// with the flag off accepts a full body chunk and gives back an empty block, not a failure.
TEST(ScriptFrames, without_the_mode_flag_the_body_chunk_is_empty_while_the_older_body_chunk_is_read_in_every_mode)
{
    TScriptRef<CMwCmdBlock> block(Block({Probe(7)}, {{"x", kMwVarInteger}}));
    EXPECT_EQ(WriteScript(block.Get(), false), Bin("04000301 01DECAFA"));
    TScriptRef<CMwCmdBlock> empty = ReadScript<CMwCmdBlock>(WriteScript(block.Get(), true), false);
    ASSERT_NE(empty.Get(), nullptr);      // the body is not read without the flag
    EXPECT_EQ(empty->m_Cmds.m_Count, 0u);

    // The older chunk is made from a current one by changing only the first byte of its id, so
    // this test relies on both chunks having the same body layout for this block.
    std::string older = WriteScript(block.Get(), true);
    older[0] = 0x03;                      // chunk 0x01030003
    for (bool mode : {false, true})
    {
        TScriptRef<CMwCmdBlock> back = ReadScript<CMwCmdBlock>(older, mode);
        ASSERT_NE(back.Get(), nullptr);
        EXPECT_EQ(back->m_Cmds.m_Count, 1u);
        EXPECT_EQ(back->GetActiveCount(), 1u);
        EXPECT_EQ(WriteScript(back.Get(), true), WriteScript(block.Get(), true)); // written in the current form
    }
    // The empty older chunks are known.
    TScriptRef<CMwCmdBlock> old = ReadScript<CMwCmdBlock>(Bin("00000301 01000301 02000301 01DECAFA"));
    EXPECT_NE(old.Get(), nullptr);
}

// Each stream announces more than it delivers or puts the wrong class in the instruction list. In
// the third, 10000000 is 16 with the low byte first, yet the stream ends after one more word.
TEST(ScriptFrames, hostile_block_chunks_fail_the_load_without_allocating_their_counts)
{
    CScriptLog log;
    const char* hostile[] = {
        "04000301 FFFFFFFF",                                  // instructions beyond the stream
        "04000301 00000000 FFFFFF7F",                         // declared variables
        "04000301 00000000 00000000 10000000 01000000",       // frame values, then the stream ends
        "04000301 01000000 01000000 00000801",                // a variable where an instruction belongs
    };
    for (const char* bytes : hostile)
    {
        // A failed load gives null, not a partly filled block. The bytes are added to the message
        // to show which stream failed.
        EXPECT_EQ(ReadScript<CMwCmdBlock>(Bin(bytes)).Get(), nullptr) << bytes;
        EXPECT_NE(log.Take().find("Archive not loaded"), std::string::npos) << bytes;
    }
}
