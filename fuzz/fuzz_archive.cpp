// Reads hostile bytes through every archive reader, in binary or text form, from a memory buffer
// or from a stream that cannot seek. The first byte picks the form (bit 0 text) and the stream
// (bit 1 unseekable); the rest is the stream, in which each value is preceded by an op byte that
// picks the reader, the count and the hex flag. Every value read must come back unchanged when
// written in the same form and read again (floats only in binary: text keeps six decimals).
#include "utilities/ClassicArchive.h"
#include "tests/support/TestStreams.h"

#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Writes with write, then reads it back with read, both in the given form.
template <class W, class R> void RoundTrip(bool text, W write, R read)
{
    CClassicArchive archive;
    archive.m_IsText = text;
    archive.SetStream(new CClassicMemoryBuffer());
    write(archive);
    archive.GetStream()->Rewind();
    read(archive);
}

u32 UpToZero(const CClassicStringInt& s) { return ClassicTextLength(s.Text()); }

void ReadOne(CClassicArchive& archive, u8 op)
{
    const bool text = archive.m_IsText;
    const u32 count = 1 + (op >> 4) % 4;
    const bool hex = op & 0x40;
    switch (op % 11)
    {
    case 0:
    {
        u8 v[4] = {}, w[4] = {};
        archive.ReadU8s(v, count, hex);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteU8s(v, count, hex); }, [&](CClassicArchive& a) { a.ReadU8s(w, count, hex); });
        Check(std::memcmp(v, w, sizeof v) == 0);
        break;
    }
    case 1:
    {
        u16 v[4] = {}, w[4] = {};
        archive.ReadU16s(v, count, hex);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteU16s(v, count, hex); }, [&](CClassicArchive& a) { a.ReadU16s(w, count, hex); });
        Check(std::memcmp(v, w, sizeof v) == 0);
        break;
    }
    case 2:
    case 3:
    {
        u32 v[4] = {}, w[4] = {};
        archive.ReadU32s(v, count, hex || op % 11 == 3);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteU32s(v, count, hex || op % 11 == 3); },
                  [&](CClassicArchive& a) { a.ReadU32s(w, count, hex || op % 11 == 3); });
        Check(std::memcmp(v, w, sizeof v) == 0);
        break;
    }
    case 4:
    {
        s32 v[4] = {}, w[4] = {};
        archive.ReadS32s(v, count, hex);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteS32s(v, count, hex); }, [&](CClassicArchive& a) { a.ReadS32s(w, count, hex); });
        Check(std::memcmp(v, w, sizeof v) == 0);
        break;
    }
    case 5:
    {
        float v[4] = {}, w[4] = {};
        archive.ReadFloats(v, count);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteFloats(v, count); }, [&](CClassicArchive& a) { a.ReadFloats(w, count); });
        Check(text || std::memcmp(v, w, sizeof v) == 0);
        break;
    }
    case 6:
    {
        s32 v[4] = {}, w[4] = {};
        archive.ReadBools(v, count);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteBools(v, count); }, [&](CClassicArchive& a) { a.ReadBools(w, count); });
        Check(std::memcmp(v, w, sizeof v) == 0);
        break;
    }
    case 7:
    {
        CClassicString v[4], w[4];
        archive.ReadStrings(v, count);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteStrings(v, count); }, [&](CClassicArchive& a) { a.ReadStrings(w, count); });
        for (u32 i = 0; i < count; ++i)
            Check(v[i].Compare(w[i]) == 0);
        break;
    }
    case 8:
    {
        CClassicStringInt v[4], w[4];
        archive.ReadStringsInt(v, count);
        RoundTrip(text, [&](CClassicArchive& a) { a.WriteStringsInt(v, count); },
                  [&](CClassicArchive& a) { a.ReadStringsInt(w, count); });
        for (u32 i = 0; i < count; ++i) // the UTF-8 form ends at a zero unit
            Check(w[i].Compare(CClassicStringIntView(v[i].Text(), UpToZero(v[i]))) == 0);
        break;
    }
    case 9:
    {
        u8 raw[64];
        archive.ReadRaw(raw, (op >> 4) % 4 * 16 + 1);
        break;
    }
    default:
        if (text)
            archive.ReadLine();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const u8 mode = data[0];
    const u8* body = data + 1;
    const u32 length = u32(size - 1);
    CClassicArchive archive;
    archive.m_IsText = mode & 1;
    if (mode & 2)
        archive.SetStream(NewTestPipe(std::string(reinterpret_cast<const char*>(body), length)));
    else
    {
        CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer();
        buffer->Write(body, length);
        buffer->Rewind();
        archive.SetStream(buffer);
    }
    try
    {
        for (int i = 0; i < 64 && archive.GetStream()->GetPosition() < length; ++i)
        {
            u8 op = 0;
            archive.ReadRaw(&op, 1);
            ReadOne(archive, op);
        }
    }
    catch (const CClassicBufferException&)
    {
    }
    return 0;
}
