// Classes and helpers of the Kvn tests. The classes live under engine 0x31, which this system
// does not use; RegisterKvnTestClasses lists them before the registry is linked.
#pragma once

#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"
#include "utilities/ClassicLog.h"
#include "utilities/ClassicString.h"

#include <cstdlib>
#include <string>

class CClassicMemoryBuffer;
class CSystemArchiveKvn;

constexpr u32 kKvnTestClassId_Node = 0x31001000;
constexpr u32 kKvnTestClassId_Proxy = 0x31002000;
constexpr u32 kKvnTestClassId_NoFactory = 0x31003000;
constexpr u32 kKvnTestClassId_FidHolder = 0x31004000;

// Chunks: 0x31001000 (flags 3) identifier, value, name; 0x31001001 (0x13, framed) a real;
// 0x31001002 (3) two object pointers; 0x31001003 (0x06: only under the 'E' selector) a tag.
// The children are referenced.
class CKvnTestNode : public CMwNod
{
    MW_DECLARE_CLASS(CKvnTestNode, CMwNod, kKvnTestClassId_Node)
    ~CKvnTestNode() override;

    CMwNodId m_Id;
    u32 m_Value = 0;
    CClassicStringInt m_Name;
    float m_Real = 0;
    u32 m_Tag = 0;
    CMwNod* m_First = nullptr;
    CMwNod* m_Second = nullptr;

    void SetChild(CMwNod*& slot, CMwNod* child); // references the new, releases the old

    CMwNodId* GetIdPtr() override { return &m_Id; }
    u32 GetChunkCount() const override { return 5; }
    u32 GetChunkId(u32 index) const override;
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Reading it gives a CKvnTestNode with value 99 in its place (the replacement rule).
class CKvnTestProxy : public CMwNod
{
    MW_DECLARE_CLASS(CKvnTestProxy, CMwNod, kKvnTestClassId_Proxy)
    CMwNod* Archive(CClassicArchive& archive) override;
};

// Registered without factory: a file naming it fails to load.
class CKvnTestNoFactory : public CMwNod
{
    MW_DECLARE_CLASS(CKvnTestNoFactory, CMwNod, kKvnTestClassId_NoFactory)
};

// Chunk 0x31004000 (flags 3): a fid pointer, referenced.
class CKvnTestFidHolder : public CMwNod
{
    MW_DECLARE_CLASS(CKvnTestFidHolder, CMwNod, kKvnTestClassId_FidHolder)
    ~CKvnTestFidHolder() override;
    CSystemFid* m_Held = nullptr;
    void Hold(CSystemFid* fid);
    u32 GetChunkCount() const override { return 2; }
    u32 GetChunkId(u32 index) const override { return index ? kKvnTestClassId_FidHolder : kMwChunkId_CMwNod; }
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

void RegisterKvnTestClasses();

// The main flush's text since the last call, cleared.
inline std::string TakeKvnLog()
{
    const CClassicString& text = CClassicLog::GetPrimaryText();
    std::string seen(text.Text(), text.Length());
    CClassicLog::ClearPrimaryText();
    return seen;
}

// A u32 as its 4 little-endian bytes.
inline std::string KvnU32(u32 v)
{
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return std::string(bytes, 4);
}

// Bytes from hexadecimal pairs; blanks and line breaks are ignored.
inline std::string KvnBin(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; *p; ++p)
        if (*p != ' ' && *p != '\n')
        {
            const char pair[3] = {p[0], p[1], 0};
            bytes += char(std::strtoul(pair, nullptr, 16));
            ++p;
        }
    return bytes;
}

// A fixture file's bytes.
std::string KvnFixture(const char* name);
std::string KvnBufferBytes(const CClassicMemoryBuffer& buffer);

// One reference to a node, released at the end of the scope.
struct CKvnNodRef
{
    CMwNod* m_Nod = nullptr;
    CKvnNodRef() = default;
    explicit CKvnNodRef(CMwNod* nod) : m_Nod(nod)
    {
        if (nod)
            nod->AddRef();
    }
    ~CKvnNodRef()
    {
        if (m_Nod)
            m_Nod->Release();
    }
    CKvnNodRef(const CKvnNodRef&) = delete;
    CKvnNodRef& operator=(const CKvnNodRef&) = delete;
    CKvnTestNode* Node() const { return static_cast<CKvnTestNode*>(m_Nod); }
};

// The format steps in the order a save runs them, into a memory image (the steps expected true).
std::string KvnWriteImage(CMwNod* main, u32 flags);
// The reading steps in the order a load runs them, through the given archive or a fresh one:
// the main object with a reference for the caller, or null when a step fails.
CMwNod* KvnReadImage(const std::string& bytes, CSystemArchiveKvn* archive = nullptr);

// Main "root" (name Main, value 7, real 0.5, tag 5) whose two pointers are the same leaf
// (value 1, name "leaf"): the tree of the fixtures Tree.Binary.Kvn and Tree.Text.Kvn.
struct CKvnTestTree
{
    CKvnNodRef m_Root{new CKvnTestNode};
    CKvnTestNode* m_Leaf = new CKvnTestNode;
    CKvnTestTree();
};

// read is such a tree, with the tag given.
void ExpectKvnTree(CMwNod* read, u32 tag = 5);
