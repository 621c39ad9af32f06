/*
 * Checks two kinds of growing storage for plain values and strings: CFastBuffer, which keeps spare
 * capacity beyond its count, and CFastArray with its string variant, which holds exactly as many
 * items as it counts. Items must survive each move to larger storage, and new or spare slots must
 * start out zero or empty. The buffer's growth rule is tested both through Add and directly
 * through GrownCapacity.
 */
#include "utilities/ClassicArray.h"

#include "ClassicTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

static_assert(!std::is_copy_constructible<CFastBuffer<u32>>::value && !std::is_copy_assignable<CFastBuffer<u32>>::value,
              "a copy would free the storage twice");
static_assert(!std::is_copy_constructible<CClassicStringArray>::value && !std::is_copy_assignable<CClassicStringArray>::value,
              "a copy would free the storage twice");


TEST(ClassicArray, buffer_grows_by_one_half_or_to_the_need)
{
    CFastBuffer<u32> b;
    std::vector<u32> capacities;
    for (u32 i = 0; i < 28; ++i)
    {
        b.Add(i);
        if (capacities.empty() || capacities.back() != b.m_Capacity)
            capacities.push_back(b.m_Capacity);
    }
    // Half the capacity, rounded down, is added, but the result is at least the need. From 1, half
    // is 0 and the need of 2 wins; later 13 + 6 = 19 and 19 + 9 = 28.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 3, 4, 6, 9, 13, 19, 28}));
    for (u32 i = 0; i < 28; ++i)
        EXPECT_EQ(b[i], i);

    struct Case
    {
        u32 capacity, need, grown;
    };
    // A need that already fits leaves the capacity alone, as in 9 for 2, and a need beyond the
    // half step is taken exactly, as in 4 to 100. At 0xC0000000 the sum would be 0x120000000, so
    // it is capped at the largest u32.
    const Case cases[] = {
        {0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {4, 5, 6}, {4, 100, 100}, {4, 4, 4}, {9, 2, 9},
        {0xA0000000u, 0xA0000001u, 0xF0000000u},
        {0xC0000000u, 0xC0000001u, 0xFFFFFFFFu}, // one and a half times would wrap in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFastBuffer<u8>::GrownCapacity(c.capacity, c.need), c.grown) << c.capacity << " " << c.need;

    CFastBuffer<u8> bytes;
    bytes.Reserve(4);
    // One more than the capacity of 4 triggers the half step to 6. Reserve changes the capacity
    // only; the count stays 0.
    bytes.Reserve(5);
    EXPECT_EQ(bytes.m_Capacity, 6u);
    bytes.Reserve(100);
    EXPECT_EQ(bytes.m_Capacity, 100u);
    EXPECT_EQ(bytes.m_Count, 0u);
    bytes.Free();
    EXPECT_EQ(bytes.m_Items, nullptr);
    EXPECT_EQ(bytes.m_Capacity, 0u);
}

TEST(ClassicArray, string_buffer_keeps_every_text_while_growing)
{
    CFastBuffer<CClassicString> b;
    for (int i = 0; i < 20; ++i)
    {
        CClassicString s;
        s << "text " << i;
        b.Add(s);
    }
    b.Add(b[0]); // an item of the full buffer itself, moved by the growth
    ASSERT_EQ(b.m_Count, 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(S(b[u32(i)]), "text " + std::to_string(i));
    EXPECT_EQ(S(b[20]), "text 0");
    EXPECT_EQ(b[b.m_Capacity - 1].Length(), 0u) << "spare slots are constructed empty";

    CFastBuffer<CClassicNamedString> params;
    params.Reserve(4);
    // Indexing goes by capacity here, not by count: spare slots are real objects and may be looked
    // at before Add fills them.
    for (u32 i = 0; i < params.m_Capacity; ++i)
        EXPECT_EQ(params[i].m_Name, nullptr);
    params.Add(CClassicNamedString{"game", CClassicString("Brask")});
    params.Reserve(5);
    EXPECT_STREQ(params[0].m_Name, "game");
    EXPECT_EQ(S(params[0].m_Value), "Brask");
    // Growing from 4 for a need of 5 gives 6 slots, so index 4 is a new spare slot and its name
    // must be null, not leftover memory.
    EXPECT_EQ(params[4].m_Name, nullptr);
}

TEST(ClassicArray, array_holds_exactly_its_count)
{
    CFastArray<u32> a;
    a.GrowBy(3);
    for (u32 i = 0; i < 3; ++i)
        a[i] = 10 + i;
    a.GrowBy(2);
    ASSERT_EQ(a.m_Count, 5u);
    EXPECT_EQ(a[2], 12u);
    // Items added by GrowBy start at zero, while the first three keep their values.
    EXPECT_EQ(a[4], 0u);
    a.ShrinkBy(4);
    ASSERT_EQ(a.m_Count, 1u);
    EXPECT_EQ(a[0], 10u);
    // Removing the last item also releases the storage, leaving a null pointer.
    a.ShrinkBy(1);
    EXPECT_EQ(a.m_Count, 0u);
    EXPECT_EQ(a.m_Items, nullptr);

    CFastArray<CClassicString>* strings = new CClassicStringArray;
    strings->SetCount(2);
    (*strings)[1] = "kept";
    strings->GrowBy(1);
    EXPECT_EQ(S((*strings)[1]), "kept");
    delete strings; // through the base: the destructor is virtual
}

TEST(ClassicArray, string_array_set_count_keeps_the_first_strings)
{
    CClassicStringArray a;
    a.SetCount(3);
    a[0] = "en";
    a[1] = "de";
    a[2] = "fr";
    // Setting the count it already has must not rebuild the strings.
    a.SetCount(3);
    EXPECT_EQ(S(a[2]), "fr");
    a.SetCount(1);
    ASSERT_EQ(a.m_Count, 1u);
    EXPECT_EQ(S(a[0]), "en");
    // Grow takes the number of items to add, so the count goes from 1 to 3, and the slot that once
    // held "fr" must come back empty.
    a.Grow(2);
    EXPECT_EQ(S(a[0]), "en");
    EXPECT_EQ(a[2].Length(), 0u);
    a.Shrink(1);
    EXPECT_EQ(a.m_Count, 2u);
    a.SetCount(0);
    EXPECT_EQ(a.m_Count, 0u);
    EXPECT_EQ(a.m_Items, nullptr);
}
