// Packs: files of game content (Kvn archives) that players exchange through the file transfer.
// The pack manager keeps the descriptors of known packs (file, size, CRC-32, last-use date),
// answers lookups by checksum or by file, resolves references to pack contents for the Kvn
// loader and hands small packs to the objects that asked for them.
//
// One manager exists while the System engine is registered, published through a process-wide
// pointer (GetSystemPackManager). Pending requests: the manager is among the requester's
// dependants once per request, so a requester that dies or is released drops its requests.
#pragma once

#include "objectmodel/MwNod.h"
#include "system/SystemClassIds.h"
#include "system/SystemRegistry.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

class CSystemFid;
class CSystemFids;

constexpr u64 kSystemSmallPackBytes = 20480; // packs up to this size are delivered at once

class CSystemPackDesc : public CMwNod
{
    MW_DECLARE_CLASS(CSystemPackDesc, CMwNod, kSystemClassId_CSystemPackDesc)

    CSystemPackDesc() = default;
    ~CSystemPackDesc() override;          // releases the fid and the attached object
    CSystemPackDesc(const CSystemPackDesc&) = delete;
    CSystemPackDesc& operator=(const CSystemPackDesc&) = delete;

    // The pack's file (a reference held; null: none). The previous fid and the attached object
    // are released; a fid's disk information is read again, its size and folder taken, and the
    // in-cache flag set when the manager's cache folder tree holds the same fid.
    void SetFid(CSystemFid* fid);
    CSystemFid* GetFid() const { return m_Fid; }
    void SetAttached(CMwNod* nod);        // referenced; released whenever the fid is set
    CMwNod* GetAttached() const { return m_Attached; }
    void UpdateDate();                    // now (UTC); the manager's changed flag set
    // The CRC-32 of the whole file (kept when it cannot be opened); disk information refreshed,
    // the manager's changed flag set.
    void ComputeChecksum();
    // False when the pack has a fid that neither itself nor a variant holds an object with;
    // otherwise whether a request for it is pending.
    bool IsAvailable();
    // The folder or fid that holds the pack's contents: neither in this system.
    virtual void GetPackContents(CSystemFids*& folder, CSystemFid*& fid);

    CSystemPackDesc* m_Linked = nullptr;  // looked up as well when a reference is resolved
    CSystemDateTime m_Date;               // last use, UTC
    CClassicStringInt m_Name;             // the file name offered to others
    CClassicString m_Url;                 // where it was fetched from
    u64 m_Size = 0;
    u32 m_Checksum = 0;
    CSystemFids* m_Folder = nullptr;      // the fid's folder
    u32 m_Expected = 0;                   // can still arrive: a failed lookup is no "not found"
    u32 m_InCache = 0;
    u32 m_Deferred = 0;                   // with the manager's flag: answered by the default file
    u32 m_ChecksumPending = 0;            // kept by the file transfer

private:
    CSystemFid* m_Fid = nullptr;          // referenced
    CMwNod* m_Attached = nullptr;         // referenced
};

// Oldest first: < 0 when a was used before b, 0 at the same millisecond. The date fields are
// compared in turn, so no millisecond is lost to a number too wide for its type.
int ComparePackDates(const CSystemPackDesc* a, const CSystemPackDesc* b);

typedef void (*SystemPackCallback)(CSystemPackDesc* desc);
typedef void (*SystemPackMissingCallback)(CSystemPackDesc* desc, CSystemFid* fid);

class CSystemPackManager : public CMwNod
{
    MW_DECLARE_CLASS(CSystemPackManager, CMwNod, kSystemClassId_CSystemPackManager)

    // A pending request: the descriptor and fid are referenced, the requester watched.
    struct CRequest
    {
        CSystemPackDesc* m_Desc;
        CClassicString m_Name;
        u32 m_ClassId;
        CSystemFid* m_Fid;                // the fid handed out
        CMwNod* m_Requester;
        u32 m_Serial;                     // tells a request from a later one in the same slot
    };

    CSystemPackManager() = default;
    ~CSystemPackManager() override;       // the requests cleared, every descriptor released
    CSystemPackManager(const CSystemPackManager&) = delete;
    CSystemPackManager& operator=(const CSystemPackManager&) = delete;

    void AddPack(CSystemPackDesc* desc);  // referenced; nothing when listed already
    // False for an index outside the list and for an available pack; otherwise the removal
    // callback, the pack's requests dropped, the descriptor released and removed (the last
    // entry takes its place). The changed flag is set either way.
    bool RemovePackAt(u32 index);
    bool RemovePack(CSystemPackDesc* desc);
    s32 IndexOf(const CSystemPackDesc* desc) const;
    s32 IndexOfFid(const CSystemFid* fid) const;
    CSystemPackDesc* FindByFid(const CSystemFid* fid) const;
    // Null for no or a zero checksum; among the packs with it, the first whose fid lies outside
    // the cache, else the first with a fid, else the first.
    CSystemPackDesc* FindByChecksum(const u32* checksum) const;
    // "%.8x_" of the checksum and the URL form of the name, made a plain file name.
    static void MakeCacheFileName(CClassicStringInt& out, const CClassicStringIntView& fileName, u32 checksum);
    // For a pack with a fid of at most kSystemSmallPackBytes: each request pending for it when
    // the call began is answered (OnFidDelivered with the fid handed out and the pack's fid),
    // the date updated. Callbacks may add or drop requests, or drop the pack: the pack, or null
    // when it left the list meanwhile.
    CSystemPackDesc* DeliverSmallPack(CSystemPackDesc* desc);
    void DropRequests(CSystemPackDesc* desc);
    void ClearRequests();                 // last first, each with the request-dropped callback
    void ReleaseAll();                    // the removal callback on each pack, then released
    // The fid of a pack's contents by name and class (no pack: in the root folder); notFound
    // when nothing can come.
    CSystemFid* FindPackFid(CSystemPackDesc* desc, const CClassicStringView& name, u32 classId, bool& notFound);
    // What stands for a reference to the contents of desc (the Kvn loader asks again with the
    // result until it no longer changes): the pack's fid, the linked pack's (with a request
    // recorded), or the default fid, with a request recorded when the pack can still come.
    CSystemFid* Resolve(CSystemPackDesc* desc, const CClassicStringView& name, u32 classId, CSystemFid* defaultFid,
                        CMwNod* requester);

    u32 GetPackCount() const { return m_Packs.m_Count; }
    CSystemPackDesc* GetPack(u32 i) const { return m_Packs[i]; }
    u32 GetRequestCount() const { return m_Requests.m_Count; }
    const CRequest& GetRequest(u32 i) const { return m_Requests[i]; }
    bool HasRequestFor(const CSystemPackDesc* desc) const;
    void SetCacheFolder(CSystemFids* folder); // referenced
    CSystemFids* GetCacheFolder() const { return m_CacheFolder; }

    void OnNodDestroyed(CMwNod* nod) override;
    void OnNodReleased(CMwNod* nod) override;

    u32 m_Deferred = 0;
    SystemPackCallback m_OnRemoved = nullptr;
    SystemPackCallback m_OnRequestDropped = nullptr;
    SystemPackMissingCallback m_OnMissing = nullptr;
    CClassicStringInt m_ListFileName;
    u32 m_Changed = 0;

private:
    void AddRequest(CSystemPackDesc* desc, const CClassicStringView& name, u32 classId, CSystemFid* fid,
                    CMwNod* requester);
    s32 FindRequestOf(const CMwNod* requester) const;
    s32 FindRequestBySerial(u32 serial) const;
    void TakeRequest(u32 index);          // its references dropped, the last takes its place
    void DropRequest(u32 index);          // taken, then the dropped-request hook told of its desc
    void RemovePackSlot(u32 index);

    CFastBuffer<CRequest> m_Requests;
    CFastBuffer<CSystemPackDesc*> m_Packs; // referenced
    CSystemFids* m_CacheFolder = nullptr; // referenced
    u32 m_NextSerial = 1;
};

// The process-wide manager (the System engine's): null while none is registered.
CSystemPackManager* GetSystemPackManager();
void SetSystemPackManager(CSystemPackManager* manager);
