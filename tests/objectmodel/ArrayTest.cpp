// The array handlers: what each of the 42 answers, growth, removal and appends of a list's own
// element for every element type in kinds A and B, kind C's fixed count, and element access
// through CTestArrays' lists by text paths.
#include "ReflectTestClasses.h"

#include "objectmodel/MwParamArray.h"
#include "tests/utilities/ClassicTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{

constexpr u32 kIndex = CMwMemberPath::kKindIndex;

// Array codes are the element type's code plus the kind, so the checks below call this with
// E::kCode + K.
CMwParam* Handler(u32 code)
{
    return g_MwTypes[code].m_Handler;
}

// The steps that follow a member, first step first (no steps: the whole value); with a member,
// the member first.
struct CSteps
{
    CMwMemberPath m_Path;
    // Room for the steps and one member. Each push goes to the front, so the member, pushed first,
    // ends up last and the final step is entry 0.
    CSteps(std::initializer_list<std::pair<uintptr_t, u32>> steps = {}, const CMwMemberInfo* member = nullptr)
        : m_Path(u32(steps.size()) + 1)
    {
        if (member)
            m_Path.PushFrontMember(member);
        for (const auto& step : steps)
            m_Path.PushFront(step.first, step.second);
    }
    operator CMwMemberPath*()
    {
        // Walking a path moves its cursor. Rewinding on each conversion lets the same object be
        // passed to several calls.
        m_Path.ResetCursor();
        return &m_Path;
    }
};

// Static, so the addresses stay valid in the lists. The checks use numbers up to 7. The nodes are
// not reference counted by the lists.
CTestReflectChild s_Nodes[16];            // what the Class lists of the generic checks hold

// Value number i of an element type, different for each i.
template <class T> T Sample(u32 i)
{
    if constexpr (std::is_same<T, CMwNod*>::value)
        return &s_Nodes[i];
    else if constexpr (std::is_same<T, CClassicString>::value)
    {
        CClassicString text;
        // Long enough to need heap storage, so that a list which copied the pointer instead of the
        // text would be caught.
        text.Format("element number %u, long enough for a heap text", i);
        return text;
    }
    else if constexpr (std::is_same<T, CClassicStringInt>::value)
    {
        CClassicStringInt text;
        text.AssignNarrow(Sample<CClassicString>(i));
        return text;
    }
    else if constexpr (std::is_arithmetic<T>::value)
        return T(i + 1);
    else
    {
        // Treats the type as a row of floats, each with a value of its own: number 2 of a
        // three-float type is 200, 201, 202. Swapped or missing components therefore show up.
        T v;
        float* f = reinterpret_cast<float*>(&v);
        for (u32 k = 0; k < sizeof(T) / sizeof(float); ++k)
            f[k] = float(i * 100 + k);
        return v;
    }
}

template <class T> bool Equal(const T& a, const T& b)
{
    // Texts are compared by content, because equal texts may lie at different addresses and a byte
    // comparison would see the pointers.
    if constexpr (std::is_same<T, CClassicString>::value || std::is_same<T, CClassicStringInt>::value)
        return a.Compare(b) == 0;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0; // exact copies
}

// The operand of a value: its address, or for a node the node itself.
template <class T> const void* In(const T& v)
{
    // Handlers take a node operand as the pointer itself, not as the address of a pointer. Read
    // below makes the same distinction for results.
    if constexpr (std::is_same<T, CMwNod*>::value)
        return v;
    else
        return &v;
}

// What a read put in the holder, as the element type.
template <class T> T Read(const CMwCmdValueHolder& held)
{
    if constexpr (std::is_same<T, CMwNod*>::value)
        return held.GetNod();
    else
        return held.As<T>();
}

template <class E, EMwKind K> u32 CountOf(typename TMwKind<typename E::T, K>::C& list)
{
    // An empty path reads the whole list, which leaves its address in the holder; GetElementCount
    // then takes the count from there.
    CMwCmdValueHolder held;
    EXPECT_EQ(Handler(E::kCode + K)->GetValue(&list, CSteps(), &held), 0u);
    EXPECT_EQ(held.m_Value, &list); // the whole list is its container
    return Handler(E::kCode + K)->GetElementCount(&held);
}

// The elements of list are Sample(numbers[0]), Sample(numbers[1]) ...
template <class E, EMwKind K> void ExpectElements(typename TMwKind<typename E::T, K>::C& list, std::vector<u32> numbers)
{
    typedef typename E::T T;
    // Checked first and fatal, so the loop below never asks for an element beyond a list that came
    // out too short. For numbers {0, 2}, element 1 must equal Sample(2).
    ASSERT_EQ((CountOf<E, K>(list)), numbers.size());
    for (u32 i = 0; i < numbers.size(); ++i)
    {
        CMwCmdValueHolder held;
        ASSERT_EQ(Handler(E::kCode + K)->GetValue(&list, CSteps({{i, kIndex}}), &held), 0u);
        EXPECT_TRUE(Equal(Read<T>(held), Sample<T>(numbers[i]))) << "element " << i;
    }
}

template <class E, EMwKind K> u32 Append(typename TMwKind<typename E::T, K>::C& list, u32 number)
{
    // A local value that ends with this call, so the list has to keep a copy of its own.
    const typename E::T v = Sample<typename E::T>(number);
    return Handler(E::kCode + K)->AddValue(&list, CSteps(), In(v));
}

template <class E, EMwKind K> u32 RemoveAt(typename TMwKind<typename E::T, K>::C& list, u32 index)
{
    // SubValue on a whole list takes the address of an index, not a value to look for.
    return Handler(E::kCode + K)->SubValue(&list, CSteps(), &index);
}

template <class E> void CheckKindA()
{
    // The storage of kind A follows the count exactly, in both directions. The indexes rejected
    // with 2 are those equal to the count, which is the first invalid one: 4 with four elements, 1
    // with one, 0 with none.
    typename TMwKind<typename E::T, kMwKindA>::C list;
    for (u32 i = 0; i < 5; ++i)
    {
        ASSERT_EQ((Append<E, kMwKindA>(list, i)), 0u);
        EXPECT_EQ(list.m_Count, i + 1); // storage of exactly count elements
    }
    ExpectElements<E, kMwKindA>(list, {0, 1, 2, 3, 4});
    EXPECT_EQ((RemoveAt<E, kMwKindA>(list, 1)), 0u);
    ExpectElements<E, kMwKindA>(list, {0, 2, 3, 4});
    EXPECT_EQ((RemoveAt<E, kMwKindA>(list, 4)), 2u);
    // Removing the front three times from {0, 2, 3, 4} leaves just the old last element, which
    // shows that the rest moves down each time.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ((RemoveAt<E, kMwKindA>(list, 0)), 0u);
    ExpectElements<E, kMwKindA>(list, {4});
    EXPECT_EQ((RemoveAt<E, kMwKindA>(list, 1)), 2u); // keeps the element
    ExpectElements<E, kMwKindA>(list, {4});
    EXPECT_EQ((RemoveAt<E, kMwKindA>(list, 0)), 0u);
    EXPECT_EQ(list.m_Count, 0u);
    EXPECT_EQ(list.m_Items, nullptr); // the storage is freed
    EXPECT_EQ((RemoveAt<E, kMwKindA>(list, 0)), 2u);
    // A list whose storage was freed must be able to start again.
    EXPECT_EQ((Append<E, kMwKindA>(list, 6)), 0u);
    ExpectElements<E, kMwKindA>(list, {6});
}

template <class E> void CheckKindB()
{
    typename TMwKind<typename E::T, kMwKindB>::C list;
    std::vector<u32> capacities;
    for (u32 i = 0; i < 5; ++i)
    {
        ASSERT_EQ((Append<E, kMwKindB>(list, i)), 0u);
        capacities.push_back(list.m_Capacity);
    }
    // Growth adds at least one place: 1, 2, 3, 4. The fifth append finds a capacity of 4 and
    // raises it to 6, so kind B can hold more places than elements, unlike kind A.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 3, 4, 6}));
    ExpectElements<E, kMwKindB>(list, {0, 1, 2, 3, 4});
    // Remembered to show that a removal moves elements within the same storage instead of
    // allocating anew.
    const void* storage = list.m_Items;
    EXPECT_EQ((RemoveAt<E, kMwKindB>(list, 1)), 0u);
    ExpectElements<E, kMwKindB>(list, {0, 2, 3, 4});
    EXPECT_EQ(list.m_Capacity, 6u); // storage and capacity stay
    EXPECT_EQ(list.m_Items, storage);
    EXPECT_EQ((RemoveAt<E, kMwKindB>(list, 4)), 2u);
    // A null operand carries no index; it gives 2 and the list stays as it was.
    EXPECT_EQ(Handler(E::kCode + kMwKindB)->SubValue(&list, CSteps(), nullptr), 2u);
    ExpectElements<E, kMwKindB>(list, {0, 2, 3, 4});
}

// Element 0 appended to its own list again and again, across reallocations: the operand points
// into the storage that the append replaces.
template <class E, EMwKind K> void CheckSelfAppend()
{
    typename TMwKind<typename E::T, K>::C list;
    ASSERT_EQ((Append<E, K>(list, 7)), 0u);
    // Seven more appends make eight elements. Kind A needs new storage for each of them, kind B
    // whenever its capacity is used up. An append that freed the old storage before copying the
    // operand would read freed memory, which the long heap texts make most likely to show.
    for (u32 n = 1; n < 8; ++n)
    {
        CMwCmdValueHolder held;
        ASSERT_EQ(Handler(E::kCode + K)->GetValue(&list, CSteps({{0, kIndex}}), &held), 0u);
        ASSERT_EQ(Handler(E::kCode + K)->AddValue(&list, CSteps(), held.m_Value), 0u);
    }
    ExpectElements<E, K>(list, {7, 7, 7, 7, 7, 7, 7, 7});
}

// Kind C: elements are read and written, the count never changes.
template <class E> void CheckKindC()
{
    typedef typename E::T T;
    const CMwParam* h = Handler(E::kCode + kMwKindC);
    CFastSegmentedBuffer<T> list;
    list.m_Items.Add(Sample<T>(0));
    list.m_Items.Add(Sample<T>(1));
    const T v = Sample<T>(5);
    // The append, the removal and the setting of the whole list all report success yet change
    // nothing. Only the write to index 1 takes effect, and index 2 equals the count and gives 2.
    // The list {0, 1} thus ends as {0, 5}.
    EXPECT_EQ(h->AddValue(&list, CSteps(), In(v)), 0u);
    u32 index = 0;
    EXPECT_EQ(h->SubValue(&list, CSteps(), &index), 0u);
    EXPECT_EQ(h->SetValue(&list, CSteps(), In(v)), 0u);
    EXPECT_EQ(h->SetValue(&list, CSteps({{1, kIndex}}), In(v)), 0u);
    EXPECT_EQ(h->SetValue(&list, CSteps({{2, kIndex}}), In(v)), 2u);
    ExpectElements<E, kMwKindC>(list, {0, 5});
}

template <class E> void CheckElementType()
{
    // Adds the type's name to the messages, since the same checks run for many types.
    SCOPED_TRACE(g_MwTypes[E::kCode].m_Name);
    CheckKindA<E>();
    CheckKindB<E>();
    CheckSelfAppend<E, kMwKindA>();
    CheckSelfAppend<E, kMwKindB>();
    CheckKindC<E>();
}

template <class... E> void CheckElementTypes()
{
    (CheckElementType<E>(), ...);
}

} // namespace

/*
================
The handlers
================
*/

TEST(MwParamArray, every_array_code_has_a_list_handler_of_its_kind)
{
    u32 lists = 0;
    for (u32 code = 0; code < kMwTypeCodeCount; ++code)
    {
        // Rows without a kind are not lists and are skipped, so the count below covers list codes
        // alone.
        const CMwTypeInfo& row = g_MwTypes[code];
        if (row.m_Kind == kMwKindNone)
            continue;
        SCOPED_TRACE(row.m_Name);
        ++lists;
        const CMwParam* h = row.m_Handler;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->IsArrayA(), row.m_Kind == kMwKindA);
        EXPECT_EQ(h->IsArrayB(), row.m_Kind == kMwKindB);
        EXPECT_EQ(h->IsArrayC(), row.m_Kind == kMwKindC);
        EXPECT_FALSE(h->IsRefBuffer() || h->IsStruct() || h->CanToText() || h->CanFromText());
        EXPECT_EQ(h->GetComponentCount(), 0u);
        // Null must give 0 without being read.
        EXPECT_EQ(h->GetElementCount(nullptr), 0u);
        u32 a = 0, b = 0;
        h->GetCategory(&a, &b);
        EXPECT_EQ(a, 1u);
        EXPECT_EQ(b, 2u);
        // No record of their own.
        EXPECT_EQ(h->GetClassId(), kMwClassId_CMwParam);
        EXPECT_TRUE(h->IsKindOf(kMwClassId_CMwParam) && h->IsKindOf(kMwClassId_CMwNod));
        EXPECT_FALSE(h->IsKindOf(kMwClassId_CMwParamStruct) || h->IsKindOf(kMwClassId_CMwParamClass));

        // Text: FromText only narrows into the scratch text, ToText hands that back.
        CMwCmdValueHolder held;
        // The accented letter has no narrow form here and becomes an underscore. The holder stays
        // empty, so FromText reports success without producing a value.
        EXPECT_EQ(h->FromText(&held, CClassicStringInt(u"caf\u00e9"), nullptr, nullptr), 0u);
        EXPECT_EQ(held.m_Value, nullptr);
        EXPECT_EQ(S(MwParamScratchText()), "caf_");
        // ToText is given nulls for all but the target, which works because its result comes from
        // the scratch text left by the call above. The two calls must stay in this order.
        CClassicStringInt text;
        h->ToText(text, nullptr, nullptr, nullptr);
        EXPECT_EQ(W(text), u"caf_");
    }
    // 14 element types in 3 kinds each.
    EXPECT_EQ(lists, 42u);

    // The reference buffer has a handler of its own and is none of the three list kinds, although
    // its category is the same.
    const CMwParam* refs = Handler(kMwTypeRefBuffer);
    ASSERT_NE(refs, nullptr);
    EXPECT_TRUE(refs->IsRefBuffer());
    EXPECT_FALSE(refs->IsArrayA() || refs->IsArrayB() || refs->IsArrayC() || refs->IsStruct() || refs->CanFromText());
    EXPECT_EQ(refs->GetClassId(), kMwClassId_CMwParamRefBuffer);
    u32 a = 0, b = 0;
    refs->GetCategory(&a, &b);
    // Both numbers in one comparison: 1 and 2 give 12.
    EXPECT_EQ(a * 10 + b, 12u);
}

TEST(MwParamArray, a_node_array_is_reached_through_fields_that_lie_where_its_own_do)
{
    // The handler sees an array of derived node pointers as one of CMwNod pointers. That works
    // only while count and items lie at the same addresses in both views, which is compared here.
    CFastArray<CTestReflectChild*> array;
    typedef TMwKind<CMwNod*, kMwKindA> Kind;
    Kind::CFields& fields = Kind::Fields(reinterpret_cast<Kind::C&>(array));
    EXPECT_EQ(static_cast<void*>(&fields.m_Count), static_cast<void*>(&array.m_Count));
    EXPECT_EQ(static_cast<void*>(&fields.m_Items), static_cast<void*>(&array.m_Items));
}

TEST(MwParamArray, lists_grow_shrink_and_take_their_own_elements_for_every_element_type)
{
    // Each type listed here runs through kinds A, B and C, so a new element type has to be added
    // to be tested.
    CheckElementTypes<CMwElemBool, CMwElemClass, CMwElemColor, CMwElemInteger, CMwElemIso4, CMwElemIso3,
                      CMwElemNatural, CMwElemReal, CMwElemString, CMwElemStringInt, CMwElemVec2, CMwElemVec3,
                      CMwElemVec4, CMwElemQuat>();
}

TEST(MwParamArray, a_node_list_appends_and_drops_pointers_without_counting)
{
    CTestArrays nod;
    CTestReflectChild* child = new CTestReflectChild;
    // A reference of the test's own. The count must read 1 after the append and after the removal,
    // and the final Release gives it up.
    child->AddRef();
    CTestPath items(ArraysMember(kArraysItems));
    EXPECT_EQ(nod.ParamAdd(items, child), 0u);
    EXPECT_EQ(nod.ParamAdd(items, nullptr), 0u); // null elements are allowed
    EXPECT_EQ(child->GetRefCount(), 1u);
    ASSERT_EQ(nod.m_Items.m_Count, 2u);
    EXPECT_EQ(nod.m_Items[0], child);
    CTestReflectOther other;
    // Refused with 1, which differs from the 2 for a bad index; the list still holds two elements.
    EXPECT_EQ(nod.ParamAdd(items, &other), 1u); // not of the element class
    // Index 0 holds the child; after its removal the null element moves to the front.
    u32 first = 0;
    EXPECT_EQ(nod.ParamSub(items, &first), 0u);
    EXPECT_EQ(child->GetRefCount(), 1u);
    EXPECT_EQ(nod.m_Items.m_Count, 1u);
    EXPECT_EQ(nod.m_Items[0], nullptr);
    child->Release();
}

/*
================
Elements through member access
================
*/

namespace
{

// nod.Items: a ("a"), b ("b"), c (also "b"); b.Parent -> derived. Points (0,0,0), (1,1,1),
// (3,4,12); Tints one colour; Reals 1 ... 5; Uvs (1,2); Bools 0, 0; Titles "t".
struct CArrays
{
    // The nodes below are members of this structure and are put in the list without counting, so
    // their reference counts stay 0 and the list does not own them.
    CTestArrays nod;
    CTestReflectChild a, b, c;
    CTestReflectDerived derived;

    CArrays()
    {
        a.SetIdName("a");
        b.SetIdName("b");
        c.SetIdName("b");
        // The parent is of the derived class, which the parsing test needs in order to reach a
        // member through the live object.
        b.m_Parent = &derived;
        nod.m_Items.SetCount(3);
        nod.m_Items[0] = &a;
        nod.m_Items[1] = &b;
        nod.m_Items[2] = &c;
        nod.m_Points.Add(Vec3(0, 0, 0));
        nod.m_Points.Add(Vec3(1, 1, 1));
        nod.m_Points.Add(Vec3(3, 4, 12));
        nod.m_Tints.SetCount(1);
        for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        {
            nod.m_Reals.GrowBy(1);
            nod.m_Reals[nod.m_Reals.m_Count - 1] = v;
        }
        nod.m_Uvs.Add(Vec2(1, 2));
        nod.m_Bools.Add(0);
        nod.m_Bools.Add(0);
        nod.m_Titles.Add(CClassicString("t"));
    }
};

// A text path from CTestArrays; the parse must succeed.
struct CText
{
    CMwMemberPath m_Path;
    // The check is not fatal and adds the text to its message, so a mistyped path shows up here
    // rather than as a puzzling result later. The node is optional and lets the parser look at
    // real objects.
    explicit CText(const char* text, CMwNod* node = nullptr)
    {
        EXPECT_EQ(m_Path.ParsePathText(kReflectClassId_Arrays, node, CClassicString(text)), 0u) << text;
    }
    operator CMwMemberPath*()
    {
        m_Path.ResetCursor();
        return &m_Path;
    }
};

// A CTestArrays member and the steps after it.
struct CBuilt : CSteps
{
    // For paths put together from numbers without the parser, such as component 3 of a point that
    // has just three.
    CBuilt(u32 member, std::initializer_list<std::pair<uintptr_t, u32>> steps) : CSteps(steps, ArraysMember(member)) {}
};

} // namespace

TEST(MwParamArray, an_element_behaves_like_a_single_value_of_its_type)
{
    CArrays t;
    CMwCmdValueHolder held;

    // The root of 9 + 16 + 144 = 169 is 13. A length is stored nowhere in the list, so the holder
    // has to carry the value itself.
    ASSERT_EQ(t.nod.ParamGet(CText("Points[2].length"), &held), 0u);
    EXPECT_EQ(held.As<float>(), 13.0f);
    EXPECT_NE(held.m_Value, &t.nod.m_Points[2]); // computed into the holder
    // A point has components 0 to 2, so 3 is the first bad one. The colour below is refused
    // because it has no length.
    EXPECT_EQ(t.nod.ParamGet(CBuilt(kArraysPoints, {{2, kIndex}, {3, kIndex}}), &held), 2u);
    EXPECT_EQ(t.nod.ParamGet(CBuilt(kArraysTints, {{0, kIndex}, {CMwMemberPath::kLengthIndex, kIndex}}), &held), 2u);
    ASSERT_EQ(t.nod.ParamGet(CText("Points[1].z"), &held), 0u);
    EXPECT_EQ(held.m_Value, &t.nod.m_Points[1].z); // in place

    // On a component, adding and subtracting are arithmetic: 2 + 5 = 7 and, after the value is put
    // back, 2 - 5 = -3. The other component keeps its 1.
    const float five = 5.0f;
    EXPECT_EQ(t.nod.ParamAdd(CText("Uvs[0].y"), &five), 0u);
    EXPECT_TRUE(t.nod.m_Uvs[0].CompareExact(Vec2(1, 7)));
    t.nod.m_Uvs[0] = Vec2(1, 2);
    EXPECT_EQ(t.nod.ParamSub(CText("Uvs[0].y"), &five), 0u);
    EXPECT_TRUE(t.nod.m_Uvs[0].CompareExact(Vec2(1, -3)));

    const u32 on = 1, off = 0;
    EXPECT_EQ(t.nod.ParamAdd(CText("Bools[1]"), &on), 0u);
    EXPECT_EQ(t.nod.m_Bools[1], 1u);
    // Not arithmetic, as 1 - 0 would leave 1: taking away "off" gives 0.
    EXPECT_EQ(t.nod.ParamSub(CText("Bools[1]"), &off), 0u);
    EXPECT_EQ(t.nod.m_Bools[1], 0u);

    const CClassicString more("ext");
    // Adding to a text appends, so "t" and "ext" give "text". The subtraction reports success but
    // leaves the text alone.
    EXPECT_EQ(t.nod.ParamAdd(CText("Titles[0]"), &more), 0u);
    EXPECT_EQ(t.nod.ParamSub(CText("Titles[0]"), &more), 0u); // strings take nothing away
    EXPECT_EQ(S(t.nod.m_Titles[0]), "text");

    const float quarter = 0.25f;
    EXPECT_EQ(t.nod.ParamSet(CText("Reals[4]"), &quarter), 0u);
    EXPECT_EQ(t.nod.m_Reals[4], 0.25f);
    // The result is 0 although nothing was written, so a caller cannot tell this from a real
    // change by the result.
    EXPECT_EQ(t.nod.ParamSet(CText("Reals"), &quarter), 0u); // a whole list is never replaced
    EXPECT_EQ(t.nod.m_Reals.m_Count, 5u);
}

TEST(MwParamArray, an_index_or_name_selects_an_element_or_gives_2)
{
    CArrays t;
    CMwCmdValueHolder held;
    // The ## form looks an element up by its id name and takes the first match, so the element at
    // index 1 is found and the one at 2 is not.
    ASSERT_EQ(t.nod.ParamGet(CText("Items[##b]"), &held), 0u);
    EXPECT_EQ(held.GetNod(), &t.b); // the first of the two named b
    EXPECT_EQ(t.nod.ParamGet(CText("Items[##z]"), &held), 2u);
    // A name lookup on elements that are not nodes is a failed selection like any other, not a
    // separate error.
    EXPECT_EQ(t.nod.ParamGet(CText("Reals[##b]"), &held), 2u); // reals have no names
    ASSERT_EQ(t.nod.ParamGet(CText("Items[##b].Parent"), &held), 0u);
    EXPECT_EQ(held.GetNod(), &t.derived);

    // An index at the count: every operation gives 2 and changes nothing.
    const float v = 9.0f;
    // The list holds five values, so 5 is the first index out of range. It is tried both as a step
    // of the path and as the operand of a removal.
    const u32 index = 5;
    EXPECT_EQ(t.nod.ParamGet(CText("Reals[5]"), &held), 2u);
    EXPECT_EQ(t.nod.ParamSet(CText("Reals[5]"), &v), 2u);
    EXPECT_EQ(t.nod.ParamAdd(CText("Reals[5]"), &v), 2u);
    EXPECT_EQ(t.nod.ParamSub(CText("Reals[5]"), &v), 2u);
    EXPECT_EQ(t.nod.ParamSub(CText("Reals"), &index), 2u);
    EXPECT_EQ(t.nod.ParamGet(CText("Items[3].Value"), &held), 2u);
    EXPECT_EQ(t.nod.m_Reals.m_Count, 5u);
    EXPECT_EQ(t.nod.m_Reals[4], 5.0f);
}

TEST(MwParamArray, node_elements_are_replaced_in_place_and_walked_into)
{
    CArrays t;
    const float half = 0.5f;
    // The path passes through the element to a member of the node, so the node itself changes and
    // the list does not: 0.5 is set, then 0.5 added, which makes 1.
    EXPECT_EQ(t.nod.ParamSet(CText("Items[1].Value"), &half), 0u);
    EXPECT_EQ(t.b.m_Value, 0.5f);
    EXPECT_EQ(t.nod.ParamAdd(CText("Items[1].Value"), &half), 0u);
    EXPECT_EQ(t.b.m_Value, 1.0f);
    // A node element is the owner's to store: member access refuses to replace it.
    EXPECT_EQ(t.nod.ParamAdd(CText("Items[1]"), &t.a), 2u);
    EXPECT_EQ(t.nod.ParamSet(CText("Items[1]"), &t.a), 2u);
    EXPECT_EQ(t.nod.m_Items[1], &t.b);
    // The refused calls must not have taken or dropped a reference on either node.
    EXPECT_EQ(t.a.GetRefCount(), 0u);
    EXPECT_EQ(t.b.GetRefCount(), 0u);

    t.nod.m_Items[0] = nullptr;
    CMwCmdValueHolder held;
    // A null element cannot be walked into, which gives 2 for reading and writing. Reading the
    // element itself still succeeds and yields null.
    EXPECT_EQ(t.nod.ParamGet(CText("Items[0].Value"), &held), 2u);
    EXPECT_EQ(t.nod.ParamSet(CText("Items[0].Value"), &half), 2u);
    ASSERT_EQ(t.nod.ParamGet(CText("Items[0]"), &held), 0u);
    EXPECT_EQ(held.GetNod(), nullptr);
}

TEST(MwParamArray, paths_walk_through_lists_and_text_sets_an_element)
{
    CArrays t;
    CMwCmdValueHolder held;
    // The count step leaves the list in the holder rather than a number; the handler then counts
    // it.
    ASSERT_EQ(t.nod.ParamGet(CText("Items.count"), &held), 0u);
    EXPECT_EQ(ArraysMember(kArraysItems)->m_Handler->GetElementCount(&held), 3u);

    struct Case
    {
        const char* text;
        u32 result;
    } const cases[] = {
        {"Items[1].Value", 0}, {"Items[1].Pos.x", 0}, {"Items[3].Value", 2}, {"Items[##b].Parent.Speed", 0},
        {"Reals[0]", 0},       {"Items", 0},          {"Reals[7]", 2},
    };
    // Resolving tells whether a path can be followed, without reading or writing a value.
    for (const Case& c : cases)
        EXPECT_EQ(t.nod.ResolveParamPath(CText(c.text)), c.result) << c.text;
    t.nod.m_Items[0] = nullptr;
    EXPECT_EQ(t.nod.ResolveParamPath(CText("Items[0].Value")), 2u);
    EXPECT_EQ(t.nod.ResolveParamPath(CText("Items[0]")), 0u);

    // The text is converted by the member at the end of the path, here a real inside a node. A bad
    // index still gives 2, before the text matters.
    EXPECT_EQ(t.nod.SetParamFromString(CClassicString("Items[1].Value"), CClassicStringInt(u"0.75")), 0u);
    EXPECT_EQ(t.b.m_Value, 0.75f);
    EXPECT_EQ(t.nod.SetParamFromString(CClassicString("Items[7].Value"), CClassicStringInt(u"1")), 2u);
    EXPECT_EQ(t.nod.SetParamFromString(CClassicString("Reals[2]"), CClassicStringInt(u"2.5")), 0u);
    EXPECT_EQ(t.nod.m_Reals[2], 2.5f);
    EXPECT_EQ(t.nod.SetParamFromString(CClassicString("Reals.add"), CClassicStringInt(u"1")), 7u); // no text form

    // "add" and "remove" end the path at the list.
    const float six = 6.0f;
    const u32 second = 1;
    // The list is {1, 2, 2.5, 4, 5} by now. Appending 6 and removing index 1 gives {1, 2.5, 4, 5,
    // 6}, so the count is 5 again and the values checked below sit at 1 and 4.
    EXPECT_EQ(t.nod.ParamAdd(CText("Reals.add"), &six), 0u);
    EXPECT_EQ(t.nod.ParamSub(CText("Reals.remove"), &second), 0u);
    ASSERT_EQ(t.nod.m_Reals.m_Count, 5u);
    EXPECT_EQ(t.nod.m_Reals[1], 2.5f);
    EXPECT_EQ(t.nod.m_Reals[4], 6.0f);

    // Parsing with the node: the element's own node decides the class of the next step.
    CMwMemberPath path;
    // No usable class id is given, so the class comes from the node. The second call has just the
    // declared classes to go by and cannot find Extra, which gives 4.
    EXPECT_EQ(path.ParsePathText(0xFFFFFFFF, &t.nod, CClassicString("Items[1].Parent.Extra")), 0u);
    EXPECT_EQ(path.ParsePathText(kReflectClassId_Arrays, nullptr, CClassicString("Items[1].Parent.Extra")), 4u);
    EXPECT_EQ(path.ParsePathText(kReflectClassId_Arrays, nullptr, CClassicString("Planes[0]")), 1u);
}

TEST(MwParamArray, enumeration_gives_one_index_path_per_element_from_the_first_asked)
{
    CArrays t;
    struct CSeen
    {
        std::vector<uintptr_t> indexes;
        u32 stopAfter;
    };
    // Captures nothing, so that it converts to the plain callback type; the results travel through
    // the user pointer instead.
    const MwSubPathCallback record = [](void*, CMwMemberPath* path, void* user) {
        CSeen& seen = *static_cast<CSeen*>(user);
        EXPECT_EQ(path->GetKind(0), CMwMemberPath::kKindIndex);
        EXPECT_EQ(path->GetCount(), 2u);
        // The path has two entries, the index at 0 and the member behind it at 1. The cursor
        // stands on the member, ready for a walk from the start.
        EXPECT_EQ(path->GetCursor(), 1);
        seen.indexes.push_back(path->GetEntry(0));
        // False ends the enumeration. With stopAfter at 99 it never comes; with 1 it comes right
        // after the first path.
        return seen.indexes.size() < seen.stopAfter;
    };
    struct Case
    {
        u32 member;
        // The indexes expected when starting at 2: five reals leave 2, 3 and 4, three items leave
        // 2, and the single tint leaves none, since a start beyond the count is not an error.
        std::vector<uintptr_t> fromTwo;
    } const cases[] = {{kArraysReals, {2, 3, 4}}, {kArraysItems, {2}}, {kArraysTints, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ArraysMember(c.member)->m_Name);
        CTestPath base(ArraysMember(c.member));
        CMwMemberPath scratch;
        CSeen all{{}, 99};
        ArraysMember(c.member)->m_Handler->EnumerateSubPaths(&t.nod, base, &scratch, nullptr, record, &all, 2);
        EXPECT_EQ(all.indexes, c.fromTwo);
        CSeen one{{}, 1};
        ArraysMember(c.member)->m_Handler->EnumerateSubPaths(&t.nod, base, &scratch, nullptr, record, &one, 0);
        EXPECT_EQ(one.indexes, (std::vector<uintptr_t>{0})); // stops at the first false
    }
}

TEST(MwParamArray, a_segmented_list_keeps_its_count_under_member_access)
{
    CTestArrays nod;
    CTestReflectChild a, b;
    nod.m_Slots.SetSegmentCount(3);
    ASSERT_EQ(nod.m_Slots.GetSegmentCount(), 3u);
    EXPECT_EQ(nod.m_Slots.m_Segments.m_Capacity, 3u);
    // The item and the segment's count are stored separately, so both have to be set for segment 0
    // to cover the node.
    nod.m_Slots.m_Items.Add(&a);
    nod.m_Slots.m_Segments[0].m_Count = 1;
    nod.m_Slots.SetSegmentCount(4);
    EXPECT_EQ(nod.m_Slots.m_Segments[3].m_First, 1u); // a new segment starts empty at the end
    EXPECT_EQ(nod.m_Slots.m_Segments[3].m_Count, 0u);

    CTestPath slots(ArraysMember(kArraysSlots));
    // Both calls report success without effect, as for kind C in general. The segments describe
    // ranges of the items, so a change made here would put them out of step.
    EXPECT_EQ(nod.ParamAdd(slots, &b), 0u);
    const u32 first = 0;
    EXPECT_EQ(nod.ParamSub(slots, &first), 0u);
    EXPECT_EQ(nod.m_Slots.GetCount(), 1u);
    EXPECT_EQ(nod.ParamSet(CText("Slots[0]"), &b), 2u); // node elements are the owner's to store
    EXPECT_EQ(nod.m_Slots.m_Items[0], &a);
    CMwCmdValueHolder held;
    ASSERT_EQ(nod.ParamGet(CText("Slots.count"), &held), 0u);
    // Counts the one item, not the four segments.
    EXPECT_EQ(ArraysMember(kArraysSlots)->m_Handler->GetElementCount(&held), 1u);
}
