#include "utilities/ClassicCompress.h"

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <lzo/lzo1x.h>

#include <cassert>
#include <cstdio>
#include <memory>

#include "utilities/ClassicPrivate.h"

namespace
{

// 16384 dictionary slots of a pointer each: 128 KiB on 64-bit, too large for the stack.
alignas(64) unsigned char s_LzoWorkMemory[LZO1X_1_MEM_COMPRESS];

// Stands in for the null data pointer of an empty buffer, which LZO must not be handed.
const u8 kNoBytes[1] = {0};

bool LzoReady()
{
    static const bool s_Ready = [] {
        if (lzo_init() == LZO_E_OK)
            return true;
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "LZO initialisation failed: compressed blocks are unavailable\r\n";
        CClassicLog::Get().Flush();
        return false;
    }();
    return s_Ready;
}

// Compresses n bytes at out's position behind `front` bytes the caller fills afterwards,
// committing front + packed bytes. Returns the start of the front bytes, or null with nothing
// committed.
u8* CompressAt(CClassicMemoryBuffer& out, const void* source, u32 n, u32 front, u32& packed)
{
    packed = 0;
    const u64 room = u64(front) + ClassicLzoWorstCase(n);
    if (u64(out.GetPosition()) + room > 0xFFFFFFFFull || !LzoReady())
        return nullptr;
    assert(!(source >= static_cast<const void*>(out.GetData()) &&
             source < static_cast<const void*>(out.GetData() + out.GetCapacity())));
    u8* at = out.PrepareWrite(u32(room));
    size_t length = 0;
    if (!ClassicLzoCompress(source, n, at + front, length))
        return nullptr;
    packed = u32(length); // at most the worst case, which fits
    out.CommitWrite(front + packed);
    return at;
}

CClassicMemoryBuffer& Scratch()
{
    static CClassicMemoryBuffer s_Scratch; // packed bytes of blocks read from other streams
    return s_Scratch;
}

} // namespace

bool ClassicLzoCompress(const void* source, size_t n, void* out, size_t& packed)
{
    packed = 0;
    if (!LzoReady())
        return false;
    const lzo_bytep in = const_cast<lzo_bytep>(n ? static_cast<const u8*>(source) : kNoBytes);
    lzo_uint length = 0;
    if (lzo1x_1_compress(in, lzo_uint(n), static_cast<lzo_bytep>(out), &length, s_LzoWorkMemory) != LZO_E_OK)
        return false;
    packed = size_t(length);
    return true;
}

bool ClassicLzoDecompress(const void* source, size_t n, void* out, size_t limit, size_t& produced)
{
    produced = 0;
    if (!LzoReady())
        return false;
    u8 spare;
    const lzo_bytep in = const_cast<lzo_bytep>(n ? static_cast<const u8*>(source) : kNoBytes);
    lzo_uint length = lzo_uint(limit);
    if (lzo1x_decompress_safe(in, lzo_uint(n), out ? static_cast<lzo_bytep>(out) : &spare, &length, nullptr) != LZO_E_OK ||
        length > limit)
        return false;
    produced = size_t(length);
    return true;
}

bool ClassicLzoCompressTo(CClassicMemoryBuffer& out, const void* source, u32 n, u32& packed)
{
    return CompressAt(out, source, n, 0, packed) != nullptr;
}

/*
================
Compressed blocks
================
*/

bool CClassicBuffer::WriteCompressedBlock(CClassicBuffer& stream, const CClassicMemoryBuffer& source)
{
    const u32 n = source.GetSize();
    const auto appendBlock = [&](CClassicMemoryBuffer& out) {
        u32 packed;
        u8* header = CompressAt(out, source.GetData(), n, 8, packed);
        if (header)
        {
            ClassicStoreU32(header, n);
            ClassicStoreU32(header + 4, packed);
        }
        return header != nullptr;
    };

    // A memory stream takes the block in place; any other goes through a pooled block.
    CClassicMemoryBuffer* memory = dynamic_cast<CClassicMemoryBuffer*>(&stream);
    if (memory && memory != &source)
        return appendBlock(*memory);

    std::unique_ptr<CClassicMemoryBuffer, void (*)(CClassicMemoryBuffer*)> block(
        TakePooledBuffer(), [](CClassicMemoryBuffer* b) { ReturnPooledBuffer(&b); });
    if (!appendBlock(*block))
        return false;
    return stream.Write(block->GetData(), block->GetSize()) == block->GetSize();
}

CClassicMemoryBuffer* CClassicBuffer::ReadCompressedBlock(CClassicBuffer& stream)
{
    // Both sizes are bounded before anything is allocated: the packed size by the bytes left in
    // the stream and by the worst case of the raw size, the raw size by the longest output
    // LZO1X can code in that many bytes (a little under 255 per byte) and by a fixed cap.
    // A memory stream that ends early throws, as its reads do; other streams give null.
    CClassicMemoryBuffer* memory = dynamic_cast<CClassicMemoryBuffer*>(&stream);
    u64 remaining = 0xFFFFFFFFull;
    if (stream.IsSeekable())
    {
        const u32 position = stream.GetPosition(), size = stream.GetSize();
        remaining = position < size ? size - position : 0;
    }
    u8 header[8];
    if ((!memory && remaining < 8) || stream.Read(header, 8) != 8)
        return nullptr;
    const u32 n = ClassicLoadU32(header), m = ClassicLoadU32(header + 4);
    if (m > ClassicLzoWorstCase(n) || n > 256 * u64(m) + 256 || n > kClassicBlockRawCap)
        return nullptr;
    if (m > remaining - 8)
    {
        if (memory)
            memory->Read(nullptr, m); // more than it holds: the stream's own exception
        return nullptr;
    }

    // Deleted, never pooled, unless it is handed to the caller.
    std::unique_ptr<CClassicMemoryBuffer> result(TakePooledBuffer());
    result->Reserve(n);
    u8* out = result->PrepareWrite(n);

    const u8* packed;
    if (memory)
    {
        packed = memory->GetData() + memory->GetPosition(); // m bytes remain there
        memory->Skip(m);
    }
    else
    {
        CClassicMemoryBuffer& scratch = Scratch();
        scratch.Clear();
        scratch.Reserve(m);
        const u32 got = stream.Read(scratch.PrepareWrite(m), m);
        if (got != m) // a file stream that ended early: never decompress what the scratch held before
            return nullptr;
        scratch.CommitWrite(got);
        packed = scratch.GetData();
    }

    size_t produced;
    if (!ClassicLzoDecompress(packed, m, out, n, produced))
        return nullptr;
    result->CommitWrite(u32(produced));
    result->Rewind();
    return result.release();
}
