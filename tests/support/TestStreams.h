// A stream over bytes in memory that behaves like a file or a pipe rather than like a memory
// buffer: reads return what is there (short counts, no exception). Switches make it unseekable,
// strict (a short read throws code 1, as a strict file stream does), short of what its size
// promises, or watchful of a reader that keeps asking at the end. Shared by tests and fuzz
// targets of every stream reader.
#pragma once

#include "utilities/ClassicBuffer.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class CTestStream : public CClassicBuffer
{
public:
    std::string m_Bytes;
    u32 m_Position = 0;
    bool m_Seekable = true;
    bool m_Strict = false;             // a short read throws CClassicBufferException code 1
    u32 m_Deliverable = 0xFFFFFFFFu;   // reads come back short past this many bytes
    u32 m_ReadsAtEndLimit = 0;         // > 0: throws std::runtime_error after that many reads at the end
    u32 m_Writes = 0;                  // Write calls so far
    bool* m_Deleted = nullptr;         // set to true when the stream is destroyed

    CTestStream() = default;
    explicit CTestStream(std::string bytes) : m_Bytes(std::move(bytes)) {}
    explicit CTestStream(const std::vector<u8>& bytes) : m_Bytes(bytes.begin(), bytes.end()) {}
    CTestStream(const u8* data, size_t size) : m_Bytes(reinterpret_cast<const char*>(data), size) {}
    ~CTestStream() override
    {
        if (m_Deleted)
            *m_Deleted = true;
    }

    std::vector<u8> ByteVector() const { return std::vector<u8>(m_Bytes.begin(), m_Bytes.end()); }

    u32 Read(void* destination, u32 n) override
    {
        const u32 end = m_Bytes.size() < m_Deliverable ? u32(m_Bytes.size()) : m_Deliverable;
        if (m_Position >= end && m_ReadsAtEndLimit && ++m_ReadsAtEnd > m_ReadsAtEndLimit)
            throw std::runtime_error("reading the end again and again");
        const u32 count = m_Position < end ? (n < end - m_Position ? n : end - m_Position) : 0;
        if (count)
            std::memcpy(destination, m_Bytes.data() + m_Position, count);
        m_Position += count;
        if (count < n && m_Strict)
            throw CClassicBufferException(1, CClassicStringIntView(u"test.Kvn"));
        return count;
    }
    u32 Write(const void* source, u32 n) override
    {
        if (m_Bytes.size() < size_t(m_Position) + n)
            m_Bytes.resize(size_t(m_Position) + n);
        std::memcpy(&m_Bytes[m_Position], source, n);
        m_Position += n;
        ++m_Writes;
        return n;
    }
    bool Close() override { return true; }
    u32 GetPosition() const override { return m_Position; }
    u32 GetSize() const override { return u32(m_Bytes.size()); }
    void Rewind() override { m_Position = 0; }
    bool IsSeekable() const override { return m_Seekable; }
    void SetPosition(u32 position) override { m_Position = position; } // tests place unseekable streams too

private:
    u32 m_ReadsAtEnd = 0;
};

// A pipe: unseekable, reads short at its end.
inline CTestStream* NewTestPipe(std::string bytes = std::string(), bool* deleted = nullptr)
{
    CTestStream* stream = new CTestStream(std::move(bytes));
    stream->m_Seekable = false;
    stream->m_Deleted = deleted;
    return stream;
}

// A pipe that stops, with std::runtime_error, a reader that keeps asking at its end.
inline CTestStream* NewWatchfulPipe(std::string bytes)
{
    CTestStream* stream = NewTestPipe(std::move(bytes));
    stream->m_ReadsAtEndLimit = 100;
    return stream;
}
