// The Network engine object: its class query, its create table limited to the nine message
// classes, and its registration in the engine manager.
#include "net/NetClassIds.h"
#include "net/NetEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    for (u32 number = 0; number <= 0x20; ++number)
    {
        const u32 id = 0x12000000 | number << 12;
        const bool listed = std::find(std::begin(nine), std::end(nine), id) != std::end(nine);
        EXPECT_EQ(IsNetCreatableId(id), listed) << std::hex << id;
        CMwNod* out = reinterpret_cast<CMwNod*>(&out);
        CMwNod* nod = engine.CreateInstance(id, &out);
        EXPECT_EQ(out, nod) << "the result is stored through out, null included";
        if (!nod)
            continue;
        EXPECT_TRUE(listed) << std::hex << id;
        EXPECT_EQ(nod->GetClassId(), id);
        EXPECT_EQ(nod->GetRefCount(), 0u);
        nod->AddRef();
        nod->Release();
    }
    // The file-transfer classes with registry factories are not the engine's to create.
    for (u32 id : {kNetClassId_CNetFileTransfer, kNetClassId_CNetSource, kNetClassId_CNetNod, kNetClassId_CNetFormTimed})
        EXPECT_FALSE(IsNetCreatableId(id));
    for (u32 i = 0; i < NetCreatables().GetCount(); ++i)
        EXPECT_TRUE(IsNetCreatableId(NetCreatables().GetRow(i).m_ClassId));
}

TEST(NetEngine, registers_into_an_empty_slot_without_doing_anything)
{
    CMwEngineManager* manager = CMwEngineManager::Get();
    ASSERT_NE(manager, nullptr);
    if (manager->GetEngine(kMwEngineNet))
        GTEST_SKIP() << "slot 0x12 is taken in this program";
    CMwEngine* engine = MakeNetEngine();
    engine->SetEngineId(0x12000000);
    engine->AllocNodLists();
    EXPECT_TRUE(manager->RegisterEngine(0x12000000, engine));
    EXPECT_EQ(manager->GetEngine(kMwEngineNet), engine);
    EXPECT_EQ(engine->GetNodList(0), nullptr);
}
