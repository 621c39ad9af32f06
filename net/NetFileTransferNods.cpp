// The transfer objects: the common part, sources, downloads and uploads, their member tables and
// the process-wide id counters.
#include "net/NetFileTransfer.h"

#include "net/NetForms.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemFid.h"
#include "system/SystemFile.h"
#include "system/SystemPack.h"

#include <cstring>
#include <iterator>

namespace
{

// The counters hold the last id handed out, not the next: CNetSource::NextId increments before it
// returns, so the first upload gets 1. Uploads and sources count separately, so an upload and a
// source can carry the same number.
u16 s_UploadIds = 0;
u16 s_SourceIds = 0;

// The state value is the index into this table, so the order must follow the enum. Swapping two
// names still compiles and would show the wrong state.
const char* const s_DownloadStateNames[] = {
    "Download_Error", "Download_Done", "Download_Processing", "Download_WaitingSources",
    "Download_Stopped", "Download_OnTermination", "Download_Simulate",
};
// Compares the count only: with 7 names kDownload_Simulate must be 6. Adding a state without its
// name, or a name without its state, stops the build here.
static_assert(std::size(s_DownloadStateNames) == kDownload_Simulate + 1, "ORDER of the state tables");

const char* const s_UploadStateNames[] = {
    "Upload_Waiting", "Upload_TestingConnection", "Upload_WaitingOnQueue", "Upload_RequestingUpload",
    "Upload_Ready", "Upload_ConnectingForRequest", "Upload_Downloading", "Upload_Transfer",
    "Upload_Error", "Upload_Done", "Upload_WaitingEndDownload", "Upload_ConnectingForCancel",
};
// With 12 names the last state must be 11.
static_assert(std::size(s_UploadStateNames) == kUpload_ConnectingForCancel + 1, "ORDER of the state tables");

const char* const s_SourceStateNames[] = {
    "Source_WaitingConnection", "Source_Connecting", "Source_RequestingDownload", "Source_OnQueue",
    "Source_ConnectingForRefresh", "Source_OnQueueRefresh", "Source_WaitingForRoom", "Source_ConnectingForLive",
    "Source_ConnectingForDownload", "Source_Transfer", "Source_WaitingForRoom_Url", "Source_TransferFromUrl",
    "Source_Done", "Source_ConnectingForCancel", "Source_Error", "Source_ConnectingForPause",
    "Source_Paused", "Source_WaitingInfo", "Source_RequestInfo", "Source_WaitingOnError",
};
// With 20 names the last state must be 19.
static_assert(std::size(s_SourceStateNames) == kSource_WaitingOnError + 1, "ORDER of the state tables");

// The member the path stands on, when it is one of the class's computed ones.
const CMwMemberInfo* CurrentMember(CMwMemberPath* path)
{
    // At the end of the path there is no member to fetch, so null comes back. The VirtualParamGet
    // methods compare the result with the addresses of their own members; null equals none of
    // them, and the read falls through to the base class.
    return path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
}

// Shared ending of the numeric computed reads. The value goes into the holder itself, so unlike
// the checksum text it does not depend on storage that a later read overwrites. Narrower fields
// such as the ids widen to u32 on the way in.
u32 Answer(CMwMemberPath* path, const CMwMemberInfo* member, CMwCmdValueHolder* out, u32 value)
{
    path->TakeMember(member);
    out->SetInline(value);
    return 0;
}

} // namespace

// Steps the caller's counter and skips 0 on wrap-around: after 65535 the increment gives 0, the
// second one gives 1. Numbers therefore repeat after 65535 calls. The counter is a parameter
// because CNetFileTransferUpload draws its ids from here too, with its own counter.
u16 CNetSource::NextId(u16& counter)
{
    ++counter;
    if (counter == 0) // 0 means "not known yet" to the peers
        ++counter;
    return counter;
}

/*
================
Members
================
*/

struct CNetFileTransferMembers
{
    // CNetFileTransferNod
    static CMwMemberInfo s_Name, s_Checksum, s_FileName, s_File, s_TotalSize, s_CurrentOffset;
    // The bound is repeated at the definition, so a new member means changing both. A bound larger
    // than the list of entries would leave null pointers at the end of the table.
    static CMwMemberInfo* const s_NodTable[6];
    // CNetFileTransferDownload
    static CMwMemberInfo s_DownloadState, s_PriorityLevel, s_NbOfEffectiveSources, s_IsActive, s_IsTransfering,
        s_Sources, s_AlreadyAskedMServer, s_MSErrorCount, s_Url;
    static CMwMemberInfo* const s_DownloadTable[9];
    // CNetFileTransferUpload
    static CMwMemberInfo s_UploadState, s_CanConnectClient, s_UploadIsOnTransaction, s_UploadConnection,
        s_UploadIdUpload, s_UploadIdDownload;
    static CMwMemberInfo* const s_UploadTable[6];
    // CNetSource
    static CMwMemberInfo s_SourceState, s_IsMSSource, s_SourceIsOnTransaction, s_OwnsFile, s_SourceIdUpload,
        s_SourceIdDownload, s_SourceConnection;
    static CMwMemberInfo* const s_SourceTable[7];
};

typedef CNetFileTransferMembers M;

// The member id is the class id combined with the member's place in its table: s_FileName carries
// 0x2 and is the third entry of s_NodTable. The other three classes number their members the same
// way.
CMwMemberInfo M::s_Name = MwStringInt(MW_FIELD(CNetFileTransferNod, m_Name), kNetClassId_CNetFileTransferNod | 0x0,
                                      "Name", "Name", kMwAccessRead);
// Computed, so there is no field location for the base class to read;
// CNetFileTransferNod::VirtualParamGet turns the numeric m_Checksum into text when asked.
CMwMemberInfo M::s_Checksum = MwString(MwComputed("m_Checksum"), kNetClassId_CNetFileTransferNod | 0x1, "Checksum",
                                       "Checksum", kMwAccessComputed);
CMwMemberInfo M::s_FileName = MwStringInt(MW_FIELD(CNetFileTransferNod, m_FileName),
                                          kNetClassId_CNetFileTransferNod | 0x2, "FileName", "FileName", kMwAccessRead);
CMwMemberInfo M::s_File = MwClass(MW_FIELD(CNetFileTransferNod, m_File), kNetClassId_CNetFileTransferNod | 0x3, "File",
                                  "File", kMwAccessRead);
CMwMemberInfo M::s_TotalSize = MwNatural(MW_FIELD(CNetFileTransferNod, m_TotalSize),
                                         kNetClassId_CNetFileTransferNod | 0x4, "TotalSize", "TotalSize", kMwAccessRead);
CMwMemberInfo M::s_CurrentOffset = MwNatural(MW_FIELD(CNetFileTransferNod, m_CurrentOffset),
                                             kNetClassId_CNetFileTransferNod | 0x5, "CurrentOffset", "CurrentOffset",
                                             kMwAccessRead);
// Keep this order in step with the low digits of the ids above. The table holds addresses only, so
// it is ready before the member objects themselves have been constructed.
CMwMemberInfo* const M::s_NodTable[6] = {&s_Name, &s_Checksum, &s_FileName, &s_File, &s_TotalSize, &s_CurrentOffset};

// Reads m_State directly and takes its text from s_DownloadStateNames, which is why that table
// must match the enum.
CMwMemberInfo M::s_DownloadState = MwEnum(MW_FIELD(CNetFileTransferDownload, m_State),
                                          kNetClassId_CNetFileTransferDownload | 0x0, "DownloadState", "DownloadState",
                                          kMwAccessRead, "DownloadState", s_DownloadStateNames);
// A computed number needs its own branch in CNetFileTransferDownload::VirtualParamGet. Declaring
// one here without that branch sends the read on to the base classes, which do not know it.
CMwMemberInfo M::s_PriorityLevel = MwNatural(MwComputed("m_PriorityLevel"), kNetClassId_CNetFileTransferDownload | 0x1,
                                             "PriorityLevel", "PriorityLevel", kMwAccessComputed);
CMwMemberInfo M::s_NbOfEffectiveSources = MwNatural(MwComputed("m_NbOfEffectiveSources"),
                                                    kNetClassId_CNetFileTransferDownload | 0x2, "NbOfEffectiveSources",
                                                    "NbOfEffectiveSources", kMwAccessComputed);
CMwMemberInfo M::s_IsActive = MwBool(MW_FIELD(CNetFileTransferDownload, m_IsActive),
                                     kNetClassId_CNetFileTransferDownload | 0x3, "IsActive", "IsActive", kMwAccessRead);
CMwMemberInfo M::s_IsTransfering = MwBool(MW_FIELD(CNetFileTransferDownload, m_IsTransfering),
                                          kNetClassId_CNetFileTransferDownload | 0x4, "IsTransfering", "IsTransfering",
                                          kMwAccessRead);
// The list itself is read-only, and the last argument takes the write bit out of the access given
// to its entries.
CMwMemberInfo M::s_Sources = MwArray<kMwTypeClass>(MW_FIELD(CNetFileTransferDownload, m_Sources),
                                                   kNetClassId_CNetFileTransferDownload | 0x5, "Sources", "Sources",
                                                   kMwAccessRead, "Source", 0xF & ~kMwAccessWrite);
CMwMemberInfo M::s_AlreadyAskedMServer = MwBool(MW_FIELD(CNetFileTransferDownload, m_AlreadyAskedMServer),
                                                kNetClassId_CNetFileTransferDownload | 0x6, "AlreadyAskedMServer",
                                                "AlreadyAskedMServer", kMwAccessRead);
CMwMemberInfo M::s_MSErrorCount = MwNatural(MwComputed("m_MSErrorCount"), kNetClassId_CNetFileTransferDownload | 0x7,
                                            "MSErrorCount", "MSErrorCount", kMwAccessComputed);
CMwMemberInfo M::s_Url = MwString(MW_FIELD(CNetFileTransferDownload, m_Url), kNetClassId_CNetFileTransferDownload | 0x8,
                                  "Url", "Url", kMwAccessRead);
// Nine entries for the ids 0x0 to 0x8, in that order.
CMwMemberInfo* const M::s_DownloadTable[9] = {
    &s_DownloadState, &s_PriorityLevel, &s_NbOfEffectiveSources, &s_IsActive, &s_IsTransfering,
    &s_Sources,       &s_AlreadyAskedMServer, &s_MSErrorCount, &s_Url,
};

CMwMemberInfo M::s_UploadState = MwEnum(MW_FIELD(CNetFileTransferUpload, m_State),
                                        kNetClassId_CNetFileTransferUpload | 0x0, "UploadState", "UploadState",
                                        kMwAccessRead, "UploadState", s_UploadStateNames);
CMwMemberInfo M::s_CanConnectClient = MwBool(MW_FIELD(CNetFileTransferUpload, m_CanConnectClient),
                                             kNetClassId_CNetFileTransferUpload | 0x1, "CanConnectClient",
                                             "CanConnectClient", kMwAccessRead);
// The prefix keeps this object apart from the source's member in the same struct. The name given
// to the member stays IsOnTransaction in both classes.
CMwMemberInfo M::s_UploadIsOnTransaction = MwBool(MW_FIELD(CNetFileTransferUpload, m_IsOnTransaction),
                                                  kNetClassId_CNetFileTransferUpload | 0x2, "IsOnTransaction",
                                                  "Is On Transaction", kMwAccessRead);
CMwMemberInfo M::s_UploadConnection = MwClass(MW_FIELD(CNetFileTransferUpload, m_Connection),
                                              kNetClassId_CNetFileTransferUpload | 0x3, "Connection", "Connection",
                                              kMwAccessRead);
// Uploads and sources both have an IdUpload and an IdDownload, but as separate objects. The
// computed reads compare addresses, so each class must test for its own pair.
CMwMemberInfo M::s_UploadIdUpload = MwNatural(MwComputed("m_IdUpload"), kNetClassId_CNetFileTransferUpload | 0x4,
                                              "IdUpload", "IdUpload", kMwAccessComputed);
CMwMemberInfo M::s_UploadIdDownload = MwNatural(MwComputed("m_IdDownload"), kNetClassId_CNetFileTransferUpload | 0x5,
                                                "IdDownload", "IdDownload", kMwAccessComputed);
CMwMemberInfo* const M::s_UploadTable[6] = {
    &s_UploadState, &s_CanConnectClient, &s_UploadIsOnTransaction, &s_UploadConnection, &s_UploadIdUpload,
    &s_UploadIdDownload,
};

CMwMemberInfo M::s_SourceState = MwEnum(MW_FIELD(CNetSource, m_State), kNetClassId_CNetSource | 0x0, "SourceState",
                                        "SourceState", kMwAccessRead, "SourceState", s_SourceStateNames);
// The member name differs from the field: the value comes from m_IsSourceFromMS, which
// RestartDownload sets on the source it creates.
CMwMemberInfo M::s_IsMSSource = MwBool(MW_FIELD(CNetSource, m_IsSourceFromMS), kNetClassId_CNetSource | 0x1,
                                       "IsMSSource", "Is MS Source", kMwAccessRead);
CMwMemberInfo M::s_SourceIsOnTransaction = MwBool(MW_FIELD(CNetSource, m_IsOnTransaction), kNetClassId_CNetSource | 0x2,
                                                  "IsOnTransaction", "IsOnTransaction", kMwAccessRead);
CMwMemberInfo M::s_OwnsFile = MwBool(MW_FIELD(CNetSource, m_OwnsFile), kNetClassId_CNetSource | 0x3, "OwnsFile",
                                     "Owns File", kMwAccessRead);
CMwMemberInfo M::s_SourceIdUpload = MwNatural(MwComputed("m_IdUpload"), kNetClassId_CNetSource | 0x4, "IdUpload",
                                              "IdUpload", kMwAccessComputed);
CMwMemberInfo M::s_SourceIdDownload = MwNatural(MwComputed("m_IdDownload"), kNetClassId_CNetSource | 0x5, "IdDownload",
                                                "IdDownload", kMwAccessComputed);
CMwMemberInfo M::s_SourceConnection = MwClass(MW_FIELD(CNetSource, m_Connection), kNetClassId_CNetSource | 0x6,
                                              "Connection", "Connection", kMwAccessRead);
CMwMemberInfo* const M::s_SourceTable[7] = {
    &s_SourceState,    &s_IsMSSource,       &s_SourceIsOnTransaction, &s_OwnsFile,
    &s_SourceIdUpload, &s_SourceIdDownload, &s_SourceConnection,
};

// The common base of downloads and uploads is registered without a factory; the three concrete
// classes below have one.
MW_DEFINE_CLASS(CNetFileTransferNod, kMwNoFactory, M::s_NodTable);
MW_DEFINE_CLASS(CNetFileTransferDownload, kMwFactory, M::s_DownloadTable);
MW_DEFINE_CLASS(CNetFileTransferUpload, kMwFactory, M::s_UploadTable);
MW_DEFINE_CLASS(CNetSource, kMwFactory, M::s_SourceTable);

/*
================
CNetFileTransferNod
================
*/

CNetFileTransferNod::~CNetFileTransferNod()
{
    // The stream is closed before the file is let go, since it may still have work under way on
    // it. For a download the stream is already gone by now, and CloseStream returns at once.
    CloseStream();
    SetFile(nullptr);
}

// Null lets go of the current file, as the destructor and RestartDownload do. Go through here
// rather than assigning m_File, so that the reference is kept in step.
void CNetFileTransferNod::SetFile(CSystemFidFile* fid)
{
    NetHoldNod(m_File, fid);
}

// Can be called repeatedly: m_Stream is cleared at the end, and a null stream means there is
// nothing to do. Downloads rely on this, because their destructor and the base destructor both
// call it.
void CNetFileTransferNod::CloseStream()
{
    if (!m_Stream)
        return;
    // Outstanding asynchronous work is cancelled first, so that none of it reaches a stream that
    // is closed or deleted.
    m_Stream->CancelAsyncIo();
    m_Stream->Close();
    delete m_Stream;
    m_Stream = nullptr;
}

// Answers the checksum as text and leaves the rest to CMwNod. The path is not touched before the
// member is known to be ours, so the base class sees it as it came.
u32 CNetFileTransferNod::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = CurrentMember(path);
    if (member != &M::s_Checksum)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    // The text is static, so one copy serves all transfer objects, and a checksum read on another
    // object replaces it too. The holder receives only its address; a caller that needs the text
    // longer must copy it.
    static CClassicString s_Text; // valid until the next read
    s_Text.SetIntEx(m_Checksum, false, 0, false, true, true);
    out->m_Value = &s_Text;
    return 0;
}

/*
================
CNetSource
================
*/

CNetSource::CNetSource() : m_IdDownload(NextId(s_SourceIds)) {}

// Gives up what the source owns: a reference on the connection, one on the peer, and the pending
// block itself. m_Download is left alone because it is a plain back pointer without a reference.
CNetSource::~CNetSource()
{
    if (m_Connection)
        m_Connection->Release();
    NetHoldNod<CNetServerInfo>(m_Peer, nullptr);
    delete m_PendingBlock;
}

// Sources match when they have the same download id and the same peer address, or the same id and
// no peer on either side. SetActiveSource uses this to leave entries equal to the chosen source
// running.
bool CNetSource::IsSame(const CNetSource& other) const
{
    // The negations reduce both pointers to yes or no, so one peer present and one absent counts
    // as different. Past this line both are set or both are null, and testing our own is enough
    // before reading the other's address.
    if (m_IdDownload != other.m_IdDownload || !m_Peer != !other.m_Peer)
        return false;
    return !m_Peer || m_Peer->m_Address1 == other.m_Peer->m_Address1;
}

void CNetSource::SetPeer(CNetServerInfo* peer)
{
    NetHoldNod(m_Peer, peer);
}

// Takes ownership of the block and deletes the one it replaces. Null just drops the old block.
// Passing the block already held changes nothing, where an unconditional delete would leave a
// dangling pointer.
void CNetSource::SetPendingBlock(CClassicMemoryBuffer* block)
{
    if (block != m_PendingBlock)
        delete m_PendingBlock;
    m_PendingBlock = block;
}

// Hands ownership to the caller, who must delete the block. The field is cleared so that the
// destructor does not delete it as well. Gives null when nothing is pending.
CClassicMemoryBuffer* CNetSource::TakePendingBlock()
{
    CClassicMemoryBuffer* block = m_PendingBlock;
    m_PendingBlock = nullptr;
    return block;
}

// Other members go straight to CMwNod, as a source is not a transfer object and has no checksum.
u32 CNetSource::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = CurrentMember(path);
    if (member == &M::s_SourceIdUpload)
        return Answer(path, member, out, m_IdUpload);
    if (member == &M::s_SourceIdDownload)
        return Answer(path, member, out, m_IdDownload);
    return CMwNod::VirtualParamGet(path, out);
}

/*
================
CNetFileTransferDownload
================
*/

CNetFileTransferDownload::CNetFileTransferDownload() = default;

// Pending writes go first, while the stream they were issued on is still open; then the stream,
// then the sources.
CNetFileTransferDownload::~CNetFileTransferDownload()
{
    DropPendingWrites();
    CloseStream();
    // Counts down with an unsigned index: three sources are visited as 2, 1, 0, and an empty list
    // ends before the first pass.
    for (u32 i = m_Sources.m_Count; i-- > 0;)
    {
        // Somebody else may still hold the source, for example EndSource with its extra reference.
        // Clearing the back pointer keeps it from reaching a destroyed download; ResetSource tests
        // for this null.
        m_Sources[i]->m_Download = nullptr;
        m_Sources[i]->Release();
    }
    m_Sources.Free();
}

// Handles the three computed numbers; the checksum is answered one level up, in
// CNetFileTransferNod.
u32 CNetFileTransferDownload::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = CurrentMember(path);
    if (member == &M::s_PriorityLevel)
        return Answer(path, member, out, m_PriorityLevel);
    if (member == &M::s_NbOfEffectiveSources)
        return Answer(path, member, out, m_NbOfEffectiveSources);
    if (member == &M::s_MSErrorCount)
        return Answer(path, member, out, m_MSErrorCount);
    return CNetFileTransferNod::VirtualParamGet(path, out);
}

// Takes a reference of its own, released in the destructor, so a source fresh from new can be
// passed directly. Duplicates are not looked for: a source added twice is listed and referenced
// twice.
void CNetFileTransferDownload::AddSource(CNetSource* source)
{
    source->AddRef();
    source->m_Download = this;
    m_Sources.Add(source);
}

// Searches by pointer, not by IsSame. A missing source gives the list's count: with three sources,
// 3 means not found. Compare with m_Count before using the result as an index.
u32 CNetFileTransferDownload::FindSource(const CNetSource* source) const
{
    for (u32 i = 0; i < m_Sources.m_Count; ++i)
        if (m_Sources[i] == source)
            return i;
    return m_Sources.m_Count;
}

// Only fully paused sources go back to the start. Those in kSource_ConnectingForPause still have a
// peer to notify and are left to finish.
void CNetFileTransferDownload::ResumePausedSources()
{
    for (u32 i = 0; i < m_Sources.m_Count; ++i)
        if (m_Sources[i]->m_State == kSource_Paused)
            m_Sources[i]->m_State = kSource_WaitingConnection;
}

// Takes ownership of both pointers. The block has to stay alive as long as its request, so the two
// are stored and deleted as a pair.
void CNetFileTransferDownload::AddPendingWrite(CSystemFileRequest* request, CClassicMemoryBuffer* block)
{
    m_PendingWrites.Add(CPendingWrite{request, block});
}

void CNetFileTransferDownload::DropPendingWrites()
{
    for (u32 i = 0; i < m_PendingWrites.m_Count; ++i)
    {
        // The request goes before its block, because a write still pending may be using the
        // block's bytes.
        delete m_PendingWrites[i].m_Request; // withdraws a pending one
        delete m_PendingWrites[i].m_Block;
    }
    m_PendingWrites.m_Count = 0;
}

// Frees the finished writes and keeps the pending ones. False means that a write finished in this
// pass in a state other than done. True does not mean the work is over: pending writes do not
// count against it. A failure is reported once, since its entry is removed, so the caller must act
// on it right away.
bool CNetFileTransferDownload::ReapWrites()
{
    bool allWritten = true;
    u32 kept = 0;
    for (u32 i = 0; i < m_PendingWrites.m_Count; ++i)
    {
        CPendingWrite& write = m_PendingWrites[i];
        // Read once, so that both tests below judge the same state even if the request finishes in
        // between.
        const u32 state = write.m_Request->GetState();
        if (state == CSystemFileRequest::kPending)
        {
            // Closes the gaps in place. For pending, done, pending the third entry moves to slot 1
            // and kept ends at 2. Since kept is never above i, no unvisited entry is overwritten.
            m_PendingWrites[kept++] = write;
            continue;
        }
        allWritten = allWritten && state == CSystemFileRequest::kDone;
        delete write.m_Request;
        delete write.m_Block;
    }
    // Entries beyond kept are deleted or moved ones, and the shorter count takes them out of
    // reach.
    m_PendingWrites.m_Count = kept;
    return allWritten;
}

/*
================
CNetFileTransferUpload
================
*/

CNetFileTransferUpload::CNetFileTransferUpload()
    : m_IdUpload(CNetSource::NextId(s_UploadIds)), m_ReadBuffer(new CClassicMemoryBuffer),
      m_SendBuffer(new CClassicMemoryBuffer)
{
}

// Both buffers come from the constructor and live as long as the upload, which is why StopUpload
// clears them without a null test. The base destructor then closes the stream and lets the file
// go.
CNetFileTransferUpload::~CNetFileTransferUpload()
{
    if (m_Connection)
        m_Connection->Release();
    NetHoldNod<CNetServerInfo>(m_Peer, nullptr);
    delete m_ReadBuffer;
    delete m_SendBuffer;
}

void CNetFileTransferUpload::SetPeer(CNetServerInfo* peer)
{
    NetHoldNod(m_Peer, peer);
}

// The ids mirror those of CNetSource: an upload draws its m_IdUpload from the local counter and
// needs m_IdDownload from the peer, while a source numbers its m_IdDownload.
u32 CNetFileTransferUpload::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = CurrentMember(path);
    if (member == &M::s_UploadIdUpload)
        return Answer(path, member, out, m_IdUpload);
    if (member == &M::s_UploadIdDownload)
        return Answer(path, member, out, m_IdDownload);
    return CNetFileTransferNod::VirtualParamGet(path, out);
}
