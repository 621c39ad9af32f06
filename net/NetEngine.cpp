#include "net/NetEngine.h"

#include "net/NetClassIds.h"

#include <new>

namespace
{

const u32 s_CreatableIds[] = {
    kNetClassId_CNetServerInfo,        kNetClassId_CNetClientInfo,       kNetClassId_CNetFormQuerrySessions,
    kNetClassId_CNetFormEnumSessions,  kNetClassId_CNetFormPing,         kNetClassId_CNetFormNodsContainer,
    kNetClassId_CNetFormModelerPlugin, kNetClassId_CNetFormConnectionAdmin, kNetClassId_CNetFileTransferForm,
};

} // namespace

CMwCreatableTable& NetCreatables()
{
    static CMwCreatableTable s_Table;
    return s_Table;
}

bool IsNetCreatableId(u32 classId)
{
    for (u32 id : s_CreatableIds)
        if (id == classId)
            return true;
    return false;
}

u32 CNetEngine::GetNodListCount() const
{
    return 0;
}

bool CNetEngine::OnRegistered()
{
    return true;
}

CMwNod* CNetEngine::CreateInstance(u32 classId, CMwNod** out)
{
    CMwNod* nod = nullptr;
    try
    {
        nod = IsNetCreatableId(classId) ? NetCreatables().Create(classId) : nullptr;
    }
    catch (const std::bad_alloc&)
    {
        nod = nullptr;                    // out of memory: no object
    }
    if (out)
        *out = nod;
    return nod;
}

CMwEngine* MakeNetEngine()
{
    return new CNetEngine;
}
