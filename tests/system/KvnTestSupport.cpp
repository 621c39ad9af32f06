#include "KvnTestSupport.h"

#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

MW_DEFINE_CLASS(CKvnTestNode, kMwFactory, nullptr);
MW_DEFINE_CLASS(CKvnTestProxy, kMwFactory, nullptr);
MW_DEFINE_CLASS(CKvnTestNoFactory, kMwNoFactory, nullptr);

void RegisterKvnTestClasses()
{
    static CMwClassInfo* const s_Records[] = {
        &CKvnTestNode::s_ClassInfo,
        &CKvnTestProxy::s_ClassInfo,
        &CKvnTestNoFactory::s_ClassInfo,
    };
    MwRegisterClasses(s_Records);
}

CKvnTestNode::~CKvnTestNode()
{
    SetChild(m_First, nullptr);
    SetChild(m_Second, nullptr);
}

void CKvnTestNode::SetChild(CMwNod*& slot, CMwNod* child)
{
    if (child)
        child->AddRef();
    CMwNod* old = slot;
    slot = child;
    if (old)
        old->Release();
}

u32 CKvnTestNode::GetChunkId(u32 index) const
{
    return index ? kKvnTestClassId_Node + index - 1 : kMwChunkId_CMwNod;
}

u32 CKvnTestNode::GetChunkFlags(u32 chunkId) const
{
    switch (chunkId)
    {
    case kKvnTestClassId_Node:
    case kKvnTestClassId_Node + 2:
        return 0x03;
    case kKvnTestClassId_Node + 1:
        return 0x13;
    case kKvnTestClassId_Node + 3:
        return 0x06;
    default:
        return CMwNod::GetChunkFlags(chunkId);
    }
}

void CKvnTestNode::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    switch (chunkId)
    {
    case kKvnTestClassId_Node:
        m_Id.Archive(archive);
        archive.ArchiveU32s(&m_Value);
        archive.ArchiveStringsInt(&m_Name);
        return;
    case kKvnTestClassId_Node + 1:
        archive.ArchiveFloats(&m_Real);
        return;
    case kKvnTestClassId_Node + 2:
        for (CMwNod** slot : {&m_First, &m_Second})
        {
            CMwNod* child = *slot;
            archive.ArchiveNodPtr(&child);
            if (!archive.m_IsWriting)
                SetChild(*slot, child);
        }
        return;
    case kKvnTestClassId_Node + 3:
        archive.ArchiveU32s(&m_Tag);
        return;
    default:
        CMwNod::ArchiveChunk(archive, chunkId);
    }
}

CMwNod* CKvnTestProxy::Archive(CClassicArchive& archive)
{
    CMwNod::Archive(archive);
    if (archive.m_IsWriting)
        return nullptr;
    CKvnTestNode* real = new CKvnTestNode;
    real->m_Value = 99;
    return real;
}

/*
================
Helpers
================
*/

std::string KvnFixture(const char* name)
{
    std::ifstream in(std::string(BRASK_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string KvnBufferBytes(const CClassicMemoryBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::string KvnWriteImage(CMwNod* main, u32 flags)
{
    CSystemArchiveKvn archive;
    archive.SetSaveFlags(flags);
    EXPECT_TRUE(archive.WriteBodyToMemory(main));
    CClassicMemoryBuffer* out = new CClassicMemoryBuffer;
    archive.SetStream(out);
    EXPECT_TRUE(archive.WriteHeader());
    EXPECT_TRUE(archive.CheckRefs());
    EXPECT_TRUE(archive.WriteRefs());
    EXPECT_TRUE(archive.FlushBody());
    return KvnBufferBytes(*out);
}

CMwNod* KvnReadImage(const std::string& bytes, CSystemArchiveKvn* given)
{
    std::unique_ptr<CSystemArchiveKvn> own;
    CSystemArchiveKvn& archive = given ? *given : *(own = std::make_unique<CSystemArchiveKvn>());
    CClassicMemoryBuffer* in = new CClassicMemoryBuffer;
    in->Write(bytes.data(), u32(bytes.size()));
    in->Rewind();
    archive.SetStream(in);
    if (!archive.ReadHeader())
        return nullptr;
    CMwNod* main = CreateNodByClassId(archive.GetMainClassId());
    if (!main)
        return nullptr;
    main->AddRef();
    archive.SetMainNod(main);
    if (!archive.ReadRefs() || !archive.ReadBody())
    {
        main->Release();
        return nullptr;
    }
    return main;
}
