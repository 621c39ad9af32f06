/*
 * Keeps a byte stream in one malloc'd block and recycles such streams through a stack. Both
 * writing calls run in two halves: the first makes room and zeroes any gap, the second moves
 * position and size, so abandoning the first half leaves position, size and valid bytes as they
 * were. Reading and skipping move the position alone. A buffer taken from the pool belongs to the
 * taker until it is returned or deleted.
 */
#include "utilities/ClassicBuffer.h"

#include "utilities/ClassicArray.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "utilities/ClassicPrivate.h"

CClassicBuffer::~CClassicBuffer() = default;

/*
================
CClassicMemoryBuffer
================
*/

CClassicMemoryBuffer::~CClassicMemoryBuffer()
{
    std::free(m_Data);
}

u32 CClassicMemoryBuffer::Read(void* destination, u32 n)
{
    // The first test keeps the subtraction from wrapping; with position 20 and size 10 even a
    // zero-byte read throws.
    if (m_Position > m_Size || n > m_Size - m_Position) // position + n would wrap for hostile n
        throw CClassicBufferException(0);
    if (n)
        std::memcpy(destination, m_Data + m_Position, n);
    m_Position += n;
    return n;
}

u32 CClassicMemoryBuffer::Write(const void* source, u32 n)
{
    u8* at = PrepareWrite(n);
    if (n)
        std::memcpy(at, source, n);
    CommitWrite(n);
    return n;
}

u32 CClassicMemoryBuffer::Extend(u32 n)
{
    u8* at = PrepareWrite(n);
    if (u64(m_Position) + n > m_Size)
    {
        // With size 10, position 6 and n 8, fresh is 4: bytes 6 to 9 stay and bytes 10 to 13
        // become zero.
        const u32 fresh = m_Position >= m_Size ? 0 : m_Size - m_Position; // bytes already valid
        std::memset(at + fresh, 0, n - fresh);
    }
    CommitWrite(n);
    return n;
}

u32 CClassicMemoryBuffer::Skip(u32 n)
{
    const u64 position = u64(m_Position) + n;
    // A wrapped position could land on valid bytes and let a later read succeed.
    m_Position = position > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(position);
    return n;
}

void CClassicMemoryBuffer::Reserve(u32 n)
{
    if (m_Capacity < n)
    {
        u8* data = static_cast<u8*>(std::malloc(n));
        if (!data)
            throw std::bad_alloc();
        // The old block is freed only once the new one exists, so a failed allocation changes
        // nothing. Bytes prepared but not yet committed are not carried over.
        if (m_Size)
            std::memcpy(data, m_Data, m_Size);
        std::free(m_Data);
        m_Data = data;
        m_Capacity = n;
    }
    m_GrowthStep = m_Capacity ? m_Capacity : 1; // a step of 0 would divide by zero at the next growth
}

bool CClassicMemoryBuffer::Close()
{
    Rewind();
    return true;
}

void CClassicMemoryBuffer::Clear()
{
    Rewind();
    m_Size = 0;
}

u8* CClassicMemoryBuffer::PrepareWrite(u32 n)
{
    const u64 end = u64(m_Position) + n;
    if (end > 0xFFFFFFFFull)
        throw std::bad_alloc();
    if (end > m_Capacity)
    {
        // The multiple lies strictly above end: with step 16, end 20 gives 32 and end 32 gives 48.
        const u64 grown = u64(m_GrowthStep) * (end / m_GrowthStep + 1); // below 2^34, cannot wrap
        Reserve(grown > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(grown));
    }
    if (m_Position > m_Size)
        std::memset(m_Data + m_Size, 0, m_Position - m_Size);
    // Null only for zero bytes at position 0 of a buffer without a block, hence the callers' tests
    // of n before copying.
    return m_Data ? m_Data + m_Position : nullptr;
}

void CClassicMemoryBuffer::CommitWrite(u32 n)
{
    assert(u64(m_Position) + n <= m_Capacity);
    m_Position += n;
    if (m_Position > m_Size)
        m_Size = m_Position;
}

/*
================
Pool
================
*/

namespace
{

CFastBuffer<CClassicMemoryBuffer*>& Pool()
{
    return ClassicLastingObject<CFastBuffer<CClassicMemoryBuffer*>>();
}

} // namespace

CClassicMemoryBuffer* TakePooledBuffer()
{
    CFastBuffer<CClassicMemoryBuffer*>& pool = Pool();
    if (pool.m_Count == 0)
        return new CClassicMemoryBuffer();
    CClassicMemoryBuffer* buffer = pool[--pool.m_Count];
    buffer->Clear();
    return buffer;
}

void ReturnPooledBuffer(CClassicMemoryBuffer** buffer)
{
    if (!buffer || !*buffer)
        return;
    CFastBuffer<CClassicMemoryBuffer*>& pool = Pool();
#ifndef NDEBUG
    // A second return would later hand one buffer to two owners.
    for (u32 i = 0; i < pool.m_Count; ++i)
        assert(pool[i] != *buffer && "buffer returned to the pool twice");
#endif
    pool.Add(*buffer);
    *buffer = nullptr;
}

void DrainBufferPool()
{
    CFastBuffer<CClassicMemoryBuffer*>& pool = Pool();
    while (pool.m_Count)
        delete pool[--pool.m_Count];
}

u32 GetPooledBufferCount()
{
    return Pool().m_Count;
}
