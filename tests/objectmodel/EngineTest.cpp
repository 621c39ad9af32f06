// Engines, the engine manager and the framework's start-up and shutdown with recording stand-ins
// for the System and Network engines; the foundation engine's create table row by row.
#include "MwTestSupport.h"

#include "objectmodel/MwClassInfoViewer.h"
#include "objectmodel/MwClock.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwEngine.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNodId.h"
#include "objectmodel/MwParamScalar.h"
#include "objectmodel/MwRefBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace
{

std::vector<std::string> s_Events;

// Looks at the three slots these tests use and gives, for example, " 1 11". A missing manager
// gives an empty text, so it can be called at any point of start-up or shutdown.
std::string Filled(const CMwEngineManager* manager)
{
    std::string slots;
    for (u32 n : {1u, 11u, 18u})
        if (manager && manager->GetEngine(n))
            slots += " " + std::to_string(n);
    return slots;
}

// Dies with a line in the events.
class CRecordingNod : public CMwNod
{
public:
    // The number is set after construction, so the line names the engine whose list held the node.
    ~CRecordingNod() override { s_Events.push_back("node of " + std::to_string(m_Engine) + " released"); }
    u32 m_Engine = 0;
};

// Runs once, at the core's shutdown pass.
class CRecordingCmd : public CMwCmd
{
public:
    void Run() override { s_Events.push_back("background ran"); }
};

// Stands in for the System (11) and Network (18) engines: records registration and shutdown with
// the slots filled at that moment, keeps a node in each of its two lists, and installs a fast
// call of its own in frame buffer 1 (11) or a command in the background buffer (18).
class CRecordingEngine : public CMwEngine
{
public:
    explicit CRecordingEngine(u32 number) : m_Number(number) {}
    // Shutdown empties the slot before deleting the engine, so the line for 18 lists 1 and 11 and
    // no longer 18.
    ~CRecordingEngine() override { Record("deleted"); }

    u32 GetNodListCount() const override { return 2; }
    bool OnRegistered() override
    {
        Record("registered");
        for (u32 i = 0; i < 2; ++i)
        {
            CRecordingNod* nod = new CRecordingNod;
            nod->m_Engine = m_Number;
            // New nodes start at 0. The reference taken here is given back by
            // CMwEngine::ReleaseNods, and that is when the node's line appears.
            nod->AddRef();
            // The lists have to be allocated before OnRegistered is called, since they are used
            // here without a check.
            GetNodList(i)->Add(nod);
        }
        // Both branches put a command in one of the core's buffers, so the core and its buffers
        // must exist before engines register.
        CMwCmdBufferCore* core = CMwCmdBufferCore::Get();
        if (m_Number == 11)
        {
            // The call points to this engine without holding it; the engine keeps a reference so
            // that it can uninstall the call before it dies.
            m_Frame = MwNewFastCall<&CRecordingEngine::UpdateFrame>(this);
            m_Frame->AddRef();
            m_Frame->SelectBuffer(kMwCmdBufferSystemFrame);
            m_Frame->Install();
        }
        else
        {
            // This command has no pointer to the engine, so it can still run in the core's last
            // pass, after the engine is deleted.
            CRecordingCmd* cmd = new CRecordingCmd; // held by the buffer alone
            cmd->SetBuffer(core->GetBackgroundBuffer());
            cmd->Install();
        }
        return true;
    }
    void ReleaseNods() override
    {
        Record("releases its nodes");
        // Engine 18 has no frame call. Setting the pointer to null below makes a second call of
        // ReleaseNods harmless.
        if (m_Frame)
        {
            m_Frame->Uninstall();
            m_Frame->Release();
            m_Frame = nullptr;
        }
        // The base class releases the nodes, so their two lines follow the engine's own line.
        CMwEngine::ReleaseNods();
    }
    void UpdateFrame() { Record("frame"); }

private:
    void Record(const char* what)
    {
        s_Events.push_back(std::to_string(m_Number) + " " + what + ", filled" + Filled(CMwEngineManager::Get()));
    }

    u32 m_Number;
    CMwCmdFastCall* m_Frame = nullptr;
};

CMwEngine* MakeSystem()
{
    return new CRecordingEngine(11);
}

CMwEngine* MakeNet()
{
    return new CRecordingEngine(18);
}

} // namespace

TEST(Framework, starts_engines_1_11_18_in_order_and_shuts_them_down_18_11_1_before_the_core)
{
    s_Events.clear();
    ASSERT_FALSE(MwIsFrameworkStarted());
    ASSERT_TRUE(MwStartFramework({&MakeSystem, &MakeNet}));
    CMwEngineManager* manager = CMwEngineManager::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetRefCount(), 1u);
    ASSERT_NE(CMwCmdBufferCore::Get(), nullptr);
    // The last timed buffer is there, so start-up has also set up the core's buffers.
    EXPECT_NE(CMwCmdBufferCore::Get()->GetTimedBuffer(17), nullptr);

    for (u32 n = 0; n < CMwEngineManager::kSlotCount; ++n)
        EXPECT_EQ(manager->GetEngine(n) != nullptr, n == 1 || n == 11 || n == 18) << n;
    // The top byte of an engine id is its slot: 0x0B000000 >> 24 is 11 and 0x12000000 >> 24 is 18.
    const u32 ids[] = {0x01000000, 0x0B000000, 0x12000000};
    ASSERT_EQ(manager->GetRegisteredCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(manager->GetRegistered(i)->GetEngineId(), ids[i]);
        EXPECT_EQ(manager->GetRegistered(i), manager->GetEngine(ids[i] >> 24));
    }
    CMwEngine* foundations = manager->GetEngine(1);
    // The foundation engine reports the plain CMwEngine class id, so the cast is what tells it
    // apart.
    EXPECT_NE(dynamic_cast<CMwFoundationsEngine*>(foundations), nullptr);
    EXPECT_EQ(foundations->GetClassId(), kMwClassId_CMwEngine);
    EXPECT_NE(foundations->GetNodList(0), nullptr);
    EXPECT_EQ(foundations->GetNodList(1), nullptr);
    EXPECT_EQ(manager->GetEngine(11)->GetNodList(1)->m_Count, 1u);

    // Registration found the earlier engines in place; a second start changes nothing.
    const std::vector<std::string> started = {"11 registered, filled 1 11", "18 registered, filled 1 11 18"};
    EXPECT_EQ(s_Events, started);
    EXPECT_TRUE(MwStartFramework({&MakeSystem, &MakeNet}));
    EXPECT_EQ(manager->GetRegisteredCount(), 3u);

    // Nothing runs the frame buffers in this system.
    s_Events.clear();
    MwShutdownFramework();
    // Engines go in reverse order of registration, each releasing its nodes while its slot is
    // still filled. The background command comes last because the core outlives the engines, and
    // no frame line appears because its buffer is not run.
    const std::vector<std::string> stopped = {
        "18 releases its nodes, filled 1 11 18",
        "node of 18 released",
        "node of 18 released",
        "18 deleted, filled 1 11",
        "11 releases its nodes, filled 1 11",
        "node of 11 released",
        "node of 11 released",
        "11 deleted, filled 1",
        "background ran",
    };
    EXPECT_EQ(s_Events, stopped);
    EXPECT_EQ(CMwEngineManager::Get(), nullptr);
    EXPECT_EQ(CMwCmdBufferCore::Get(), nullptr);
    EXPECT_FALSE(MwIsFrameworkStarted());
    MwShutdownFramework(); // not started: nothing
    // Shutdown takes the node id table with it, so it is made again for the tests that follow.
    CreateNodIdTable(); // what the test main made
}

TEST(Framework, without_later_engines_starts_the_foundation_engine_alone)
{
    ASSERT_TRUE(MwStartFramework());
    CMwEngineManager* manager = CMwEngineManager::Get();
    ASSERT_EQ(manager->GetRegisteredCount(), 1u);
    EXPECT_EQ(manager->GetEngine(11), nullptr);
    CMwNod* out = nullptr;
    CMwNod* made = manager->GetEngine(1)->CreateInstance(kMwClassId_CMwCmdBuffer, &out);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, out);
    // The object comes with count 0; taking one reference and giving it back destroys it.
    made->AddRef();
    made->Release();
    MwShutdownFramework();
    CreateNodIdTable();
}

TEST(EngineManager, refuses_numbers_without_a_slot_and_replaces_a_slot_in_use)
{
    CMwEngineManager manager;
    CMwEngine* first = new CMwEngine;
    CMwEngine* second = new CMwEngine;
    // Empties the log of earlier text, so the next check sees the refusal alone.
    TakeLog();
    // 0x64000000 >> 24 is 100, a number for which GetEngine also answers null.
    EXPECT_FALSE(manager.RegisterEngine(0x64000000, first));
    EXPECT_EQ(TakeLog(), "RegisterEngine: no slot for engine 0x64000000\r\n");
    EXPECT_FALSE(manager.RegisterEngine(0x0B000000, nullptr));
    TakeLog();
    EXPECT_EQ(manager.GetRegisteredCount(), 0u);

    EXPECT_TRUE(manager.RegisterEngine(0x0B000000, first));
    // The slot now gives the second engine, but the first stays in the registered list, so the
    // manager can still delete it. Registering the second once more adds no entry, which keeps the
    // count at 2.
    EXPECT_TRUE(manager.RegisterEngine(0x0B000000, second));
    EXPECT_TRUE(manager.RegisterEngine(0x0B000000, second)); // listed once
    EXPECT_EQ(manager.GetEngine(11), second);
    EXPECT_EQ(manager.GetRegisteredCount(), 2u);
    EXPECT_EQ(manager.GetEngine(100), nullptr);
    manager.DestroyEngines(); // both deleted: no leak
    for (u32 n = 0; n < CMwEngineManager::kSlotCount; ++n)
        EXPECT_EQ(manager.GetEngine(n), nullptr);
    EXPECT_EQ(CMwEngineManager::Get(), nullptr);
}

TEST(EngineManager, one_made_by_id_leaves_the_published_manager_in_place)
{
    CMwEngineManager* published = new CMwEngineManager;
    published->AddRef();
    EXPECT_EQ(CMwEngineManager::Get(), published);
    CMwFoundationsEngine engine;
    // A null second argument is allowed; the object then comes back as the result alone.
    CMwNod* other = engine.CreateInstance(kMwClassId_CMwEngineManager, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetClassId(), kMwClassId_CMwEngineManager);
    EXPECT_TRUE(other->IsKindOf(kMwClassId_CMwEngineManager));
    EXPECT_TRUE(other->IsKindOf(kMwClassId_CMwEngine));
    EXPECT_EQ(CMwEngineManager::Get(), published);
    other->AddRef();
    // Destroying the extra manager must not clear the published pointer, which belongs to the
    // other one.
    other->Release();
    EXPECT_EQ(CMwEngineManager::Get(), published);
    published->Release();
    EXPECT_EQ(CMwEngineManager::Get(), nullptr);
}

TEST(Engine, a_plain_engine_has_no_node_lists_and_creates_nothing)
{
    CMwEngine engine;
    engine.AllocNodLists();
    // The base engine asks for no lists, so even after the allocation there is no list 0.
    EXPECT_EQ(engine.GetNodList(0), nullptr);
    CMwNod keep;
    // The pointer starts on a real node to show that the plain engine leaves it untouched, whereas
    // the foundation engine writes null for an id it does not know.
    CMwNod* out = &keep;
    EXPECT_EQ(engine.CreateInstance(kMwClassId_CMwNod, &out), nullptr);
    EXPECT_EQ(out, &keep);
}

TEST(CreatableTable, keeps_rows_sorted_and_the_first_of_two_with_one_id)
{
    CMwCreatableTable table;
    const CMwCreatable rows[] = {
        {0x30003000, &MwNew<CMwNod>},
        {0x30001000, &MwNew<CMwCmdBuffer>},
        {0x30002000, &MwNew<CMwNod>},
        {0x30001000, &MwNew<CMwCmdBuffer>}, // the same row again: quietly skipped
    };
    // The rows arrive as 3000, 1000, 2000, 1000 in their low digits and are kept as 1000, 2000,
    // 3000.
    table.Add(rows);
    TakeLog();
    // Same id but another create function, so this is a conflict and is logged, unlike the exact
    // repeat above.
    const CMwCreatable clash[] = {{0x30002000, &MwNew<CMwCmdBuffer>}};
    table.Add(clash);
    EXPECT_EQ(TakeLog(), "Creatable class 0x30002000 listed twice: the second row is ignored\r\n");
    ASSERT_EQ(table.GetCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(table.GetRow(i).m_ClassId, 0x30001000u + 0x1000 * i);
    CMwNod* made = table.Create(0x30002000);
    ASSERT_NE(made, nullptr);
    // The object is a plain CMwNod, not a command buffer, so the first row for this id has won.
    EXPECT_EQ(typeid(*made), typeid(CMwNod));
    delete made;
    EXPECT_EQ(table.Create(0x30004000), nullptr);
    EXPECT_EQ(table.Create(0), nullptr);
}

namespace
{

struct CCreatableCase
{
    u32 m_Id;
    // A reference works here because type_info objects cannot be copied and last for the whole
    // program.
    const std::type_info& m_Type;
    u32 m_Reported;                       // the class id the object answers
};

// The object model's rows, in id order. CMwMemberPath and CMwClockNod report CMwNod's id.
const CCreatableCase kObjectModelRows[] = {
    {0x01001000, typeid(CMwNod), 0x01001000},
    {0x01002000, typeid(CMwMemberPath), 0x01001000},
    {0x01003000, typeid(CMwEngine), 0x01003000},
    {0x01004000, typeid(CMwEngineManager), 0x01004000},
    {0x01006000, typeid(CMwParam), 0x01006000},
    {0x01007000, typeid(CMwParamClass), 0x01007000},
    {0x01008000, typeid(CMwParamStruct), 0x01008000},
    {0x01009000, typeid(CMwParamAction), 0x01009000},
    {0x0100C000, typeid(CMwParamBool), 0x0100C000},
    {0x0100D000, typeid(CMwParamEnum), 0x0100D000},
    {0x0100E000, typeid(CMwParamInteger), 0x0100E000},
    {0x0100F000, typeid(CMwParamIntegerRange), 0x0100F000},
    {0x01010000, typeid(CMwParamNatural), 0x01010000},
    {0x01011000, typeid(CMwParamNaturalRange), 0x01011000},
    {0x01013000, typeid(CMwParamReal), 0x01013000},
    {0x01014000, typeid(CMwParamRealRange), 0x01014000},
    {0x01015000, typeid(CMwParamString), 0x01015000},
    {0x01016000, typeid(CMwParamVec3), 0x01016000},
    {0x01017000, typeid(CMwParamIso3), 0x01017000},
    {0x01018000, typeid(CMwParamColor), 0x01018000},
    {0x01019000, typeid(CMwParamVec2), 0x01019000},
    {0x0101A000, typeid(CMwParamIso4), 0x0101A000},
    {0x0101C000, typeid(CMwCmdBuffer), 0x0101C000},
    {0x0101F000, typeid(CMwParamVec4), 0x0101F000},
    {0x01021000, typeid(CMwClockNod), 0x01001000},
    {0x01022000, typeid(CMwClassInfoViewer), 0x01022000},
    {0x01024000, typeid(CMwParamProc), 0x01024000},
    {0x01026000, typeid(CMwRefBuffer), 0x01026000},
    {0x01027000, typeid(CMwParamRefBuffer), 0x01027000},
    {0x01028000, typeid(CMwParamStringInt), 0x01028000},
    {0x010B0000, typeid(CMwParamQuat), 0x010B0000},
};

} // namespace

TEST(FoundationsEngine, every_row_of_the_create_table_makes_a_new_object_of_its_class)
{
    const CMwCreatableTable& table = MwFoundationCreatables();
    const u32 rowCount = sizeof kObjectModelRows / sizeof kObjectModelRows[0];
    // The loop compares row i of both tables, so the counts must match first; a new class needs
    // its row in the list above at its place by id.
    ASSERT_EQ(table.GetCount(), rowCount); // the test binary lists no later subsystem
    CMwFoundationsEngine engine;
    for (u32 i = 0; i < rowCount; ++i)
    {
        const CCreatableCase& c = kObjectModelRows[i];
        SCOPED_TRACE(c.m_Type.name());
        EXPECT_EQ(table.GetRow(i).m_ClassId, c.m_Id);
        // Starting from a non-null pointer shows that CreateInstance really writes the result.
        CMwNod* out = &engine;
        CMwNod* made = engine.CreateInstance(c.m_Id, &out);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(out, made);
        // The dynamic type is checked apart from the class id, since two of the classes report the
        // id of CMwNod and could not be told from it otherwise.
        EXPECT_EQ(typeid(*made), c.m_Type);
        EXPECT_EQ(made->GetClassId(), c.m_Reported);
        EXPECT_TRUE(made->IsKindOf(c.m_Reported));
        EXPECT_EQ(made->GetRefCount(), 0u);
        made->AddRef();
        made->Release();
    }
}

TEST(FoundationsEngine, an_id_outside_the_table_gives_null_in_both_places)
{
    CMwFoundationsEngine engine;
    TakeLog();
    // 0x01001001 is one above a listed id, so the lookup has to match exactly and not by range.
    for (u32 id : {kMwClassId_CMwCmdBufferCore, kMwClassId_CMwCmd, kMwClassId_CMwCmdFastCall, kMwClassId_CMwStatsValue,
                   kMwClassIdOutsidePattern, 0x0B005000u, 0x01001001u, 0u, 0xFFFFFFFFu})
    {
        CMwNod* out = &engine;
        EXPECT_EQ(engine.CreateInstance(id, &out), nullptr) << std::hex << id;
        EXPECT_EQ(out, nullptr);
    }
    // An unknown id is an ordinary answer here, so nothing is logged for it.
    EXPECT_EQ(TakeLog(), "");
}
