/*
 * Builds two separate trees lazily, one under the local drive and one under the resource drive,
 * and keeps plain pointers to one folder in each. The first request for the root folder sets up
 * both, unless a caller has already made either drive; a drive that exists is reused as it is. The
 * creation methods are virtual and hand out unreferenced objects, so whoever receives one must
 * take the reference.
 */
#include "system/SystemFidFactory.h"

#include "system/SystemFile.h"
#include "system/SystemPath.h"

namespace
{

// The working folder + tail ("\GameData\Dummy"), without doubling the root's '\'.
CClassicStringInt BelowWorkingFolder(const char16_t* tail)
{
    CClassicStringInt path;
    GetCurrentFolder(path);
    RemoveTrailingSeparators(path);
    path.Append(CClassicStringIntView(tail));
    return path;
}

void ReleaseTree(CSystemFidsDrive*& drive)
{
    if (CSystemFidsDrive* tree = drive)
    {
        // The member is nulled first, so code reached during the teardown finds no drive through
        // the factory.
        drive = nullptr;
        tree->ClearTree();
        tree->Release();
    }
}

} // namespace

CSystemFidFactory::CSystemFidFactory()
    : CSystemFidFactory(BelowWorkingFolder(u"\\GameData\\Dummy"), BelowWorkingFolder(u"\\Resource\\Media"))
{
}

CSystemFidFactory::CSystemFidFactory(const CClassicStringIntView& rootPath, const CClassicStringIntView& resourcePath)
    : m_RootPath(rootPath), m_ResourcePath(resourcePath)
{
    // A later factory never takes over, even after the published one dies.
    if (!s_Current)
        s_Current = this;
}

CSystemFidFactory::~CSystemFidFactory()
{
    // These point into the trees released next, so they are dropped before their nodes can go.
    m_RootFolder = m_ResourceFolder = nullptr;
    ReleaseTree(m_LocalDrive);
    ReleaseTree(m_ResourceDrive);
    if (s_Current == this)
        s_Current = nullptr;
}

CSystemFids* CSystemFidFactory::GetRootFolder()
{
    if (!m_RootFolder)
    {
        // A null result is not remembered: the next call tries again.
        m_RootFolder = FindOrAddFolderBelow(CreateLocalDrive(GetPathDrive(m_RootPath)), m_RootPath);
        CreateResourceRoot(m_ResourcePath);
    }
    return m_RootFolder;
}

u32 CSystemFidFactory::Query() const
{
    return 1;
}

void CSystemFidFactory::Hook()
{
}

CSystemFid* CSystemFidFactory::CreateFid(u32 kind)
{
    // Only bit 0 decides: kind 5 gives a file fid, while 8, and also 4 alone, give a memory fid.
    if (kind & kSystemFidKindFile)
        return NewFileFid(kind);
    return NewMemoryFid();
}

CSystemFids* CSystemFidFactory::CreateFids(u32 kind)
{
    if (kind == 1)
        return NewFolder();
    return new CSystemFids;
}

CSystemFidsFolder* CSystemFidFactory::NewFolder()
{
    return new CSystemFidsFolder;
}

CSystemFidFile* CSystemFidFactory::NewFileFid(u32 kind)
{
    return new CSystemFidFile(kind);
}

CSystemFidMemory* CSystemFidFactory::NewMemoryFid()
{
    return new CSystemFidMemory;
}

CSystemFidsDrive* CSystemFidFactory::CreateLocalDrive(const CClassicStringIntView& drive)
{
    if (!m_LocalDrive)
    {
        m_LocalDrive = new CSystemFidsDrive;
        // The object starts at count 0; this reference is the one ReleaseTree gives back.
        m_LocalDrive->AddRef();
        m_LocalDrive->SetDriveName(drive);
    }
    return m_LocalDrive;
}

CSystemFids* CSystemFidFactory::CreateResourceRoot(const CClassicStringIntView& path)
{
    if (!m_ResourceDrive)
    {
        m_ResourceDrive = new CSystemFidsDrive;
        m_ResourceDrive->AddRef();
        m_ResourceDrive->SetDriveName(GetPathDrive(path));
        m_ResourceFolder = FindOrAddFolderBelow(m_ResourceDrive, path);
    }
    return m_ResourceFolder;
}

CSystemFids* CSystemFidFactory::FindOrAddFolderBelow(CSystemFidsDrive* drive, const CClassicStringIntView& fullPath)
{
    CClassicStringInt top, below;
    drive->GetFullPath(top);
    // For C:\Game\GameData\Dummy on drive C:, Dummy is dropped and the chain is Game, then
    // GameData.
    if (!MakeRelative(GetPathFolder(fullPath), top, below))
        return nullptr;
    u32 added = 0;
    return drive->FindOrAddFolderPath(below, added, false);
}
