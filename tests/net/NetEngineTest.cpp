// The Network engine object: its class query, its create table limited to the nine message
// classes, and its registration in the engine manager.
#include "net/NetClassIds.h"
#include "net/NetEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

// The object answers with the general engine class; 0x12000000, the id it is registered under, is
// not a class it claims to be.
TEST(NetEngine, reports_the_engine_class_and_keeps_no_node_lists)
{
    CNetEngine engine;
    EXPECT_EQ(engine.GetClassId(), kMwClassId_CMwEngine);
    EXPECT_TRUE(engine.IsKindOf(kMwClassId_CMwEngine));
    EXPECT_TRUE(engine.IsKindOf(kMwClassId_CMwNod));
    EXPECT_FALSE(engine.IsKindOf(0x12000000));
    EXPECT_EQ(engine.GetNodListCount(), 0u);
}

TEST(NetEngine, creates_only_the_nine_message_classes)
{
    const u32 nine[] = {0x12002000, 0x12003000, 0x12007000, 0x12008000, 0x12009000,
                        0x1200a000, 0x1200e000, 0x12010000, 0x1201b000};
    CNetEngine engine;
    // Runs past 0x1e, the highest class number registered for this engine, so unused numbers are
    // tried as well as known classes that are not listed.
    for (u32 number = 0; number <= 0x20; ++number)
    {
        // The shift binds tighter than the or: number 0x1b gives 0x1201b000.
        const u32 id = 0x12000000 | number << 12;
        const bool listed = std::find(std::begin(nine), std::end(nine), id) != std::end(nine);
        EXPECT_EQ(IsNetCreatableId(id), listed) << std::hex << id;
        // Preset to a value that is not null and is never dereferenced, so a CreateInstance that
        // left out alone on failure would be noticed.
        CMwNod* out = reinterpret_cast<CMwNod*>(&out);
        CMwNod* nod = engine.CreateInstance(id, &out);
        EXPECT_EQ(out, nod) << "the result is stored through out, null included";
        EXPECT_EQ(nod != nullptr, listed) << std::hex << id;
        if (!nod)
            continue;
        EXPECT_EQ(nod->GetClassId(), id);
        EXPECT_EQ(nod->GetRefCount(), 0u);
        // A new object starts without references; taking one and releasing it brings the count
        // back to zero, which is how the test gives the object up.
        nod->AddRef();
        nod->Release();
    }
    // The file-transfer classes with registry factories are not the engine's to create.
    for (u32 id : {kNetClassId_CNetFileTransfer, kNetClassId_CNetFileTransferDownload,
                   kNetClassId_CNetFileTransferUpload, kNetClassId_CNetSource})
    {
        EXPECT_FALSE(IsNetCreatableId(id));
        // The registry makes these by class id through their own factories, so being refused by
        // the engine's table doesn't mean a class can't be created.
        CMwNod* made = CreateNodByClassId(id);
        ASSERT_NE(made, nullptr) << std::hex << id;
        made->AddRef();
        made->Release();
    }
    EXPECT_FALSE(IsNetCreatableId(kNetClassId_CNetNod));
    EXPECT_FALSE(IsNetCreatableId(kNetClassId_CNetFormTimed));
    // The opposite direction: each row of the create table must also pass the id check, so the two
    // can't drift apart.
    for (u32 i = 0; i < NetCreatables().GetCount(); ++i)
        EXPECT_TRUE(IsNetCreatableId(NetCreatables().GetRow(i).m_ClassId));
}

// Needs RegisterNetClasses to have run, which main does before any test. Thirteen rows have a
// factory: the nine message classes and the four file-transfer classes that only the registry
// creates.
TEST(NetEngine, every_class_of_the_engine_is_registered_with_its_parent)
{
    const struct
    {
        u32 m_Id;
        const char* m_Name;
        u32 m_Parent;
        bool m_Factory;
    } rows[] = {
        {0x12001000, "CNetNod", 0x01001000, false},
        {0x12002000, "CNetServerInfo", 0x12001000, true},
        {0x12003000, "CNetClientInfo", 0x12001000, true},
        {0x12004000, "CNetFormTimed", 0x12001000, false},
        {0x12007000, "CNetFormQuerrySessions", 0x12001000, true},
        {0x12008000, "CNetFormEnumSessions", 0x12001000, true},
        {0x12009000, "CNetFormPing", 0x12004000, true},
        {0x1200a000, "CNetFormNodsContainer", 0x12001000, true},
        {0x1200d000, "CNetClient", 0x01001000, false},
        {0x1200e000, "CNetFormModelerPlugin", 0x12001000, true},
        {0x1200f000, "CNetConnection", 0x01001000, false},
        {0x12010000, "CNetFormConnectionAdmin", 0x12001000, true},
        {0x12012000, "CNetHttpClient", 0x01001000, false},
        {0x12013000, "CNetHttpResult", 0x01001000, false},
        {0x12014000, "CNetMasterServer", 0x01001000, false},
        {0x12015000, "CNetMasterHost", 0x01001000, false},
        {0x12016000, "CNetMasterServerFileTransfer", 0x01001000, false},
        {0x12017000, "CNetMasterServerSearchResult", 0x01001000, false},
        {0x12018000, "CNetFileTransfer", 0x01001000, true},
        {0x12019000, "CNetMasterServerInfo", 0x01001000, false},
        {0x1201a000, "CNetFileTransferNod", 0x01001000, false},
        {0x1201b000, "CNetFileTransferForm", 0x12001000, true},
        {0x1201c000, "CNetFileTransferDownload", 0x1201a000, true},
        {0x1201d000, "CNetFileTransferUpload", 0x1201a000, true},
        {0x1201e000, "CNetSource", 0x01001000, true},
    };
    for (const auto& row : rows)
    {
        const CMwClassInfo* record = GetClassInfoById(row.m_Id);
        // Asserted, because the lines below read through the record and a null would end the whole
        // program instead of this test.
        ASSERT_NE(record, nullptr) << row.m_Name;
        EXPECT_EQ(record->m_ClassId, row.m_Id);
        EXPECT_STREQ(record->m_Name, row.m_Name);
        ASSERT_NE(record->m_Parent, nullptr);
        EXPECT_EQ(record->m_Parent->m_ClassId, row.m_Parent) << row.m_Name;
        // Only the presence of a factory is compared, not which function it is.
        EXPECT_EQ(record->m_Factory != nullptr, row.m_Factory) << row.m_Name;
    }
}

TEST(NetEngine, registers_into_an_empty_slot_without_doing_anything)
{
    CMwEngineManager* manager = CMwEngineManager::Get();
    ASSERT_NE(manager, nullptr);
    // The manager is shared by all tests of the process, so an engine registered earlier would
    // make the result depend on the order of the tests.
    if (manager->GetEngine(kMwEngineNet))
        GTEST_SKIP() << "slot 0x12 is taken in this program";
    CMwEngine* engine = MakeNetEngine();
    engine->SetEngineId(0x12000000);
    engine->AllocNodLists();
    // The top byte of the id names the slot: 0x12000000 goes to slot 0x12, where the next line
    // looks for it.
    EXPECT_TRUE(manager->RegisterEngine(0x12000000, engine));
    EXPECT_EQ(manager->GetEngine(kMwEngineNet), engine);
    // AllocNodLists has run, but this engine has a list count of 0, so even index 0 gives null.
    EXPECT_EQ(engine->GetNodList(0), nullptr);
}
