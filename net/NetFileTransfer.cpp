// The file transfer manager: its members, bookkeeping, the finished downloads, the pack queue,
// the written blocks and the disk cache.
#include "net/NetFileTransfer.h"

#include "net/NetForms.h"
#include "net/NetHttpRateMeter.h"
#include "objectmodel/MwCmd.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "system/SystemPack.h"
#include "utilities/ClassicHash.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace
{

typedef CClassicStringIntView WView;

constexpr char16_t kTempExtension[] = u".tmp";
constexpr u32 kTempExtensionLength = 4;

// Removes the first match and closes the gap, so the others keep their order. The reference the
// list held is left to the caller: RemoveFromDownloads releases it at once, FlushPendingChecksums
// only when it is done with the pack.
template <class T> bool RemoveItem(CFastBuffer<T*>& list, const T* item)
{
    for (u32 i = 0; i < list.m_Count; ++i)
        if (list[i] == item)
        {
            for (u32 j = i + 1; j < list.m_Count; ++j)
                list[j - 1] = list[j];
            --list.m_Count;
            return true;
        }
    return false;
}

// The count drops before each Release, so code run by a destructor finds a list that no longer
// holds the dying object.
template <class T> void ReleaseAll(CFastBuffer<T*>& list)
{
    while (list.m_Count)
        list[--list.m_Count]->Release();
}

bool EndsWithNoCase(const CClassicStringInt& text, const char16_t* suffix, u32 length)
{
    if (text.Length() < length)
        return false;
    const CClassicStringInt tail(WView(text.Text() + text.Length() - length, length));
    return tail.CompareNoCase(WView(suffix, length)) == 0;
}

void LogLine(const char* text, const CClassicStringIntView& name)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "CNetFileTransfer: " << text;
    ClassicLogLine.AppendWide(name);
    ClassicLogLine << "\r\n";
    CClassicLog::Get().Flush();
}

// The CRC-32 of the whole file; false when it cannot be read.
bool FileChecksum(const CClassicStringIntView& path, u32& r_crc)
{
    CSystemFileBuffer file;
    if (!file.Open(path, false, false, false, false))
        return false;
    std::unique_ptr<u8[]> block(new u8[1 << 16]);
    u32 crc = 0;
    // The size is read once and must be reached: a read of 0 bytes before that is a failure, so a
    // file that got shorter meanwhile does not pass with the checksum of a part. The result is set
    // only on success, and an empty file succeeds with 0.
    u64 left = file.GetSize64();
    while (left)
    {
        const u32 n = file.Read(block.get(), u32(std::min<u64>(left, 1 << 16)));
        if (n == 0)
            return false;
        crc = Crc32Update(crc, block.get(), n);
        left -= n;
    }
    r_crc = crc;
    return true;
}

// A fid's path on disk.
CClassicStringInt PathOf(const CSystemFid* fid)
{
    CClassicStringInt path;
    fid->GetFullFileName(path);
    return path;
}

} // namespace

/*
================
Members
================
*/

struct CNetFileTransferMembers
{
    // The member ids run from 0x00 to 0x12 in the order of s_Table, which makes 19 entries. A new
    // member needs its declaration, its definition, a table row and the larger array size in both
    // places.
    static CMwMemberInfo s_AllowDownload, s_AllowUpload, s_AllowMServer, s_NbOfCurrentDls, s_NbOfCurrentUls,
        s_ReceiveLimit, s_SendLimit, s_SendLeft, s_SendUsed, s_ReceiveLeft, s_ReceiveUsed, s_TotalReceiving,
        s_TotalSending, s_Published, s_Uploads, s_Downloads, s_DiskCacheDir, s_DiskCacheSize, s_MaxFileSize;
    static CMwMemberInfo* const s_Table[19];
};

typedef CNetFileTransferMembers M;
typedef CNetFileTransfer T;

CMwMemberInfo M::s_AllowDownload = MwBool(MW_FIELD(T, m_AllowDownload), kNetClassId_CNetFileTransfer | 0x00,
                                          "AllowDownload", "AllowDownload", kMwAccessReadWrite);
CMwMemberInfo M::s_AllowUpload = MwBool(MW_FIELD(T, m_AllowUpload), kNetClassId_CNetFileTransfer | 0x01, "AllowUpload",
                                        "AllowUpload", kMwAccessReadWrite);
CMwMemberInfo M::s_AllowMServer = MwBool(MW_FIELD(T, m_AllowMServerAsInfoSource), kNetClassId_CNetFileTransfer | 0x02,
                                         "AllowMServerAsInfoSource", "Allow MS Info", kMwAccessReadWrite);
CMwMemberInfo M::s_NbOfCurrentDls = MwNatural(MW_FIELD(T, m_NbOfCurrentDls), kNetClassId_CNetFileTransfer | 0x03,
                                              "NbOfCurrentDls", "Nb current dls", kMwAccessRead);
CMwMemberInfo M::s_NbOfCurrentUls = MwNatural(MW_FIELD(T, m_NbOfCurrentUls), kNetClassId_CNetFileTransfer | 0x04,
                                              "NbOfCurrentUls", "Nb current uls", kMwAccessRead);
CMwMemberInfo M::s_ReceiveLimit = MwNatural(MW_FIELD(T, m_ReceiveBandwidthLimit), kNetClassId_CNetFileTransfer | 0x05,
                                            "ReceiveBandwidthLimit", "ReceiveBandwidthLimit", kMwAccessRead);
CMwMemberInfo M::s_SendLimit = MwNatural(MW_FIELD(T, m_SendBandwidthLimit), kNetClassId_CNetFileTransfer | 0x06,
                                         "SendBandwidthLimit", "SendBandwidthLimit", kMwAccessRead);
CMwMemberInfo M::s_SendLeft = MwNatural(MW_FIELD(T, m_NbSendChannelLeft), kNetClassId_CNetFileTransfer | 0x07,
                                        "NbSendChannelLeft", "NbSendChannelLeft", kMwAccessRead);
CMwMemberInfo M::s_SendUsed = MwNatural(MW_FIELD(T, m_NbSendChannelUsed), kNetClassId_CNetFileTransfer | 0x08,
                                        "NbSendChannelUsed", "NbSendChannelUsed", kMwAccessRead);
CMwMemberInfo M::s_ReceiveLeft = MwNatural(MW_FIELD(T, m_NbReceiveChannelLeft), kNetClassId_CNetFileTransfer | 0x09,
                                           "NbReceiveChannelLeft", "NbReceiveChannelLeft", kMwAccessRead);
CMwMemberInfo M::s_ReceiveUsed = MwNatural(MW_FIELD(T, m_NbReceiveChannelUsed), kNetClassId_CNetFileTransfer | 0x0a,
                                           "NbReceiveChannelUsed", "NbReceiveChannelUsed", kMwAccessRead);
// This total and the next have no field behind them; VirtualParamGet answers both from the rate
// meters.
CMwMemberInfo M::s_TotalReceiving = MwNatural(MwComputed("m_ReceiveMeter"), kNetClassId_CNetFileTransfer | 0x0b,
                                              "TotalReceivingSize", "TotalReceivingSize", kMwAccessComputed);
CMwMemberInfo M::s_TotalSending = MwNatural(MwComputed("m_SendMeter"), kNetClassId_CNetFileTransfer | 0x0c,
                                            "TotalSendingSize", "TotalSendingSize", kMwAccessComputed);
CMwMemberInfo M::s_Published = MwArray<kMwTypeClass>(MW_FIELD(T, m_PublishedPackDesc), kNetClassId_CNetFileTransfer | 0x0d,
                                                     "PublishedPackDesc", "PublishedPackDesc", kMwAccessRead, "PackDesc",
                                                     0xF & ~kMwAccessWrite);
CMwMemberInfo M::s_Uploads = MwArray<kMwTypeClass>(MW_FIELD(T, m_Uploads), kNetClassId_CNetFileTransfer | 0x0e, "Uploads",
                                                   "Uploads", kMwAccessRead, "Upload", 0xF & ~kMwAccessWrite);
CMwMemberInfo M::s_Downloads = MwArray<kMwTypeClass>(MW_FIELD(T, m_Downloads), kNetClassId_CNetFileTransfer | 0x0f,
                                                     "Downloads", "Downloads", kMwAccessRead, "Download",
                                                     0xF & ~kMwAccessWrite);
CMwMemberInfo M::s_DiskCacheDir = MwClass(MW_FIELD(T, m_DiskCacheDir), kNetClassId_CNetFileTransfer | 0x10,
                                          "DiskCacheDir", "DiskCacheDir", kMwAccessRead);
CMwMemberInfo M::s_DiskCacheSize = MwNatural(MW_FIELD(T, m_DiskCacheSize), kNetClassId_CNetFileTransfer | 0x11,
                                             "DiskCacheSize", "DiskCacheSize", kMwAccessRead);
CMwMemberInfo M::s_MaxFileSize = MwNatural(MW_FIELD(T, m_MaxFileSize), kNetClassId_CNetFileTransfer | 0x12,
                                           "MaxFileSize", "MaxFileSize", kMwAccessReadWrite);
CMwMemberInfo* const M::s_Table[19] = {
    &s_AllowDownload, &s_AllowUpload,    &s_AllowMServer,   &s_NbOfCurrentDls, &s_NbOfCurrentUls,
    &s_ReceiveLimit,  &s_SendLimit,      &s_SendLeft,       &s_SendUsed,       &s_ReceiveLeft,
    &s_ReceiveUsed,   &s_TotalReceiving, &s_TotalSending,   &s_Published,      &s_Uploads,
    &s_Downloads,     &s_DiskCacheDir,   &s_DiskCacheSize,  &s_MaxFileSize,
};

MW_DEFINE_CLASS(CNetFileTransfer, kMwFactory, M::s_Table);

/*
================
Life
================
*/

CNetFileTransfer::CNetFileTransfer()
    : m_SendMeter(new CNetRateMeter(kRateMeterSamples)), m_ReceiveMeter(new CNetRateMeter(kRateMeterSamples)),
      m_PurgeCmd(MwNewFastCall<&CNetFileTransfer::PurgeRateMeters>(this))
{
    m_Uploads.Reserve(10);
    m_Downloads.Reserve(10);
    m_OtherNods.Reserve(10);
    // Once installed, the command runs PurgeRateMeters on this object, so the destructor must
    // uninstall it before the meters are deleted. The newest manager becomes s_Current, which is
    // where OnFormSent looks for one.
    m_PurgeCmd->AddRef();
    m_PurgeCmd->SelectBuffer(kMwCmdBufferNetPump);
    m_PurgeCmd->Install();
    s_Current = this;
}

// The order matters: pending checksums are settled while the cache folder and the pack manager are
// still set, because settling them may rename or delete files and remove packs. The folder and the
// client are let go last.
CNetFileTransfer::~CNetFileTransfer()
{
    StopAll();
    FlushPendingChecksums();
    for (u32 i = 0; i < m_SharedBlocks.m_Count; ++i)
        delete m_SharedBlocks[i];
    m_SharedBlocks.m_Count = 0;
    m_SharedBlockCount = 0;
    ReleaseAll(m_PublishedPackDesc);
    m_PurgeCmd->Uninstall();
    m_PurgeCmd->Release();
    delete m_SendMeter;
    delete m_ReceiveMeter;
    // A newer manager may have taken s_Current since, and that one must stay.
    if (s_Current == this)
        s_Current = nullptr;
    if (m_PackManager)
    {
        m_PackManager->m_OnRemoved = nullptr;
        m_PackManager->m_OnRequestDropped = nullptr;
        m_PackManager->m_OnMissing = nullptr;
    }
    SetDiskCacheDir(nullptr);
    SetNetworkClient(nullptr);
}

u32 CNetFileTransfer::OnEmbedderHook1(void*) { return 0; }
u32 CNetFileTransfer::OnEmbedderHook2(void*) { return 0; }
u32 CNetFileTransfer::OnEmbedderHook3(void*, void*, void*) { return 0; }

bool CNetFileTransfer::CanAskMasterServer()
{
    return m_AllowMServerAsInfoSource != 0;
}

void CNetFileTransfer::SetNetworkClient(CNetClient* client)
{
    NetHoldNod(m_Client, client);
}

void CNetFileTransfer::SetDiskCacheDir(CSystemFidsFolder* folder)
{
    NetHoldNod(m_DiskCacheDir, folder);
}

// Stores the total as two 32-bit halves. 5 GiB is 0x140000000, so the low half is 0x40000000 and
// the high half 1; m_DiskCacheSize alone, which the DiskCacheSize member shows, would read as 1
// GiB.
void CNetFileTransfer::SetCacheTotal(u64 bytes)
{
    m_DiskCacheSize = u32(bytes);
    m_CacheSizeHigh = u32(bytes >> 32);
}

u32 CNetFileTransfer::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &M::s_TotalReceiving && member != &M::s_TotalSending)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    out->SetInline((member == &M::s_TotalReceiving ? m_ReceiveMeter : m_SendMeter)->GetTotal());
    return 0;
}

void CNetFileTransfer::PurgeRateMeters()
{
    const u32 now = NetStoredTimeMs();
    // When the clock is still below the window, the unsigned subtraction would wrap to a cutoff
    // far in the future; 0 is used instead.
    const u32 cutoff = now > kRateWindowMs ? now - kRateWindowMs : 0;
    m_SendMeter->Purge(cutoff);
    m_ReceiveMeter->Purge(cutoff);
}

// Has the shape of NetSendCompletion, which carries a byte count but no object, so the manager is
// found through s_Current. Without one the bytes go uncounted.
void CNetFileTransfer::OnFormSent(u32 bytes)
{
    if (s_Current)
        s_Current->m_SendMeter->Add(bytes, NetStoredTimeMs());
}

void CNetFileTransfer::StopAll()
{
    // Uploads are stopped and released before the downloads, so the search through the uploads in
    // RemoveDownload finds none left to stop again.
    for (u32 i = 0; i < m_Uploads.m_Count; ++i)
        StopUpload(m_Uploads[i], false);
    ReleaseAll(m_Uploads);
    ReleaseAll(m_OtherNods);
    while (m_Downloads.m_Count)
    {
        const u32 before = m_Downloads.m_Count;
        RemoveDownload(m_Downloads[0]);
        if (m_Downloads.m_Count == before) // an override that keeps it: drop it here
            RemoveFromDownloads(m_Downloads[0]);
    }
    // Set to zero last, over whatever the stops above gave back. Only the count of shared blocks
    // is reset; the destructor deletes the blocks themselves.
    m_NbOfCurrentDls = m_NbOfCurrentUls = 0;
    m_NbSendChannelLeft = m_NbSendChannelUsed = m_NbReceiveChannelLeft = m_NbReceiveChannelUsed = 0;
    m_ConnectionCount = 0;
    m_SharedBlockCount = 0;
}

/*
================
Lists
================
*/

void CNetFileTransfer::AddDownload(CNetFileTransferDownload* download)
{
    download->AddRef();
    m_Downloads.Add(download);
}

void CNetFileTransfer::AddUpload(CNetFileTransferUpload* upload)
{
    upload->AddRef();
    m_Uploads.Add(upload);
}

CNetFileTransferDownload* CNetFileTransfer::FindDownload(const CSystemFid* fid) const
{
    for (u32 i = 0; i < m_Downloads.m_Count; ++i)
        if (m_Downloads[i]->GetFile() == fid)
            return m_Downloads[i];
    return nullptr;
}

CNetFileTransferUpload* CNetFileTransfer::FindUpload(const CSystemFid* fid) const
{
    for (u32 i = 0; i < m_Uploads.m_Count; ++i)
        if (m_Uploads[i]->GetFile() == fid)
            return m_Uploads[i];
    return nullptr;
}

// A download that is not listed is left alone, so its reference is not dropped twice. This may
// delete the download, which is why RemoveDownload and OnDownloadFinished hold a reference of
// their own around the call.
void CNetFileTransfer::RemoveFromDownloads(CNetFileTransferDownload* download)
{
    if (RemoveItem(m_Downloads, download))
        download->Release();
}

/*
================
Channels and connections
================
*/

void CNetFileTransfer::GiveBackReceiveChannels(u32 channels)
{
    // Both counts are clamped. With a limit worth 8 channels, 3 used and 5 left, giving back 4
    // leaves 0 used and min(9, 8) = 8 left. The sum is made in 64 bits so that it cannot wrap. One
    // call stands for one download ended, however many channels it returns.
    m_NbReceiveChannelUsed -= std::min(channels, m_NbReceiveChannelUsed);
    m_NbReceiveChannelLeft = u32(std::min<u64>(u64(m_NbReceiveChannelLeft) + channels,
                                                m_ReceiveBandwidthLimit / kChannelBytes));
    if (m_NbOfCurrentDls)
        --m_NbOfCurrentDls;
}

void CNetFileTransfer::GiveBackSendChannels(u32 channels)
{
    m_NbSendChannelUsed -= std::min(channels, m_NbSendChannelUsed);
    m_NbSendChannelLeft = u32(std::min<u64>(u64(m_NbSendChannelLeft) + channels, m_SendBandwidthLimit / kChannelBytes));
    if (m_NbOfCurrentUls)
        --m_NbOfCurrentUls;
}

CNetConnection* CNetFileTransfer::CreateConnectionTo(const CNetAddress& peer)
{
    if (!m_Client)
        return nullptr;
    CNetServerInfo* info = new CNetServerInfo;
    // Held for the length of this call: a connection takes its own reference to the description,
    // and the Release below deletes the description if no connection was made. The one address
    // serves both datagrams (m_Address3) and the TCP stream (m_Address4).
    info->AddRef();
    info->m_Text2 = m_Client->m_Name1;
    info->m_Text3 = m_Client->m_Name2;
    info->m_Address1 = info->m_Address2 = info->m_Address3 = info->m_Address4 = peer;
    CNetConnection* connection = m_Client->CreateConnection(info, CClassicStringView("", 0), 0, 0, nullptr, 1);
    info->Release();
    return connection;
}

// Puts the connection into the slot with a reference, after Detach has closed and released the one
// there before. The counted flag remembers whether this slot added to m_ConnectionCount, so that
// GiveBack takes it off just once.
void CNetFileTransfer::Attach(CNetConnection*& slot, u32& counted, CNetConnection* connection, bool count)
{
    connection->AddRef();
    if (slot)
        Detach(slot, counted);
    slot = connection;
    if (count)
    {
        counted = 1;
        ++m_ConnectionCount;
    }
}

void CNetFileTransfer::GiveBack(u32& counted)
{
    if (!counted)
        return;
    // The total may already be 0, because StopAll resets it without touching the flags of the
    // slots; hence the test before the decrement.
    counted = 0;
    if (m_ConnectionCount)
        --m_ConnectionCount;
}

void CNetFileTransfer::Detach(CNetConnection*& slot, u32& counted)
{
    GiveBack(counted);
    // The slot is emptied before Close and Release, so code they run cannot reach the connection
    // through it. The client's list has its own reference, so closing can go on after this one is
    // dropped.
    CNetConnection* connection = slot;
    slot = nullptr;
    if (!connection)
        return;
    if (connection->GetStateClass() != kNetStateEnded)
        connection->Close();
    connection->Release();
}

/*
================
Packs
================
*/

void CNetFileTransfer::PublishPack(CSystemPackDesc* pack)
{
    if (!pack)
        return;
    // A recorded size of 0 may date from before the file was written, so the info is read again
    // before the pack is offered. This is done even for a pack that is already listed.
    if (CSystemFid* fid = pack->GetFid())
        if (CSystemFidFile* file = fid->AsFile(); file && file->GetFileSize() == 0)
        {
            fid->SetFlags(fid->GetFlags() | kSystemFidStateBits);
            fid->RefreshInfo(nullptr);
        }
    for (u32 i = 0; i < m_PublishedPackDesc.m_Count; ++i)
        if (m_PublishedPackDesc[i] == pack)
            return;
    pack->AddRef();
    m_PublishedPackDesc.Add(pack);
}

// Only computes the checksum: the result tells whether the file could be read, and comparing is
// left to the caller.
bool CNetFileTransfer::VerifyDownload(CNetFileTransferDownload* download, u32& r_checksum) const
{
    CSystemFidFile* file = download->GetFile();
    return file && FileChecksum(PathOf(file), r_checksum);
}

void CNetFileTransfer::OnDownloadFinished(CNetFileTransferDownload* download)
{
    download->AddRef(); // alive until the end, whatever the calls below do
    if (download->GetPendingWriteCount())
        CSystemFileBuffer::PumpAsyncIo(); // the last blocks reach the file first
    // Writes are collected and the stream is closed before the file is read back for its checksum;
    // a block still on its way would otherwise be missing from it.
    const bool written = download->ReapWrites();
    download->DropPendingWrites();
    download->CloseStream();
    CClassicStringInt tempName;
    if (!download->GetFile() && IsInsideCache(download->m_TempFileName, &tempName))
        if (CSystemFid* fid = m_DiskCacheDir->FindFid(tempName, true))
            download->SetFile(fid->AsFile());
    u32 actual = 0;
    const bool readable = written && VerifyDownload(download, actual);
    // A URL download is not compared with the checksum it was requested under, because its real
    // one is worked out further down. It must still have been written and be readable.
    if (!readable || (!download->m_FromUrl && actual != download->m_Checksum))
    {
        // Received bytes that are not the file asked for are neither kept nor offered.
        if (CSystemFidFile* file = download->GetFile())
        {
            LogLine("checksum mismatch, received file deleted: ", file->GetFileName());
            file->AddRef();
            DeleteCachedFile(file);
            file->Release();
        }
        RestartDownload(download);
        download->Release();
        return;
    }
    CSystemPackDesc* pack = m_PackManager ? m_PackManager->FindByChecksum(&download->m_Checksum) : nullptr;
    if (pack)
    {
        pack->AddRef();
        pack->m_Name = download->m_Name;
        pack->SetFid(download->GetFile());
        pack->m_Url = download->m_Url;
        if (download->m_FromUrl)
        {
            // Taken under the checksum of what arrived, before anyone is offered it.
            pack->m_ChecksumPending = 1;
            // This reference belongs to m_PendingChecksums and is released by the flush. The one
            // taken above keeps the pack usable for the test that follows, even when the flush has
            // removed it from the manager.
            pack->AddRef();
            m_PendingChecksums.Add(pack);
            FlushPendingChecksums();
            if (m_PackManager->IndexOf(pack) < 0 || !pack->GetFid())
            {
                pack->Release();
                pack = nullptr;
            }
            else
            {
                download->SetFile(pack->GetFid()->AsFile());
                download->m_Checksum = pack->m_Checksum; // serves the uploads of what came
            }
        }
    }
    if (pack)
    {
        // The date decides the order in which PurgeDiskCache gives packs up; a download of level
        // 200 or more leaves it as it was.
        if (download->m_PriorityLevel < 200)
            pack->UpdateDate();
        PublishPack(pack);
        m_PackManager->DeliverSmallPack(pack);
        pack->Release();
    }
    // Uploads get the file before the purge, because PurgeDiskCache spares a pack whose file
    // FindUpload finds. The download leaves the list only after the purge, which also spares files
    // that listed downloads name as their temporary ones.
    AttachFileToUploads(download);
    PurgeDiskCache();
    RemoveFromDownloads(download);
    download->Release();
}

// Gives each waiting pack the checksum of its actual content and moves its file to the matching
// cache name. A pack is taken off the list before the work on it starts, so a nested call does not
// handle it twice. When the checksum comes out unchanged, only the pending flag is cleared.
void CNetFileTransfer::FlushPendingChecksums()
{
    while (m_PendingChecksums.m_Count)
    {
        CSystemPackDesc* pack = m_PendingChecksums[0];
        RemoveItem(m_PendingChecksums, pack);
        const u32 before = pack->m_Checksum;
        pack->ComputeChecksum();
        const u32 checksum = pack->m_Checksum;
        if (checksum != before && m_PackManager)
        {
            CClassicStringInt name;
            CSystemPackManager::MakeCacheFileName(name, pack->m_Name, checksum);
            bool taken = false;
            // Looks for other packs with the same checksum. One that has a file means the content
            // is already cached, and that copy wins; one without a file is removed in favour of
            // this pack. A removal shifts the next pack into place i, so i moves on only when
            // nothing was removed: with X at 1 and Y at 2, removing X puts Y at 1, which is looked
            // at next.
            for (u32 i = 0; i < m_PackManager->GetPackCount();)
            {
                CSystemPackDesc* other = m_PackManager->GetPack(i);
                if (other == pack || other->m_Checksum != checksum)
                {
                    ++i;
                    continue;
                }
                if (other->GetFid())
                {
                    taken = true;
                    ++i;
                }
                else if (!m_PackManager->RemovePackAt(u32(i)))
                    ++i;
            }
            CSystemFid* fid = pack->GetFid();
            CClassicStringInt target;
            bool moved = false;
            // A file already under the target name is not overwritten. Whichever condition fails,
            // moved stays false, and the branch below gives up both the received file and the
            // pack.
            if (!taken && fid && m_DiskCacheDir && IsSafeFidName(name))
            {
                m_DiskCacheDir->GetFullPath(target);
                target.Append(name);
                const CClassicStringInt source = PathOf(fid);
                moved = !FileExists(target) && MoveFileReplace(source, target, true);
            }
            if (moved)
            {
                u32 added = 0;
                CSystemFid* placed = m_DiskCacheDir->FindOrAddFid(name, added, false);
                if (CSystemFids* folder = fid->GetFolder(); folder && fid != placed)
                    folder->RemoveLeaf(fid); // its file is gone
                pack->SetFid(placed);
            }
            else
            {
                if (fid)
                {
                    LogLine("received pack cannot take its cache name, deleted: ", name);
                    // Held because SetFid and DeleteCachedFile may each drop the last reference.
                    // The pack lets go first, so it does not point at a fid whose file is deleted.
                    fid->AddRef();
                    pack->SetFid(nullptr);
                    DeleteCachedFile(fid);
                    fid->Release();
                }
                m_PackManager->RemovePack(pack);
            }
        }
        pack->m_ChecksumPending = 0;
        pack->Release();
    }
}

/*
================
Downloads and uploads
================
*/

void CNetFileTransfer::RemoveDownload(CNetFileTransferDownload* download)
{
    // Undoes a download whole: its pack loses the file, uploads of the same checksum are stopped,
    // the sources are let go and the temporary file is deleted. The extra reference keeps the
    // download alive past RemoveFromDownloads.
    download->AddRef();
    if (CSystemPackDesc* pack = m_PackManager ? m_PackManager->FindByChecksum(&download->m_Checksum) : nullptr)
    {
        if (!download->m_Name.IsEmpty())
            pack->m_Name = download->m_Name;
        pack->SetFid(nullptr);
    }
    for (u32 i = 0; i < m_Uploads.m_Count; ++i)
        if (m_Uploads[i]->m_Checksum == download->m_Checksum)
            StopUpload(m_Uploads[i], true);
    while (download->m_Sources.m_Count)
    {
        CNetSource* source = download->m_Sources[download->m_Sources.m_Count - 1];
        // The source is stopped while it is still tied to the download and unlinked afterwards.
        // Clearing m_Download matters when someone else still references the source, as the
        // download may be gone by then.
        StopSource(source, download, false);
        --download->m_Sources.m_Count;
        if (download->m_ActiveSource == source)
            download->m_ActiveSource = nullptr;
        source->m_Download = nullptr;
        source->Release();
    }
    // Pending writes and the stream go before the file, since deleting a file that is still open
    // can fail.
    download->DropPendingWrites();
    download->CloseStream();
    CClassicStringInt name;
    // The path test keeps the deletion within the cache folder. A file with a fid goes through
    // DeleteCachedFile, which also corrects the cache total and the folder; a file known only on
    // disk is simply removed.
    if (!download->m_TempFileName.IsEmpty() && IsInsideCache(download->m_TempFileName, &name))
    {
        if (CSystemFid* fid = m_DiskCacheDir->FindFid(name, false))
        {
            if (download->GetFile() == fid)
                download->SetFile(nullptr);
            fid->AddRef();
            DeleteCachedFile(fid);
            fid->Release();
        }
        else if (FileExists(download->m_TempFileName))
            RemoveFile(download->m_TempFileName, false);
    }
    RemoveFromDownloads(download);
    download->Release();
}

void CNetFileTransfer::AttachFileToUploads(CNetFileTransferDownload* download)
{
    for (u32 i = 0; i < m_Uploads.m_Count; ++i)
    {
        CNetFileTransferUpload* upload = m_Uploads[i];
        const u32 state = upload->m_State;
        // Passes over uploads of other content, those that already have a file and those outside
        // the four states named here.
        if (upload->m_Checksum != download->m_Checksum || upload->GetFile() ||
            (state != kUpload_TestingConnection && state != kUpload_WaitingOnQueue && state != kUpload_Error &&
             state != kUpload_ConnectingForCancel))
            continue;
        if (CSystemFidFile* file = download->GetFile())
        {
            upload->SetFile(file);
            upload->m_Name = download->m_Name;
            upload->m_FileName = download->m_FileName;
            // The upload goes back to waiting on the queue, with a fresh deadline counted from now
            // rather than from when it was first asked for.
            upload->m_State = kUpload_WaitingOnQueue;
            upload->m_Deadline = NetStoredTimeMs() + kServeDeadlineMs;
        }
        else
            StopUpload(upload, true);
    }
}

bool CNetFileTransfer::IsInsideCache(const CClassicStringIntView& path, CClassicStringInt* name) const
{
    if (!m_DiskCacheDir)
        return false;
    CClassicStringInt folder;
    m_DiskCacheDir->GetFullPath(folder);
    if (folder.IsEmpty() || path.m_Length <= folder.Length())
        return false;
    const CClassicStringInt head(WView(path.m_Text, folder.Length()));
    const WView rest(path.m_Text + folder.Length(), path.m_Length - folder.Length());
    if (head.CompareNoCase(folder) != 0 || !IsSafeFidName(rest))
        return false;
    if (name)
        *name = rest;
    return true;
}

// The .tmp ending is what keeps PurgeDiskCache from taking a half-received file for a stray. When
// this fails, m_TempFileName keeps its former value.
bool CNetFileTransfer::MakeTempFileName(CNetFileTransferDownload* download)
{
    if (!m_DiskCacheDir)
        return false;
    CClassicStringInt name;
    CSystemPackManager::MakeCacheFileName(name, download->m_Name.IsEmpty() ? download->m_FileName : download->m_Name,
                                          download->m_Checksum);
    name.Append(WView(kTempExtension, kTempExtensionLength));
    if (!IsSafeFidName(name))
        return false;
    m_DiskCacheDir->GetFullPath(download->m_TempFileName);
    download->m_TempFileName.Append(name);
    return true;
}

void CNetFileTransfer::WriteReceivedBlock(CNetFileTransferDownload* download, CNetSource* source, bool& complete)
{
    WriteBlock(download, source, complete, true);
}

void CNetFileTransfer::WriteBlock(CNetFileTransferDownload* download, CNetSource* source, bool& complete,
                                  bool stopOnFailure)
{
    complete = false;
    // Taken out of the source and owned here, so a block that is refused is freed on return; only
    // AddPendingWrite takes it over.
    std::unique_ptr<CClassicMemoryBuffer> block(source->TakePendingBlock());
    if (!block)
        return;
    download->ReapWrites();
    const u32 size = block->GetSize();
    const char* failure = nullptr;
    // The sum is made in 64 bits, so a large offset cannot wrap past the test. At offset 900 of
    // 1000 a block of 100 fits and completes the file; one of 101 is refused whole, and the offset
    // stays at 900.
    if (u64(download->m_CurrentOffset) + size > download->m_TotalSize)
        failure = "received block past the file's size, source stopped: ";
    else if (!download->m_Stream)
    {
        if (!IsInsideCache(download->m_TempFileName, nullptr))
            failure = "temporary file outside the cache folder, source stopped: ";
        else
        {
            download->m_Stream = new CSystemFileBuffer;
            if (!download->m_Stream->Open(download->m_TempFileName, true, false, false, true))
            {
                download->CloseStream();
                failure = "temporary file cannot be opened, source stopped: ";
            }
        }
    }
    if (!failure && size)
    {
        CSystemFileRequest* request = download->m_Stream->WriteAsync(block->GetData(), size, download->m_CurrentOffset);
        // An asynchronous write still reads the block's memory after the call returns, so the
        // block goes to the download together with its request instead of being freed here.
        if (!request)
            failure = "write cannot start, source stopped: ";
        else
            download->AddPendingWrite(request, block.release());
    }
    if (failure)
    {
        LogLine(failure, download->m_TempFileName);
        if (stopOnFailure)
            StopSource(source, download, true);
        return;
    }
    // Moves on when the write is started, not when it is done. So complete means that the last
    // block was handed over, and OnDownloadFinished still has to collect the pending writes.
    download->m_CurrentOffset += size;
    complete = download->m_CurrentOffset >= download->m_TotalSize;
}

/*
================
The disk cache
================
*/

bool CNetFileTransfer::DeleteCachedFile(CSystemFid* fid)
{
    // The info is refreshed first so that the size taken off the total is the file's present one,
    // and it is read while the file still exists.
    fid->MarkInfoStale();
    fid->SetFlags(fid->GetFlags() | kSystemFidStateBits);
    fid->RefreshInfo(nullptr);
    const CSystemFidFile* file = fid->AsFile();
    const u64 size = file ? file->GetFileSize() : 0;
    const CClassicStringInt path = PathOf(fid);
    // A file that is already missing is no failure: its fid still leaves the folder. One that
    // cannot be removed keeps its fid and its share of the total.
    if (FileExists(path) && !RemoveFile(path, false))
    {
        LogLine("cached file cannot be deleted: ", path);
        return false;
    }
    // The total is what the embedding program counted; a file it never counted must not take it
    // below zero.
    CSystemFids* folder = fid->GetFolder();
    if (folder && m_DiskCacheDir && folder->IsInside(m_DiskCacheDir))
        SetCacheTotal(GetCacheTotal() - std::min(size, GetCacheTotal()));
    if (folder)
        folder->RemoveLeaf(fid);
    return true;
}

// Brings the cache below its limit in two rounds. Strays, files that belong to no pack, all go
// first; then packs go one by one until the total is under the limit. With a limit of 100 and a
// total of 130, strays of 10 leave 120, and two packs of 15 leave 105 and then 90, where it stops.
// The total can stay above the limit when the remaining files are being uploaded or cannot be
// deleted.
void CNetFileTransfer::PurgeDiskCache()
{
    if (GetCacheTotal() < m_CacheLimit || !m_DiskCacheDir)
        return;
    m_DiskCacheDir->Rescan(true);
    CFastBuffer<CSystemFid*> fids;
    m_DiskCacheDir->CollectFids(fids, true);
    // The pack of each fid, as FindByFid gives it (the first listed), in one pass over the packs.
    std::unordered_map<const CSystemFid*, CSystemPackDesc*> packOf;
    for (u32 i = 0; m_PackManager && i < m_PackManager->GetPackCount(); ++i)
        if (CSystemPackDesc* pack = m_PackManager->GetPack(i); pack->GetFid())
            packOf.emplace(pack->GetFid(), pack);
    // Candidates are gathered before anything is deleted, because DeleteCachedFile changes the
    // folder and RemovePack the pack list.
    std::vector<CSystemFid*> strays;
    std::vector<CSystemPackDesc*> packs;
    for (u32 i = 0; i < fids.m_Count; ++i)
    {
        CSystemFid* fid = fids[i];
        const auto found = packOf.find(fid);
        if (found != packOf.end())
        {
            CSystemPackDesc* pack = found->second;
            // A pack for which IsAvailable holds is kept, and its file does not count as a stray
            // either.
            if (!pack->IsAvailable())
                packs.push_back(pack);
            continue;
        }
        const CSystemFidFile* file = fid->AsFile();
        if (fid->GetContainer() || !file)
            continue;
        const CClassicStringInt& name = file->GetFileName();
        if (m_PackManager && !m_PackManager->m_ListFileName.IsEmpty() &&
            name.Length() == m_PackManager->m_ListFileName.Length() &&
            name.CompareNoCase(m_PackManager->m_ListFileName) == 0)
            continue;
        if (EndsWithNoCase(name, kTempExtension, kTempExtensionLength))
            continue;
        const CClassicStringInt path = PathOf(fid);
        bool written = false;
        for (u32 d = 0; d < m_Downloads.m_Count && !written; ++d)
            written = m_Downloads[d]->m_TempFileName.Length() == path.Length() &&
                      m_Downloads[d]->m_TempFileName.CompareNoCase(path) == 0;
        if (!written)
            strays.push_back(fid);
    }
    for (CSystemFid* fid : strays)
    {
        fid->AddRef();
        DeleteCachedFile(fid);
        fid->Release();
    }
    if (GetCacheTotal() < m_CacheLimit)
        return;
    // Sorted by ascending date; the stable sort keeps packs of equal date in the order their files
    // were collected.
    std::stable_sort(packs.begin(), packs.end(),
                     [](const CSystemPackDesc* a, const CSystemPackDesc* b) { return ComparePackDates(a, b) < 0; });
    for (CSystemPackDesc* pack : packs)
    {
        CSystemFid* fid = pack->GetFid();
        if (FindUpload(fid))
            continue;
        pack->AddRef();
        fid->AddRef();
        // The pack leaves the manager only when its file is gone; otherwise both stay and the next
        // pack is tried.
        if (DeleteCachedFile(fid))
        {
            pack->SetFid(nullptr);
            m_PackManager->RemovePack(pack);
        }
        fid->Release();
        pack->Release();
        if (GetCacheTotal() < m_CacheLimit)
            return;
    }
}
