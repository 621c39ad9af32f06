#include "objectmodel/MwChunk.h"

#include "utilities/ClassicLog.h"

namespace
{

constexpr u32 kFrameMarker = 0x534B4950; // "PIKS"
constexpr u32 kSkipPiece = 4096;

// One word of the chunk loop (hex for ids, decimal for marker and size in text form). A stream
// that ends before the word, or gives fewer bytes than it needs, fails the load: a file stream
// reads short instead of throwing, which would leave the previous id to be taken again.
u32 ReadWord(CClassicArchive& archive, bool hex, u32 unread)
{
    CClassicBuffer& stream = *archive.GetStream();
    const u32 before = stream.GetPosition();
    const u32 need = archive.m_IsText ? 1 : 4;
    if (stream.IsSeekable() && (before > stream.GetSize() || stream.GetSize() - before < need))
        MwFailLoad(archive, "the stream ends inside the chunks");
    u32 value = unread; // what a text line without a number leaves
    archive.ReadU32s(&value, 1, hex);
    const u32 read = stream.GetPosition() - before;
    if (archive.m_IsText ? read == 0 : read != 4)
        MwFailLoad(archive, "the stream ends inside the chunks");
    return value;
}

// Skips a foreign framed chunk without allocating its size.
void SkipBytes(CClassicArchive& archive, u32 size)
{
    CClassicBuffer& stream = *archive.GetStream();
    const u32 position = stream.GetPosition();
    if (stream.IsSeekable())
    {
        if (position > stream.GetSize() || size > stream.GetSize() - position)
            MwFailLoad(archive, "a skipped chunk is larger than the stream");
        stream.SetPosition(position + size);
        return;
    }
    u8 scratch[kSkipPiece];
    for (u32 left = size; left;)
    {
        const u32 piece = left < kSkipPiece ? left : kSkipPiece;
        const u32 start = stream.GetPosition();
        archive.ReadRaw(scratch, piece);
        if (stream.GetPosition() - start != piece)
            MwFailLoad(archive, "a skipped chunk is larger than the stream");
        left -= piece;
    }
}

// Puts the archive's own stream back when a framed chunk's body was written elsewhere, also when
// ArchiveChunk throws.
class CFramedBody
{
public:
    explicit CFramedBody(CClassicArchive& archive) : m_Archive(archive), m_Own(archive.DetachStream(false))
    {
        m_Body = TakePooledBuffer();
        archive.SetStream(m_Body);
    }
    ~CFramedBody()
    {
        if (!m_Restored)
            Restore();
        ReturnPooledBuffer(&m_Body);
    }
    CFramedBody(const CFramedBody&) = delete;
    CFramedBody& operator=(const CFramedBody&) = delete;

    // Restores the own stream and copies the body there behind its marker and size.
    void Flush()
    {
        Restore();
        u32 frame[2] = {kFrameMarker, m_Body->GetSize()};
        m_Archive.WriteU32s(frame, 2);
        if (frame[1])
            m_Archive.WriteRaw(m_Body->GetData(), frame[1]);
    }

private:
    void Restore()
    {
        m_Archive.DetachStream(false);
        m_Archive.SetStream(m_Own);
        m_Restored = true;
    }

    CClassicArchive& m_Archive;
    CClassicBuffer* m_Own;
    CClassicMemoryBuffer* m_Body;
    bool m_Restored = false;
};

// The nodes whose chunk loop reads, outermost first.
struct CReadsUnderWay
{
    CFastBuffer<const CMwNod*> m_Nods;
    u32 m_Session = 0;
};

CReadsUnderWay& ReadsUnderWay()
{
    thread_local CReadsUnderWay s_Reads;
    return s_Reads;
}

class CReadUnderWay
{
public:
    explicit CReadUnderWay(const CMwNod* nod)
    {
        CReadsUnderWay& reads = ReadsUnderWay();
        if (!reads.m_Nods.m_Count)
            ++reads.m_Session;
        reads.m_Nods.Add(nod);
    }
    ~CReadUnderWay() { --ReadsUnderWay().m_Nods.m_Count; }
    CReadUnderWay(const CReadUnderWay&) = delete;
    CReadUnderWay& operator=(const CReadUnderWay&) = delete;
};

} // namespace

bool MwIsBeingRead(const CMwNod* nod)
{
    const CFastBuffer<const CMwNod*>& nods = ReadsUnderWay().m_Nods;
    for (u32 i = nods.m_Count; i-- > 0;)
        if (nods.m_Items[i] == nod)
            return true;
    return false;
}

u32 MwReadSession()
{
    return ReadsUnderWay().m_Session;
}

void MwFailLoad(CClassicArchive& archive, const char* reason)
{
    CClassicStringInt file;
    const bool named = archive.GetFileName(file);
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "Archive not loaded: " << reason;
    if (named)
    {
        CClassicString utf8;
        file.ToUtf8(utf8, false);
        ClassicLogLine << " (" << utf8 << ")";
    }
    ClassicLogLine << "\r\n";
    CClassicLog::Get().Flush();
    if (named)
        throw CClassicBufferException(kMwLoadFailed, file);
    throw CClassicBufferException(kMwLoadFailed);
}

CMwNod* MwCheckNodClass(CClassicArchive& archive, CMwNod* nod, u32 classId)
{
    if (!nod || nod->IsKindOf(classId))
        return nod;
    CClassicString text;
    text.Format("a node of class 0x%08x stands where one of class 0x%08x belongs", nod->GetClassId(), classId);
    MwFailLoad(archive, text.Text());
}

/*
================
CMwNod chunk loop
================
*/

CMwNod* CMwNod::Archive(CClassicArchive& archive)
{
    if (archive.m_IsWriting)
    {
        const u32 count = GetChunkCount();
        for (u32 i = 0; i < count; ++i)
        {
            u32 id = GetChunkId(i);
            const u32 flags = GetChunkFlags(id);
            if (!(flags & kMwChunkWritten) || (archive.m_ModeFlag && (flags & kMwChunkSkipInMode)) ||
                (!archive.m_ModeFlag && (flags & kMwChunkSkipOutOfMode)))
                continue;
            archive.WriteHexU32s(&id);
            if (flags & kMwChunkFramed)
            {
                CFramedBody framed(archive);
                ArchiveChunk(archive, id);
                framed.Flush();
            }
            else
                ArchiveChunk(archive, id);
        }
        u32 end = kMwChunkUnknown;
        archive.WriteHexU32s(&end);
        return nullptr;
    }

    const CReadUnderWay underWay(this);
    for (;;)
    {
        const u32 id = ReadWord(archive, true, kMwChunkUnknown);
        if (id == kMwChunkUnknown)
            break;
        const u32 flags = GetChunkFlags(id);
        if (flags != kMwChunkUnknown)
        {
            if (flags & kMwChunkFramed)
            {
                ReadWord(archive, false, 0); // marker and size: read past, not compared
                ReadWord(archive, false, 0);
            }
            ArchiveChunk(archive, id);
            continue;
        }
        if (ReadWord(archive, false, 0) != kFrameMarker)
            break;                        // a foreign chunk without frame: the rest is unreadable
        SkipBytes(archive, ReadWord(archive, false, 0));
    }
    OnArchiveLoaded();
    return nullptr;
}

void CMwNod::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwNod)
        return;
    CClassicString devName("No DevName"); // read and dropped
    archive.ArchiveStrings(&devName);
}

void CMwNod::ArchiveHeaderChunk(CClassicArchive&, u32)
{
}
