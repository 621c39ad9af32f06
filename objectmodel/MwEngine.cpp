/*
 * Turns class ids into new nodes through sorted create tables and controls how long the engines
 * live. A creation request goes from an engine's CreateInstance to a table, whose binary search
 * finds the creator to call. The manager files an engine by number in m_Slots for lookup and once
 * in m_Engines, which settles ownership and deletion order. Its destructor and its ReleaseNods
 * both tear down through DestroyEngines.
 */
#include "objectmodel/MwEngine.h"

#include "utilities/ClassicLog.h"

#include <new>
#include <utility>

MW_DEFINE_CLASS(CMwEngine, kMwFactory, nullptr);

/*
================
CMwCreatableTable
================
*/

u32 CMwCreatableTable::LowerBound(u32 classId) const
{
    // The answer stays within [low, high]. With ids 10, 20, 30, a search for 25 tries 20 (low =
    // 2), then 30 (high = 2) and returns 2; a search for 40 returns 3, the count.
    u32 low = 0, high = m_Rows.m_Count;
    while (low < high)
    {
        const u32 mid = low + (high - low) / 2;
        if (m_Rows.m_Items[mid].m_ClassId < classId)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void CMwCreatableTable::Add(const CMwCreatable* rows, u32 count)
{
    // Room for the case without duplicates: the loop writes at m_Items[m_Count] directly and never
    // grows the buffer itself.
    m_Rows.Reserve(m_Rows.m_Count + count);
    for (u32 i = 0; i < count; ++i)
    {
        const CMwCreatable& row = rows[i];
        const u32 at = LowerBound(row.m_ClassId);
        if (at < m_Rows.m_Count && m_Rows.m_Items[at].m_ClassId == row.m_ClassId)
        {
            // The same row listed again is skipped silently, so adding a class list twice does no
            // harm.
            if (m_Rows.m_Items[at].m_Create != row.m_Create)
            {
                ClassicLogLine.Format("Creatable class 0x%08x listed twice: the second row is ignored\r\n",
                                      row.m_ClassId);
                CClassicLog::Get().Flush();
            }
            continue;
        }
        // Shifts from the end down, so that no row is overwritten before it has been copied.
        for (u32 j = m_Rows.m_Count; j > at; --j)
            m_Rows.m_Items[j] = m_Rows.m_Items[j - 1];
        m_Rows.m_Items[at] = row;
        ++m_Rows.m_Count;
    }
}

CMwNod* CMwCreatableTable::Create(u32 classId) const
{
    const u32 at = LowerBound(classId);
    // The count is tested first: for an id above every row, LowerBound returns an index past the
    // last one.
    if (at == m_Rows.m_Count || m_Rows.m_Items[at].m_ClassId != classId)
        return nullptr;
    return m_Rows.m_Items[at].m_Create();
}

CMwCreatableTable& MwFoundationCreatables()
{
    static CMwCreatableTable s_Table;
    return s_Table;
}

bool MwIsListedId(const u32* ids, u32 count, u32 classId)
{
    for (u32 i = 0; i < count; ++i)
        if (ids[i] == classId)
            return true;
    return false;
}

CMwNod* MwCreateFromTable(const CMwCreatableTable& table, bool creatable, u32 classId, CMwNod** out)
{
    CMwNod* nod = nullptr;
    try
    {
        nod = creatable ? table.Create(classId) : nullptr;
    }
    catch (const std::bad_alloc&)
    {
        nod = nullptr;                    // out of memory: no object
    }
    if (out)
        *out = nod;
    return nod;
}

/*
================
CMwEngine
================
*/

CMwEngine::~CMwEngine()
{
    // Does nothing when the lists have already gone, since the count is then 0.
    CMwEngine::ReleaseNods();
}

void CMwEngine::ReleaseNods()
{
    // Taken out first: a node released here may reach the engine again.
    CFastBuffer<CMwNod*>* lists = std::exchange(m_NodLists, nullptr);
    const u32 count = std::exchange(m_NodListCount, 0);
    for (u32 i = 0; i < count; ++i)
        for (u32 j = 0; j < lists[i].m_Count; ++j)
            if (CMwNod* nod = lists[i].m_Items[j])
                nod->Release();
    delete[] lists;
}

u32 CMwEngine::GetNodListCount() const
{
    return 0;
}

bool CMwEngine::OnRegistered()
{
    return true;
}

CMwNod* CMwEngine::CreateInstance(u32, CMwNod**)
{
    return nullptr;
}

void CMwEngine::AllocNodLists()
{
    // Qualified, because on a manager the virtual call would destroy its engines.
    CMwEngine::ReleaseNods();
    m_NodListCount = GetNodListCount();
    m_NodLists = m_NodListCount ? new CFastBuffer<CMwNod*>[m_NodListCount] : nullptr;
}

u32 CMwFoundationsEngine::GetNodListCount() const
{
    return 1;
}

CMwNod* CMwFoundationsEngine::CreateInstance(u32 classId, CMwNod** out)
{
    CMwNod* nod = MwFoundationCreatables().Create(classId);
    if (out)
        *out = nod;
    return nod;
}

/*
================
CMwEngineManager
================
*/

CMwEngineManager::CMwEngineManager()
{
    if (!s_Manager)
        s_Manager = this;
}

CMwEngineManager::~CMwEngineManager()
{
    // Has to happen here, while m_Slots and m_Engines still exist; the base destructor releases
    // only node lists.
    DestroyEngines();
    if (s_Manager == this)
        s_Manager = nullptr;
}

u32 CMwEngineManager::GetClassId() const
{
    return kMwClassId_CMwEngineManager;
}

bool CMwEngineManager::IsKindOf(u32 classId) const
{
    return classId == kMwClassId_CMwEngineManager || CMwEngine::IsKindOf(classId);
}

bool CMwEngineManager::RegisterEngine(u32 engineId, CMwEngine* engine)
{
    const u32 number = MwEngineOf(engineId);
    if (!engine || number >= kSlotCount)
    {
        ClassicLogLine.Format("RegisterEngine: no slot for engine 0x%08x\r\n", engineId);
        CClassicLog::Get().Flush();
        return false;
    }
    // A second engine under the same number takes over the slot; the first stays in m_Engines and
    // is still deleted at teardown.
    m_Slots[number] = engine;
    bool listed = false; // the same engine twice would be deleted twice
    for (u32 i = 0; i < m_Engines.m_Count && !listed; ++i)
        listed = m_Engines.m_Items[i] == engine;
    if (!listed)
        m_Engines.Add(engine);
    // A false answer undoes nothing: the engine stays registered and owned.
    return engine->OnRegistered();
}

void CMwEngineManager::DestroyEngines()
{
    for (u32 i = m_Engines.m_Count; i-- > 0;)
    {
        CMwEngine* engine = m_Engines.m_Items[i];
        if (!engine)
            continue;
        // Runs while the engine is whole and still in its slot, so code reached by a released node
        // can still find it.
        engine->ReleaseNods();
        // Checks every slot, as one engine may be registered under several numbers.
        for (CMwEngine*& slot : m_Slots)
            if (slot == engine)
                slot = nullptr;
        delete engine;
        m_Engines.m_Items[i] = nullptr;
    }
    m_Engines.Free();
    if (s_Manager == this)
        s_Manager = nullptr;
    // Qualified: the virtual ReleaseNods would lead straight back into DestroyEngines without end.
    CMwEngine::ReleaseNods();
}

void CMwEngineManager::ReleaseNods()
{
    DestroyEngines();
}
