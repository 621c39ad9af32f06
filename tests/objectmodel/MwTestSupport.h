// Helpers of the object model's tests: what the main flush gathered, bytes written in hex, and a
// stream that reads short like a file.
#pragma once

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// The main flush's text since the last call, cleared.
inline std::string TakeLog()
{
    const CClassicString& text = CClassicLog::GetPrimaryText();
    std::string seen(text.Text(), text.Length());
    CClassicLog::ClearPrimaryText();
    return seen;
}

// Bytes from hexadecimal pairs; blanks are ignored.
inline std::string Bin(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; *p; ++p)
        if (*p != ' ')
        {
            const char pair[3] = {p[0], p[1], 0};
            bytes += char(std::strtoul(pair, nullptr, 16));
            ++p;
        }
    return bytes;
}

// A stream that, like a file, reads short at its end instead of throwing; a reader that keeps
// asking past the end is stopped by an exception of its own.
class CShortStream : public CClassicBuffer
{
public:
    explicit CShortStream(std::string bytes) : m_Bytes(std::move(bytes)) {}
    u32 Read(void* destination, u32 n) override
    {
        if (m_Position >= m_Bytes.size() && ++m_ReadsAtEnd > 100)
            throw std::runtime_error("reading the end again and again");
        const u32 left = u32(m_Bytes.size()) - m_Position;
        const u32 count = n < left ? n : left;
        std::memcpy(destination, m_Bytes.data() + m_Position, count);
        m_Position += count;
        return count;
    }
    u32 Write(const void*, u32) override { return 0; }
    bool Close() override { return true; }
    u32 GetPosition() const override { return m_Position; }
    u32 GetSize() const override { return u32(m_Bytes.size()); }
    void Rewind() override { m_Position = 0; }

private:
    std::string m_Bytes;
    u32 m_Position = 0;
    u32 m_ReadsAtEnd = 0;
};
