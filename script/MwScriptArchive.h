// Archiving shared by every script class: the chunk tables, counts read from outside data, owned
// children and lists of owned children.
//
// Each script class lists its chunks after those of the class it derives from: index 0 is the
// CMwNod chunk 0x01001000 (known, never written), then the ancestors' chunks, then its own, each
// with flags 3 (written and read) or 1 (an older layout, read only). No script chunk is framed.
//
//     class CMwCmdBlockCast : public CMwCmdBlock
//     {
//         MW_DECLARE_CLASS(CMwCmdBlockCast, CMwCmdBlock, kMwClassId_CMwCmdBlockCast)
//         MW_DECLARE_CHUNKS(CMwCmdBlock)      // the class it derives from, not its registered parent
//         void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
//     };
//
//     MW_DEFINE_CHUNKS(CMwCmdBlockCast, {kMwChunkId_CMwCmdBlockCast, kMwChunkReadWrite});
//
// ArchiveChunk handles the class's own ids and passes the others to its base.
#pragma once

#include "objectmodel/MwChunk.h"
#include "utilities/ClassicArray.h"

struct CMwChunkSpec
{
    u32 m_Id;
    u32 m_Flags;
};

constexpr u32 kMwChunkReadOnly = kMwChunkKnown;                    // flags 1: read, never written
constexpr u32 kMwChunkReadWrite = kMwChunkKnown | kMwChunkWritten; // flags 3

// In a class body, after MW_DECLARE_CLASS; leaves the access at public.
#define MW_DECLARE_CHUNKS(m_base)                                                                                   \
public:                                                                                                             \
    typedef m_base MwChunkBase;                                                                                     \
    static const CMwChunkSpec s_Chunks[];                                                                           \
    u32 GetChunkFlags(u32 chunkId) const override;                                                                  \
    u32 GetChunkId(u32 index) const override;                                                                       \
    u32 GetChunkCount() const override;

// In the class's .cpp: its own chunks, in writing order.
#define MW_DEFINE_CHUNKS(m_class, ...)                                                                              \
    const CMwChunkSpec m_class::s_Chunks[] = {__VA_ARGS__};                                                         \
    u32 m_class::GetChunkCount() const                                                                              \
    {                                                                                                               \
        return MwChunkBase::GetChunkCount() + u32(sizeof s_Chunks / sizeof s_Chunks[0]);                            \
    }                                                                                                               \
    u32 m_class::GetChunkId(u32 index) const                                                                        \
    {                                                                                                               \
        const u32 inherited = MwChunkBase::GetChunkCount();                                                         \
        if (index < inherited)                                                                                      \
            return MwChunkBase::GetChunkId(index);                                                                  \
        return index - inherited < sizeof s_Chunks / sizeof s_Chunks[0] ? s_Chunks[index - inherited].m_Id          \
                                                                         : kMwChunkUnknown;                         \
    }                                                                                                               \
    u32 m_class::GetChunkFlags(u32 chunkId) const                                                                   \
    {                                                                                                               \
        for (const CMwChunkSpec& chunk : s_Chunks)                                                                  \
            if (chunk.m_Id == chunkId)                                                                              \
                return chunk.m_Flags;                                                                               \
        return MwChunkBase::GetChunkFlags(chunkId);                                                                 \
    }

// Caps of the counts a script chunk may give, whatever the stream holds.
constexpr u32 kMwScriptMaxListCount = 1u << 20;

// Archives a count: writes it, or reads it and fails the load (MwFailLoad) when it exceeds the
// cap or the items, of at least one byte each in either form, cannot fit in what a seekable
// stream still holds. Nothing is allocated from a count before this check.
void MwArchiveCount(CClassicArchive& archive, u32& count, const char* what);

// A script is a tree, whatever the archive's back references say: every child read through
// MwArchiveChild, MwArchiveChildList and MwArchiveChildren (so every script class) is checked
// here before it is kept. A node still being read (the child itself or an ancestor: a cycle) or
// one already taken as a child in this read session (a repeated child) fails the load, naming
// its class, so that Bind, SetThis and Run walk each node once.
void MwAdoptChild(CClassicArchive& archive, CMwNod* child);
// A child let go while reading (a chunk read again) may be taken again.
void MwDisownChild(CMwNod* child);

// An owned child: one reference, taken when read (the old child, if any, released first).
// Writing archives it as a node reference. A node of another class than T fails the load, and
// so does a node that would make the tree a graph (MwAdoptChild).
template <class T> void MwArchiveChild(CClassicArchive& archive, T*& child)
{
    if (archive.m_IsWriting)
    {
        MwArchiveNodPtr(archive, child);
        return;
    }
    if (T* old = child)
    {
        child = nullptr;
        MwDisownChild(old);
        old->Release();
    }
    T* read = nullptr;
    MwArchiveNodPtr(archive, read);
    if (read)
    {
        MwAdoptChild(archive, read);
        read->AddRef();
    }
    child = read;
}

// Releases every child of an owned list and empties it.
template <class T> void MwReleaseList(CFastArray<T*>& list)
{
    // Taken out first: a child's destructor may reach the owner again.
    const u32 count = list.m_Count;
    T** items = list.m_Items;
    list.m_Count = 0;
    list.m_Items = nullptr;
    for (u32 i = 0; i < count; ++i)
        if (items[i])
            items[i]->Release();
    TClassicArrayStorage<T*>::Release(items);
}

// A list of owned children: u32 count, then that many node references (null entries allowed),
// each referenced when read. Reading replaces the list; a load that fails half way leaves the
// entries read so far, and nulls after them.
template <class T> void MwArchiveChildList(CClassicArchive& archive, CFastArray<T*>& list, const char* what)
{
    u32 count = list.m_Count;
    MwArchiveCount(archive, count, what);
    if (archive.m_IsWriting)
    {
        for (u32 i = 0; i < count; ++i)
            MwArchiveNodPtr(archive, list.m_Items[i]);
        return;
    }
    for (u32 i = 0; i < list.m_Count; ++i)
        if (list.m_Items[i])
            MwDisownChild(list.m_Items[i]);
    MwReleaseList(list);
    list.SetCount(count);                 // zeroed: nulls until read
    for (u32 i = 0; i < count; ++i)
        MwArchiveChild(archive, list.m_Items[i]);
}

// Appends an owned child to a list (one reference), as reading does.
template <class T> void MwAddChild(CFastArray<T*>& list, T* child)
{
    if (child)
        child->AddRef();
    list.GrowBy(1);
    list.m_Items[list.m_Count - 1] = child;
}
