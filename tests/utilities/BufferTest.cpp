/*
 * Checks the memory stream's bounds, growth and zero filling, and the pool that recycles such
 * buffers. A buffer has a position, a size and a capacity that move separately: the position may
 * lie beyond the size, and Clear drops the content but keeps the block. The tests therefore look
 * for stale bytes showing through, 32-bit sums that wrap, and failed calls that change state. The
 * pool is state shared by the whole process, so its test drains it at the start and at the end.
 */
#include "utilities/ClassicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

static_assert(!std::is_copy_constructible<CClassicMemoryBuffer>::value, "a copy would free the block twice");

namespace
{

const u8 kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// An unused buffer has a null data pointer, so the size is checked before forming a range from it.
std::vector<u8> Bytes(const CClassicMemoryBuffer& b)
{
    return b.GetSize() ? std::vector<u8>(b.GetData(), b.GetData() + b.GetSize()) : std::vector<u8>();
}

} // namespace

TEST(ClassicMemoryBuffer, read_of_the_remaining_bytes_succeeds_and_one_more_throws_leaving_it_unchanged)
{
    CClassicMemoryBuffer b;
    b.Write(kTen, 10);
    b.SetPosition(4);
    u8 out[8] = {};
    EXPECT_EQ(b.Read(out, 6), 6u);
    EXPECT_EQ(std::memcmp(out, kTen + 4, 6), 0);
    EXPECT_EQ(b.GetPosition(), 10u);
    // A read of nothing is allowed exactly at the end, position 10 of 10, whereas the table below
    // has the same empty read fail at 11.
    EXPECT_EQ(b.Read(out, 0), 0u);

    struct Case
    {
        u32 position, n;
    };
    const Case failing[] = {
        {4, 7},
        {10, 1},
        {4, 0xFFFFFFFFu}, // 4 + n wraps to 3 in 32 bits
        {0xFFFFFFFFu, 1}, // wraps to 0
        {11, 0},          // already past the size
    };
    for (const Case& c : failing)
    {
        // SetPosition accepts places beyond the size without complaint; it is the following Read
        // that throws.
        b.SetPosition(c.position);
        u8 untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        try
        {
            b.Read(untouched, c.n);
            ADD_FAILURE() << "no exception at " << c.position << " for " << c.n;
        }
        catch (const CClassicBufferException& e)
        {
            EXPECT_EQ(e.m_Code, 0);
            EXPECT_TRUE(e.m_Text.IsEmpty());
        }
        // A failed read neither moves the position nor delivers the bytes that were available,
        // such as the six left at position 4 when 7 are asked for.
        EXPECT_EQ(b.GetPosition(), c.position);
        EXPECT_EQ(untouched[0], 0xEE);
    }
    EXPECT_EQ(b.GetSize(), 10u);
}

TEST(ClassicMemoryBuffer, growth_goes_to_the_next_multiple_of_the_step_which_becomes_the_capacity)
{
    CClassicMemoryBuffer b;
    EXPECT_EQ(b.GetData(), nullptr);
    b.Write(kTen, 10);
    // The next multiple lies strictly above the need: with the starting step of 1, a need of 10
    // gives 11. That 11 is then the step, so a need of 15 goes to 22.
    EXPECT_EQ(b.GetCapacity(), 11u);
    EXPECT_EQ(b.GetSize(), 10u);
    EXPECT_EQ(b.GetPosition(), 10u);
    b.Write(kTen, 5);
    EXPECT_EQ(b.GetCapacity(), 22u);
    EXPECT_EQ(b.GetSize(), 15u);

    CClassicMemoryBuffer r;
    r.Write(kTen, 10);
    r.Write(kTen, 5);
    // The position is put inside the content, so a Reserve that moved only the bytes before it
    // would lose the last five.
    r.SetPosition(10);
    r.Reserve(100);
    // Reserve takes the requested size as it is, without rounding to the step, and makes it the
    // new step.
    EXPECT_EQ(r.GetCapacity(), 100u);
    EXPECT_EQ(Bytes(r), (std::vector<u8>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}));
    r.Reserve(50); // never shrinks
    EXPECT_EQ(r.GetCapacity(), 100u);
    r.SetPosition(100);
    r.Write(kTen, 1); // step 100: the need of 101 grows to 200
    EXPECT_EQ(r.GetCapacity(), 200u);

    // A fresh buffer reserved to 0 keeps a step of 1 and grows as a new one.
    CClassicMemoryBuffer z;
    z.Reserve(0);
    z.Write(kTen, 10);
    EXPECT_EQ(z.GetCapacity(), 11u);
    EXPECT_EQ(Bytes(z), std::vector<u8>(kTen, kTen + 10));
}

TEST(ClassicMemoryBuffer, write_inside_the_content_overwrites_and_keeps_the_size)
{
    CClassicMemoryBuffer b;
    b.Write(kTen, 10);
    b.SetPosition(2);
    const u8 three[3] = {0xA1, 0xA2, 0xA3};
    EXPECT_EQ(b.Write(three, 3), 3u);
    EXPECT_EQ(b.GetSize(), 10u);
    EXPECT_EQ(b.GetPosition(), 5u);
    // The size grows only when a write ends beyond it: here the write ends at 5 and bytes 5 to 9
    // survive.
    EXPECT_EQ(Bytes(b), (std::vector<u8>{0, 1, 0xA1, 0xA2, 0xA3, 5, 6, 7, 8, 9}));

    b.SetPosition(8); // Extend keeps the valid bytes it covers, zeroes only the new ones
    EXPECT_EQ(b.Extend(4), 4u);
    EXPECT_EQ(Bytes(b), (std::vector<u8>{0, 1, 0xA1, 0xA2, 0xA3, 5, 6, 7, 8, 9, 0, 0}));
}

// A block recycled after holding 0xAA bytes; every way past the size must show zeros.
TEST(ClassicMemoryBuffer, bytes_passed_over_behind_the_size_read_as_zero_never_as_old_contents)
{
    struct Case
    {
        const char* what;
        std::function<void(CClassicMemoryBuffer&)> act;
        std::vector<u8> expected;
    };
    const u8 one = 0x11;
    const Case cases[] = {
        {"SetPosition then Write", [&](CClassicMemoryBuffer& b) { b.SetPosition(5); b.Write(&one, 1); },
         {0, 0, 0, 0, 0, 0x11}},
        {"Skip then Write", [&](CClassicMemoryBuffer& b) { b.Write(&one, 1); b.Skip(3); b.Write(&one, 1); },
         {0x11, 0, 0, 0, 0x11}},
        {"Extend", [&](CClassicMemoryBuffer& b) { b.Extend(4); }, {0, 0, 0, 0}},
        {"SetPosition then Extend", [&](CClassicMemoryBuffer& b) { b.SetPosition(2); b.Extend(2); }, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        CClassicMemoryBuffer b;
        const std::vector<u8> stale(64, 0xAA);
        b.Write(stale.data(), 64);
        // Clear resets the size but leaves the 0xAA bytes in the block, so a gap that is not
        // zeroed shows up in the comparison. Filling 64 bytes made the capacity 65, and an
        // unchanged 65 afterwards means no fresh block hid the problem.
        b.Clear();
        c.act(b);
        EXPECT_EQ(Bytes(b), c.expected) << c.what;
        EXPECT_EQ(b.GetCapacity(), 65u) << c.what; // the same block
    }
}

TEST(ClassicMemoryBuffer, positions_near_4_GiB_never_wrap_into_the_block)
{
    CClassicMemoryBuffer b;
    b.Write(kTen, 10);
    const u8 bytes[32] = {};
    b.SetPosition(0xFFFFFFF0u);
    EXPECT_THROW(b.Write(bytes, 32), std::bad_alloc); // the end, 2^32 + 16, fits no 32-bit size
    EXPECT_THROW(b.Extend(32), std::bad_alloc);
    // The two refused calls must leave size, capacity and position as they were.
    EXPECT_EQ(b.GetSize(), 10u);
    EXPECT_EQ(b.GetCapacity(), 11u);
    EXPECT_EQ(b.GetPosition(), 0xFFFFFFF0u);

    // The full count is returned although the position advances by only 15, from 0xFFFFFFF0 to
    // 0xFFFFFFFF.
    EXPECT_EQ(b.Skip(0x20), 0x20u); // stops at the last position instead of wrapping back to 0x10
    EXPECT_EQ(b.GetPosition(), 0xFFFFFFFFu);
    u8 out;
    EXPECT_THROW(b.Read(&out, 1), CClassicBufferException);
}

TEST(ClassicBufferPool, hands_back_the_same_buffers_cleared_last_in_first_out_with_their_blocks)
{
    // Buffers left in the pool by earlier tests would upset the counts and the order checked
    // below.
    DrainBufferPool();
    CClassicMemoryBuffer* a = TakePooledBuffer();
    CClassicMemoryBuffer* b = TakePooledBuffer();
    ASSERT_NE(a, b);
    a->Write(kTen, 10);
    const u8* block = a->GetData();
    // b goes back first and a last, so the next buffer taken must be a, recognised by the address
    // of its block. The call takes the address of the pointer to set it to null, which keeps the
    // caller from using a buffer that is now the pool's.
    ReturnPooledBuffer(&b);
    ReturnPooledBuffer(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(GetPooledBufferCount(), 2u);

    // A null pointer and the address of a null pointer are both ignored and add nothing to the
    // pool.
    CClassicMemoryBuffer* none = nullptr;
    ReturnPooledBuffer(&none);
    ReturnPooledBuffer(nullptr);
    EXPECT_EQ(GetPooledBufferCount(), 2u);

    CClassicMemoryBuffer* first = TakePooledBuffer();
    EXPECT_EQ(first->GetData(), block);
    EXPECT_EQ(first->GetSize(), 0u);
    EXPECT_EQ(first->GetPosition(), 0u);
    EXPECT_EQ(first->GetCapacity(), 11u);
    CClassicMemoryBuffer* second = TakePooledBuffer();
    // This is b, which was pooled without ever having been written to and so has no block.
    EXPECT_EQ(second->GetData(), nullptr);
    EXPECT_EQ(GetPooledBufferCount(), 0u);

    ReturnPooledBuffer(&first);
    ReturnPooledBuffer(&second);
    DrainBufferPool(); // LeakSanitizer checks that both blocks and buffers are gone
    EXPECT_EQ(GetPooledBufferCount(), 0u);
    delete TakePooledBuffer(); // an empty pool makes a new one
}
