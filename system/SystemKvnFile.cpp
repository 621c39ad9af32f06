// Loading and saving Kvn files and images: the entry points that sequence the format steps of
// SystemArchiveKvn.cpp, keep objects bound to the fids they came from and report in the log.
#include "system/SystemArchiveKvn.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwCmdBuffer.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "system/SystemFidFactory.h"
#include "system/SystemFile.h"
#include "system/SystemKvnPrivate.h"
#include "system/SystemKvnServices.h"
#include "system/SystemLoadParams.h"
#include "system/SystemPath.h"
#include "utilities/ClassicLog.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace
{

constexpr u32 kHeaderProbe = 64 * 1024; // a header read looks at this much of a file first
constexpr u32 kCompareBlock = 64 * 1024;
constexpr u32 kBlockingWriteBytes = 256 * 1024;

void LogPaths(const char* before, const CClassicStringIntView& first, const char* between = nullptr,
              const CClassicStringIntView* second = nullptr)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << before;
    ClassicLogLine.AppendWide(first);
    if (between)
    {
        ClassicLogLine << between;
        ClassicLogLine.AppendWide(*second);
    }
    ClassicLogLine << "\r\n";
    CClassicLog::Get().Flush();
}

CSystemFidFile* NewFileFid()
{
    CSystemFidFactory* factory = CSystemFidFactory::GetCurrent();
    return factory ? factory->NewFileFid(kSystemFidKindFile) : new CSystemFidFile;
}

CSystemFidMemory* NewMemoryFid(CClassicMemoryBuffer* buffer)
{
    CSystemFidFactory* factory = CSystemFidFactory::GetCurrent();
    CSystemFidMemory* fid = factory ? factory->NewMemoryFid() : new CSystemFidMemory;
    fid->SetBuffer(buffer, false);
    return fid;
}

// One reference for a scope.
template <class T> class CHeldRef
{
public:
    explicit CHeldRef(T* nod) : m_Nod(nod)
    {
        if (m_Nod)
            m_Nod->AddRef();
    }
    ~CHeldRef()
    {
        if (m_Nod)
            m_Nod->Release();
    }
    CHeldRef(const CHeldRef&) = delete;
    CHeldRef& operator=(const CHeldRef&) = delete;

private:
    T* m_Nod;
};

// Places a fid for a full path in the drive's tree (without listing it).
bool PlaceByFullPath(CSystemFidsDrive* drive, CSystemFidFile* fid, const CClassicStringIntView& path)
{
    fid->SetFileName(path);
    return drive && drive->PlaceFid(fid, false);
}

CClassicStringInt FullNameOf(const CSystemFid* fid)
{
    CClassicStringInt path;
    fid->GetFullFileName(path);
    return path;
}

// The last component of the path is a Kvn name: ".Kvn" alone is not one.
bool HasKvnName(const CClassicStringInt& path)
{
    u32 start = path.Length();
    while (start > 0 && path[start - 1] != u'\\' && path[start - 1] != u'/')
        --start;
    return IsKvnFileName(CClassicStringIntView(path.Text() + start, path.Length() - start));
}

// Marks the fid's disk information for reading again and reads it, records the form written
// and tells the fid's folder that its file changed.
void NoteWritten(CSystemFid& fid, u32 classId, u32 saveFlags)
{
    fid.SetMainClassId(classId);
    fid.SetFlags((fid.GetFlags() & ~(kSystemFidText | kSystemFidCompressed)) |
                 ((saveFlags & kKvnSaveText) ? u32(kSystemFidText) : 0) | ((saveFlags & kKvnSaveCompressed) ? u32(kSystemFidCompressed) : 0));
    fid.MarkInfoStale();
    fid.RefreshInfo(nullptr);
    fid.NotifyChanged();
}

} // namespace

/*
================
Files
================
*/

// A new file fid for path, held as the archive's fid until another takes its place: outside the
// tree when there is none to go through (outside set; references then count from the path's
// folder), else placed, not listed, in folder (path relative to it) or the drive's tree. Null
// when the path cannot be placed.
CSystemFidFile* CSystemArchiveKvn::NewFidForPath(const CClassicStringIntView& path, CSystemFids* folder,
                                                 bool throughTree, bool& outside)
{
    CSystemKvnServices* services = CSystemKvnServices::GetCurrent();
    CSystemFidFile* made = NewFileFid();
    SetFid(made);
    outside = !throughTree || !services;
    if (outside)
    {
        made->SetFileName(path);
        m_BaseFolder = services ? services->FindOrAddFolder(path) : nullptr;
        return made;
    }
    const bool placed = folder ? KvnPlaceFid(folder, made, path, false)
                               : PlaceByFullPath(services->GetDrive(path), made, path);
    return placed ? made : nullptr;
}

u32 CSystemArchiveKvn::SaveNodToFile(const CClassicStringIntView& path, CMwNod* nod, CSystemFids* folder,
                                     u32 saveFlags, u32 loadMode, bool compareFirst, bool throughTree)
{
    SetSaveFlags(saveFlags);
    m_LoadMode = loadMode;
    bool outside;
    CSystemFidFile* made = nod ? NewFidForPath(path, folder, throughTree, outside) : nullptr;
    if (!made)
        return 0;
    if (outside) // for this save only: nod keeps its binding
        return (compareFirst ? SaveCompare(nod) : SavePlain(nod)) ? 1 : 0;

    const bool copy = (loadMode & kKvnLoadReload) != 0;
    CSystemFid* old = nod->GetFid();
    CHeldRef<CSystemFid> holdOld(old);
    const CClassicStringInt newPath = FullNameOf(made);
    CSystemFid* target = nullptr;
    CSystemFids* oldFolder = nullptr;     // where old was listed before the move
    bool listedMade = false;
    if (old && FullNameOf(old).CompareNoCase(newPath) == 0)
        target = old; // the same file: the new fid is dropped
    else if (old && copy)
        target = made; // for this save only
    else
    {
        if (old)
        {
            old->UnbindNod();
            const CClassicStringInt oldPath = FullNameOf(old);
            const CClassicStringIntView newView = newPath.GetView();
            LogPaths("Saving ", oldPath, " to ", &newView);
            if (old->IsListed())
            {
                oldFolder = old->GetFolder();
                oldFolder->RemoveLeaf(old);
            }
        }
        target = made->GetFolder()->FindFid(made->GetFileName(), false);
        if (!target)
        {
            made->GetFolder()->AddLeaf(made);
            target = made;
            listedMade = true;
        }
    }
    // The object is written bound to the target (it is the file's own object, not a reference
    // to another file); a copy, and a save that fails, give the binding back.
    CMwNod* targetBefore = target->GetNod();
    target->BindNod(nod);
    SetFid(target);
    const bool saved = compareFirst ? SaveCompare(nod) : SavePlain(nod);
    if (target != old && (copy || !saved))
    {
        target->UnbindNod();
        if (!copy && targetBefore && targetBefore != nod)
            target->BindNod(targetBefore);
        if (listedMade)
            made->GetFolder()->RemoveLeaf(made);
        if (oldFolder)
            oldFolder->AddLeaf(old);
        if (old)
            old->BindNod(nod);
    }
    return saved ? 1 : 0;
}

u32 CSystemArchiveKvn::LoadNodFromFile(const CClassicStringIntView& path, CMwNod** out, CSystemFids* folder,
                                       u32 loadMode, bool throughTree)
{
    *out = nullptr;
    m_LoadMode = loadMode;
    bool outside;
    CSystemFidFile* made = NewFidForPath(path, folder, throughTree, outside);
    if (!made)
        return 0;
    if (!outside)
    {
        CSystemFid* existing = made->GetFolder()->FindFid(made->GetFileName(), false);
        if (existing && (existing->GetKind() & kSystemFidKindWellKnown))
        {
            if (CMwNod* nod = existing->GetNod())
            {
                nod->AddRef();
                *out = nod;
                return 1;
            }
            CSystemArchiveKvn nested;
            nested.SetFid(existing);
            nested.SetLoadMode(kKvnLoadFull);
            return nested.LoadFid(out) ? 1 : 0;
        }
        if (existing)
            SetFid(existing);
        else
            made->GetFolder()->AddLeaf(made);
    }
    return LoadFidFile(out, (loadMode & kKvnLoadReload) != 0) ? 1 : 0;
}

bool CSystemArchiveKvn::LoadFidFile(CMwNod** out, bool reload)
{
    *out = nullptr;
    if (!m_Fid)
        return false;
    // The fid's variant for the current parameters holds the object; without one, a new
    // variant of the file receives it.
    CSystemFid* variant = m_Fid->FindVariant(CurrentLoadParams());
    CMwNod* old = variant ? variant->GetNod() : nullptr;
    if (old && !reload)
    {
        old->AddRef();
        *out = old;
        return true;
    }
    if (!variant)
    {
        variant = KvnNewFidOfKind(m_Fid->GetKind());
        variant->CopyFrom(m_Fid->GetBaseFid());
        m_Fid->AddVariant(variant);
    }
    if (variant != m_Fid)
        SetFid(variant);
    CSystemFid* fid = m_Fid;
    const CClassicStringInt path = FullNameOf(fid);
    if (!fid->AsFile() || !HasKvnName(path))
        return false;
    CSystemFileBuffer file;
    if (!file.Open(path, false, false, false, false))
        return false;
    CClassicMemoryBuffer* image = TakePooledBuffer();
    CStreamSwap swap(*this);
    swap.Use(image, true);
    if (!file.ReadWholeFile(*image))
    {
        LogReason("the file cannot be read whole");
        return false;
    }
    file.Close();

    CHeldRef<CMwNod> holdOld(old);
    if (old)
        fid->UnbindNod(); // the new object takes its place, or it comes back
    const bool loaded = LoadFromStream(out);
    if (old && !loaded)
        fid->BindNod(old);
    return loaded;
}

bool CSystemArchiveKvn::LoadFid(CMwNod** out)
{
    *out = nullptr;
    if (m_Fid && m_Fid->GetContainer())
    {
        if (CMwNod* nod = m_Fid->GetNod())
        {
            nod->AddRef();
            *out = nod;
            return true;
        }
        CMwNod* nod = nullptr; // the container hands it with a reference for the caller
        if (!m_Fid->GetContainer()->OnFidLoad(&nod, m_Fid) || !nod)
            return false;
        *out = nod;
        return true;
    }
    return LoadFidFile(out, false);
}

// The header, the references and the body from the attached stream; the main object is made
// from the header's class id and bound to the archive's fid before the references are read, so
// a file that references itself finds it.
bool CSystemArchiveKvn::LoadFromStream(CMwNod** out)
{
    *out = nullptr;
    if (!m_LoadParams && CurrentLoadParams().GetNonDefaultCount())
        SetLoadParams(&CurrentLoadParams());
    if (!ReadHeader())
        return false;
    CMwNod* main = nullptr;
    const u32 mode = m_LoadMode & kKvnLoadModeMask;
    if (mode != kKvnLoadRawBody)
    {
        try
        {
            CheckPeerClass(m_MainClassId);
        }
        catch (const CClassicBufferException&)
        {
            return false; // logged
        }
        main = CreateNodByClassId(m_MainClassId);
        if (!main)
        {
            CClassicString reason;
            reason.Format("no class 0x%08x to create", m_MainClassId);
            LogReason(reason.Text());
            return false;
        }
        main->AddRef();
        if (m_Fid && (m_LoadParams || m_Fid->IsVariant()))
            BindNodToFidWithParams(main, m_Fid, m_LoadParams ? *m_LoadParams : CurrentLoadParams());
        else if (m_Fid)
            m_Fid->BindNod(main);
        SetMainNod(main);
    }
    if (ReadRefs() && (mode == 0 || ReadBody()))
    {
        ApplyLoadParams(main);
        *out = main;
        return true;
    }
    if (main)
    {
        if (m_Fid && m_Fid->GetNod() == main)
            m_Fid->UnbindNod();
        if (m_Fid && m_Fid->IsVariant() && m_Fid->IsListed() && !m_Fid->GetNod())
            m_Fid->GetFolder()->RemoveLeaf(m_Fid); // the variant made for this load stays out of the tree
        m_MainNod = nullptr;
        main->Release();
    }
    return false;
}

// After a load under a parameter set: the object hears of the parameters of the fids that its
// fid-only references met and of the set it was loaded under.
void CSystemArchiveKvn::ApplyLoadParams(CMwNod* main)
{
    if (!m_LoadParams || !main)
        return;
    CSystemLoadParams sets(false);
    for (u32 i = 0; i < m_FidOnlyParams.m_Count; ++i)
        sets.AddApplicable(*m_FidOnlyParams[i], nullptr);
    main->OnLoadParamsApplied(&sets, m_LoadParams);
}

u32 CSystemArchiveKvn::ReadHeaderAndRefs(u32 loadMode, CClassicMemoryBuffer* buffer)
{
    if (!m_Fid)
        return 0;
    const CSystemFidFile* file = m_Fid->AsFile();
    if (file && !HasKvnName(file->GetFileName()))
    {
        m_Fid->SetMainClassId(kSystemUnknownClassId);
        return 1;
    }
    if (m_Fid->GetContainer())
        return 0;
    m_LoadMode = loadMode;
    const bool headerOnly = (loadMode & kKvnLoadModeMask) == kKvnLoadHeaderOnly;
    const auto run = [&] { return ReadHeader() && (headerOnly || ReadRefs()); };

    if (!buffer && m_Fid->IsKindOf(kSystemClassId_CSystemFidMemory))
        buffer = static_cast<CSystemFidMemory*>(m_Fid)->GetBuffer();
    if (buffer)
    {
        const u32 position = buffer->GetPosition();
        buffer->Rewind();
        bool read;
        {
            CStreamSwap swap(*this);
            swap.Use(buffer, false);
            read = run();
        }
        buffer->SetPosition(position);
        return read ? 1 : 0;
    }

    CSystemFileBuffer disk;
    if (!disk.Open(FullNameOf(m_Fid), false, false, false, false))
        return 0;
    // A header-only read looks at the start of a large file first, and at all of it only when
    // the header goes on past that.
    const u64 size = disk.GetSize64();
    for (bool whole = !headerOnly || size <= kHeaderProbe;; whole = true)
    {
        CClassicMemoryBuffer* image = TakePooledBuffer();
        CStreamSwap swap(*this);
        swap.Use(image, true);
        if (whole ? !disk.ReadWholeFile(*image) : disk.Read(image->PrepareWrite(kHeaderProbe), kHeaderProbe) != kHeaderProbe)
            return 0;
        if (!whole)
        {
            image->CommitWrite(kHeaderProbe);
            image->Rewind();
        }
        m_Probing = !whole;
        m_EndedEarly = false;
        const bool read = run();
        m_Probing = false;
        if (read || whole || !m_EndedEarly)
            return read ? 1 : 0;
        disk.SetPosition(0);
    }
}

void CSystemArchiveKvn::ReadFidHeader(CSystemFid& fid)
{
    CSystemArchiveKvn archive;
    archive.m_Fid = &fid; // not held: the fid may be one nobody references yet
    archive.m_FidHeld = false;
    archive.ReadHeaderAndRefs(kKvnLoadHeaderOnly, nullptr);
}

void CSystemArchiveKvn::InstallHeaderReader()
{
    CSystemFid::SetHeaderReader(&ReadFidHeader);
}

/*
================
Saving
================
*/

CSystemFids* CSystemArchiveKvn::TargetFolder() const
{
    CSystemFids* folder = m_Fid ? m_Fid->GetBaseFid()->GetFolder() : nullptr;
    return folder ? folder : m_BaseFolder;
}

// Save flags 0 keep the form the file has (text, compressed), as its header tells; a file that
// is not there yet, or holds no Kvn header, is written binary and plain. Then the path must be a
// Kvn name.
bool CSystemArchiveKvn::ResolveSaveFormat()
{
    CSystemFid* target = m_Fid->GetBaseFid();
    if (m_SaveFlags == 0 && target->GetMainClassId() != kSystemUnknownClassId)
    {
        const u32 flags = target->GetFlags();
        SetSaveFlags(((flags & kSystemFidText) ? u32(kKvnSaveText) : 0) | ((flags & kSystemFidCompressed) ? u32(kKvnSaveCompressed) : 0));
    }
    const CClassicStringInt path = FullNameOf(target);
    if (HasKvnName(path))
        return true;
    LogPaths("Error, kvn without good ext : ", path);
    return false;
}

bool CSystemArchiveKvn::SaveCompare(CMwNod* nod)
{
    if (!ResolveSaveFormat())
        return false;
    CSystemFid* target = m_Fid->GetBaseFid();
    const CClassicStringInt path = FullNameOf(target);
    CClassicMemoryBuffer* image = TakePooledBuffer();
    bool saved;
    {
        // Built whole in memory by a nested archive; nod is bound to its memory fid meanwhile.
        CSystemFid* before = nod->GetFid();
        CHeldRef<CSystemFid> holdBefore(before);
        CSystemArchiveKvn nested;
        nested.SetBaseFolder(TargetFolder()); // references are written relative to the real file
        nested.SetLoadMode(m_LoadMode);
        saved = nested.SaveNodToMemory(image, nod, m_SaveFlags);
        if (CSystemKvnServices* services = CSystemKvnServices::GetCurrent())
            services->RemoveMemoryFid(image);
        if (before)
            before->BindNod(nod);
        m_HeaderBlock.Clear();
        m_HasHeaderBlock = saved && nested.HasHeaderBlock();
        if (m_HasHeaderBlock)
            m_HeaderBlock.Write(nested.GetHeaderBlock().GetData(), nested.GetHeaderBlock().GetSize());
    }
    if (saved && FileExists(path))
    {
        CSystemFileBuffer existing;
        if (existing.Open(path, false, false, false, false) && ContentEquals(existing, *image))
        {
            LogPaths("no change detected to ", path);
            ReturnPooledBuffer(&image);
            return true;
        }
        if (!target->IsWritable())
        {
            LogPaths("Kvn not saved: the file is read-only: ", path);
            saved = false;
        }
    }
    if (saved && (saved = WriteImageToFile(*image)))
    {
        if (m_HasHeaderBlock)
            target->SetHeaderBlock(m_HeaderBlock.GetData(), m_HeaderBlock.GetSize());
        else
            target->ClearHeaderChunks();
        NoteWritten(*target, nod->GetClassId(), m_SaveFlags);
    }
    ReturnPooledBuffer(&image);
    return saved;
}

bool CSystemArchiveKvn::SavePlain(CMwNod* nod)
{
    if (!ResolveSaveFormat())
        return false;
    CSystemFid* target = m_Fid->GetBaseFid();
    if (!WriteBodyToMemory(nod))
        return false;
    CClassicMemoryBuffer* image = TakePooledBuffer();
    bool saved;
    {
        CStreamSwap swap(*this);
        swap.Use(image, false);
        saved = WriteHeader() && CheckRefs() && WriteRefs() && FlushBody();
    }
    saved = saved && WriteImageToFile(*image);
    if (saved)
        NoteWritten(*target, nod->GetClassId(), m_SaveFlags);
    ReturnPooledBuffer(&image);
    return saved;
}

// The whole image in place of the file, or nothing: it goes to a temporary file beside the
// target that replaces it only once every byte is written and flushed.
bool CSystemArchiveKvn::WriteImageToFile(const CClassicMemoryBuffer& image)
{
    const CClassicStringInt path = FullNameOf(m_Fid->GetBaseFid());
    std::string native;
    platform::File file;
    if (!platform::ToNativePath(std::u16string_view(path.Text(), path.Length()), native) || !file.OpenSafeWrite(native))
    {
        LogPaths("Kvn not saved: cannot write ", path);
        return false;
    }
    const u32 size = image.GetSize();
    const bool blocking = size > kBlockingWriteBytes;
    if (blocking)
        CMwCmdBufferCore::BeginBlockingWork(1);
    const bool written = file.Write(size ? image.GetData() : nullptr, size) == size;
    if (blocking)
        CMwCmdBufferCore::EndBlockingWork();
    const std::string temp = file.TempPath();
    if (!written)
        file.Discard();
    else if (!file.Close())
    {
        unlink(temp.c_str()); // a temporary file that was not put in place
        LogPaths("Kvn not saved: cannot write ", path);
        return false;
    }
    if (!written)
        LogPaths("Kvn not saved: cannot write ", path);
    return written;
}

/*
================
Memory images
================
*/

bool CSystemArchiveKvn::SaveNodToMemory(CClassicMemoryBuffer* buffer, CMwNod* nod, u32 saveFlags)
{
    SetSaveFlags(saveFlags);
    CSystemKvnServices* services = CSystemKvnServices::GetCurrent();
    if (services && services->FindMemoryFid(buffer))
        return false; // the buffer is another archive's image
    CSystemFidMemory* fid = NewMemoryFid(buffer);
    CHeldRef<CSystemFidMemory> hold(fid);
    if (services)
        services->GetMemoryFids()->AddLeaf(fid);
    SetFid(fid);
    fid->BindNod(nod);
    buffer->Clear(); // the image from position 0, with nothing of what the buffer held behind it
    bool saved = WriteBodyToMemory(nod);
    if (saved)
    {
        CStreamSwap swap(*this);
        swap.Use(buffer, false);
        saved = WriteHeader() && CheckRefs() && WriteRefs() && FlushBody();
    }
    if (!saved && services)
        services->RemoveMemoryFid(buffer);
    return saved;
}

bool CSystemArchiveKvn::LoadNodFromMemory(CClassicMemoryBuffer* buffer, CMwNod** out)
{
    *out = nullptr;
    CSystemKvnServices* services = CSystemKvnServices::GetCurrent();
    CSystemFid* fid = services ? services->FindMemoryFid(buffer) : nullptr;
    if (!fid)
    {
        CSystemFidMemory* made = NewMemoryFid(buffer);
        CHeldRef<CSystemFidMemory> hold(made);
        if (services)
            services->GetMemoryFids()->AddLeaf(made);
        SetFid(made);
    }
    else
        SetFid(fid);
    if (CMwNod* held = m_Fid->GetNod())
    {
        held->AddRef();
        *out = held;
        return true;
    }
    buffer->Rewind();
    bool loaded;
    {
        CStreamSwap swap(*this);
        swap.Use(buffer, false);
        loaded = LoadFromStream(out);
    }
    buffer->Rewind();
    return loaded;
}

bool SaveNodToBuffer(CClassicMemoryBuffer* buffer, CMwNod* nod, u32 saveFlags)
{
    CSystemFid* disk = nod->GetFid();
    CHeldRef<CSystemFid> hold(disk);
    bool saved;
    {
        CSystemArchiveKvn archive;
        archive.SetHeaderChunksPrepared(true);
        saved = archive.SaveNodToMemory(buffer, nod, saveFlags);
    }
    if (CSystemKvnServices* services = CSystemKvnServices::GetCurrent())
        services->RemoveMemoryFid(buffer);
    if (disk)
        disk->BindNod(nod);
    return saved;
}

bool LoadNodFromBuffer(CClassicMemoryBuffer* buffer, CMwNod** nod, KvnClassFilter peerFilter, void* peerContext)
{
    CMwNod* given = *nod;
    CSystemFid* disk = given ? given->GetFid() : nullptr;
    CHeldRef<CSystemFid> hold(disk);
    if (disk)
        disk->UnbindNod();
    CMwNod* loaded = nullptr;
    bool read;
    {
        CSystemArchiveKvn archive;
        archive.SetLoadMode(kKvnLoadFull);
        archive.SetPeerFilter(peerFilter, peerContext);
        read = archive.LoadNodFromMemory(buffer, &loaded);
    }
    if (CSystemKvnServices* services = CSystemKvnServices::GetCurrent())
        services->RemoveMemoryFid(buffer);
    if (!read)
    {
        if (disk)
            disk->BindNod(given);
        return false;
    }
    *nod = loaded;
    if (disk)
        disk->BindNod(loaded);
    return true;
}

u32 CSystemArchiveKvn::DuplicateNod(CMwNod** nod, bool takeOverFid)
{
    CMwNod* first = *nod;
    if (!first)
        return 0;
    CClassicMemoryBuffer* buffer = TakePooledBuffer();
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    bool copied = SaveNodToBuffer(buffer, first, kKvnSaveModeFlag);
    CMwCmdBufferCore::TickDuringBlockingWork(1);
    if (copied && takeOverFid)
        copied = LoadNodFromBuffer(buffer, nod);
    else if (copied)
    {
        CMwNod* copy = nullptr;
        {
            CSystemArchiveKvn archive;
            copied = archive.LoadNodFromMemory(buffer, &copy);
        }
        if (CSystemKvnServices* services = CSystemKvnServices::GetCurrent())
            services->RemoveMemoryFid(buffer); // the copy has no fid
        *nod = copy;
    }
    if (!copied)
        *nod = nullptr;
    ReturnPooledBuffer(&buffer);
    return copied ? 1 : 0;
}

bool ContentEquals(CClassicBuffer& file, CClassicMemoryBuffer& image)
{
    CSystemFileBuffer* disk = dynamic_cast<CSystemFileBuffer*>(&file);
    const u64 size = disk ? disk->GetSize64() : file.GetSize();
    if (size != image.GetSize())
        return false;
    image.Rewind();
    file.SetPosition(0);
    u8 block[kCompareBlock];
    for (u32 done = 0; done < size;)
    {
        const u32 piece = u32(size - done < kCompareBlock ? size - done : kCompareBlock);
        if (file.Read(block, piece) != piece || std::memcmp(block, image.GetData() + done, piece) != 0)
            return false;
        done += piece;
    }
    return true;
}
