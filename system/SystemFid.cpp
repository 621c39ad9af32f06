/*
 * Links a nod to its place in the folder tree and keeps what is known about its file without
 * loading it: load parameters, main class and a block of header chunks. Fids for the same source
 * under different load parameters form a flat family, one base with a list of variants, which
 * lookups search from the base. The header block is collected from a live nod, archived, or
 * fetched through an installed reader, and a state value tells a missing header from an unread
 * one. File and memory fids add their own identity, copying and storage rules on top.
 */
#include "system/SystemFid.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemFidMap.h"
#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "system/SystemLoadParams.h"
#include "system/SystemPath.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Powers of 1024 picked by unit index. The last starts from an unsigned 64-bit value because 2 to
// the 40th does not fit an int.
constexpr u64 kSizeDivisors[] = {1, 1024, 1024 * 1024, 1024 * 1024 * 1024, 1024ull * 1024 * 1024 * 1024};
u32 s_SizeUnit = 1;

// The value of a computed text member: valid until the next one is read (main thread only).
CClassicStringInt& ScratchText()
{
    static CClassicStringInt s_Text;
    return s_Text;
}

void SetBit(u32& flags, u32 bit, bool on)
{
    flags = on ? flags | bit : flags & ~bit;
}

// Removes the first match and keeps the order of the rest; a fid that is not listed changes
// nothing. With 4 entries and the match at index 1, the 4 - 1 - 1 = 2 pointers behind it move
// down.
void TakeOut(CFastBuffer<CSystemFid*>& list, const CSystemFid* fid)
{
    for (u32 i = 0; i < list.m_Count; ++i)
        if (list.m_Items[i] == fid)
        {
            std::memmove(static_cast<void*>(list.m_Items + i), list.m_Items + i + 1,
                         (list.m_Count - i - 1) * sizeof(CSystemFid*));
            --list.m_Count;
            return;
        }
}

} // namespace

// Stored unchecked; the divisor lookup below treats an index of 5 or more as plain bytes.
void SetSystemSizeUnit(u32 index) { s_SizeUnit = index; }
u32 GetSystemSizeUnit() { return s_SizeUnit; }
u64 GetSystemSizeDivisor() { return s_SizeUnit < 5 ? kSizeDivisors[s_SizeUnit] : 1; }

/*
================
Members
================
*/

// Presentation flags of the members.
constexpr u32 kFlagsFlag = 0x380;         // Nod, Text, Compressed, IsReadOnly
constexpr u32 kFlagsName = 0x1380;        // ByteSize and the names
constexpr u32 kFlagsSizeEd = 0x3D88;
constexpr u32 kFlagsProc = 0x3F80;

// The get and set functions compare member pointers with the addresses of these statics, so the
// objects serve as identities as well as descriptions.
struct CSystemFidMembers
{
    static CMwMemberInfo s_Nod, s_Text, s_Compressed;
    static CMwMemberInfo* const s_Table[3];
};

CMwMemberInfo CSystemFidMembers::s_Nod =
    MwClass(MW_FIELD(CSystemFid, m_Nod), 0x0B008000, "Nod", "Nod", kMwAccessRead, kFlagsFlag);
CMwMemberInfo CSystemFidMembers::s_Text =
    MwBool(MwComputed("m_Text"), 0x0B008001, "Text", "Is text",
           kMwAccessComputed | kMwAccessWrite | kMwAccessVirtualSet, kFlagsFlag);
CMwMemberInfo CSystemFidMembers::s_Compressed =
    MwBool(MwComputed("m_Compressed"), 0x0B008002, "Compressed", "Is compressed",
           kMwAccessComputed | kMwAccessWrite | kMwAccessVirtualSet, kFlagsFlag);
CMwMemberInfo* const CSystemFidMembers::s_Table[3] = {&s_Nod, &s_Text, &s_Compressed};

struct CSystemFidFileMembers
{
    static const CMwProcParam s_CopyParams[2];
    static CMwMemberInfo s_ByteSize, s_ByteSizeEd, s_IsReadOnly, s_FileName, s_FullFileName, s_ShortFileName,
        s_CopyToFileRelative;
    static CMwMemberInfo* const s_Table[7];
};

const CMwProcParam CSystemFidFileMembers::s_CopyParams[2] = {
    {kMwTypeStringInt, "RelFileName", 1},
    {kMwTypeBool, "FailIfExists", 1},
};
CMwMemberInfo CSystemFidFileMembers::s_ByteSize =
    MwNatural(MwComputed("m_ByteSize"), 0x0B00A000, "ByteSize", "Size (Kb)", kMwAccessComputed, kFlagsName);
CMwMemberInfo CSystemFidFileMembers::s_ByteSizeEd = MwNatural(MwComputed("m_ByteSizeEd"), 0x0B00A001, "ByteSizeEd",
                                                              "Size (variable unit)", kMwAccessComputed, kFlagsSizeEd);
CMwMemberInfo CSystemFidFileMembers::s_IsReadOnly =
    MwBool(MwComputed("m_IsReadOnly"), 0x0B00A002, "IsReadOnly", "Read only",
           kMwAccessComputed | kMwAccessWrite | kMwAccessVirtualSet, kFlagsFlag);
CMwMemberInfo CSystemFidFileMembers::s_FileName =
    MwStringInt(MW_FIELD(CSystemFidFile, m_FileName), 0x0B00A003, "FileName", "File name", kMwAccessRead, kFlagsName);
CMwMemberInfo CSystemFidFileMembers::s_FullFileName = MwStringInt(
    MwComputed("m_FullFileName"), 0x0B00A004, "FullFileName", "Full filename", kMwAccessComputed, kFlagsName);
CMwMemberInfo CSystemFidFileMembers::s_ShortFileName = MwStringInt(
    MwComputed("m_ShortFileName"), 0x0B00A005, "ShortFileName", "Short filename", kMwAccessComputed, kFlagsName);
CMwMemberInfo CSystemFidFileMembers::s_CopyToFileRelative = MwProc<&CSystemFidFile::CopyToFileRelative>(
    0x0B00A006, "CopyToFileRelative", "CopyToFileRelative", kMwAccessReadWrite, s_CopyParams, kFlagsProc);
CMwMemberInfo* const CSystemFidFileMembers::s_Table[7] = {
    &s_ByteSize, &s_ByteSizeEd, &s_IsReadOnly, &s_FileName, &s_FullFileName, &s_ShortFileName, &s_CopyToFileRelative,
};

MW_DEFINE_CLASS(CSystemFid, kMwFactory, CSystemFidMembers::s_Table);
MW_DEFINE_CLASS(CSystemFidFile, kMwFactory, CSystemFidFileMembers::s_Table);
MW_DEFINE_CLASS(CSystemFidMemory, kMwFactory, nullptr);

/*
================
CSystemFid
================
*/

CSystemFid::HeaderReader CSystemFid::SetHeaderReader(HeaderReader reader)
{
    // The reader is shared by the whole class. The previous one is returned so that a caller can
    // put it back; null switches header reading off.
    const HeaderReader old = s_HeaderReader;
    s_HeaderReader = reader;
    return old;
}

CSystemFid::CSystemFid() = default;

CSystemFid::~CSystemFid()
{
    // Both directions of the family link are cut, so neither the base's list nor a variant's back
    // pointer is left aimed at freed memory. Surviving variants become fids without a base.
    if (m_Base)
        TakeOut(m_Base->m_Variants, this);
    for (u32 i = 0; i < m_Variants.m_Count; ++i)
        m_Variants[i]->m_Base = nullptr;
    UnbindNod();
    if (m_Listed && m_Folder)
        m_Folder->UnlinkLeaf(this); // no release: this fid is going anyway
    FreeHeaderBlock();
    delete m_LoadParams;
    SystemFidMapForget(this);
    // The member is cleared before the release, so code run by the container's own destruction
    // cannot find a pointer to it here.
    if (CMwNod* container = m_Container)
    {
        m_Container = nullptr;
        container->Release();
    }
}

bool CSystemFid::IsSameFid(const CSystemFid* fid) const
{
    // Compares the exact class, not kinship. CSystemFidMemory::IsSameFid depends on that for its
    // cast.
    return fid && fid->m_Folder == m_Folder && fid->GetClassInfo() == GetClassInfo();
}

void CSystemFid::CopyFrom(const CSystemFid* fid)
{
    if (!fid)
        return;
    // Copies the folder pointer without entering this fid in the folder's list. Nod, variants and
    // header block stay as they were.
    m_Folder = fid->m_Folder;
    // Without this test a self copy would turn borrowed default parameters into an allocated set
    // of its own.
    if (fid != this)
        SetLoadParams(fid->GetLoadParams());
}

void CSystemFid::ArchiveName(CClassicArchive&)
{
}

bool CSystemFid::IsWritable()
{
    return false;
}

void CSystemFid::NotifyChanged()
{
    if (m_Folder)
        m_Folder->OnContentChanged();
}

void CSystemFid::RefreshInfo(const CClassicStringIntView*)
{
}

void CSystemFid::WalkStep()
{
}

const CClassicStringInt* CSystemFid::GetNamePtr() const
{
    return nullptr;
}

void CSystemFid::GetFullFileName(CClassicStringInt& out) const
{
    // Without a folder the result is the bare name, and a fid without a name gives the folder path
    // alone. The old content of out is replaced in both cases.
    if (m_Folder)
        m_Folder->GetFullPath(out);
    else
        out.Truncate(0);
    if (const CClassicStringInt* name = GetNamePtr())
        out.Append(*name);
}

// Keeps the bond one to one. If this fid holds X and Y belongs to fid B, binding Y here first
// drops X, then makes B let go of Y, then links both ways. The fid registers as a dependant and
// takes no reference, so the nod can die while bound; OnNodDestroyed then clears the pointer.
void CSystemFid::BindNod(CMwNod* nod)
{
    if (nod == m_Nod)
        return;
    UnbindNod();
    if (!nod)
        return;
    if (nod->m_Fid)
        nod->m_Fid->UnbindNod();
    m_Nod = nod;
    nod->m_Fid = this;
    nod->AddDependant(this);
}

void CSystemFid::UnbindNod()
{
    CMwNod* nod = m_Nod;
    if (!nod)
        return;
    // Cleared before the dependant link is removed, so whatever that call triggers already sees an
    // unbound fid. The nod's back pointer is reset only if it still names this fid.
    m_Nod = nullptr;
    if (nod->m_Fid == this)
        nod->m_Fid = nullptr;
    nod->RemoveDependant(this);
}

bool CSystemFid::HoldsNod() const
{
    // Looks at this fid and its own variants, not at its base or siblings, so the answer covers
    // the whole family only when asked of the base.
    if (m_Nod)
        return true;
    for (u32 i = 0; i < m_Variants.m_Count; ++i)
        if (m_Variants[i]->m_Nod)
            return true;
    return false;
}

void CSystemFid::OnNodDestroyed(CMwNod* nod)
{
    // Only the pointer is dropped; the nod is on its way out and is not touched, unlike in
    // OnNodReleased, which also resets the back pointer.
    if (nod == m_Nod)
        m_Nod = nullptr;
}

void CSystemFid::OnNodReleased(CMwNod* nod)
{
    if (nod == m_Nod)
    {
        m_Nod = nullptr;
        if (nod->m_Fid == this)
            nod->m_Fid = nullptr;
    }
    CMwNod::OnNodReleased(nod); // detaches: the object dies once nothing else watches it
}

void CSystemFid::SetContainer(CMwNod* container)
{
    // The new reference is taken before the old one is released, so setting the same container
    // again cannot bring its count to zero in between.
    if (container)
        container->AddRef();
    CMwNod* old = m_Container;
    m_Container = container;
    if (old)
        old->Release();
    if (container && m_Folder)
        m_Folder->MarkInUse();
}

// Keeps families one level deep by working on the base even when called on a variant. Adding F,
// which has variants G and H, to base B leaves F, G and H in B's list with B as their base, and
// F's own list empty. A null fid, the base itself and a fid already in the family are ignored.
void CSystemFid::AddVariant(CSystemFid* fid)
{
    CSystemFid* base = GetBaseFid();
    if (!fid || fid == base || fid->m_Base == base)
        return;
    if (fid->m_Base)
        TakeOut(fid->m_Base->m_Variants, fid);
    base->m_Variants.Add(fid);
    fid->m_Base = base;
    for (u32 i = 0; i < fid->m_Variants.m_Count; ++i) // no variant of a variant
    {
        CSystemFid* variant = fid->m_Variants[i];
        // The base must not enter its own variant list or become its own base.
        if (variant == base)
            continue;
        base->m_Variants.Add(variant);
        variant->m_Base = base;
    }
    fid->m_Variants.Free();
}

// Tries the cheap sources first: the stored id, then the base's answer, and last the header
// reader, which is expected to fill m_MainClassId. A fid with a name must pass the file name test
// to be read; one without a name goes straight to the reader. If the id is still unknown
// afterwards, the next call tries again.
u32 CSystemFid::GetMainClassId()
{
    if (m_MainClassId != kSystemUnknownClassId)
        return m_MainClassId;
    if (m_Base)
        return m_Base->GetMainClassId();
    const CClassicStringInt* name = GetNamePtr();
    if ((name && !IsKvnFileName(*name)) || !s_HeaderReader)
        return kSystemUnknownClassId;
    s_HeaderReader(*this);
    return m_MainClassId;
}

void CSystemFid::FreeHeaderBlock()
{
    std::free(m_HeaderBlock);
    m_HeaderBlock = nullptr;
    m_HeaderSize = 0;
}

void CSystemFid::SetHeaderBlock(const void* bytes, u32 size)
{
    // The copy is complete before the old block is freed. A failed allocation thus leaves the
    // current header intact, and the source bytes may even lie inside that block.
    u8* block = nullptr;
    if (size)
    {
        block = static_cast<u8*>(std::malloc(size));
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, bytes, size);
    }
    FreeHeaderBlock();
    m_HeaderBlock = block;
    m_HeaderSize = size;
    m_HeaderState = kSystemFidHeaderBlock;
}

void CSystemFid::ClearHeaderChunks()
{
    FreeHeaderBlock();
    // Means the header is known to hold no chunks, in contrast to the not-read state set by
    // InvalidateHeader.
    m_HeaderState = kSystemFidHeaderNone;
}

void CSystemFid::InvalidateHeader()
{
    FreeHeaderBlock();
    m_HeaderState = kSystemFidHeaderNotRead;
    // Forgotten along with the block, so that the next GetMainClassId goes back to the base or the
    // reader and does not return the old class.
    m_MainClassId = kSystemUnknownClassId;
}

// Accepts a u32 count, then count pairs of id and size, then the chunk data, with nothing left
// over. Two chunks of 10 and 6 bytes need 4 + 16 + 16 = 36 bytes, and 35 or 37 are refused.
bool CSystemFid::IsSoundHeaderBlock(const u8* block, u32 size)
{
    if (size < 4)
        return false;
    const u32 count = ClassicLoadU32(block);
    // Computed in 64 bits because a count of 0x20000000 times 8 would wrap to 0 in 32. Passing
    // this test also keeps the size reads in the loop below inside the block.
    if (u64(count) * 8 + 4 > size)
        return false;
    u64 total = 4 + 8 * u64(count);
    for (u32 i = 0; i < count; ++i)
        total += ClassicLoadU32(block + 8 + 8 * i);
    return total == size;
}

// Gives the layout IsSoundHeaderBlock checks. The sizes stand before the data, so chunks are first
// written to pooled buffers and joined afterwards. Chunks that wrote nothing are left out of the
// count; with a null nod or no remaining chunk, out is empty and the result is false.
bool CSystemFid::CollectHeaderChunks(CMwNod* nod, CClassicMemoryBuffer& out)
{
    out.Clear();
    struct CPiece
    {
        u32 m_Id;
        CClassicMemoryBuffer* m_Bytes;
    };
    CFastBuffer<CPiece> pieces;
    const u32 count = nod ? nod->GetHeaderChunkCount() : 0;
    for (u32 i = 0; i < count; ++i)
    {
        const u32 id = nod->GetHeaderChunkId(i);
        CClassicMemoryBuffer* bytes = TakePooledBuffer();
        CClassicArchive scratch; // binary, whatever the encoding around it
        scratch.m_IsWriting = 1;
        scratch.SetStream(bytes);
        nod->ArchiveHeaderChunk(scratch, id);
        scratch.DetachStream(true);
        if (bytes->GetSize())
            pieces.Add(CPiece{id, bytes});
        else
            ReturnPooledBuffer(&bytes);
    }
    if (!pieces.m_Count)
        return false;
    const u32 c = pieces.m_Count;
    out.Write(&c, 4);
    for (u32 i = 0; i < c; ++i)
    {
        const u32 pair[2] = {pieces[i].m_Id, pieces[i].m_Bytes->GetSize()};
        out.Write(pair, 8);
    }
    // Must follow the order of the table above, since a chunk's position is found by adding up the
    // sizes before it.
    for (u32 i = 0; i < c; ++i)
    {
        out.Write(pieces[i].m_Bytes->GetData(), pieces[i].m_Bytes->GetSize());
        ReturnPooledBuffer(&pieces[i].m_Bytes);
    }
    pieces.Free();
    return true;
}

void CSystemFid::PrepareHeaderChunks()
{
    // The nod is looked for across the family, base first and then the variants in list order, but
    // the block is stored on the fid the call was made on. Without a live nod the present header
    // is kept.
    CSystemFid* base = GetBaseFid();
    CMwNod* nod = base->m_Nod;
    for (u32 i = 0; i < base->m_Variants.m_Count && !nod; ++i)
        nod = base->m_Variants[i]->m_Nod;
    if (!nod)
        return;
    CClassicMemoryBuffer block;
    if (CollectHeaderChunks(nod, block))
        SetHeaderBlock(block.GetData(), block.GetSize());
    else
        ClearHeaderChunks();
}

void CSystemFid::ArchiveHeaderBlock(CClassicArchive& archive)
{
    if (archive.m_IsWriting)
    {
        // A size of 0 stands for both a header without chunks and one not read; reading it back
        // gives the state without chunks.
        u32 size = m_HeaderState == kSystemFidHeaderBlock ? m_HeaderSize : 0;
        archive.WriteU32s(&size);
        if (size)
            archive.WriteRaw(m_HeaderBlock, size);
        return;
    }
    u32 size = 0;
    archive.ReadU32s(&size);
    if (!size)
    {
        ClearHeaderChunks();
        return;
    }
    const CClassicBuffer* stream = archive.GetStream();
    // A missing stream, or a position at or past the end, counts as nothing left. The stored size
    // is compared with this before memory is requested for it.
    const u32 left = stream && stream->GetPosition() < stream->GetSize() ? stream->GetSize() - stream->GetPosition() : 0;
    if (size > left)
        MwFailLoad(archive, "the header chunk block is larger than the data");
    u8* block = static_cast<u8*>(std::malloc(size));
    if (!block)
        throw std::bad_alloc();
    // The fid does not own the block yet, so a read that throws has to free it here; the old
    // header is still in place at that point.
    try
    {
        archive.ReadRaw(block, size);
    }
    catch (...)
    {
        std::free(block);
        throw;
    }
    if (IsSoundHeaderBlock(block, size))
    {
        FreeHeaderBlock();
        // The buffer is taken over without another copy, and FreeHeaderBlock frees it later.
        m_HeaderBlock = block;
        m_HeaderSize = size;
        m_HeaderState = kSystemFidHeaderBlock;
        return;
    }
    // An inconsistent block is dropped without failing the load. Its bytes have been consumed, so
    // the archive continues behind it, and the state says the header has still to be read.
    std::free(block);
    FreeHeaderBlock();
    m_HeaderState = kSystemFidHeaderNotRead;
}

void CSystemFid::ReadHeaderChunks()
{
    // Unlike GetMainClassId this discards what is known and reads afresh. The reset comes first,
    // so without a reader or a suitable name the fid ends up unread and of unknown class.
    FreeHeaderBlock();
    m_HeaderState = kSystemFidHeaderNotRead;
    m_MainClassId = kSystemUnknownClassId;
    const CClassicStringInt* name = GetNamePtr();
    if (s_HeaderReader && !(name && !IsKvnFileName(*name)))
        s_HeaderReader(*this);
}

u32 CSystemFid::GetCachedChunkCount() const
{
    // Zero unless a block is held. The accessors below take their bounds from here, so they need
    // no state check of their own.
    return m_HeaderState == kSystemFidHeaderBlock && m_HeaderSize >= 4 ? ClassicLoadU32(m_HeaderBlock) : 0;
}

u32 CSystemFid::GetCachedChunkId(u32 i) const
{
    // Table entries are 8 bytes after the leading count: entry 1 has its id at offset 12 and its
    // size at offset 16. An index out of range gives 0.
    return i < GetCachedChunkCount() ? ClassicLoadU32(m_HeaderBlock + 4 + 8 * u64(i)) : 0;
}

u32 CSystemFid::GetCachedChunkSize(u32 i) const
{
    return i < GetCachedChunkCount() ? ClassicLoadU32(m_HeaderBlock + 8 + 8 * u64(i)) : 0;
}

const u8* CSystemFid::GetCachedChunkData(u32 i) const
{
    const u32 count = GetCachedChunkCount();
    if (i >= count)
        return nullptr;
    // Data begins behind the table. With chunks of 10 and 6 bytes, chunk 0 starts at 4 + 16 = 20
    // and chunk 1 at 30.
    u64 offset = 4 + 8 * u64(count);
    for (u32 k = 0; k < i; ++k)
        offset += GetCachedChunkSize(k);
    // SetHeaderBlock stores bytes without checking their layout, so the end of the chunk is tested
    // here too; one that runs past the block gives null.
    return offset + GetCachedChunkSize(i) <= m_HeaderSize ? m_HeaderBlock + offset : nullptr;
}

const CSystemLoadParams& CSystemFid::GetLoadParams() const
{
    // A fid without a set of its own answers with the shared defaults, and SetLoadParams allocates
    // one on first use.
    return m_LoadParams ? *m_LoadParams : FidDefaultLoadParams();
}

void CSystemFid::SetLoadParams(const CSystemLoadParams& set)
{
    if (&set == m_LoadParams)
        return;
    if (!m_LoadParams)
        m_LoadParams = new CSystemLoadParams(set);
    else
        *m_LoadParams = set;
}

CSystemFid* CSystemFid::FindVariant(const CSystemLoadParams& requested)
{
    CSystemFid* base = GetBaseFid();
    // The main class is asked for only when the request has non-default parameters, because
    // finding it can mean reading the file's header. Otherwise the any-class id is passed.
    const bool byClass = requested.GetNonDefaultCount() != 0;
    const auto matches = [&](CSystemFid* fid) {
        return fid->GetLoadParams().Matches(requested, byClass ? fid->GetMainClassId() : kSystemAnyClassId);
    };
    // The base is tried before the variants, so it wins when several members of the family would
    // match. Null means that none does.
    if (matches(base))
        return base;
    for (u32 i = 0; i < base->m_Variants.m_Count; ++i)
        if (matches(base->m_Variants[i]))
            return base->m_Variants[i];
    return nullptr;
}

u32 CSystemFid::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    // Members this class does not compute, and a path already at its end, are left to the base
    // class with the path unconsumed.
    if (member != &CSystemFidMembers::s_Text && member != &CSystemFidMembers::s_Compressed)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    const u32 bit = member == &CSystemFidMembers::s_Text ? kSystemFidText : kSystemFidCompressed;
    out->SetInline(u32((m_Flags & bit) != 0));
    return 0;
}

u32 CSystemFid::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &CSystemFidMembers::s_Text && member != &CSystemFidMembers::s_Compressed)
        return CMwNod::VirtualParamSet(path, value);
    path->TakeMember(member);
    // The member has been taken from the path by now, but a null value leaves the flag as it was
    // and returns 2 instead of 0.
    if (!value)
        return 2;
    SetBit(m_Flags, member == &CSystemFidMembers::s_Text ? kSystemFidText : kSystemFidCompressed,
           *static_cast<const u32*>(value) != 0);
    return 0;
}

/*
================
CSystemFidFile
================
*/

CSystemFidFile::CSystemFidFile(u32 kind)
    : CSystemFid((kind & 7) | kSystemFidKindFile, kSystemFidText | kSystemFidReadOnly | kSystemFidStateBits)
{
}

bool CSystemFidFile::IsSameFid(const CSystemFid* fid) const
{
    const CSystemFidFile* file = fid ? fid->AsFile() : nullptr;
    // Two file fids are the same when they share the folder object and their names differ at most
    // in case, so "A.txt" equals "a.TXT" there.
    return file && file->m_Folder == m_Folder && file->m_FileName.CompareNoCase(m_FileName) == 0;
}

void CSystemFidFile::CopyFrom(const CSystemFid* fid)
{
    CSystemFid::CopyFrom(fid);
    // A source that is not a file fid passes on only the base part. The file size and the flags
    // are not copied.
    if (const CSystemFidFile* file = fid ? fid->AsFile() : nullptr)
    {
        m_FileName = file->m_FileName;
        m_WellKnownIndex = file->m_WellKnownIndex;
    }
}

void CSystemFidFile::ArchiveName(CClassicArchive& archive)
{
    // A well-known fid is stored as its index alone, so no name is written for it; reader and
    // writer must agree on the kind bit before this call.
    if (m_Kind & kSystemFidKindWellKnown)
    {
        archive.ArchiveU32s(&m_WellKnownIndex);
        return;
    }
    archive.ArchiveStringsInt(&m_FileName);
    // Checked on reading only. The name is emptied before the failure is reported, so the fid does
    // not keep the rejected text.
    if (!archive.m_IsWriting && !IsSafeFidName(m_FileName))
    {
        m_FileName.Truncate(0);
        MwFailLoad(archive, "a referenced file name is not a plain name");
    }
}

bool CSystemFidFile::IsWritable()
{
    CClassicStringInt path;
    GetFullFileName(path);
    // Asks the disk on each call, whereas the IsReadOnly member shows the flag cached by
    // RefreshInfo.
    return !IsReadOnly(path);
}

void CSystemFidFile::NotifyChanged()
{
    CSystemFid::NotifyChanged();
    OnNameChanged();
}

void CSystemFidFile::OnNameChanged()
{
}

void CSystemFidFile::RefreshInfo(const CClassicStringIntView* path)
{
    // The disk is queried once per stale mark; later calls return here until something sets the
    // flag again.
    if (!(m_Flags & kSystemFidStale))
        return;
    CClassicStringInt own;
    if (!path)
        GetFullFileName(own);
    // A caller that already knows the full path passes it in and saves building it from the
    // folder.
    const CClassicStringIntView where = path ? *path : own.GetView();
    const CSystemFileInfo info = GetFileInfo(where);
    SetBit(m_Flags, kSystemFidReadOnly, info.m_ReadOnly);
    // When no file is found the last known size stays. The stale flag is cleared in that case as
    // well.
    if (info.m_IsFile)
        m_FileSize = info.m_Size;
    m_Flags &= ~kSystemFidStale;
}

void CSystemFidFile::GetShortFileName(CClassicStringInt& out) const
{
    out = GetPathName(m_FileName);
}

void CSystemFidFile::CopyToFileRelative(CMwMemberPath*)
{
}

u32 CSystemFidFile::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    typedef CSystemFidFileMembers M;
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member == &M::s_ByteSize || member == &M::s_ByteSizeEd || member == &M::s_IsReadOnly)
    {
        path->TakeMember(member);
        // Sizes are divided as integers and cut to 32 bits: 1536 bytes read as 1 in ByteSize, and
        // as 1536 in ByteSizeEd when the unit index is 0.
        if (member == &M::s_IsReadOnly)
            out->SetInline(u32((m_Flags & kSystemFidReadOnly) != 0));
        else
            out->SetInline(u32(m_FileSize / (member == &M::s_ByteSize ? 1024 : GetSystemSizeDivisor())));
        return 0;
    }
    if (member == &M::s_FullFileName || member == &M::s_ShortFileName)
    {
        path->TakeMember(member);
        // The holder receives a pointer into this shared string, so the caller must use or copy
        // the text before reading another computed text member.
        CClassicStringInt& text = ScratchText();
        if (member == &M::s_FullFileName)
            GetFullFileName(text);
        else
            GetShortFileName(text);
        out->m_Value = &text;
        return 0;
    }
    return CSystemFid::VirtualParamGet(path, out);
}

u32 CSystemFidFile::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &CSystemFidFileMembers::s_IsReadOnly)
        return CSystemFid::VirtualParamSet(path, value);
    path->TakeMember(member); // accepted; the disk decides
    return 0;
}

/*
================
CSystemFidMemory
================
*/

CSystemFidMemory::~CSystemFidMemory()
{
    if (m_OwnsBuffer)
        delete m_Buffer;
}

bool CSystemFidMemory::IsSameFid(const CSystemFid* fid) const
{
    // Compares buffer addresses, not contents. The cast is valid because the base test has already
    // required the exact same class.
    return CSystemFid::IsSameFid(fid) && static_cast<const CSystemFidMemory*>(fid)->m_Buffer == m_Buffer;
}

void CSystemFidMemory::CopyFrom(const CSystemFid* fid)
{
    CSystemFid::CopyFrom(fid);
    // The buffer is borrowed, so two fids do not both delete it; whoever owns it must keep it
    // alive as long as the copy uses it.
    if (fid && fid->IsKindOf(kClassId))
        SetBuffer(static_cast<const CSystemFidMemory*>(fid)->m_Buffer, false);
}

void CSystemFidMemory::SetBuffer(CClassicMemoryBuffer* buffer, bool owned)
{
    // Handing in the buffer already held must not delete it; then only the ownership changes.
    if (m_OwnsBuffer && m_Buffer != buffer)
        delete m_Buffer;
    m_Buffer = buffer;
    // A null buffer is recorded as not owned, whatever the caller asked for.
    m_OwnsBuffer = owned && buffer;
}
