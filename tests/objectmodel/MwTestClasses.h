// Classes of the object model's tests, registered by RegisterTestClasses before the registry is
// linked. They live under engine numbers this system does not use: 0x30 (outside the engine-name
// table) and 0x20 (its row 32), plus the successor of a retired id (engine 7) and a stand-in
// for the one id outside the pattern (engine 0), which the script classes own elsewhere.
#pragma once

#include "MwTestSupport.h"

#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"

#include <string>
#include <vector>

constexpr u32 kTestEngine = 0x30;
constexpr u32 kTestClassId_Base = 0x30001000;
constexpr u32 kTestClassId_Child = 0x30002000;
constexpr u32 kTestClassId_Leaf = 0x30003000;
constexpr u32 kTestClassId_Abstract = 0x30004000;
constexpr u32 kTestClassId_Named = 0x30005000;
constexpr u32 kTestClassId_BadMembers = 0x30006000;
constexpr u32 kTestClassId_Chunks = 0x3000A000;
constexpr u32 kTestClassId_Owner = 0x3000B000;
constexpr u32 kTestClassId_LooseOwner = 0x3000C000;
constexpr u32 kTestClassId_Row32 = 0x20001000;
constexpr u32 kTestClassId_Successor = 0x07007000;

// Members 0x30001000, 0x30001001 and 0x30001003: a gap at index 2.
class CTestBase : public CMwNod
{
    MW_DECLARE_CLASS(CTestBase, CMwNod, kTestClassId_Base)
};

// No members of its own: enumerates its base's.
class CTestChild : public CTestBase
{
    MW_DECLARE_CLASS(CTestChild, CTestBase, kTestClassId_Child)
};

class CTestLeaf : public CTestChild
{
    MW_DECLARE_CLASS(CTestLeaf, CTestChild, kTestClassId_Leaf)
};

// No factory.
class CTestAbstract : public CMwNod
{
    MW_DECLARE_CLASS(CTestAbstract, CMwNod, kTestClassId_Abstract)
};

// Carries an identifier.
class CTestNamed : public CMwNod
{
    MW_DECLARE_CLASS(CTestNamed, CMwNod, kTestClassId_Named)
    CMwNodId m_Id;
    CMwNodId* GetIdPtr() override { return &m_Id; }
};

// Its member table is faulty: linking drops it.
class CTestBadMembers : public CMwNod
{
    MW_DECLARE_CLASS(CTestBadMembers, CMwNod, kTestClassId_BadMembers)
};

class CTestRow32 : public CMwNod
{
    MW_DECLARE_CLASS(CTestRow32, CMwNod, kTestClassId_Row32)
};

class CTestSuccessor : public CMwNod
{
    MW_DECLARE_CLASS(CTestSuccessor, CMwNod, kTestClassId_Successor)
};

class CTestOutsidePattern : public CMwNod
{
    MW_DECLARE_CLASS(CTestOutsidePattern, CMwNod, kMwClassIdOutsidePattern)
};

// Chunks given as data: each written in table order with its flags; a chunk with a body holds
// one u32. By default A (flags 3), B (0x13, framed), C (0x13, framed, empty) and D (flags 1, read
// only); the base chunk 0x01001000 is listed first, as classes do.
class CTestChunks : public CMwNod
{
    MW_DECLARE_CLASS(CTestChunks, CMwNod, kTestClassId_Chunks)

    struct Chunk
    {
        u32 m_Id;
        u32 m_Flags;
        bool m_HasBody;
        u32 m_Value;
    };
    std::vector<Chunk> m_Chunks = {
        {0x3000A000, 0x03, true, 0},
        {0x3000A001, 0x13, true, 0},
        {0x3000A002, 0x13, false, 0},
        {0x3000A003, 0x01, true, 0},
    };
    u32 m_Loaded = 0;                     // OnArchiveLoaded calls
    u32 m_ThrowIn = 0;                    // a chunk id whose ArchiveChunk throws

    Chunk* Find(u32 id);
    u32 Value(u32 id) { return Find(id)->m_Value; }
    u32 GetChunkCount() const override { return u32(m_Chunks.size()) + 1; }
    u32 GetChunkId(u32 index) const override { return index ? m_Chunks[index - 1].m_Id : kMwChunkId_CMwNod; }
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
    void OnArchiveLoaded() override { ++m_Loaded; }
};

// Chunk 0x3000B000: its identifier, then two typed children (nod references).
class CTestOwner : public CMwNod
{
    MW_DECLARE_CLASS(CTestOwner, CMwNod, kTestClassId_Owner)
    ~CTestOwner() override;
    CMwNodId m_Id;
    CTestChunks* m_First = nullptr;       // referenced
    CTestChunks* m_Second = nullptr;      // referenced
    CMwNodId* GetIdPtr() override { return &m_Id; }
    u32 GetChunkCount() const override { return 2; }
    u32 GetChunkId(u32 index) const override { return index ? kTestClassId_Owner : kMwChunkId_CMwNod; }
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Writes CTestOwner's chunk with children of any class.
class CTestLooseOwner : public CMwNod
{
    MW_DECLARE_CLASS(CTestLooseOwner, CMwNod, kTestClassId_LooseOwner)
    CMwNodId m_Id;
    CMwNod* m_First = nullptr;            // not referenced
    CMwNod* m_Second = nullptr;
    u32 GetChunkCount() const override { return 1; }
    u32 GetChunkId(u32) const override { return kTestClassId_Owner; }
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

void RegisterTestClasses();
u32 TestClassCount();                     // records RegisterTestClasses lists

// What LinkClassRegistry answered in main, and what it logged.
struct CTestLink
{
    bool m_Result = false;
    std::string m_Log;
};
extern CTestLink g_TestLink;
