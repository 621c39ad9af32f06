// The default fid loader and the fid cache record.
//
// CSystemDummyFidLoader: one process-wide instance (GetDummyFidLoader), made on first request,
// that loads a fid's object from its Kvn file with load mode 7 when asked as a fid's container.
//
// CSystemFidCache: two tables of {u32 key; wide string name}. Chunk 0x0B016000: u32 count A, A
// records (u32, wide string); u32 count B, B records. The chunk loop treats that chunk as
// foreign (its flags are the base's), so only a direct ArchiveChunk call reads or writes it.
#pragma once

#include "objectmodel/MwNod.h"
#include "system/SystemClassIds.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

class CSystemDummyFidLoader : public CMwNod
{
    MW_DECLARE_CLASS(CSystemDummyFidLoader, CMwNod, kSystemClassId_CSystemDummyFidLoader)

    CSystemDummyFidLoader() = default;
    ~CSystemDummyFidLoader() override;    // the instance pointer cleared when it is this one

    static CSystemDummyFidLoader* GetInstance(); // made on first request, count 0, never held here

    // *ioNod becomes the fid's object, with a reference for the caller. An object of class
    // 0x09020000 bound to the fid (of a file) reloads through its container, or itself; any other
    // request loads the fid's file with load mode 7.
    bool OnFidLoad(CMwNod** ioNod, CSystemFid* fid) override;
    bool OnFidLoadCheck(CMwNod** ioNod, CSystemFid* fid) override; // false

private:
    static inline CSystemDummyFidLoader* s_Instance = nullptr;
};

CSystemDummyFidLoader* GetDummyFidLoader();

class CSystemFidCache : public CMwNod
{
    MW_DECLARE_CLASS(CSystemFidCache, CMwNod, kSystemClassId_CSystemFidCache)

    struct CRecord
    {
        u32 m_Key = 0;
        CClassicStringInt m_Name;
    };

    u32 GetChunkCount() const override { return 2; }
    u32 GetChunkId(u32 index) const override; // 0x01001000, 0x0B016000
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

    CFastArray<CRecord> m_First;
    CFastArray<CRecord> m_Second;
};
