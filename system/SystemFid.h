// File ids ("fids"): the leaves of the file-id tree (SystemFids.h). A fid names one file on disk
// (CSystemFidFile) or one memory image (CSystemFidMemory), carries what is known of it without
// opening it (flags, size, the class id of its main object) and is bound to the object loaded
// from it.
//
// Links of a fid, and who keeps them true:
//   folder     the node whose leaves list it (or where it was placed without being listed); a
//              plain pointer, cleared by the node when the fid leaves its list or the node dies.
//              A fid placed but not listed must not outlive that node.
//   Nod        the object loaded from it: a dependant link both ways (BindNod/UnbindNod). The
//              object's own fid pointer (CMwNod::GetFid) names this fid; when the object dies or
//              is released to 0 the link goes.
//   container  an object held by reference that delivers the fid's object (a pack or archive of
//              the game); setting one marks the folder chain in use, so rescans keep it.
//   base       a fid may have variants (the same file under other load parameters): each variant
//              points to its base, the base lists its variants; both sides are plain pointers
//              cleared by whichever dies first.
//
// What the Kvn archive calls: GetFullFileName, GetKind, GetFlags/SetFlags (text 0x200, compressed
// 0x400), GetMainClassId/SetMainClassId, BindNod/UnbindNod, GetBaseFid, GetFolder, IsSameFid,
// CopyFrom, ArchiveName, IsWritable, MarkInfoStale + RefreshInfo, NotifyChanged, the header-block
// storage, and SetHeaderReader (it installs the reader that learns a file's main class id).
// Fid loading adds FindVariant, the load-parameter set (m_LoadParams, owned by it) and the
// header-chunk operations over the storage kept here.
#pragma once

#include "objectmodel/MwNod.h"
#include "system/SystemClassIds.h"
#include "utilities/ClassicString.h"

class CClassicMemoryBuffer;
class CMwMemberPath;
class CSystemLoadParams;
class CSystemFidFile;
class CSystemFids;

// Kinds (m_Kind). Kvn reference tables store them.
enum : u32
{
    kSystemFidKindFile = 0x1,             // a disk file: kinds 1, 3, 5 and 7
    kSystemFidKindCarried = 0x2,          // carried as created, read by nothing here
    kSystemFidKindWellKnown = 0x4,        // a well-known resource, referenced by its index
    kSystemFidKindMemory = 0x8,
};

// Flags (m_Flags).
enum : u32
{
    kSystemFidStateBits = 0x1F,           // disk-information state; all set when a lookup places a fid
    kSystemFidStaleReadOnly = 0x02,       // read-only state to be read from disk again
    kSystemFidStaleSize = 0x04,           // size to be read from disk again
    kSystemFidStale = kSystemFidStaleReadOnly | kSystemFidStaleSize,
    kSystemFidText = 0x200,               // member Text: the Kvn body is text
    kSystemFidCompressed = 0x400,         // member Compressed: the Kvn body is a compressed block
    kSystemFidReadOnly = 0x800,           // member IsReadOnly, as last read from disk
};

constexpr u32 kSystemUnknownClassId = 0xFFFFFFFF; // main class id not known (yet)

// Header-chunk cache of a fid (the Kvn header's chunk block without its leading size).
enum ESystemFidHeader : u8
{
    kSystemFidHeaderNotRead,              // nothing known yet
    kSystemFidHeaderNone,                 // the file has no header chunks
    kSystemFidHeaderBlock,                // the block is held
};

// The process-wide unit of the ByteSizeEd members: an index into 1, 1024, 1024^2, 1024^3,
// 1024^4 (initially 1: KiB); an index of 5 or more divides by 1.
void SetSystemSizeUnit(u32 index);
u32 GetSystemSizeUnit();
u64 GetSystemSizeDivisor();

// A leaf of the tree. Deleting a fid (or its last Release) takes it out of its base's variants
// and its folder's leaves, unbinds its object, forgets its map entry and releases its container.
class CSystemFid : public CMwNod
{
    MW_DECLARE_CLASS(CSystemFid, CMwNod, kSystemClassId_CSystemFid)

    // Reads the file's Kvn header (header only) and sets the fid's main class id, and its header
    // block when the header has one. Installed by the Kvn archive; none installed: no class id.
    typedef void (*HeaderReader)(CSystemFid& fid);
    static HeaderReader SetHeaderReader(HeaderReader reader); // the reader it replaces

    CSystemFid();                         // kind 0, flags 0x200
    ~CSystemFid() override;
    CSystemFid(const CSystemFid&) = delete;
    CSystemFid& operator=(const CSystemFid&) = delete;

    // ORDER of the fid operations.
    // The same folder, and for file fids the same name (case ignored), for memory fids the same
    // buffer. A fid of another kind is never the same.
    virtual bool IsSameFid(const CSystemFid* fid) const;
    // The folder (a plain link: the fid is not listed there), the name or well-known index (file
    // fids) or the buffer, not owned (memory fids). Not the object link nor the variants: an
    // object has one fid and a variant one base, so those links do not copy.
    virtual void CopyFrom(const CSystemFid* fid);
    // The fid's name in a Kvn reference record: nothing here; see CSystemFidFile.
    virtual void ArchiveName(CClassicArchive& archive);
    virtual bool IsWritable();            // false here
    virtual void NotifyChanged();         // its file changed: the folder's OnContentChanged
    // Reads the disk information again when it is marked stale; path null: the fid's own full
    // file name. Nothing here.
    virtual void RefreshInfo(const CClassicStringIntView* path);
    virtual void WalkStep();              // per-step hook of a folder's incremental walk; nothing

    // The file name when this is a file fid, else null.
    virtual const CClassicStringInt* GetNamePtr() const;
    CSystemFidFile* AsFile();             // this as a file fid, or null
    const CSystemFidFile* AsFile() const;

    void GetFullFileName(CClassicStringInt& out) const; // the folder's full path + the name

    // The object link. BindNod first unbinds this fid's object and the object's former fid.
    // UnbindNod never deletes the object, even one at count 0.
    void BindNod(CMwNod* nod);
    void UnbindNod();
    CMwNod* GetNod() const { return m_Nod; }
    bool HoldsNod() const;                // this fid or one of its variants holds an object

    void SetContainer(CMwNod* container); // null releases the one held
    CMwNod* GetContainer() const { return m_Container; }

    CSystemFid* GetBaseFid() { return m_Base ? m_Base : this; } // the target of Kvn references
    bool IsVariant() const { return m_Base != nullptr; }
    // fid joins the variants of this fid's base (or of this fid), leaving any base it had; its
    // own variants follow it.
    void AddVariant(CSystemFid* fid);
    u32 GetVariantCount() const { return m_Variants.m_Count; }
    CSystemFid* GetVariant(u32 i) const { return m_Variants[i]; }

    // The cached id; when unknown, the base fid's, else the header reader's (not for a file whose
    // name is no Kvn name), cached. kSystemUnknownClassId when nothing tells.
    u32 GetMainClassId();
    void SetMainClassId(u32 classId) { m_MainClassId = classId; }

    u32 GetKind() const { return m_Kind; }
    u32 GetFlags() const { return m_Flags; }
    void SetFlags(u32 flags) { m_Flags = flags; }
    void MarkInfoStale() { m_Flags |= kSystemFidStale; } // the next RefreshInfo reads the disk
    CSystemFids* GetFolder() const { return m_Folder; }
    bool IsListed() const { return m_Listed; } // in its folder's leaves

    // Header-chunk cache storage. SetHeaderBlock copies the block; ClearHeaderChunks makes it
    // "none"; InvalidateHeader makes it "not read" and forgets the main class id.
    void SetHeaderBlock(const void* bytes, u32 size);
    void ClearHeaderChunks();
    void InvalidateHeader();
    ESystemFidHeader GetHeaderState() const { return m_HeaderState; }
    const u8* GetHeaderBlock() const { return m_HeaderBlock; }
    u32 GetHeaderBlockSize() const { return m_HeaderSize; }
    // When this fid or a variant holds an object: its header chunks, each archived in binary,
    // those that produced bytes, become the cache ("none" when no chunk did).
    void PrepareHeaderChunks();
    // Writing: the block's size (0 for none) and the block. Reading: the size and that many
    // bytes, kept when the count and sizes in it add up to its size (0: none), else "not read".
    void ArchiveHeaderBlock(CClassicArchive& archive);
    // Reads the file's Kvn header again: the cache and the main class id as the header has them.
    void ReadHeaderChunks();
    // The cached chunks: count, id, size and payload of chunk i (0 or null past the end).
    u32 GetCachedChunkCount() const;
    u32 GetCachedChunkId(u32 i) const;
    u32 GetCachedChunkSize(u32 i) const;
    const u8* GetCachedChunkData(u32 i) const;
    // Whether a header block {u32 c; c x (id, size); payloads} of size bytes adds up.
    static bool IsSoundHeaderBlock(const u8* block, u32 size);
    // The header chunks of nod that produce bytes, each archived in binary, as a header block
    // into out (emptied first); false, out empty, when none does.
    static bool CollectHeaderChunks(CMwNod* nod, CClassicMemoryBuffer& out);

    // The parameters the fid's object was loaded under (SystemLoadParams.h); a new fid has the
    // empty keep-defaults set.
    const CSystemLoadParams& GetLoadParams() const;
    void SetLoadParams(const CSystemLoadParams& set); // a copy
    // The base fid when its parameters match requested for its main class (looked up only when
    // requested has non-default items), else the first variant that matches; null for none.
    CSystemFid* FindVariant(const CSystemLoadParams& requested);

    void OnNodDestroyed(CMwNod* nod) override;
    void OnNodReleased(CMwNod* nod) override;
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // Text, Compressed
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;

protected:
    friend class CSystemFids;
    friend struct CSystemFidMembers;

    explicit CSystemFid(u32 kind, u32 flags) : m_Flags(flags), m_Kind(kind) {}
    void FreeHeaderBlock();

    u32 m_Flags = kSystemFidText;
    CSystemFids* m_Folder = nullptr;
    u32 m_Kind = 0;
    CMwNod* m_Container = nullptr;        // referenced
    u32 m_MainClassId = kSystemUnknownClassId;
    CMwNod* m_Nod = nullptr;              // dependant link, member Nod
    CSystemFid* m_Base = nullptr;
    CFastBuffer<CSystemFid*> m_Variants;
    CSystemLoadParams* m_LoadParams = nullptr; // owned; null: the keep-defaults set
    u8* m_HeaderBlock = nullptr;
    u32 m_HeaderSize = 0;
    ESystemFidHeader m_HeaderState = kSystemFidHeaderNotRead;
    bool m_Listed = false;

private:
    static inline HeaderReader s_HeaderReader = nullptr;
};

// A disk file, named by FileName (just the name once placed; while being placed, the rest of the
// path). Kinds 1, 3, 5, 7: bit 2 set, a well-known resource referenced by its index.
class CSystemFidFile : public CSystemFid
{
    MW_DECLARE_CLASS(CSystemFidFile, CSystemFid, kSystemClassId_CSystemFidFile)

    CSystemFidFile() : CSystemFidFile(kSystemFidKindFile) {}
    // kind & 7 | 1; flags 0x200 | 0x800 and every state bit: read-only until the disk says not.
    explicit CSystemFidFile(u32 kind);

    bool IsSameFid(const CSystemFid* fid) const override;
    void CopyFrom(const CSystemFid* fid) override;
    // The well-known index as u32 when kind bit 2 is set, else FileName as a wide string. A name
    // read that is not one plain component ("", ".", "..", a separator) fails the load.
    void ArchiveName(CClassicArchive& archive) override;
    bool IsWritable() override;           // false only for an existing read-only file
    void NotifyChanged() override;        // then OnNameChanged
    // Only when marked stale: the read-only bit from the disk, the size when the path is a
    // file; then the stale bits are cleared.
    void RefreshInfo(const CClassicStringIntView* path) override;
    const CClassicStringInt* GetNamePtr() const override { return &m_FileName; }
    virtual void OnNameChanged();         // nothing

    const CClassicStringInt& GetFileName() const { return m_FileName; }
    void SetFileName(const CClassicStringIntView& name) { m_FileName = name; }
    void GetShortFileName(CClassicStringInt& out) const; // the name without its extensions
    u32 GetWellKnownIndex() const { return m_WellKnownIndex; }
    void SetWellKnownIndex(u32 index) { m_WellKnownIndex = index; }
    u64 GetFileSize() const { return m_FileSize; }
    void SetFileSize(u64 size) { m_FileSize = size; }

    void CopyToFileRelative(CMwMemberPath* path); // the member's procedure: does nothing

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override; // IsReadOnly: ignored

private:
    friend struct CSystemFidFileMembers;
    friend class CSystemFids;             // placement edits the name

    CClassicStringInt m_FileName;
    u32 m_WellKnownIndex = 0;
    u64 m_FileSize = 0;
};

// A memory image: the byte buffer it names (kind 8), deleted with the fid when owned.
class CSystemFidMemory : public CSystemFid
{
    MW_DECLARE_CLASS(CSystemFidMemory, CSystemFid, kSystemClassId_CSystemFidMemory)

    CSystemFidMemory() : CSystemFid(kSystemFidKindMemory, kSystemFidText) {}
    ~CSystemFidMemory() override;

    bool IsSameFid(const CSystemFid* fid) const override;
    void CopyFrom(const CSystemFid* fid) override;

    void SetBuffer(CClassicMemoryBuffer* buffer, bool owned); // deletes an owned buffer it replaces
    CClassicMemoryBuffer* GetBuffer() const { return m_Buffer; }
    bool OwnsBuffer() const { return m_OwnsBuffer; }

private:
    CClassicMemoryBuffer* m_Buffer = nullptr;
    bool m_OwnsBuffer = false;
};

inline CSystemFidFile* CSystemFid::AsFile() { return GetNamePtr() ? static_cast<CSystemFidFile*>(this) : nullptr; }
inline const CSystemFidFile* CSystemFid::AsFile() const
{
    return GetNamePtr() ? static_cast<const CSystemFidFile*>(this) : nullptr;
}
