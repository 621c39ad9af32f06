// The class registry: one static record per engine class (id, parent, name, factory, member
// table), found by class id once linked.
//
// A class declares itself in its body and defines its record in its .cpp:
//
//     class CMwRefBuffer : public CMwNod
//     {
//         MW_DECLARE_CLASS(CMwRefBuffer, CMwNod, kMwClassId_CMwRefBuffer)
//         ...
//     };
//
//     MW_DEFINE_CLASS(CMwRefBuffer, kMwFactory, s_RefBufferMembers);   // or nullptr: no members
//
// Records are constant-initialised (their parent and member table are address constants), so no
// order of static initialisation matters. Each subsystem lists its records in one function
// (RegisterFoundationClasses here; RegisterScriptClasses, RegisterSystemClasses and
// RegisterNetClasses in their folders) that calls MwRegisterClasses. The application and every
// test main call those lists, then LinkClassRegistry once; lookups work from then on. A class
// that reports another class's id (CMwFoundationsEngine) simply has no record of its own.
#pragma once

#include "objectmodel/MwClassIds.h"
#include "objectmodel/MwMemberInfo.h"
#include "utilities/ClassicArray.h"

#include <cstddef>
#include <type_traits>

class CMwNod;

typedef CMwNod* (*MwNodFactory)();

template <class T> CMwNod* MwNew() { return new T; }

// Whether a record has a factory. Without one the class is abstract or never created by id.
enum EMwFactory
{
    kMwNoFactory,
    kMwFactory,
};

template <class T, EMwFactory kFactory> constexpr MwNodFactory MwFactoryOf()
{
    if constexpr (kFactory == kMwFactory)
        return &MwNew<T>;
    else
        return nullptr;
}

// A class's own member table: pointers to its static descriptors.
struct CMwMemberTable
{
    CMwMemberInfo* const* m_Items;
    u32 m_Count;
};

template <size_t N> constexpr CMwMemberTable MwMemberTableOf(CMwMemberInfo* const (&items)[N])
{
    return CMwMemberTable{items, u32(N)};
}
constexpr CMwMemberTable MwMemberTableOf(std::nullptr_t) { return CMwMemberTable{nullptr, 0}; }

// One static record per class; linking fills the child and descendant fields. Records are never
// owned by the registry; each frees only its children array.
class CMwClassInfo
{
public:
    u32 m_ClassId;
    CMwClassInfo* m_Parent;               // null only for CMwNod
    u32 m_ChildCount;
    CMwClassInfo** m_Children;            // direct subclasses, in the order they were linked
    const char* m_Name;
    CMwClassInfo* m_Next;                 // list of all records, last registered first
    u32 m_DescendantCount;                // direct and indirect subclasses
    MwNodFactory m_Factory;
    CMwMemberInfo* const* m_Members;      // own members only, inherited ones are not repeated
    u32 m_MemberCount;
    bool m_Listed;                        // in the list of all records

    constexpr CMwClassInfo(u32 classId, CMwClassInfo* parent, const char* name, MwNodFactory factory,
                           CMwMemberTable members)
        : m_ClassId(classId), m_Parent(parent), m_ChildCount(0), m_Children(nullptr), m_Name(name),
          m_Next(nullptr), m_DescendantCount(0), m_Factory(factory), m_Members(members.m_Items),
          m_MemberCount(members.m_Count), m_Listed(false)
    {
    }
    virtual ~CMwClassInfo();
    CMwClassInfo(const CMwClassInfo&) = delete;
    CMwClassInfo& operator=(const CMwClassInfo&) = delete;

    bool IsKindOf(u32 classId) const;     // this record or an ancestor has that id
    // Position in ids of the nearest level (this record, then its ancestors) whose id is
    // listed; -1 when none is.
    s32 IndexOfKind(u32 count, const u32* ids) const;
    CMwMemberInfo* FindOwnMember(u32 memberId) const; // by id, so tables with gaps resolve
    // The nearest record of the chain below CMwNod's with members of its own (null for none):
    // the members a node enumerates after IdName.
    const CMwClassInfo* GetEnumeratedRecord() const;
    // Checks the member table (ids of this class, unique ids and names, type codes in range);
    // each fault is logged with class and member.
    bool CheckMembers() const;
    void AddChild(CMwClassInfo* child);   // the children array grows to exactly count + 1

    static CMwClassInfo* GetFirst();      // head of the list of all records
};

// One engine's records, indexed by class number.
class CMwEngineClassTable
{
public:
    u32 m_EngineId;                       // engine number << 24
    const char* m_EngineName;             // null when the engine-name table has no row for it
    CFastArray<CMwClassInfo*> m_Classes;  // exactly highest class number + 1 long
};

// The global registry: engine entries indexed by engine number, created on demand.
class CMwClassRegistry
{
public:
    CFastArray<CMwEngineClassTable*> m_Engines; // exactly highest engine number + 1 long

    CMwClassRegistry() = default;
    ~CMwClassRegistry();                  // deletes the engine entries, not the records
    CMwClassRegistry(const CMwClassRegistry&) = delete;
    CMwClassRegistry& operator=(const CMwClassRegistry&) = delete;

    static CMwClassRegistry& Get();

    // Stores the record at its engine and class number, replacing whatever was there.
    void RegisterClass(CMwClassInfo* record);
    // The record of a class, member or chunk id (low 12 bits ignored; retired ids remapped);
    // null, logged on both flushes, when there is none.
    CMwClassInfo* FindClassInfo(u32 id) const;
};

// Row of the 39-row engine-name table; null for a number outside it.
const char* MwEngineName(u32 engineNumber);

CMwClassInfo* GetClassInfoById(u32 id);
CMwNod* CreateNodByClassId(u32 id);            // a new node with count 0, or null
bool IsClassKindOf(u32 classA, u32 classB);   // a is b or derives from b
CMwMemberInfo* GetMemberInfoById(u32 memberId);

// Puts records at the head of the list of all records, in the order given. A record already
// listed is skipped; after linking nothing more is listed (logged).
void MwRegisterClasses(CMwClassInfo* const* records, u32 count);
template <size_t N> void MwRegisterClasses(CMwClassInfo* const (&records)[N]) { MwRegisterClasses(records, u32(N)); }

void RegisterFoundationClasses();

// Start-up, once, after every list: registers the records by id, builds the class tree, counts
// descendants and binds member descriptors to their handlers. False, logged, when already
// linked, when a record's parent is not listed or a member table is faulty; a faulty table is
// dropped (its class keeps no members) so nothing reads a bad descriptor.
bool LinkClassRegistry();
bool IsClassRegistryLinked();

// In a class body: the record, GetClassInfo and GetClassId. Leaves the access at public.
#define MW_DECLARE_CLASS(m_class, m_base, m_id)                                         \
public:                                                                              \
    typedef m_base MwBase;                                                           \
    static constexpr u32 kClassId = m_id;                                            \
    static_assert(MwIsClassId(m_id), #m_class ": low 12 bits of a class id are zero"); \
    static CMwClassInfo s_ClassInfo;                                                 \
    CMwClassInfo* GetClassInfo() const override { return &s_ClassInfo; }             \
    u32 GetClassId() const override { return kClassId; }

// In the class's .cpp: defines the record. m_factory is kMwFactory or kMwNoFactory, m_members
// an array of descriptor pointers or nullptr.
#define MW_DEFINE_CLASS(m_class, m_factory, m_members)                                            \
    static_assert(std::is_base_of<m_class::MwBase, m_class>::value && !std::is_same<m_class::MwBase, m_class>::value, \
                  #m_class ": not derived from its declared base");                               \
    CMwClassInfo m_class::s_ClassInfo(m_class::kClassId, &m_class::MwBase::s_ClassInfo, #m_class, \
                                      MwFactoryOf<m_class, m_factory>(), MwMemberTableOf(m_members))
