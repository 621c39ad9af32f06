// Reads the input as a compressed block from a memory stream and from a file-like stream (the
// two paths of the reader), which must agree; a block that reads must respect its bounds. Then
// the input itself must survive a write and read.
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicCompress.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Short reads, no exceptions, not a memory buffer: the reader's scratch path.
class CFuzzFileStream : public CClassicBuffer
{
public:
    CFuzzFileStream(const u8* data, u32 size) : m_Data(data), m_Size(size) {}

    u32 Read(void* destination, u32 n) override
    {
        const u32 count = m_Position < m_Size ? (n < m_Size - m_Position ? n : m_Size - m_Position) : 0;
        if (count)
            std::memcpy(destination, m_Data + m_Position, count);
        m_Position += count;
        return count;
    }
    u32 Write(const void*, u32) override { return 0; }
    bool Close() override { return true; }
    u32 GetPosition() const override { return m_Position; }
    u32 GetSize() const override { return m_Size; }
    void Rewind() override { m_Position = 0; }
    bool IsSeekable() const override { return true; }
    void SetPosition(u32 position) override { m_Position = position; }

private:
    const u8* m_Data;
    u32 m_Size;
    u32 m_Position = 0;
};

bool Same(const CClassicMemoryBuffer* a, const CClassicMemoryBuffer* b)
{
    if (!a || !b)
        return a == b;
    return a->GetSize() == b->GetSize() && (a->GetSize() == 0 || std::memcmp(a->GetData(), b->GetData(), a->GetSize()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size > 0xFFFFFFF0u)
        return 0;
    CClassicMemoryBuffer memory;
    memory.Write(data, u32(size));
    memory.Rewind();
    CClassicMemoryBuffer* fromMemory = CClassicBuffer::ReadCompressedBlock(memory);
    CFuzzFileStream file(data, u32(size));
    CClassicMemoryBuffer* fromFile = CClassicBuffer::ReadCompressedBlock(file);
    if (!Same(fromMemory, fromFile))
        std::abort();
    if (fromMemory && (fromMemory->GetPosition() != 0 || fromMemory->GetSize() > ClassicLoadU32(data) ||
                       fromMemory->GetSize() > kClassicBlockRawCap))
        std::abort();
    ReturnPooledBuffer(&fromMemory);
    ReturnPooledBuffer(&fromFile);

    CClassicMemoryBuffer block;
    memory.SetPosition(u32(size) / 2);
    if (!CClassicBuffer::WriteCompressedBlock(block, memory))
        std::abort();
    block.Rewind();
    CClassicMemoryBuffer* back = CClassicBuffer::ReadCompressedBlock(block);
    if (!back || back->GetSize() != size || (size && std::memcmp(back->GetData(), data, size) != 0))
        std::abort();
    ReturnPooledBuffer(&back);
    return 0;
}
