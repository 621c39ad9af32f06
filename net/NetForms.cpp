/*
 * Moves the network forms and the server and client descriptions to and from a CClassicArchive.
 * One Archive method per type serves both directions, so the order of its calls is the wire layout
 * and must not change on one side alone. Forms with several layouts pass a kind or sub-command
 * first; when reading, that sets the member which the following switch tests. Counts and sizes are
 * checked against the bytes left before memory is sized by them. Nodes travel as sized memory
 * images, and a flag beside the list says whether the form holds references on them.
 */
#include "net/NetForms.h"

#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicArchive.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kFractionStep = 3.0518044e-05f; // 2 / 65535: a sent fraction is halved

// Stands in when a form has no filter and refuses whatever it is asked about. A receiver that
// expects nodes must therefore set m_Filter before reading.
bool AcceptNothing(u32, void*)
{
    return false;
}

void ArchiveString(CClassicArchive& archive, CClassicString& text)
{
    archive.ArchiveStrings(&text);
}

void ArchiveU32(CClassicArchive& archive, u32& value)
{
    archive.ArchiveU32s(&value);
}

void ArchiveU16(CClassicArchive& archive, u16& value)
{
    archive.ArchiveU16s(&value);
}

void ArchiveU8(CClassicArchive& archive, u8& value)
{
    archive.ArchiveU8s(&value);
}

// A count before its entries: the reader checks it against the bytes left.
u32 ArchiveCount(CClassicArchive& archive, size_t count, u32 minBytesEach)
{
    // When reading, the caller's count is only a starting value and the one from the wire replaces
    // it. Callers must go on with the returned number.
    u32 n = u32(count);
    archive.ArchiveU32s(&n);
    if (!archive.m_IsWriting)
        NetCheckCount(archive, n, minBytesEach);
    return n;
}

// A size before raw bytes: the reader checks it against the bytes left.
u32 ArchiveSize(CClassicArchive& archive, u32 size)
{
    archive.ArchiveU32s(&size);
    if (!archive.m_IsWriting)
        NetCheckCount(archive, size, 1);
    return size;
}

// One node as a whole Kvn memory image: u32 size, the image. Reading gives the node with one
// reference, or throws.
void ArchiveNodImage(CClassicArchive& archive, CMwNod*& nod, NetNodFilter filter, void* context)
{
    CClassicMemoryBuffer image;
    if (archive.m_IsWriting)
    {
        // A null node has no representation on the wire, so writing one throws, as does a failed
        // save.
        if (!nod || !SaveNodToBuffer(&image, nod, 0))
            throw CClassicBufferException(0);
        u32 size = image.GetSize();
        archive.WriteU32s(&size);
        archive.WriteRaw(image.GetData(), size);
        return;
    }
    const u32 size = ArchiveSize(archive, 0);
    if (size)
    {
        archive.ReadRaw(image.PrepareWrite(size), size);
        // Committed only after the read succeeded, so bytes that never arrived do not count as
        // content.
        image.CommitWrite(size);
    }
    CMwNod* read = nullptr;
    if (!LoadNodFromBuffer(&image, &read, filter ? filter : &AcceptNothing, context))
        throw CClassicBufferException(0);
    nod = read;
}

// A count and that many node images. Reading releases what owned held, then owns what it reads
// (also when a later one fails, so the destructor lets them go).
void ArchiveNodList(CClassicArchive& archive, std::vector<CMwNod*>& nods, bool& owned, NetNodFilter filter,
                    void* context)
{
    // An image takes at least the 4 bytes of its own size, so 100 nodes need 400 bytes left.
    const u32 n = ArchiveCount(archive, nods.size(), 4);
    if (archive.m_IsWriting)
    {
        for (CMwNod* nod : nods)
            ArchiveNodImage(archive, nod, filter, context);
        return;
    }
    // A list that only borrows its nodes must not release them; it is merely emptied.
    if (owned)
        for (size_t i = nods.size(); i-- > 0;)
            nods[i]->Release();
    nods.clear();
    owned = true;
    // With the room reserved, push_back cannot fail for lack of memory and lose a node that was
    // just read.
    nods.reserve(n);
    for (u32 i = 0; i < n; ++i)
    {
        CMwNod* nod = nullptr;
        ArchiveNodImage(archive, nod, filter, context);
        nods.push_back(nod);
    }
}

// Leaves the list empty and marked as borrowed, so a further call finds nothing to release.
void ReleaseNodList(std::vector<CMwNod*>& nods, bool& owned)
{
    if (owned)
        for (size_t i = nods.size(); i-- > 0;)
            nods[i]->Release();
    nods.clear();
    owned = false;
}

void ArchivePairs(CClassicArchive& archive, std::vector<CNetFormModelerPlugin::CPair>& pairs)
{
    const u32 m = ArchiveCount(archive, pairs.size(), 8);
    // Replaces earlier pairs with empty ones to read into, so the loop below works in both
    // directions.
    if (!archive.m_IsWriting)
        pairs.assign(m, CNetFormModelerPlugin::CPair());
    for (CNetFormModelerPlugin::CPair& pair : pairs)
    {
        ArchiveString(archive, pair.m_Name);
        ArchiveString(archive, pair.m_Value);
    }
}

} // namespace

MW_DEFINE_CLASS(CNetServerInfo, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetClientInfo, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFormTimed, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CNetFormQuerrySessions, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFormEnumSessions, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFormPing, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFormNodsContainer, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFormModelerPlugin, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFormConnectionAdmin, kMwFactory, nullptr);
MW_DEFINE_CLASS(CNetFileTransferForm, kMwFactory, nullptr);

// Address 2 goes before address 1; keep that order.
CMwNod* CNetServerInfo::Archive(CClassicArchive& archive)
{
    ArchiveString(archive, m_Text1);
    ArchiveString(archive, m_Text2);
    ArchiveString(archive, m_Text3);
    ArchiveString(archive, m_Text4);
    m_Address2.Archive(archive);
    m_Address1.Archive(archive);
    if (!archive.m_IsWriting)
    {
        // Addresses 3 and 4 are not sent and are cleared on reading. The notices in EndSource and
        // StopUpload connect to m_Address4, so the receiver has to fill it in first.
        m_Address3.Set(0, 0, 0, 0, 0);
        m_Address4.Set(0, 0, 0, 0, 0);
    }
    return nullptr;
}

CMwNod* CNetClientInfo::Archive(CClassicArchive& archive)
{
    ArchiveShort(archive);
    m_Address2.Archive(archive);
    return nullptr;
}

// The layout without the second address, which CNetFormConnectionAdmin uses below version 3. The
// full layout only appends to it.
void CNetClientInfo::ArchiveShort(CClassicArchive& archive)
{
    ArchiveString(archive, m_Text1);
    ArchiveString(archive, m_Text2);
    ArchiveString(archive, m_Text3);
    ArchiveString(archive, m_Text4);
    m_Address1.Archive(archive);
}

// Sends the time as a 16-bit distance from the base time: base 1000 and time 1250 give 250. The
// distance must lie within 0 to 65535, as only its low 16 bits are sent. When reading, the delta
// computed first is replaced from the archive.
CMwNod* CNetFormTimed::Archive(CClassicArchive& archive)
{
    ArchiveU32(archive, m_Counter);
    ArchiveU32(archive, m_BaseTime);
    u16 delta = u16(m_Time - m_BaseTime);
    u16 fraction = 0;
    if (archive.m_IsWriting)
    {
        // NaN would pass through clamp, and converting it to an integer is undefined, so it is
        // sent as 0.
        const float clamped = std::isnan(m_Fraction) ? 0.f : std::clamp(m_Fraction, 0.f, 1.f);
        // 1.0 becomes 65535, then 32767, and is read back as about 0.99998; 0.5 becomes 16383 and
        // comes back as about 0.49998.
        fraction = u16(u16(double(clamped) * 65535.0) >> 1);
    }
    ArchiveU16(archive, delta);
    ArchiveU16(archive, fraction);
    if (!archive.m_IsWriting)
    {
        m_Time = m_BaseTime + delta;
        m_Fraction = float(fraction) * kFractionStep;
    }
    return nullptr;
}

CMwNod* CNetFormQuerrySessions::Archive(CClassicArchive& archive)
{
    ArchiveString(archive, m_Text1);
    ArchiveString(archive, m_Text2);
    m_Address.Archive(archive);
    ArchiveU32(archive, m_Value);
    return nullptr;
}

CMwNod* CNetFormEnumSessions::Archive(CClassicArchive& archive)
{
    ArchiveU32(archive, m_Value);
    m_ServerInfo.Archive(archive);
    return nullptr;
}

// The timed part comes first, so a ping starts with the same bytes as its base.
CMwNod* CNetFormPing::Archive(CClassicArchive& archive)
{
    CNetFormTimed::Archive(archive);
    archive.ArchiveBools(&m_Flag);
    return nullptr;
}

CNetFormNodsContainer::~CNetFormNodsContainer()
{
    ReleaseNods();
}

void CNetFormNodsContainer::ReleaseNods()
{
    ReleaseNodList(m_Nods, m_IsOwner);
}

// Reading replaces the current list. The filter and its context must be set before that.
CMwNod* CNetFormNodsContainer::Archive(CClassicArchive& archive)
{
    ArchiveNodList(archive, m_Nods, m_IsOwner, m_Filter, m_FilterContext);
    return nullptr;
}

CNetFormModelerPlugin::~CNetFormModelerPlugin()
{
    ReleaseNods();
}

void CNetFormModelerPlugin::ReleaseNods()
{
    ReleaseNodList(m_Nods, m_IsOwner);
}

// Bodies are binary, so no number text is written and the locale plays no part.
CMwNod* CNetFormModelerPlugin::Archive(CClassicArchive& archive)
{
    // When reading, this sets m_Kind before the switch tests it, so one switch serves both
    // directions.
    ArchiveU32(archive, m_Kind);
    switch (m_Kind)
    {
    case 0:
    {
        if (archive.m_IsWriting)
        {
            // An empty list gives null here, and ArchiveNodImage then throws: kind 0 must have a
            // node. No count is written, and further nodes are not sent.
            CMwNod* nod = m_Nods.empty() ? nullptr : m_Nods[0];
            ArchiveNodImage(archive, nod, m_Filter, m_FilterContext);
            break;
        }
        ReleaseNods();
        // Set before the node is read; if that throws, the list is still empty and nothing is
        // released.
        m_IsOwner = true;
        CMwNod* nod = nullptr;
        ArchiveNodImage(archive, nod, m_Filter, m_FilterContext);
        m_Nods.push_back(nod);
        break;
    }
    case 1:
    {
        ArchiveNodList(archive, m_Nods, m_IsOwner, m_Filter, m_FilterContext);
        // The minimum for an entry covers its raw bytes and its id.
        const u32 r = ArchiveCount(archive, m_Records.size(), kRecordBytes + 4);
        if (!archive.m_IsWriting)
            m_Records.assign(r, CRecord());
        for (CRecord& record : m_Records)
        {
            archive.ArchiveRaw(record.m_Bytes, kRecordBytes);
            record.m_Id.Archive(archive);
        }
        ArchivePairs(archive, m_Pairs);
        break;
    }
    case 2:
        ArchiveString(archive, m_Text1);
        break;
    case 3:
        ArchiveString(archive, m_Text1);
        ArchiveString(archive, m_Text2);
        ArchiveString(archive, m_Text3);
        break;
    case 5:
        ArchiveNodList(archive, m_Nods, m_IsOwner, m_Filter, m_FilterContext);
        ArchivePairs(archive, m_Pairs);
        break;
    // Kind 4 and those above 5 consist of the kind alone.
    default:
        break;
    }
    return nullptr;
}

CMwNod* CNetFormConnectionAdmin::Archive(CClassicArchive& archive)
{
    ArchiveU32(archive, m_Version);
    ArchiveU32(archive, m_SubCommand);
    const bool knownVersion = m_Version >= 1 && m_Version <= 3;
    // The layout of an unknown version cannot be relied on, so reading stops and the other members
    // keep their values. Sub-command 1 goes on to its case, which reads no body for such a
    // version.
    if (!archive.m_IsWriting && !knownVersion && m_SubCommand != 1)
        return nullptr;
    switch (m_SubCommand)
    {
    case 0:
        // Version 1 sends the short client description, version 2 adds the text, and version 3
        // sends the full description with the text.
        if (m_Version < 3)
            m_ClientInfo.ArchiveShort(archive);
        else
            m_ClientInfo.Archive(archive);
        if (m_Version >= 2)
            ArchiveString(archive, m_Text);
        break;
    case 1:
        if (knownVersion)
        {
            archive.ArchiveBools(&m_FlagA);
            ArchiveString(archive, m_TextB);
            ArchiveU32(archive, m_ValueA);
        }
        break;
    case 2:
    case 3:
        ArchiveU32(archive, m_ValueA);
        break;
    case 4:
        archive.ArchiveBools(&m_FlagB);
        break;
    case 5:
    case 7:
        ArchiveU32(archive, m_ValueB);
        break;
    case 6:
    {
        ArchiveU32(archive, m_ValueB);
        const u32 n = ArchiveSize(archive, u32(m_Data.size()));
        if (!archive.m_IsWriting)
            m_Data.resize(n);
        // An empty vector may have no storage to point to, so nothing is transferred for a size of
        // 0.
        if (n)
            archive.ArchiveRaw(m_Data.data(), n);
        break;
    }
    case 9:
        ArchiveString(archive, m_ClientInfo.m_Text1);
        ArchiveString(archive, m_ClientInfo.m_Text2);
        break;
    case 10:
        archive.ArchiveBools(&m_FlagA);
        break;
    default: // 8, and above 10: nothing
        break;
    }
    return nullptr;
}

CNetFileTransferForm::~CNetFileTransferForm()
{
    delete m_Data;
}

// The kind selects the layout. Above 11 only the kind itself passes; up to 11 the checksum
// follows, with a version byte before it for kind 0.
CMwNod* CNetFileTransferForm::Archive(CClassicArchive& archive)
{
    ArchiveU32(archive, m_Kind);
    if (m_Kind > 11)
        return nullptr;
    if (m_Kind == 0)
        ArchiveU8(archive, m_FormVersion);
    archive.ArchiveRaw(&m_Checksum, 4); // little-endian in memory and on the wire
    switch (m_Kind)
    {
    case 0:
    {
        ArchiveU32(archive, m_Value);
        ArchiveU16(archive, m_IdDownload);
        // Packs both flags into one byte: B alone gives 2, both give 3. The unpacking below also
        // runs when writing and puts back the same truth values.
        u8 flags = u8((m_FlagA ? 1 : 0) | (m_FlagB ? 2 : 0));
        ArchiveU8(archive, flags);
        m_FlagA = flags & 1;
        m_FlagB = (flags >> 1) & 1;
        ArchiveU8(archive, m_ByteB);
        m_Address.Archive(archive);
        break;
    }
    case 1:
        ArchiveU8(archive, m_Flag);
        ArchiveU16(archive, m_IdDownload);
        // The flag just read decides whether the upload id follows. With 0 there is none, and
        // m_IdUpload keeps its earlier value.
        if (m_Flag)
        {
            ArchiveU16(archive, m_IdUpload);
            ArchiveU8(archive, m_ByteC);
        }
        break;
    case 3:
        ArchiveU8(archive, m_Flag);
        ArchiveU16(archive, m_IdUpload);
        ArchiveU16(archive, m_IdDownload);
        break;
    case 4:
        archive.ArchiveStringsInt(&m_WideText);
        ArchiveU16(archive, m_IdUpload);
        ArchiveU16(archive, m_IdDownload);
        ArchiveU8(archive, m_ByteD);
        break;
    case 5:
        ArchiveU16(archive, m_IdUpload);
        ArchiveU16(archive, m_IdDownload);
        ArchiveU8(archive, m_ByteE);
        ArchiveU8(archive, m_ByteF);
        break;
    case 6:
    {
        // The download id comes first here, unlike in kinds 3, 4 and 5.
        ArchiveU16(archive, m_IdDownload);
        ArchiveU16(archive, m_IdUpload);
        ArchiveU32(archive, m_Offset);
        if (archive.m_IsWriting)
        {
            u32 n = m_Data ? m_Data->GetSize() : 0;
            archive.WriteU32s(&n);
            for (u32 done = 0; done < n;)
            {
                // Splits only the write calls; the bytes follow each other without a gap, and the
                // reader takes them in one read.
                const u32 piece = std::min(n - done, kPieceBytes);
                archive.WriteRaw(m_Data->GetData() + done, piece);
                done += piece;
            }
            break;
        }
        const u32 n = ArchiveSize(archive, 0);
        // Filled before the old data is deleted, so a failed read leaves m_Data as it was.
        CClassicMemoryBuffer* data = new CClassicMemoryBuffer;
        if (n)
        {
            try
            {
                archive.ReadRaw(data->PrepareWrite(n), n);
            }
            catch (...)
            {
                delete data;
                throw;
            }
            data->CommitWrite(n);
            // Puts the position back at the start for whoever reads the block next.
            data->Rewind();
        }
        delete m_Data;
        m_Data = data;
        break;
    }
    case 11:
        ArchiveU16(archive, m_IdDownload);
        archive.ArchiveStringsInt(&m_WideText);
        ArchiveString(archive, m_Text);
        break;
    // The two ids are enough for the cancel forms: 9 comes from SendSourceCancel and 10 from
    // SendUploadCancel.
    default: // 2, 7, 8, 9, 10
        ArchiveU16(archive, m_IdUpload);
        ArchiveU16(archive, m_IdDownload);
        break;
    }
    return nullptr;
}
