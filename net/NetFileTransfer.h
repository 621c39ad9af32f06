// The file transfer: packs exchanged between players. CNetFileTransfer, the process-wide manager,
// keeps the downloads of packs this machine wants (each with the sources it may fetch them from)
// and the uploads of packs that peers want from it, opens the connections to peers through its
// network client, accounts for bandwidth in channels of 1000 bytes per second, publishes the packs
// it can offer, takes finished downloads into the disk cache folder and keeps that folder under a
// size limit. Packs themselves belong to the pack manager; files are fids of the file-id tree.
//
// The embedding program creates the manager (by class id), gives it its network client, pack
// manager, cache folder and limits, and runs the scheduler that moves transfers through the
// states this system does not drive; this system holds the operations that finish, stop, pause,
// reset and restart transfers and that tell the peer about a stop. Main thread only.
#pragma once

#include "net/NetClassIds.h"
#include "net/NetConnection.h"
#include "objectmodel/MwNod.h"

class CClassicMemoryBuffer;
class CMwCmdFastCall;
class CNetFileTransfer;
class CNetFileTransferDownload;
class CNetRateMeter;
class CNetSource;
class CSystemFid;
class CSystemFidFile;
class CSystemFidsFolder;
class CSystemFileBuffer;
class CSystemFileRequest;
class CSystemPackDesc;
class CSystemPackManager;

// ORDER of the state tables: the member names in NetFileTransfer.cpp follow these values.
enum ENetDownloadState : u32
{
    kDownload_Error = 0,
    kDownload_Done = 1,
    kDownload_Processing = 2,
    kDownload_WaitingSources = 3,
    kDownload_Stopped = 4,
    kDownload_OnTermination = 5,
    kDownload_Simulate = 6,
};

enum ENetUploadState : u32
{
    kUpload_Waiting = 0,
    kUpload_TestingConnection = 1,
    kUpload_WaitingOnQueue = 2,
    kUpload_RequestingUpload = 3,
    kUpload_Ready = 4,
    kUpload_ConnectingForRequest = 5,
    kUpload_Downloading = 6,
    kUpload_Transfer = 7,
    kUpload_Error = 8,
    kUpload_Done = 9,
    kUpload_WaitingEndDownload = 10,
    kUpload_ConnectingForCancel = 11,
};

enum ENetSourceState : u32
{
    kSource_WaitingConnection = 0,
    kSource_Connecting = 1,
    kSource_RequestingDownload = 2,
    kSource_OnQueue = 3,
    kSource_ConnectingForRefresh = 4,
    kSource_OnQueueRefresh = 5,
    kSource_WaitingForRoom = 6,
    kSource_ConnectingForLive = 7,
    kSource_ConnectingForDownload = 8,
    kSource_Transfer = 9,
    kSource_WaitingForRoom_Url = 10,
    kSource_TransferFromUrl = 11,
    kSource_Done = 12,
    kSource_ConnectingForCancel = 13,
    kSource_Error = 14,
    kSource_ConnectingForPause = 15,
    kSource_Paused = 16,
    kSource_WaitingInfo = 17,
    kSource_RequestInfo = 18,
    kSource_WaitingOnError = 19,
};

// The common part of downloads and uploads: one file, named by its checksum (the CRC-32 of the
// whole file, which travels in the file-transfer forms).
class CNetFileTransferNod : public CMwNod
{
    MW_DECLARE_CLASS(CNetFileTransferNod, CMwNod, kNetClassId_CNetFileTransferNod)

    ~CNetFileTransferNod() override;      // the stream closed and deleted, the fid released
    CNetFileTransferNod(const CNetFileTransferNod&) = delete;
    CNetFileTransferNod& operator=(const CNetFileTransferNod&) = delete;

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // Checksum

    void SetFile(CSystemFidFile* fid);    // referenced; null drops it
    CSystemFidFile* GetFile() const { return m_File; }
    void CloseStream();                   // pending requests aborted, closed, deleted

    CClassicStringInt m_Name;
    CClassicStringInt m_FileName;
    u32 m_TotalSize = 0;
    u32 m_CurrentOffset = 0;
    u32 m_Checksum = 0;
    CSystemFileBuffer* m_Stream = nullptr; // owned

protected:
    friend struct CNetFileTransferMembers;
    CNetFileTransferNod() = default;

    CSystemFidFile* m_File = nullptr;     // referenced
};

// A peer or a URL that a download may come from.
class CNetSource : public CMwNod
{
    MW_DECLARE_CLASS(CNetSource, CMwNod, kNetClassId_CNetSource)

    CNetSource();                         // the next IdDownload of the process
    ~CNetSource() override;
    CNetSource(const CNetSource&) = delete;
    CNetSource& operator=(const CNetSource&) = delete;

    // The same IdDownload and either no peer on both sides or peers at the same address.
    bool IsSame(const CNetSource& other) const;
    void SetPeer(CNetServerInfo* peer);   // referenced
    CNetServerInfo* GetPeer() const { return m_Peer; }
    // The received block waiting to be written (owned); replaces and deletes one held before.
    void SetPendingBlock(CClassicMemoryBuffer* block);
    CClassicMemoryBuffer* TakePendingBlock();

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // the ids

    u32 m_State = kSource_WaitingConnection;
    u32 m_IsSourceFromMS = 0;
    u32 m_IsOnTransaction = 0;
    u32 m_OwnsFile = 1;
    u32 m_IsFresh = 1;                    // cleared by ResetSource
    u16 m_IdUpload = 0;                   // learned from the peer; 0 while unknown
    u16 m_IdDownload;
    CNetConnection* m_Connection = nullptr; // referenced
    u32 m_CountedConnection = 0;          // the connection counts in the manager's
    CNetFileTransferDownload* m_Download = nullptr; // not referenced: the download holds this source
    u32 m_ReceiveChannels = 0;
    u32 m_Deadline = 0;                   // ms of the core's stored time
    CClassicString m_Text;

    static u16 NextId(u16& counter);      // counter + 1, skipping 0

private:
    CNetServerInfo* m_Peer = nullptr;     // referenced
    CClassicMemoryBuffer* m_PendingBlock = nullptr;
};

class CNetFileTransferDownload : public CNetFileTransferNod
{
    MW_DECLARE_CLASS(CNetFileTransferDownload, CNetFileTransferNod, kNetClassId_CNetFileTransferDownload)

    struct CPendingWrite
    {
        CSystemFileRequest* m_Request;    // owned
        CClassicMemoryBuffer* m_Block;    // owned: the bytes being written
    };

    CNetFileTransferDownload();
    ~CNetFileTransferDownload() override; // writes dropped, sources released
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // the u8 counts

    void AddSource(CNetSource* source);   // referenced; the source's download becomes this one
    void ResumePausedSources();           // every paused source waits for a connection again
    void AddPendingWrite(CSystemFileRequest* request, CClassicMemoryBuffer* block); // both owned
    void DropPendingWrites();             // withdrawn, blocks deleted
    bool ReapWrites();                    // forgets finished writes; false when one failed
    u32 GetPendingWriteCount() const { return m_PendingWrites.m_Count; }
    u32 FindSource(const CNetSource* source) const; // index, or the count when not listed

    u32 m_State = kDownload_WaitingSources;
    u8 m_PriorityLevel = 0;
    u8 m_NbOfEffectiveSources = 0;
    u8 m_MSErrorCount = 0;
    u32 m_IsActive = 1;
    u32 m_IsWanted = 1;
    u32 m_IsTransfering = 0;
    u32 m_AlreadyAskedMServer = 0;
    CFastBuffer<CNetSource*> m_Sources;   // referenced
    CClassicString m_Url;
    CClassicStringInt m_TempFileName;     // the path being written, inside the cache folder
    u32 m_FromUrl = 0;                    // the data comes from m_Url
    CNetSource* m_ActiveSource = nullptr; // one of m_Sources

private:
    CFastBuffer<CPendingWrite> m_PendingWrites;
};

class CNetFileTransferUpload : public CNetFileTransferNod
{
    MW_DECLARE_CLASS(CNetFileTransferUpload, CNetFileTransferNod, kNetClassId_CNetFileTransferUpload)

    CNetFileTransferUpload();             // the next IdUpload of the process
    ~CNetFileTransferUpload() override;
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // the ids

    void SetPeer(CNetServerInfo* peer);   // referenced
    CNetServerInfo* GetPeer() const { return m_Peer; }

    u32 m_State = kUpload_Waiting;
    u32 m_CanConnectClient = 0;
    u32 m_IsOnTransaction = 0;
    CNetConnection* m_Connection = nullptr; // referenced
    u16 m_IdUpload;
    u16 m_IdDownload = 0;                 // the peer's; 0 while unknown
    u32 m_CountedConnection = 0;
    u32 m_Deadline = 0;
    u32 m_SendChannels = 0;
    CClassicMemoryBuffer* m_ReadBuffer;   // owned
    CClassicMemoryBuffer* m_SendBuffer;   // owned
    u32 m_BlockSize = 10240;

private:
    CNetServerInfo* m_Peer = nullptr;     // referenced
};

class CNetFileTransfer : public CMwNod
{
    MW_DECLARE_CLASS(CNetFileTransfer, CMwNod, kNetClassId_CNetFileTransfer)

    static constexpr u32 kChannelBytes = 1000;       // bytes per second of one channel
    static constexpr u32 kRateMeterSamples = 100;
    static constexpr u32 kRateWindowMs = 1000;
    static constexpr u32 kNotifyDeadlineMs = 60000;  // a stop's notification waits this long
    static constexpr u32 kServeDeadlineMs = 600000;  // an upload served from a finished download

    CNetFileTransfer();                   // becomes the process-wide manager
    ~CNetFileTransfer() override;
    CNetFileTransfer(const CNetFileTransfer&) = delete;
    CNetFileTransfer& operator=(const CNetFileTransfer&) = delete;

    static CNetFileTransfer* Get() { return s_Current; } // the last one constructed, while it lives

    // Hooks of the embedding class: 0 here.
    virtual u32 OnEmbedderHook1(void* argument);
    virtual u32 OnEmbedderHook2(void* argument);
    virtual u32 OnEmbedderHook3(void* first, void* second, void* third);
    virtual bool CanAskMasterServer();    // AllowMServerAsInfoSource
    // The download's file is checked against its checksum (a URL download is checksummed again
    // and taken under its new checksum) before its pack takes it, is published and delivered; a
    // file that fails is deleted and the download restarted. Then the uploads waiting for the
    // file are served, the cache purged and the download removed.
    virtual void OnDownloadFinished(CNetFileTransferDownload* download);
    // Drops the written part and the fid; asks the master server for sources when allowed and
    // not done yet, else serves or stops the uploads waiting for the file.
    virtual void RestartDownload(CNetFileTransferDownload* download);
    // Its pack loses the fid; its uploads are stopped (notified), its sources stopped (not
    // notified), its partial file deleted; it leaves Downloads.
    virtual void RemoveDownload(CNetFileTransferDownload* download);

    void SetNetworkClient(CNetClient* client);       // referenced
    CNetClient* GetNetworkClient() const { return m_Client; }
    void SetPackManager(CSystemPackManager* manager) { m_PackManager = manager; }
    void SetDiskCacheDir(CSystemFidsFolder* folder); // referenced
    CSystemFidsFolder* GetDiskCacheDir() const { return m_DiskCacheDir; }
    void SetCacheLimit(u32 bytes) { m_CacheLimit = bytes; }
    u64 GetCacheTotal() const { return u64(m_CacheSizeHigh) << 32 | m_DiskCacheSize; }
    void SetCacheTotal(u64 bytes);

    void PurgeRateMeters();               // per frame: samples older than a second go
    CNetRateMeter& GetSendMeter() { return *m_SendMeter; }
    CNetRateMeter& GetReceiveMeter() { return *m_ReceiveMeter; }
    static void OnFormSent(u32 bytes);    // a completion: the bytes count in the current manager's send meter

    // Every upload stopped (not notified) and released, every download removed, counts 0.
    void StopAll();
    void PublishPack(CSystemPackDesc* pack);
    // Takes every queued pack under its checksum computed again: a changed one moves its file to
    // its new cache name in the cache folder, or, when it cannot, loses the file and leaves the
    // pack manager.
    void FlushPendingChecksums();
    void AttachFileToUploads(CNetFileTransferDownload* download);
    // Writes the source's pending block at the download's offset (asynchronously). The block is
    // dropped and the source stopped (notified) when it would pass the total size, the file cannot
    // be opened (it must be one inside the cache folder) or the write cannot start. complete is set
    // when the offset reached the total size.
    void WriteReceivedBlock(CNetFileTransferDownload* download, CNetSource* source, bool& complete);
    // The download's temporary file: its cache name + ".tmp" in the cache folder, from sanitised
    // names only. False, nothing set, without a cache folder or pack manager.
    bool MakeTempFileName(CNetFileTransferDownload* download);

    CNetFileTransferDownload* FindDownload(const CSystemFid* fid) const;
    CNetFileTransferUpload* FindUpload(const CSystemFid* fid) const;
    void RemoveFromDownloads(CNetFileTransferDownload* download); // released; nothing when not listed
    void AddDownload(CNetFileTransferDownload* download);         // referenced
    void AddUpload(CNetFileTransferUpload* upload);               // referenced

    // A connection to the peer's address through the network client, or null.
    CNetConnection* CreateConnectionTo(const CNetAddress& peer);
    void PurgeDiskCache();

    // A stopping transfer gives back its channels (the free ones never above the limit's count)
    // and leaves the current count.
    void GiveBackReceiveChannels(u32 channels);
    void GiveBackSendChannels(u32 channels);

    // Transfers.
    void StopSource(CNetSource* source, CNetFileTransferDownload* download, bool notify);
    void PauseSource(CNetSource* source, CNetFileTransferDownload* download, bool notify);
    void SetActiveSource(CNetFileTransferDownload* download, CNetSource* source);
    void ResetSource(CNetSource* source);
    void SendSourceCancel(CNetFileTransferDownload* download, CNetSource* source, u32 nextState);
    void StopUpload(CNetFileTransferUpload* upload, bool notify);
    void SendUploadCancel(CNetFileTransferUpload* upload);
    void UpdateDownloadState(CNetFileTransferDownload* download);

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // the rates

    u32 m_AllowDownload = 1;
    u32 m_AllowUpload = 1;
    u32 m_AllowMServerAsInfoSource = 1;
    u32 m_NbOfCurrentDls = 0;
    u32 m_NbOfCurrentUls = 0;
    u32 m_ReceiveBandwidthLimit = 0;
    u32 m_SendBandwidthLimit = 0;
    u32 m_NbSendChannelLeft = 0;
    u32 m_NbSendChannelUsed = 0;
    u32 m_NbReceiveChannelLeft = 0;
    u32 m_NbReceiveChannelUsed = 0;
    u32 m_MaxFileSize = 0;
    u32 m_ConnectionCount = 0;            // connections opened by transfers, not given back

    CFastBuffer<CSystemPackDesc*> m_PublishedPackDesc; // referenced
    CFastBuffer<CNetFileTransferUpload*> m_Uploads;    // referenced
    CFastBuffer<CNetFileTransferDownload*> m_Downloads; // referenced
    CFastBuffer<CMwNod*> m_OtherNods;     // referenced; released with the others
    CFastBuffer<CClassicMemoryBuffer*> m_SharedBlocks; // owned
    u32 m_SharedBlockCount = 0;

private:
    friend struct CNetFileTransferMembers;

    // Stop and pause: their notification paths differ only by these states.
    void EndSource(CNetSource* source, CNetFileTransferDownload* download, bool notify, u32 waitState, u32 endState);
    void WriteBlock(CNetFileTransferDownload* download, CNetSource* source, bool& complete, bool stopOnFailure);
    // A transfer's connection: attached with a reference (counted in m_ConnectionCount when asked),
    // given back (the count only), detached (closed unless ended, released, given back).
    void Attach(CNetConnection*& slot, u32& counted, CNetConnection* connection, bool count);
    void GiveBack(u32& counted);
    void Detach(CNetConnection*& slot, u32& counted);
    void SendCancelForm(CNetConnection* connection, u32 kind, u32 checksum, u16 idUpload, u16 idDownload);
    bool IsInsideCache(const CClassicStringIntView& path, CClassicStringInt* name) const;
    bool DeleteCachedFile(CSystemFid* fid); // the file and its fid; its size leaves the total
    bool VerifyDownload(CNetFileTransferDownload* download, u32& r_checksum) const;

    CNetClient* m_Client = nullptr;       // referenced
    CSystemPackManager* m_PackManager = nullptr;
    CSystemFidsFolder* m_DiskCacheDir = nullptr; // referenced
    CFastBuffer<CSystemPackDesc*> m_PendingChecksums; // referenced
    CNetRateMeter* m_SendMeter;
    CNetRateMeter* m_ReceiveMeter;
    CMwCmdFastCall* m_PurgeCmd;
    u32 m_DiskCacheSize = 0;              // low 32 bits of the cached total
    u32 m_CacheSizeHigh = 0;
    u32 m_CacheLimit = 0;

    static inline CNetFileTransfer* s_Current = nullptr;
};
