#include "objectmodel/MwNod.h"

#include "objectmodel/MwNodId.h"

#include <cassert>
#include <cstring>

namespace
{

// Read through VirtualParamGet: a node's identifier has no field of its own here.
CMwMemberInfo s_IdName = {kMwTypeString, kMwMemberId_IdName, nullptr, "IdName", "m_IdName", "Id Name",
                          kMwAccessRead | kMwAccessVirtualGet, 0};
CMwMemberInfo* const s_NodMembers[] = {&s_IdName};

} // namespace

CMwClassInfo CMwNod::s_ClassInfo(kMwClassId_CMwNod, nullptr, "CMwNod", MwFactoryOf<CMwNod, kMwFactory>(),
                                 MwMemberTableOf(s_NodMembers));

CMwNod::CMwNod(const CMwNod&)
{
}

CMwNod& CMwNod::operator=(const CMwNod&)
{
    return *this;
}

CMwNod::~CMwNod()
{
    m_State |= kDestroying;
    // Each pass takes every entry out before telling it; a dependant may remove others (they
    // are not told) or add new ones (told in a later pass).
    while (m_Dependants)
    {
        bool told = false;
        const u32 count = m_Dependants->m_Count;
        for (u32 i = 0; i < count && i < m_Dependants->m_Count; ++i)
        {
            CMwNod* dependant = m_Dependants->m_Items[i];
            if (!dependant)
                continue;
            m_Dependants->m_Items[i] = nullptr;
            told = true;
            dependant->OnNodDestroyed(this);
        }
        if (!told)
            break;
    }
    delete m_Dependants;
}

/*
================
Class and identifier
================
*/

CMwClassInfo* CMwNod::GetClassInfo() const
{
    return &s_ClassInfo;
}

u32 CMwNod::GetClassId() const
{
    return kClassId;
}

bool CMwNod::IsKindOf(u32 classId) const
{
    return GetClassInfo()->IsKindOf(classId);
}

CMwNodId* CMwNod::GetIdPtr()
{
    return nullptr;
}

void CMwNod::SetIdName(const char* name)
{
    CMwNodId* id = GetIdPtr();
    if (!id)
        return;
    if (!name || !name[0] || std::strcmp(name, "Unassigned") == 0)
        id->m_Value = CMwNodId::kUnassigned;
    else
        *id = NameIdFromString(name);
}

u32 CMwNod::GetMemberId(u32 index) const
{
    const CMwClassInfo* record = GetClassInfo()->GetEnumeratedRecord();
    if (!record)
        return index | kMwMemberId_IdName;
    if (index == 0)
        return kMwMemberId_IdName;
    return index - 1 < record->m_MemberCount ? record->m_Members[index - 1]->m_MemberId
                                             : record->m_ClassId | (index - 1);
}

u32 CMwNod::GetMemberCount() const
{
    const CMwClassInfo* record = GetClassInfo()->GetEnumeratedRecord();
    return record ? record->m_MemberCount + 1 : 1;
}

/*
================
Chunks and hooks
================
*/

u32 CMwNod::GetChunkFlags(u32 chunkId) const
{
    return chunkId == kMwChunkId_CMwNod ? kMwChunkKnown : kMwChunkUnknown;
}

u32 CMwNod::GetChunkId(u32 index) const
{
    return index | kMwChunkId_CMwNod;
}

u32 CMwNod::GetChunkCount() const
{
    return 1;
}

void CMwNod::OnArchiveLoaded()
{
}

void CMwNod::OnFidDelivered(CSystemFid*, CSystemFid*)
{
}

void CMwNod::OnLoadParamsApplied(CSystemLoadParams*, CSystemLoadParams*)
{
}

bool CMwNod::OnFidLoad(CMwNod**, CSystemFid*)
{
    return false;
}

bool CMwNod::OnFidLoadCheck(CMwNod**, CSystemFid*)
{
    return false;
}

u32 CMwNod::GetHeaderChunkId(u32 index) const
{
    return index | kMwChunkId_CMwNod;
}

u32 CMwNod::GetHeaderChunkCount() const
{
    return 0;
}

u32 CMwNod::GetExtraChunkId(u32 index) const
{
    return index | kMwChunkId_CMwNod;
}

u32 CMwNod::GetExtraChunkCount() const
{
    return 0;
}

/*
================
References and dependants
================
*/

void CMwNod::OnNodDestroyed(CMwNod*)
{
}

void CMwNod::OnNodReleased(CMwNod* nod)
{
    nod->DetachDependant(this);
}

u32 CMwNod::Release()
{
    if (m_RefCount == 0)
        return m_RefCount = 0xFFFFFFFF;
    if (--m_RefCount != 0 || (m_State & kReleasing))
        return m_RefCount; // a Release inside the loop below leaves the deletion to it
    if (!HasDependants())
    {
        delete this;
        return 0;
    }
    // Detaching dependants leave the list (the last entry moves into the slot), so the index
    // advances only past one that stayed. The node outlives the loop even when the last detach
    // empties the list, and dies after it.
    m_State |= kReleasing;
    for (u32 i = 0; m_Dependants && i < m_Dependants->m_Count;)
    {
        const u32 before = m_Dependants->m_Count;
        m_Dependants->m_Items[i]->OnNodReleased(this);
        if (m_Dependants->m_Count >= before)
            ++i;
    }
    m_State &= ~kReleasing;
    if (m_RefCount == 0 && !HasDependants())
    {
        delete this;
        return 0;
    }
    return m_RefCount;
}

void CMwNod::AddDependant(CMwNod* watcher)
{
    assert(watcher);
    if (!m_Dependants)
    {
        m_Dependants = new CFastBuffer<CMwNod*>;
        m_Dependants->Reserve(4);
    }
    m_Dependants->Add(watcher);
}

bool CMwNod::TryRemoveDependant(CMwNod* watcher)
{
    if (!m_Dependants)
        return false;
    CFastBuffer<CMwNod*>& list = *m_Dependants;
    for (u32 i = 0; i < list.m_Count; ++i)
        if (list.m_Items[i] == watcher)
        {
            list.m_Items[i] = list.m_Items[--list.m_Count];
            return true;
        }
    return false;
}

void CMwNod::RemoveDependant(CMwNod* watcher)
{
    TryRemoveDependant(watcher);
}

void CMwNod::DetachDependant(CMwNod* watcher)
{
    if (TryRemoveDependant(watcher) && m_RefCount == 0 && !HasDependants() && !(m_State & (kReleasing | kDestroying)))
        delete this;
}
