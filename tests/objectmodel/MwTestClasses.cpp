/*
 * Defines the class records of the test classes and the chunk code of those that archive data. The
 * member tables are bound to their classes by the MW_DEFINE_CLASS lines, and s_TestRecords gathers
 * the resulting records for registration. Chunked classes answer for their own chunk ids and pass
 * other ids on to CMwNod. The two owner classes share a chunk id and its flags but differ in who
 * keeps the children alive.
 */
#include "MwTestClasses.h"

#include "objectmodel/MwChunk.h"

#include <stdexcept>

CTestLink g_TestLink;

namespace
{

CMwMemberInfo s_BaseA = {14, 0x30001000, nullptr, "A", "m_A", "A", kMwAccessRead | kMwAccessWrite, 0};
CMwMemberInfo s_BaseB = {32, 0x30001001, nullptr, "B", "m_B", "B", kMwAccessRead, 0};
CMwMemberInfo s_BaseD = {1, 0x30001003, nullptr, "D", "m_D", "D", kMwAccessRead, 0};
CMwMemberInfo* const s_BaseMembers[] = {&s_BaseA, &s_BaseB, &s_BaseD};

CMwMemberInfo s_LeafX = {27, 0x30003000, nullptr, "X", "m_X", "X", kMwAccessRead, 0};
CMwMemberInfo* const s_LeafMembers[] = {&s_LeafX};

// Built like the entries above; its type number is what makes the table faulty.
CMwMemberInfo s_BadType = {63, 0x30006000, nullptr, "Bad", "m_Bad", "Bad", kMwAccessRead, 0};
CMwMemberInfo* const s_BadMembers[] = {&s_BadType};

} // namespace

MW_DEFINE_CLASS(CTestBase, kMwFactory, s_BaseMembers);
MW_DEFINE_CLASS(CTestChild, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestLeaf, kMwFactory, s_LeafMembers);
// With no factory, CreateNodByClassId has nothing to create, and CMwTestArchive fails the load on
// such a class id.
MW_DEFINE_CLASS(CTestAbstract, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CTestNamed, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestBadMembers, kMwFactory, s_BadMembers);
MW_DEFINE_CLASS(CTestChunks, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestOwner, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestLooseOwner, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestRow32, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestSuccessor, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestOutsidePattern, kMwFactory, nullptr);

namespace
{

// A new test class must be listed here to be registered; TestClassCount follows from the array's
// size.
CMwClassInfo* const s_TestRecords[] = {
    &CTestLeaf::s_ClassInfo, // before its parents: linking does not depend on the order
    &CTestBase::s_ClassInfo,
    &CTestChild::s_ClassInfo,
    &CTestAbstract::s_ClassInfo,
    &CTestNamed::s_ClassInfo,
    &CTestBadMembers::s_ClassInfo,
    &CTestChunks::s_ClassInfo,
    &CTestOwner::s_ClassInfo,
    &CTestLooseOwner::s_ClassInfo,
    &CTestRow32::s_ClassInfo,
    &CTestSuccessor::s_ClassInfo,
    &CTestOutsidePattern::s_ClassInfo,
};

} // namespace

void RegisterTestClasses()
{
    MwRegisterClasses(s_TestRecords);
    MwRegisterClasses(s_TestRecords); // a second call lists nothing twice
}

u32 TestClassCount()
{
    return sizeof s_TestRecords / sizeof s_TestRecords[0];
}

/*
================
Chunked test classes
================
*/

CTestChunks::Chunk* CTestChunks::Find(u32 id)
{
    // The result points into the vector, so it is valid only until m_Chunks is resized. An unknown
    // id gives null, which Value does not check for.
    for (Chunk& chunk : m_Chunks)
        if (chunk.m_Id == id)
            return &chunk;
    return nullptr;
}

u32 CTestChunks::GetChunkFlags(u32 chunkId) const
{
    for (const Chunk& chunk : m_Chunks)
        if (chunk.m_Id == chunkId)
            return chunk.m_Flags;
    // The base chunk 0x01001000 is counted by GetChunkCount but is not in m_Chunks, so it ends
    // here.
    return CMwNod::GetChunkFlags(chunkId);
}

void CTestChunks::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    Chunk* chunk = Find(chunkId);
    if (!chunk)
        return CMwNod::ArchiveChunk(archive, chunkId);
    // Thrown before the body is archived, and only for an id found in m_Chunks.
    if (chunkId == m_ThrowIn)
        throw std::runtime_error("chunk refused");
    // One call serves both directions. A chunk without a body, such as 0x3000A002, moves no bytes
    // here.
    if (chunk->m_HasBody)
        archive.ArchiveU32s(&chunk->m_Value);
}

CTestOwner::~CTestOwner()
{
    // Gives back the reference that ArchiveChunk adds on reading. Code that sets a child by hand
    // has to add one too.
    if (m_First)
        m_First->Release();
    if (m_Second)
        m_Second->Release();
}

namespace
{

// Both owners write chunk 0x3000B000.
u32 OwnerChunkFlags(const CMwNod& owner, u32 chunkId)
{
    // The qualified call bypasses virtual dispatch; a plain owner.GetChunkFlags would come back
    // here through the override and never end.
    return chunkId == kTestClassId_Owner ? 0x03 : owner.CMwNod::GetChunkFlags(chunkId);
}

} // namespace

u32 CTestOwner::GetChunkFlags(u32 chunkId) const
{
    return OwnerChunkFlags(*this, chunkId);
}

void CTestOwner::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kTestClassId_Owner)
        return CMwNod::ArchiveChunk(archive, chunkId);
    m_Id.Archive(archive);
    for (CTestChunks** child : {&m_First, &m_Second})
    {
        MwArchiveNodPtr(archive, *child);
        // The test archive's own references end with the archive, so the owner adds one per
        // member. A node read into both members gets two, matching the two releases in the
        // destructor.
        if (!archive.m_IsWriting && *child)
            (*child)->AddRef();
    }
}

u32 CTestLooseOwner::GetChunkFlags(u32 chunkId) const
{
    return OwnerChunkFlags(*this, chunkId);
}

void CTestLooseOwner::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kTestClassId_Owner)
        return CMwNod::ArchiveChunk(archive, chunkId);
    m_Id.Archive(archive);
    // No reference is added, so after a load the children live only as long as the archive or
    // another owner holds them.
    archive.ArchiveNodPtr(&m_First);
    archive.ArchiveNodPtr(&m_Second);
}
