// Reads the input as a compressed block from a memory stream and from a file-like stream (the
// two paths of the reader), which must agree; a block that reads must respect its bounds. Then
// the input itself must survive a write and read.
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicCompress.h"
#include "tests/support/TestStreams.h"

#include <cstdlib>
#include <cstring>

namespace
{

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
    CTestStream file(data, size); // short reads, no exceptions, not a memory buffer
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
