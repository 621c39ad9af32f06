/*
 * Creates the network-message classes by id from the table the class lists fill, and treats only
 * ids listed by NetFormCreatables as its own.
 */
#include "net/NetEngine.h"

#include "net/NetClassIds.h"
#include "net/NetNod.h"

CMwCreatableTable& NetCreatables()
{
    // Built on the first call, so rows can be added at any time.
    static CMwCreatableTable s_Table;
    return s_Table;
}

bool IsNetCreatableId(u32 classId)
{
    u32 count = 0;
    const CMwCreatable* forms = NetFormCreatables(count);
    for (u32 i = 0; i < count; ++i)
        if (forms[i].m_ClassId == classId)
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
    return MwCreateFromTable(NetCreatables(), IsNetCreatableId(classId), classId, out);
}

CMwEngine* MakeNetEngine()
{
    return new CNetEngine;
}
