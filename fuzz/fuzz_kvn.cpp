// Reads the input as a Kvn memory image, as network messages and duplicates are read: header,
// reference table resolved through a file-id tree (rooted in a folder that does not exist, so no
// file is found or opened), and body (plain or compressed, binary or text) with object and fid
// pointers. The first byte picks the load mode. Anything may fail the load; nothing may crash,
// hang, leak or allocate without bound.
#include "system/SystemArchiveKvn.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwNodId.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "system/SystemFidFactory.h"
#include "system/SystemKvnServices.h"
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
    CSystemFid* m_Fid = nullptr;

    CMwNodId* GetIdPtr() override { return &m_Id; }
    u32 GetChunkCount() const override { return 5; }
    u32 GetChunkId(u32 index) const override { return index ? 0x31001000 + index - 1 : kMwChunkId_CMwNod; }
    u32 GetChunkFlags(u32 chunkId) const override
    {
        switch (chunkId)
        {
        case 0x31001000: return 0x03;
        case 0x31001001: return 0x13;
        case 0x31001002: return 0x03;
        case 0x31001003: return 0x03;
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
        case 0x31001003: archive.ArchiveFidPtr(&m_Fid); break;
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
    RegisterScriptClasses();
    RegisterSystemClasses();
    MwRegisterClasses(s_Records);
    LinkClassRegistry();
    CClassicLog::Get().m_Disabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    CSystemFidFactory factory(CClassicStringIntView(u"\\nonexistent-brask-fuzz\\GameData\\Dummy"),
                              CClassicStringIntView(u"\\nonexistent-brask-fuzz\\Resource\\Media"));
    CSystemKvnServices services(factory);
    CClassicMemoryBuffer image;
    image.Write(data + 1, u32(size - 1));
    CMwNod* read = nullptr;
    {
        CSystemArchiveKvn archive;
        archive.SetLoadMode(data[0] & 1 ? kKvnLoadRawBody : kKvnLoadFull);
        archive.LoadNodFromMemory(&image, &read);
    }
    services.RemoveMemoryFid(&image);
    if (read)
        read->Release();
    return 0;
}
