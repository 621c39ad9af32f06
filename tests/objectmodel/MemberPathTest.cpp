// Member paths: the path operations, parsing text paths, SetParamFromString, the refusals of
// member access (a member of another class, a read-only member, a node of the wrong class), and
// the archived form.
#include "MwTestSupport.h"
#include "ReflectTestClasses.h"

#include "objectmodel/MwParamScalar.h"
#include "tests/utilities/ClassicTestText.h"
#include "objectmodel/MwChunk.h"
#include "utilities/ClassicArchive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// The value is as wide as a pointer because a member step stores its descriptor's address, while
// index and name steps store plain numbers. That lets one vector comparison check steps of every
// kind.
typedef std::vector<std::pair<u32, uintptr_t>> Entries; // (kind, value), root step first

// Looks the descriptor up by id and returns its address. Expected entries compare by address, so
// this has to be the very descriptor the path stored, not an equal one.
uintptr_t M(u32 memberId)
{
    return reinterpret_cast<uintptr_t>(GetMemberInfoById(memberId));
}
// The same address form as M, but reached by the test class's own member index instead of a
// registered id.
uintptr_t R(u32 index)
{
    return reinterpret_cast<uintptr_t>(ReflectMember(index));
}
constexpr u32 kIdName = kMwMemberId_IdName;
constexpr u32 kMember = CMwMemberPath::kKindMember, kIndex = CMwMemberPath::kKindIndex, kName = CMwMemberPath::kKindName;
// An index step can hold this value in place of a component number. The archive test below writes
// it as 0xFFFFFFFF, so it cannot be mistaken for component 0, 1 or 2.
constexpr uintptr_t kLength = CMwMemberPath::kLengthIndex;

// A path keeps its last step at entry 0 and its root at entry count - 1, so the copy runs
// downwards to give reading order.
Entries EntriesOf(const CMwMemberPath& path)
{
    Entries e;
    // The test happens before the decrement, so the unsigned counter still visits entry 0 and then
    // stops, and an empty path runs no pass at all.
    for (u32 i = path.GetCount(); i-- > 0;)
        e.push_back({path.GetKind(i), path.GetEntry(i)});
    return e;
}

// A tree: nod.Child -> child (named "c"), child.Next -> next, child.Parent -> derived,
// nod.Owned -> owned.
struct CTree
{
    // The nodes are held by value and point at each other, so a copied CTree would still refer to
    // the nodes of the original. Use it in place.
    CTestReflect nod;
    CTestReflectChild child, next, owned;
    CTestReflectDerived derived;

    // Links the nodes as drawn above. next gets no m_Next here, which a later test relies on to
    // walk into a null reference.
    CTree()
    {
        nod.m_Child = &child;
        nod.m_Owned = &owned;
        child.m_Next = &next;
        child.m_Parent = &derived;
        child.SetIdName("c");
    }
};

} // namespace

/*
================
Path operations
================
*/

TEST(MwMemberPath, entries_go_in_front_and_the_path_refuses_past_its_room)
{
    // A default path has no room at all: replacing the first entry gives 5 because there is none,
    // and pushing gives 4 because the path is full. Its cursor is 0, not -1, although it holds no
    // entry.
    CMwMemberPath path;
    EXPECT_EQ(path.GetCount(), 0u);
    EXPECT_EQ(path.GetCapacity(), 0u);
    EXPECT_EQ(path.GetCursor(), 0);
    EXPECT_EQ(path.SetFirst(1), 5u);
    EXPECT_EQ(path.PushFrontIndex(1), 4u);

    // Reserving on an empty path puts the cursor at count - 1, which is -1. The three pushes then
    // fill the room exactly and the fourth is refused with 4, leaving the entries as they were.
    path.Reserve(3);
    EXPECT_EQ(path.GetCursor(), -1);
    EXPECT_EQ(path.PushFrontMember(ReflectMember(kReflectPos)), 0u);
    EXPECT_EQ(path.PushFrontIndex(2), 0u);
    EXPECT_EQ(path.PushFrontName(CMwNodId(0x40000007)), 0u);
    EXPECT_EQ(path.PushFrontIndex(9), 4u);
    EXPECT_EQ(EntriesOf(path), (Entries{{kMember, R(kReflectPos)}, {kIndex, 2}, {kName, 0x40000007}}));
    // SetFirst replaces entry 0, the last step, without adding one. Here the name 0x40000007
    // becomes 0x40000008.
    EXPECT_EQ(path.SetFirst(0x40000008), 0u);
    EXPECT_EQ(path.GetEntry(0), 0x40000008u);

    CMwMemberPath copy;
    // The second argument is extra room on top of the source's capacity: 3 + 2 gives 5, while
    // count, cursor and entries match the source.
    copy.CopyFrom(path, 2);
    EXPECT_EQ(copy.GetCapacity(), 5u);
    EXPECT_EQ(copy.GetCount(), 3u);
    EXPECT_EQ(copy.GetCursor(), path.GetCursor());
    EXPECT_EQ(EntriesOf(copy), EntriesOf(path));

    CMwMemberPath tail(1);
    tail.PushFrontIndex(7);
    // Prepending moves the existing entries up by the tail's count, so the root goes from entry 2
    // to entry 3. Capacity becomes exactly 3 + 1 = 4, dropping the spare room, and the cursor
    // lands on the root.
    copy.Prepend(tail); // becomes the last step
    EXPECT_EQ(copy.GetCount(), 4u);
    EXPECT_EQ(copy.GetCapacity(), 4u);
    EXPECT_EQ(copy.GetCursor(), 3);
    EXPECT_EQ(copy.GetEntry(0), 7u);
    EXPECT_EQ(copy.GetEntry(3), R(kReflectPos));

    // Because entry 0 is the last step, shrinking cuts at the root end. The descriptor of Pos is
    // among the entries lost, and the cursor moves to the new highest entry, 1.
    copy.Reserve(2); // keeps the first entries
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.GetCursor(), 1);
    copy.Reserve(0);
    EXPECT_EQ(copy.GetCount(), 0u);
    EXPECT_EQ(copy.GetCapacity(), 0u);
}

// A Take call moves the cursor only when the entry's kind matches. A refused call leaves it in
// place, so a caller can try one kind after another on the same step.
TEST(MwMemberPath, steps_take_only_entries_of_their_kind)
{
    CMwMemberPath path(3);
    path.PushFrontMember(ReflectMember(kReflectPos));
    path.PushFrontIndex(1);
    // Puts the cursor on the root step, entry 1 here. Walking then goes down to entry 0.
    path.ResetCursor();
    u32 index = 0;
    CMwNodId name;
    EXPECT_FALSE(path.TakeIndex(index)); // a descriptor is next
    const CMwMemberInfo* member = nullptr;
    ASSERT_TRUE(path.TakeMember(member));
    EXPECT_EQ(member, ReflectMember(kReflectPos));
    // The current member stays the last descriptor taken, even though the cursor has already moved
    // on to the index below it.
    EXPECT_EQ(path.GetCurrentMember(), member);
    EXPECT_FALSE(path.TakeName(name));
    EXPECT_TRUE(path.TakeIndex(index));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(path.AtEnd());
    EXPECT_FALSE(path.TakeIndex(index));
    path.SetCursor(5); // beyond the entries
    EXPECT_FALSE(path.TakeMember(member));

    // The cursor alone does not show that an entry exists: a default path has cursor 0 and count
    // 0, so taking a step must check the count too.
    CMwMemberPath empty; // cursor 0 on no entry
    EXPECT_FALSE(empty.TakeMember(member));
}

// A call path holds the method's descriptor at the highest entry and its arguments below, numbered
// from entry 0. A lookup needs both the right position and the right kind; otherwise it returns 0.
TEST(MwMemberPath, arguments_are_found_by_kind_from_the_first_argument_entry)
{
    u32 a = 1, b = 2;
    CMwMemberPath path(4);
    path.PushFrontMember(ReflectMember(kReflectCall));
    // Arguments are pushed in reverse order. b goes in first and is moved up by a, so a ends as
    // argument 0 and b as argument 1, with the method at entry 2.
    path.PushFront(reinterpret_cast<uintptr_t>(&b), 0x10000009);
    path.PushFront(reinterpret_cast<uintptr_t>(&a), 0x10000001);
    s32 cache = -1;
    EXPECT_EQ(path.FindEntryOfKind(0, 0x10000001, &cache), reinterpret_cast<uintptr_t>(&a));
    EXPECT_EQ(cache, 0);
    EXPECT_EQ(path.FindEntryOfKind(1, 0x10000009, &cache), reinterpret_cast<uintptr_t>(&b));
    EXPECT_EQ(path.FindEntryOfKind(1, 0x10000001, &cache), 0u); // another kind
    // Position 2 exists in the path but is the method itself. Arguments end one entry before the
    // count, so a descriptor's address is never handed out as an argument.
    EXPECT_EQ(path.FindEntryOfKind(2, 0x10000000, &cache), 0u); // the member's own entry
    EXPECT_EQ(path.FindEntryOfKind(9, 0x10000001, &cache), 0u);

    CMwMemberPath none(1);
    none.PushFrontMember(ReflectMember(kReflectCall));
    // With no argument present, the lookup still replaces the -1 in the cache with 0, so a value
    // in the cache does not mean something was found.
    cache = -1;
    EXPECT_EQ(none.FindEntryOfKind(0, 0x10000001, &cache), 0u);
    EXPECT_EQ(cache, 0);
}

// The search compares the name step under the cursor with each element's identifier, returning 0
// when found and 2 when not. A null element and a node without an identifier in the list must be
// passed over.
TEST(MwMemberPath, elements_are_found_by_identifier)
{
    CTestReflectChild a, b, c;
    a.SetIdName("a");
    c.SetIdName("b");
    b.SetIdName("b");
    CMwNod plain;
    // b and c share the identifier "b" at positions 3 and 4, so the result shows which duplicate
    // wins.
    CMwNod* const items[] = {&plain, nullptr, &a, &b, &c};
    CMwMemberPath path(1);
    path.PushFrontName(NameIdFromString("b"));
    path.ResetCursor();
    u32 index = 99;
    EXPECT_EQ(path.FindElementByNameId(&index, items, 5), 0u);
    EXPECT_EQ(index, 3u); // the first match
    path.ResetCursor();
    // A count of 3 ends the search after position 2, just before the first match.
    EXPECT_EQ(path.FindElementByNameId(&index, items, 3), 2u);
    // The entry now holds index 1, which would be a valid position in the list. The lookup must
    // still refuse it by kind and not fall back to the index.
    path.SetEntry(0, 1, kIndex);
    path.ResetCursor();
    EXPECT_EQ(path.FindElementByNameId(&index, items, 5), 2u); // not a name entry
}

/*
================
Text paths
================
*/

TEST(MwMemberPath, text_paths_resolve_through_parents_references_and_components)
{
    CTree tree;
    // A failing result is the level at which parsing stopped, counting member names and list
    // elements from 1. A component counts with its member, so Pos.w gives 1 and Child.Value.x
    // gives 2. In Items[1].Pos.w the element is level 2 and Pos level 3, so it gives 3.
    struct Case
    {
        const char* text;
        // With a node, the parser can follow live references and use the actual class of the node
        // it reaches. Without one it knows only the declared classes, which is why
        // Child.Parent.Extra appears twice with different results.
        bool withNode;
        u32 result;
        // A component becomes an index step below its member. Items.count, Items.add and
        // Items.remove add no step: they resolve to the list member alone.
        Entries entries;
    } const cases[] = {
        {"IdName", true, 0, {{kMember, M(kIdName)}}}, // found through the parent chain
        {"Speed", false, 0, {{kMember, R(kReflectSpeed)}}},
        {"Child.Value", false, 0, {{kMember, R(kReflectChild)}, {kMember, M(kReflectChildValueId)}}},
        {"Child.IdName", true, 0, {{kMember, R(kReflectChild)}, {kMember, M(kIdName)}}},
        {"Child.Next.Pos.z", true, 0,
         {{kMember, R(kReflectChild)}, {kMember, M(kReflectChildNextId)}, {kMember, M(kReflectChildPosId)}, {kIndex, 2}}},
        {"Child..Value", false, 0, {{kMember, R(kReflectChild)}, {kMember, M(kReflectChildValueId)}}},
        {"Pos.length", false, 0, {{kMember, R(kReflectPos)}, {kIndex, kLength}}},
        {"Pos.x", false, 0, {{kMember, R(kReflectPos)}, {kIndex, 0}}},
        {"Plane.w", false, 0, {{kMember, R(kReflectPlane)}, {kIndex, 3}}},
        {"Turn.x", false, 0, {{kMember, R(kReflectTurn)}, {kIndex, 1}}}, // w comes first
        {"Tint.g", false, 0, {{kMember, R(kReflectTint)}, {kIndex, 1}}},
        {"Place.AxeYy", false, 0, {{kMember, R(kReflectPlace)}, {kIndex, 3}}},
        {"Frame.tz", false, 0, {{kMember, R(kReflectFrame)}, {kIndex, 11}}},
        {"Tint", false, 0, {{kMember, R(kReflectTint)}}},
        {"Pos.w", false, 1, {}},                       // the component step fails
        {"Pos.X", false, 1, {}},                       // case-sensitive
        {"Tint.length", false, 1, {}},
        {"Pos.x.y", false, 1, {}},
        {"NoSuchMember", false, 1, {}},
        {"speed", false, 1, {}},
        {"IdName.x", false, 1, {}},
        {"Speed.x", false, 1, {}},
        {"Run", false, 0, {{kMember, R(kReflectRun)}}},
        {"Call", false, 0, {{kMember, R(kReflectCall)}}},
        {"Child.NoSuch", false, 2, {}},
        {"Child.Value.x", false, 2, {}},
        {"Items", false, 0, {{kMember, R(kReflectItems)}}},
        {"Items.count", false, 0, {{kMember, R(kReflectItems)}}},
        {"Items.add", true, 0, {{kMember, R(kReflectItems)}}},
        {"Items.remove", false, 0, {{kMember, R(kReflectItems)}}},
        {"Items.size", false, 2, {}},                  // not a number
        {"Items[#b]", false, 2, {}},
        {"Items[1]", false, 0, {{kMember, R(kReflectItems)}, {kIndex, 1}}},
        {"Items[1].Value", true, 0, {{kMember, R(kReflectItems)}, {kIndex, 1}, {kMember, M(kReflectChildValueId)}}},
        {"Items[1].Pos.x", false, 0,
         {{kMember, R(kReflectItems)}, {kIndex, 1}, {kMember, M(kReflectChildPosId)}, {kIndex, 0}}},
        {"Items[##b].Value", false, 0,
         {{kMember, R(kReflectItems)}, {kName, NameIdFromString("b").m_Value}, {kMember, M(kReflectChildValueId)}}},
        {"Items[1].Pos.w", false, 3, {}},
        {"Child.Parent.Extra", true, 0, // the node's own class
         {{kMember, R(kReflectChild)}, {kMember, M(kReflectChildParentId)}, {kMember, M(kReflectClassId_Derived)}}},
        {"Child.Parent.Extra", false, 3, {}}, // the member's class has no Extra
        {"", false, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"" << (c.withNode ? " with node" : ""));
        // A fresh path for each case keeps an earlier result from hiding a missing entry.
        CMwMemberPath path;
        const u32 result = c.withNode ? path.ParsePathText(0xFFFFFFFF, &tree.nod, CClassicString(c.text))
                                      : path.ParsePathText(kReflectClassId_Reflect, nullptr, CClassicString(c.text));
        EXPECT_EQ(result, c.result);
        // Child.NoSuch shows why this matters: its first step resolves before the second fails,
        // and a path left holding only Child would name a different member than the text did.
        EXPECT_EQ(EntriesOf(path), c.entries); // a failed parse leaves the path empty
    }
}

// A given class id decides which members are visible, even when the node's own class has more. The
// id 0xFFFFFFFF leaves the choice to the node. One path is reused throughout, so each parse has to
// replace the previous steps.
TEST(MwMemberPath, the_starting_class_comes_from_the_node_or_the_class_id)
{
    CTestReflectDerived derived;
    CMwMemberPath path;
    EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, &derived, CClassicString("Extra")), 0u);
    EXPECT_EQ(path.GetMember(0), GetMemberInfoById(kReflectClassId_Derived));
    EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, &derived, CClassicString("Speed")), 0u); // inherited
    EXPECT_EQ(path.GetMember(0), ReflectMember(kReflectSpeed));
    EXPECT_EQ(path.ParsePathText(kReflectClassId_Reflect, &derived, CClassicString("Speed")), 0u);
    // Extra belongs to the derived class. The node has it, but the requested base class does not,
    // so the lookup fails at level 1.
    EXPECT_EQ(path.ParsePathText(kReflectClassId_Reflect, &derived, CClassicString("Extra")), 1u);
    EXPECT_EQ(path.ParsePathText(kReflectClassId_Child, &derived, CClassicString("Value")), 1u); // not its class
    EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, nullptr, CClassicString("Speed")), 1u);          // no class at all
    EXPECT_EQ(path.ParsePathText(kReflectClassId_Child, nullptr, CClassicString("Value")), 0u);
    // Parsing leaves the cursor on the root. With a single step, the root is entry 0.
    EXPECT_EQ(path.GetCursor(), 0);
}

// DescribePathEnd fills a descriptor for whatever the path ends on, even where no registered
// member exists. For a component, the name stays that of the member, while the label and type are
// those of the component: Pos.y has name Pos, label y and type Real.
TEST(MwMemberPath, a_path_end_is_described_also_below_its_last_member)
{
    struct Case
    {
        const char* text;
        u32 type;
        const char* name;
        const char* label;
        u32 access;
        u32 flags;
    } const cases[] = {
        {"Speed", kMwTypeReal, "Speed", "Speed", 3, 0x380},
        {"Pos.y", kMwTypeReal, "Pos", "y", 3, 0},
        {"Pos.length", kMwTypeReal, "Pos", "length", 3, 0},
        {"Items[2]", kMwTypeClass, "Items", "Item", 0xD, 0x3F80}, // the element, without flag 0x04
        {"Items[2].Pos", kMwTypeVec3, "Pos", "Pos", 3, 0},
        {"Child.Weight", kMwTypeReal, "Weight", "Weight", 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CMwMemberPath path;
        ASSERT_EQ(path.ParsePathText(kReflectClassId_Reflect, nullptr, CClassicString(c.text)), 0u);
        CMwMemberInfo end;
        // The null node makes this work from the declared classes alone. The assertion stops the
        // case on failure, since the fields checked below would then hold nothing useful.
        ASSERT_EQ(path.DescribePathEnd(&end, nullptr), 0u);
        EXPECT_EQ(end.m_TypeCode, c.type);
        EXPECT_STREQ(end.m_Name, c.name);
        EXPECT_STREQ(end.m_Label, c.label);
        EXPECT_EQ(end.m_Access, c.access);
        EXPECT_EQ(end.m_Flags, c.flags);
        // The handler has to belong to the end's own type. For Pos.y that is the handler of Real,
        // not the one of Vec3 that the member itself would have.
        EXPECT_EQ(end.m_Handler, g_MwTypes[c.type].m_Handler);
    }
    CMwMemberPath items;
    items.ParsePathText(kReflectClassId_Reflect, nullptr, CClassicString("Items[0]"));
    CMwMemberInfo element;
    items.DescribePathEnd(&element, nullptr);
    EXPECT_EQ(element.m_ClassInfo, &CTestReflectChild::s_ClassInfo);
    // A list element is not a registered member, so its descriptor carries this marker instead of
    // the list's id.
    EXPECT_EQ(element.m_MemberId, 0xFFFFFFFFu);

    // An index step below a method selects one of its parameters, as it selects a component below
    // a vector.
    CTestPath param(ReflectMember(kReflectCall));
    param.Then(1, kIndex);
    CMwMemberInfo target;
    ASSERT_EQ(param->DescribePathEnd(&target, nullptr), 0u);
    EXPECT_EQ(target.m_TypeCode, kMwTypeClass); // a class-id parameter
    EXPECT_STREQ(target.m_Name, "Target");

    // Index 7 is outside a three-component vector, so it is refused with 1, the same result as for
    // a path with no steps.
    CTestPath beyond(ReflectMember(kReflectPos));
    beyond.Then(7, kIndex);
    EXPECT_EQ(beyond->DescribePathEnd(&target, nullptr), 1u);
    CMwMemberPath empty;
    EXPECT_EQ(empty.DescribePathEnd(&target, nullptr), 1u);
}

/*
================
SetParamFromString
================
*/

TEST(MwMemberPath, SetParamFromString_sets_what_text_can_name)
{
    // All rows run on one tree, and their effects are checked together after the loop. Each
    // writable member is therefore set by one row only.
    CTree tree;
    struct Case
    {
        const char* path;
        const char16_t* value;
        // A path that does not parse passes its level on, so 2 has two sources: Items.size fails
        // at level 2, while Locked resolves but refuses the write. A member without a text form
        // gives 7.
        u32 result;
    } const cases[] = {
        {"Speed", u"0.25", 0},
        {"Pos.y", u" 2.5 ", 0},
        {"Child.Value", u"1.5", 0},
        {"Child.Next.Pos.z", u"-1", 0},
        {"Owned.Value", u"3", 0},       // through a read-only reference to a writable member
        {"Title", u"h\u00e9llo", 0},
        {"Caption", u"h\u00e9llo", 0},
        {"Size", u"4000000000", 0},
        {"Count", u"1 234 567", 0},     // atoi: stops at the blank
        {"Flag", u"Off", 0},
        {"Run", u"whatever", 0},
        {"Locked", u"1", 2},            // read only
        {"IdName", u"x", 2},
        {"Computed", u"1", 2},
        {"Owned", u"", 2},
        {"Child.Weight", u"1", 2},
        {"Kind", u"1", 7},              // no text form
        {"Call", u"1", 7},
        {"Items", u"", 7},              // lists have no text form
        {"NoSuch", u"1", 1},
        {"Pos.w", u"1", 1},
        {"Items.size", u"1", 2},
        {"", u"1", 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tree.nod.SetParamFromString(CClassicString(c.path), CClassicStringInt(c.value)), c.result);
    }
    EXPECT_EQ(tree.nod.m_Speed, 0.25f);
    EXPECT_EQ(tree.nod.m_Pos.y, 2.5f);
    EXPECT_EQ(tree.child.m_Value, 1.5f);
    EXPECT_EQ(tree.next.m_Pos.z, -1.0f);
    EXPECT_EQ(tree.owned.m_Value, 3.0f);
    // Title is a narrow string and stores an underscore for the accented letter, whereas Caption
    // is wide and keeps it.
    EXPECT_EQ(S(tree.nod.m_Title), "h_llo");
    EXPECT_EQ(W(tree.nod.m_Caption), u"h\u00e9llo");
    // The value is above 2147483647, the largest signed 32-bit number, so the text has to be read
    // as unsigned.
    EXPECT_EQ(tree.nod.m_Size, 4000000000u);
    EXPECT_EQ(tree.nod.m_Count, 1);
    EXPECT_EQ(tree.nod.m_Flag, 0u);
    // Naming an action runs it, and the value text does not matter. The count shows that resolving
    // the path does not trigger a second call.
    EXPECT_EQ(tree.nod.m_RunCount, 1u); // called once
    EXPECT_EQ(tree.nod.m_Locked, 0.0f);
    EXPECT_EQ(tree.child.m_Weight, 0.0f);
    EXPECT_EQ(tree.nod.m_Owned, &tree.owned);

    // The text still parses, because the declared class of Child has Value. The failure comes from
    // walking the live nodes, where the reference is now null.
    tree.nod.m_Child = nullptr; // a step through a null reference
    EXPECT_EQ(tree.nod.SetParamFromString(CClassicString("Child.Value"), CClassicStringInt(u"2")), 2u);
}

// The value text is itself read as a path from the same node, and the node it reaches is assigned.
// Text that looks like a number or an address is refused with 7 and leaves the reference alone.
TEST(MwMemberPath, a_class_member_takes_from_text_only_a_node_the_text_names_as_a_path)
{
    CTree tree;
    // By the time the Child.Parent row runs, Child refers to owned, not to child. Without this
    // link the path would end on a null reference instead of a node of the wrong class.
    tree.owned.m_Parent = &tree.derived;
    struct Case
    {
        const char16_t* value;
        u32 result;
        // The rows depend on their order: each starts from the reference the previous one left. A
        // refused row therefore expects &tree.owned, set by the second row.
        CMwNod* child;                    // m_Child afterwards
    } const cases[] = {
        {u"Child.Next", 0, &tree.next},           // the node the path reaches
        {u"Owned", 0, &tree.owned},
        {u"0x1234", 7, &tree.owned},              // never a pointer
        {u"1234", 7, &tree.owned},
        {u"Speed", 7, &tree.owned},               // not a node
        {u"Child.Parent", 1, &tree.owned},        // a node of another class
        {u"NoSuch", 7, &tree.owned},
        {u"", 0, nullptr},                        // the empty text clears
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(CClassicStringInt(c.value).GetNarrow().Text());
        EXPECT_EQ(tree.nod.SetParamFromString(CClassicString("Child"), CClassicStringInt(c.value)), c.result);
        EXPECT_EQ(tree.nod.m_Child, c.child);
    }
}

/*
================
Refusals of member access
================
*/

TEST(MwMemberAccess, a_path_that_goes_on_past_a_plain_value_touches_nothing)
{
    // As an archived path from a file may be: the first step is the String member Title, the end
    // describes the Real member Speed, so a caller hands a float. The String must not take it.
    CTestReflect nod;
    nod.m_Title.Assign(CClassicStringView("kept"));
    CTestPath path(ReflectMember(kReflectTitle));
    // The path is put together by hand because the text parser refuses steps below a plain value.
    path.Then(reinterpret_cast<uintptr_t>(ReflectMember(kReflectSpeed)), kMember);
    CMwMemberInfo end;
    path->ResetCursor();
    ASSERT_EQ(path->DescribePathEnd(&end, &nod), 0u);
    EXPECT_EQ(end.m_TypeCode, kMwTypeReal);

    const float v = 1.0f;
    CMwCmdValueHolder held;
    EXPECT_EQ(nod.ParamSet(path, &v), 2u);
    EXPECT_EQ(nod.ParamAdd(path, &v), 2u);
    EXPECT_EQ(nod.ParamSub(path, &v), 2u);
    // Reading is refused as well. The caller expects a float from the described end, and the walk
    // must not return the String it meets first.
    EXPECT_EQ(nod.ParamGet(path, &held), 2u);
    EXPECT_STREQ(nod.m_Title.Text(), "kept");
    EXPECT_EQ(nod.m_Speed, 0.0f);
}

TEST(MwMemberAccess, a_member_of_another_class_touches_nothing)
{
    // The foreign field lies 4 KiB into a CTestForeign: far past the end of this heap node, where
    // ASan would catch any access.
    std::unique_ptr<CTestReflect> nod(new CTestReflect);
    // Found through the registry by id, so the descriptor is valid in itself; it just describes a
    // field of an unrelated class.
    const CMwMemberInfo* far = GetMemberInfoById(kReflectForeignFarId);
    ASSERT_NE(far, nullptr);
    const float v = 1.0f;
    CMwCmdValueHolder held;
    CTestPath path(far);
    EXPECT_EQ(nod->ParamGet(path, &held), 1u);
    EXPECT_EQ(nod->ParamSet(path, &v), 1u);
    EXPECT_EQ(nod->ParamAdd(path, &v), 1u);
    EXPECT_EQ(nod->ParamSub(path, &v), 1u);
    // The trusted calls lift the read-only rule but not the class check. The descriptor's offset
    // means nothing in a node of another class, whoever is writing.
    EXPECT_EQ(nod->ParamSetTrusted(path, &v), 1u);
    EXPECT_EQ(nod->ParamAddTrusted(path, &v), 1u);
    EXPECT_EQ(nod->ParamSubTrusted(path, &v), 1u);
    // Resolving reports the mismatch as 2, while the reads and writes above report 1.
    EXPECT_EQ(nod->ResolveParamPath(path), 2u);

    // The same through a reference: the held child is no CTestForeign either.
    CTestReflectChild child;
    nod->m_Child = &child;
    CTestPath nested(ReflectMember(kReflectChild));
    // The first step fits the node, so the class check must be repeated for every node the walk
    // enters, not just for the first.
    nested.Then(reinterpret_cast<uintptr_t>(far), kMember);
    EXPECT_EQ(nod->ParamSet(nested, &v), 1u);
    EXPECT_EQ(nod->ParamGet(nested, &held), 1u);

    // A subclass node has its base's members.
    CTestReflectDerived derived;
    EXPECT_EQ(derived.ParamSet(CTestPath(ReflectMember(kReflectSpeed)), &v), 0u);
    EXPECT_EQ(derived.m_Speed, 1.0f);
}

// A plain write to a read-only member gives 2 and changes nothing, while the trusted calls write
// it. Reading needs no such permission.
TEST(MwMemberAccess, writes_refuse_read_only_members_unless_the_system_writes_them)
{
    CTree tree;
    const float v = 2.0f;
    CTestPath locked(ReflectMember(kReflectLocked));
    EXPECT_EQ(tree.nod.ParamSet(locked, &v), 2u);
    EXPECT_EQ(tree.nod.ParamAdd(locked, &v), 2u);
    EXPECT_EQ(tree.nod.ParamSub(locked, &v), 2u);
    EXPECT_EQ(tree.nod.m_Locked, 0.0f);
    CMwCmdValueHolder held;
    EXPECT_EQ(tree.nod.ParamGet(locked, &held), 0u);

    EXPECT_EQ(tree.nod.ParamSetTrusted(locked, &v), 0u);
    // Set stores 2 and Add brings it to 4; the Sub below returns it to 2. The exact values show
    // that each trusted call took effect once.
    EXPECT_EQ(tree.nod.ParamAddTrusted(locked, &v), 0u);
    EXPECT_EQ(tree.nod.m_Locked, 4.0f);
    EXPECT_EQ(tree.nod.ParamSubTrusted(locked, &v), 0u);
    EXPECT_EQ(tree.nod.m_Locked, 2.0f);
    // The mark is kept in the path object, which callers may reuse. If it outlived the call, the
    // plain ParamSet that follows would write the locked member.
    EXPECT_FALSE(static_cast<CMwMemberPath*>(locked)->IsTrustedWrite()); // the mark ends with the call
    EXPECT_EQ(tree.nod.ParamSet(locked, &v), 2u);

    // The mark follows the walk into nested nodes.
    CTestPath weight(ReflectMember(kReflectChild));
    weight.Then(M(kReflectChildWeightId), kMember);
    EXPECT_EQ(tree.nod.ParamSet(weight, &v), 2u);
    EXPECT_EQ(tree.nod.ParamSetTrusted(weight, &v), 0u);
    EXPECT_EQ(tree.child.m_Weight, 2.0f);

    // A read-only reference can be walked through but not replaced.
    CTestPath owned(ReflectMember(kReflectOwned));
    EXPECT_EQ(tree.nod.ParamSet(owned, &tree.child), 2u);
    EXPECT_EQ(tree.nod.m_Owned, &tree.owned);
    // Read-only applies to the member the path ends on. The reference Owned cannot be replaced,
    // but Value in the node it refers to is writable.
    CTestPath ownedValue(ReflectMember(kReflectOwned));
    ownedValue.Then(M(kReflectChildValueId), kMember);
    EXPECT_EQ(tree.nod.ParamSet(ownedValue, &v), 0u);
    EXPECT_EQ(tree.owned.m_Value, 2.0f);

    // A computed member without storage is read through the class only.
    EXPECT_EQ(tree.nod.ParamSet(CTestPath(ReflectMember(kReflectComputed)), &v), 2u);
    // The computed member follows Speed: 1.5 is read back as 3.0, without any stored field behind
    // it.
    tree.nod.m_Speed = 1.5f;
    ASSERT_EQ(tree.nod.ParamGet(CTestPath(ReflectMember(kReflectComputed)), &held), 0u);
    EXPECT_EQ(held.As<float>(), 3.0f);
    // A local descriptor that borrows the id of Speed but declares no storage. The id alone must
    // not make the read fall back to the real Speed field.
    CMwMemberInfo storageless = MwReal(MwComputed(), ReflectMemberId(kReflectSpeed), "Speed", "Speed", 3);
    EXPECT_EQ(tree.nod.ParamGet(CTestPath(&storageless), &held), 2u); // no accessor, no virtual read
}

// Assigning a reference compares the new node's class with the declared one. The class itself and
// its subclasses pass; anything else gives 1 and keeps the old reference, for trusted writes too.
TEST(MwMemberAccess, a_class_member_takes_only_nodes_of_its_class)
{
    CTree tree;
    CTestReflectOther other;
    CTestPath child(ReflectMember(kReflectChild));
    EXPECT_EQ(tree.nod.ParamSet(child, &other), 1u);
    EXPECT_EQ(tree.nod.ParamSetTrusted(child, &other), 1u);
    EXPECT_EQ(tree.nod.m_Child, &tree.child);
    EXPECT_EQ(tree.nod.ParamSet(child, &tree.next), 0u);
    EXPECT_EQ(tree.nod.m_Child, &tree.next);

    // Child was replaced by next just above, so this path now ends in next. That is why the last
    // check looks at next.m_Parent and not at child's.
    CTestPath parent(ReflectMember(kReflectChild));
    parent.Then(M(kReflectChildParentId), kMember);
    EXPECT_EQ(tree.nod.ParamSet(parent, &tree.derived), 0u); // a subclass is of the class
    EXPECT_EQ(tree.nod.ParamSet(parent, &tree.child), 1u);
    EXPECT_EQ(tree.next.m_Parent, &tree.derived);
}

TEST(MwMemberAccess, reads_through_the_class_and_walks_of_paths)
{
    CTree tree;
    CMwCmdValueHolder held;
    ASSERT_EQ(tree.child.ParamGet(CTestPath(GetMemberInfoById(kIdName)), &held), 0u);
    EXPECT_EQ(S(held.As<CClassicString>()), "c");
    ASSERT_EQ(tree.nod.ParamGet(CTestPath(GetMemberInfoById(kIdName)), &held), 0u);
    EXPECT_EQ(S(held.As<CClassicString>()), ""); // no identifier
    CMwNod plain;
    EXPECT_EQ(plain.ParamGet(CTestPath(ReflectMember(kReflectSpeed)), &held), 1u);

    // Malformed paths: an index where a member is expected, a null descriptor, no handler.
    CMwMemberPath index(1);
    index.PushFrontIndex(0);
    index.ResetCursor();
    EXPECT_EQ(tree.nod.ParamGet(&index, &held), 2u);
    EXPECT_EQ(tree.nod.ParamSet(&index, &held), 2u);
    CTestPath null(nullptr);
    EXPECT_EQ(tree.nod.ParamGet(null, &held), 2u);
    ASSERT_EQ(tree.nod.ParamGet(CTestPath(ReflectMember(kReflectItems)), &held), 0u);
    // The holder refers to the node's own container rather than to a copy, so the result depends
    // on the node staying alive.
    EXPECT_EQ(held.m_Value, &tree.nod.m_Items); // the whole list: its container

    CMwMemberPath path;
    struct Case
    {
        const char* text;
        // Parsing checks classes and resolving checks live nodes. Child.Next.Next.Value parses
        // because the classes allow it, but resolves to 2 because next has no next node.
        u32 result;
    } const cases[] = {{"Speed", 0}, {"Child.Value", 0}, {"Child.Next.Next.Value", 2}, {"Pos.x", 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(path.ParsePathText(kReflectClassId_Reflect, nullptr, CClassicString(c.text)), 0u);
        path.ResetCursor();
        EXPECT_EQ(tree.nod.ResolveParamPath(&path), c.result) << c.text;
    }
    // The path still holds Pos.x from the last case. The child's class has a Pos of its own, but
    // the descriptor in the path belongs to another class, so it does not match.
    path.ResetCursor();
    EXPECT_EQ(tree.child.ResolveParamPath(&path), 2u); // not this node's member
}

/*
================
Archived form
================
*/

namespace
{

// Builds the bytes by shifting, lowest first, so the expected data does not depend on the byte
// order of the machine.
std::string Le32(u32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    // The length is given because a zero byte would otherwise end the string early: Le32(1) is the
    // byte 1 followed by three zeros.
    return std::string(b, 4);
}

// Runs one pass of the path's archive over bytes (reading) or into them (writing).
void Archive(CMwMemberPath& path, std::string& bytes, bool writing, bool text = false)
{
    CClassicArchive archive;
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer();
    if (!writing)
    {
        // Writing leaves the position at the end of the data, so the buffer is rewound before the
        // archive reads from it.
        buffer->Write(bytes.data(), u32(bytes.size()));
        buffer->Rewind();
    }
    archive.SetStream(buffer);
    archive.m_IsWriting = writing;
    archive.m_IsText = text;
    EXPECT_EQ(path.Archive(archive), nullptr);
    if (writing)
        bytes.assign(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize());
}

} // namespace

// Pointers cannot be archived, so a member goes out as its id and a name as its text. An argument
// keeps its kind but has no value in the stream, and comes back as 0.
TEST(MwMemberPath, the_archived_form_round_trips_every_kind)
{
    float amount = 1.0f;
    CMwMemberPath path(4);
    path.PushFrontMember(ReflectMember(kReflectSpeed));
    path.PushFrontIndex(CMwMemberPath::kLengthIndex);
    path.PushFrontName(NameIdFromString("b"));
    path.PushFront(reinterpret_cast<uintptr_t>(&amount), 0x10000009);
    std::string bytes;
    Archive(path, bytes, true);
    // Entries are written from 0 upwards, so the last step comes first and the root last. All the
    // kinds precede the values, which follow in the same order.
    const std::string expected = Le32(4) + Le32(0x10000009) + Le32(2) + Le32(1) + Le32(0) + // count, kinds
                                 Le32(1) + Le32(1) + "b" +                                   // name: true, text
                                 Le32(0xFFFFFFFF) +                                          // index
                                 Le32(ReflectMemberId(kReflectSpeed));                       // member id
    EXPECT_EQ(bytes, expected);

    CMwMemberPath back;
    Archive(back, bytes, false);
    EXPECT_EQ(EntriesOf(back), (Entries{{kMember, R(kReflectSpeed)},
                                        {kIndex, kLength},
                                        {kName, NameIdFromString("b").m_Value},
                                        {0x10000009, 0}})); // arguments come back empty
    // After loading, the cursor is on the root, count 4 - 1 = 3, ready for a walk.
    EXPECT_EQ(back.GetCursor(), 3);

    std::string text;
    Archive(path, text, true, true);
    CMwMemberPath fromText;
    Archive(fromText, text, false, true);
    // Compared with the path read from binary, not with the original, because the argument's
    // address is lost in both forms.
    EXPECT_EQ(EntriesOf(fromText), EntriesOf(back));
}

// Loading reports bad data by an exception with a code and by one log line, and it must clear the
// path before leaving.
TEST(MwMemberPath, a_hostile_archived_path_fails_and_leaves_the_path_empty)
{
    struct Case
    {
        const char* why;
        std::string bytes;
        const char* reason;
    } const cases[] = {
        {"more entries than bytes", Le32(1000) + Le32(0), "a member path has more entries than the stream holds"},
        {"beyond the cap", Le32(0x7FFFFFFF) + std::string(64, '\0'), "a member path has more entries than the stream holds"},
        {"unknown kind", Le32(1) + Le32(7) + Le32(0), "a member path has an entry of unknown kind"},
        {"unknown member of a known class", Le32(1) + Le32(0) + Le32(kReflectClassId_Reflect | 0x7FF),
         "a member path names an unknown member"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        CMwMemberPath path(2);
        // The path starts with an entry, so a count of 0 afterwards shows that the failed load
        // removed the old content as well.
        path.PushFrontIndex(5);
        std::string bytes = c.bytes;
        // Drops earlier log lines, because the comparison below expects the failure message and
        // nothing else.
        TakeLog();
        try
        {
            Archive(path, bytes, false);
            // Reached only when loading does not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "loaded";
        }
        catch (const CClassicBufferException& e)
        {
            EXPECT_EQ(e.m_Code, kMwLoadFailed);
        }
        EXPECT_EQ(path.GetCount(), 0u);
        EXPECT_EQ(TakeLog(), std::string("Archive not loaded: ") + c.reason + "\r\n");
    }

    // A member of a class this program does not have: the registry's line, then the failure.
    std::string foreign = Le32(1) + Le32(0) + Le32(0x05001000);
    CMwMemberPath path;
    EXPECT_THROW(Archive(path, foreign, false), CClassicBufferException);
    EXPECT_EQ(path.GetCount(), 0u);
    // Takes the lines logged by this load, so that they do not show up in a later log comparison.
    TakeLog();

    // Count 2 and both kinds are present, but only 4 bytes remain for two indexes. The first is
    // read as 3 before the second fails, so entries already loaded have to be discarded too.
    std::string truncated = Le32(2) + Le32(1) + Le32(1) + Le32(3); // the second index is missing
    EXPECT_THROW(Archive(path, truncated, false), CClassicBufferException);
    EXPECT_EQ(path.GetCount(), 0u); // no entry left unread
}
