#include "utilities/ClassicArchive.h"

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <type_traits>

#include "utilities/ClassicPrivate.h"

namespace
{

const u32 kLineStart = 2000;           // the line buffer's first capacity: ordinary lines never grow it
const u32 kLongest = 0x7FFFFFF0u;      // longest text a CClassicString can hold
const u32 kChunk = 1u << 16;           // first read of a string from a stream of unknown size
const u64 kLargestCall = 1ull << 30;   // a stream call moves at most this many bytes

ClassicArchiveCloseHook s_CloseHook = nullptr; // constant-initialised

struct CArchiveLine
{
    CClassicString m_Text;
    CArchiveLine() { m_Text.Reserve(kLineStart); }
};

struct CArchiveScratch // 8-bit form of the wide strings
{
    CClassicString m_Text;
};

CClassicString& Scratch() { return ClassicLastingObject<CArchiveScratch>().m_Text; }

// A read that the stream cannot satisfy, refused before it is tried; named after the stream's file
// when it has one.
[[noreturn]] void ThrowPastEnd(const CClassicBuffer& stream)
{
    const CClassicStringInt* name = stream.GetFileName();
    if (name)
        throw CClassicBufferException(0, *name);
    throw CClassicBufferException(0);
}

// Grows a text being assembled by a half at least, so that many short appends stay linear.
void AppendGrowing(CClassicString& string, const CClassicStringView& more)
{
    const u64 need = u64(string.Length()) + more.m_Length;
    if (need > kLongest)
        throw CClassicBufferException(0);
    if (need > string.Capacity())
    {
        const u64 grown = u64(string.Capacity()) + string.Capacity() / 2;
        string.Reserve(u32(grown > need && grown <= kLongest ? grown : need));
    }
    string.Append(more);
}

// The number at the start of a text line, read as the C library's "%u"/"%d" or "%x" read it:
// leading white space, an optional sign (negating modulo 2^32), for hex an optional "0x", then
// digits, keeping the low 32 bits. False when there is no digit.
bool ParseLineInteger(const char* p, bool hex, u32& out)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && ClassicDigitValue(p[2], 16) >= 0)
        p += 2;
    bool any = false;
    const u32 value = u32(ClassicReadDigits(p, nullptr, hex ? 16 : 10, kClassicDigitsWrap, &any));
    if (!any)
        return false;
    out = negative ? 0u - value : value;
    return true;
}

} // namespace

/*
================
Streams and hooks
================
*/

CClassicArchive::~CClassicArchive()
{
    if (m_NeedsCloseHook && s_CloseHook)
        s_CloseHook(this);
    delete m_Stream;
}

void CClassicArchive::ArchiveNodPtr(CMwNod** nod) { (void)nod; }

void CClassicArchive::ArchiveFidPtr(CSystemFid** fid) { (void)fid; }

bool CClassicArchive::GetFileName(CClassicStringInt& out) const
{
    (void)out;
    return false;
}

void CClassicArchive::SetStream(CClassicBuffer* stream)
{
    assert((!m_Stream || m_Stream == stream) && "detach the attached stream first: it would be lost");
    m_Stream = stream;
}

CClassicBuffer* CClassicArchive::DetachStream(bool runHook)
{
    if (runHook && m_NeedsCloseHook && s_CloseHook)
        s_CloseHook(this);
    CClassicBuffer* stream = m_Stream;
    m_Stream = nullptr;
    return stream;
}

void CClassicArchive::SetCloseHook(ClassicArchiveCloseHook hook) { s_CloseHook = hook; }

ClassicArchiveCloseHook CClassicArchive::GetCloseHook() { return s_CloseHook; }

void CClassicArchive::WriteBytes(const void* bytes, u64 n)
{
    assert(m_Stream);
    const u8* p = static_cast<const u8*>(bytes);
    do // one call for anything below 1 GiB, and one for an empty write as the stream expects
    {
        const u32 piece = u32(n < kLargestCall ? n : kLargestCall);
        m_Stream->Write(p, piece);
        p += piece;
        n -= piece;
    } while (n);
}

void CClassicArchive::ReadBytes(void* bytes, u64 n)
{
    assert(m_Stream);
    u8* p = static_cast<u8*>(bytes);
    do
    {
        const u32 piece = u32(n < kLargestCall ? n : kLargestCall);
        if (m_Stream->Read(p, piece) < piece)
            return; // a file stream reads short at its end; what is left stays as it was
        p += piece;
        n -= piece;
    } while (n);
}

/*
================
Text lines
================
*/

CClassicString& CClassicArchive::GetLineBuffer() { return ClassicLastingObject<CArchiveLine>().m_Text; }

void CClassicArchive::WriteLine()
{
    CClassicString& line = GetLineBuffer();
    line.Append("\r\n");
    WriteBytes(line.Text(), line.Length());
}

// The next byte of a line; false when the stream gives none. Bytes are asked for one at a time,
// so a memory buffer throws when a line runs past its end (a last value needs its "\r\n"),
// while a file simply ends.
bool CClassicArchive::NextLineByte(char& c)
{
    return m_Stream->Read(&c, 1) == 1;
}

bool CClassicArchive::ReadLine()
{
    assert(m_Stream);
    CClassicString& line = GetLineBuffer();
    line.Truncate(0);
    u32 length = 0;
    bool continued = false;
    char c;
    while (NextLineByte(c))
    {
        if (c == '|')
        {
            if (!NextLineByte(c))
                break;
            if (c == '\r')
            {
                char lf; // written after every continuation mark; not checked
                NextLineByte(lf);
                continued = true;
                break;
            }
            // any other byte after '|' is stored as it is ("||" gives '|')
        }
        else if (c == '\n' && length && line.Data()[length - 1] == '\r')
        {
            --length;
            break;
        }
        if (length == line.Capacity())
        {
            if (length == kLongest)
                ThrowPastEnd(*m_Stream);
            line.SetLength(length); // Reserve keeps what lies below the length
            const u64 grown = u64(length) * 2;
            line.Reserve(grown > kLongest ? kLongest : grown < kLineStart ? kLineStart : u32(grown));
        }
        line.Data()[length++] = c;
    }
    line.SetLength(length);
    return continued;
}

/*
================
Numbers
================
*/

template <class T> void CClassicArchive::WriteIntegers(const T* values, u32 count, bool hex)
{
    if (!m_IsText)
    {
        WriteBytes(values, u64(count) * sizeof(T));
        return;
    }
    typedef typename std::make_unsigned<T>::type Unsigned;
    CClassicString& line = GetLineBuffer();
    for (u32 i = 0; i < count; ++i)
    {
        char text[16];
        const std::to_chars_result r = hex ? std::to_chars(text, text + sizeof text, u32(Unsigned(values[i])), 16)
                                     : std::is_signed<T>::value ? std::to_chars(text, text + sizeof text, s32(values[i]))
                                                                : std::to_chars(text, text + sizeof text, u32(values[i]));
        line.Assign(CClassicStringView(text, u32(r.ptr - text)));
        WriteLine();
    }
}

template <class T> void CClassicArchive::ReadIntegers(T* values, u32 count, bool hex)
{
    if (!m_IsText)
    {
        ReadBytes(values, u64(count) * sizeof(T));
        return;
    }
    for (u32 i = 0; i < count; ++i)
    {
        ReadLine();
        u32 value;
        if (ParseLineInteger(GetLineBuffer().Text(), hex, value))
            values[i] = T(value); // the low bits, as "%hu" keeps the low byte of a u8
    }
}

void CClassicArchive::WriteU8s(const u8* values, u32 count, bool hex) { WriteIntegers(values, count, hex); }
void CClassicArchive::ReadU8s(u8* values, u32 count, bool hex) { ReadIntegers(values, count, hex); }
void CClassicArchive::WriteU16s(const u16* values, u32 count, bool hex) { WriteIntegers(values, count, hex); }
void CClassicArchive::ReadU16s(u16* values, u32 count, bool hex) { ReadIntegers(values, count, hex); }
void CClassicArchive::WriteU32s(const u32* values, u32 count, bool hex) { WriteIntegers(values, count, hex); }
void CClassicArchive::ReadU32s(u32* values, u32 count, bool hex) { ReadIntegers(values, count, hex); }
void CClassicArchive::WriteS32s(const s32* values, u32 count, bool hex) { WriteIntegers(values, count, hex); }
void CClassicArchive::ReadS32s(s32* values, u32 count, bool hex) { ReadIntegers(values, count, hex); }

void CClassicArchive::WriteFloats(const float* values, u32 count)
{
    if (!m_IsText)
    {
        WriteBytes(values, u64(count) * sizeof(float));
        return;
    }
    CClassicString& line = GetLineBuffer();
    for (u32 i = 0; i < count; ++i)
    {
        line.Format("%f", double(values[i]));
        WriteLine();
    }
}

void CClassicArchive::ReadFloats(float* values, u32 count)
{
    if (!m_IsText)
    {
        ReadBytes(values, u64(count) * sizeof(float));
        return;
    }
    for (u32 i = 0; i < count; ++i)
    {
        ReadLine();
        const char* text = GetLineBuffer().Text();
        char* end = nullptr;
        const double value = strtod_l(text, &end, ClassicCLocale());
        if (end != text)
            values[i] = float(value); // IEEE: beyond the float range gives an infinity
    }
}

void CClassicArchive::WriteBools(const s32* values, u32 count)
{
    if (!m_IsText)
    {
        WriteBytes(values, u64(count) * sizeof(s32));
        return;
    }
    CClassicString& line = GetLineBuffer();
    for (u32 i = 0; i < count; ++i)
    {
        line = values[i] ? "True" : "False";
        WriteLine();
    }
}

void CClassicArchive::ReadBools(s32* values, u32 count)
{
    if (!m_IsText)
    {
        ReadBytes(values, u64(count) * sizeof(s32));
        return;
    }
    for (u32 i = 0; i < count; ++i)
    {
        ReadLine();
        values[i] = GetLineBuffer()[0] == 'T';
    }
}

/*
================
Strings and raw bytes
================
*/

void CClassicArchive::WriteTextString(const CClassicString& string)
{
    // Runs between escapes go to the stream in one call each.
    const char* text = string.Text();
    const u32 n = string.Length();
    u32 start = 0;
    for (u32 i = 0; i < n; ++i)
        if (text[i] == '|' || (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n'))
        {
            if (i > start)
                WriteBytes(text + start, i - start);
            WriteBytes("|", 1);
            start = i; // the escaped byte opens the next run
        }
    if (n > start)
        WriteBytes(text + start, n - start);
    WriteBytes("\r\n", 2);
}

void CClassicArchive::ReadTextString(CClassicString& string)
{
    string.Truncate(0);
    for (;;)
    {
        const bool continued = ReadLine();
        const CClassicString& line = GetLineBuffer();
        const u32 n = ClassicTextLength(line.Text()); // up to the first zero byte
        AppendGrowing(string, CClassicStringView(line.Text(), n));
        if (!continued)
            return;
        if (n == line.Length()) // the added "\r\n" lies past a zero byte otherwise
            AppendGrowing(string, CClassicStringView("\r\n", 2));
    }
}

void CClassicArchive::ReadBinaryString(CClassicString& string)
{
    u32 n = 0;
    ReadBytes(&n, sizeof n);
    const bool seekable = m_Stream->IsSeekable();
    if (seekable)
    {
        const u32 position = m_Stream->GetPosition(), size = m_Stream->GetSize();
        if (position > size || n > size - position)
            ThrowPastEnd(*m_Stream);
    }
    if (n > kLongest)
        ThrowPastEnd(*m_Stream);
    string.Truncate(0);
    if (seekable)
    {
        string.Reserve(n, false);
        string.SetLength(m_Stream->Read(string.Data(), n));
        return;
    }
    // Size unknown: the text grows as its bytes arrive, doubling the read each time.
    u32 got = 0;
    while (got < n)
    {
        const u32 want = got > kChunk ? got : kChunk;
        const u32 step = n - got < want ? n - got : want;
        string.Reserve(got + step);
        const u32 read = m_Stream->Read(string.Data() + got, step);
        got += read;
        string.SetLength(got);
        if (read < step)
            break;
    }
}

void CClassicArchive::WriteStrings(const CClassicString* strings, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (m_IsText)
        {
            WriteTextString(strings[i]);
            continue;
        }
        const u32 n = strings[i].Length();
        WriteBytes(&n, sizeof n);
        WriteBytes(strings[i].Text(), n);
    }
}

void CClassicArchive::ReadStrings(CClassicString* strings, u32 count)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (m_IsText)
            ReadTextString(strings[i]);
        else
            ReadBinaryString(strings[i]);
    }
}

void CClassicArchive::WriteStringsInt(const CClassicStringInt* strings, u32 count)
{
    CClassicString& narrow = Scratch();
    for (u32 i = 0; i < count; ++i)
    {
        strings[i].ToUtf8Marked(narrow);
        WriteStrings(&narrow, 1);
    }
}

void CClassicArchive::ReadStringsInt(CClassicStringInt* strings, u32 count)
{
    CClassicString& narrow = Scratch();
    for (u32 i = 0; i < count; ++i)
    {
        ReadStrings(&narrow, 1);
        strings[i].AssignNarrow(narrow);
    }
}

void CClassicArchive::WriteRaw(const void* bytes, u32 byteCount) { WriteBytes(bytes, byteCount); }

void CClassicArchive::ReadRaw(void* bytes, u32 byteCount) { ReadBytes(bytes, byteCount); }

/*
================
Direction dispatch
================
*/

#define CLASSIC_ARCHIVE_DISPATCH(m_name, m_type)                              \
    void CClassicArchive::Archive##m_name(m_type* values, u32 count)          \
    {                                                                         \
        if (m_IsWriting)                                                      \
            Write##m_name(values, count);                                     \
        else                                                                  \
            Read##m_name(values, count);                                      \
    }
#define CLASSIC_ARCHIVE_DISPATCH_HEX(m_name, m_type)                          \
    void CClassicArchive::Archive##m_name(m_type* values, u32 count, bool hex) \
    {                                                                         \
        if (m_IsWriting)                                                      \
            Write##m_name(values, count, hex);                                \
        else                                                                  \
            Read##m_name(values, count, hex);                                 \
    }

CLASSIC_ARCHIVE_DISPATCH_HEX(U8s, u8)
CLASSIC_ARCHIVE_DISPATCH_HEX(U16s, u16)
CLASSIC_ARCHIVE_DISPATCH_HEX(U32s, u32)
CLASSIC_ARCHIVE_DISPATCH_HEX(S32s, s32)
CLASSIC_ARCHIVE_DISPATCH(HexU32s, u32)
CLASSIC_ARCHIVE_DISPATCH(Floats, float)
CLASSIC_ARCHIVE_DISPATCH(Bools, s32)
CLASSIC_ARCHIVE_DISPATCH(Strings, CClassicString)
CLASSIC_ARCHIVE_DISPATCH(StringsInt, CClassicStringInt)
CLASSIC_ARCHIVE_DISPATCH(Raw, void)
