/*
 * Keeps byte samples in a ring, appending at the tail and dropping from the head, with the byte
 * total corrected at both ends.
 */
#include "net/NetHttpRateMeter.h"

#include "objectmodel/MwCmdBuffer.h"

#include <cassert>

CNetRateMeter::CNetRateMeter(u32 capacity)
{
    if (capacity)
    {
        m_Items = new CSample[capacity];
        m_Capacity = capacity;
    }
}

CNetRateMeter::~CNetRateMeter()
{
    delete[] m_Items;
}

void CNetRateMeter::Add(u32 bytes, u32 timeMs)
{
    if (m_Count == m_Capacity)
    {
        const u32 capacity = m_Capacity ? m_Capacity * 2 : 2;
        CSample* items = new CSample[capacity];
        // GetSample reads through the old head and capacity, so the fields change after the copy.
        // A full ring of 4 becomes 8 with its oldest sample at index 0 and the next one landing at
        // index 4.
        for (u32 i = 0; i < m_Count; ++i)
            items[i] = GetSample(i);
        delete[] m_Items;
        m_Items = items;
        m_Capacity = capacity;
        m_Head = 0;
        m_Tail = m_Count;
    }
    m_Items[m_Tail] = CSample{bytes, timeMs};
    m_Tail = (m_Tail + 1) % m_Capacity;
    ++m_Count;
    m_Total += bytes;
}

void CNetRateMeter::Purge(u32 timeMs)
{
    // Stops at the first sample that is recent enough, which relies on times being added in rising
    // order.
    while (m_Count && m_Items[m_Head].m_TimeMs < timeMs)
    {
        m_Total -= m_Items[m_Head].m_Bytes;
        m_Head = (m_Head + 1) % m_Capacity;
        --m_Count;
    }
}

const CNetRateMeter::CSample& CNetRateMeter::GetSample(u32 i) const
{
    assert(i < m_Count);
    return m_Items[(m_Head + i) % m_Capacity];
}

u32 NetStoredTimeMs()
{
    CMwCmdBufferCore* core = CMwCmdBufferCore::Get();
    return core ? *core->GetTimer().GetTimePtr() : 0;
}
