// Reads the input as a Kvn image: header, reference table and body (plain or compressed, binary
// or text), with object pointers between nodes that reference their children. Anything may fail
// the load; nothing may crash, hang, leak or allocate without bound.
#include "system/SystemArchiveKvn.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwNodId.h"
#include "utilities/ClassicLog.h"

namespace
{

// An identifier, a text, a framed real and two children. The children are not referenced: an
// input may make a node its own descendant, and the archive holds every node while it reads.
class CFuzzKvnNod : public CMwNod
{
    MW_DECLARE_CLASS(CFuzzKvnNod, CMwNod, 0x31001000)
    CMwNodId m_Id;
    float m_Real = 0;
    CClassicStringInt m_Name;
    CMwNod* m_Children[2] = {};

    CMwNodId* GetIdPtr() override { return &m_Id; }
    u32 GetChunkCount() const override { return 4; }
    u32 GetChunkId(u32 index) const override { return index ? 0x31001000 + index - 1 : kMwChunkId_CMwNod; }
    u32 GetChunkFlags(u32 chunkId) const override
    {
        switch (chunkId)
        {
        case 0x31001000: return 0x03;
        case 0x31001001: return 0x13;
        case 0x31001002: return 0x03;
        default: return CMwNod::GetChunkFlags(chunkId);
        }
    }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        switch (chunkId)
        {
        case 0x31001000:
            m_Id.Archive(archive);
            archive.ArchiveStringsInt(&m_Name);
            break;
        case 0x31001001: archive.ArchiveFloats(&m_Real); break;
        case 0x31001002:
            for (CMwNod*& child : m_Children)
                archive.ArchiveNodPtr(&child);
            break;
        default: CMwNod::ArchiveChunk(archive, chunkId);
        }
    }
};

} // namespace

MW_DEFINE_CLASS(CFuzzKvnNod, kMwFactory, nullptr);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static CMwClassInfo* const s_Records[] = {&CFuzzKvnNod::s_ClassInfo};
    CreateNodIdTable();
    RegisterFoundationClasses();
    MwRegisterClasses(s_Records);
    LinkClassRegistry();
    CClassicLog::Get().m_Disabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CSystemArchiveKvn archive;
    CClassicMemoryBuffer* image = new CClassicMemoryBuffer;
    image->Write(data, u32(size));
    image->Rewind();
    archive.SetStream(image);
    if (!archive.ReadHeader())
        return 0;
    CMwNod* main = CreateNodByClassId(archive.GetMainClassId());
    if (!main)
        return 0;
    main->AddRef();
    archive.SetMainNod(main);
    if (archive.ReadRefs())
        archive.ReadBody();
    main->Release();
    return 0;
}
