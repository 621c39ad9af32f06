/*
 * Provides small object classes whose chunks cover plain values, names, shared children and a fid
 * pointer, and passes them through the Kvn archive in memory. Each ArchiveChunk serves both
 * directions: the same calls write the fields or fill them, and m_IsWriting decides whether a
 * pointer just read must be stored with a reference. KvnWriteImage turns an object into bytes, and
 * KvnReadImage turns bytes into an object that the caller must release. CKvnTestTree builds a
 * known tree and ExpectKvnTree checks that a read one equals it.
 */
#include "KvnTestSupport.h"

#include "system/SystemArchiveKvn.h"
#include "system/SystemFid.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

MW_DEFINE_CLASS(CKvnTestNode, kMwFactory, nullptr);
MW_DEFINE_CLASS(CKvnTestProxy, kMwFactory, nullptr);
MW_DEFINE_CLASS(CKvnTestNoFactory, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CKvnTestFidHolder, kMwFactory, nullptr);

void RegisterKvnTestClasses()
{
    static CMwClassInfo* const s_Records[] = {
        &CKvnTestNode::s_ClassInfo,
        &CKvnTestProxy::s_ClassInfo,
        &CKvnTestNoFactory::s_ClassInfo,
        &CKvnTestFidHolder::s_ClassInfo,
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
    // The new child is referenced before the old one is released. If both are the same object with
    // a count of 1, the count goes 1, 2, 1; the other order would drop it to 0 first.
    if (child)
        child->AddRef();
    CMwNod* old = slot;
    slot = child;
    if (old)
        old->Release();
}

u32 CKvnTestNode::GetChunkId(u32 index) const
{
    // Index 0 is the base class chunk and indices 1 to 4 give 0x31001000 to 0x31001003, so index 3
    // is 0x31001002.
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
            // The archive works on a local copy, so when reading, the slot still holds its old
            // pointer until SetChild swaps the two with correct counts. Reading straight into the
            // slot would lose the old reference and take none on the new child.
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

CKvnTestFidHolder::~CKvnTestFidHolder()
{
    Hold(nullptr);
}

void CKvnTestFidHolder::Hold(CSystemFid* fid)
{
    if (fid)
        fid->AddRef();
    CSystemFid* old = m_Held;
    m_Held = fid;
    if (old)
        old->Release();
}

u32 CKvnTestFidHolder::GetChunkFlags(u32 chunkId) const
{
    return chunkId == kKvnTestClassId_FidHolder ? 0x03 : CMwNod::GetChunkFlags(chunkId);
}

void CKvnTestFidHolder::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kKvnTestClassId_FidHolder)
        return CMwNod::ArchiveChunk(archive, chunkId);
    CSystemFid* fid = m_Held;
    archive.ArchiveFidPtr(&fid);
    if (!archive.m_IsWriting)
        Hold(fid);
}

CMwNod* CKvnTestProxy::Archive(CClassicArchive& archive)
{
    // The base call runs first so that the proxy's own data is consumed before the replacement is
    // returned. When writing, null means that no other object takes its place.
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
    // Binary mode keeps line-ending bytes as they are. A file that cannot be opened gives an empty
    // string, not an error.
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
    // The body is built in memory before there is an output stream; the header, the references and
    // the held body then go out in that order. A failed step is reported but does not stop the
    // later ones.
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
    // This reference becomes the caller's on success and is given back when a later step fails.
    main->AddRef();
    archive.SetMainNod(main);
    if (!archive.ReadRefs() || !archive.ReadBody())
    {
        main->Release();
        return nullptr;
    }
    return main;
}

CKvnTestTree::CKvnTestTree()
{
    CKvnTestNode& root = *m_Root.Node();
    root.SetIdName("Main");
    root.m_Value = 7;
    root.m_Name = u"root";
    root.m_Real = 0.5f;
    root.m_Tag = 5;
    m_Leaf->m_Value = 1;
    m_Leaf->m_Name = u"leaf";
    // The leaf is held by these two slots alone, so m_Leaf is valid just as long as the root keeps
    // them.
    root.SetChild(root.m_First, m_Leaf);
    root.SetChild(root.m_Second, m_Leaf);
}

void ExpectKvnTree(CMwNod* read, u32 tag)
{
    // A failed ASSERT leaves this helper, not the calling test, which goes on.
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetClassId(), kKvnTestClassId_Node);
    CKvnTestNode& root = *static_cast<CKvnTestNode*>(read);
    EXPECT_STREQ(root.m_Id.GetNameChars(), "Main");
    EXPECT_EQ(root.m_Value, 7u);
    EXPECT_EQ(std::u16string(root.m_Name.Text(), root.m_Name.Length()), u"root");
    EXPECT_EQ(root.m_Real, 0.5f);
    EXPECT_EQ(root.m_Tag, tag);
    ASSERT_NE(root.m_First, nullptr);
    EXPECT_EQ(root.m_First, root.m_Second) << "an object met twice is read as one";
    EXPECT_EQ(root.m_First->GetRefCount(), 2u) << "held by its two pointers only";
    CKvnTestNode& leaf = *static_cast<CKvnTestNode*>(root.m_First);
    EXPECT_EQ(leaf.m_Value, 1u);
    EXPECT_TRUE(leaf.m_Id.IsUnassigned());
    EXPECT_EQ(leaf.m_First, nullptr) << "a null pointer stays null";
    EXPECT_EQ(leaf.m_Second, nullptr);
}
