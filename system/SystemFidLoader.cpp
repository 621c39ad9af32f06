/*
 * Loads the object of a fid, either through the fid's container or straight from its file, and
 * archives a small two-table cache node. OnFidLoad chooses the route from the object already in
 * *ioNod and the fid's container; GetInstance supplies the shared loader without keeping a
 * reference. The cache sends both tables through one helper, so reading and writing share one
 * field order.
 */
#include "system/SystemFidLoader.h"

#include "objectmodel/MwChunk.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemFid.h"

MW_DEFINE_CLASS(CSystemDummyFidLoader, kMwFactory, nullptr);
MW_DEFINE_CLASS(CSystemFidCache, kMwFactory, nullptr);

namespace
{

constexpr u32 kReloadingClassId = 0x09020000; // a class of another engine, absent from this program

} // namespace

/*
================
CSystemDummyFidLoader
================
*/

CSystemDummyFidLoader::~CSystemDummyFidLoader()
{
    // Another instance may die while the shared one lives; its pointer must then stay.
    if (s_Instance == this)
        s_Instance = nullptr;
}

CSystemDummyFidLoader* CSystemDummyFidLoader::GetInstance()
{
    if (!s_Instance)
        s_Instance = new CSystemDummyFidLoader;
    return s_Instance;
}

CSystemDummyFidLoader* GetDummyFidLoader()
{
    return CSystemDummyFidLoader::GetInstance();
}

bool CSystemDummyFidLoader::OnFidLoad(CMwNod** ioNod, CSystemFid* fid)
{
    if (!ioNod || !fid)
        return false;
    CMwNod* nod = *ioNod;
    if (nod && nod->GetFid() == fid && nod->IsKindOf(kReloadingClassId) && fid->GetBaseFid()->AsFile())
    {
        CMwNod* container = fid->GetContainer();
        // Asking itself as container would re-enter this branch without end.
        if (!container || container == this)
            return false; // the reload of such objects is code outside this program
        // The container gets a copy of the pointer, so *ioNod is unchanged on failure. Only the
        // same object coming back counts as success.
        CMwNod* copy = nod;
        if (!container->OnFidLoad(&copy, fid) || copy != nod)
            return false;
        nod->AddRef();
        return true;
    }
    CSystemArchiveKvn archive;
    archive.SetFid(fid);
    archive.SetLoadMode(kKvnLoadFull);
    *ioNod = nullptr;
    return archive.LoadFidFile(ioNod, false); // not LoadFid: this loader may be the fid's container
}

bool CSystemDummyFidLoader::OnFidLoadCheck(CMwNod**, CSystemFid*)
{
    return false;
}

/*
================
CSystemFidCache
================
*/

u32 CSystemFidCache::GetChunkId(u32 index) const
{
    return index ? u32(kSystemClassId_CSystemFidCache) : kMwChunkId_CMwNod;
}

namespace
{

void ArchiveRecords(CClassicArchive& archive, CFastArray<CSystemFidCache::CRecord>& records)
{
    u32 count = records.m_Count;
    archive.ArchiveU32s(&count);
    if (!archive.m_IsWriting)
    {
        // Each record takes at least 4 bytes, also as text lines.
        const CClassicBuffer* stream = archive.GetStream();
        // A position past the end counts as 0 bytes left instead of wrapping. With 40 bytes left,
        // 10 records pass and 11 fail; the 64-bit product keeps a huge count from wrapping to a
        // small one.
        const u32 left = stream->GetPosition() < stream->GetSize() ? stream->GetSize() - stream->GetPosition() : 0;
        if (u64(count) * 4 > left)
            MwFailLoad(archive, "more fid cache records than the data holds");
        records.SetCount(count);
    }
    for (u32 i = 0; i < count; ++i)
    {
        archive.ArchiveU32s(&records[i].m_Key);
        archive.ArchiveStringsInt(&records[i].m_Name);
    }
}

} // namespace

void CSystemFidCache::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kSystemClassId_CSystemFidCache)
    {
        CMwNod::ArchiveChunk(archive, chunkId);
        return;
    }
    ArchiveRecords(archive, m_First);
    ArchiveRecords(archive, m_Second);
}
