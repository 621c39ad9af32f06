/*
 * Keeps the list of class records, turns it into a class tree and a table indexed by id, and
 * answers lookups from them. MwRegisterClasses only chains records; LinkClassRegistry then walks
 * that chain several times to fill the table, attach children, count descendants and check members
 * before binding them. Lookups by id go through FindClassInfo and find nothing until linking has
 * filled the table, whereas IsKindOf and IndexOfKind need only the parent pointers.
 */
#include "objectmodel/MwClassInfo.h"

#include "objectmodel/MwNod.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Serves only the message of a failed lookup. Rows 32-38 name engines of other products built
// on the framework.
const char* const kEngineNames[] = {
    "", "MwFoundations", "Data", "Game", "Graphic", "Function", "Hms", "Control", "Motion", "Plug",
    "Scene", "System", "Vision", "Psy", "Edit", "NodEdit", "Audio", "Script", "Net", "Input", "Xml",
    "Movie", "", "", "", "", "", "", "", "", "", "",
    "Ext32", "Ext33", "Ext34", "Ext35", "Ext36", "Ext37", "Ext38",
};
// A row's position is its engine number: 0x0B reads row 11, "System", and 0x12 row 18, "Net".
static_assert(sizeof kEngineNames / sizeof kEngineNames[0] == 39, "one row per engine number 0-38");

CMwClassInfo* s_FirstRecord = nullptr;
// Set once and never cleared; from then on the list of records is closed.
bool s_Linked = false;

// Callers fill ClassicLogLine first; this only flushes it.
void LogLine()
{
    CClassicLog::Get().Flush();
}

} // namespace

const char* MwEngineName(u32 engineNumber)
{
    // Rows 0 and 22-31 give an empty string, not null.
    return engineNumber < sizeof kEngineNames / sizeof kEngineNames[0] ? kEngineNames[engineNumber] : nullptr;
}

/*
================
CMwClassInfo
================
*/

CMwClassInfo::~CMwClassInfo()
{
    // The array comes from realloc in AddChild, hence free and not delete.
    std::free(m_Children);
}

CMwClassInfo* CMwClassInfo::GetFirst()
{
    return s_FirstRecord;
}

bool CMwClassInfo::IsKindOf(u32 classId) const
{
    // Ids are compared as given, without remapping retired ones; IsClassKindOf does that by lookup
    // first.
    for (const CMwClassInfo* level = this; level; level = level->m_Parent)
        if (level->m_ClassId == classId)
            return true;
    return false;
}

s32 CMwClassInfo::IndexOfKind(u32 count, const u32* ids) const
{
    // The chain is the outer loop, so a nearer level wins over an earlier place in ids: {parent's
    // id, own id} gives 1.
    for (const CMwClassInfo* level = this; level; level = level->m_Parent)
        for (u32 i = 0; i < count; ++i)
            if (ids[i] == level->m_ClassId)
                return s32(i);
    return -1;
}

CMwMemberInfo* CMwClassInfo::FindOwnMember(u32 memberId) const
{
    // Tables are mostly dense: entry i has index i.
    const u32 index = MwIndexOf(memberId);
    // The whole id is compared because a gap shifts later entries: with indices 0, 1, 3, index 3
    // fails the bound and the scan finds it at position 2.
    if (index < m_MemberCount && m_Members[index]->m_MemberId == memberId)
        return m_Members[index];
    for (u32 i = 0; i < m_MemberCount; ++i)
        if (m_Members[i]->m_MemberId == memberId)
            return m_Members[i];
    return nullptr;
}

const CMwClassInfo* CMwClassInfo::GetEnumeratedRecord() const
{
    // Testing m_Parent ends the walk before the root, so the root's own members are never
    // returned.
    for (const CMwClassInfo* level = this; level && level->m_Parent; level = level->m_Parent)
        if (level->m_MemberCount)
            return level;
    return nullptr;
}

bool CMwClassInfo::CheckMembers() const
{
    bool sound = true;
    for (u32 i = 0; i < m_MemberCount; ++i)
    {
        const CMwMemberInfo* member = m_Members[i];
        const char* fault = nullptr;
        // The order matters: each test relies on the ones before it, and CheckFault sees only a
        // named member with a fitting id and type code. Both ids are masked, so a class id with
        // low bits set, such as 0x00105100, accepts members from 0x00105000 up.
        if (!member)
            fault = "null descriptor";
        else if (!member->m_Name || !member->m_Name[0])
            fault = "no name";
        else if (MwClassOf(member->m_MemberId) != MwClassOf(m_ClassId))
            fault = "id of another class";
        else if (member->m_TypeCode >= kMwTypeCodeCount)
            fault = "type code out of range";
        else
            fault = member->CheckFault(*this);
        // Only earlier entries are compared, so the later of two duplicates is reported. Earlier
        // entries may themselves be faulty, hence the null tests.
        for (u32 j = 0; !fault && j < i; ++j)
            if (m_Members[j] && m_Members[j]->m_MemberId == member->m_MemberId)
                fault = "duplicate id";
            else if (m_Members[j] && m_Members[j]->m_Name && std::strcmp(m_Members[j]->m_Name, member->m_Name) == 0)
                fault = "duplicate name";
        if (!fault)
            continue;
        sound = false;
        ClassicLogLine.Format("Class %s (0x%08x): member %u (0x%08x, \"%s\"): %s\r\n", m_Name, m_ClassId, i,
                              member ? member->m_MemberId : 0u, member && member->m_Name ? member->m_Name : "",
                              fault);
        LogLine();
    }
    return sound;
}

void CMwClassInfo::AddChild(CMwClassInfo* child)
{
    // The result is kept apart until tested: when realloc fails, the old array stays valid and
    // owned by the record.
    void* grown = std::realloc(m_Children, (size_t(m_ChildCount) + 1) * sizeof(CMwClassInfo*));
    if (!grown)
        throw std::bad_alloc();
    m_Children = static_cast<CMwClassInfo**>(grown);
    m_Children[m_ChildCount++] = child;
}

/*
================
CMwClassRegistry
================
*/

CMwClassRegistry::~CMwClassRegistry()
{
    for (u32 i = 0; i < m_Engines.GetCount(); ++i)
        delete m_Engines[i];
}

CMwClassRegistry& CMwClassRegistry::Get()
{
    static CMwClassRegistry s_Registry;
    return s_Registry;
}

void CMwClassRegistry::RegisterClass(CMwClassInfo* record)
{
    const u32 engine = MwEngineOf(record->m_ClassId);
    // For 0x01005000 the engine is 1 and the class number 5, so m_Engines needs at least 2 slots
    // and m_Classes at least 6.
    if (engine >= m_Engines.GetCount())
        m_Engines.SetCount(engine + 1);
    CMwEngineClassTable*& entry = m_Engines[engine];
    if (!entry)
    {
        entry = new CMwEngineClassTable;
        entry->m_EngineId = engine << 24;
        entry->m_EngineName = MwEngineName(engine);
    }
    const u32 number = MwClassNumberOf(record->m_ClassId);
    if (number >= entry->m_Classes.GetCount())
        entry->m_Classes.SetCount(number + 1);
    entry->m_Classes[number] = record;
}

CMwClassInfo* CMwClassRegistry::FindClassInfo(u32 id) const
{
    // Remapping comes before the lookup, so a miss is logged under the successor's id.
    for (const u32* retired : kMwRetiredClassIds)
        if (id == retired[0])
            id = retired[1];

    const u32 engine = MwEngineOf(id);
    const CMwEngineClassTable* entry = engine < m_Engines.GetCount() ? m_Engines[engine] : nullptr;
    if (entry)
    {
        const u32 number = MwClassNumberOf(id);
        if (number < entry->m_Classes.GetCount() && entry->m_Classes[number])
            return entry->m_Classes[number];
    }

    const char* engineText = entry && entry->m_EngineName ? entry->m_EngineName : "?";
    ClassicLogLine.Format("Trying to use a class (0x%08x) from engine \"%s\", which is not available in this exe.\r\n",
                          id, engineText);
    CClassicLog::Get().Flush();
    CClassicLog::Get().FlushSecondary();
    return nullptr;
}

/*
================
Lookups
================
*/

CMwClassInfo* GetClassInfoById(u32 id)
{
    return CMwClassRegistry::Get().FindClassInfo(id);
}

CMwNod* CreateNodByClassId(u32 id)
{
    // An unknown id is logged by the lookup; a record without a factory gives null silently.
    const CMwClassInfo* record = GetClassInfoById(id);
    return record && record->m_Factory ? record->m_Factory() : nullptr;
}

bool IsClassKindOf(u32 classA, u32 classB)
{
    // Turned away before the lookup, which would log it as a missing class.
    if (classA == 0xFFFFFFFF || classB == 0xFFFFFFFF)
        return false;
    const CMwClassInfo* a = GetClassInfoById(classA);
    if (!a)
        return false;
    const CMwClassInfo* b = GetClassInfoById(classB);
    // Uses the id of the record found, so a retired classB compares as its successor.
    return b && a->IsKindOf(b->m_ClassId);
}

CMwMemberInfo* GetMemberInfoById(u32 memberId)
{
    const CMwClassInfo* record = GetClassInfoById(MwClassOf(memberId));
    return record ? record->FindOwnMember(memberId) : nullptr;
}

/*
================
Registration and linking
================
*/

void MwRegisterClasses(CMwClassInfo* const* records, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        // This test precedes the linked one, so listing a record again after linking stays silent.
        CMwClassInfo* record = records[i];
        if (record->m_Listed)
            continue;
        if (s_Linked)
        {
            ClassicLogLine.Format("Class %s (0x%08x) registered after the class registry was linked: ignored\r\n",
                                  record->m_Name, record->m_ClassId);
            LogLine();
            continue;
        }
        // Each record goes in front: A, B, C are walked as C, B, A. Listing one twice would
        // corrupt the chain, which m_Listed prevents.
        record->m_Next = s_FirstRecord;
        record->m_Listed = true;
        s_FirstRecord = record;
    }
}

namespace
{

u32 CountDescendants(CMwClassInfo* record)
{
    // Direct children plus each child's own total: two children, one of them with three leaves,
    // give 2 + 3 + 0 = 5.
    u32 count = record->m_ChildCount;
    for (u32 i = 0; i < record->m_ChildCount; ++i)
        count += CountDescendants(record->m_Children[i]);
    record->m_DescendantCount = count;
    return count;
}

} // namespace

bool LinkClassRegistry()
{
    // A second pass would append every child to its parent again.
    if (s_Linked)
    {
        ClassicLogLine.Format("The class registry is already linked\r\n");
        LogLine();
        return false;
    }
    // Set before the work, so a link that returns false is not retried.
    s_Linked = true;
    bool sound = true;

    CMwClassRegistry& registry = CMwClassRegistry::Get();
    // When two records share an id, the one registered first is stored last and stays in the
    // table.
    for (CMwClassInfo* record = s_FirstRecord; record; record = record->m_Next)
        registry.RegisterClass(record);

    for (CMwClassInfo* record = s_FirstRecord; record; record = record->m_Next)
    {
        if (!record->m_Parent)
            continue;
        if (!record->m_Parent->m_Listed)
        {
            ClassicLogLine.Format("Class %s (0x%08x): parent %s is not registered\r\n", record->m_Name,
                                  record->m_ClassId, record->m_Parent->m_Name);
            LogLine();
            sound = false;
        }
        record->m_Parent->AddChild(record);
    }

    // Any record serves as the start, since its parents lead up to the root; an empty list leaves
    // root null.
    CMwClassInfo* root = s_FirstRecord;
    while (root && root->m_Parent)
        root = root->m_Parent;
    if (root)
        CountDescendants(root);

    for (CMwClassInfo* record = s_FirstRecord; record; record = record->m_Next)
    {
        if (!record->CheckMembers())
        {
            // Clearing the count also makes the binding loop below skip this class.
            record->m_Members = nullptr;
            record->m_MemberCount = 0;
            sound = false;
        }
        for (u32 i = 0; i < record->m_MemberCount; ++i)
            record->m_Members[i]->BindHandler();
    }
    return sound;
}

bool IsClassRegistryLinked()
{
    return s_Linked;
}
