/*
 * Tests the class registry: finding class and member records by id, the one-time link that joins
 * the records into a tree under CMwNod, kinship along that tree, factories and the check of member
 * tables. The tests rely on main having registered and linked the test classes beforehand, with
 * the outcome kept in g_TestLink; they read that global state and try to change it only in ways
 * the registry refuses. Ids hold the engine in the top 8 bits, the class number in the next 12 and
 * the member number in the low 12. Failed lookups are logged, so TakeLog is used both to compare
 * the log and to empty it.
 */
#include "MwTestClasses.h"
#include "ReflectTestClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace
{

// The secondary flush reaches the fourth output whenever it exists; the main flush only when it
// is enabled. So with a fourth output that stays disabled, it sees exactly the secondary lines.
class SecondaryFlushProbe
{
public:
    SecondaryFlushProbe() { CClassicLog::Get().m_Fourth = &m_Stream; }
    // The log keeps a plain pointer to m_Stream, so it has to be cleared before the stream is
    // destroyed, or the next flush would write to a dead object.
    ~SecondaryFlushProbe() { CClassicLog::Get().m_Fourth = nullptr; }
    std::string Text() const { return m_Stream.str(); }

private:
    std::ostringstream m_Stream;
};

// Builds the exact line a failed lookup logs. The id is padded to eight digits, so engine 0 shows
// as 0x00106000.
std::string Missing(u32 id, const char* engine)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "Trying to use a class (0x%08x) from engine \"%s\", which is not available in this exe.\r\n", id,
                  engine);
    return line;
}

// Follows the m_Next chain from the first record, so it counts what was listed, whatever the tree
// looks like.
u32 ListedCount()
{
    u32 count = 0;
    for (const CMwClassInfo* record = CMwClassInfo::GetFirst(); record; record = record->m_Next)
        ++count;
    return count;
}

// Records the registry holds under an engine number.
u32 RegisteredCount(u32 engine)
{
    // The entry is null for an engine without classes, which the loop condition turns into a count
    // of 0. The engine number itself must be below the count of m_Engines, as it is not checked
    // here.
    const CMwEngineClassTable* table = CMwClassRegistry::Get().m_Engines[engine];
    u32 count = 0;
    for (u32 i = 0; table && i < table->m_Classes.GetCount(); ++i)
        count += table->m_Classes[i] != nullptr;
    return count;
}

} // namespace

TEST(ClassRegistry, FindClassInfo_answers_records_and_logs_each_miss_on_both_flushes)
{
    // A retired id is replaced before the lookup, so a miss is logged under the successor:
    // 0x0C009000 is reported as 0x0C00B000. The engine text is the name held by the engine's
    // entry, and a question mark if there is no entry or the entry has no name; an empty name
    // stays empty.
    struct Case
    {
        u32 id;
        u32 found;                        // class id of the record, 0 for none
        const char* engineText;           // of the logged line when none
        u32 loggedId;
    } const cases[] = {
        {kTestClassId_Base, kTestClassId_Base, nullptr, 0},
        {kTestClassId_Base | 3, kTestClassId_Base, nullptr, 0},          // a member id finds its class
        {kMwClassId_CMwNod, kMwClassId_CMwNod, nullptr, 0},
        {0x07008000, kTestClassId_Successor, nullptr, 0},                // retired, remapped silently
        {0x0C009000, 0, "?", 0x0C00B000},                                // retired, successor missing
        {kMwClassIdOutsidePattern, kMwClassIdOutsidePattern, nullptr, 0},
        {0x00106000, 0, "", 0x00106000},                                 // engine 0 has an empty name
        {0x01FFF000, 0, "MwFoundations", 0x01FFF000},
        {0x05001000, 0, "?", 0x05001000},                                // engine without entry
        {0x20002000, 0, "Ext32", 0x20002000},
        {0x30FFF000, 0, "?", 0x30FFF000},                                // entry beyond the name table
        {0xFF001000, 0, "?", 0xFF001000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Drops older lines before the probe is attached, so both outputs start empty for each
        // case.
        TakeLog();
        SecondaryFlushProbe secondary;
        const CMwClassInfo* record = GetClassInfoById(c.id);
        if (c.found)
        {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->m_ClassId, c.found);
            EXPECT_EQ(TakeLog(), "");
            EXPECT_EQ(secondary.Text(), "");
        }
        else
        {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(TakeLog(), Missing(c.loggedId, c.engineText));
            EXPECT_EQ(secondary.Text(), Missing(c.loggedId, c.engineText));
        }
    }
}

TEST(ClassRegistry, engine_entries_take_names_only_from_rows_of_the_table)
{
    EXPECT_STREQ(MwEngineName(1), "MwFoundations");
    EXPECT_STREQ(MwEngineName(11), "System");
    EXPECT_STREQ(MwEngineName(18), "Net");
    // An empty name is a row of the table and differs from null, which means the number lies past
    // the last row, 38.
    EXPECT_STREQ(MwEngineName(25), "");
    EXPECT_STREQ(MwEngineName(38), "Ext38");
    EXPECT_EQ(MwEngineName(39), nullptr);
    EXPECT_EQ(MwEngineName(0xFF), nullptr);

    const CMwClassRegistry& registry = CMwClassRegistry::Get();
    // Stops the test here if the array is too short, since the test engine's slot is read below.
    ASSERT_GT(registry.m_Engines.GetCount(), kTestEngine);
    EXPECT_EQ(registry.m_Engines.GetCount(), kTestEngine + 1); // exactly the highest engine + 1
    const CMwEngineClassTable* test = registry.m_Engines[kTestEngine];
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->m_EngineId, 0x30000000u);
    // The test engine is 0x30, or 48, beyond the last named row, so its entry exists without a
    // name.
    EXPECT_EQ(test->m_EngineName, nullptr);
    // The class array is sized by the highest class number in the engine, not by how many classes
    // it has.
    EXPECT_EQ(test->m_Classes.GetCount(), MwClassNumberOf(kTestClassId_LooseOwner) + 1);
    EXPECT_EQ(registry.m_Engines[5], nullptr);
    EXPECT_STREQ(registry.m_Engines[1]->m_EngineName, "MwFoundations");
}

TEST(ClassRegistry, linking_builds_one_tree_under_CMwNod)
{
    // The second registration listed nothing again.
    EXPECT_EQ(ListedCount(), TestClassCount() + RegisteredCount(kMwEngineFoundations) + ReflectTestClassCount());
    const CMwClassInfo& root = CMwNod::s_ClassInfo;
    EXPECT_EQ(root.m_Parent, nullptr);
    EXPECT_EQ(root.m_DescendantCount, ListedCount() - 1);

    std::map<const CMwClassInfo*, int> listedByParent;
    for (const CMwClassInfo* record = CMwClassInfo::GetFirst(); record; record = record->m_Next)
    {
        SCOPED_TRACE(record->m_Name);
        // Each child counts for itself plus its own descendants. CTestBase has one child, which
        // has one child in turn, so its count is 1 + 1 = 2.
        u32 descendants = record->m_ChildCount;
        for (u32 i = 0; i < record->m_ChildCount; ++i)
        {
            ++listedByParent[record->m_Children[i]];
            EXPECT_EQ(record->m_Children[i]->m_Parent, record);
            descendants += record->m_Children[i]->m_DescendantCount;
        }
        EXPECT_EQ(record->m_DescendantCount, descendants);
        // Climbing from any record has to end at CMwNod; a record whose parent was left unlinked
        // would end somewhere else.
        const CMwClassInfo* top = record;
        while (top->m_Parent)
            top = top->m_Parent;
        EXPECT_EQ(top, &root);
    }
    // Needs the finished map of the first pass. Each record must appear once among all child lists
    // and the root not at all; looking up the root adds an entry of 0, which is the expected
    // value.
    for (const CMwClassInfo* record = CMwClassInfo::GetFirst(); record; record = record->m_Next)
        EXPECT_EQ(listedByParent[record], record->m_Parent ? 1 : 0) << record->m_Name;

    EXPECT_EQ(CTestBase::s_ClassInfo.m_ChildCount, 1u);
    EXPECT_EQ(CTestBase::s_ClassInfo.m_DescendantCount, 2u);
    EXPECT_EQ(CTestLeaf::s_ClassInfo.m_DescendantCount, 0u);
}

TEST(ClassRegistry, a_second_link_is_refused_and_changes_nothing)
{
    // Linking again would append every child a second time, so the root's counts are saved to show
    // that the refused call left them alone.
    const u32 children = CMwNod::s_ClassInfo.m_ChildCount, descendants = CMwNod::s_ClassInfo.m_DescendantCount;
    TakeLog();
    EXPECT_FALSE(LinkClassRegistry());
    EXPECT_EQ(TakeLog(), "The class registry is already linked\r\n");
    EXPECT_EQ(CMwNod::s_ClassInfo.m_ChildCount, children);
    EXPECT_EQ(CMwNod::s_ClassInfo.m_DescendantCount, descendants);
    EXPECT_TRUE(IsClassRegistryLinked());
}

TEST(ClassRegistry, records_listed_after_the_link_are_refused)
{
    // Static, so that the record outlives this test even where something keeps a pointer to it.
    static CMwClassInfo late(0x30007000, &CMwNod::s_ClassInfo, "CLate", nullptr, MwMemberTableOf(nullptr));
    CMwClassInfo* const records[] = {&late};
    TakeLog();
    MwRegisterClasses(records);
    EXPECT_FALSE(late.m_Listed);
    EXPECT_EQ(TakeLog(), "Class CLate (0x30007000) registered after the class registry was linked: ignored\r\n");
    EXPECT_EQ(GetClassInfoById(0x30007000), nullptr);
    // The lookup above has logged a miss, which is dropped so that it does not reach the next
    // test.
    TakeLog();
}

TEST(ClassRegistry, class_kinship_follows_the_record_chain)
{
    // The walk goes from a up through its parents until it meets b, so the order of the two
    // matters. The low 12 bits are ignored: Leaf | 5 and Child | 1 compare as Leaf and Child. An
    // id without a record on either side gives false.
    struct Case
    {
        u32 a, b;
        bool kind;
    } const cases[] = {
        {kTestClassId_Leaf, kTestClassId_Leaf, true},
        {kTestClassId_Leaf, kTestClassId_Child, true},
        {kTestClassId_Leaf, kTestClassId_Base, true},
        {kTestClassId_Leaf, kMwClassId_CMwNod, true},
        {kTestClassId_Base, kTestClassId_Leaf, false},     // a base is not of its subclass's kind
        {kTestClassId_Abstract, kTestClassId_Base, false}, // siblings
        {kMwClassIdOutsidePattern, kMwClassId_CMwNod, true},
        {kTestClassId_Leaf | 5, kTestClassId_Child | 1, true}, // member ids stand for their classes
        {0xFFFFFFFF, kMwClassId_CMwNod, false},
        {kMwClassId_CMwNod, 0xFFFFFFFF, false},
        {kTestClassId_Leaf, 0x05001000, false},            // b without a record
        {0x05001000, kMwClassId_CMwNod, false},            // a without a record
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsClassKindOf(c.a, c.b), c.kind) << std::hex << c.a << " " << c.b;
    for (const CMwClassInfo* record = CMwClassInfo::GetFirst(); record; record = record->m_Next)
    {
        EXPECT_TRUE(IsClassKindOf(record->m_ClassId, record->m_ClassId)) << record->m_Name;
        EXPECT_TRUE(IsClassKindOf(record->m_ClassId, kMwClassId_CMwNod)) << record->m_Name;
    }
    // Clears whatever the ids without a record have logged.
    TakeLog();

    CTestLeaf leaf;
    EXPECT_TRUE(leaf.IsKindOf(kTestClassId_Child));
    EXPECT_TRUE(leaf.IsKindOf(kMwClassId_CMwNod));
    EXPECT_FALSE(leaf.IsKindOf(kTestClassId_Abstract));
    EXPECT_EQ(leaf.GetClassId(), kTestClassId_Leaf);
    EXPECT_EQ(leaf.GetClassInfo(), &CTestLeaf::s_ClassInfo);
}

TEST(ClassRegistry, IndexOfKind_answers_the_nearest_level_found)
{
    // The search climbs from the object's own class and tries the whole list at each level, so the
    // nearest class wins over the first in the list. With farFirst, Leaf matches nothing and its
    // parent Child matches at index 2, although Base and CMwNod stand earlier.
    CTestLeaf leaf;
    const u32 nearFirst[] = {kTestClassId_Leaf, kMwClassId_CMwNod};
    const u32 farFirst[] = {kMwClassId_CMwNod, kTestClassId_Base, kTestClassId_Child};
    const u32 none[] = {kTestClassId_Abstract, kTestClassId_Named};
    EXPECT_EQ(leaf.IndexOfKind(2, nearFirst), 0);
    EXPECT_EQ(leaf.IndexOfKind(3, farFirst), 2);  // the child level comes before the base level
    EXPECT_EQ(CTestBase::s_ClassInfo.IndexOfKind(3, farFirst), 1);
    EXPECT_EQ(leaf.IndexOfKind(2, none), -1);
    // With a count of 0 the list may be null, and the answer is the same -1 as for no match.
    EXPECT_EQ(leaf.IndexOfKind(0, nullptr), -1);
}

TEST(ClassRegistry, CreateNodByClassId_calls_the_factory_or_answers_null)
{
    // A new node starts with a count of 0, so no reference owns it yet and the unique_ptr can
    // delete it directly.
    std::unique_ptr<CMwNod> leaf(CreateNodByClassId(kTestClassId_Leaf));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetClassId(), kTestClassId_Leaf);
    EXPECT_NE(dynamic_cast<CTestLeaf*>(leaf.get()), nullptr);
    EXPECT_EQ(leaf->GetRefCount(), 0u);

    std::unique_ptr<CMwNod> nod(CreateNodByClassId(kMwClassId_CMwNod));
    ASSERT_NE(nod, nullptr);
    EXPECT_EQ(nod->GetClassId(), kMwClassId_CMwNod);

    std::unique_ptr<CMwNod> concat(CreateNodByClassId(kMwClassIdOutsidePattern));
    ASSERT_NE(concat, nullptr);
    EXPECT_EQ(concat->GetClassId(), kMwClassIdOutsidePattern);

    // Null has two causes that only the log tells apart: an abstract class has a record but no
    // factory and stays silent, while an id without a record logs a miss.
    TakeLog();
    EXPECT_EQ(CreateNodByClassId(kTestClassId_Abstract), nullptr);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(CreateNodByClassId(0x05001000), nullptr);
    EXPECT_EQ(TakeLog(), Missing(0x05001000, "?"));
}

TEST(ClassRegistry, GetMemberInfoById_finds_members_by_id_across_gaps)
{
    const CMwMemberInfo* idName = GetMemberInfoById(kMwMemberId_IdName);
    ASSERT_NE(idName, nullptr);
    EXPECT_STREQ(idName->m_Name, "IdName");
    EXPECT_EQ(idName->m_TypeCode, 37u);
    EXPECT_EQ(idName->m_Access, 0x11u);

    // The table holds the numbers 0, 1 and 3, so the member number cannot serve as an index:
    // number 3 sits at index 2. The lookup has to compare ids, and 2 and 4 find nothing.
    const CMwMemberInfo* d = GetMemberInfoById(0x30001003); // stored at index 2
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->m_Name, "D");
    EXPECT_EQ(GetMemberInfoById(0x30001002), nullptr);
    EXPECT_EQ(GetMemberInfoById(0x30001004), nullptr);
    ASSERT_NE(GetMemberInfoById(0x30001001), nullptr);
    EXPECT_STREQ(GetMemberInfoById(0x30001001)->m_Name, "B");
    // Lookup by id does not fall back to the parent's table, unlike the enumeration of an object's
    // members.
    EXPECT_EQ(GetMemberInfoById(0x30002000), nullptr); // the child has no members of its own
    TakeLog();
    EXPECT_EQ(GetMemberInfoById(0x05001000), nullptr);
    EXPECT_EQ(TakeLog(), Missing(0x05001000, "?"));
}

TEST(ClassRegistry, member_enumeration_is_IdName_then_the_nearest_own_table)
{
    struct Case
    {
        CMwNod* nod;
        std::vector<u32> ids;
    };
    CMwNod nod;
    CTestBase base;
    CTestChild child;
    CTestLeaf leaf;
    // Index 0 is IdName and the rest come from one table only. CTestChild has none and uses that
    // of CTestBase, whereas CTestLeaf has its own, which hides the base members instead of adding
    // to them.
    const Case cases[] = {
        {&nod, {kMwMemberId_IdName}},
        {&base, {kMwMemberId_IdName, 0x30001000, 0x30001001, 0x30001003}},
        {&child, {kMwMemberId_IdName, 0x30001000, 0x30001001, 0x30001003}},
        {&leaf, {kMwMemberId_IdName, 0x30003000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nod->GetClassInfo()->m_Name);
        ASSERT_EQ(c.nod->GetMemberCount(), c.ids.size());
        for (u32 i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(c.nod->GetMemberId(i), c.ids[i]);
    }
    // An index past the count is not refused: this node has one member, yet index 3 still yields
    // an id. Callers have to stay below GetMemberCount.
    EXPECT_EQ(nod.GetMemberId(3), 0x01001003u);
}

TEST(ClassRegistry, member_tables_are_checked_at_link)
{
    // In main: the faulty table was reported by name and dropped.
    EXPECT_FALSE(g_TestLink.m_Result);
    EXPECT_EQ(g_TestLink.m_Log, "Class CTestBadMembers (0x30006000): member 0 (0x30006000, \"Bad\"): type code out of range\r\n");
    EXPECT_EQ(CTestBadMembers::s_ClassInfo.m_MemberCount, 0u);
    EXPECT_EQ(CTestBadMembers::s_ClassInfo.m_Members, nullptr);
    EXPECT_EQ(GetMemberInfoById(0x30006000), nullptr);

    CMwMemberInfo good = {14, 0x30008000, nullptr, "Good", "m_Good", "Good", 1, 0};
    // 0xFFF is the highest member number, so this id still belongs to class 0x30008000, while
    // 0x30009000 below is already the next class.
    CMwMemberInfo last = {62, 0x30008FFF, nullptr, "Last", "m_Last", "Last", 1, 0};
    CMwMemberInfo foreign = {14, 0x30009000, nullptr, "Foreign", "", "", 1, 0};
    CMwMemberInfo twinId = {14, 0x30008000, nullptr, "Twin", "", "", 1, 0};
    CMwMemberInfo twinName = {14, 0x30008001, nullptr, "Good", "", "", 1, 0};
    CMwMemberInfo nameless = {14, 0x30008002, nullptr, "", "", "", 1, 0};
    // A node list with writable elements is accepted only if the class handles setting itself. The
    // two copies below each lift one half of that fault: ownNodes adds the virtual set, readNodes
    // makes the elements read-only.
    CMwMemberInfo nodes = {kMwTypeClass + kMwKindB, 0x30008003, nullptr, "Nodes", "", "", 1, 0};
    nodes.m_ClassInfo = &CMwNod::s_ClassInfo;
    nodes.m_ElementType = kMwTypeClass;
    nodes.m_ElementAccess = kMwAccessReadWrite;
    // Copied after the element fields are filled in, so it differs from nodes in the access bit
    // alone.
    CMwMemberInfo ownNodes = nodes;
    ownNodes.m_Access |= kMwAccessVirtualSet;
    CMwMemberInfo readNodes = nodes;
    readNodes.m_ElementAccess = kMwAccessRead;
    struct Case
    {
        CMwMemberInfo* second;
        const char* fault;
    } const cases[] = {
        {&last, nullptr},
        {&foreign, "member 1 (0x30009000, \"Foreign\"): id of another class"},
        {&twinId, "member 1 (0x30008000, \"Twin\"): duplicate id"},
        {&twinName, "member 1 (0x30008001, \"Good\"): duplicate name"},
        {&nameless, "member 1 (0x30008002, \"\"): no name"},
        {&nodes, "member 1 (0x30008003, \"Nodes\"): node list with writable elements outside the class's own access"},
        {&ownNodes, nullptr},
        {&readNodes, nullptr},
    };
    for (const Case& c : cases)
    {
        // The first member is always the sound one, so a fault can only be reported for member 1,
        // including the duplicates, which are blamed on the later entry.
        CMwMemberInfo* const table[] = {&good, c.second};
        // The record is local and is not registered; its table can be checked on its own, even
        // after the registry was linked.
        const CMwClassInfo record(0x30008000, &CMwNod::s_ClassInfo, "CChecked", nullptr, MwMemberTableOf(table));
        TakeLog();
        EXPECT_EQ(record.CheckMembers(), c.fault == nullptr);
        EXPECT_EQ(TakeLog(), c.fault ? std::string("Class CChecked (0x30008000): ") + c.fault + "\r\n" : "");
    }
}
