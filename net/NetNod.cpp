/*
 * Turns forms into network messages and received messages back into forms, in either encoding a
 * CNetProtocolDesc can name. Writing archives the form into one shared scratch buffer and then
 * frames the result in the caller's buffer. Reading checks the header, the signature where there
 * is one and the announced sizes, creates the class the message names from a sorted table, and
 * lets that form's own Archive fill it. Both directions share one process-wide key and one tag
 * function, so a key has to be set before signed forms can be sent or accepted.
 */
#include "net/NetNod.h"

#include "net/NetForms.h"
#include "objectmodel/MwEngine.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicCompress.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace
{

// A compressed body may announce at most this many raw bytes, and no more than LZO1X can make of
// its packed bytes (a run of 255 bytes per byte, at best).
constexpr u32 kMaxRawBody = 64u << 20;
// Ten packed bytes may announce at most 2560 raw ones. The type is u64 because the product would
// wrap in 32 bits from 16 MiB of packed data on.
constexpr u64 kLzoBestRatio = 256;

// m_Set, not the content of the bytes, tells whether a key is present.
struct CSignatureKey
{
    u8 m_Bytes[kNetSignatureKeySize] = {};
    bool m_Set = false;
};

CSignatureKey& Key()
{
    static CSignatureKey s_Key;
    return s_Key;
}

// The process-wide scratch buffer of message bodies.
CClassicMemoryBuffer& Scratch()
{
    static CClassicMemoryBuffer s_Scratch;
    return s_Scratch;
}

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters: 78 56
// 34 12 gives 0x12345678. The casts come before the shifts because a promoted u8 is a signed int,
// which << 24 could overflow.
u32 LoadU32(const u8* at)
{
    return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24;
}

void StoreU32(u8* at, u32 value)
{
    at[0] = u8(value);
    at[1] = u8(value >> 8);
    at[2] = u8(value >> 16);
    at[3] = u8(value >> 24);
}

void LogForm(const char* what)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "[Net] " << what << "\r\n";
    CClassicLog::Get().Flush();
}

// The creatable forms, sorted by id.
const CMwCreatable s_Creators[] = {
    {kNetClassId_CNetServerInfo, &MwNew<CNetServerInfo>},
    {kNetClassId_CNetClientInfo, &MwNew<CNetClientInfo>},
    {kNetClassId_CNetFormQuerrySessions, &MwNew<CNetFormQuerrySessions>},
    {kNetClassId_CNetFormEnumSessions, &MwNew<CNetFormEnumSessions>},
    {kNetClassId_CNetFormPing, &MwNew<CNetFormPing>},
    {kNetClassId_CNetFormNodsContainer, &MwNew<CNetFormNodsContainer>},
    {kNetClassId_CNetFormModelerPlugin, &MwNew<CNetFormModelerPlugin>},
    {kNetClassId_CNetFormConnectionAdmin, &MwNew<CNetFormConnectionAdmin>},
    {kNetClassId_CNetFileTransferForm, &MwNew<CNetFileTransferForm>},
};

// Reads the body into a new form of classId; null when the class is not a form or the body fails.
CNetNod* ReadNewForm(u32 classId, CClassicMemoryBuffer& body)
{
    // The static_cast below is unchecked, so each class in s_Creators has to derive from CNetNod.
    CMwNod* made = NetCreateForm(classId);
    if (!made)
    {
        LogForm("a message names no form class");
        return nullptr;
    }
    CNetNod* form = static_cast<CNetNod*>(made);
    // A new form arrives with no reference. Taking one before the body is read lets the failure
    // path drop a half-filled form with a plain Release, and on success the same reference passes
    // to the caller.
    form->AddRef();
    if (!form->ReadBody(body))
    {
        form->Release();
        return nullptr;
    }
    return form;
}

bool SameTag(u32 a, u32 b)
{
    volatile u32 difference = a ^ b; // compared whole, whatever the first differing bit
    return difference == 0;
}

// Walks the message with at, the offset of the next unread byte. Each step compares size - at with
// what it needs before reading; at never passes size, so the subtraction cannot wrap. With
// sequence and signature present the body starts at 2 + 2 + 4 = 8.
CNetNod* ReadCoded(const u8* message, u32 size, const CNetProtocolDesc& desc, u32* r_sequence)
{
    if (size < 2 || !(message[0] & kNetFlagAlways))
    {
        LogForm("a message without its header");
        return nullptr;
    }
    const u8 flags = message[0];
    const CNetFormRow* row = desc.FindCode(message[1]);
    if (!row)
    {
        LogForm("a message with an unknown form code");
        return nullptr;
    }
    u32 at = 2;
    // Either flag means the same two bytes; with both set there is still one number. Without them
    // r_sequence keeps the caller's value.
    if (flags & (kNetFlagSequenceA | kNetFlagSequenceB))
    {
        if (size - at < 2)
        {
            LogForm("a message ends in its header");
            return nullptr;
        }
        if (r_sequence)
            *r_sequence = u32(message[at]) | u32(message[at + 1]) << 8;
        at += 2;
    }
    const bool isSigned = flags & kNetFlagSigned;
    // The table decides whether a signature is required, not the sender's flag. A message that
    // carries one although its row does not ask for it is still checked below.
    if (row->m_Signed && !isSigned)
    {
        LogForm("an unsigned message of a signed form");
        return nullptr;
    }
    if (isSigned)
    {
        u32 tag = 0;
        // The order of the tests matters: the four bytes must exist before they are hashed around
        // and loaded. While no key is set NetComputeSignature returns false, so signed messages
        // are refused.
        if (size - at < 4 || !NetComputeSignature(message, size, at, tag) || !SameTag(tag, LoadU32(message + at)))
        {
            LogForm("a message with a wrong signature");
            return nullptr;
        }
        at += 4;
    }
    CClassicMemoryBuffer body;
    if (flags & kNetFlagCompressed)
    {
        if (size - at < 4)
        {
            LogForm("a message ends in its header");
            return nullptr;
        }
        const u32 raw = LoadU32(message + at);
        at += 4;
        const u32 packed = size - at;
        // Checked before PrepareWrite, so a short message cannot cause a large allocation: 100
        // packed bytes announcing 30000 raw ones fail, since 100 * 256 is 25600.
        if (raw > kMaxRawBody || raw > u64(packed) * kLzoBestRatio)
        {
            LogForm("a compressed body announces more than it can hold");
            return nullptr;
        }
        size_t produced = 0;
        u8* to = body.PrepareWrite(raw);
        // Unpacking to fewer bytes than announced is also an error; otherwise the commit below
        // would include bytes that were never produced.
        if (!ClassicLzoDecompress(message + at, packed, to, raw, produced) || produced != raw)
        {
            LogForm("a compressed body does not unpack");
            return nullptr;
        }
        body.CommitWrite(raw);
    }
    else
        body.Write(message + at, size - at);
    // Writing left the position at the end, and the form's archive reads from the current
    // position.
    body.Rewind();
    return ReadNewForm(row->m_ClassId, body);
}

// The header word tells the two layouts apart. Uncompressed, the class id sits at offset 4 and the
// body at 8; compressed, the block starts at 4 and holds class id and body together, so the id is
// known only after unpacking.
CNetNod* ReadByClassId(const u8* message, u32 size)
{
    if (size < 8)
    {
        LogForm("a message without its header");
        return nullptr;
    }
    const u32 header = LoadU32(message);
    if (header == kNetClassIdHeader)
    {
        CClassicMemoryBuffer body;
        body.Write(message + 8, size - 8);
        body.Rewind();
        return ReadNewForm(LoadU32(message + 4), body);
    }
    if (header != kNetClassIdHeader + 1)
    {
        LogForm("a message without its header");
        return nullptr;
    }
    CClassicMemoryBuffer packed;
    packed.Write(message + 4, size - 4);
    packed.Rewind();
    CClassicMemoryBuffer* block = CClassicBuffer::ReadCompressedBlock(packed);
    if (!block)
    {
        LogForm("a compressed body does not unpack");
        return nullptr;
    }
    CNetNod* form = nullptr;
    if (block->GetSize() >= 4)
    {
        const u32 classId = LoadU32(block->GetData());
        // Steps over the class id, so that the form's Archive starts at its own first field.
        block->SetPosition(4);
        form = ReadNewForm(classId, *block);
    }
    else
        LogForm("a message without its class id");
    // The form reads straight out of the pooled block, so the block goes back only after
    // ReadNewForm has finished, whether or not that gave a form.
    ReturnPooledBuffer(&block);
    return form;
}

} // namespace

// IsReliable is pure virtual, so the base cannot be instantiated and has no factory.
MW_DEFINE_CLASS(CNetNod, kMwNoFactory, nullptr);

// Searches linearly, so rows may stand in any order. A null table finds nothing, and the end
// marker itself can never be returned as a row.
const CNetFormRow* CNetProtocolDesc::FindRow(u32 classId) const
{
    for (const CNetFormRow* row = m_FormTable; row && row->m_ClassId != kNetFormTableEnd; ++row)
        if (row->m_ClassId == classId)
            return row;
    return nullptr;
}

const CNetFormRow* CNetProtocolDesc::FindCode(u8 code) const
{
    for (const CNetFormRow* row = m_FormTable; row && row->m_ClassId != kNetFormTableEnd; ++row)
        if (row->m_Code == code)
            return row;
    return nullptr;
}

// Copies the 16 bytes, so the caller's array need not outlive the call. Clearing also overwrites
// the stored bytes.
void NetSetSignatureKey(const u8* key)
{
    CSignatureKey& stored = Key();
    stored.m_Set = key != nullptr;
    if (key)
        std::memcpy(stored.m_Bytes, key, kNetSignatureKeySize);
    else
        std::memset(stored.m_Bytes, 0, kNetSignatureKeySize);
}

bool NetHasSignatureKey()
{
    return Key().m_Set;
}

bool NetComputeSignature(const u8* message, u32 size, u32 signatureOffset, u32& r_tag)
{
    const CSignatureKey& key = Key();
    // Comparing the offset with size first keeps the subtraction from wrapping. On false r_tag is
    // left untouched.
    if (!key.m_Set || signatureOffset > size || size - signatureOffset < 4)
        return false;
    ClassicHmacMd5Request request;
    std::memcpy(request.m_Key, key.m_Bytes, kNetSignatureKeySize);
    // WriteForm zeroes the field before it signs and so is hashed in place; a received message
    // normally holds its tag there and takes the copy. Both hash the same bytes, which is why the
    // two tags can match.
    if (LoadU32(message + signatureOffset) != 0)
    {
        // Hash a copy with the field cleared: the caller's bytes stay as they are.
        CClassicMemoryBuffer copy;
        copy.Write(message, size);
        std::memset(copy.GetData() + signatureOffset, 0, 4);
        request.m_Data = copy.GetData();
        request.m_Length = size;
        HmacMd5(request);
    }
    else
    {
        request.m_Data = message;
        request.m_Length = size;
        HmacMd5(request);
    }
    // The u32 sum wraps by design, for example 0xFFFFFFFF + 2 gives 1, and both ends have to fold
    // the same way.
    r_tag = LoadU32(request.m_Digest) + LoadU32(request.m_Digest + 4) + LoadU32(request.m_Digest + 8) +
            LoadU32(key.m_Bytes);
    std::memset(request.m_Key, 0, sizeof request.m_Key);
    return true;
}

const CMwCreatable* NetFormCreatables(u32& r_count)
{
    r_count = u32(std::size(s_Creators));
    return s_Creators;
}

CMwNod* NetCreateForm(u32 classId)
{
    const CMwCreatable* end = std::end(s_Creators);
    // The binary search needs s_Creators in ascending id order; a row added out of order could
    // make existing classes impossible to find. Since lower_bound gives the first id not below
    // classId, the id itself is compared afterwards.
    const CMwCreatable* found = std::lower_bound(std::begin(s_Creators), end, classId,
                                                 [](const CMwCreatable& c, u32 id) { return c.m_ClassId < id; });
    if (found == end || found->m_ClassId != classId)
        return nullptr;
    try
    {
        return found->m_Create();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void NetCheckCount(CClassicArchive& archive, u32 count, u32 minBytes)
{
    const CClassicBuffer& stream = *archive.GetStream();
    const u32 position = stream.GetPosition();
    const u32 left = position < stream.GetSize() ? stream.GetSize() - position : 0;
    // Multiplied in 64 bits: a count of 0x40000000 with 8 bytes each is 0x200000000, which 32 bits
    // would turn into 0 and let through. A count of zero passes even at the end of the stream.
    if (u64(count) * minBytes > left)
        throw CClassicBufferException(0);
}

// Does not catch what Archive throws; WriteForm handles it.
void CNetNod::WriteBody(CClassicMemoryBuffer& buffer)
{
    CNetBufferArchive archive(buffer, true);
    Archive(archive.Get());
}

// Turns the exceptions of Archive and NetCheckCount into false. The form may be partly filled by
// then, so the caller should discard it, as ReadNewForm does.
bool CNetNod::ReadBody(CClassicMemoryBuffer& buffer)
{
    try
    {
        CNetBufferArchive archive(buffer, false);
        Archive(archive.Get());
    }
    catch (const CClassicBufferException&)
    {
        LogForm("a message body is short or announces too much");
        return false;
    }
    catch (const std::bad_alloc&)
    {
        LogForm("a message body does not fit in memory");
        return false;
    }
    return true;
}

bool CNetNod::WriteForm(CClassicMemoryBuffer& out, const CNetProtocolDesc& desc, u32& sequence)
{
    const u32 start = out.GetPosition();
    const bool compressed = IsCompressed();
    CClassicMemoryBuffer& scratch = Scratch();
    scratch.Clear();
    // Empties the scratch buffer on each way out, early returns and exceptions included. Because
    // the buffer is shared, an Archive override must not call WriteForm itself.
    struct CClearScratch
    {
        CClassicMemoryBuffer& m_Buffer;
        ~CClearScratch() { m_Buffer.Clear(); }
    } clearScratch{scratch};
    try
    {
        if (desc.m_Encoding == kNetEncodingCoded)
        {
            const CNetFormRow* row = desc.FindRow(GetClassId());
            if (!row)
                return false;
            if (row->m_Signed && !NetHasSignatureKey())
            {
                LogForm("no network-message key is set: a signed form is not sent");
                return false;
            }
            WriteBody(scratch);
            const u32 raw = scratch.GetSize();
            const bool sequenced = row->m_SequencedA || row->m_SequencedB;
            // Eight bytes hold the longest header: flags, code, two of sequence and four of
            // signature. A signed, compressed row with m_SequencedA set gets the flags 0x80 + 0x02
            // + 0x01 + 0x04 = 0x87.
            u8 header[8];
            header[0] = u8(kNetFlagAlways | (compressed ? kNetFlagCompressed : 0) | (row->m_Signed ? kNetFlagSigned : 0) |
                           (row->m_SequencedA ? kNetFlagSequenceA : 0) | (row->m_SequencedB ? kNetFlagSequenceB : 0));
            header[1] = row->m_Code;
            u32 headerSize = 2;
            if (sequenced)
            {
                header[2] = u8(sequence);
                header[3] = u8(sequence >> 8);
                headerSize = 4;
            }
            const u32 signatureAt = headerSize;
            if (row->m_Signed)
            {
                StoreU32(header + headerSize, 0);
                headerSize += 4;
            }
            u32 total;
            u8* at;
            if (compressed)
            {
                // Room for header, raw length and the largest compressed result, since the
                // compressor writes directly into out. For 100 raw bytes at least 1100 are set
                // aside for the stream. The sum is u64 so that the 32-bit limit can be tested
                // before narrowing.
                const u64 room = u64(headerSize) + 4 + std::max<u64>(ClassicLzoWorstCase(raw), u64(raw) + 1000);
                if (u64(start) + room > 0xFFFFFFFFull)
                    return false;
                at = out.PrepareWrite(u32(room));
                size_t packed = 0;
                if (!ClassicLzoCompress(scratch.GetData(), raw, at + headerSize + 4, packed))
                    return false;
                StoreU32(at + headerSize, raw);
                total = headerSize + 4 + u32(packed);
            }
            else
            {
                if (u64(start) + headerSize + raw > 0xFFFFFFFFull)
                    return false;
                at = out.PrepareWrite(headerSize + raw);
                if (raw)
                    std::memcpy(at + headerSize, scratch.GetData(), raw);
                total = headerSize + raw;
            }
            std::memcpy(at, header, headerSize);
            if (row->m_Signed)
            {
                u32 tag = 0;
                // The result needs no test: the key was checked before the body was written, and
                // total includes the four signature bytes. It has to run after header and body are
                // in place, since the tag covers both.
                NetComputeSignature(at, total, signatureAt, tag);
                StoreU32(at + signatureAt, tag);
            }
            // Only now does the message become part of out. The earlier failures return before
            // this, leaving the counter alone too; after 65535 it goes on with 0.
            out.CommitWrite(total);
            if (sequenced)
                sequence = (sequence + 1) & 0xFFFF;
            return true;
        }
        if (desc.m_Encoding == kNetEncodingClassId)
        {
            u32 header = kNetClassIdHeader + (compressed ? 1 : 0);
            u32 classId = GetClassId();
            {
                // Calls Archive directly instead of WriteBody, so that the leading words and the
                // body go through one archive. The inner scope detaches that archive before
                // scratch is read.
                CNetBufferArchive archive(scratch, true);
                if (!compressed)
                    archive.Get().WriteU32s(&header);
                archive.Get().WriteHexU32s(&classId);
                Archive(archive.Get());
            }
            if (!compressed)
            {
                out.Write(scratch.GetData(), scratch.GetSize());
                return true;
            }
            // The header word stays outside the compressed block because the reader needs it to
            // know that a block follows.
            u8 word[4];
            StoreU32(word, header);
            out.Write(word, 4);
            if (CClassicBuffer::WriteCompressedBlock(out, scratch))
                return true;
            // Takes back the position of the header word already written, so the next write starts
            // where this one did.
            out.SetPosition(start);
            return false;
        }
    }
    catch (const CClassicBufferException&)
    {
        LogForm("a form's body cannot be written");
    }
    catch (const std::bad_alloc&)
    {
        LogForm("a form's body does not fit in memory");
    }
    return false;
}

// An unknown encoding gives null without a log line.
CNetNod* NetReadForm(const u8* message, u32 size, const CNetProtocolDesc& desc, u32* r_sequence)
{
    try
    {
        if (desc.m_Encoding == kNetEncodingCoded)
            return ReadCoded(message, size, desc, r_sequence);
        if (desc.m_Encoding == kNetEncodingClassId)
            return ReadByClassId(message, size);
    }
    catch (const std::bad_alloc&)
    {
        LogForm("a message does not fit in memory");
    }
    return nullptr;
}
