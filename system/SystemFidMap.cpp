// The numbering map, and the tree operations of the Kvn reference tables that use it (the
// CSystemFids members declared under "numbering map" and ArchiveTree).
#include "system/SystemFidMap.h"

#include "objectmodel/MwChunk.h"
#include "system/SystemFidFactory.h"
#include "system/SystemFids.h"
#include "utilities/ClassicHash.h"

#include <cstdlib>
#include <new>

namespace
{

constexpr u32 kFirstCount = 50;           // NextHashPrime(50) slots at the first entry

// Stays null until SystemFidMap is first called, so forgetting a key never creates the map.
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
    // The slot depends on m_Capacity, which must not be 0 here; after a change of capacity every
    // entry needs a new place.
    return u32((bits * 0x9E3779B97F4A7C15ull) >> 32) % m_Capacity;
}

u32 CSystemFidMap::Find(const CMwNod* key) const
{
    // A count of 0 also covers the map without storage, where Home would divide by 0. The probe
    // below ends because Set always leaves free slots.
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

// A value of 0 means absent, so storing 0 removes the key, and doing so for an unknown key changes
// nothing.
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
    // Checked after the insertion. With a capacity of 53, the 39th entry stays (156 against 159)
    // and the 40th (160) rehashes to NextHashPrime(82).
    if (u64(m_Count) * 4 > u64(m_Capacity) * 3)
        Rehash(NextHashPrime(2 * m_Count + 2));
}

uintptr_t CSystemFidMap::Increment(const CMwNod* key)
{
    // An absent key reads as 0, so its first increment stores 1.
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
        // With the hole at 5 and next at 7, a home of 6 stays, while 5 or 3 moves back. Across the
        // wrap, with the hole at 50 and next at 1, homes 52 and 1 stay and 50 moves.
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
    // Zeroed memory makes every slot free. A failed allocation throws before any member changes,
    // so the old table remains usable.
    CEntry* fresh = static_cast<CEntry*>(std::calloc(capacity, sizeof(CEntry)));
    if (!fresh)
        throw std::bad_alloc();
    m_Entries = fresh;
    m_Capacity = capacity;
    // Home must already see the new capacity, which is why the members are set before this loop.
    // On the first call there is nothing to move.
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

/*
================
Tree operations of the Kvn reference tables
================
*/

void CSystemFids::MarkChain(CSystemFidMap& map)
{
    // Stops at the first marked node: the call that marked it went on to the top, so everything
    // above is marked too.
    for (CSystemFids* node = this; node && !map.Get(node); node = node->m_Parent)
        map.Set(node, 1);
}

void CSystemFids::CountChain(CSystemFidMap& map)
{
    // Unlike MarkChain this never stops early, so each node ends with the number of calls made at
    // or below it.
    for (CSystemFids* node = this; node; node = node->m_Parent)
        map.Increment(node);
}

// Copies this node without asking marks, then just the marked children; an unmarked child drops
// its whole subtree, so marks must cover full chains. Leaves are not copied. The links lead both
// ways, from original to copy and back.
CSystemFids* CSystemFids::CopyMarked(const CSystemFidMap& marks, CSystemFidMap& links) const
{
    CSystemFids* copy = NewNode();
    copy->CopyNameFrom(this);
    links.Set(this, reinterpret_cast<uintptr_t>(copy));
    links.Set(copy, reinterpret_cast<uintptr_t>(this));
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        if (marks.Get(m_Trees[i]))
            copy->AddTree(m_Trees[i]->CopyMarked(marks, links));
    return copy;
}

// Counts this node whatever its kind. A child that is no disk folder is left out with everything
// below it, as in NumberAt, and the two must agree.
u32 CSystemFids::CountFolders() const
{
    u32 count = 1;
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        if (m_Trees[i]->IsDiskFolder())
            count += m_Trees[i]->CountFolders();
    return count;
}

u32 CSystemFids::NumberTree(CSystemFidMap& numbers, u32 first, CFastArray<CSystemFids*>* table)
{
    // The table must reach its full size before NumberAt indexes it. For A holding B and D, with C
    // in B, and first = 3: A is 3, B 4, C 5, D 6; the table has at least 7 places and 4 is
    // returned.
    const u32 count = CountFolders();
    if (table && table->GetCount() < first + count)
        table->SetCount(first + count);
    u32 next = first;
    NumberAt(numbers, next, table);
    return count;
}

// next is shared by the whole recursion, so a sibling continues after the last number used in the
// previous subtree.
void CSystemFids::NumberAt(CSystemFidMap& numbers, u32& next, CFastArray<CSystemFids*>* table)
{
    numbers.Set(this, next); // the start folder's 0 is no entry, and reads back as 0
    if (table)
        (*table)[next] = this;
    ++next;
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        if (m_Trees[i]->IsDiskFolder())
            m_Trees[i]->NumberAt(numbers, next, table);
}

void CSystemFids::MapToSelf(CSystemFidMap& targets)
{
    targets.Set(this, reinterpret_cast<uintptr_t>(this));
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        m_Trees[i]->MapToSelf(targets);
}

// Folds the subfolders of this node into target; leaves are not moved. When targets is given, it
// maps each node met to the one that now stands for it, which is itself for a node that moved.
void CSystemFids::MergeInto(CSystemFids* target, CSystemFidMap* targets)
{
    if (!target || target == this)
        return;
    if (targets)
        targets->Set(this, reinterpret_cast<uintptr_t>(target));
    CFastBuffer<CSystemFids*> subs; // moving takes them out of this list
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        subs.Add(m_Trees[i]);
    for (u32 i = 0; i < subs.m_Count; ++i)
    {
        CSystemFids* sub = subs[i];
        CSystemFids* existing = nullptr;
        for (u32 j = 0; j < target->m_Trees.m_Count && !existing; ++j)
            if (sub->IsSameNode(target->m_Trees[j]))
                existing = target->m_Trees[j];
        // A matched folder stays in the old list, and just its unmatched descendants move.
        if (existing)
            sub->MergeInto(existing, targets);
        else
        {
            // The moved folder is now in target's list, so a later one that matches it is merged
            // into it.
            target->AddTree(sub);
            if (targets)
                sub->MapToSelf(*targets);
        }
    }
}

// The node itself is 0 levels away and its parent 1; 0xFFFFFFFF means ancestor is not on the
// chain.
u32 CSystemFids::CountLevelsUpTo(const CSystemFids* ancestor) const
{
    u32 levels = 0;
    for (const CSystemFids* node = this; node; node = node->m_Parent, ++levels)
        if (node == ancestor)
            return levels;
    return 0xFFFFFFFF;
}

CSystemFids* CSystemFids::StepUp(u32 levels)
{
    CSystemFids* node = this;
    // Stepping past the top gives null, so the 0xFFFFFFFF of CountLevelsUpTo ends in null as well.
    while (node && levels--)
        node = node->m_Parent;
    return node;
}

void CSystemFids::RemoveUnder(CSystemFids* node)
{
    if (!node)
        return;
    // Just the numbers in the process-wide map go; the tree itself keeps its nodes and fids.
    SystemFidMapForget(node);
    for (u32 i = 0; i < node->m_Leaves.m_Count; ++i)
        SystemFidMapForget(node->m_Leaves[i]);
    for (u32 i = 0; i < node->m_Trees.m_Count; ++i)
        RemoveUnder(node->m_Trees[i]);
}

/*
================
ArchiveTree
================
*/

namespace
{

constexpr u32 kMinBinaryRecord = 8;       // name length, at least one unit's byte, count (4 + 1 + 4 > 8)
constexpr u32 kMinTextRecord = 2;         // two lines, one byte each at the least

// The record count of a level, bounded by what the stream still holds.
u32 ReadRecordCount(CClassicArchive& archive)
{
    CClassicBuffer& stream = *archive.GetStream();
    const u32 before = stream.GetPosition();
    u32 count = 0;
    archive.ReadU32s(&count);
    if (!stream.IsSeekable())
        return count;
    const u32 after = stream.GetPosition();
    if (after == before)
        MwFailLoad(archive, "the folder records end early");
    const u32 left = after <= stream.GetSize() ? stream.GetSize() - after : 0;
    // Dividing avoids an overflowing product. With 80 bytes left, a binary stream may announce 10
    // records and a text stream 40.
    if (count > left / (archive.m_IsText ? kMinTextRecord : kMinBinaryRecord))
        MwFailLoad(archive, "more folder records than the stream holds");
    return count;
}

} // namespace

void CSystemFids::ArchiveTree(CClassicArchive& archive, CSystemFidFactory* factory)
{
    ArchiveOwnName(archive);
    ArchiveSubFoldersAt(archive, factory, 0);
}

void CSystemFids::ArchiveSubFolders(CClassicArchive& archive, CSystemFidFactory* factory)
{
    ArchiveSubFoldersAt(archive, factory, 0);
}

void CSystemFids::ArchiveOwnName(CClassicArchive&)
{
}

void CSystemFids::ArchiveSubFoldersAt(CClassicArchive& archive, CSystemFidFactory* factory, u32 depth)
{
    if (archive.m_IsWriting)
    {
        // The count precedes the records, so it takes its own pass. Both passes must use the same
        // test, or the reader would lose its place.
        u32 count = 0;
        for (u32 i = 0; i < m_Trees.m_Count; ++i)
            count += m_Trees[i]->IsDiskFolder() ? 1 : 0;
        archive.WriteU32s(&count);
        for (u32 i = 0; i < m_Trees.m_Count; ++i)
            if (m_Trees[i]->IsDiskFolder())
            {
                m_Trees[i]->ArchiveOwnName(archive);
                m_Trees[i]->ArchiveSubFoldersAt(archive, factory, depth + 1);
            }
        return;
    }
    // The data decides how deep the reader recurses, so the depth is bounded here.
    if (depth >= kMaxArchivedDepth)
        MwFailLoad(archive, "folder records nest too deep");
    const u32 count = ReadRecordCount(archive);
    for (u32 i = 0; i < count; ++i)
    {
        CSystemFids* folder = factory ? factory->NewFolder() : new CSystemFidsFolder;
        folder->AddRef(); // released when a failed read unwinds
        try
        {
            folder->ArchiveOwnName(archive);
            folder->ArchiveSubFoldersAt(archive, factory, depth + 1);
        }
        catch (...)
        {
            folder->Release();
            throw;
        }
        // Attached once its whole subtree is read, so a failure never leaves a half-read folder in
        // the list. AddTree takes its own reference, and the one taken above is then given back.
        AddTree(folder);
        folder->Release();
    }
}

void CSystemFidsFolder::ArchiveOwnName(CClassicArchive& archive)
{
    archive.ArchiveStringsInt(&m_DirName);
    // Names from a stream later become parts of disk paths, so a separator or a dot name must not
    // get in.
    if (!archive.m_IsWriting && !IsSafeFidName(m_DirName))
        MwFailLoad(archive, "a folder record's name is not a plain name");
}
