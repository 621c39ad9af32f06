// The numbering map and the tree operations of the Kvn reference tables: the map against a
// reference container, entries of dying nodes, a write-then-read round trip of the folder
// records the way the Kvn archive uses them, and hostile folder records.
#include "FidTestSupport.h"

#include "tests/objectmodel/MwTestArchive.h"
#include "tests/support/TestStreams.h"
#include "utilities/ClassicHash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace fid_test;

namespace
{

const CMwNod* Key(u32 i) { return reinterpret_cast<const CMwNod*>(uintptr_t(0x10000) + uintptr_t(i) * 16); }

CSystemFids* Folder(CSystemFids* from, const char16_t* path)
{
    u32 added = 0;
    return from->FindOrAddFolderPath(path, added, false);
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
        out += std::string{digits[c >> 4], digits[c & 15], ' '};
    return out;
}

} // namespace

TEST(FidMap, numbers_survive_growth_and_removal_as_in_a_reference_map)
{
    CSystemFidMap map;
    EXPECT_EQ(map.Get(Key(1)), 0u);
    map.Set(Key(1), 0); // setting 0 on an absent key adds nothing
    EXPECT_EQ(map.GetCapacity(), 0u);
    map.Set(Key(1), 5);
    EXPECT_EQ(map.GetCapacity(), NextHashPrime(50));
    EXPECT_EQ(map.Increment(Key(1)), 6u);
    EXPECT_EQ(map.Increment(Key(2)), 1u);

    // Random sets, overwrites and removals over a key range small enough to collide a lot.
    std::map<const CMwNod*, uintptr_t> expected{{Key(1), 6}, {Key(2), 1}};
    std::mt19937 random(1234);
    for (int step = 0; step < 200000; ++step)
    {
        const CMwNod* key = Key(random() % 6000);
        const uintptr_t value = random() % 3 ? random() % 1000 + 1 : 0;
        map.Set(key, value);
        if (value)
            expected[key] = value;
        else
            expected.erase(key);
        if (step % 20000 == 0)
        {
            ASSERT_EQ(map.GetCount(), expected.size());
            ASSERT_LE(u64(map.GetCount()) * 4, u64(map.GetCapacity()) * 3);
        }
    }
    ASSERT_EQ(map.GetCount(), expected.size());
    for (u32 i = 0; i < 6000; ++i)
    {
        const auto it = expected.find(Key(i));
        ASSERT_EQ(map.Get(Key(i)), it == expected.end() ? 0 : it->second) << i;
    }
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.Get(Key(1)), 0u);
}

TEST(FidMap, dying_nodes_and_fids_leave_the_process_wide_map)
{
    CSystemFidMap& map = SystemFidMap();
    const u32 before = map.GetCount();
    Held<CSystemFidsDrive> drive(new CSystemFidsDrive);
    CSystemFids* a = Folder(drive.get(), u"a\\b");
    u32 added = 0;
    CSystemFid* fid = drive->FindOrAddFid(u"a\\b\\x.txt", added, false);
    a->MarkChain();
    map.Set(fid, 9);
    EXPECT_EQ(map.GetCount(), before + 4);
    delete fid;
    EXPECT_EQ(map.GetCount(), before + 3);
    CSystemFids::RemoveUnder(a->GetParent());
    EXPECT_EQ(map.GetCount(), before + 1); // the drive's mark stays
    EXPECT_EQ(map.Get(drive.get()), 1u);
    a->MarkChain();
    drive->ClearTree();
    EXPECT_EQ(map.GetCount(), before + 1);
    map.Set(drive.get(), 0);
}

// What the Kvn writer and reader do with a reference table, step by step: the archive lies in
// Tracks\Replays and references files in Tracks\Other\Deep and Tracks\Replays; the start folder
// is Tracks; the records are read back into a tree that lacks some of those folders.
TEST(FidMap, folder_records_of_a_reference_table_round_trip)
{
    Held<CSystemFidsDrive> drive(new CSystemFidsDrive);
    CSystemFids* root = Folder(drive.get(), u"game\\GameData");
    CSystemFids* own = Folder(root, u"Tracks\\Replays");
    CSystemFids* deep = Folder(root, u"Tracks\\Other\\Deep");
    Folder(root, u"Tracks\\Unrelated");
    Folder(root, u"Media\\Text");
    const CSystemFids* const paths[] = {own, deep, own};

    // Writing: mark the chains, copy the marked part, sort it, count the paths through each copy.
    CSystemFidMap marks, links, counts, numbers;
    for (const CSystemFids* folder : paths)
        const_cast<CSystemFids*>(folder)->MarkChain(marks);
    EXPECT_EQ(marks.GetCount(), 7u); // the drive down to Replays, then Deep and Other
    Held<CSystemFids> copy(drive->CopyMarked(marks, links));
    copy->SortTrees(true);
    EXPECT_EQ(copy->GetClassId(), kSystemClassId_CSystemFids); // a drive copies as a plain node
    for (const CSystemFids* folder : paths)
        reinterpret_cast<CSystemFids*>(links.Get(folder))->CountChain(counts);
    CSystemFids* start = copy.get();
    while (start->GetTreeCount() == 1 && counts.Get(start->GetTree(0)) == 3)
        start = start->GetTree(0);
    EXPECT_EQ(NameOf(start), u"Tracks");
    EXPECT_EQ(TreeNames(start), (std::vector<std::u16string>{u"Other", u"Replays"}));
    EXPECT_EQ(start->NumberTree(numbers, 0, nullptr), 4u);
    const CSystemFids* startSource = reinterpret_cast<const CSystemFids*>(links.Get(start));
    EXPECT_EQ(numbers.Get(reinterpret_cast<CSystemFids*>(links.Get(own))), 3u);
    EXPECT_EQ(numbers.Get(reinterpret_cast<CSystemFids*>(links.Get(deep))), 2u);
    EXPECT_EQ(own->CountLevelsUpTo(startSource), 1u);
    EXPECT_EQ(own->CountLevelsUpTo(deep), 0xFFFFFFFFu);

    CMwTestArchive out;
    start->ArchiveSubFolders(out, nullptr);
    // k = 2; "Other" {1: "Deep" {0}}; "Replays" {0}: names as u32 length + bytes.
    EXPECT_EQ(Hex(out.Bytes()), Hex(std::string("\x02\0\0\0", 4) + std::string("\x05\0\0\0Other", 9) +
                                    std::string("\x01\0\0\0", 4) + std::string("\x04\0\0\0Deep", 8) +
                                    std::string("\0\0\0\0", 4) + std::string("\x07\0\0\0Replays", 11) +
                                    std::string("\0\0\0\0", 4)));

    // Reading into a tree that has Tracks\Replays (the archive's folder) but nothing else.
    Held<CSystemFidsDrive> other(new CSystemFidsDrive);
    CSystemFids* otherOwn = Folder(other.get(), u"game\\GameData\\Tracks\\Replays");
    CSystemFids* readStart = otherOwn->StepUp(1);
    EXPECT_EQ(otherOwn->StepUp(9), nullptr);
    Held<CSystemFids> read(new CSystemFids);
    CMwTestArchive in(out.Bytes());
    read->ArchiveSubFolders(in, nullptr);
    EXPECT_EQ(in.Position(), out.Bytes().size());
    CFastArray<CSystemFids*> table;
    CSystemFidMap readNumbers, targets;
    EXPECT_EQ(read->NumberTree(readNumbers, 0, &table), 4u);
    read->MergeInto(readStart, &targets);
    for (u32 i = 0; i < table.GetCount(); ++i)
        table[i] = reinterpret_cast<CSystemFids*>(targets.Get(table[i]));
    EXPECT_EQ(table[0], readStart);
    EXPECT_EQ(table[3], otherOwn); // the existing folder, not the read one
    EXPECT_EQ(FullPath(table[2]), u"\\game\\GameData\\Tracks\\Other\\Deep\\");
    EXPECT_EQ(table[2]->GetParent(), table[1]);
    EXPECT_EQ(TreeNames(readStart), (std::vector<std::u16string>{u"Replays", u"Other"}));
}

TEST(FidMap, folder_records_round_trip_in_text_form_with_wide_names)
{
    Held<CSystemFids> tree(new CSystemFids);
    Folder(tree.get(), u"Caf\u00e9\\\u65e5\u672c");
    Folder(tree.get(), u"Plain");
    CMwTestArchive out(true);
    tree->ArchiveSubFolders(out, nullptr);
    Held<CSystemFids> read(new CSystemFids);
    CMwTestArchive in(out.Bytes(), true);
    read->ArchiveSubFolders(in, nullptr);
    EXPECT_EQ(TreeNames(read.get()), (std::vector<std::u16string>{u"Caf\u00e9", u"Plain"}));
    EXPECT_EQ(TreeNames(read->GetTree(0)), (std::vector<std::u16string>{u"\u65e5\u672c"}));
}

TEST(FidMap, hostile_folder_records_fail_the_load_and_leave_nothing_behind)
{
    auto u32le = [](u32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto name = [&](const std::string& n) { return u32le(u32(n.size())) + n; };
    std::string deep;
    for (u32 i = 0; i < CSystemFids::kMaxArchivedDepth + 1; ++i)
        deep += u32le(1) + name("d");
    const std::string cases[] = {
        u32le(0x7FFFFFFF),                                    // a count beyond the stream
        u32le(2) + name("abcdefgh") + u32le(0),               // a record missing
        u32le(1) + name("..") + u32le(0),                     // a name that leaves the tree
        u32le(1) + name(".") + u32le(0),
        u32le(1) + name("") + u32le(0),
        u32le(1) + name("a\\b") + u32le(0),
        u32le(1) + name("a/b") + u32le(0),
        u32le(1) + name("ok") + u32le(1) + name("..") + u32le(0), // one level down
        deep + u32le(0),                                      // nesting without end
        u32le(1) + u32le(0xFFFFFF00) + std::string(8, 'x'),   // a name longer than the stream
        std::string("\x01\0", 2),                             // a count cut short
    };
    for (const std::string& bytes : cases)
        for (bool fileLike : {false, true}) // a memory buffer throws at its end, a file reads short
        {
            Held<CSystemFids> read(new CSystemFids);
            CClassicArchive in;
            in.SetStream(fileLike ? static_cast<CClassicBuffer*>(new CTestStream(bytes)) : [&] {
                CClassicMemoryBuffer* memory = new CClassicMemoryBuffer;
                memory->Write(bytes.data(), u32(bytes.size()));
                memory->Rewind();
                return static_cast<CClassicBuffer*>(memory);
            }());
            EXPECT_THROW(read->ArchiveSubFolders(in, nullptr), CClassicBufferException)
                << Hex(bytes.substr(0, 16)) << fileLike;
            read->ClearTree(); // what was added before the failure goes with the tree
        }
    CClassicLog::ClearPrimaryText();
}
