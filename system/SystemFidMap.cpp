#include "system/SystemFidMap.h"

#include "utilities/ClassicHash.h"

#include <cstdlib>
#include <new>

namespace
{

constexpr u32 kFirstCount = 50;           // NextHashPrime(50) slots at the first entry

CSystemFidMap* s_Map = nullptr;

} // namespace

CSystemFidMap::~CSystemFidMap()
{
    std::free(m_Entries);
}

u32 CSystemFidMap::Home(const CMwNod* key) const
{
    // Nodes are heap blocks of 16-byte alignment: the low bits carry nothing.
    const u64 bits = u64(reinterpret_cast<uintptr_t>(key)) >> 4;
    return u32((bits * 0x9E3779B97F4A7C15ull) >> 32) % m_Capacity;
}

u32 CSystemFidMap::Find(const CMwNod* key) const
{
    if (!m_Count || !key)
        return m_Capacity;
    for (u32 slot = Home(key);; slot = slot + 1 == m_Capacity ? 0 : slot + 1)
    {
        if (m_Entries[slot].m_Key == key)
            return slot;
        if (!m_Entries[slot].m_Key)
            return m_Capacity;
    }
}

uintptr_t CSystemFidMap::Get(const CMwNod* key) const
{
    const u32 slot = Find(key);
    return slot < m_Capacity ? m_Entries[slot].m_Value : 0;
}

void CSystemFidMap::Set(const CMwNod* key, uintptr_t value)
{
    if (!key)
        return;
    const u32 found = Find(key);
    if (found < m_Capacity)
    {
        if (value)
            m_Entries[found].m_Value = value;
        else
            Remove(found);
        return;
    }
    if (!value)
        return;
    if (!m_Capacity)
        Rehash(NextHashPrime(kFirstCount));
    u32 slot = Home(key);
    while (m_Entries[slot].m_Key)
        slot = slot + 1 == m_Capacity ? 0 : slot + 1;
    m_Entries[slot] = CEntry{key, value};
    ++m_Count;
    if (u64(m_Count) * 4 > u64(m_Capacity) * 3)
        Rehash(NextHashPrime(2 * m_Count + 2));
}

uintptr_t CSystemFidMap::Increment(const CMwNod* key)
{
    const uintptr_t value = Get(key) + 1;
    Set(key, value);
    return value;
}

// Backward-shift deletion: every entry after the hole that could live in it moves back, so each
// run stays unbroken from its home slot.
void CSystemFidMap::Remove(u32 slot)
{
    u32 hole = slot;
    for (u32 next = hole + 1 == m_Capacity ? 0 : hole + 1; m_Entries[next].m_Key;
         next = next + 1 == m_Capacity ? 0 : next + 1)
    {
        const u32 home = Home(m_Entries[next].m_Key);
        // The entry stays when its home lies cyclically in (hole, next].
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays)
            continue;
        m_Entries[hole] = m_Entries[next];
        hole = next;
    }
    m_Entries[hole] = CEntry{nullptr, 0};
    --m_Count;
}

void CSystemFidMap::Rehash(u32 capacity)
{
    CEntry* old = m_Entries;
    const u32 oldCapacity = m_Capacity;
    CEntry* fresh = static_cast<CEntry*>(std::calloc(capacity, sizeof(CEntry)));
    if (!fresh)
        throw std::bad_alloc();
    m_Entries = fresh;
    m_Capacity = capacity;
    for (u32 i = 0; i < oldCapacity; ++i)
        if (old[i].m_Key)
        {
            u32 slot = Home(old[i].m_Key);
            while (m_Entries[slot].m_Key)
                slot = slot + 1 == m_Capacity ? 0 : slot + 1;
            m_Entries[slot] = old[i];
        }
    std::free(old);
}

void CSystemFidMap::Clear()
{
    std::free(m_Entries);
    m_Entries = nullptr;
    m_Capacity = m_Count = 0;
}

CSystemFidMap& SystemFidMap()
{
    if (!s_Map)
        s_Map = new CSystemFidMap;
    return *s_Map;
}

void SystemFidMapForget(const CMwNod* key)
{
    if (s_Map && s_Map->GetCount())
        s_Map->Set(key, 0);
}
