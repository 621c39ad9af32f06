// Fids by themselves: kinds and flags, the object link, the container, variants, identity and
// copies, the lazy main class id, names in reference records, and the reflected members.
#include "FidTestSupport.h"

#include "system/SystemFid.h"
#include "tests/objectmodel/MwTestArchive.h"
#include "utilities/ClassicBuffer.h"

#include <gtest/gtest.h>

using namespace fid_test;

namespace
{

// Counts its deaths, so a test sees when the fid link lets an object go.
class CDyingNod : public CMwNod
{
public:
    // The counter belongs to the test and is only pointed to, so it has to outlive every node that
    // was given its address.
    explicit CDyingNod(int* deaths) : m_Deaths(deaths) {}
    ~CDyingNod() override { ++*m_Deaths; }

private:
    int* m_Deaths;
};

} // namespace

TEST(Fid, new_fids_have_the_kinds_and_flags_of_their_class)
{
    CSystemFidFactory factory(u"\\g\\GameData\\Dummy", u"\\g\\Resource\\Media");
    // One row holds the kind passed to the factory, then the class, kind and flags expected of the
    // fid it returns.
    struct Case
    {
        u32 created;
        u32 classId;
        u32 kind;
        u32 flags;
    } const cases[] = {
        {1, kSystemClassId_CSystemFidFile, 1, 0xA1F}, // read-only until the disk says not
        {3, kSystemClassId_CSystemFidFile, 3, 0xA1F},
        {5, kSystemClassId_CSystemFidFile, 5, 0xA1F},
        {7, kSystemClassId_CSystemFidFile, 7, 0xA1F},
        {0x101, kSystemClassId_CSystemFidFile, 1, 0xA1F}, // a file kind keeps only its three bits
        {8, kSystemClassId_CSystemFidMemory, 8, 0x200},
        {0, kSystemClassId_CSystemFidMemory, 8, 0x200},
    };
    // The low three bits decide between file and memory: 0x101 & 7 is 1, so that row gives a file
    // fid of kind 1, while 8 and 0 have none of these bits and both give a memory fid of kind 8.
    for (const Case& c : cases)
    {
        Held<CSystemFid> fid(factory.CreateFid(c.created));
        EXPECT_EQ(fid->GetClassId(), c.classId) << c.created;
        EXPECT_EQ(fid->GetKind(), c.kind) << c.created;
        EXPECT_EQ(fid->GetFlags(), c.flags) << c.created;
        // These fids have no file name yet, so there is no header to ask and the id stays unknown.
        EXPECT_EQ(fid->GetMainClassId(), kSystemUnknownClassId);
        EXPECT_TRUE(fid->IsKindOf(kSystemClassId_CSystemFid));
    }

    // By class id, as archives create them; the plain fid and the nodes too.
    const u32 ids[] = {kSystemClassId_CSystemFid, kSystemClassId_CSystemFids, kSystemClassId_CSystemFidFile,
                       kSystemClassId_CSystemFidsFolder, kSystemClassId_CSystemFidsDrive, kSystemClassId_CSystemFidMemory};
    for (u32 id : ids)
    {
        CMwNod* nod = CreateNodByClassId(id);
        // The assertion ends the test on a null result, since the next line dereferences the
        // pointer.
        ASSERT_TRUE(nod) << std::hex << id;
        EXPECT_EQ(nod->GetClassId(), id);
        // Nobody has added a reference to the node, so it is deleted directly instead of released.
        delete nod;
    }
    Held<CSystemFid> plain(new CSystemFid);
    EXPECT_EQ(plain->GetFlags(), 0x200u);
    EXPECT_EQ(plain->GetKind(), 0u);

    Held<CSystemFids> folder(factory.CreateFids(1));
    Held<CSystemFids> node(factory.CreateFids(0));
    EXPECT_EQ(folder->GetClassId(), kSystemClassId_CSystemFidsFolder);
    EXPECT_EQ(node->GetClassId(), kSystemClassId_CSystemFids);
    EXPECT_EQ(factory.GetClassId(), kMwClassId_CMwNod); // no record of its own
    EXPECT_EQ(factory.Query(), 1u);
}

TEST(Fid, the_object_and_its_fid_know_each_other_until_either_goes)
{
    int deaths = 0;
    Held<CSystemFidFile> fid(new CSystemFidFile);
    CDyingNod* nod = new CDyingNod(&deaths);
    // This reference stands for an outside owner. It raises the count from 0 to 1, which makes the
    // Release further down the last one.
    nod->AddRef();
    fid->BindNod(nod);
    EXPECT_EQ(fid->GetNod(), nod);
    EXPECT_EQ(nod->GetFid(), fid.get());
    // The fid is entered as a dependant of the object, and the count returns to 0 when the link is
    // cut from the fid's side.
    EXPECT_EQ(nod->GetDependantCount(), 1u);
    // The holder is still in scope when the object dies below, so a value read through the member
    // keeps nothing alive either. Its pointer must not be used after that Release.
    CMwCmdValueHolder held;
    ASSERT_EQ(ReadMember(fid.get(), "Nod", held), 0u);
    EXPECT_EQ(held.GetNod(), nod);

    // The link holds no reference: the last release lets the object die, and the fid forgets it.
    nod->Release();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(fid->GetNod(), nullptr);

    // A fid deleted under its object leaves it unbound and alive.
    CDyingNod* second = new CDyingNod(&deaths);
    second->AddRef();
    // A raw pointer lets the test choose the moment of deletion while the object is still
    // referenced.
    CSystemFidFile* doomed = new CSystemFidFile;
    doomed->BindNod(second);
    delete doomed;
    EXPECT_EQ(second->GetFid(), nullptr);
    EXPECT_EQ(second->GetDependantCount(), 0u);

    // Binding moves: the object leaves its former fid, the fid its former object.
    fid->BindNod(second);
    Held<CSystemFidFile> other(new CSystemFidFile);
    // The old link has to be taken off as the new one is made: a leftover entry would show as a
    // dependant count of 2, and the former fid would still point to the object.
    other->BindNod(second);
    EXPECT_EQ(fid->GetNod(), nullptr);
    EXPECT_EQ(second->GetFid(), other.get());
    EXPECT_EQ(second->GetDependantCount(), 1u);
    // The single reference added above is dropped here, so this death is reported to the fid bound
    // last.
    second->Release();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(other->GetNod(), nullptr);

    // Unbinding a new object (count 0) does not delete it.
    CDyingNod* fresh = new CDyingNod(&deaths);
    fid->BindNod(fresh);
    fid->UnbindNod();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(fresh->GetFid(), nullptr);
    delete fresh;
}

TEST(Fid, a_container_is_held_and_marks_the_folder_chain_in_use)
{
    Held<CSystemFidsDrive> drive(new CSystemFidsDrive);
    u32 added = 0;
    CSystemFid* fid = drive->FindOrAddFid(u"a\\b\\x.txt", added, false);
    ASSERT_TRUE(fid);
    // The three additions are the folders a and b and the leaf x.txt.
    EXPECT_EQ(added, 3u);
    CSystemFids* b = fid->GetFolder();
    EXPECT_FALSE(b->IsInUse());

    int deaths = 0;
    CDyingNod* pack = new CDyingNod(&deaths);
    fid->SetContainer(pack);
    // The test adds no reference of its own, so the fid's is the only one and clearing the
    // container deletes the node.
    EXPECT_EQ(pack->GetRefCount(), 1u);
    // The mark climbs from the fid's folder b through a to the drive, so a parent can be asked
    // without searching its subtree.
    EXPECT_TRUE(b->IsInUse());
    EXPECT_TRUE(b->GetParent()->IsInUse());
    EXPECT_TRUE(drive->IsInUse());
    fid->SetContainer(nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(b->IsInUse()); // never cleared

    fid->SetContainer(new CDyingNod(&deaths));
    // The tree must be cleared before the test ends: deaths is declared after drive and goes out
    // of scope first, so a container released by the drive's own destruction would increment a
    // dead counter.
    drive->ClearTree(); // the fid dies and releases its container
    EXPECT_EQ(deaths, 2);
}

TEST(Fid, variants_point_to_their_base_and_leave_it_when_either_dies)
{
    Held<CSystemFidFile> base(new CSystemFidFile);
    CSystemFidFile* first = new CSystemFidFile;
    CSystemFidFile* second = new CSystemFidFile;
    base->AddVariant(first);
    first->AddVariant(second); // joins the base, not the variant
    EXPECT_EQ(base->GetVariantCount(), 2u);
    EXPECT_EQ(first->GetBaseFid(), base.get());
    EXPECT_EQ(second->GetBaseFid(), base.get());
    // A fid that is nobody's variant answers with itself, so callers get a usable base without a
    // null check.
    EXPECT_EQ(base->GetBaseFid(), base.get());

    // The object lives on the stack and is never referenced, so the fid bound to it must only
    // unlink it and not delete it.
    CMwNod object;
    EXPECT_FALSE(base->HoldsNod());
    second->BindNod(&object);
    EXPECT_TRUE(base->HoldsNod()); // through a variant
    // A variant answers for itself alone and does not report what its sibling holds.
    EXPECT_FALSE(first->HoldsNod());

    // The base asks for the class id once for all.
    base->SetMainClassId(0x0B005000);
    // The id was set on the base only; the variant passes the question on to it.
    EXPECT_EQ(second->GetMainClassId(), 0x0B005000u);

    // Deleting a variant cuts two links, the one to its object and its entry in the base's list,
    // and leaves the other variant in place at index 0.
    delete second;
    EXPECT_EQ(object.GetFid(), nullptr);
    EXPECT_EQ(base->GetVariantCount(), 1u);
    EXPECT_EQ(base->GetVariant(0), first);

    CSystemFidFile* orphan = new CSystemFidFile;
    {
        CSystemFidFile* dying = new CSystemFidFile;
        dying->AddVariant(orphan);
        delete dying;
    }
    // The base died first, so its variant must drop the pointer and become its own base again, or
    // the next question would go to freed memory.
    EXPECT_EQ(orphan->GetBaseFid(), orphan);
    delete orphan;
    delete first;
    EXPECT_EQ(base->GetVariantCount(), 0u);
}

TEST(Fid, identity_and_copies)
{
    Held<CSystemFidsDrive> drive(new CSystemFidsDrive);
    u32 added = 0;
    CSystemFid* a = drive->FindOrAddFid(u"d\\Name.Kvn", added, false);
    // Declared after the drive, the probe is destroyed before it, while the folder it points to
    // still exists.
    Held<CSystemFidFile> probe(new CSystemFidFile);
    probe->CopyFrom(a);
    EXPECT_EQ(NameOf(probe.get()), u"Name.Kvn");
    EXPECT_EQ(probe->GetFolder(), a->GetFolder());
    EXPECT_FALSE(probe->IsListed()); // a plain link: not one of the folder's leaves
    EXPECT_TRUE(probe->IsSameFid(a));
    probe->SetFileName(u"NAME.kvn");
    EXPECT_TRUE(a->IsSameFid(probe.get())); // case ignored
    probe->SetFileName(u"Other.Kvn");
    EXPECT_FALSE(a->IsSameFid(probe.get()));

    // An object link does not copy: the object keeps one fid.
    CMwNod object;
    // Being declared last, the object is destroyed first, still bound to a; the fid then forgets
    // it as in the object link test.
    a->BindNod(&object);
    probe->CopyFrom(a);
    EXPECT_EQ(probe->GetNod(), nullptr);
    EXPECT_EQ(object.GetFid(), a);

    // The buffers are declared before the fids that borrow them, so they outlive the pointers.
    // Passing false to SetBuffer leaves ownership here.
    CClassicMemoryBuffer one, two;
    Held<CSystemFidMemory> m1(new CSystemFidMemory), m2(new CSystemFidMemory);
    m1->SetBuffer(&one, false);
    m2->CopyFrom(m1.get());
    EXPECT_EQ(m2->GetBuffer(), &one);
    EXPECT_FALSE(m2->OwnsBuffer());
    EXPECT_TRUE(m1->IsSameFid(m2.get()));
    m2->SetBuffer(&two, false);
    // Both buffers are empty, so equal contents do not make two memory fids the same: what counts
    // is which buffer object they use.
    EXPECT_FALSE(m1->IsSameFid(m2.get()));
    // Asked from both sides, because each class has to turn down a fid of the other kind.
    EXPECT_FALSE(m1->IsSameFid(probe.get())); // another kind
    EXPECT_FALSE(probe->IsSameFid(m1.get()));

    // An owned buffer dies with its fid (ASan tells when it does not).
    CSystemFidMemory* owner = new CSystemFidMemory;
    owner->SetBuffer(new CClassicMemoryBuffer, true);
    delete owner;
}

TEST(Fid, the_main_class_id_is_read_once_and_only_for_kvn_names)
{
    // The reader below captures nothing, so its counter must be static. It is set to zero
    // separately so that a repeated run in the same process starts afresh.
    static int s_Reads;
    s_Reads = 0;
    // The reader is shared by all fids. The former one is kept and put back below, after the last
    // question for a class id, so that later tests do not get this one.
    const CSystemFid::HeaderReader installed = CSystemFid::SetHeaderReader([](CSystemFid& fid) {
        ++s_Reads;
        // The reader returns nothing; it delivers the id by setting it on the fid it was given.
        fid.SetMainClassId(0x0B005000);
    });
    Held<CSystemFidFile> text(new CSystemFidFile), kvn(new CSystemFidFile);
    text->SetFileName(u"GfxDevicePerfs.txt");
    kvn->SetFileName(u"Default.SystemConfig.Kvn");
    EXPECT_EQ(text->GetMainClassId(), kSystemUnknownClassId);
    EXPECT_EQ(s_Reads, 0);
    EXPECT_EQ(kvn->GetMainClassId(), 0x0B005000u);
    EXPECT_EQ(kvn->GetMainClassId(), 0x0B005000u);
    EXPECT_EQ(s_Reads, 1);
    // Invalidating drops the remembered answer, so the next question calls the reader again and
    // the count goes from 1 to 2.
    kvn->InvalidateHeader();
    EXPECT_EQ(kvn->GetMainClassId(), 0x0B005000u);
    EXPECT_EQ(s_Reads, 2);
    CSystemFid::SetHeaderReader(installed);

    const u8 block[] = {1, 0, 0, 0, 0, 0x10, 0, 0x0B, 0, 0, 0, 0};
    kvn->SetHeaderBlock(block, sizeof block);
    EXPECT_EQ(kvn->GetHeaderState(), kSystemFidHeaderBlock);
    EXPECT_EQ(kvn->GetHeaderBlockSize(), sizeof block);
    // Clearing resets the state and the block pointer together, so a state of none goes with a
    // null block.
    kvn->ClearHeaderChunks();
    EXPECT_EQ(kvn->GetHeaderState(), kSystemFidHeaderNone);
    EXPECT_EQ(kvn->GetHeaderBlock(), nullptr);
}

TEST(Fid, names_of_reference_records_round_trip_and_hostile_ones_fail_the_load)
{
    for (bool text : {false, true})
    {
        CMwTestArchive out(text);
        CSystemFidFile named, known(kSystemFidKindFile | kSystemFidKindWellKnown);
        named.SetFileName(u"Sprites.vsh.txt");
        known.SetWellKnownIndex(37);
        named.ArchiveName(out);
        known.ArchiveName(out);

        CMwTestArchive in(out.Bytes(), text);
        // The reading fids are given their kind before ArchiveName runs, and they read in the
        // order of writing, since both records lie back to back in one stream.
        CSystemFidFile named2, known2(5);
        named2.ArchiveName(in);
        known2.ArchiveName(in);
        EXPECT_EQ(NameOf(&named2), u"Sprites.vsh.txt");
        EXPECT_EQ(known2.GetWellKnownIndex(), 37u);
        // Equal positions show that reading took exactly the bytes written, in the text form as
        // well.
        EXPECT_EQ(in.Position(), out.Bytes().size());
    }

    // The cases are the empty name, the two dot names, and names with either separator, relative
    // or absolute.
    const char16_t* const hostiles[] = {u"", u".", u"..", u"..\\..\\etc\\passwd", u"a\\b", u"a/b", u"/etc/passwd"};
    for (u32 i = 0; i < sizeof hostiles / sizeof hostiles[0]; ++i)
    {
        const char16_t* hostile = hostiles[i];
        CMwTestArchive out;
        CSystemFidFile bad;
        bad.SetFileName(hostile);
        // Writing lets the bad name through; the check sits on the reading side, where the bytes
        // come from a file.
        bad.ArchiveName(out);
        CMwTestArchive in(out.Bytes());
        CSystemFidFile read;
        EXPECT_THROW(read.ArchiveName(in), CClassicBufferException) << i;
        // A refused name must not stay in the fid, even though the exception leaves the object
        // usable.
        EXPECT_EQ(NameOf(&read), u"");
    }
    // The log text is process-wide, so whatever the failed loads left there is removed before
    // other tests run.
    CClassicLog::ClearPrimaryText();
}

TEST(Fid, members_read_the_flags_and_names)
{
    Held<CSystemFidsDrive> drive(new CSystemFidsDrive);
    u32 added = 0;
    CSystemFid* fid = drive->FindOrAddFid(u"game\\Data\\Default.SystemConfig.Kvn", added, false);
    CSystemFidFile* file = fid->AsFile();
    // The extra 1536 bytes are one and a half KiB, which makes rounding visible: 5244416 / 1024 is
    // 5121.5 and reads as 5121, and in MiB the value reads as 5.
    file->SetFileSize(5 * 1024 * 1024 + 1536);

    EXPECT_EQ(ReadText(fid, "FileName"), u"Default.SystemConfig.Kvn");
    EXPECT_EQ(ReadText(fid, "FullFileName"), u"\\game\\Data\\Default.SystemConfig.Kvn");
    // The short name ends at the first dot, not the last, so SystemConfig goes as well as Kvn.
    EXPECT_EQ(ReadText(fid, "ShortFileName"), u"Default");
    EXPECT_EQ(ReadU32(fid, "ByteSize"), 5u * 1024 + 1);
    EXPECT_EQ(ReadU32(fid, "ByteSizeEd"), 5u * 1024 + 1); // the initial unit: KiB
    // The unit is a global setting that changes ByteSizeEd: 0 gives bytes, 1 KiB and 2 MiB. It is
    // set back to 1 below because other tests read sizes too.
    SetSystemSizeUnit(2);
    EXPECT_EQ(ReadU32(fid, "ByteSizeEd"), 5u);
    SetSystemSizeUnit(0);
    EXPECT_EQ(ReadU32(fid, "ByteSizeEd"), 5u * 1024 * 1024 + 1536);
    SetSystemSizeUnit(5); // past the table: bytes
    EXPECT_EQ(ReadU32(fid, "ByteSizeEd"), 5u * 1024 * 1024 + 1536);
    SetSystemSizeUnit(1);

    EXPECT_EQ(ReadU32(fid, "Text"), 1u);
    EXPECT_EQ(ReadU32(fid, "Compressed"), 0u);
    EXPECT_EQ(WriteU32(fid, "Compressed", 1), 0u);
    EXPECT_EQ(WriteU32(fid, "Text", 0), 0u);
    // Text is bit 0x200, set from creation, and Compressed is bit 0x400. After the two writes only
    // 0x400 is left under the mask 0x600.
    EXPECT_EQ(fid->GetFlags() & 0x600, 0x400u);

    EXPECT_EQ(ReadU32(fid, "IsReadOnly"), 1u);
    // A result of 0 means success here, so a caller cannot tell from it that nothing changed;
    // writing FileName below reports an error instead.
    EXPECT_EQ(WriteU32(fid, "IsReadOnly", 0), 0u); // accepted, ignored
    EXPECT_EQ(ReadU32(fid, "IsReadOnly"), 1u);
    CMwMemberPath path;
    EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, fid, CClassicString("FileName")), 0u);
    const CClassicStringInt other(u"x");
    EXPECT_NE(fid->ParamSet(&path, &other), 0u); // read only
    EXPECT_EQ(NameOf(fid), u"Default.SystemConfig.Kvn");

    CSystemFids* data = fid->GetFolder();
    EXPECT_EQ(ReadText(data, "DirName"), u"Data");
    EXPECT_EQ(ReadText(data, "FullDirName"), u"\\game\\Data\\");
    CMwCmdValueHolder held;
    // Each index is 0 because every level has one entry: the drive holds game, game holds Data,
    // and Data holds the fid.
    ASSERT_EQ(ReadMember(drive.get(), "Trees[0].Trees[0].Leaves[0]", held), 0u);
    EXPECT_EQ(held.GetNod(), fid);

    // The member tables as the Part numbers them.
    struct Member
    {
        u32 id;
        const char* name;
        const char* label;
        u32 flags;
    } const members[] = {
        {0x0B008000, "Nod", "Nod", 0x380},
        {0x0B008001, "Text", "Is text", 0x380},
        {0x0B008002, "Compressed", "Is compressed", 0x380},
        {0x0B009000, "Trees", "Folders", 0x3F92},
        {0x0B009001, "Leaves", "Files", 0x3F82},
        {0x0B00A000, "ByteSize", "Size (Kb)", 0x1380},
        {0x0B00A001, "ByteSizeEd", "Size (variable unit)", 0x3D88},
        {0x0B00A002, "IsReadOnly", "Read only", 0x380},
        {0x0B00A003, "FileName", "File name", 0x1380},
        {0x0B00A004, "FullFileName", "Full filename", 0x1380},
        {0x0B00A005, "ShortFileName", "Short filename", 0x1380},
        {0x0B00A006, "CopyToFileRelative", "CopyToFileRelative", 0x3F80},
        {0x0B00B000, "ByteSize", "Size (Kb)", 0x1380},
        {0x0B00B001, "ByteSizeEd", "Size (variable unit)", 0x3D88},
        {0x0B00B002, "DirName", "Dir name", 0x1380},
        {0x0B00B003, "FullDirName", "Full dir name", 0x1380},
    };
    // The lookup goes by id because names repeat: ByteSize and ByteSizeEd appear under 0x0B00A000
    // and 0x0B00A001 and again under 0x0B00B000 and 0x0B00B001.
    for (const Member& m : members)
    {
        const CMwMemberInfo* info = GetMemberInfoById(m.id);
        ASSERT_TRUE(info) << std::hex << m.id;
        EXPECT_STREQ(info->m_Name, m.name);
        EXPECT_STREQ(info->m_Label, m.label);
        EXPECT_EQ(info->m_Flags, m.flags) << m.name;
    }
    // The two list members also carry a name for a single element, apart from the plural label of
    // the whole list.
    EXPECT_STREQ(GetMemberInfoById(0x0B009000)->m_ElementName, "Folder");
    EXPECT_STREQ(GetMemberInfoById(0x0B009001)->m_ElementName, "File");
    EXPECT_EQ(GetMemberInfoById(0x0B00A006)->m_ParamCount, 2u);
}
