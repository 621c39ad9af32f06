#include "objectmodel/MwNodId.h"

#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include <cstring>

namespace
{

CMwNodIdTable* s_Table = nullptr;

} // namespace

/*
================
CMwNodIdTable
================
*/

CMwNodIdTable::CMwNodIdTable()
{
    m_SubTables[0] = new u32[kSlotCount];
    std::memset(m_SubTables[0], 0xFF, kSlotCount * sizeof(u32));
    m_SubTableCount = 1;
    m_Blocks.Reserve(4);
    m_Blocks.Add(new char[kFirstBlockSize]);
    m_BlockFree = m_Blocks[0];
    m_BlockLeft = m_PoolCapacity = kFirstBlockSize;
}

CMwNodIdTable::~CMwNodIdTable()
{
    for (u32* subTable : m_SubTables)
        delete[] subTable;
    for (u32 i = 0; i < m_Blocks.m_Count; ++i)
        delete[] m_Blocks[i];
}

CMwNodIdTable& CMwNodIdTable::Get()
{
    if (!s_Table)
        s_Table = new CMwNodIdTable;
    return *s_Table;
}

const char* CMwNodIdTable::Store(const char* name, u32 length)
{
    const u32 need = length + 1;
    if (need > m_BlockLeft)
    {
        // The pool grows by the one-and-a-half rule, one block at a time.
        const u32 grown = CFastBuffer<char>::GrownCapacity(m_PoolCapacity, m_PoolCapacity + need);
        const u32 size = grown - m_PoolCapacity;
        m_Blocks.Add(new char[size]);
        m_BlockFree = m_Blocks[m_Blocks.m_Count - 1];
        m_BlockLeft = size;
        m_PoolCapacity = grown;
    }
    char* text = m_BlockFree;
    std::memcpy(text, name, need);
    m_BlockFree += need;
    m_BlockLeft -= need;
    return text;
}

u32 CMwNodIdTable::IdFromName(const char* name)
{
    if (!name)
        name = "";
    u32 length = 0;
    const u32 hash = HashElf(name, &length);
    u32 slot = hash % kSlotCount;
    const u32 step = hash % (kSlotCount - 2) + 1;

    for (u32 t = 0; t < kSubTableCount; ++t)
    {
        if (t == m_SubTableCount)
        {
            m_SubTables[t] = new u32[kSlotCount];
            std::memset(m_SubTables[t], 0xFF, kSlotCount * sizeof(u32));
            ++m_SubTableCount;
        }
        u32* subTable = m_SubTables[t];
        // The next sub-table starts where this one's probing stopped: one step past the last probe.
        for (u32 probe = 0; probe < kProbesPerSubTable; ++probe)
        {
            const u32 index = subTable[slot];
            if (index == kFreeSlot)
            {
                subTable[slot] = m_Names.m_Count;
                m_Names.Add(Store(name, length));
                return t << 16 | slot;
            }
            if (std::strcmp(m_Names[index], name) == 0)
                return t << 16 | slot;
            slot += step;
            if (slot >= kSlotCount)
                slot -= kSlotCount;
        }
    }

    ClassicLogLine.Format("Name table full: \"%.64s\" not added\r\n", name);
    CClassicLog::Get().Flush();
    return kFull;
}

const char* CMwNodIdTable::GetNameChars(u32 handle) const
{
    const u32 t = handle >> 16, slot = handle & 0xFFFF;
    if (t >= m_SubTableCount || slot >= kSlotCount)
        return nullptr;
    const u32 index = m_SubTables[t][slot];
    return index == kFreeSlot ? nullptr : m_Names[index];
}

void CreateNodIdTable()
{
    CMwNodIdTable::Get();
}

void DestroyNodIdTable()
{
    delete s_Table;
    s_Table = nullptr;
}

/*
================
CMwNodId
================
*/

const char* CMwNodId::GetNameChars() const
{
    return IsName() ? CMwNodIdTable::Get().GetNameChars(m_Value & kHandleMask) : nullptr;
}

void CMwNodId::GetText(CClassicString& out) const
{
    if (IsNumber())
    {
        out.SetInt(s32(m_Value));
        out.Prepend("Id");
    }
    else if (IsName())
        out = GetNameChars();
    else
        out = "Unassigned";
}

CClassicString CMwNodId::GetName() const
{
    CClassicString text;
    GetText(text);
    return text;
}

CMwNodId NameIdFromNumber(u32 n)
{
    return CMwNodId(n);
}

CMwNodId NameIdFromString(const char* text)
{
    return CMwNodId(CMwNodIdTable::Get().IdFromName(text) | CMwNodId::kKindName1);
}
