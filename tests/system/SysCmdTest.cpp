// The System engine's script commands: LoadNod and DuplicateNod in a running script (results
// held by the invocation, the warnings, names that would leave the root folder), outside one,
// and the four classes through Kvn images (the pointer-graph image byte for byte, the older Exec
// chunk).
#include "KvnTestTree.h"

#include "script/MwCmdBlockMain.h"
#include "system/SystemCmd.h"

#include <vector>

namespace
{

// What a probe saw while the invocation ran.
struct CProbeRecord
{
    // A record left at its defaults means that the expression gave null. The values are copied
    // while the script runs because the object itself goes with the invocation and could not be
    // asked afterwards.
    bool m_Seen = false;
    u32 m_Count = 0, m_Value = 0;
    std::u16string m_FidPath;
};
// Filled in script order, one record for each probe run, null results included, so an index names
// a command. It is global because the probes read back from the file are other objects than those
// the test built.
std::vector<CProbeRecord> g_Records;

// Runs its expression (chunk 0x31010000: the expression) and notes what it gave.
class CSysCmdProbe : public CMwCmdInst
{
    MW_DECLARE_CLASS(CSysCmdProbe, CMwCmdInst, 0x31010000)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExpClass* m_Exp = nullptr;

    ~CSysCmdProbe() override { MwReleaseChildren(m_Exp); }
    void Bind(CMwCmdScript* parent) override { CMwCmdInst::Bind(parent); MwBindChildren(parent, m_Exp); }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        // The probe's own chunk has the same number as the class. Any other id belongs to a base
        // class and must be passed on, or the base's part of the image would not be handled.
        if (chunkId == kClassId)
            MwArchiveChildren(archive, m_Exp);
        else
            CMwCmdInst::ArchiveChunk(archive, chunkId);
    }
    void Run() override
    {
        // The child has to run first: m_Value holds its result only then. The probe takes no
        // reference on what it sees, so GetRefCount shows just the holders the script itself has.
        RunChild(m_Exp);
        CProbeRecord record;
        CMwNod* seen = m_Exp->m_Value;
        if (seen)
        {
            record.m_Seen = true;
            record.m_Count = seen->GetRefCount();
            if (seen->GetFid())
                record.m_FidPath = KvnFidPath(seen->GetFid());
            if (seen->IsKindOf(kKvnTestClassId_Node))
                record.m_Value = static_cast<CKvnTestNode*>(seen)->m_Value;
        }
        g_Records.push_back(record);
    }
};

CSysCmdProbe* Probe(CMwCmdExpClass* exp)
{
    CSysCmdProbe* probe = new CSysCmdProbe;
    MwSetChild(probe->m_Exp, exp);
    return probe;
}

CSystemCmdLoadNod* LoadNod(const char* name)
{
    CSystemCmdLoadNod* load = new CSystemCmdLoadNod;
    load->m_FileName = name;
    return load;
}

CSystemCmdDuplicateNod* Duplicate(CMwCmdExpClass* child)
{
    CSystemCmdDuplicateNod* dup = new CSystemCmdDuplicateNod;
    MwSetChild(dup->m_Child, child);
    return dup;
}

template <class T> T* Pair(CMwCmdExp* first, CMwCmdExp* second)
{
    // Assert and Exec both name their children m_First and m_Second, which is all this template
    // asks for; a null child is allowed and leaves the place empty.
    T* inst = new T;
    MwSetChild(inst->m_First, first);
    MwSetChild(inst->m_Second, second);
    return inst;
}

} // namespace

MW_DEFINE_CLASS(CSysCmdProbe, kMwFactory, nullptr);
MW_DEFINE_CHUNKS(CSysCmdProbe, {0x31010000, kMwChunkReadWrite})

void RegisterSysCmdTestClasses()
{
    // The file reader creates objects by class id, so the probe must be registered with its
    // factory before Script.Kvn is read back.
    static CMwClassInfo* const s_Records[] = {&CSysCmdProbe::s_ClassInfo};
    MwRegisterClasses(s_Records);
}

// Run as built, then saved to a Kvn file and read back in a fresh tree: the same results. The
// instructions evaluate nothing, so their missing file gives no warning.
TEST_F(KvnFiles, the_script_commands_run_as_built_and_as_read_back)
{
    {
        // The inner scope lets go of the saved node before the script runs, so that LoadNod must
        // make its own object from the file.
        CKvnNodRef item(new CKvnTestNode);
        item.Node()->m_Value = 5;
        ASSERT_EQ(Save(u"Item.Kvn", item.m_Nod), 1u);
    }
    CKvnNodRef built(new CMwCmdBlockMain);
    {
        CMwCmdBlockMain* block = static_cast<CMwCmdBlockMain*>(built.m_Nod);
        // The two instructions add no record; the six probes fill records 0 to 5 in this order:
        // the loaded item, its copy, the copy of nothing, two names that leave the root and a
        // missing file. Only the last four give null.
        for (CMwCmdScript* cmd : std::initializer_list<CMwCmdScript*>{
                 Pair<CSystemCmdAssert>(LoadNod("Missing.Kvn"), nullptr),
                 Pair<CSystemCmdExec>(LoadNod("Missing.Kvn"), Duplicate(new CMwCmdExpClass)),
                 Probe(LoadNod("Item.Kvn")), Probe(Duplicate(LoadNod("Item.Kvn"))),
                 Probe(Duplicate(new CMwCmdExpClass)),
                 Probe(LoadNod("..\\Item.Kvn")), Probe(LoadNod("\\etc\\Item.Kvn")), Probe(LoadNod("Missing.Kvn"))})
            block->AddCmd(cmd);
        block->ResetVariables();
        // The built tree is prepared by hand: variables reset, then bound from the top with no
        // parent. The block read back gets neither call here and must give the same results.
        CMwCmdScript::BindChild(block, nullptr);
    }
    for (const bool readBack : {false, true})
    {
        SCOPED_TRACE(readBack);
        CKvnNodRef read;
        CMwCmdBlockMain* block = static_cast<CMwCmdBlockMain*>(built.m_Nod);
        if (readBack)
        {
            ASSERT_EQ(Save(u"Script.Kvn", built.m_Nod, kKvnSaveModeFlag), 1u);
            FreshTree();
            ASSERT_EQ(Load(u"Script.Kvn", read), 1u);
            ASSERT_TRUE(read.m_Nod && read.m_Nod->IsKindOf(kMwClassId_CMwCmdBlockMain));
            block = static_cast<CMwCmdBlockMain*>(read.m_Nod);
        }
        FreshTree(); // nothing loaded yet
        g_Records.clear();
        CKvnNodRef target(new CKvnTestNode);
        // Empties the log, so that the comparison below sees the warnings of this run only.
        TakeKvnLog();
        EXPECT_EQ(block->RunWithNod(target.m_Nod), 1u);
        ASSERT_EQ(g_Records.size(), 6u);
        const CProbeRecord& load = g_Records[0];
        EXPECT_TRUE(load.m_Seen);
        EXPECT_EQ(load.m_Value, 5u);
        EXPECT_EQ(load.m_Count, 1u) << "held by the invocation only";
        EXPECT_EQ(load.m_FidPath, sys_test::W(Path(u"Item.Kvn")));
        EXPECT_EQ(m_Services->FindFidByFullPath(Path(u"Item.Kvn"), false)->GetNod(), nullptr)
            << "the object went with the invocation";
        const CProbeRecord& copy = g_Records[1];
        EXPECT_TRUE(copy.m_Seen);
        EXPECT_EQ(copy.m_Value, 5u);
        EXPECT_EQ(copy.m_Count, 1u);
        EXPECT_EQ(copy.m_FidPath, u"") << "a copy has no fid";
        for (u32 i = 2; i < 6; ++i)
            EXPECT_FALSE(g_Records[i].m_Seen) << i;
        EXPECT_EQ(TakeKvnLog(), "Script Warning : Trying to duplicate a null nod.\r\n"
                                "Script Warning : Unable to load nod \"..\\Item.Kvn\"\r\n"
                                "Script Warning : Unable to load nod \"\\etc\\Item.Kvn\"\r\n"
                                "Script Warning : Unable to load nod \"Missing.Kvn\"\r\n");
    }
}

TEST(SysCmd, names_below_the_root_and_results_outside_an_invocation)
{
    const struct
    {
        const char* name;
        bool below;
    } names[] = {
        {"a.Kvn", true},      {"Sub\\a.Kvn", true}, {"Sub/a.Kvn", true},   {"", false},
        {"..\\a.Kvn", false}, {"a\\..\\b", false},  {"\\a.Kvn", false},    {"/a.Kvn", false},
        {"C:a.Kvn", false},   {"a\\\\b", false},    {".\\a.Kvn", false},   {"Sub\\", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(CSystemCmdLoadNod::IsBelowRoot(CClassicStringView(n.name)), n.below) << n.name;

    // Without a running main block the expression keeps its result until its next run.
    CKvnNodRef original(new CKvnTestNode);
    static_cast<CKvnTestNode*>(original.m_Nod)->m_Value = 3;
    CSystemCmdDuplicateNod* dup = new CSystemCmdDuplicateNod;
    CKvnNodRef held(dup);
    // A plain expression goes in first and CFixed then takes its place, so MwSetChild is also used
    // on a child that is already set.
    CMwCmdExpClass* source = new CMwCmdExpClass;
    MwSetChild(dup->m_Child, source);
    struct CFixed : CMwCmdExpClass
    {
        CMwNod* m_Fixed = nullptr;
        // Hands on a borrowed pointer with no reference added; original keeps the node alive for
        // as long as it is used.
        void Run() override { m_Value = m_Fixed; }
    };
    CFixed* fixed = new CFixed;
    fixed->m_Fixed = original.m_Nod;
    MwSetChild(dup->m_Child, static_cast<CMwCmdExpClass*>(fixed));
    // With no block running, the expression is the one holder of the copy, hence the count of 1.
    // After the second run only the count is checked: the new copy may sit at the freed address,
    // so comparing pointers would prove nothing.
    CMwCmdScript::RunChild(dup);
    ASSERT_NE(dup->m_Value, nullptr);
    EXPECT_NE(dup->m_Value, original.m_Nod);
    EXPECT_EQ(static_cast<CKvnTestNode*>(dup->m_Value)->m_Value, 3u);
    EXPECT_EQ(dup->m_Value->GetRefCount(), 1u);
    CMwCmdScript::RunChild(dup); // the first copy goes, a second one comes
    EXPECT_EQ(dup->m_Value->GetRefCount(), 1u);
    TakeKvnLog();
}

TEST(SysCmd, the_commands_archive_their_chunks)
{
    // An Assert whose two children are one LoadNod: stored once, the second time its index.
    CKvnNodRef asserting(CreateNodByClassId(kSystemClassId_CSystemCmdAssert));
    ASSERT_NE(asserting.m_Nod, nullptr);
    CSystemCmdAssert* inst = static_cast<CSystemCmdAssert*>(asserting.m_Nod);
    CSystemCmdLoadNod* load = LoadNod("a.Kvn");
    load->m_ClassId = 0x0B005000;
    MwSetChild(inst->m_First, static_cast<CMwCmdExp*>(load));
    MwSetChild(inst->m_Second, static_cast<CMwCmdExp*>(load));
    const std::string image = KvnWriteImage(asserting.m_Nod, 0);
    EXPECT_EQ(image, KvnBin("4b564e 0600 42 55 55 45 0010010b 00000000 02000000 00000000"
                            "0010010b 01000000 00d0000b 00600501 0050000b 00d0000b 05000000 612e4b766e 01decafa"
                            "01000000 01decafa"));
    // Read back (with two children of their own: a script node has one parent).
    MwSetChild(inst->m_Second, static_cast<CMwCmdExp*>(LoadNod("b.Kvn")));
    CKvnNodRef read(KvnReadImage(KvnWriteImage(asserting.m_Nod, 0)));
    ASSERT_NE(read.m_Nod, nullptr) << TakeKvnLog();
    read.m_Nod->Release(); // the reference KvnReadImage gave
    const CSystemCmdAssert* back = static_cast<CSystemCmdAssert*>(read.m_Nod);
    ASSERT_TRUE(back->m_First && back->m_Second);
    EXPECT_EQ(sys_test::S(static_cast<CSystemCmdLoadNod*>(back->m_First)->m_FileName), "a.Kvn");
    EXPECT_EQ(static_cast<CSystemCmdLoadNod*>(back->m_First)->m_ClassId, 0x0B005000u);
    EXPECT_EQ(sys_test::S(static_cast<CSystemCmdLoadNod*>(back->m_Second)->m_FileName), "b.Kvn");

    // An Exec of the older chunk has no second child; written again it has the newer chunk.
    const std::string old = KvnBin("4b564e 0600 42 55 55 45 0000010b 00000000 02000000 00000000"
                                   "0000010b 01000000 00f0000b 00600501 00000000 00f0000b ffffffff 01decafa"
                                   "01000000 01decafa");
    CKvnNodRef exec(KvnReadImage(old));
    ASSERT_NE(exec.m_Nod, nullptr);
    exec.m_Nod->Release(); // the reference KvnReadImage gave
    CSystemCmdExec* e = static_cast<CSystemCmdExec*>(exec.m_Nod);
    ASSERT_NE(e->m_First, nullptr);
    EXPECT_TRUE(e->m_First->IsKindOf(kSystemClassId_CSystemCmdDuplicateNod));
    EXPECT_EQ(e->m_Second, nullptr);
    EXPECT_EQ(e->m_Flag, 1u);
    // The first 25 bytes (3, 2, 4 and four times 4 in the literal above) come before the first
    // chunk and are cut off, so the comparison begins with the id of the chunk that was written.
    EXPECT_EQ(KvnWriteImage(e, 0).substr(25),
              KvnBin("0100010b 01000000 00f0000b 00600501 00000000 00f0000b ffffffff 01decafa ffffffff 01000000"
                     "01decafa"));

    // Chunk lists, kinds and members.
    CKvnNodRef dup(CreateNodByClassId(kSystemClassId_CSystemCmdDuplicateNod));
    ASSERT_NE(dup.m_Nod, nullptr);
    EXPECT_EQ(dup.m_Nod->GetChunkCount(), 3u);
    EXPECT_EQ(dup.m_Nod->GetChunkId(1), 0x01056000u);
    EXPECT_EQ(dup.m_Nod->GetChunkId(2), 0x0B00F000u);
    // Asking for a chunk the class does not have gives 0xFACADE01 in place of flags. Exec, which
    // has it, answers 1 for the older chunk, read but no longer written, and 3 for the newer one.
    EXPECT_EQ(dup.m_Nod->GetChunkFlags(0x0B010000), 0xFACADE01u);
    EXPECT_EQ(e->GetChunkFlags(0x0B010000), 1u);
    EXPECT_EQ(e->GetChunkFlags(0x0B010001), 3u);
    for (const u32 id : {kMwClassId_CMwCmdExpClass, kMwClassId_CMwCmdExp, kMwClassId_CMwCmdScript, kMwClassId_CMwCmd})
        EXPECT_TRUE(dup.m_Nod->IsKindOf(id)) << std::hex << id;
    EXPECT_TRUE(e->IsKindOf(kMwClassId_CMwCmdInst));
    EXPECT_FALSE(e->IsKindOf(kMwClassId_CMwCmdExp));
    EXPECT_EQ(e->GetMemberId(0), 0x01001000u);
    EXPECT_EQ(e->GetMemberId(1), 0x01052000u) << "the members of the script base";
}

TEST(SysCmd, classes_of_loading_packs_input_and_scripts_are_created_by_id)
{
    const struct
    {
        u32 id;
        const char* name;
        // False for a class that is registered but cannot be created by id: its record must still
        // be found, while CreateNodByClassId gives null.
        bool factory;
    } classes[] = {
        {0x0B001000, "CSystemMouse", true},           {0x0B002000, "CSystemKeyboard", true},
        {0x0B003000, "CSystemWindow", true},          {0x0B007000, "CNodSystem", true},
        {0x0B00D000, "CSystemCmdLoadNod", true},      {0x0B00F000, "CSystemCmdDuplicateNod", true},
        {0x0B010000, "CSystemCmdExec", true},         {0x0B011000, "CSystemCmdAssert", true},
        {0x0B012000, "CSystemDummyFidLoader", true},  {0x0B014000, "CSystemPackManager", false},
        {0x0B015000, "CSystemPackDesc", false},       {0x0B016000, "CSystemFidCache", true},
    };
    for (const auto& c : classes)
    {
        const CMwClassInfo* record = GetClassInfoById(c.id);
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_STREQ(record->m_Name, c.name);
        CKvnNodRef made(CreateNodByClassId(c.id));
        EXPECT_EQ(made.m_Nod != nullptr, c.factory) << c.name;
        // With nothing created, the id is compared with itself, so the check counts only for
        // classes with a factory.
        EXPECT_EQ(made.m_Nod ? made.m_Nod->GetClassId() : c.id, c.id);
    }
}
