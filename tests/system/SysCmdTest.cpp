// The System engine's script commands: LoadNod and DuplicateNod in a running script (results
// held by the invocation, the warnings, names that would leave the root folder), outside one,
// and the four classes through Kvn images (the pointer-graph image byte for byte, the older Exec
// chunk).
#include "KvnTestTree.h"

#include "script/MwCmdBlockMain.h"
#include "system/SystemCmd.h"

namespace
{

// Runs its expression and notes what it gave while the invocation ran.
class CProbe : public CMwCmdInst
{
public:
    CMwCmdExpClass* m_Exp = nullptr;
    bool m_Ran = false;
    CMwNod* m_Seen = nullptr;             // only an identity once the run is over
    u32 m_Count = 0, m_Value = 0;
    CSystemFid* m_Fid = nullptr;

    explicit CProbe(CMwCmdExpClass* exp) { MwSetChild(m_Exp, exp); }
    ~CProbe() override { MwReleaseChildren(m_Exp); }
    void Bind(CMwCmdScript* parent) override
    {
        CMwCmdInst::Bind(parent);
        MwBindChildren(parent, m_Exp);
    }
    void Run() override
    {
        RunChild(m_Exp);
        m_Ran = true;
        m_Seen = m_Exp->m_Value;
        if (!m_Seen)
            return;
        m_Count = m_Seen->GetRefCount();
        m_Fid = m_Seen->GetFid();
        if (m_Seen->IsKindOf(kKvnTestClassId_Node))
            m_Value = static_cast<CKvnTestNode*>(m_Seen)->m_Value;
    }
};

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

} // namespace

TEST_F(KvnFiles, loaded_and_duplicated_nods_live_as_long_as_the_invocation)
{
    {
        CKvnNodRef item(new CKvnTestNode);
        item.Node()->m_Value = 5;
        ASSERT_EQ(Save(u"Item.Kvn", item.m_Nod), 1u);
    }
    FreshTree();
    CProbe* load = new CProbe(LoadNod("Item.Kvn"));
    CProbe* dup = new CProbe(Duplicate(LoadNod("Item.Kvn")));
    CProbe* dupNull = new CProbe(Duplicate(new CMwCmdExpClass));
    CProbe* up = new CProbe(LoadNod("..\\Item.Kvn"));
    CProbe* absolute = new CProbe(LoadNod("\\etc\\Item.Kvn"));
    CProbe* missing = new CProbe(LoadNod("Missing.Kvn"));
    CKvnNodRef main(new CMwCmdBlockMain);
    CMwCmdBlockMain* block = static_cast<CMwCmdBlockMain*>(main.m_Nod);
    for (CProbe* probe : {load, dup, dupNull, up, absolute, missing})
        block->AddCmd(probe);
    block->ResetVariables();
    CMwCmdScript::BindChild(block, nullptr);
    CKvnNodRef target(new CKvnTestNode);
    TakeKvnLog();
    EXPECT_EQ(block->RunWithNod(target.m_Nod), 1u);

    ASSERT_TRUE(load->m_Ran);
    ASSERT_NE(load->m_Seen, nullptr);
    EXPECT_EQ(load->m_Value, 5u);
    EXPECT_EQ(load->m_Count, 1u) << "held by the invocation only";
    ASSERT_NE(load->m_Fid, nullptr);
    EXPECT_EQ(KvnFidPath(load->m_Fid), sys_test::W(Path(u"Item.Kvn")));
    EXPECT_EQ(load->m_Fid->GetNod(), nullptr) << "the object went with the invocation";

    ASSERT_NE(dup->m_Seen, nullptr);
    EXPECT_NE(dup->m_Seen, load->m_Seen);
    EXPECT_EQ(dup->m_Value, 5u);
    EXPECT_EQ(dup->m_Count, 1u);
    EXPECT_EQ(dup->m_Fid, nullptr) << "a copy has no fid";
    EXPECT_EQ(dupNull->m_Seen, nullptr);
    EXPECT_EQ(up->m_Seen, nullptr);
    EXPECT_EQ(absolute->m_Seen, nullptr);
    EXPECT_EQ(missing->m_Seen, nullptr);
    EXPECT_EQ(TakeKvnLog(), "Script Warning : Trying to duplicate a null nod.\r\n"
                            "Script Warning : Unable to load nod \"..\\Item.Kvn\"\r\n"
                            "Script Warning : Unable to load nod \"\\etc\\Item.Kvn\"\r\n"
                            "Script Warning : Unable to load nod \"Missing.Kvn\"\r\n");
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
    CMwCmdExpClass* source = new CMwCmdExpClass;
    MwSetChild(dup->m_Child, source);
    struct CFixed : CMwCmdExpClass
    {
        CMwNod* m_Fixed = nullptr;
        void Run() override { m_Value = m_Fixed; }
    };
    CFixed* fixed = new CFixed;
    fixed->m_Fixed = original.m_Nod;
    MwSetChild(dup->m_Child, static_cast<CMwCmdExpClass*>(fixed));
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
    CKvnNodRef read(KvnReadImage(image));
    ASSERT_NE(read.m_Nod, nullptr);
    read.m_Nod->Release(); // the reference KvnReadImage gave
    const CSystemCmdAssert* back = static_cast<CSystemCmdAssert*>(read.m_Nod);
    ASSERT_NE(back->m_First, nullptr);
    EXPECT_EQ(back->m_First, back->m_Second);
    EXPECT_EQ(sys_test::S(static_cast<CSystemCmdLoadNod*>(back->m_First)->m_FileName), "a.Kvn");
    EXPECT_EQ(static_cast<CSystemCmdLoadNod*>(back->m_First)->m_ClassId, 0x0B005000u);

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
    EXPECT_EQ(KvnWriteImage(e, 0).substr(25),
              KvnBin("0100010b 01000000 00f0000b 00600501 00000000 00f0000b ffffffff 01decafa ffffffff 01000000"
                     "01decafa"));

    // Chunk lists, kinds and members.
    CKvnNodRef dup(CreateNodByClassId(kSystemClassId_CSystemCmdDuplicateNod));
    ASSERT_NE(dup.m_Nod, nullptr);
    EXPECT_EQ(dup.m_Nod->GetChunkCount(), 3u);
    EXPECT_EQ(dup.m_Nod->GetChunkId(1), 0x01056000u);
    EXPECT_EQ(dup.m_Nod->GetChunkId(2), 0x0B00F000u);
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
        EXPECT_EQ(made.m_Nod ? made.m_Nod->GetClassId() : c.id, c.id);
    }
}
