// The framework's start-up and shutdown, in the order the application and every test follow.
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwEngine.h"
#include "objectmodel/MwNodId.h"

#include <utility>

namespace
{

CMwEngineManager* s_Manager = nullptr;    // the framework's reference
bool s_Started = false;

CMwEngine* MakeFoundationsEngine()
{
    return new CMwFoundationsEngine;
}

} // namespace

bool MwStartFramework(const CMwEngineMakers& makers)
{
    if (s_Started)
        return true;
    // Set before the work, so a nested call returns at once. It stays set when the result is
    // false, so MwShutdownFramework can still undo what was built.
    s_Started = true;
    CreateNodIdTable();
    bool sound = IsClassRegistryLinked() || LinkClassRegistry();
    s_Manager = new CMwEngineManager;
    s_Manager->AddRef();
    CreateCmdBufferCore();
    CMwCmdBufferCore::Get()->SetupBuffers();

    const struct
    {
        u32 m_EngineId;
        MwEngineMaker m_Make;
    } engines[] = {
        {kMwEngineFoundations << 24, &MakeFoundationsEngine},
        {kMwEngineSystem << 24, makers.m_System},
        {kMwEngineNet << 24, makers.m_Net},
    };
    for (const auto& e : engines)
    {
        if (!e.m_Make || s_Manager->GetEngine(MwEngineOf(e.m_EngineId)))
            continue;
        CMwEngine* engine = e.m_Make();
        if (!engine)
            continue;
        engine->SetEngineId(e.m_EngineId);
        engine->AllocNodLists();
        // RegisterEngine stands left of the && so that it runs even after an earlier fault has
        // made sound false.
        sound = s_Manager->RegisterEngine(e.m_EngineId, engine) && sound;
    }
    return sound;
}

void MwShutdownFramework()
{
    // Clears the flag as it tests it, which makes a repeated call harmless.
    if (!std::exchange(s_Started, false))
        return;
    CMwEngineManager* manager = std::exchange(s_Manager, nullptr);
    // Called outright because Release deletes the manager only if no one else holds a reference;
    // the engines must be gone before the name table and the core are.
    manager->DestroyEngines();
    manager->Release();
    DestroyNodIdTable();
    DeleteCmdBufferCore();
}

bool MwIsFrameworkStarted()
{
    return s_Started;
}
