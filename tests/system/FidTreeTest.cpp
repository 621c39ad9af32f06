// The tree's lookups against a real game folder, placement, collection, and the links that
// must not dangle whichever of nodes and fids dies first.
#include "FidTestSupport.h"

#include "system/SystemFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace fid_test;

// Runs lookups and placements on a tree rooted in a scratch GameData folder and compares the nodes
// that result with what lies on disk. FindFid and FindSubFolder with add consult the disk, whereas
// FindOrAddFid, FindOrAddFolderPath and PlaceFid build nodes without it. Paths start at the node
// asked, except that PlaceFid on the drive follows the fid's own full file name. The last test
// covers ownership: a parent's list holds one reference to a child, and whichever of the two dies
// first has to unlink itself from the other.
TEST_F(FidTree, the_root_folder_is_gamedata_of_the_working_folder)
{
    EXPECT_EQ(FullPath(m_Root), RootPath());
    EXPECT_EQ(NameOf(m_Root), u"GameData");
    EXPECT_TRUE(m_Root->IsDiskFolder());
    EXPECT_EQ(m_Root->GetTopNode(), m_Factory->GetLocalDrive());
    EXPECT_EQ(FullPath(m_Factory->GetLocalDrive()), u"\\"); // a Linux path has no drive
    EXPECT_EQ(FullPath(m_Factory->GetResourceFolder()), m_Scratch.m_Engine + u"Resource\\");
    EXPECT_NE(m_Factory->GetResourceDrive(), m_Factory->GetLocalDrive());
    EXPECT_EQ(m_Factory->GetRootFolder(), m_Root); // made once

    u32 added = 0;
    CSystemFids* replays = m_Root->FindOrAddFolderPath(u"Tracks\\Replays", added, false);
    // Starting from other text shows that GetPathFrom replaces the string rather than appending to
    // it.
    CClassicStringInt path(u"stale");
    EXPECT_TRUE(replays->GetPathFrom(path, m_Root));
    EXPECT_EQ(W(path), u"Tracks\\Replays\\");
    EXPECT_TRUE(replays->GetPathFrom(path, m_Factory->GetLocalDrive()));
    // The drive's own path is the single leading backslash, so the path from the drive is the full
    // path less its first character.
    EXPECT_EQ(W(path), RootPath().substr(1) + u"Tracks\\Replays\\");
    EXPECT_FALSE(m_Root->GetPathFrom(path, replays)); // not an ancestor
    EXPECT_TRUE(replays->IsInside(m_Root));
    EXPECT_FALSE(m_Root->IsInside(replays));
}

TEST_F(FidTree, find_fid_with_add_adds_what_exists_on_disk_and_nothing_when_the_file_is_missing)
{
    std::filesystem::create_directories(Native("Translations/fr"));
    // FindFid is all or nothing: Translations and fr are on disk, yet with the file missing
    // neither may stay behind as a node.
    EXPECT_EQ(m_Root->FindFid(u"Translations\\fr\\fr.mo", true), nullptr);
    EXPECT_EQ(m_Root->GetTreeCount(), 0u); // the folders exist, but nothing was added

    MakeFile("Translations/fr/fr.mo", 1536);
    CSystemFid* fid = m_Root->FindFid(u"Translations\\fr\\fr.mo", true);
    ASSERT_TRUE(fid);
    EXPECT_EQ(TreeNames(m_Root), std::vector<std::u16string>{u"Translations"});
    EXPECT_EQ(FullName(fid), RootPath() + u"Translations\\fr\\fr.mo");
    // A fid added without the disk has 0xA1F, as the FindOrAddFid test expects. Reading the disk
    // takes 0x806 off that, which leaves 0x219.
    EXPECT_EQ(fid->GetFlags(), 0x200u | 0x19u); // disk read: writable, stale bits cleared
    // 1536 bytes are one and a half times 1024, so the 1 expected here tells rounding down from
    // rounding up, which would give 2.
    EXPECT_EQ(ReadU32(fid, "ByteSize"), 1u);
    EXPECT_EQ(ReadU32(fid, "ByteSizeEd"), 1u);
    EXPECT_TRUE(fid->IsWritable());

    // Found again, case and doubled separators ignored, with or without add.
    EXPECT_EQ(m_Root->FindFid(u"TRANSLATIONS\\FR\\FR.MO", false), fid);
    EXPECT_EQ(m_Root->FindFid(u"Translations\\\\fr\\fr.mo", true), fid);
    EXPECT_EQ(m_Root->FindSubFolder(u"translations\\FR\\", false), fid->GetFolder());
    EXPECT_EQ(m_Root->FindFid(u"Translations\\fr\\de.mo", false), nullptr);
    EXPECT_EQ(m_Root->FindFid(u"Translations\\fr\\", true), nullptr); // no file name

    // Only the file's mode changes, with no lookup in between, so IsWritable has to notice it at
    // the time of the call and not answer from the earlier disk read.
    chmod(Native("Translations/fr/fr.mo").c_str(), 0444);
    EXPECT_FALSE(fid->IsWritable());
}

TEST_F(FidTree, find_sub_folder_with_add_adds_only_folders_that_exist_on_disk)
{
    std::filesystem::create_directories(Native("Tracks"));
    // A failed FindSubFolder keeps the existing folders it passed, unlike FindFid: the result is
    // null because Replays is missing, but Tracks stays as a node.
    EXPECT_EQ(m_Root->FindSubFolder(u"Tracks\\Replays", true), nullptr);
    EXPECT_EQ(TreeNames(m_Root), std::vector<std::u16string>{u"Tracks"}); // the one that exists

    std::filesystem::create_directories(Native("Tracks/Replays"));
    CSystemFids* replays = m_Root->FindSubFolder(u"Tracks\\Replays\\", true);
    ASSERT_TRUE(replays);
    EXPECT_EQ(FullPath(replays), RootPath() + u"Tracks\\Replays\\");
    // An empty path means the folder itself, while FindOrAddSubFolder refuses an empty name
    // because it would have to name a new node.
    EXPECT_EQ(m_Root->FindSubFolder(u"", false), m_Root);
    EXPECT_EQ(m_Root->FindSubFolder(u"tracks\\replays", false), replays);
}

// Names from files, scripts and settings must not lead a lookup out of the tree, even where the
// disk would answer (every folder has a "..").
TEST_F(FidTree, lookups_refuse_components_that_would_leave_the_tree)
{
    // The file really exists beside GameData, so a null result for the paths that climb to it
    // cannot come from a missing file.
    sys_test::WriteText(m_Scratch.N("outside.txt"), "secret");
    std::filesystem::create_directories(Native("Translations"));
    MakeFile("Translations/fr.mo");
    // The set covers climbing at once, climbing after a valid folder, a single dot that would stay
    // inside, forward slashes, a leading separator and a bare "..". A doubled separator between
    // names is still accepted elsewhere; a leading one is not.
    const char16_t* const paths[] = {
        u"..\\outside.txt", u"Translations\\..\\..\\outside.txt", u".\\Translations\\fr.mo",
        u"Translations/../../outside.txt", u"\\outside.txt", u"..",
    };
    for (const char16_t* path : paths)
    {
        EXPECT_EQ(m_Root->FindFid(path, true), nullptr) << sys_test::S(I(path).GetNarrow());
        EXPECT_EQ(m_Root->FindSubFolder(path, true), nullptr);
        // Starting at 7 proves that a refused call writes the count back to 0 instead of leaving
        // it untouched.
        u32 added = 7;
        EXPECT_EQ(m_Root->FindOrAddFid(path, added, false), nullptr);
        EXPECT_EQ(added, 0u);
        EXPECT_EQ(m_Root->FindOrAddFolderPath(path, added, false), nullptr);
    }
    u32 added = 0;
    for (const char16_t* name : {u"..", u".", u"", u"a/b"})
        EXPECT_EQ(m_Root->FindOrAddSubFolder(name, added, false), nullptr);
    EXPECT_EQ(added, 0u);
    // Translations exists on disk and begins two of the refused paths, so a check made one
    // component at a time would have left it here as a node. The whole path has to be judged
    // before anything is added.
    EXPECT_EQ(m_Root->GetTreeCount(), 0u);
    EXPECT_EQ(m_Root->GetLeafCount(), 0u);
    EXPECT_EQ(m_Root->GetParent()->GetTreeCount(), 1u); // nothing beside GameData either
}

TEST_F(FidTree, find_or_add_fid_counts_what_it_adds_and_logs_a_path_without_a_file_name)
{
    u32 added = 0;
    CSystemFid* fid = m_Root->FindOrAddFid(u"Media\\Text\\vsh\\Sprites.vsh.txt", added, false);
    ASSERT_TRUE(fid);
    // Three folders, Media, Text and vsh, plus the fid itself. The count is per call, so the next
    // lookup, which finds everything, sets it back to 0.
    EXPECT_EQ(added, 4u);
    EXPECT_EQ(fid->GetFlags(), 0xA1Fu); // not looked at on disk
    EXPECT_EQ(m_Root->FindOrAddFid(u"media\\text\\VSH\\sprites.VSH.txt", added, false), fid);
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(m_Root->FindOrAddFid(u"Media\\\\Text\\Vsh\\Blend2.vsh.txt", added, false)->GetFolder(), fid->GetFolder());
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(NameOf(fid->GetFolder()), u"vsh");
    // The last argument decides the spelling: with false the folder kept "vsh" although "VSH" and
    // "Vsh" were asked for, with true the existing node takes the given case. It is the same node
    // either way, so nothing is added.
    EXPECT_EQ(m_Root->FindOrAddFid(u"Media\\Text\\Vsh\\Sprites.vsh.txt", added, true), fid);
    EXPECT_EQ(NameOf(fid->GetFolder()), u"Vsh"); // renamed to the spelling given
    EXPECT_TRUE(m_Secondary.str().empty());

    EXPECT_EQ(m_Root->FindOrAddFid(u"Media\\Text\\", added, false), nullptr);
    EXPECT_EQ(m_Secondary.str(), "CSystemFids::FindOrAddFid fails with :\r\n\tthis=" +
                                     sys_test::S(I(RootPath()).GetNarrow()) + "\r\n\t_FileName=Media\\Text\\\r\n");
}

TEST_F(FidTree, find_fid_by_name_and_class_takes_the_first_fid_of_a_matching_class)
{
    // The reader is shared by all fids and SetHeaderReader hands back the one it replaces, which
    // is kept to be put back at the end. This one derives the class from the file name, so no real
    // file contents are needed.
    const CSystemFid::HeaderReader installed = CSystemFid::SetHeaderReader([](CSystemFid& fid) {
        const std::u16string name = NameOf(&fid);
        fid.SetMainClassId(name.find(u"SystemConfig") != std::u16string::npos ? kSystemClassId_CSystemFidMemory
                                                                              : kSystemClassId_CSystemFidsFolder);
    });
    u32 added = 0;
    // The order matters, since the first match wins: the text file comes first and must be passed
    // over, and the Folder file comes before the SystemConfig one.
    for (const char16_t* name : {u"Packs\\Default.txt", u"Packs\\Default.Folder.Kvn", u"Packs\\Default.SystemConfig.Kvn",
                                 u"Packs\\Other.SystemConfig.Kvn"})
        m_Root->FindOrAddFid(name, added, false);
    CSystemFidFile* folderClass = m_Root->FindFidByNameAndClass(u"Packs\\Default", kSystemClassId_CSystemFidsFolder);
    ASSERT_TRUE(folderClass);
    EXPECT_EQ(NameOf(folderClass), u"Default.Folder.Kvn");
    // A base class finds the first fid of a derived one; the text file has no class id.
    EXPECT_EQ(NameOf(m_Root->FindFidByNameAndClass(u"Packs\\DEFAULT.xyz", kSystemClassId_CSystemFids)),
              u"Default.Folder.Kvn");
    EXPECT_EQ(NameOf(m_Root->FindFidByNameAndClass(u"Packs\\Default", kMwClassId_CMwNod)), u"Default.Folder.Kvn");
    // The class compared is the one the header reader set, not the C++ type of the fid: the fids
    // found are CSystemFidFile objects, yet none has that class id.
    EXPECT_EQ(m_Root->FindFidByNameAndClass(u"Packs\\Default", kSystemClassId_CSystemFidFile), nullptr);
    EXPECT_EQ(m_Root->FindFidByNameAndClass(u"Nowhere\\Default", kMwClassId_CMwNod), nullptr);
    EXPECT_EQ(m_Root->GetTreeCount(), 1u); // existing folders only
    CSystemFid::SetHeaderReader(installed);
}

TEST_F(FidTree, place_fid_creates_the_missing_folders_without_the_disk)
{
    CSystemFidsDrive* drive = m_Factory->GetLocalDrive();
    // The test keeps its own reference, so the fid stays valid whether or not a folder lists it.
    Held<CSystemFidFile> fid(m_Factory->NewFileFid(1));
    fid->SetFileName(I(RootPath() + u"Tracks\\\\Replays\\Bench.Replay.Kvn"));
    ASSERT_TRUE(drive->PlaceFid(fid.get(), true));
    EXPECT_EQ(NameOf(fid.get()), u"Bench.Replay.Kvn");
    EXPECT_EQ(FullName(fid.get()), RootPath() + u"Tracks\\Replays\\Bench.Replay.Kvn");
    EXPECT_TRUE(fid->IsListed());
    EXPECT_EQ(m_Root->FindFid(u"Tracks\\Replays\\Bench.Replay.Kvn", false), fid.get());
    EXPECT_FALSE(std::filesystem::exists(Native("Tracks"))); // nodes only

    // Without add the fid learns its folder and stays out of its leaves.
    Held<CSystemFidFile> probe(m_Factory->NewFileFid(1));
    probe->SetFileName(I(RootPath() + u"tracks\\REPLAYS\\Other.Kvn"));
    // PlaceFid succeeds here because both folders already exist as nodes, matched without regard
    // to case. GetFolder being set therefore does not mean the folder lists the fid; IsListed
    // tells that.
    ASSERT_TRUE(drive->PlaceFid(probe.get(), false));
    EXPECT_EQ(probe->GetFolder(), fid->GetFolder());
    EXPECT_FALSE(probe->IsListed());
    EXPECT_EQ(fid->GetFolder()->GetLeafCount(), 1u);

    // A plain name goes straight into a folder through PlaceFidBelow.
    Held<CSystemFidFile> plain(m_Factory->NewFileFid(1));
    plain->SetFileName(u"Plain.Kvn");
    ASSERT_TRUE(m_Root->PlaceFidBelow(plain.get(), true));
    EXPECT_EQ(plain->GetFolder(), m_Root);

    // Refused: nothing is created.
    const u32 trees = m_Root->GetTreeCount();
    // In order: a path that climbs out, one without a file name, another drive, a path not
    // starting at the drive, and a single-dot component.
    for (const std::u16string& name : {RootPath() + u"New\\..\\..\\x.Kvn", RootPath() + u"New\\", std::u16string(u"C:\\x.Kvn"),
                                       std::u16string(u"relative\\x.Kvn"), RootPath() + u"New\\.\\x.Kvn"})
    {
        Held<CSystemFidFile> bad(m_Factory->NewFileFid(1));
        bad->SetFileName(I(name));
        EXPECT_FALSE(drive->PlaceFid(bad.get(), true));
        EXPECT_FALSE(bad->IsListed());
    }
    // Four of the five...
    EXPECT_EQ(m_Root->GetTreeCount(), trees);
}

TEST_F(FidTree, collect_fids_goes_depth_first_with_own_leaves_first)
{
    u32 added = 0;
    // The order is chosen to tell the rules apart: b is added before a, and a gets its subfolder c
    // before its own leaf w.txt.
    for (const char16_t* path : {u"b\\y.txt", u"x.txt", u"a\\c\\z.txt", u"a\\w.txt"})
        m_Root->FindOrAddFid(path, added, false);
    Held<CSystemFidMemory> memory(m_Factory->NewMemoryFid());
    m_Root->AddLeaf(memory.get());
    CFastBuffer<CSystemFid*> all, files;
    m_Root->CollectFids(all, false);
    m_Root->CollectFids(files, true);
    std::vector<std::u16string> names;
    for (u32 i = 0; i < files.GetCount(); ++i)
        names.push_back(NameOf(files[i]));
    // Folders follow in the order they were added, b before a, and w.txt precedes z.txt because a
    // folder's own leaves come before its subfolders.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"x.txt", u"y.txt", u"w.txt", u"z.txt"}));
    EXPECT_EQ(all.GetCount(), 5u);
    // The memory fid is the second leaf of the root, so it follows x.txt at index 1; the second
    // argument of CollectFids leaves it out of the other list.
    EXPECT_EQ(all[1], memory.get());
}

TEST_F(FidTree, links_do_not_dangle_whichever_dies_first)
{
    u32 added = 0;
    // A fid held elsewhere outlives ClearTree and forgets its folder.
    Held<CSystemFid> held(m_Root->FindOrAddFid(u"a\\b\\held.txt", added, false));
    Held<CSystemFids> folder(held->GetFolder());
    CSystemFid* variant = m_Root->FindOrAddFid(u"a\\b\\variant.txt", added, false);
    held->AddVariant(variant);
    // Only the tree owns variant, so it is destroyed here and its pointer must not be used again.
    // The folder and the held fid survive through their own references.
    m_Root->ClearTree();
    EXPECT_EQ(held->GetFolder(), nullptr);
    EXPECT_FALSE(held->IsListed());
    EXPECT_EQ(held->GetVariantCount(), 0u); // the variant died first
    EXPECT_EQ(folder->GetParent(), nullptr);
    EXPECT_EQ(folder->GetLeafCount(), 0u);

    // A fid deleted while listed leaves the list; a node deleted while listed leaves its parent.
    CSystemFid* doomed = m_Root->FindOrAddFid(u"c\\doomed.txt", added, false);
    CSystemFids* c = doomed->GetFolder();
    CSystemFid* kept = m_Root->FindOrAddFid(u"c\\kept.txt", added, false);
    kept->AddRef();
    // Deleting directly skips Release, so the destructor itself has to take the fid out of its
    // folder's list.
    delete doomed;
    EXPECT_EQ(LeafNames(c), std::vector<std::u16string>{u"kept.txt"});
    // Deleting the folder gives up its reference to kept; the one added above keeps the fid alive
    // for the check on its folder.
    delete c;
    EXPECT_EQ(m_Root->GetTreeCount(), 0u);
    EXPECT_EQ(kept->GetFolder(), nullptr);
    kept->Release();

    // Moving a fid or a node to another parent takes it out of the old list.
    CSystemFid* moving = m_Root->FindOrAddFid(u"d\\moving.txt", added, false);
    CSystemFids* d = moving->GetFolder();
    m_Root->AddLeaf(moving);
    EXPECT_EQ(d->GetLeafCount(), 0u);
    EXPECT_EQ(moving->GetFolder(), m_Root);
    // The single reference has passed from the list of d to that of the root. Dropping the old one
    // before taking the new would destroy the fid in mid-move.
    EXPECT_EQ(moving->GetRefCount(), 1u);
    // The call returns the node of the last component, so this is the folder f, and moving it
    // gives d\f without e in the path.
    CSystemFids* e = m_Root->FindOrAddFolderPath(u"e\\f", added, false);
    d->AddTree(e);
    EXPECT_EQ(FullPath(e), RootPath() + u"d\\f\\");
    EXPECT_EQ(e->GetRefCount(), 1u);
    CSystemFids* parent = m_Root->GetParent();
    m_Root->AddTree(parent); // a cycle is refused
    EXPECT_EQ(m_Root->GetParent(), parent);
    EXPECT_NE(parent->GetParent(), m_Root);
    // The list holds the only reference, and RemoveLeaf gives it up. Without this one the second
    // call would be handed a destroyed fid.
    moving->AddRef();
    EXPECT_TRUE(m_Root->RemoveLeaf(moving));
    EXPECT_FALSE(m_Root->RemoveLeaf(moving));
    EXPECT_EQ(moving->GetFolder(), nullptr);
    moving->Release();
}
