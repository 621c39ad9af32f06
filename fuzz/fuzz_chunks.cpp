// Reads the input as a node body: the chunk loop, identifiers and typed child references (in the
// test archive's Kvn-shaped form), binary or text after the first byte, from a memory stream or a
// file-like one that reads short. Anything may fail the load; nothing may crash, hang or leak.
#include "tests/objectmodel/MwTestArchive.h"

#include "objectmodel/MwNodId.h"
#include "utilities/ClassicLog.h"
#include "tests/support/TestStreams.h"

#include <cstring>

namespace
{

// A node with an identifier, a typed child, a framed chunk and a plain one. The child is not
// referenced: an input may make any node its own descendant, and the archive holds them all.
class CFuzzNod : public CMwNod
{
    MW_DECLARE_CLASS(CFuzzNod, CMwNod, 0x30001000)
    CMwNodId m_Id;
    CFuzzNod* m_Child = nullptr;
    u32 m_Value = 0;
    CClassicString m_Text;

    u32 GetChunkCount() const override { return 3; }
    u32 GetChunkId(u32 index) const override { return 0x30001000 | index; }
    u32 GetChunkFlags(u32 chunkId) const override
    {
        switch (chunkId)
        {
        case 0x30001000: return 0x03;
        case 0x30001001: return 0x13;
        case 0x30001002: return 0x01;
        default: return CMwNod::GetChunkFlags(chunkId);
        }
    }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        switch (chunkId)
        {
        case 0x30001000:
            m_Id.Archive(archive);
            MwArchiveNodPtr(archive, m_Child);
            break;
        case 0x30001001: archive.ArchiveStrings(&m_Text); break;
        case 0x30001002: archive.ArchiveU32s(&m_Value); break;
        default: CMwNod::ArchiveChunk(archive, chunkId);
        }
    }
};

class CFuzzOther : public CMwNod
{
    MW_DECLARE_CLASS(CFuzzOther, CMwNod, 0x30002000)
};

} // namespace

MW_DEFINE_CLASS(CFuzzNod, kMwFactory, nullptr);
MW_DEFINE_CLASS(CFuzzOther, kMwFactory, nullptr);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static CMwClassInfo* const s_Records[] = {&CFuzzNod::s_ClassInfo, &CFuzzOther::s_ClassInfo};
    CreateNodIdTable();
    RegisterFoundationClasses();
    MwRegisterClasses(s_Records);
    LinkClassRegistry();
    CClassicLog::Get().m_Disabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool text = data[0] & 1, fileLike = data[0] & 2;
    CFuzzNod* main = new CFuzzNod;
    main->AddRef();
    try
    {
        const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        CMwTestArchive archive(bytes, text);
        if (fileLike)
        {
            delete archive.DetachStream(false);
            archive.SetStream(NewTestPipe(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
        }
        archive.ReadMain(main);
    }
    catch (const CClassicBufferException&)
    {
    }
    main->Release();
    return 0;
}
