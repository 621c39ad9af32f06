// The engine's byte streams: the abstract seekable stream CClassicBuffer that archives, catalogues
// and Kvn files read and write through, its in-memory form CClassicMemoryBuffer, the process-wide
// pool of memory buffers and the one exception of the streams, CClassicBufferException.
//
// A memory buffer is {data, size, position, capacity, growth step}: bytes below size are valid,
// the position may lie anywhere (even past the size), and the block holds capacity bytes. A write
// that needs more room grows the block to the next multiple of the step above the need, and the
// step then becomes the capacity, so a buffer written piece by piece roughly doubles. Every byte
// below size was written by a caller or is zero: a write past the size zero-fills the gap first,
// so a recycled block never shows its previous contents.
//
// Single-threaded; the pool is a plain process-wide object.
#pragma once

#include "utilities/ClassicString.h"

class CClassicMemoryBuffer;

// Thrown by a read past the end: code 0 from a memory buffer (empty text), code 1 from a file
// stream in strict mode (its file name). Thrown by value, caught by const reference.
class CClassicBufferException
{
public:
    explicit CClassicBufferException(s32 code) : m_Code(code) {}
    CClassicBufferException(s32 code, const CClassicStringIntView& text) : m_Code(code), m_Text(text) {}

    s32 m_Code;
    CClassicStringInt m_Text;
};

// Abstract byte stream. Positions and sizes are 32-bit byte counts.
class CClassicBuffer
{
public:
    CClassicBuffer() = default;
    CClassicBuffer(const CClassicBuffer&) = delete;
    CClassicBuffer& operator=(const CClassicBuffer&) = delete;

    // ORDER of the original interface: keep the virtual operations in this sequence.
    virtual ~CClassicBuffer();
    virtual u32 Read(void* destination, u32 n) = 0;        // bytes read; a memory buffer throws instead of reading short
    virtual u32 Write(const void* source, u32 n) = 0;      // bytes written
    virtual bool Close() = 0;                              // true on success
    virtual bool HasTempFile() const { return false; }
    virtual u32 GetPosition() const = 0;
    virtual u32 GetSize() const = 0;
    virtual void Rewind() = 0;
    virtual bool IsSeekable() const { return false; }
    virtual void SetPosition(u32 position) { (void)position; } // ignored by streams that cannot seek
    virtual const CClassicStringInt* GetFileName() const { return nullptr; } // lives as long as the stream

    // Compressed block (ClassicCompress.cpp), always binary: u32 raw size, u32 packed size, then
    // that many LZO1X-1 bytes. Writing compresses the source's whole content whatever its
    // position, and is false, with nothing written, only when LZO is unusable or the block would
    // pass 4 GiB. Reading gives a pooled buffer holding the raw bytes at position 0, owned by the
    // caller, or null for a short, corrupt or oversized block. Not reentrant.
    static bool WriteCompressedBlock(CClassicBuffer& stream, const CClassicMemoryBuffer& source);
    static CClassicMemoryBuffer* ReadCompressedBlock(CClassicBuffer& stream);
};

// Growable byte block used as a stream. Owns its block; not copyable.
class CClassicMemoryBuffer : public CClassicBuffer
{
public:
    CClassicMemoryBuffer() = default;
    ~CClassicMemoryBuffer() override;

    u32 Read(void* destination, u32 n) override;           // throws code 0, unchanged, when fewer than n bytes remain
    u32 Write(const void* source, u32 n) override;
    bool Close() override;                                 // Rewind
    u32 GetPosition() const override { return m_Position; }
    u32 GetSize() const override { return m_Size; }
    void Rewind() override { m_Position = 0; }
    bool IsSeekable() const override { return true; }
    void SetPosition(u32 position) override { m_Position = position; } // unchecked: a later Read past the size throws

    virtual u32 Skip(u32 n);                               // moves on without growing; stops at 0xFFFFFFFF
    virtual u32 GetCapacity() const { return m_Capacity; }

    u32 Extend(u32 n);                                     // as Write without copying; new bytes are zero until filled
    void Reserve(u32 n);                                   // capacity >= n (exactly n when it grows); the step becomes the capacity
    void Clear();                                          // Rewind and size 0; the block stays

    u8* GetData() { return m_Data; }                       // null until the first growth
    const u8* GetData() const { return m_Data; }

    // In-place writing for codecs and message writers: PrepareWrite makes room for n bytes at the
    // position (growing by the step, zero-filling a gap behind the size) and returns where they
    // go; CommitWrite then moves the position past the first n of them (n at most the prepared
    // count) and takes the size up to it. Throws std::bad_alloc when the end would pass 4 GiB.
    u8* PrepareWrite(u32 n);
    void CommitWrite(u32 n);

private:
    u8* m_Data = nullptr;
    u32 m_Size = 0;
    u32 m_Position = 0;
    u32 m_Capacity = 0;
    u32 m_GrowthStep = 1;                                  // never 0: this buffer always owns its block
};

// The pool of memory buffers, last in first out; a pooled buffer keeps its block.
CClassicMemoryBuffer* TakePooledBuffer();                  // the last pooled buffer, cleared, or a new one
void ReturnPooledBuffer(CClassicMemoryBuffer** buffer);    // pools *buffer and nulls it; null or *null: nothing
void DrainBufferPool();                                    // deletes every pooled buffer, the last first
u32 GetPooledBufferCount();
