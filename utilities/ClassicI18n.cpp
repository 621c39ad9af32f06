#include "utilities/ClassicI18n.h"

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "utilities/ClassicPrivate.h"

namespace
{

// Refusals, in the words callers show and log.
const char kInvalidMo[] = "Invalid mo file";
const char kByteOrderMo[] = "Invalid mo file:  file byte order not supported";
const char kRevisionMo[] = "Invalid mo file: only version 0, revision 0 supported!";

// GNU .mo header, every field u32 little-endian: magic, revision, N, offset of the key table,
// offset of the translation table, then the file's own hash table (size, offset), unused here.
// Each table holds N entries {length, offset from the start of the file}.
const u32 kMoMagic = 0x950412DEu;
const u32 kMoMagicSwapped = 0xDE120495u; // written on a big-endian host
const u32 kMoHeaderSize = 28;

// A catalogue read whole and checked: both tables and every string lie inside the data after
// the header, so the accessors need no further checks.
class CMoFile
{
public:
    const char* Read(CClassicBuffer* stream);         // null when sound, else the refusal

    u32 Count() const { return m_Count; }
    u32 BytesRead() const { return m_Size - kMoHeaderSize; }
    u32 Used() const { return m_Used; }               // sum of key and translation lengths + 2 per message
    CClassicStringView Key(u32 i) const { return String(m_KeyTable, i); }
    CClassicStringView Translation(u32 i) const { return String(m_TranslationTable, i); }

private:
    // 64-bit, so offset + length cannot wrap; offsets below the header's end point outside too.
    bool InData(u64 offset, u64 length) const
    {
        return offset >= kMoHeaderSize && offset <= m_Size && length <= m_Size - offset;
    }
    // Entry i of a table, up to its first zero byte or its recorded length.
    CClassicStringView String(u32 table, u32 i) const;

    std::unique_ptr<u8[]> m_Data;                     // the whole file, header included
    u32 m_Size = 0;
    u32 m_Count = 0;
    u32 m_KeyTable = 0;
    u32 m_TranslationTable = 0;
    u32 m_Used = 0;
};

const char* CMoFile::Read(CClassicBuffer* stream)
{
    if (!stream || stream->GetSize() < kMoHeaderSize)
        return kInvalidMo;
    m_Size = stream->GetSize();
    u8 header[kMoHeaderSize];
    try
    {
        if (stream->Read(header, kMoHeaderSize) != kMoHeaderSize)
            return kInvalidMo;
        const u32 magic = ClassicLoadU32(header);
        if (magic == kMoMagicSwapped)
            return kByteOrderMo;
        if (magic != kMoMagic)
            return kInvalidMo;
        if (ClassicLoadU32(header + 4) != 0)
            return kRevisionMo;
        m_Count = ClassicLoadU32(header + 8);
        m_KeyTable = ClassicLoadU32(header + 12);
        m_TranslationTable = ClassicLoadU32(header + 16);
        if (m_Count > CClassicI18n::kMaxMessages || !InData(m_KeyTable, u64(m_Count) * 8) ||
            !InData(m_TranslationTable, u64(m_Count) * 8))
            return kInvalidMo;

        m_Data.reset(new u8[m_Size]);
        std::memcpy(m_Data.get(), header, kMoHeaderSize);
        if (stream->Read(m_Data.get() + kMoHeaderSize, BytesRead()) != BytesRead())
            return kInvalidMo;
    }
    catch (const CClassicBufferException&)
    {
        return kInvalidMo;
    }

    u64 used = 0;
    for (u32 table : {m_KeyTable, m_TranslationTable})
        for (u32 i = 0; i < m_Count; ++i)
        {
            const u8* entry = m_Data.get() + table + u64(i) * 8;
            const u32 length = ClassicLoadU32(entry);
            if (!InData(ClassicLoadU32(entry + 4), length))
                return kInvalidMo;
            used += u64(length) + 1;
        }
    // Every text goes into one block of this many units (no conversion gains units). Only entries
    // that share bytes can need more units than bytes were read; such a catalogue is refused
    // rather than given a block that its size does not bound.
    if (used > BytesRead())
        return kInvalidMo;
    m_Used = u32(used);
    return nullptr;
}

CClassicStringView CMoFile::String(u32 table, u32 i) const
{
    const u8* entry = m_Data.get() + table + u64(i) * 8;
    const u32 length = ClassicLoadU32(entry);
    if (length == 0)
        return CClassicStringView();
    const char* text = reinterpret_cast<const char*>(m_Data.get() + ClassicLoadU32(entry + 4));
    const void* zero = std::memchr(text, 0, length);
    return CClassicStringView(text, zero ? u32(static_cast<const char*>(zero) - text) : length);
}

// Fills the text block front to back. Never writes past its end: a text that would is cut
// (the size check of CMoFile::Read leaves room for every text).
struct CTextBlockWriter
{
    char16_t* m_At;
    char16_t* m_End;

    static char16_t Unit(char c) { return char16_t(u8(c)); } // keys: each byte widened
    static char16_t Unit(char16_t c) { return c; }

    template <class T> const char16_t* Put(const T* text, u32 length)
    {
        assert(u64(length) < u64(m_End - m_At));
        if (m_At == m_End)
            return u"";
        const u32 n = u32(std::min<u64>(length, u64(m_End - m_At) - 1));
        char16_t* start = m_At;
        for (u32 i = 0; i < n; ++i)
            start[i] = Unit(text[i]);
        start[n] = 0;
        m_At = start + n + 1;
        return start;
    }
};

bool SameBytes(const CClassicStringView& text, const char* literal)
{
    const size_t n = std::strlen(literal);
    return text.m_Length == n && std::memcmp(text.m_Text, literal, n) == 0;
}

// The slots a key visits: h mod S first, then steps of 1 + h mod (S - 2), wrapping. S is a prime
// of at least 11, so the steps reach every slot. The step costs a division: only on a collision.
struct CProbe
{
    u32 m_Hash;
    u32 m_Size;
    u32 m_Slot;
    u32 m_Step = 0;

    CProbe(u32 hash, u32 size) : m_Hash(hash), m_Size(size), m_Slot(hash % size) {}
    void Next()
    {
        if (!m_Step)
            m_Step = 1 + m_Hash % (m_Size - 2);
        m_Slot += m_Step;
        if (m_Slot >= m_Size)
            m_Slot -= m_Size;
    }
};

void FlushLine()
{
    ClassicLogLine << "\r\n";
    CClassicLog::Get().Flush();
}

} // namespace

const char16_t* StripContext(const char16_t* text)
{
    if (!text || text[0] != u'|')
        return text;
    for (const char16_t* p = text + 1; *p; ++p)
        if (*p == u'|')
            return p + 1;
    return text;
}

CClassicI18n::CClassicI18n()
    : m_Count(0), m_Keys(nullptr), m_Translations(nullptr), m_HashTable(nullptr), m_HashSize(0),
      m_TextBlock(nullptr), m_TextSize(0), m_LanguageCode{'x', 'x'}
{
}

CClassicI18n::~CClassicI18n() { Clear(); }

CClassicI18n& CClassicI18n::Get() { return ClassicLastingObject<CClassicI18n>(); }

void CClassicI18n::Clear()
{
    delete[] m_Keys;
    delete[] m_Translations;
    delete[] m_HashTable;
    delete[] m_TextBlock;
    m_Keys = m_Translations = nullptr;
    m_HashTable = nullptr;
    m_TextBlock = nullptr;
    m_TextSize = 0;
    m_Count = 0;
    m_HashSize = 0;
    std::memcpy(m_LanguageCode, "xx", 3);
}

bool CClassicI18n::LoadMo(const char* code, CClassicBuffer* stream, CClassicString& out)
{
    Clear();
    out.Truncate(0);
    CMoFile mo;
    if (const char* refusal = mo.Read(stream))
    {
        out = refusal;
        return false;
    }

    try
    {
        const u32 n = mo.Count();
        m_Keys = new const char16_t*[n]();
        m_Translations = new const char16_t*[n]();
        m_TextBlock = new char16_t[mo.Used()]; // no text gains units in conversion
        m_TextSize = mo.Used();
        CTextBlockWriter block{m_TextBlock, m_TextBlock + mo.Used()};
        for (u32 i = 0; i < n; ++i)
        {
            const CClassicStringView key = mo.Key(i);
            m_Keys[i] = block.Put(key.m_Text, key.m_Length);
        }
        m_Count = n;
        BuildHash();

        u32 length = 0;
        for (; code && code[length] && length < sizeof m_LanguageCode - 1; ++length)
            m_LanguageCode[length] = code[length];
        m_LanguageCode[length] = 0;

        ClassicLogLine.Truncate(0);
        ClassicLogLine << "CClassicI18n (" << m_LanguageCode << "), loaded " << mo.BytesRead() << " bytes (used= "
                       << mo.Used() << "), for " << n << " messages.";
        FlushLine();

        const s32 entry = Find(u"|I18NInternal|Encoding");
        const CClassicStringView encoding = entry >= 0 ? mo.Translation(u32(entry)) : CClassicStringView("latin1");
        const bool utf8 = SameBytes(encoding, "utf8");
        if (!utf8 && !SameBytes(encoding, "latin1") && !SameBytes(encoding, "Encoding"))
        {
            ClassicLogLine.Truncate(0);
            ClassicLogLine << "CClassicI18n (" << m_LanguageCode << "), unknown encoding '" << encoding
                           << "', read as latin1.";
            FlushLine();
        }

        CClassicStringInt text;
        for (u32 i = 0; i < n; ++i)
        {
            if (utf8)
                text.AssignUtf8(mo.Translation(i));
            else
                text.AssignNarrow(mo.Translation(i));
            const char16_t* shown = StripContext(text.Text());
            m_Translations[i] = block.Put(shown, text.Length() - u32(shown - text.Text()));
        }
    }
    catch (...)
    {
        Clear(); // never half loaded
        throw;
    }

    LogInfo();
    CClassicString name;
    name.AssignWideText(GetLanguageName());
    out << "Loaded " << m_Count << " messages in '" << name << "'";
    return true;
}

const char16_t* CClassicI18n::Translate(const char16_t* key) const
{
    if (!key || !key[0])
        return key ? key : u"";
    const s32 i = Find(key);
    return StripContext(i >= 0 ? m_Translations[i] : key);
}

void CClassicI18n::LogInfo() const
{
    static const struct
    {
        const char* m_Label;
        const char16_t* m_Key;
    } kFields[] = {
        {"  Translator : ", u"|I18NInternal|TranslatorName"},
        {"  Date       : ", u"|I18NInternal|TranslationDate"},
        {"  Comment    : ", u"|I18NInternal|TranslatorComment"},
        {"  Encoding   : ", u"|I18NInternal|Encoding"},
    };
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "Translation informations:";
    FlushLine();
    CClassicString narrow;
    narrow.AssignWideText(GetLanguageName());
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "  Language   : " << m_LanguageCode << " '" << narrow << "'";
    FlushLine();
    for (const auto& field : kFields)
    {
        narrow.AssignWideText(Translate(field.m_Key));
        ClassicLogLine.Truncate(0);
        ClassicLogLine << field.m_Label << narrow;
        FlushLine();
    }
}

s32 CClassicI18n::Find(const char16_t* key) const
{
    if (m_HashSize == 0 || !key)
        return -1;
    u32 length = 0;
    CProbe probe(HashElfWide(key, &length), m_HashSize);
    const size_t bytes = (size_t(length) + 1) * sizeof(char16_t); // the terminator included
    for (u32 n = 0; n < m_HashSize; ++n, probe.Next())
    {
        const u16 index = m_HashTable[probe.m_Slot];
        if (index == kEmptySlot)
            return -1;
        // A stored key with fewer units than that before the block's end is shorter, so unequal.
        const char16_t* stored = m_Keys[index];
        if (u64(m_TextBlock + m_TextSize - stored) > length && std::memcmp(stored, key, bytes) == 0)
            return index;
    }
    return -1;
}

void CClassicI18n::Insert(const char16_t* key, u16 index)
{
    if (m_HashSize == 0)
        return;
    CProbe probe(HashElfWide(key), m_HashSize);
    for (u32 n = 0; n < m_HashSize; ++n, probe.Next())
        if (m_HashTable[probe.m_Slot] == kEmptySlot)
        {
            m_HashTable[probe.m_Slot] = index;
            return;
        }
}

void CClassicI18n::BuildHash()
{
    const u32 size = NextHashPrime(m_Count);
    u16* table = new u16[size];
    std::fill(table, table + size, kEmptySlot);
    delete[] m_HashTable;
    m_HashTable = table;
    m_HashSize = size;
    for (u32 i = 0; i < m_Count; ++i)
        Insert(m_Keys[i], u16(i));
}
