#include "system/SystemArchiveKvn.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwCmdBuffer.h"
#include "system/SystemFidFactory.h"
#include "system/SystemKvnPrivate.h"
#include "system/SystemKvnServices.h"
#include "system/SystemLoadParams.h"
#include "system/SystemPack.h"
#include "utilities/ClassicLog.h"

#include <cstring>

namespace
{

const u8 kMagic[3] = {'K', 'V', 'N'};
constexpr u32 kNullIndex = 0xFFFFFFFF;
constexpr u32 kBodyReserve = 10240;

bool IsKnownKind(u32 kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 7 || kind == 8; }

void SetFlag(CSystemFid& fid, u32 bit, bool on)
{
    fid.SetFlags(on ? fid.GetFlags() | bit : fid.GetFlags() & ~bit);
}

void FullName(const CSystemFid* fid, CClassicString& narrow)
{
    CClassicStringInt path;
    fid->GetFullFileName(path);
    path.ToNarrow(narrow);
}

// One main-flush line: before, the text, after.
void LogLine(const char* before, const CClassicString& text, const char* after = "")
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << before << text << after << "\r\n";
    CClassicLog::Get().Flush();
}

} // namespace

CSystemFid* KvnNewFidOfKind(u32 kind)
{
    if (CSystemFidFactory* factory = CSystemFidFactory::GetCurrent())
        return factory->CreateFid(kind);
    if (kind & kSystemFidKindFile)
        return new CSystemFidFile(kind);
    return new CSystemFidMemory;
}

// Counts the objects archived inside one another, also when a chunk loop throws.
class CSystemArchiveKvn::CDepth
{
public:
    explicit CDepth(CSystemArchiveKvn& archive) : m_Archive(archive) { ++m_Archive.m_Depth; }
    ~CDepth() { --m_Archive.m_Depth; }
    CDepth(const CDepth&) = delete;
    CDepth& operator=(const CDepth&) = delete;

private:
    CSystemArchiveKvn& m_Archive;
};

CSystemArchiveKvn::CSystemArchiveKvn() = default;

CSystemArchiveKvn::~CSystemArchiveKvn()
{
    ReleaseHeld();
    ReleaseRefs();
    ReturnPooledBuffer(&m_Body);
    if (m_TempFolder)
        m_TempFolder->Release();
    SetFolderTree(nullptr);
    SetFid(nullptr);
    delete m_LoadParams;
    m_FidOnlyParams.Free();
}

void CSystemArchiveKvn::SetLoadParams(const CSystemLoadParams* set)
{
    if (set == m_LoadParams)
        return;
    CSystemLoadParams* copy = set ? new CSystemLoadParams(*set) : nullptr;
    delete m_LoadParams;
    m_LoadParams = copy;
}

bool CSystemArchiveKvn::GetFileName(CClassicStringInt& out) const
{
    if (!m_Fid || !m_Fid->AsFile())
        return false;
    m_Fid->GetFullFileName(out);
    return true;
}

void CSystemArchiveKvn::SetFolderTree(CSystemFids* tree)
{
    if (tree)
        tree->AddRef();
    CSystemFids* old = m_FolderTree;
    m_FolderTree = tree;
    if (old)
    {
        old->ClearTree();
        old->Release();
    }
}

void CSystemArchiveKvn::SetFid(CSystemFid* fid)
{
    if (fid)
        fid->AddRef();
    CSystemFid* old = m_FidHeld ? m_Fid : nullptr;
    m_Fid = fid;
    m_FidHeld = true;
    if (old)
        old->Release();
}

void CSystemArchiveKvn::SetSaveFlags(u32 flags)
{
    m_SaveFlags = flags;
    m_IsText = (flags & kKvnSaveText) != 0;
    m_IsBodyCompressed = (flags & kKvnSaveCompressed) != 0;
    m_Embed = (flags & kKvnSaveEmbed) != 0;
    m_ModeFlag = (flags & kKvnSaveModeFlag) != 0;
}

/*
================
Reading primitives
================
*/

void CSystemArchiveKvn::Fail(const char* reason)
{
    MwFailLoad(*this, reason);
}

void CSystemArchiveKvn::CheckPeerClass(u32 classId)
{
    if (m_PeerFilter && !m_PeerFilter(classId, m_PeerContext))
    {
        CClassicString reason;
        reason.Format("class 0x%08x is not accepted from a peer", classId);
        Fail(reason.Text());
    }
}

void CSystemArchiveKvn::LogReason(const char* reason)
{
    try
    {
        Fail(reason);
    }
    catch (const CClassicBufferException&)
    {
    }
}

// MwFailLoad has logged its own failures; a stream that ended early has not, unless the read
// only probes the start of a file.
void CSystemArchiveKvn::LogFailure(const CClassicBufferException& e)
{
    if (e.m_Code == kMwLoadFailed)
        return;
    if (m_Probing)
    {
        m_EndedEarly = true;
        return;
    }
    LogReason("the data ends early");
}

u32 CSystemArchiveKvn::Remaining() const
{
    const CClassicBuffer& stream = *GetStream();
    const u32 position = stream.GetPosition(), size = stream.GetSize();
    return position < size ? size - position : 0;
}

// A count of items that take at least binaryBytesEach bytes each in binary form (a text value is
// a line of at least two bytes, where binary takes four) must fit in what is left.
void CSystemArchiveKvn::CheckCount(u32 count, u32 binaryBytesEach, const char* what)
{
    const u64 each = m_IsText ? binaryBytesEach / 2 : binaryBytesEach;
    if (u64(count) * each > u64(Remaining()) + 2)
        Fail(what);
}

u32 CSystemArchiveKvn::ReadEncU32(bool hex)
{
    u32 value = 0; // what a text line without a number leaves
    ReadU32s(&value, 1, hex);
    return value;
}

void CSystemArchiveKvn::WriteEncU32(u32 value, bool hex)
{
    WriteU32s(&value, 1, hex);
}

/*
================
Header
================
*/

bool CSystemArchiveKvn::ReadHeader()
{
    try
    {
        u8 magic[3] = {};
        if (Remaining() >= 3)
            ReadRaw(magic, 3);
        if (std::memcmp(magic, kMagic, 3) != 0)
        {
            CClassicStringInt path;
            CClassicString narrow("<fid not fidfile>");
            if (GetFileName(path))
                path.ToNarrow(narrow);
            LogLine("Wrong .Kvn format : ", narrow);
            return false;
        }
        u8 version[2];
        ReadRaw(version, 2);
        const u16 v = u16(version[0] | version[1] << 8);
        if (v < kKvnOldestVersion || v > kKvnVersion)
            return false; // older and newer files fail without a word
        m_Version = v;
    }
    catch (const CClassicBufferException& e)
    {
        LogFailure(e);
        return false;
    }
    return ReadHeaderFields();
}

bool CSystemArchiveKvn::ReadHeaderFields()
{
    try
    {
        u8 letters[3];
        ReadRaw(letters, 3);
        m_IsText = letters[0] == 'T'; // from here on every field follows the file's encoding
        m_Letter6 = letters[1];
        m_IsBodyCompressed = letters[2] == 'C';
        m_ModeFlag = 0;
        if (m_Version >= 4)
        {
            u8 selector;
            ReadRaw(&selector, 1);
            m_ModeFlag = selector == 'R';
        }
        m_MainClassId = ReadEncU32(true);

        m_HeaderBlock.Clear();
        m_HasHeaderBlock = false;
        bool dropped = false;
        if (m_Version >= 6)
        {
            const u32 size = ReadEncU32();
            if (size > Remaining())
            {
                if (m_Probing)
                    throw CClassicBufferException(0); // it may go on past the start looked at
                Fail("the header chunk block is larger than the file");
            }
            if (size)
            {
                ReadRaw(m_HeaderBlock.PrepareWrite(size), size);
                m_HeaderBlock.CommitWrite(size);
                // Kept only when its count and sizes add up to its size; otherwise dropped.
                m_HasHeaderBlock = CSystemFid::IsSoundHeaderBlock(m_HeaderBlock.GetData(), size);
                if (!m_HasHeaderBlock)
                {
                    m_HeaderBlock.Clear();
                    dropped = true;
                }
            }
        }

        m_NodCount = ReadEncU32();
        if (m_NodCount > kKvnMaxNods)
            Fail("the nod count is beyond the limit");

        if (m_Fid)
        {
            if (dropped)
                m_Fid->InvalidateHeader(); // "not read": a later look reads the header again
            else if (m_HasHeaderBlock)
                m_Fid->SetHeaderBlock(m_HeaderBlock.GetData(), m_HeaderBlock.GetSize());
            else
                m_Fid->ClearHeaderChunks();
            m_Fid->SetMainClassId(m_MainClassId);
            SetFlag(*m_Fid, kSystemFidText, m_IsText);
            SetFlag(*m_Fid, kSystemFidCompressed, m_IsBodyCompressed);
        }
    }
    catch (const CClassicBufferException& e)
    {
        LogFailure(e);
        return false;
    }
    return true;
}

void CSystemArchiveKvn::CollectHeaderBlock()
{
    m_HasHeaderBlock = CSystemFid::CollectHeaderChunks(m_MainNod, m_HeaderBlock);
}

bool CSystemArchiveKvn::WriteHeader()
{
    if (m_Nods.m_Count > kKvnMaxNods)
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "Kvn not saved: more than " << kKvnMaxNods << " objects\r\n";
        CClassicLog::Get().Flush();
        return false;
    }
    WriteRaw(kMagic, 3);
    const u8 header[6] = {u8(kKvnVersion & 0xFF), u8(kKvnVersion >> 8), u8(m_IsText ? 'T' : 'B'),
                          u8(m_Letter6 == 'C' ? 'C' : 'U'), u8(m_IsBodyCompressed ? 'C' : 'U'),
                          u8(m_ModeFlag ? 'R' : 'E')};
    WriteRaw(header, 6);
    WriteEncU32(m_MainClassId, true);
    if (!m_HeaderChunksPrepared)
        CollectHeaderBlock();
    const u32 blockSize = m_HasHeaderBlock ? m_HeaderBlock.GetSize() : 0;
    WriteEncU32(blockSize);
    if (blockSize)
        WriteRaw(m_HeaderBlock.GetData(), blockSize);
    WriteEncU32(m_Nods.m_Count);
    if (m_Fid)
    {
        if (m_HasHeaderBlock)
            m_Fid->SetHeaderBlock(m_HeaderBlock.GetData(), blockSize);
        else
            m_Fid->ClearHeaderChunks();
        m_Fid->SetMainClassId(m_MainClassId);
        SetFlag(*m_Fid, kSystemFidText, m_IsText);
        SetFlag(*m_Fid, kSystemFidCompressed, m_IsBodyCompressed);
    }
    return true;
}

/*
================
Reference table
================
*/

void CSystemArchiveKvn::ReadRefRecord(CRefRecord& record)
{
    record.m_Kind = ReadEncU32();
    if (!IsKnownKind(record.m_Kind))
        Fail("a reference of unknown kind");
    record.m_WellKnownIndex = 0;
    if (record.m_Kind & 4)
    {
        record.m_WellKnownIndex = ReadEncU32();
        if (record.m_WellKnownIndex >= CSystemKvnServices::kWellKnownCount)
            Fail("a reference to an unknown well-known resource");
    }
    else if (record.m_Kind != 8)
    {
        ReadStringsInt(&record.m_FileName);
        if (!IsSafeFidName(record.m_FileName))
            Fail("a reference has no usable file name");
    }
    record.m_NodIndex = ReadEncU32();
    if (record.m_NodIndex == 0 || record.m_NodIndex >= m_NodCount)
        Fail("a reference fills no entry of the nod table");
    record.m_FidOnly = 0;
    if (m_Version >= 5)
    {
        s32 fidOnly = 0;
        ReadBools(&fidOnly);
        record.m_FidOnly = fidOnly != 0;
    }
    record.m_FolderIndex = 0;
    if (!(record.m_Kind & 4))
    {
        record.m_FolderIndex = ReadEncU32();
        if (record.m_FolderIndex >= m_Folders.m_Count)
            Fail("a reference names a folder beyond the folder records");
    }
}

bool CSystemArchiveKvn::ReadRefs()
{
    try
    {
        ReleaseRefs();
        m_RefRecords.Free();
        m_Folders.Clear();
        SetFolderTree(nullptr);
        m_LevelsUp = 0;
        const u32 n = ReadEncU32();
        if (n == 0)
            return true;
        if (m_PeerFilter)
            Fail("a peer's image may not reference other files");
        CheckCount(n, 12, "more references than the file holds");
        m_LevelsUp = ReadEncU32();
        // The folder records become a tree of their own, numbered in pre-order (its top 0), which
        // joins the live tree below the start folder once that is known.
        SetFolderTree(new CSystemFids);
        m_FolderTree->ArchiveSubFolders(*this, CSystemFidFactory::GetCurrent());
        CSystemFidMap numbers;
        m_FolderTree->NumberTree(numbers, 0, &m_Folders);
        for (u32 i = 0; i < n; ++i)
        {
            CRefRecord record;
            ReadRefRecord(record);
            m_RefRecords.Add(record);
        }
        ResolveRefs();
    }
    catch (const CClassicBufferException& e)
    {
        LogFailure(e);
        return false;
    }
    return true;
}

void CSystemArchiveKvn::ReleaseRefs()
{
    if (m_IsWriting)
    {
        m_Refs.Free(); // their objects are held through the nod table
        return;
    }
    for (u32 i = 0; i < m_Refs.m_Count; ++i)
    {
        if (m_Refs[i].m_Nod)
            m_Refs[i].m_Nod->Release();
        m_Refs[i].m_Fid->Release();
    }
    m_Refs.Free();
}

// Where the archive's file lies: a disk file's folder; for a memory image (or a fid outside the
// tree) the base folder, else the root folder, else the local drive, else an empty folder of the
// archive's own.
CSystemFids* CSystemArchiveKvn::GetArchiveFolder()
{
    if (m_Fid && m_Fid->AsFile())
        if (CSystemFids* folder = m_Fid->GetBaseFid()->GetFolder())
            return folder;
    if (m_BaseFolder)
        return m_BaseFolder;
    if (CSystemKvnServices* services = CSystemKvnServices::GetCurrent())
    {
        if (CSystemFids* root = services->GetRootFolder())
            return root;
        if (CSystemFids* drive = services->GetFactory().GetLocalDrive())
            return drive;
    }
    if (!m_TempFolder)
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "No Drive Local\r\n";
        CClassicLog::Get().Flush();
        m_TempFolder = new CSystemFids;
        m_TempFolder->AddRef();
    }
    return m_TempFolder;
}

namespace
{

u32 s_NestedLoads = 0; // referenced files being loaded inside one another

} // namespace

void CSystemArchiveKvn::ResolveRefs()
{
    CSystemKvnServices* services = CSystemKvnServices::GetCurrent();
    CSystemFids* own = GetArchiveFolder();
    CSystemFids* root = services ? services->GetRootFolder() : nullptr;
    CSystemFids* start = own;
    for (u32 i = 0; i < m_LevelsUp && start; ++i)
        start = start->GetParent();
    // A disk file may name folders of the root folder only; the resource files, which lie
    // elsewhere, go by their own folder. A memory image counts from the folder it was written
    // for, as its writer numbered it.
    const bool diskFile = m_Fid && m_Fid->AsFile() && !(m_Fid->GetKind() & kSystemFidKindWellKnown);
    if (root && (!start || (diskFile && !start->IsInside(root))))
        start = root;
    if (!start)
        start = own;

    CSystemFidMap targets;
    m_FolderTree->MergeInto(start, &targets);
    for (u32 i = 0; i < m_Folders.m_Count; ++i)
        m_Folders[i] = reinterpret_cast<CSystemFids*>(targets.Get(m_Folders[i]));
    SetFolderTree(nullptr); // what merged into existing folders goes with it
    for (u32 i = 0; i < m_RefRecords.m_Count; ++i)
        ResolveRef(m_RefRecords[i]);
}

void CSystemArchiveKvn::ResolveRef(const CRefRecord& record)
{
    CSystemKvnServices* services = CSystemKvnServices::GetCurrent();
    CSystemFids* folder = m_Folders[record.m_FolderIndex];
    CSystemFid* fid = nullptr;
    if (record.m_Kind & kSystemFidKindWellKnown)
    {
        fid = services ? services->GetWellKnownFid(record.m_WellKnownIndex) : nullptr;
        if (!fid)
            Fail("a reference to an unknown well-known resource");
    }
    else if (record.m_Kind == kSystemFidKindMemory)
        Fail("a reference to a memory image cannot be resolved"); // such a record has no name
    else if (!(fid = folder->FindFid(record.m_FileName, false)))
        fid = folder->FindFid(record.m_FileName, true); // the file is there, its fid not yet
    if (!fid)
    {
        // The fid made from the record stands in its folder, unresolved.
        CSystemFidFile* made = static_cast<CSystemFidFile*>(KvnNewFidOfKind(record.m_Kind));
        made->AddRef();
        KvnPlaceFid(folder, made, record.m_FileName, false);
        if (m_LoadMode & kKvnLoadReferenced)
        {
            CClassicString path;
            FullName(made, path);
            made->Release();
            LogLine("Could not find '", path, "'");
            throw CClassicBufferException(kMwLoadFailed);
        }
        m_Refs.Add(CRefEntry{made, nullptr, record.m_NodIndex, record.m_FolderIndex, record.m_FidOnly});
        return;
    }

    // The fid's variant for the current parameters (none yet: the base, whose load makes one);
    // with a parameter set, the pack manager may put another fid in its place.
    CSystemFid* defaultFid = nullptr;
    if (CSystemFid* variant = fid->FindVariant(CurrentLoadParams()))
        fid = variant;
    if (CSystemFid* redirected = RedirectThroughPacks(fid); redirected && redirected != fid)
    {
        defaultFid = fid;
        fid = redirected;
    }
    CMwNod* nod = nullptr;
    if (record.m_FidOnly)
    {
        if (m_LoadParams)
        {
            const CSystemLoadParams* params = &fid->GetLoadParams();
            bool known = false;
            for (u32 i = 0; i < m_FidOnlyParams.m_Count && !known; ++i)
                known = m_FidOnlyParams[i] == params;
            if (!known)
                m_FidOnlyParams.Add(params);
        }
    }
    else if (!ObjectOfFid(fid, &nod))
    {
        CClassicString path;
        if (defaultFid)
        {
            if (fid->AsFile())
                FullName(fid, path);
            else
                path = "<?}";
            LogLine("Could not load ", path);
            FullName(defaultFid, path);
            LogLine("Reverting to default file ", path);
            fid = defaultFid;
        }
        if (!defaultFid || !ObjectOfFid(fid, &nod))
        {
            FullName(fid, path);
            LogLine("Could not find '", path, "'");
            throw CClassicBufferException(kMwLoadFailed);
        }
    }
    if (nod && m_LoadParams)
        m_LoadParams->RegisterNod(nod);
    fid->AddRef();
    m_Refs.Add(CRefEntry{fid, nod, record.m_NodIndex, record.m_FolderIndex, record.m_FidOnly});
}

// The object that fid holds for the current parameters, with a reference; else, under load mode
// bit 2, the object of its file loaded by a nested archive; else null. False when a load failed.
bool CSystemArchiveKvn::ObjectOfFid(CSystemFid* fid, CMwNod** nod)
{
    *nod = nullptr;
    CSystemFid* variant = fid->FindVariant(CurrentLoadParams());
    if (variant && (*nod = variant->GetNod()))
    {
        (*nod)->AddRef();
        return true;
    }
    if (!(m_LoadMode & kKvnLoadReferenced))
        return true;
    if (s_NestedLoads >= kKvnMaxFileDepth)
        Fail("referenced files nest too deep");
    ++s_NestedLoads;
    bool loaded = false;
    {
        CSystemArchiveKvn nested;
        nested.SetFid(fid);
        nested.SetLoadMode(kKvnLoadFull);
        loaded = nested.LoadFid(nod); // with a reference, which the entry keeps
    }
    --s_NestedLoads;
    if (loaded && *nod)
        return true;
    if (*nod)
        (*nod)->Release();
    *nod = nullptr;
    return false;
}

// With a parameter set that has a "Fid" parameter for fid: what the pack manager puts in its
// place, asked again with each answer until it stays (at most a few times); the requester of
// what has not arrived is the object being read. Null without a redirection.
CSystemFid* CSystemArchiveKvn::RedirectThroughPacks(CSystemFid* fid)
{
    CSystemPackManager* packs = GetSystemPackManager();
    if (!m_LoadParams || !packs)
        return nullptr;
    CSystemPackDesc* pack = nullptr;
    CClassicString name;
    u32 classId = 0xFFFFFFFF;
    if (!m_LoadParams->FindFidParam(fid, pack, name, classId, nullptr))
        return nullptr;
    CSystemFid* result = packs->Resolve(pack, name.GetView(), classId, fid, m_MainNod);
    for (u32 i = 0; i < 8 && result; ++i)
    {
        CSystemFid* next = packs->Resolve(pack, name.GetView(), classId, result, nullptr);
        if (next == result)
            break;
        result = next;
    }
    return result;
}

// Refuses references across the resource root, then copies the folders on the paths from the
// archive's folder and every referenced one up to the top of the tree, sorted by name; the start
// folder is the deepest folder common to all those paths, and the references' folders are
// numbered in pre-order below it.
bool CSystemArchiveKvn::CheckRefs()
{
    SetFolderTree(nullptr);
    m_StartFolder = nullptr;
    m_LevelsUp = 0;
    if (!m_Refs.m_Count)
        return true;
    CSystemKvnServices* services = CSystemKvnServices::GetCurrent();
    CSystemFids* own = GetArchiveFolder();
    CSystemFids* resource = services ? services->GetResourceFolder() : nullptr;
    const bool ownInResource = resource && own->IsInside(resource);

    CSystemFidMap marks, counts, links;
    own->MarkChain(marks);
    own->CountChain(counts);
    uintptr_t paths = 1;
    for (u32 i = 0; i < m_Refs.m_Count; ++i)
    {
        const CSystemFid* fid = m_Refs[i].m_Fid;
        CSystemFids* folder = fid->GetFolder();
        const bool inResource = resource && folder && folder->IsInside(resource);
        CClassicString path;
        FullName(fid, path);
        if (ownInResource && !inResource)
        {
            LogLine("Cannot save a reference to local < ", path, " >, within a resource file");
            return false;
        }
        if (!ownInResource && inResource && !(fid->GetKind() & kSystemFidKindWellKnown))
        {
            LogLine("Cannot save a reference to resource-local < ", path, " >, within a local file");
            return false;
        }
        if (fid->GetKind() & kSystemFidKindWellKnown)
            continue; // named by its index
        if (!folder || folder->GetTopNode() != own->GetTopNode())
        {
            LogLine("Kvn not saved: the referenced file < ", path, " > lies outside the archive's file-id tree");
            return false;
        }
        folder->MarkChain(marks);
        folder->CountChain(counts);
        ++paths;
    }

    SetFolderTree(own->GetTopNode()->CopyMarked(marks, links));
    m_FolderTree->SortTrees(true);
    const auto source = [&](const CSystemFids* copy) { return reinterpret_cast<CSystemFids*>(links.Get(copy)); };
    m_StartFolder = m_FolderTree;
    for (bool deeper = true; deeper;)
    {
        deeper = false;
        for (u32 i = 0; i < m_StartFolder->GetTreeCount() && !deeper; ++i)
            if (counts.Get(source(m_StartFolder->GetTree(i))) == paths)
            {
                m_StartFolder = m_StartFolder->GetTree(i);
                deeper = true;
            }
    }
    CSystemFids* start = source(m_StartFolder);
    m_LevelsUp = own->CountLevelsUpTo(start);
    CSystemFidMap numbers;
    m_StartFolder->NumberTree(numbers, 0, nullptr);
    for (u32 i = 0; i < m_Refs.m_Count; ++i)
    {
        CSystemFids* folder = m_Refs[i].m_Fid->GetFolder();
        if (m_Refs[i].m_Fid->GetKind() & kSystemFidKindWellKnown)
            continue;
        if (folder->CountLevelsUpTo(start) > CSystemFids::kMaxArchivedDepth)
        {
            ClassicLogLine.Truncate(0);
            ClassicLogLine << "Kvn not saved: a referenced file lies more than " << CSystemFids::kMaxArchivedDepth
                           << " folders below the others\r\n";
            CClassicLog::Get().Flush();
            return false;
        }
        m_Refs[i].m_FolderIndex = u32(numbers.Get(reinterpret_cast<CSystemFids*>(links.Get(folder))));
    }
    return true;
}

bool CSystemArchiveKvn::WriteRefs()
{
    WriteEncU32(m_Refs.m_Count);
    if (!m_Refs.m_Count)
        return true;
    WriteEncU32(m_LevelsUp);
    if (m_StartFolder)
        m_StartFolder->ArchiveSubFolders(*this, nullptr);
    else
        WriteEncU32(0);
    for (u32 i = 0; i < m_Refs.m_Count; ++i)
    {
        const CRefEntry& ref = m_Refs[i];
        const u32 kind = ref.m_Fid->GetKind();
        WriteEncU32(kind);
        ref.m_Fid->ArchiveName(*this);
        WriteEncU32(ref.m_NodIndex);
        WriteBools(&ref.m_FidOnly);
        if (!(kind & kSystemFidKindWellKnown))
            WriteEncU32(ref.m_FolderIndex);
    }
    return true;
}

/*
================
Body
================
*/

bool CSystemArchiveKvn::WriteBodyToMemory(CMwNod* main)
{
    m_IsWriting = 1;
    m_MainNod = main;
    m_MainClassId = main->GetClassId();
    ReleaseHeld();
    m_Nods.Free();
    m_NodIndex.clear();
    m_Refs.Free();
    m_Nods.Add(CNodEntry{main, 0, 0});
    m_NodIndex[main] = 0;
    m_WriteFailed = false;

    ReturnPooledBuffer(&m_Body);
    CClassicMemoryBuffer* body = TakePooledBuffer();
    body->Reserve(kBodyReserve);
    {
        CStreamSwap swap(*this);
        swap.Use(body, false);
        main->Archive(*this);
    }
    m_Body = body;
    m_BodySize = body->GetSize();
    return !m_WriteFailed;
}

bool CSystemArchiveKvn::FlushBody()
{
    if (!m_Body)
        return false;
    if (m_IsBodyCompressed)
        return CClassicBuffer::WriteCompressedBlock(*GetStream(), *m_Body);
    return GetStream()->Write(m_Body->GetData(), m_BodySize) == m_BodySize;
}

// Every entry a reference takes needs a record, and every other one at least 4 bytes of the
// body (its index; the main object's chunk loop its end marker), so a legitimate table is never
// larger than that: checked before it is made.
void CSystemArchiveKvn::AllocateNodTable()
{
    if (m_NodCount == 0)
        Fail("the nod table has no entry for the main object");
    if (u64(m_NodCount) > 1 + u64(m_RefRecords.m_Count) + Remaining() / 4)
        Fail("the nod count is larger than the body can hold");
    ReleaseHeld();
    m_Nods.Free();
    m_Nods.Reserve(m_NodCount);
    for (u32 i = 0; i < m_NodCount; ++i)
        m_Nods.Add(CNodEntry{nullptr, 0, 0});
}

bool CSystemArchiveKvn::ReadBody()
{
    m_IsWriting = 0;
    try
    {
        CStreamSwap swap(*this);
        const u32 remaining = Remaining();
        if ((m_LoadMode & kKvnLoadModeMask) == kKvnLoadRawBody)
        {
            ReturnPooledBuffer(&m_Body);
            m_Body = TakePooledBuffer();
            ReadRaw(m_Body->PrepareWrite(remaining), remaining);
            m_Body->CommitWrite(remaining);
            m_Body->Rewind();
            m_BodySize = remaining;
            return true;
        }
        if (!m_MainNod)
            Fail("no main object to read the body into");
        if (m_IsBodyCompressed)
        {
            CMwCmdBufferCore::BeginBlockingWork(1);
            CClassicMemoryBuffer* expanded = CClassicBuffer::ReadCompressedBlock(*GetStream());
            CMwCmdBufferCore::EndBlockingWork();
            if (!expanded)
                Fail("the compressed body cannot be expanded");
            swap.Use(expanded, true);
        }
        AllocateNodTable();
        for (u32 i = 0; i < m_Refs.m_Count; ++i)
        {
            const CRefEntry& ref = m_Refs[i];
            CNodEntry& entry = m_Nods[ref.m_NodIndex];
            if (entry.m_Nod)
                Fail("two references fill one entry of the nod table");
            entry.m_Nod = ref.m_FidOnly || !ref.m_Nod ? static_cast<CMwNod*>(ref.m_Fid) : ref.m_Nod;
            entry.m_Nod->AddRef();
            entry.m_Held = 1;
        }
        m_Nods[0].m_Nod = m_MainNod; // the caller's: not held
        m_Depth = 0;
        if (CMwNod* replacement = m_MainNod->Archive(*this); replacement && replacement != m_MainNod)
        {
            replacement->AddRef(); // the main object stays what the caller made: drop the other
            replacement->Release();
        }
    }
    catch (const CClassicBufferException& e)
    {
        ReleaseHeld();
        LogFailure(e);
        return false;
    }
    ReleaseHeld();
    return true;
}

/*
================
Object pointers
================
*/

u32 CSystemArchiveKvn::AddNod(CMwNod* nod)
{
    const u32 index = m_Nods.m_Count;
    nod->AddRef();
    m_Nods.Add(CNodEntry{nod, 0, 1});
    m_NodIndex[nod] = index;
    return index;
}

// A chunk loop that answered another object hands it this entry; the one it replaces is let go.
void CSystemArchiveKvn::Replace(u32 index, CMwNod* replacement)
{
    CNodEntry& entry = m_Nods[index];
    if (!replacement || replacement == entry.m_Nod)
        return;
    replacement->AddRef();
    CMwNod* old = entry.m_Nod;
    entry.m_Nod = replacement;
    if (m_IsWriting)
    {
        m_NodIndex.erase(old);
        m_NodIndex[replacement] = index;
    }
    const u32 held = entry.m_Held;
    entry.m_Held = 1;
    if (held)
        old->Release();
}

void CSystemArchiveKvn::ReleaseHeld()
{
    for (u32 i = 0; i < m_Nods.m_Count; ++i)
    {
        CNodEntry& entry = m_Nods[i];
        if (!entry.m_Held)
            continue;
        entry.m_Held = 0;
        CMwNod* nod = entry.m_Nod;
        entry.m_Nod = nullptr;
        nod->Release();
    }
}

void CSystemArchiveKvn::ArchiveNodPtr(CMwNod** nod)
{
    if (m_IsWriting)
        ArchiveNodPtrWrite(nod);
    else
        ArchiveNodPtrRead(nod);
}

void CSystemArchiveKvn::ArchiveNodPtrWrite(CMwNod** nod)
{
    CMwNod* p = *nod;
    if (!p)
    {
        WriteEncU32(kNullIndex);
        return;
    }
    if (auto found = m_NodIndex.find(p); found != m_NodIndex.end())
    {
        WriteEncU32(found->second); // met before: the index alone
        return;
    }
    const u32 index = AddNod(p);
    WriteEncU32(index);
    if (CSystemFid* fid = OtherFileOf(p))
    {
        m_Refs.Add(CRefEntry{fid, p, index, 0, 0}); // the index alone: a reference record fills it
        return;
    }
    if (m_Depth >= kKvnMaxDepth)
    {
        if (!m_WriteFailed)
        {
            ClassicLogLine.Truncate(0);
            ClassicLogLine << "Kvn not saved: objects nest more than " << kKvnMaxDepth << " deep\r\n";
            CClassicLog::Get().Flush();
        }
        m_WriteFailed = true;
        return;
    }
    m_Nods[index].m_Position = GetStream()->GetPosition();
    u32 classId = p->GetClassId();
    WriteEncU32(classId, true);
    CDepth depth(*this);
    Replace(index, p->Archive(*this));
    *nod = m_Nods[index].m_Nod;
    if (m_LoadParams)
        (*nod)->OnLoadParamsApplied(nullptr, m_LoadParams);
}

void CSystemArchiveKvn::ArchiveNodPtrRead(CMwNod** nod)
{
    *nod = nullptr;
    const u32 index = ReadEncU32();
    if (index == kNullIndex)
        return;
    if (index >= m_Nods.m_Count)
        Fail("an object pointer lies past the nod table");
    if (CMwNod* known = m_Nods[index].m_Nod)
    {
        *nod = known;
        return;
    }
    const u32 classId = ReadEncU32(true);
    if (m_Depth >= kKvnMaxDepth)
        Fail("objects nest too deep");
    CheckPeerClass(classId);
    CMwNod* created = CreateNodByClassId(classId);
    if (!created)
    {
        CClassicString reason;
        reason.Format("no class 0x%08x to create", classId);
        Fail(reason.Text());
    }
    created->AddRef();
    m_Nods[index] = CNodEntry{created, 0, 1};
    CDepth depth(*this);
    Replace(index, created->Archive(*this));
    *nod = m_Nods[index].m_Nod;
    if (m_LoadParams)
        (*nod)->OnLoadParamsApplied(nullptr, m_LoadParams);
}

// The fid whose file holds nod when nod is to be referenced rather than stored here: a
// well-known resource always, another file unless the embed flag is set. Objects of memory images
// are stored here, since a reference record cannot name a memory image.
CSystemFid* CSystemArchiveKvn::OtherFileOf(CMwNod* nod)
{
    CSystemFid* fid = nod->GetFid();
    if (!fid || fid->GetKind() == kSystemFidKindMemory)
        return nullptr;
    if ((m_Fid && m_Fid->AsFile()) || m_BaseFolder)
        fid = fid->GetBaseFid();
    return (fid->GetKind() & kSystemFidKindWellKnown) || !m_Embed ? fid : nullptr;
}

void CSystemArchiveKvn::ArchiveFidPtr(CSystemFid** fid)
{
    if (m_IsWriting)
    {
        CSystemFid* target = *fid;
        if (!target || target->GetKind() == kSystemFidKindMemory)
        {
            WriteEncU32(kNullIndex); // a memory image is nothing another file can name
            return;
        }
        if ((m_Fid && m_Fid->AsFile()) || m_BaseFolder)
            target = target->GetBaseFid();
        if (auto found = m_NodIndex.find(target); found != m_NodIndex.end())
        {
            WriteEncU32(found->second);
            return;
        }
        const u32 index = AddNod(target);
        m_Refs.Add(CRefEntry{target, nullptr, index, 0, 1});
        WriteEncU32(index);
        return;
    }
    *fid = nullptr;
    const u32 index = ReadEncU32();
    if (index == kNullIndex)
        return;
    if (index >= m_Nods.m_Count)
        Fail("a fid pointer lies past the nod table");
    CMwNod* entry = m_Nods[index].m_Nod;
    if (entry && entry->IsKindOf(kSystemClassId_CSystemFid))
        *fid = static_cast<CSystemFid*>(entry);
    else if (entry)
        *fid = entry->GetFid();
}
