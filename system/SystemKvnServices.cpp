/*
 * Maps paths, table indexes and memory buffers to nodes and fids of one shared tree, on top of the
 * fid factory. Path lookups go through the single local drive or are made relative to the root
 * folder; index lookups go through a table filled on the first request; buffer lookups scan a
 * separate folder of memory fids. ResolveFidTemplate ties these together by choosing the lookup
 * that suits the fid it is given. Lookups hand out plain pointers without adding a reference, so
 * the tree, the table or the memory list must keep the result alive.
 */
#include "system/SystemKvnServices.h"

#include "system/SystemFidFactory.h"
#include "system/SystemPath.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

namespace
{

// Paths of the well-known resources below the resource folder, by index; null: none.
const char16_t* const kWellKnownPaths[CSystemKvnServices::kWellKnownCount] = {
    nullptr,
    nullptr,
    u"Media\\Texture\\HotGrid.Texture.kvn",
    u"Media\\Texture\\MeshDefault.Texture.kvn",
    u"Media\\Texture\\NoBitmap.Texture.kvn",
    u"Media\\Font\\Arial.Font.kvn",
    u"Media\\Texture\\Light.Texture.kvn",
    u"Media\\Text\\vsh\\Sprites.vsh.txt",
    u"Media\\Text\\vsh\\SpritesOrtho.vsh.txt",
    u"Media\\Solid\\Cube.Solid.Kvn",
    u"Media\\Solid\\BrowsedShader.Solid.Kvn",
    u"Media\\Solid\\Location.Solid.Kvn",
    u"Media\\Solid\\Camera.Solid.Kvn",
    u"Media\\Solid\\LightPoint.Solid.Kvn",
    u"Media\\Solid\\LightDirectional.Solid.Kvn",
    u"Media\\Solid\\LightFrustrum.Solid.Kvn",
    u"Media\\Solid\\Sound.Solid.Kvn",
    u"Media\\Solid\\Music.Solid.Kvn",
    u"Media\\Solid\\LinkPortal.Solid.Kvn",
    u"Media\\Solid\\LinkPath.Solid.Kvn",
    u"Media\\Solid\\LinkStreet.Solid.Kvn",
    u"Media\\Text\\vsh\\Blend2.vsh.txt",
    u"Media\\Solid\\Field.Solid.Kvn",
    u"Media\\Texture\\CubeNormalsZPos.Texture.kvn",
    u"Media\\Texture\\Arial.Texture.kvn",
    u"Media\\Texture\\WhiteFlare1.Texture.kvn",
    u"Media\\Texture\\RenderEnv2D1.Texture.kvn",
    u"Media\\Texture\\RenderEnv2D2.Texture.kvn",
    u"Media\\Texture\\RenderEnvCube1.Texture.kvn",
    u"Media\\Shader\\Default.ShaderSprite.kvn",
    u"Media\\Text\\Vsh\\ShadowSmooth1.vsh.txt",
    u"Media\\Text\\Vsh\\Projector1.vsh.txt",
    u"Media\\ControlStyle\\Default.ControlStyle.Kvn",
    u"Media\\Text\\VHlsl\\Common.VHlsl.txt",
    u"Media\\Text\\PHlsl\\Common.PHlsl.txt",
    u"Media\\Text\\PHlsl\\ShadowBufferSoft.PHlsl.Cry",
    u"Media\\Texture\\Arrow.Texture.kvn",
    u"Required\\Camera.SuperTree.Kvn",
    u"Required\\LightSpot.SuperTree.Kvn",
    u"Required\\LightOmni.SuperTree.Kvn",
    u"Required\\LightDirectional.SuperTree.Kvn",
    u"Required\\Sprite1.Texture.kvn",
    u"Required\\preferences.kvn",
    u"Required\\Locator.Texture.kvn",
    nullptr,
};

// Unlike entries 0 and 1, which also have no path and stay null, this index gets a fid that
// carries its index but no file name or folder.
constexpr u32 kUnplacedWellKnown = 44; // kept empty and unplaced, as the table has always had it

} // namespace

bool KvnPlaceFid(CSystemFids* folder, CSystemFidFile* fid, const CClassicStringIntView& relative, bool add)
{
    CClassicStringInt path;
    folder->GetFullPath(path);
    path.Append(relative);
    fid->SetFileName(path);
    return folder->GetTopNode()->PlaceFid(fid, add);
}

CSystemKvnServices::CSystemKvnServices(CSystemFidFactory& factory) : m_Factory(factory), m_MemoryFids(new CSystemFids)
{
    m_MemoryFids->AddRef();
    // A later instance leaves the published one alone, and the destructor withdraws only its own
    // pointer.
    if (!s_Current)
        s_Current = this;
}

CSystemKvnServices::~CSystemKvnServices()
{
    if (s_Current == this)
        s_Current = nullptr;
    for (CSystemFid*& fid : m_WellKnown)
        if (CSystemFid* held = fid)
        {
            // The slot is emptied before the release, so code reached through Release can't pick
            // up a dying fid from the table.
            fid = nullptr;
            held->Release();
        }
    m_MemoryFids->ClearTree();
    m_MemoryFids->Release();
}

CSystemFids* CSystemKvnServices::GetRootFolder()
{
    return m_Factory.GetRootFolder();
}

CSystemFids* CSystemKvnServices::GetResourceFolder()
{
    m_Factory.GetRootFolder(); // makes the resource root beside it
    return m_Factory.GetResourceFolder();
}

// The first path asked for decides the drive of the process. If that was C:, a later path on c:
// gets the same node, while one on D: is logged and gets null, which callers have to handle.
CSystemFidsDrive* CSystemKvnServices::GetDrive(const CClassicStringIntView& fullPath)
{
    const CClassicStringInt drive = GetPathDrive(fullPath);
    CSystemFidsDrive* local = m_Factory.GetLocalDrive();
    if (!local)
        return m_Factory.CreateLocalDrive(drive);
    if (local->GetDriveName().CompareNoCase(drive) == 0)
        return local;
    CClassicString existing, wanted;
    local->GetDriveName().ToNarrow(existing);
    drive.ToNarrow(wanted);
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "Cannot use two different drives : < " << existing << " > and < " << wanted << " > at the same time\r\n";
    CClassicLog::Get().Flush();
    return nullptr;
}

CSystemFids* CSystemKvnServices::FindOrAddFolder(const CClassicStringIntView& fullPath)
{
    CSystemFidsDrive* drive = GetDrive(fullPath);
    return drive ? CSystemFidFactory::FindOrAddFolderBelow(drive, fullPath) : nullptr;
}

// The search takes a path relative to the root, so C:\Game\GameData\A\B.kvn is looked up as
// A\B.kvn when the root is C:\Game\GameData\.
CSystemFid* CSystemKvnServices::FindFidByFullPath(const CClassicStringIntView& fullPath, bool add)
{
    CSystemFids* root = GetRootFolder();
    CClassicStringInt rootPath, relative;
    root->GetFullPath(rootPath);
    if (!MakeRelative(fullPath, rootPath, relative))
        return nullptr;
    return root->FindFid(relative, add);
}

void CSystemKvnServices::BuildWellKnownFids()
{
    // Set before the work starts, so a nested GetWellKnownFid doesn't start a second build; it
    // would find null in slots not yet filled.
    m_WellKnownBuilt = true;
    CSystemFids* resource = GetResourceFolder();
    for (u32 i = 0; i < kWellKnownCount; ++i)
    {
        if (!kWellKnownPaths[i] && i != kUnplacedWellKnown)
            continue;
        CSystemFidFile* fid = m_Factory.NewFileFid(kSystemFidKindFile | kSystemFidKindWellKnown);
        // The table's own reference, given back in the destructor; it keeps the fid alive even
        // when there is no resource folder or placement is refused.
        fid->AddRef();
        fid->SetWellKnownIndex(i);
        m_WellKnown[i] = fid;
        if (!kWellKnownPaths[i] || !resource)
            continue;
        if (KvnPlaceFid(resource, fid, CClassicStringIntView(kWellKnownPaths[i]), true))
            fid->RefreshInfo(nullptr);
    }
}

CSystemFid* CSystemKvnServices::GetWellKnownFid(u32 index)
{
    if (index >= kWellKnownCount)
        return nullptr;
    if (!m_WellKnownBuilt)
        BuildWellKnownFids();
    return m_WellKnown[index];
}

CSystemFidMemory* CSystemKvnServices::FindMemoryFid(const CClassicMemoryBuffer* buffer) const
{
    // Matches by buffer address, not content. The kind is tested before the cast because the leaf
    // list is typed only as CSystemFid.
    for (u32 i = 0; i < m_MemoryFids->GetLeafCount(); ++i)
    {
        CSystemFid* leaf = m_MemoryFids->GetLeaf(i);
        if (leaf->IsKindOf(kSystemClassId_CSystemFidMemory) && static_cast<CSystemFidMemory*>(leaf)->GetBuffer() == buffer)
            return static_cast<CSystemFidMemory*>(leaf);
    }
    return nullptr;
}

void CSystemKvnServices::RemoveMemoryFid(const CClassicMemoryBuffer* buffer)
{
    if (CSystemFidMemory* fid = FindMemoryFid(buffer))
    {
        // Unbinding comes before removal, since taking the leaf out can drop the last reference
        // and leave the pointer dead.
        fid->UnbindNod();
        m_MemoryFids->RemoveLeaf(fid);
    }
}

// The order matters: a well-known fid is found by index alone, before its folder or name is looked
// at. Other file fids need a folder, and the search there passes false so that it adds nothing.
// Null means no counterpart was found.
CSystemFid* CSystemKvnServices::ResolveFidTemplate(CSystemFid* fid)
{
    if (fid->IsKindOf(kSystemClassId_CSystemFidMemory))
        return FindMemoryFid(static_cast<CSystemFidMemory*>(fid)->GetBuffer());
    const CSystemFidFile* file = fid->AsFile();
    if (!file)
        return nullptr;
    if (fid->GetKind() & kSystemFidKindWellKnown)
        return GetWellKnownFid(file->GetWellKnownIndex());
    CSystemFids* folder = fid->GetFolder();
    return folder ? folder->FindFid(file->GetFileName(), false) : nullptr;
}
