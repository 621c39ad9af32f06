#include "system/SystemArchiveKvn.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwCmdBuffer.h"
#include "utilities/ClassicLog.h"

#include <cstring>
#include <vector>

namespace
{

const u8 kMagic[3] = {'K', 'V', 'N'};
constexpr u32 kNullIndex = 0xFFFFFFFF;
constexpr u32 kBodyReserve = 10240;

// A name read from a file that becomes a path component: never empty, "." or "..", and without
// separators or zero units, so that it cannot leave the folder it is placed in.
bool IsSafeComponent(const CClassicStringInt& name)
{
    const u32 n = name.Length();
    const char16_t* text = name.Text();
    if (n == 0 || (n == 1 && text[0] == u'.') || (n == 2 && text[0] == u'.' && text[1] == u'.'))
        return false;
    for (u32 i = 0; i < n; ++i)
        if (text[i] == u'\\' || text[i] == u'/' || text[i] == 0)
            return false;
    return true;
}

bool IsKnownKind(u32 kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 7 || kind == 8; }

} // namespace

// Counts the objects archived inside one another, also when a chunk loop throws.
class CSystemArchiveKvn::CDepth
{
public:
    explicit CDepth(CSystemArchiveKvn& archive) : m_Archive(archive) { ++m_Archive.m_Depth; }
    ~CDepth() { --m_Archive.m_Depth; }
    CDepth(const CDepth&) = delete;
    CDepth& operator=(const CDepth&) = delete;

private:
    CSystemArchiveKvn& m_Archive;
};

// Puts another stream in place of the attached one until it goes out of scope, also when a read
// throws; a pooled stream goes back to the pool then.
class CSystemArchiveKvn::CStreamSwap
{
public:
    explicit CStreamSwap(CSystemArchiveKvn& archive) : m_Archive(archive) {}
    ~CStreamSwap()
    {
        if (!m_Active)
            return;
        m_Archive.DetachStream(false);
        m_Archive.SetStream(m_Own);
        if (m_Pooled)
            ReturnPooledBuffer(&m_Pooled);
    }
    CStreamSwap(const CStreamSwap&) = delete;
    CStreamSwap& operator=(const CStreamSwap&) = delete;

    void Use(CClassicMemoryBuffer* stream, bool pooled)
    {
        m_Own = m_Archive.DetachStream(false);
        m_Archive.SetStream(stream);
        m_Active = true;
        if (pooled)
            m_Pooled = stream;
    }

private:
    CSystemArchiveKvn& m_Archive;
    CClassicBuffer* m_Own = nullptr;
    CClassicMemoryBuffer* m_Pooled = nullptr;
    bool m_Active = false;
};

CSystemArchiveKvn::CSystemArchiveKvn() = default;

CSystemArchiveKvn::~CSystemArchiveKvn()
{
    ReleaseHeld();
    ReturnPooledBuffer(&m_Body);
    for (u32 i = 0; i < m_UnresolvedFids.m_Count; ++i)
        reinterpret_cast<CMwNod*>(m_UnresolvedFids[i])->Release();
}

bool CSystemArchiveKvn::GetFileName(CClassicStringInt& out) const
{
    (void)out;
    return m_Fid && m_BaseFolder && false;
}

void CSystemArchiveKvn::SetSaveFlags(u32 flags)
{
    m_SaveFlags = flags;
    m_IsText = (flags & kKvnSaveText) != 0;
    m_IsBodyCompressed = (flags & kKvnSaveCompressed) != 0;
    m_Embed = (flags & kKvnSaveEmbed) != 0;
    m_ModeFlag = (flags & kKvnSaveModeFlag) != 0;
}

/*
================
Reading primitives
================
*/

void CSystemArchiveKvn::Fail(const char* reason)
{
    MwFailLoad(*this, reason);
}

// MwFailLoad has logged its own failures; a stream that ended early has not.
void CSystemArchiveKvn::LogFailure(const CClassicBufferException& e)
{
    if (e.m_Code == kMwLoadFailed)
        return;
    try
    {
        Fail("the data ends early");
    }
    catch (const CClassicBufferException&)
    {
    }
}

u32 CSystemArchiveKvn::Remaining() const
{
    const CClassicBuffer& stream = *GetStream();
    const u32 position = stream.GetPosition(), size = stream.GetSize();
    return position < size ? size - position : 0;
}

// A count of items that take at least binaryBytesEach bytes each in binary form (a text value is
// a line of at least two bytes, where binary takes four) must fit in what is left.
void CSystemArchiveKvn::CheckCount(u32 count, u32 binaryBytesEach, const char* what)
{
    const u64 each = m_IsText ? binaryBytesEach / 2 : binaryBytesEach;
    if (u64(count) * each > u64(Remaining()) + 2)
        Fail(what);
}

u32 CSystemArchiveKvn::ReadEncU32(bool hex)
{
    u32 value = 0; // what a text line without a number leaves
    ReadU32s(&value, 1, hex);
    return value;
}

void CSystemArchiveKvn::WriteEncU32(u32 value, bool hex)
{
    WriteU32s(&value, 1, hex);
}

/*
================
Header
================
*/

bool CSystemArchiveKvn::ReadHeader()
{
    try
    {
        u8 magic[3] = {};
        if (Remaining() >= 3)
            ReadRaw(magic, 3);
        if (std::memcmp(magic, kMagic, 3) != 0)
        {
            CClassicStringInt path;
            CClassicString narrow("<fid not fidfile>");
            if (GetFileName(path))
                path.ToNarrow(narrow);
            ClassicLogLine.Truncate(0);
            ClassicLogLine << "Wrong .Kvn format : " << narrow << "\r\n";
            CClassicLog::Get().Flush();
            return false;
        }
        u8 version[2];
        ReadRaw(version, 2);
        const u16 v = u16(version[0] | version[1] << 8);
        if (v < kKvnOldestVersion || v > kKvnVersion)
            return false; // older and newer files fail without a word
        m_Version = v;
    }
    catch (const CClassicBufferException& e)
    {
        LogFailure(e);
        return false;
    }
    return ReadHeaderFields();
}

bool CSystemArchiveKvn::ReadHeaderFields()
{
    try
    {
        u8 letters[3];
        ReadRaw(letters, 3);
        m_IsText = letters[0] == 'T'; // from here on every field follows the file's encoding
        m_Letter6 = letters[1];
        m_IsBodyCompressed = letters[2] == 'C';
        m_ModeFlag = 0;
        if (m_Version >= 4)
        {
            u8 selector;
            ReadRaw(&selector, 1);
            m_ModeFlag = selector == 'R';
        }
        m_MainClassId = ReadEncU32(true);

        m_HeaderBlock.Clear();
        m_HasHeaderBlock = false;
        if (m_Version >= 6)
        {
            const u32 size = ReadEncU32();
            if (size > Remaining())
                Fail("the header chunk block is larger than the file");
            if (size)
            {
                ReadRaw(m_HeaderBlock.PrepareWrite(size), size);
                m_HeaderBlock.CommitWrite(size);
                // Kept only when its count and sizes add up to its size; otherwise dropped.
                const u8* block = m_HeaderBlock.GetData();
                if (size >= 4)
                {
                    const u32 count = ClassicLoadU32(block);
                    u64 total = 4 + 8 * u64(count);
                    for (u32 i = 0; i < count && total <= size; ++i)
                        total += ClassicLoadU32(block + 8 + 8 * i);
                    m_HasHeaderBlock = total == size;
                }
                if (!m_HasHeaderBlock)
                    m_HeaderBlock.Clear();
            }
        }

        m_NodCount = ReadEncU32();
        if (m_NodCount > kKvnMaxNods)
            Fail("the nod count is beyond the limit");
    }
    catch (const CClassicBufferException& e)
    {
        LogFailure(e);
        return false;
    }
    return true;
}

void CSystemArchiveKvn::CollectHeaderBlock()
{
    m_HeaderBlock.Clear();
    m_HasHeaderBlock = false;
    if (!m_MainNod)
        return;
    struct CPiece
    {
        u32 m_Id;
        CClassicMemoryBuffer* m_Bytes;
    };
    std::vector<CPiece> pieces;
    const u32 count = m_MainNod->GetHeaderChunkCount();
    for (u32 i = 0; i < count; ++i)
    {
        const u32 id = m_MainNod->GetHeaderChunkId(i);
        CClassicMemoryBuffer* bytes = TakePooledBuffer();
        CClassicArchive scratch; // binary, whatever this archive's encoding
        scratch.m_IsWriting = 1;
        scratch.SetStream(bytes);
        m_MainNod->ArchiveHeaderChunk(scratch, id);
        scratch.DetachStream(true);
        if (bytes->GetSize())
            pieces.push_back({id, bytes});
        else
            ReturnPooledBuffer(&bytes);
    }
    if (pieces.empty())
        return;
    const u32 c = u32(pieces.size());
    m_HeaderBlock.Write(&c, 4);
    for (const CPiece& piece : pieces)
    {
        const u32 pair[2] = {piece.m_Id, piece.m_Bytes->GetSize()};
        m_HeaderBlock.Write(pair, 8);
    }
    for (CPiece& piece : pieces)
    {
        m_HeaderBlock.Write(piece.m_Bytes->GetData(), piece.m_Bytes->GetSize());
        ReturnPooledBuffer(&piece.m_Bytes);
    }
    m_HasHeaderBlock = true;
}

bool CSystemArchiveKvn::WriteHeader()
{
    if (m_Nods.m_Count > kKvnMaxNods)
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "Kvn not saved: more than " << kKvnMaxNods << " objects\r\n";
        CClassicLog::Get().Flush();
        return false;
    }
    WriteRaw(kMagic, 3);
    const u8 header[6] = {u8(kKvnVersion & 0xFF), u8(kKvnVersion >> 8), u8(m_IsText ? 'T' : 'B'),
                          u8(m_Letter6 == 'C' ? 'C' : 'U'), u8(m_IsBodyCompressed ? 'C' : 'U'),
                          u8(m_ModeFlag ? 'R' : 'E')};
    WriteRaw(header, 6);
    WriteEncU32(m_MainClassId, true);
    if (!m_HeaderChunksPrepared)
        CollectHeaderBlock();
    const u32 blockSize = m_HasHeaderBlock ? m_HeaderBlock.GetSize() : 0;
    WriteEncU32(blockSize);
    if (blockSize)
        WriteRaw(m_HeaderBlock.GetData(), blockSize);
    WriteEncU32(m_Nods.m_Count);
    return true;
}

/*
================
Reference table
================
*/

void CSystemArchiveKvn::ReadFolderRecords()
{
    // Read without recursion: a stack of {folder number, sub-folders still to read}.
    struct CLevel
    {
        u32 m_Number;
        u32 m_Left;
    };
    std::vector<CLevel> levels;
    const u32 top = ReadEncU32();
    CheckCount(top, 8, "more folder records than the file holds");
    levels.push_back({0, top});
    while (!levels.empty())
    {
        if (levels.back().m_Left == 0)
        {
            levels.pop_back();
            continue;
        }
        --levels.back().m_Left;
        CFolderRecord record;
        record.m_Parent = levels.back().m_Number;
        ReadStringsInt(&record.m_Name);
        if (!IsSafeComponent(record.m_Name))
            Fail("a folder record has no usable name");
        const u32 subCount = ReadEncU32();
        CheckCount(subCount, 8, "more folder records than the file holds");
        m_FolderRecords.Add(record);
        if (subCount)
        {
            if (levels.size() >= kKvnMaxFolderDepth)
                Fail("folder records nest too deep");
            levels.push_back({m_FolderRecords.m_Count, subCount});
        }
    }
}

void CSystemArchiveKvn::ReadRefRecord(CRefRecord& record)
{
    record.m_Kind = ReadEncU32();
    if (!IsKnownKind(record.m_Kind))
        Fail("a reference of unknown kind");
    record.m_WellKnownIndex = 0;
    if (record.m_Kind & 4)
    {
        record.m_WellKnownIndex = ReadEncU32();
        if (record.m_WellKnownIndex >= kKvnWellKnownCount)
            Fail("a reference to an unknown well-known resource");
    }
    else if (record.m_Kind != 8)
    {
        ReadStringsInt(&record.m_FileName);
        if (!IsSafeComponent(record.m_FileName))
            Fail("a reference has no usable file name");
    }
    record.m_NodIndex = ReadEncU32();
    if (record.m_NodIndex == 0 || record.m_NodIndex >= m_NodCount)
        Fail("a reference fills no entry of the nod table");
    record.m_FidOnly = 0;
    if (m_Version >= 5)
    {
        s32 fidOnly = 0;
        ReadBools(&fidOnly);
        record.m_FidOnly = fidOnly != 0;
    }
    record.m_FolderIndex = 0;
    if (!(record.m_Kind & 4))
    {
        record.m_FolderIndex = ReadEncU32();
        if (record.m_FolderIndex > m_FolderRecords.m_Count)
            Fail("a reference names a folder beyond the folder records");
    }
}

bool CSystemArchiveKvn::ReadRefs()
{
    try
    {
        m_RefRecords.Free();
        m_FolderRecords.Free();
        m_LevelsUp = 0;
        const u32 n = ReadEncU32();
        if (n == 0)
            return true;
        CheckCount(n, 12, "more references than the file holds");
        m_LevelsUp = ReadEncU32();
        ReadFolderRecords();
        for (u32 i = 0; i < n; ++i)
        {
            CRefRecord record;
            ReadRefRecord(record);
            m_RefRecords.Add(record);
        }
        Fail("references to other files need the file-id tree");
    }
    catch (const CClassicBufferException& e)
    {
        LogFailure(e);
        return false;
    }
    return true;
}

bool CSystemArchiveKvn::CheckRefs()
{
    return true;
}

bool CSystemArchiveKvn::WriteRefs()
{
    WriteEncU32(m_Refs.m_Count);
    return m_Refs.m_Count == 0;
}

/*
================
Body
================
*/

bool CSystemArchiveKvn::WriteBodyToMemory(CMwNod* main)
{
    m_IsWriting = 1;
    m_MainNod = main;
    m_MainClassId = main->GetClassId();
    ReleaseHeld();
    m_Nods.Free();
    m_NodIndex.clear();
    m_Refs.Free();
    m_Nods.Add(CNodEntry{main, 0, 0});
    m_NodIndex[main] = 0;
    m_WriteFailed = false;

    ReturnPooledBuffer(&m_Body);
    CClassicMemoryBuffer* body = TakePooledBuffer();
    body->Reserve(kBodyReserve);
    {
        CStreamSwap swap(*this);
        swap.Use(body, false);
        main->Archive(*this);
    }
    m_Body = body;
    m_BodySize = body->GetSize();
    return !m_WriteFailed;
}

bool CSystemArchiveKvn::FlushBody()
{
    if (!m_Body)
        return false;
    if (m_IsBodyCompressed)
        return CClassicBuffer::WriteCompressedBlock(*GetStream(), *m_Body);
    return GetStream()->Write(m_Body->GetData(), m_BodySize) == m_BodySize;
}

// Every entry a reference takes needs a record, and every other one at least 4 bytes of the
// body (its index; the main object's chunk loop its end marker), so a legitimate table is never
// larger than that: checked before it is made.
void CSystemArchiveKvn::AllocateNodTable()
{
    if (m_NodCount == 0)
        Fail("the nod table has no entry for the main object");
    if (u64(m_NodCount) > 1 + u64(m_RefRecords.m_Count) + Remaining() / 4)
        Fail("the nod count is larger than the body can hold");
    ReleaseHeld();
    m_Nods.Free();
    m_Nods.Reserve(m_NodCount);
    for (u32 i = 0; i < m_NodCount; ++i)
        m_Nods.Add(CNodEntry{nullptr, 0, 0});
}

bool CSystemArchiveKvn::ReadBody()
{
    m_IsWriting = 0;
    try
    {
        CStreamSwap swap(*this);
        const u32 remaining = Remaining();
        if ((m_LoadMode & kKvnLoadModeMask) == kKvnLoadRawBody)
        {
            ReturnPooledBuffer(&m_Body);
            m_Body = TakePooledBuffer();
            ReadRaw(m_Body->PrepareWrite(remaining), remaining);
            m_Body->CommitWrite(remaining);
            m_Body->Rewind();
            m_BodySize = remaining;
            return true;
        }
        if (!m_MainNod)
            Fail("no main object to read the body into");
        if (m_IsBodyCompressed)
        {
            CMwCmdBufferCore::BeginBlockingWork(1);
            CClassicMemoryBuffer* expanded = CClassicBuffer::ReadCompressedBlock(*GetStream());
            CMwCmdBufferCore::EndBlockingWork();
            if (!expanded)
                Fail("the compressed body cannot be expanded");
            swap.Use(expanded, true);
        }
        AllocateNodTable();
        for (u32 i = 0; i < m_Refs.m_Count; ++i)
        {
            const CRefEntry& ref = m_Refs[i];
            CNodEntry& entry = m_Nods[ref.m_NodIndex];
            if (entry.m_Nod)
                Fail("two references fill one entry of the nod table");
            entry.m_Nod = ref.m_FidOnly || !ref.m_Nod ? reinterpret_cast<CMwNod*>(ref.m_Fid) : ref.m_Nod;
            entry.m_Nod->AddRef();
            entry.m_Held = 1;
        }
        m_Nods[0].m_Nod = m_MainNod; // the caller's: not held
        m_Depth = 0;
        if (CMwNod* replacement = m_MainNod->Archive(*this); replacement && replacement != m_MainNod)
        {
            replacement->AddRef(); // the main object stays what the caller made: drop the other
            replacement->Release();
        }
    }
    catch (const CClassicBufferException& e)
    {
        ReleaseHeld();
        LogFailure(e);
        return false;
    }
    ReleaseHeld();
    return true;
}

/*
================
Object pointers
================
*/

u32 CSystemArchiveKvn::AddNod(CMwNod* nod)
{
    const u32 index = m_Nods.m_Count;
    nod->AddRef();
    m_Nods.Add(CNodEntry{nod, 0, 1});
    m_NodIndex[nod] = index;
    return index;
}

// A chunk loop that answered another object hands it this entry; the one it replaces is let go.
void CSystemArchiveKvn::Replace(u32 index, CMwNod* replacement)
{
    CNodEntry& entry = m_Nods[index];
    if (!replacement || replacement == entry.m_Nod)
        return;
    replacement->AddRef();
    CMwNod* old = entry.m_Nod;
    entry.m_Nod = replacement;
    if (m_IsWriting)
    {
        m_NodIndex.erase(old);
        m_NodIndex[replacement] = index;
    }
    const u32 held = entry.m_Held;
    entry.m_Held = 1;
    if (held)
        old->Release();
}

void CSystemArchiveKvn::ReleaseHeld()
{
    for (u32 i = 0; i < m_Nods.m_Count; ++i)
    {
        CNodEntry& entry = m_Nods[i];
        if (!entry.m_Held)
            continue;
        entry.m_Held = 0;
        CMwNod* nod = entry.m_Nod;
        entry.m_Nod = nullptr;
        nod->Release();
    }
}

void CSystemArchiveKvn::ArchiveNodPtr(CMwNod** nod)
{
    if (m_IsWriting)
        ArchiveNodPtrWrite(nod);
    else
        ArchiveNodPtrRead(nod);
}

void CSystemArchiveKvn::ArchiveNodPtrWrite(CMwNod** nod)
{
    CMwNod* p = *nod;
    if (!p)
    {
        WriteEncU32(kNullIndex);
        return;
    }
    if (auto found = m_NodIndex.find(p); found != m_NodIndex.end())
    {
        WriteEncU32(found->second); // met before: the index alone
        return;
    }
    const u32 index = AddNod(p);
    WriteEncU32(index);
    if (m_Depth >= kKvnMaxDepth)
    {
        if (!m_WriteFailed)
        {
            ClassicLogLine.Truncate(0);
            ClassicLogLine << "Kvn not saved: objects nest more than " << kKvnMaxDepth << " deep\r\n";
            CClassicLog::Get().Flush();
        }
        m_WriteFailed = true;
        return;
    }
    m_Nods[index].m_Position = GetStream()->GetPosition();
    u32 classId = p->GetClassId();
    WriteEncU32(classId, true);
    CDepth depth(*this);
    Replace(index, p->Archive(*this));
    *nod = m_Nods[index].m_Nod;
}

void CSystemArchiveKvn::ArchiveNodPtrRead(CMwNod** nod)
{
    *nod = nullptr;
    const u32 index = ReadEncU32();
    if (index == kNullIndex)
        return;
    if (index >= m_Nods.m_Count)
        Fail("an object pointer lies past the nod table");
    if (CMwNod* known = m_Nods[index].m_Nod)
    {
        *nod = known;
        return;
    }
    const u32 classId = ReadEncU32(true);
    if (m_Depth >= kKvnMaxDepth)
        Fail("objects nest too deep");
    CMwNod* created = CreateNodByClassId(classId);
    if (!created)
    {
        CClassicString reason;
        reason.Format("no class 0x%08x to create", classId);
        Fail(reason.Text());
    }
    created->AddRef();
    m_Nods[index] = CNodEntry{created, 0, 1};
    CDepth depth(*this);
    Replace(index, created->Archive(*this));
    *nod = m_Nods[index].m_Nod;
}

void CSystemArchiveKvn::ArchiveFidPtr(CSystemFid** fid)
{
    (void)fid;
}
