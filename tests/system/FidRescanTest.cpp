// Rescan and refresh against a real folder: the sorted merge with the disk, what survives a
// vanished file or folder, the folders' size bookkeeping, and the incremental walk in buffer 13.
#include "FidTestSupport.h"

#include "objectmodel/MwCmdBuffer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fid_test;

namespace
{

std::vector<std::u16string> Names(std::initializer_list<const char16_t*> names)
{
    return std::vector<std::u16string>(names.begin(), names.end());
}

} // namespace

TEST_F(FidTree, rescan_orders_leaves_and_folders_by_name_without_regard_to_case)
{
    for (const char* name : {"b.txt", "A.txt", "c.txt", "_x.txt"})
        MakeFile(name);
    for (const char* name : {"beta", "Alpha", "gamma"})
        std::filesystem::create_directories(Native(name));
    m_Root->Rescan(false);
    EXPECT_EQ(LeafNames(m_Root), Names({u"_x.txt", u"A.txt", u"b.txt", u"c.txt"}));
    EXPECT_EQ(TreeNames(m_Root), Names({u"Alpha", u"beta", u"gamma"}));
    EXPECT_EQ(m_Root->GetLeaf(1)->GetKind(), 1u);
    EXPECT_EQ(m_Root->GetLeaf(1)->GetFlags(), 0xA1Fu); // disk information not read by Rescan

    // Known fids keep their identity; a name that differs only by case counts once.
    CSystemFid* a = m_Root->GetLeaf(1);
    MakeFile("a.txt");
    MakeFile("B.TXT");
    m_Root->Rescan(false);
    EXPECT_EQ(LeafNames(m_Root), Names({u"_x.txt", u"A.txt", u"b.txt", u"c.txt"}));
    EXPECT_EQ(m_Root->GetLeaf(1), a);
}

TEST_F(FidTree, rescan_drops_what_vanished_unless_held_by_a_container_or_in_use)
{
    for (const char* name : {"keep.txt", "gone.txt", "packed.txt", "sub/in.txt", "used/in.txt", "deep/er/in.txt"})
        MakeFile(name);
    m_Root->Rescan(true);
    EXPECT_EQ(TreeNames(m_Root), Names({u"deep", u"sub", u"used"}));
    EXPECT_EQ(TreeNames(m_Root->GetTree(0)), Names({u"er"}));
    EXPECT_EQ(LeafNames(m_Root->GetTree(0)->GetTree(0)), Names({u"in.txt"}));

    CSystemFid* keep = m_Root->FindFid(u"keep.txt", false);
    Held<CMwNod> pack(new CMwNod);
    m_Root->FindFid(u"packed.txt", false)->SetContainer(pack.get());
    m_Root->FindFid(u"used\\in.txt", false)->SetContainer(pack.get());
    Held<CSystemFid> gone(m_Root->FindFid(u"gone.txt", false));

    for (const char* name : {"gone.txt", "packed.txt"})
        std::filesystem::remove(Native(name));
    for (const char* name : {"sub", "used", "deep"})
        std::filesystem::remove_all(Native(name));
    MakeFile("new.txt");
    m_Root->Rescan(true);
    EXPECT_EQ(LeafNames(m_Root), Names({u"keep.txt", u"new.txt", u"packed.txt"}));
    EXPECT_EQ(TreeNames(m_Root), Names({u"used"}));
    EXPECT_EQ(LeafNames(m_Root->GetTree(0)), Names({u"in.txt"}));
    EXPECT_EQ(m_Root->FindFid(u"keep.txt", false), keep);
    EXPECT_EQ(gone->GetFolder(), nullptr); // still held here, out of the tree
    EXPECT_FALSE(gone->IsListed());

    // The folder itself gone: what a container holds and what is in use stays, the rest goes.
    std::filesystem::remove_all(Native(""));
    m_Root->Rescan(true);
    EXPECT_EQ(LeafNames(m_Root), Names({u"packed.txt"}));
    EXPECT_EQ(TreeNames(m_Root), Names({u"used"}));
    m_Root->ClearTree();
    EXPECT_EQ(pack->GetRefCount(), 1u);
}

TEST_F(FidTree, rescan_without_recursion_stays_in_its_folder)
{
    MakeFile("a/b/c.txt");
    m_Root->Rescan(false);
    ASSERT_EQ(TreeNames(m_Root), Names({u"a"}));
    EXPECT_EQ(m_Root->GetTree(0)->GetTreeCount(), 0u);
    m_Root->Rescan(true);
    EXPECT_EQ(LeafNames(m_Root->GetTree(0)->GetTree(0)), Names({u"c.txt"}));

    // A node with no folder on disk (no full path) has nothing to scan.
    Held<CSystemFids> memory(new CSystemFids);
    memory->Rescan(true);
    EXPECT_EQ(memory->GetLeafCount() + memory->GetTreeCount(), 0u);
}

TEST_F(FidTree, refresh_reads_disk_information_and_totals_folder_sizes)
{
    MakeFile("one.bin", 1000);
    MakeFile("two.bin", 2000);
    MakeFile("Locked/three.bin", 3000);
    chmod(Native("Locked/three.bin").c_str(), 0444);

    // Without the bookkeeping, folders compute nothing and read no file.
    m_Root->Refresh(true);
    CSystemFidsFolder* root = static_cast<CSystemFidsFolder*>(m_Root);
    EXPECT_EQ(root->GetTotalSize(), 0u);
    EXPECT_EQ(m_Root->GetLeaf(0)->GetFlags(), 0xA1Fu);

    CSystemFids::SetSizeBookkeeping(true);
    m_Root->Refresh(true);
    CSystemFidsFolder* locked = static_cast<CSystemFidsFolder*>(m_Root->FindSubFolder(u"Locked", false));
    EXPECT_EQ(root->GetTotalSize(), 6000u);
    EXPECT_EQ(locked->GetTotalSize(), 3000u);
    EXPECT_EQ(ReadU32(root, "ByteSize"), 5u);
    EXPECT_EQ(ReadU32(root, "ByteSizeEd"), 5u);
    EXPECT_TRUE(locked->IsAllReadOnly());
    EXPECT_FALSE(root->IsAllReadOnly());
    EXPECT_EQ(m_Root->FindFid(u"Locked\\three.bin", false)->GetFlags(), 0xA19u);
    EXPECT_EQ(m_Root->FindFid(u"one.bin", false)->GetFlags(), 0x219u);

    // Has-objects follows an object held by a fid (or its variant) below; the display state adds
    // it, and drops 256 while the folder is not in use.
    u32 state = 0, second = 7;
    locked->GetDisplayState(state, second);
    EXPECT_EQ(state, 20u);
    EXPECT_EQ(second, 0u);
    CMwNod object;
    Held<CSystemFidFile> variant(new CSystemFidFile);
    m_Root->FindFid(u"Locked\\three.bin", false)->AddVariant(variant.get());
    variant->BindNod(&object);
    Held<CMwNod> pack(new CMwNod);
    m_Root->FindFid(u"Locked\\three.bin", false)->SetContainer(pack.get());
    m_Root->UpdateInfo(true, true);
    EXPECT_TRUE(locked->HasObjects());
    EXPECT_TRUE(root->HasObjects());
    locked->GetDisplayState(state, second);
    EXPECT_EQ(state, 277u);

    // Sizes follow the disk once a fid is marked stale; others are not read again.
    MakeFile("one.bin", 5000);
    m_Root->UpdateInfo(false, true);
    EXPECT_EQ(root->GetTotalSize(), 6000u);
    m_Root->FindFid(u"one.bin", false)->MarkInfoStale();
    m_Root->UpdateInfo(false, false);
    EXPECT_EQ(root->GetTotalSize(), 10000u);
    m_Root->FindFid(u"Locked\\three.bin", false)->SetContainer(nullptr);
    variant->UnbindNod();
}

namespace
{

// A leaf that notes the order of its walk steps.
class CWalkedFid : public CSystemFid
{
public:
    CWalkedFid(std::vector<std::string>* steps, std::string name) : m_Steps(steps), m_Name(std::move(name)) {}
    void WalkStep() override { m_Steps->push_back(m_Name); }

private:
    std::vector<std::string>* m_Steps;
    std::string m_Name;
};

class FidWalk : public FidTree
{
protected:
    void SetUp() override
    {
        FidTree::SetUp();
        CreateCmdBufferCore();
        CMwCmdBufferCore::Get()->SetupBuffers();
    }
    void TearDown() override
    {
        DeleteCmdBufferCore();
        FidTree::TearDown();
    }
    static CMwCmdBuffer* Buffer() { return CMwCmdBufferCore::Get()->GetFrameBuffer(kMwCmdBufferScript); }
    static void RunPasses(u32 n)
    {
        for (u32 i = 0; i < n; ++i)
            Buffer()->RunSegment(0);
    }
};

} // namespace

TEST_F(FidWalk, the_walk_steps_one_leaf_per_run_then_walks_each_sub_folder_in_turn)
{
    std::vector<std::string> steps;
    u32 added = 0;
    CSystemFidsFolder* a = static_cast<CSystemFidsFolder*>(m_Root->FindOrAddFolderPath(u"a", added, false));
    CSystemFidsFolder* b = static_cast<CSystemFidsFolder*>(m_Root->FindOrAddFolderPath(u"b", added, false));
    for (const char* name : {"r1", "r2"})
        m_Root->AddLeaf(new CWalkedFid(&steps, name));
    a->AddLeaf(new CWalkedFid(&steps, "a1"));
    b->AddLeaf(new CWalkedFid(&steps, "b1"));
    b->AddLeaf(new CWalkedFid(&steps, "b2"));

    CSystemFidsFolder* root = static_cast<CSystemFidsFolder*>(m_Root);
    root->StartIncrementalWalk();
    root->StartIncrementalWalk(); // one walk at a time
    EXPECT_EQ(Buffer()->GetCmdCount(), 1u);
    RunPasses(2);
    EXPECT_EQ(steps, (std::vector<std::string>{"r1", "r2"}));
    RunPasses(1); // starts a's walk, which runs from the next pass on
    EXPECT_TRUE(a->IsWalking());
    EXPECT_FALSE(b->IsWalking());
    RunPasses(20);
    EXPECT_EQ(steps, (std::vector<std::string>{"r1", "r2", "a1", "b1", "b2"}));
    EXPECT_FALSE(root->IsWalking());
    EXPECT_FALSE(a->IsWalking());
    EXPECT_FALSE(b->IsWalking());
    RunPasses(1);
    EXPECT_EQ(Buffer()->GetCmdCount(), 0u); // every walk uninstalled itself
}

TEST_F(FidWalk, a_folder_that_dies_during_a_walk_takes_its_command_with_it)
{
    u32 added = 0;
    CSystemFidsFolder* a = static_cast<CSystemFidsFolder*>(m_Root->FindOrAddFolderPath(u"a", added, false));
    m_Root->FindOrAddFolderPath(u"a\\x", added, false);
    m_Root->FindOrAddFolderPath(u"b", added, false);
    CSystemFidsFolder* root = static_cast<CSystemFidsFolder*>(m_Root);
    root->StartIncrementalWalk();
    RunPasses(2); // a walks and starts its own sub-folder's walk
    ASSERT_TRUE(a->IsWalking());
    EXPECT_TRUE(m_Root->RemoveTree(a)); // a and x die while their walks wait
    RunPasses(10);
    EXPECT_FALSE(root->IsWalking());
    RunPasses(1);
    EXPECT_EQ(Buffer()->GetCmdCount(), 0u);
}
