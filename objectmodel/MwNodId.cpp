/*
 * Turns names into fixed 32-bit handles and back, and moves identifiers through archives as text
 * or as references to earlier text. A lookup goes through the index first; just a name missing
 * there is given a slot, stored in a block and entered in both structures, so the two must always
 * be changed together. One global table serves all identifiers, while each archive carries its own
 * list in its close-hook data. Writer and reader append to that list at the same points, which is
 * what makes a stored position mean the same name on both sides.
 */
#include "objectmodel/MwNodId.h"

#include "utilities/ClassicArchive.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include <cstring>

namespace
{

CMwNodIdTable* s_Table = nullptr;

// An archive's identifiers in the order first seen, and the encoding version read or written.
struct CMwNodIdList
{
    u32 m_Version = 0;
    // Whole identifier values, kind bits included: the same text under both name kinds takes two
    // entries.
    CFastBuffer<u32> m_Ids;
};

// Run as the archive's close hook. Clearing the pointer and the flag lets a later Archive call on
// the same object start a fresh list instead of using freed memory.
void FreeIdList(CClassicArchive* archive)
{
    delete static_cast<CMwNodIdList*>(archive->m_CloseHookData);
    archive->m_CloseHookData = nullptr;
    archive->m_NeedsCloseHook = 0;
}

} // namespace

/*
================
CMwNodIdTable
================
*/

namespace
{

constexpr u32 kFirstIndexShift = 32 - 14; // 16 384 entries: ordinary name sets never grow it
u32* NewSubTable()
{
    u32* slots = new u32[CMwNodIdTable::kSlotCount];
    // Filling with 0xFF bytes makes each slot equal kFreeSlot.
    std::memset(slots, 0xFF, CMwNodIdTable::kSlotCount * sizeof(u32));
    return slots;
}

// The index's own hash, eight bytes at a time: the ELF hash, one byte at a time, is needed only
// to place a new name.
u32 IndexHash(const char* name, u32 length)
{
    u64 h = 0x9E3779B97F4A7C15ull ^ length;
    u32 i = 0;
    for (; i + 8 <= length; i += 8)
        h = (h ^ ClassicLoadU64(name + i)) * 0xFF51AFD7ED558CCDull;
    // Zeroed first, so the bytes that the copy of 0 to 7 characters leaves alone do not make equal
    // names hash differently.
    u64 tail = 0;
    std::memcpy(&tail, name + i, length - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return u32(h >> 32);
}

// Takes the top bits, so the result is below the index length without a mask. With the first shift
// of 18, hash 0xFFFFFFFF gives 16383, the last entry.
u32 IndexStart(u32 hash, u32 shift)
{
    return hash >> shift;
}

} // namespace

CMwNodIdTable::CMwNodIdTable()
{
    m_SubTables[0] = NewSubTable();
    m_SubTableCount = 1;
    m_IndexShift = kFirstIndexShift;
    // The trailing parentheses zero the entries; a null m_Text is what marks one free.
    m_Index = new CIndexEntry[size_t(1) << (32 - m_IndexShift)]();
    m_Blocks.Reserve(4);
    m_Blocks.Add(new char[kFirstBlockSize]);
    m_BlockFree = m_Blocks[0];
    m_BlockLeft = m_PoolCapacity = kFirstBlockSize;
}

CMwNodIdTable::~CMwNodIdTable()
{
    for (u32* subTable : m_SubTables)
        delete[] subTable;
    delete[] m_Index;
    for (u32 i = 0; i < m_Blocks.m_Count; ++i)
        delete[] m_Blocks[i];
}

CMwNodIdTable& CMwNodIdTable::Get()
{
    if (!s_Table)
    {
        s_Table = new CMwNodIdTable;
        CClassicArchive::SetCloseHook(&FreeIdList);
    }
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
        // What was left of the previous block is abandoned: a name has to lie in one piece, and
        // earlier texts must not move.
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

u32 CMwNodIdTable::TakeFreeSlot(u32 hash)
{
    u32 slot = hash % kSlotCount;
    // From 1 to 10005, never 0 and below the prime slot count, so the five probes meet five
    // different slots. Hash 10010 gives slot 3 and step 6: slots 3, 9, 15, 21 and 27, then 33 as
    // the start in the next sub-table.
    const u32 step = hash % (kSlotCount - 2) + 1;
    const u32 stepOverFull = u32(u64(step) * kProbesPerSubTable % kSlotCount);
    for (u32 t = 0; t < kSubTableCount; ++t)
    {
        if (t == m_SubTableCount)
        {
            m_SubTables[t] = NewSubTable();
            ++m_SubTableCount;
        }
        if (m_SubTableUsed[t] == kSlotCount)
        {
            slot += stepOverFull;         // all five probes would meet other names
            if (slot >= kSlotCount)
                slot -= kSlotCount;
            continue;
        }
        const u32* subTable = m_SubTables[t];
        for (u32 probe = 0; probe < kProbesPerSubTable; ++probe)
        {
            // The slot is not claimed here; IdFromName fills it and raises the used count. Slots
            // stay below 10007, so they fit the low 16 bits of the handle.
            if (subTable[slot] == kFreeSlot)
                return t << 16 | slot;
            slot += step;
            if (slot >= kSlotCount)
                slot -= kSlotCount;
        }
    }
    return kFull;
}

void CMwNodIdTable::GrowIndex()
{
    const CIndexEntry* old = m_Index;
    const size_t oldLength = size_t(1) << (32 - m_IndexShift);
    --m_IndexShift;
    const u32 mask = (u32(1) << (32 - m_IndexShift)) - 1;
    m_Index = new CIndexEntry[size_t(mask) + 1]();
    for (size_t i = 0; i < oldLength; ++i)
    {
        if (!old[i].m_Text)
            continue;
        // The stored hash places the entry again without reading its text. No equality test is
        // needed, as the old entries are all different names.
        u32 at = IndexStart(old[i].m_Hash, m_IndexShift);
        while (m_Index[at].m_Text)
            at = (at + 1) & mask;
        m_Index[at] = old[i];
    }
    delete[] old;
}

u32 CMwNodIdTable::IdFromName(const char* name)
{
    if (!name)
        name = "";
    const u32 length = u32(std::strlen(name));
    const u32 hash = IndexHash(name, length);

    const u32 mask = (u32(1) << (32 - m_IndexShift)) - 1;
    u32 at = IndexStart(hash, m_IndexShift);
    for (; m_Index[at].m_Text; at = (at + 1) & mask)
        if (m_Index[at].m_Hash == hash && std::strcmp(m_Index[at].m_Text, name) == 0)
            return m_Index[at].m_Handle;

    // The index probe ended on a free entry, and at still points to it; nothing may change the
    // index before the new entry is written there.
    const u32 handle = TakeFreeSlot(HashElf(name));
    if (handle == kFull)
    {
        ClassicLogLine.Format("Name table full: \"%.64s\" not added\r\n", name);
        CClassicLog::Get().Flush();
        return kFull;
    }
    const char* text = Store(name, length);
    m_SubTables[handle >> 16][handle & 0xFFFF] = m_Names.m_Count;
    ++m_SubTableUsed[handle >> 16];
    m_Names.Add(text);
    m_Index[at] = CIndexEntry{text, hash, handle};
    // Growth starts above three quarters full: with 16384 entries, at the 12289th name. The free
    // entries this keeps are what ends the probing loops. It comes after the insertion because at
    // and mask belong to the old length.
    if (u64(m_Names.m_Count) * 4 > u64(mask + 1) * 3)
        GrowIndex();
    return handle;
}

const char* CMwNodIdTable::GetNameChars(u32 handle) const
{
    // A handle may come from any identifier value, so both halves are checked before indexing;
    // sub-tables not made yet are null pointers.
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

// Texts obtained from GetNameChars die with the table, and handles lose their meaning. A later Get
// would build an empty table and install the hook again.
void DestroyNodIdTable()
{
    delete s_Table;
    s_Table = nullptr;
    CClassicArchive::SetCloseHook(nullptr);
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
        // Numbers are below 0x40000000, so the signed cast cannot turn negative; 7 becomes "7",
        // then "Id7".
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

/*
================
Archived identifiers
================
*/

namespace
{

constexpr u32 kIdVersion = 3;
// Narrower than the handle mask: positions use 28 bits, and a name whose position would not fit is
// written out in full again.
constexpr u32 kBackReferenceMask = 0x0FFFFFFF;

bool IdFailed(const char* reason, u32 word)
{
    ClassicLogLine.Format("Identifier not read: %s (0x%08x)\r\n", reason, word);
    CClassicLog::Get().Flush();
    return false;
}

CMwNodId NameId(const CClassicString& name, u32 kind)
{
    return CMwNodId(CMwNodIdTable::Get().IdFromName(name.Text()) | kind);
}

} // namespace

bool CMwNodId::Archive(CClassicArchive& archive)
{
    CMwNodIdList* list = static_cast<CMwNodIdList*>(archive.m_CloseHookData);
    if (!list)
    {
        CMwNodIdTable::Get(); // the close hook frees the list
        list = new CMwNodIdList;
        archive.m_CloseHookData = list;
        archive.m_NeedsCloseHook = 1;
        list->m_Version = archive.m_IsWriting ? kIdVersion : 0; // a short read leaves no known version
        archive.ArchiveHexU32s(&list->m_Version);
    }

    if (archive.m_IsWriting)
    {
        u32 word = m_Value;
        const char* name = IsName() ? GetNameChars() : nullptr;
        if (IsName() && !name)
            word = kUnassigned;           // a handle that names nothing
        if (!name)
        {
            archive.WriteHexU32s(&word);
            return true;
        }
        u32 position = 0;
        while (position < list->m_Ids.m_Count && list->m_Ids[position] != m_Value)
            ++position;
        if (position < list->m_Ids.m_Count && position + 1 <= kBackReferenceMask)
        {
            // Positions count from 1 because low bits of 0 announce that the text follows. The
            // third listed name, of kind 1, is written as 0x40000003.
            word = (m_Value & kKindMask) | (position + 1);
            archive.WriteHexU32s(&word);
            return true;
        }
        word = m_Value & kKindMask;
        archive.WriteHexU32s(&word);
        CClassicString text(name);
        archive.WriteStrings(&text);
        // Must match the Add in the version 3 read, or all later back-references would shift.
        list->m_Ids.Add(m_Value);
        return true;
    }

    CClassicString text;
    u32 word = 0;
    switch (list->m_Version)
    {
    case 3:
    {
        archive.ReadHexU32s(&word);
        const u32 kind = word & kKindMask;
        // Numbers and unassigned identifiers are complete in this word and never enter the list.
        if (kind != kKindName1 && kind != kKindName2)
        {
            m_Value = word;
            return true;
        }
        // 0x40000002 gives index 2 and takes the second list entry, whose own kind bits are used
        // rather than those of the word.
        if (const u32 index = word & kBackReferenceMask)
        {
            if (index > list->m_Ids.m_Count)
            {
                m_Value = kUnassigned;
                return IdFailed("back-reference past the list", word);
            }
            m_Value = list->m_Ids[index - 1];
            return true;
        }
        archive.ReadStrings(&text);
        *this = NameId(text, kind);
        list->m_Ids.Add(m_Value);         // also when the table was full: positions stay in step
        return true;
    }
    // Version 2 has no back-references: the text follows each name word, and the list stays empty.
    case 2:
        archive.ReadU32s(&word);          // not used
        archive.ReadU32s(&word);
        if ((word & kKindMask) == kKindName1 || (word & kKindMask) == kKindName2)
        {
            archive.ReadStrings(&text);
            *this = NameId(text, word & kKindMask);
        }
        else
            m_Value = word;
        return true;
    case 1:
    {
        archive.ReadU32s(&word);          // not used
        // Here the kind is a small code, not high bits: 0 unassigned, 2 a kind-2 name, 3 a number
        // stored as decimal text, any other value a kind-1 name.
        u32 kind = 0;
        archive.ReadU32s(&kind);
        if (kind == 0)
        {
            m_Value = kUnassigned;
            return true;
        }
        archive.ReadStrings(&text);
        if (kind == 2)
            *this = NameId(text, kKindName2);
        else if (kind != 3)
            *this = NameId(text, kKindName1);
        else
        {
            // Still holds the unused first word until cleared, which must not pass for the parsed
            // number.
            word = 0;
            text.ParseUInt(word);
            if (word >= kKindName1)
            {
                m_Value = kUnassigned;    // would read as a name or unassigned
                return IdFailed("number out of range", word);
            }
            m_Value = word;
        }
        return true;
    }
    default:
        return true;                      // an unknown encoding: nothing is read
    }
}
