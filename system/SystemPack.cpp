/*
 * Keeps the known pack descriptors and the requests of nods that wait for a pack. Resolve looks a
 * name up in a pack; when the fid it hands out is only provisional, it records a request, which
 * DeliverSmallPack later answers with the descriptor's own fid. A request holds references to its
 * descriptor and fid but only a plain pointer to the requester, so the manager registers as the
 * requester's dependant to hear of its end. Callbacks may alter both lists, so the code holds
 * references across them and looks entries up again by pointer or serial instead of trusting an
 * index.
 */
#include "system/SystemPack.h"

#include "system/SystemFid.h"
#include "system/SystemFidFactory.h"
#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "system/SystemPath.h"
#include "utilities/ClassicHash.h"

#include <tuple>

MW_DEFINE_CLASS(CSystemPackDesc, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CSystemPackManager, kMwNoFactory, nullptr);

namespace
{

CSystemPackManager* s_Manager = nullptr;

void NoteChanged()
{
    if (s_Manager)
        s_Manager->m_Changed = 1;
}

// The new nod is referenced before the old one is released, so storing the same nod again cannot
// destroy it. The slot is already updated when Release runs, in case that leads back here.
template <class T> void Hold(T*& slot, T* nod)
{
    if (nod)
        nod->AddRef();
    T* old = slot;
    slot = nod;
    if (old)
        old->Release();
}

// The same fid somewhere below folder: sub-folders first, then the leaves.
bool TreeHolds(const CSystemFids* folder, const CSystemFid* fid)
{
    for (u32 i = 0; i < folder->GetTreeCount(); ++i)
        if (TreeHolds(folder->GetTree(i), fid))
            return true;
    for (u32 i = 0; i < folder->GetLeafCount(); ++i)
        if (folder->GetLeaf(i)->IsSameFid(fid))
            return true;
    return false;
}

} // namespace

CSystemPackManager* GetSystemPackManager()
{
    return s_Manager;
}

void SetSystemPackManager(CSystemPackManager* manager)
{
    // No reference is taken; the manager's destructor clears the pointer if it is still the
    // current one.
    s_Manager = manager;
}

/*
================
CSystemPackDesc
================
*/

CSystemPackDesc::~CSystemPackDesc()
{
    // The casts are needed because T is deduced from both arguments, and a bare nullptr would not
    // fit.
    Hold(m_Attached, static_cast<CMwNod*>(nullptr));
    Hold(m_Fid, static_cast<CSystemFid*>(nullptr));
}

void CSystemPackDesc::SetAttached(CMwNod* nod)
{
    Hold(m_Attached, nod);
}

void CSystemPackDesc::SetFid(CSystemFid* fid)
{
    // The attached nod goes together with the old fid, so a caller that wants one must call
    // SetAttached after SetFid.
    Hold(m_Attached, static_cast<CMwNod*>(nullptr));
    Hold(m_Fid, fid);
    m_Size = 0;
    m_Folder = nullptr;
    m_InCache = 0;
    if (!fid)
        return;
    fid->MarkInfoStale();
    fid->RefreshInfo(nullptr);
    if (const CSystemFidFile* file = fid->AsFile())
        m_Size = file->GetFileSize();
    m_Folder = fid->GetFolder();
    const CSystemFids* cache = s_Manager ? s_Manager->GetCacheFolder() : nullptr;
    // Worked out once, against the cache folder of this moment: a later SetCacheFolder does not
    // update it.
    m_InCache = cache && TreeHolds(cache, fid);
}

void CSystemPackDesc::UpdateDate()
{
    m_Date.SetNowUtc();
    NoteChanged();
}

void CSystemPackDesc::ComputeChecksum()
{
    if (!m_Fid)
        return;
    CClassicStringInt path;
    m_Fid->GetFullFileName(path);
    CSystemFileBuffer file;
    if (file.Open(path, false, false, false, false))
    {
        u8 block[64 * 1024];
        u32 crc = 0;
        // Each block continues from the CRC of the one before, so the block size does not affect
        // the result. An empty file gives 0, which FindByChecksum takes as no checksum. When the
        // file cannot be opened, the former checksum stays.
        for (u32 n; (n = file.Read(block, sizeof block)) > 0;)
            crc = Crc32Update(crc, block, n);
        m_Checksum = crc;
    }
    m_Fid->MarkInfoStale();
    m_Fid->RefreshInfo(nullptr);
    NoteChanged();
}

void CSystemPackDesc::GetPackContents(CSystemFids*& folder, CSystemFid*& fid)
{
    // With both null there are no contents to search: IsAvailable then goes by m_Fid and the
    // pending requests, and FindPackFid by m_Expected.
    folder = nullptr;
    fid = nullptr;
}

// True makes RemovePackAt refuse to remove the pack. The call is not a pure query: when a fid of
// the contents holds a nod, the pack's date is renewed and the manager marked as changed.
bool CSystemPackDesc::IsAvailable()
{
    CSystemFids* folder;
    CSystemFid* contents;
    GetPackContents(folder, contents);
    if (folder || contents)
    {
        bool held = contents && contents->HoldsNod();
        if (folder)
        {
            CFastBuffer<CSystemFid*> fids;
            folder->CollectFids(fids, true);
            for (u32 i = 0; i < fids.m_Count && !held; ++i)
                held = fids[i]->HoldsNod();
            fids.Free();
        }
        if (held)
            UpdateDate();
        return held;
    }
    // For a pack without contents, a fid that holds no nod settles the answer, even with requests
    // pending. Otherwise a pending request decides.
    if (m_Fid && !m_Fid->HoldsNod())
        return false;
    return s_Manager && s_Manager->HasRequestFor(this);
}

int ComparePackDates(const CSystemPackDesc* a, const CSystemPackDesc* b)
{
    // Tuples compare field by field from the left, so the fields must run from year down to
    // millisecond: the last day of one year sorts before the first day of the next, although its
    // month is larger.
    const auto fields = [](const CSystemDateTime& d) {
        return std::make_tuple(d.GetYear(), d.GetMonth(), d.GetDay(), d.GetHour(), d.GetMinute(), d.GetSecond(),
                               d.GetMillisecond());
    };
    const auto x = fields(a->m_Date), y = fields(b->m_Date);
    return x < y ? -1 : y < x ? 1 : 0;
}

/*
================
CSystemPackManager
================
*/

CSystemPackManager::~CSystemPackManager()
{
    // Runs first so that no requester keeps this manager as a dependant once it is gone.
    ClearRequests();
    for (u32 i = m_Packs.m_Count; i-- > 0;)
        m_Packs[i]->Release();
    m_Packs.Free();
    m_Requests.Free();
    Hold(m_CacheFolder, static_cast<CSystemFids*>(nullptr));
    if (s_Manager == this)
        s_Manager = nullptr;
}

void CSystemPackManager::SetCacheFolder(CSystemFids* folder)
{
    Hold(m_CacheFolder, folder);
}

void CSystemPackManager::AddPack(CSystemPackDesc* desc)
{
    if (!desc || IndexOf(desc) >= 0)
        return;
    desc->AddRef();
    m_Packs.Add(desc);
}

void CSystemPackManager::RemovePackSlot(u32 index)
{
    CSystemPackDesc* desc = m_Packs[index];
    // The last entry fills the gap, so the order is not kept: removing slot 0 of A, B, C leaves C,
    // B. The release comes last, when the list is consistent again, since it may destroy the
    // descriptor.
    m_Packs[index] = m_Packs[m_Packs.m_Count - 1];
    --m_Packs.m_Count;
    desc->Release();
}

bool CSystemPackManager::RemovePackAt(u32 index)
{
    m_Changed = 1;
    if (index >= m_Packs.m_Count || m_Packs[index]->IsAvailable())
        return false;
    CSystemPackDesc* desc = m_Packs[index];
    desc->AddRef(); // the callback may look at the list
    if (m_OnRemoved)
        m_OnRemoved(desc);
    DropRequests(desc);
    // Looked up again because the callback may have moved or removed the entry; a negative index
    // means it is already gone.
    const s32 at = IndexOf(desc);
    if (at >= 0)
        RemovePackSlot(u32(at));
    desc->Release();
    return true;
}

bool CSystemPackManager::RemovePack(CSystemPackDesc* desc)
{
    const s32 index = IndexOf(desc);
    if (index < 0)
    {
        m_Changed = 1;
        return false;
    }
    return RemovePackAt(u32(index));
}

s32 CSystemPackManager::IndexOf(const CSystemPackDesc* desc) const
{
    for (u32 i = 0; i < m_Packs.m_Count; ++i)
        if (m_Packs[i] == desc)
            return s32(i);
    return -1;
}

s32 CSystemPackManager::IndexOfFid(const CSystemFid* fid) const
{
    // The test on fid makes a null argument find nothing; without it, null would match the first
    // descriptor that has no fid.
    for (u32 i = 0; i < m_Packs.m_Count && fid; ++i)
        if (m_Packs[i]->GetFid() == fid)
            return s32(i);
    return -1;
}

CSystemPackDesc* CSystemPackManager::FindByFid(const CSystemFid* fid) const
{
    const s32 index = IndexOfFid(fid);
    return index < 0 ? nullptr : m_Packs[u32(index)];
}

CSystemPackDesc* CSystemPackManager::FindByChecksum(const u32* checksum) const
{
    if (!checksum || !*checksum)
        return nullptr;
    // Preference among equal checksums: a fid outside the cache, then the first fid inside it,
    // then the first descriptor without a fid. If the list holds those three in reverse order, the
    // last one is returned.
    CSystemPackDesc *first = nullptr, *withFid = nullptr;
    for (u32 i = 0; i < m_Packs.m_Count; ++i)
    {
        CSystemPackDesc* desc = m_Packs[i];
        if (desc->m_Checksum != *checksum)
            continue;
        if (desc->GetFid() && !desc->m_InCache)
            return desc;
        if (!first)
            first = desc;
        if (!withFid && desc->GetFid())
            withFid = desc;
    }
    return withFid ? withFid : first;
}

void CSystemPackManager::MakeCacheFileName(CClassicStringInt& out, const CClassicStringIntView& fileName, u32 checksum)
{
    CClassicString name;
    // The checksum in front keeps files of the same name but different contents apart: 0x1a2b
    // gives the prefix "00001a2b_".
    name.Format("%.8x_", checksum);
    CClassicString url;
    CClassicStringInt(fileName).UrlEncode(url);
    name.Append(url.GetView());
    SanitizeFileName(out, CClassicStringInt(name.GetView()), false);
}

bool CSystemPackManager::HasRequestFor(const CSystemPackDesc* desc) const
{
    for (u32 i = 0; i < m_Requests.m_Count; ++i)
        if (m_Requests[i].m_Desc == desc)
            return true;
    return false;
}

s32 CSystemPackManager::FindRequestOf(const CMwNod* requester) const
{
    for (u32 i = 0; i < m_Requests.m_Count; ++i)
        if (m_Requests[i].m_Requester == requester)
            return s32(i);
    return -1;
}

s32 CSystemPackManager::FindRequestBySerial(u32 serial) const
{
    for (u32 i = 0; i < m_Requests.m_Count; ++i)
        if (m_Requests[i].m_Serial == serial)
            return s32(i);
    return -1;
}

// The requester must not be null; Resolve checks this before calling. The serial identifies the
// request for good, whereas its index changes when TakeRequest moves entries.
void CSystemPackManager::AddRequest(CSystemPackDesc* desc, const CClassicStringView& name, u32 classId,
                                    CSystemFid* fid, CMwNod* requester)
{
    if (desc)
        desc->AddRef();
    if (fid)
        fid->AddRef();
    CRequest request{desc, CClassicString(name), classId, fid, requester, m_NextSerial++};
    m_Requests.Add(request);
    requester->AddDependant(this);
}

// Removes the entry and gives back its two references, but does not detach from the requester,
// which is left to the caller. The last entry moves into the gap, so indexes held from before are
// no longer valid.
void CSystemPackManager::TakeRequest(u32 index)
{
    CSystemPackDesc* desc = m_Requests[index].m_Desc;
    CSystemFid* fid = m_Requests[index].m_Fid;
    const u32 last = m_Requests.m_Count - 1;
    if (index != last)
        m_Requests[index] = m_Requests[last];
    m_Requests[last].m_Name.Truncate(0);
    --m_Requests.m_Count;
    // Releasing waits until the list is whole again, because it may destroy the object and lead
    // back into the manager.
    if (fid)
        fid->Release();
    if (desc)
        desc->Release();
}

// Callers must go on with the returned pointer: it is null when the descriptor is not in the pack
// list after the callbacks. A descriptor that is null, has no fid or is over the size limit comes
// back as it was, with its requests still waiting.
CSystemPackDesc* CSystemPackManager::DeliverSmallPack(CSystemPackDesc* desc)
{
    if (!desc || !desc->GetFid() || desc->m_Size > kSystemSmallPackBytes)
        return desc;
    desc->AddRef(); // a callback may drop it
    CFastBuffer<u32> serials; // the requests pending now; those added meanwhile wait
    for (u32 i = 0; i < m_Requests.m_Count; ++i)
        if (m_Requests[i].m_Desc == desc)
            serials.Add(m_Requests[i].m_Serial);
    for (u32 k = 0; k < serials.m_Count; ++k)
    {
        const s32 index = FindRequestBySerial(serials[k]);
        if (index < 0)
            continue; // dropped by an earlier callback
        // TakeRequest gives up the request's reference, so another is needed to keep the old fid
        // alive until the requester has swapped it.
        CSystemFid* handedOut = m_Requests[u32(index)].m_Fid;
        if (handedOut)
            handedOut->AddRef();
        CMwNod* requester = m_Requests[u32(index)].m_Requester;
        // The request leaves the list before the call, so a callback sees the list as it is
        // and cannot have this request answered twice.
        TakeRequest(u32(index));
        requester->RemoveDependant(this);
        requester->OnFidDelivered(handedOut, desc->GetFid());
        desc->UpdateDate();
        if (handedOut)
            handedOut->Release();
    }
    serials.Free();
    // Must be asked before the release, after which the descriptor may no longer exist.
    const bool listed = IndexOf(desc) >= 0;
    desc->Release();
    return listed ? desc : nullptr;
}

void CSystemPackManager::DropRequests(CSystemPackDesc* desc)
{
    for (u32 i = 0; i < m_Requests.m_Count;)
    {
        if (m_Requests[i].m_Desc != desc)
        {
            ++i;
            continue;
        }
        CMwNod* requester = m_Requests[i].m_Requester;
        // The index does not advance here, because the request moved into this slot has not been
        // looked at yet.
        TakeRequest(i);
        requester->RemoveDependant(this);
    }
}

void CSystemPackManager::ClearRequests()
{
    // Works from the end, so no entry has to move, and tests the count again each time because the
    // callback may change the list.
    while (m_Requests.m_Count)
    {
        const u32 last = m_Requests.m_Count - 1;
        CMwNod* requester = m_Requests[last].m_Requester;
        CSystemPackDesc* desc = m_Requests[last].m_Desc;
        if (desc)
            desc->AddRef();
        requester->RemoveDependant(this);
        TakeRequest(last);
        if (m_OnRequestDropped)
            m_OnRequestDropped(desc);
        if (desc)
            desc->Release();
    }
}

void CSystemPackManager::ReleaseAll()
{
    while (m_Packs.m_Count)
    {
        CSystemPackDesc* desc = m_Packs[m_Packs.m_Count - 1];
        // The entry leaves the list before the callback, and its reference is held by this loop
        // until the release below. Unlike RemovePackAt, this neither asks IsAvailable nor drops
        // the pack's requests.
        --m_Packs.m_Count;
        if (m_OnRemoved)
            m_OnRemoved(desc);
        desc->Release();
    }
}

// Leaves the requester's dependants alone, since both callers are reacting to a notice from the
// requester itself.
void CSystemPackManager::DropRequest(u32 index)
{
    CSystemPackDesc* desc = m_Requests[index].m_Desc;
    if (desc)
        desc->AddRef();
    TakeRequest(index);
    if (m_OnRequestDropped)
        m_OnRequestDropped(desc);
    if (desc)
        desc->Release();
}

void CSystemPackManager::OnNodDestroyed(CMwNod* nod)
{
    const s32 index = FindRequestOf(nod);
    if (index < 0)
    {
        CMwNod::OnNodDestroyed(nod);
        return;
    }
    DropRequest(u32(index));
}

void CSystemPackManager::OnNodReleased(CMwNod* nod)
{
    const s32 index = FindRequestOf(nod);
    if (index >= 0)
        DropRequest(u32(index));
    CMwNod::OnNodReleased(nod); // detaches this entry: the requester dies with its last one
}

// A null result has two meanings: notFound true says the name is not in the pack, false says it
// may still arrive. Resolve waits only in the second case.
CSystemFid* CSystemPackManager::FindPackFid(CSystemPackDesc* desc, const CClassicStringView& name, u32 classId,
                                            bool& notFound)
{
    notFound = false;
    CSystemFids* folder = nullptr;
    CSystemFid* contents = nullptr;
    if (desc)
        desc->GetPackContents(folder, contents);
    else if (CSystemFidFactory* factory = CSystemFidFactory::GetCurrent())
        folder = factory->GetRootFolder();
    if (folder)
    {
        CSystemFid* found = folder->FindFidByNameAndClass(CClassicStringInt(name), classId);
        notFound = !found;
        if (found && desc)
            desc->UpdateDate();
        return found;
    }
    if (contents)
    {
        const u32 id = contents->GetMainClassId();
        // Contents made of a single fid are judged by class alone; the name is not compared. Only
        // GetPackContents can set contents, so desc is not null here.
        if (id != kSystemUnknownClassId && IsClassKindOf(id, classId))
        {
            desc->UpdateDate();
            return contents;
        }
        notFound = true;
        return nullptr;
    }
    // With nothing to search, a pack that is still expected leaves notFound false, so that a
    // request can be queued for it.
    notFound = desc && !desc->m_Expected;
    return nullptr;
}

CSystemFid* CSystemPackManager::Resolve(CSystemPackDesc* desc, const CClassicStringView& name, u32 classId,
                                        CSystemFid* defaultFid, CMwNod* requester)
{
    bool notFound = false;
    CSystemFid* own = FindPackFid(desc, name, classId, notFound);
    if (!own && !notFound && m_OnMissing)
        m_OnMissing(desc, nullptr);
    bool linkedNotFound = false;
    CSystemFid* linked = desc && desc->m_Linked ? FindPackFid(desc->m_Linked, name, classId, linkedNotFound) : nullptr;
    // Deferral needs the flag of both manager and descriptor. It then skips even a fid already
    // found, so the default is handed out and the pack's own fid comes through a request.
    if (!(m_Deferred && desc && desc->m_Deferred))
    {
        // The linked pack's fid goes before the pack's own. It serves for now, while the request
        // is recorded under desc, so a later delivery of desc replaces it. Without a requester
        // nobody could be told of the replacement, so the linked fid is passed over.
        if (linked && requester)
        {
            AddRequest(desc, name, classId, linked, requester);
            return linked;
        }
        if (own)
            return own;
    }
    // No request is made when the name is known to be absent, when nobody would receive the
    // delivery, or when there is no default fid to replace.
    if (notFound || !requester || !defaultFid)
        return defaultFid;
    AddRequest(desc, name, classId, defaultFid, requester);
    return defaultFid;
}
