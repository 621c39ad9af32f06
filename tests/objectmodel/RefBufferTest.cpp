// The reference buffer: its filter and references, its member Nods and the type-62 handler, its
// chunk through a test archive with node references; the class-info viewer.
#include "MwTestArchive.h"
#include "MwTestSupport.h"
#include "ReflectTestClasses.h"

#include "objectmodel/MwClassInfoViewer.h"
#include "objectmodel/MwRefBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Heap nodes that the test holds one reference on each, released at the end of the test: a count
// above 1 is what a buffer holds.
template <class T = CTestReflectChild> struct CHeld
{
    // The pointers are raw: ownership is the one reference that the constructor takes on each
    // node.
    std::vector<T*> m_Nods;
    // The AddRef() brings a new node to a count of 1, the baseline that the expected counts start
    // from. A node in one holding buffer then shows 2, and a node listed twice shows 3.
    explicit CHeld(u32 n)
    {
        for (u32 i = 0; i < n; ++i)
        {
            m_Nods.push_back(new T);
            m_Nods.back()->AddRef();
        }
    }
    // Locals die in reverse order, so a buffer declared after its CHeld has given up its
    // references by the time this runs, and the Release() here is the last one.
    ~CHeld()
    {
        for (T* nod : m_Nods)
            nod->Release();
    }
    T* operator[](u32 i) const { return m_Nods[i]; }
    // The counts come in order of creation, not of the buffer's list, so position i of an expected
    // vector speaks of node i however the list was rearranged.
    std::vector<u32> Counts() const
    {
        std::vector<u32> counts;
        for (T* nod : m_Nods)
            counts.push_back(nod->GetRefCount());
        return counts;
    }
};

// A snapshot of the list in order, null entries included. It takes no references, so its pointers
// are good only while something else holds the nodes.
std::vector<CMwNod*> Nods(const CMwRefBuffer& buffer)
{
    std::vector<CMwNod*> nods;
    for (u32 i = 0; i < buffer.GetCount(); ++i)
        nods.push_back(buffer.GetNod(i));
    return nods;
}

// Nods is the first member of its class and its id equals the class id, which is why a class id
// serves as a member id here.
CMwMemberInfo* NodsMember()
{
    return GetMemberInfoById(kMwClassId_CMwRefBuffer);
}

// A text path from the node's class; the parse must succeed.
struct CText
{
    CMwMemberPath m_Path;
    // The check is an EXPECT because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor.
    CText(CMwNod* nod, const char* text)
    {
        EXPECT_EQ(m_Path.ParsePathText(0xFFFFFFFF, nod, CClassicString(text)), 0u) << text;
    }
    // The cursor is rewound on each conversion, so a path that one call has walked starts from its
    // first step in the next. The pointer is into this object: a temporary CText lasts until the
    // end of the call it is passed to, and no longer.
    operator CMwMemberPath*()
    {
        m_Path.ResetCursor();
        return &m_Path;
    }
};

} // namespace

/*
================
The list
================
*/

TEST(MwRefBuffer, a_filter_refuses_nodes_of_other_classes_in_Add_and_Insert)
{
    CHeld<CTestReflect> reflect(1);
    CHeld<CTestReflectDerived> derived(1);
    CHeld<> child(1);
    CMwRefBuffer buffer;
    EXPECT_EQ(buffer.m_HoldsRefs, 1u);
    EXPECT_EQ(buffer.m_ClassFilter, kMwClassId_CMwNod);
    // From here CTestReflect and its subclasses pass. CTestReflectChild stands outside that line,
    // so it plays the refused node.
    buffer.m_ClassFilter = kReflectClassId_Reflect;

    EXPECT_TRUE(buffer.Add(reflect[0]));
    EXPECT_TRUE(buffer.Add(derived[0]));  // a subclass
    EXPECT_FALSE(buffer.Add(child[0]));
    EXPECT_FALSE(buffer.Add(nullptr));
    EXPECT_FALSE(buffer.Insert(child[0], 0));
    EXPECT_FALSE(buffer.Insert(nullptr, 0));
    EXPECT_TRUE(buffer.Insert(derived[0], 0));
    EXPECT_FALSE(buffer.Insert(reflect[0], 4)); // beyond the count
    // The derived node stands at both ends: a node may be listed twice, and the insertion at 0
    // moved the earlier entries up by one.
    EXPECT_EQ(Nods(buffer), (std::vector<CMwNod*>{derived[0], reflect[0], derived[0]}));
    // A refused node must end with the count it came with, or it would outlive its owner.
    EXPECT_EQ(child.Counts(), std::vector<u32>{1});

    buffer.m_ClassFilter = 0; // anything
    EXPECT_TRUE(buffer.Add(child[0]));
    EXPECT_EQ(buffer.GetCount(), 4u);
}

// After each group of list operations the counts of all five nodes are compared at once, so a
// reference taken or dropped on the wrong node shows up too.
TEST(MwRefBuffer, references_follow_the_nodes_in_and_out_of_the_list)
{
    CHeld<> n(5);
    {
        CMwRefBuffer buffer;
        buffer.Add(n[0]);
        buffer.Remove(n[0]);
        EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1, 1, 1, 1}));
        buffer.Remove(n[0]); // absent: nothing
        for (u32 i = 0; i < 4; ++i)
            buffer.Add(n[i]);
        // Four nodes fill the capacity exactly, so the insertion that follows is forced to grow
        // the storage.
        EXPECT_EQ(buffer.m_FastBuffer.m_Capacity, 4u);
        EXPECT_TRUE(buffer.Insert(n[4], 2));
        EXPECT_EQ(buffer.m_FastBuffer.m_Capacity, 5u); // exactly one more, not the 1.5 rule
        EXPECT_EQ(Nods(buffer), (std::vector<CMwNod*>{n[0], n[1], n[4], n[2], n[3]}));
        // Index 5 equals the count, one past the last entry, and the call must leave the list
        // alone.
        buffer.RemoveAt(5);
        EXPECT_EQ(buffer.GetCount(), 5u);
        buffer.RemoveAt(0);
        EXPECT_EQ(Nods(buffer), (std::vector<CMwNod*>{n[1], n[4], n[2], n[3]}));
        EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 2, 2, 2, 2}));

        // The list is n[1], n[4], n[2], n[3]. Putting n[0] in place 0 moves one reference: n[0]
        // goes from 1 to 2 and n[1] from 2 to 1. Setting the same node again must leave it at 2.
        EXPECT_EQ(buffer.SetAt(0, n[0]), 0u);
        EXPECT_EQ(buffer.SetAt(0, n[0]), 0u); // the node it holds
        // With four entries the last valid index is 3, so 4 is answered with 2, and n[0] gains no
        // reference from the failed call.
        EXPECT_EQ(buffer.SetAt(4, n[0]), 2u);
        EXPECT_EQ(n.Counts(), (std::vector<u32>{2, 1, 2, 2, 2}));
        // SetAt() accepts the null that Add() and Insert() refuse. The entry stays in the list, so
        // the count is still four until RemoveAt() takes it out.
        EXPECT_EQ(buffer.SetAt(1, nullptr), 0u); // n[4] out
        EXPECT_EQ(n.Counts(), (std::vector<u32>{2, 1, 2, 2, 1}));
        buffer.RemoveAt(1); // a null entry is simply dropped
        EXPECT_EQ(buffer.GetCount(), 3u);
    }
    EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1, 1, 1, 1})); // the destructor released the rest

    CMwRefBuffer loose;
    // The flag is cleared before the first node goes in, so that taking and releasing agree for
    // every entry.
    loose.m_HoldsRefs = 0;
    loose.Add(n[0]);
    loose.Insert(n[1], 0);
    loose.SetAt(0, n[2]);
    // This removes n[2] and leaves n[0] in the list. The destructor must honour the flag as well,
    // since a release there would take the reference that CHeld still counts on.
    loose.RemoveAt(0);
    EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1, 1, 1, 1}));

    CMwRefBuffer emptied;
    emptied.Add(n[3]);
    emptied.ReleaseAll();
    EXPECT_EQ(emptied.GetCount(), 0u); // no pointer to a released node stays
    EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1, 1, 1, 1}));
}

/*
================
Member access
================
*/

TEST(MwRefBuffer, the_Nods_member_adds_removes_and_replaces_with_balanced_references)
{
    CHeld<> n(3);
    n[1]->SetIdName("x");
    CMwRefBuffer buffer;
    EXPECT_EQ(buffer.GetMemberCount(), 2u);
    EXPECT_EQ(buffer.GetMemberId(1), kMwClassId_CMwRefBuffer);
    const CMwMemberInfo* nods = NodsMember();
    ASSERT_NE(nods, nullptr);
    EXPECT_EQ(nods->m_TypeCode, 7u);
    EXPECT_STREQ(nods->m_FieldName, "m_FastBuffer");
    EXPECT_STREQ(nods->m_ElementName, "Nod");
    EXPECT_EQ(nods->m_ClassInfo, &CMwNod::s_ClassInfo);
    EXPECT_EQ(nods->m_Flags, 0x3F82u);

    // This path ends at the list member itself, so adding through it appends, and subtracting
    // through it takes an index.
    CTestPath whole(nods);
    EXPECT_EQ(buffer.ParamAdd(whole, n[0]), 0u);
    EXPECT_EQ(buffer.ParamAdd(whole, n[1]), 0u);
    // A null node gives 2, while a node that the filter refuses gives 1 further down: callers can
    // tell the two apart.
    EXPECT_EQ(buffer.ParamAdd(whole, nullptr), 2u);
    EXPECT_EQ(n.Counts(), (std::vector<u32>{2, 2, 1}));
    CMwCmdValueHolder held;
    ASSERT_EQ(buffer.ParamGet(whole, &held), 0u); // read by the list handler
    // The value read is the address of the buffer's own list, not a copy of it.
    EXPECT_EQ(held.m_Value, &buffer.m_FastBuffer);
    EXPECT_EQ(nods->m_Handler->GetElementCount(&held), 2u);

    // An element: reads, writes through it, and replacing it moves the reference.
    ASSERT_EQ(buffer.ParamGet(CText(&buffer, "Nods[##x]"), &held), 0u);
    // The brackets select by id name here: n[1] was named x at the start of the test.
    EXPECT_EQ(held.GetNod(), n[1]);
    EXPECT_EQ(buffer.ParamGet(CText(&buffer, "Nods[5]"), &held), 2u);
    EXPECT_EQ(buffer.ParamAdd(CText(&buffer, "Nods[0]"), n[2]), 0u); // the element as last step takes nothing
    EXPECT_EQ(buffer.GetCount(), 2u);
    // Replacing n[0] by n[2] takes n[0] from 2 to 1 and n[2] from 1 to 2; n[1] keeps its 2.
    EXPECT_EQ(buffer.ParamSet(CText(&buffer, "Nods[0]"), n[2]), 0u);
    EXPECT_EQ(Nods(buffer), (std::vector<CMwNod*>{n[2], n[1]}));
    EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 2, 2}));
    EXPECT_EQ(buffer.SetParamFromString(CClassicString("Nods[1]"), CClassicStringInt(u"")), 0u); // cleared
    // Clearing an element leaves a null entry, so later indices do not shift, and n[1] falls back
    // to 1.
    EXPECT_EQ(Nods(buffer), (std::vector<CMwNod*>{n[2], nullptr}));
    EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1, 2}));
    // The path goes on through the element into the node's own member, so the text is converted
    // and stored in n[2], not in the list.
    EXPECT_EQ(buffer.SetParamFromString(CClassicString("Nods[0].Value"), CClassicStringInt(u"2.5")), 0u);
    EXPECT_EQ(n[2]->m_Value, 2.5f);

    // The new filter does not touch what is already listed: n[2] is a CTestReflectChild and stays
    // in entry 0 until it is subtracted below.
    buffer.m_ClassFilter = kReflectClassId_Reflect;
    // Declared after the buffer, this holder lets go first, and the buffer's reference then keeps
    // the node alive until the buffer is destroyed.
    CHeld<CTestReflect> reflect(1);
    EXPECT_EQ(buffer.ParamSet(CText(&buffer, "Nods[1]"), n[0]), 1u); // the filter holds for a replacement too
    EXPECT_EQ(buffer.ParamAdd(whole, n[0]), 1u);
    EXPECT_EQ(buffer.ParamSet(CText(&buffer, "Nods[1]"), reflect[0]), 0u);

    // ParamSub() on the list is given a pointer to an index, not a node. Two entries make 2 the
    // first invalid index; index 0 drops n[2] and leaves the CTestReflect node.
    const u32 first = 0, beyond = 2;
    EXPECT_EQ(buffer.ParamSub(whole, &beyond), 2u);
    EXPECT_EQ(buffer.ParamSub(whole, &first), 0u);
    EXPECT_EQ(Nods(buffer), (std::vector<CMwNod*>{reflect[0]}));
    EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1, 1}));
    EXPECT_EQ(reflect.Counts(), std::vector<u32>{2});
}

// The same list operations, now from the outside: the paths start at CTestArrays and the member's
// handler forwards them into the m_Refs field. Its answers differ in places from those of the
// buffer's own Nods member.
TEST(MwRefBuffer, the_type_62_handler_reaches_into_a_buffer_held_by_value)
{
    CHeld<> n(3);
    n[2]->SetIdName("z");
    CTestArrays owner;
    const CMwMemberInfo* refs = ArraysMember(kArraysRefs);
    ASSERT_EQ(refs->m_Handler, g_MwTypes[kMwTypeRefBuffer].m_Handler);
    CTestPath whole(refs);
    CMwCmdValueHolder held;
    ASSERT_EQ(owner.ParamGet(whole, &held), 0u);
    EXPECT_EQ(held.m_Value, &owner.m_Refs);
    EXPECT_EQ(owner.ParamAdd(whole, n[0]), 0u);
    EXPECT_EQ(owner.ParamAdd(whole, n[2]), 0u);
    // Setting the whole list reports success and changes nothing, which the count of two below
    // confirms.
    EXPECT_EQ(owner.ParamSet(whole, n[1]), 0u); // nothing
    EXPECT_EQ(refs->m_Handler->GetElementCount(&held), 2u);

    CTestPath at1(refs);
    at1.Then(1, CMwMemberPath::kKindIndex);
    // An index as the last step means insertion here, whereas adding to Nods[0] on the buffer
    // itself left the list as it was.
    EXPECT_EQ(owner.ParamAdd(at1, n[1]), 0u); // inserted before element 1
    EXPECT_EQ(Nods(owner.m_Refs), (std::vector<CMwNod*>{n[0], n[1], n[2]}));
    CTestPath named(refs);
    named.Then(NameIdFromString("z").m_Value, CMwMemberPath::kKindName);
    EXPECT_EQ(owner.ParamAdd(named, n[1]), 0u); // selected by name: nothing
    ASSERT_EQ(owner.ParamGet(named, &held), 0u);
    EXPECT_EQ(held.GetNod(), n[2]);
    EXPECT_EQ(owner.ParamSub(at1, n[1]), 0u);   // an element: nothing
    EXPECT_EQ(owner.m_Refs.GetCount(), 3u);
    // Entry 1 changes from n[1] to n[0], which is now listed twice: its own reference and two from
    // the buffer make 3, and n[1] is back at 1.
    EXPECT_EQ(owner.ParamSet(at1, n[0]), 0u);   // replaced, the reference moved
    EXPECT_EQ(n.Counts(), (std::vector<u32>{3, 1, 2}));

    // Three steps: the list, its entry 2, which is n[2], and the Value member of that node. The
    // last step carries a member record, passed as an integer.
    CTestPath value(refs);
    value.Then(2, CMwMemberPath::kKindIndex)
        .Then(reinterpret_cast<uintptr_t>(GetMemberInfoById(kReflectChildValueId)), CMwMemberPath::kKindMember);
    const float v = 4.0f;
    EXPECT_EQ(owner.ParamSet(value, &v), 0u);
    EXPECT_EQ(n[2]->m_Value, 4.0f);
    EXPECT_EQ(owner.ResolveParamPath(value), 0u);
    // Step 1 of the path is the index. Changed from 2 to 3 it equals the count, and both resolving
    // and reading must then fail.
    value->SetEntry(1, 3, CMwMemberPath::kKindIndex);
    EXPECT_EQ(owner.ResolveParamPath(value), 2u);
    EXPECT_EQ(owner.ParamGet(value, &held), 2u);

    const u32 first = 0;
    EXPECT_EQ(owner.ParamSub(whole, &first), 0u);
    EXPECT_EQ(n.Counts(), (std::vector<u32>{2, 1, 2}));

    // The callback has no captures and works through its target pointer, which is this vector. Two
    // entries are left after the subtraction, so the indices 0 and 1 are expected.
    std::vector<uintptr_t> seen;
    CMwMemberPath scratch;
    refs->m_Handler->EnumerateSubPaths(&owner, whole, &scratch, &seen,
                                       [](void* target, CMwMemberPath* path, void*) {
                                           static_cast<std::vector<uintptr_t>*>(target)->push_back(path->GetEntry(0));
                                           return true;
                                       },
                                       nullptr, 0);
    EXPECT_EQ(seen, (std::vector<uintptr_t>{0, 1}));
}

/*
================
Archiving
================
*/

TEST(MwRefBuffer, the_chunk_round_trips_with_balanced_references)
{
    for (bool text : {false, true})
    {
        SCOPED_TRACE(text ? "text" : "binary");
        CHeld<> n(2);
        n[0]->m_Value = 1.5f;
        // The bytes outlive the block, so the writer and the written buffer are both gone before
        // the counts are compared.
        std::string bytes;
        {
            CMwRefBuffer buffer;
            buffer.m_ClassFilter = kReflectClassId_Child;
            buffer.Add(n[0]);
            buffer.Add(n[1]);
            CMwTestArchive writer(text);
            writer.WriteMain(&buffer);
            bytes = writer.Bytes();
        }
        if (!text)
        {
            EXPECT_EQ(bytes, Bin("00600201" "0020002c" "01000000" "0a000000" "02000000" // filter Child, true, 10, 2
                                 "01000000 0020002c 01decafa"                           // node 1, its class, its chunks
                                 "02000000 0020002c 01decafa"
                                 "01decafa"));
        }
        EXPECT_EQ(n.Counts(), (std::vector<u32>{1, 1}));

        // Declared outside the reader's block, so the nodes pass from two holders to one when the
        // archive goes.
        CMwRefBuffer read;
        std::vector<CMwNod*> nods;
        {
            CMwTestArchive reader(bytes, text);
            reader.ReadMain(&read);
            // The load must end exactly on the last byte; a chunk read too short or too long would
            // show here.
            EXPECT_EQ(reader.Position(), bytes.size());
            nods = Nods(read);
            ASSERT_EQ(nods.size(), 2u);
            for (CMwNod* nod : nods)
                EXPECT_EQ(nod->GetRefCount(), 2u); // the archive's and the buffer's
        }
        EXPECT_EQ(read.m_ClassFilter, kReflectClassId_Child);
        EXPECT_EQ(read.m_HoldsRefs, 1u);
        for (CMwNod* nod : nods)
        {
            EXPECT_EQ(nod->GetClassId(), kReflectClassId_Child);
            EXPECT_EQ(nod->GetRefCount(), 1u); // the buffer's alone: it dies with it
        }
    }
}

TEST(MwRefBuffer, a_hostile_chunk_fails_the_load_and_leaks_nothing)
{
    // Chunk id; filter CTestReflect or any node, holding, version 10; then the count and nodes.
    const std::string reflectOnly = Bin("00600201 0010002c 01000000 0a000000");
    const std::string any = Bin("00600201 00000000 01000000 0a000000");
    const std::string reflect = Bin("0010002c 01decafa"), child = Bin("0020002c 01decafa");
    struct Case
    {
        const char* what;
        std::string bytes;
        // How many nodes the buffer still holds after the failure: those accepted before the
        // faulty one.
        u32 nodsRead;
    } const cases[] = {
        {"a count far beyond the bytes", reflectOnly + Bin("ffffff3f 01000000") + reflect, 0},
        {"a node outside the filter", reflectOnly + Bin("02000000 01000000") + reflect + Bin("02000000") + child, 1},
        {"a stream that ends inside the nodes", reflectOnly + Bin("03000000 01000000") + reflect + Bin("02000000"), 1},
        {"the buffer in itself", any + Bin("01000000 00000000"), 0},
        // Node 1, a buffer, holds the main one; the main one may not take it.
        {"a cycle of two buffers", any + Bin("01000000 01000000 00600201") + any + Bin("01000000 00000000 01decafa"),
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The extra references of a self-holding buffer or a cycle would show in this node's own
        // count, which is checked at the end of the case.
        CMwRefBuffer* read = new CMwRefBuffer; // held by its loader, as a file's main node is
        read->AddRef();
        {
            // The reader lives in its own block so that the references of the archive are gone
            // when the counts are read.
            CMwTestArchive reader(c.bytes);
            EXPECT_THROW(reader.ReadMain(read), CClassicBufferException);
        }
        ASSERT_EQ(read->GetCount(), c.nodsRead);
        if (c.nodsRead)
        {
            EXPECT_EQ(read->GetNod(0)->GetRefCount(), 1u); // the buffer's: released with it
        }
        // A count above 1 would mean that some node from the failed load still holds the buffer,
        // and the Release() that follows would not free it.
        EXPECT_EQ(read->GetRefCount(), 1u);
        read->Release();
    }
    {
        // The chunk twice, the second time not holding: the nodes of the first are still released.
        CMwRefBuffer read;
        CMwTestArchive reader(any + Bin("01000000 01000000") + child + Bin("00600201 00000000 00000000 0a000000 00000000") +
                              Bin("01decafa"));
        reader.ReadMain(&read);
        EXPECT_EQ(read.GetCount(), 0u);
        // The main buffer is entry 0 of the archive's list and the child is entry 1.
        ASSERT_EQ(reader.m_Nods.m_Count, 2u);
        // The old list has to be released under the old flag. If the second chunk's flag took
        // effect first, the release would be skipped and the child would stay at 2.
        EXPECT_EQ(reader.m_Nods[1]->GetRefCount(), 1u); // the archive's alone
    }
    {
        // A stream that cannot tell its size and reads short at its end.
        CMwRefBuffer read;
        // The archive is built with a stream just to have it swapped: the detached one belongs to
        // the caller, who deletes it before setting the pipe.
        CMwTestArchive reader{std::string()};
        delete reader.DetachStream(false);
        reader.SetStream(NewWatchfulPipe(any + Bin("ffffff7f")));
        EXPECT_THROW(reader.ReadMain(&read), CClassicBufferException);
        EXPECT_EQ(read.GetCount(), 0u);
    }
    // The log gathers the messages of all the loads above. Finding each text shows that a load
    // failed for its own reason and not merely that it threw.
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Archive not loaded: the stream ends inside a reference buffer"), std::string::npos);
    EXPECT_NE(log.find("Archive not loaded: a reference buffer counts more nodes than the stream holds"), std::string::npos);
    // The class number is the filter of reflectOnly, whose bytes 00 10 00 2c are read with the
    // lowest byte first.
    EXPECT_NE(log.find("stands where one of class 0x2c001000 belongs"), std::string::npos);
    EXPECT_NE(log.find("Archive not loaded: a reference buffer would hold itself"), std::string::npos);
}

/*
================
The class-info viewer
================
*/

TEST(MwClassInfoViewer, shows_the_id_and_descendant_count_of_its_record)
{
    // Counted at run time, so the test holds whichever classes are registered in this program.
    u32 records = 0;
    for (const CMwClassInfo* record = CMwClassInfo::GetFirst(); record; record = record->m_Next)
        ++records;
    CMwClassInfoViewer viewer(&CMwNod::s_ClassInfo);
    CMwCmdValueHolder held;
    ASSERT_EQ(viewer.ParamGet(CText(&viewer, "ClassId"), &held), 0u);
    EXPECT_EQ(held.As<u32>(), 16781312u);
    ASSERT_EQ(viewer.ParamGet(CText(&viewer, "NbTotalChild"), &held), 0u);
    // CMwNod is the root of all the records but not its own descendant, hence one less than the
    // chain's length.
    EXPECT_EQ(held.As<u32>(), records - 1);
    EXPECT_STREQ(GetMemberInfoById(kMwClassId_CMwClassInfoViewer | 1)->m_Label, "Total Childs");
    EXPECT_EQ(viewer.SetParamFromString(CClassicString("ClassId"), CClassicStringInt(u"1")), 2u); // read only

    // Without a record, the two members that describe one fail with 2, while the inherited member
    // still reads normally.
    CMwClassInfoViewer blind;
    EXPECT_EQ(blind.ParamGet(CText(&blind, "ClassId"), &held), 2u);
    EXPECT_EQ(blind.ParamGet(CText(&blind, "NbTotalChild"), &held), 2u);
    EXPECT_EQ(blind.ParamGet(CText(&blind, "IdName"), &held), 0u); // the base's member

    for (u32 id : {kMwClassId_CMwClassInfoViewer, kMwClassId_CMwRefBuffer})
    {
        // The factory's node has had no AddRef() here, so the unique_ptr deletes it directly.
        std::unique_ptr<CMwNod> made(CreateNodByClassId(id));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassId(), id);
    }
}
