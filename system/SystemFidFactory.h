// CSystemFidFactory: makes the fids and nodes of the file-id tree and holds its roots.
//
// The root path is the working folder + "\GameData\Dummy" and the resource path the working
// folder + "\Resource\Media"; their last components stand in file-name positions, so the root
// folder is the working folder's GameData folder and the resource folder its Resource folder.
// GetRootFolder makes, on first use, the local drive named by the root path's drive (empty on
// Linux), the folder chain of the root path's folder part below it (nodes only, the disk is not
// read), and the resource drive with the resource folder. The factory holds both drives (a
// reference each) and clears and releases them when it dies.
//
// The first factory made publishes itself (GetCurrent) until it dies: lookups and rescans make
// their new folders and fids through it (plain classes when none is published).
//
// What the System engine calls: GetRootFolder, GetLocalDrive/CreateLocalDrive (its GetDrive does
// the two-drive check and names the drive), CreateResourceRoot, GetResourceFolder. The Kvn
// archive: CreateFid (the kind of a reference record), NewFolder (ArchiveTree), NewFileFid,
// NewMemoryFid.
#pragma once

#include "system/SystemFids.h"

class CSystemFidMemory;

// Reports CMwNod's class id: the class has no record of its own.
class CSystemFidFactory : public CMwNod
{
public:
    CSystemFidFactory();                  // paths from the working folder
    CSystemFidFactory(const CClassicStringIntView& rootPath, const CClassicStringIntView& resourcePath);
    ~CSystemFidFactory() override;
    CSystemFidFactory(const CSystemFidFactory&) = delete;
    CSystemFidFactory& operator=(const CSystemFidFactory&) = delete;

    static CSystemFidFactory* GetCurrent() { return s_Current; }

    // ORDER of the factory operations. New objects have count 0.
    virtual CSystemFids* GetRootFolder();
    virtual u32 Query() const;            // 1; nothing in this system asks
    virtual void Hook();                  // nothing
    virtual CSystemFid* CreateFid(u32 kind); // bit 0: a file fid of kind & 7; else a memory fid
    virtual CSystemFids* CreateFids(u32 kind); // kind 1: a folder; else a plain node
    virtual CSystemFidsFolder* NewFolder();
    virtual CSystemFidFile* NewFileFid(u32 kind); // kinds 1, 3, 5 and 7
    virtual CSystemFidMemory* NewMemoryFid();

    const CClassicStringInt& GetRootPath() const { return m_RootPath; }
    const CClassicStringInt& GetResourcePath() const { return m_ResourcePath; }

    CSystemFidsDrive* GetLocalDrive() const { return m_LocalDrive; } // null until made
    // The local drive; made, named drive, by the first call (later names are not compared).
    CSystemFidsDrive* CreateLocalDrive(const CClassicStringIntView& drive);
    // Once: the resource drive, named by the drive of path, and the folder chain of path's
    // folder part, whose last node becomes the resource folder. Later calls change nothing.
    CSystemFids* CreateResourceRoot(const CClassicStringIntView& path);
    CSystemFidsDrive* GetResourceDrive() const { return m_ResourceDrive; }
    CSystemFids* GetResourceFolder() const { return m_ResourceFolder; }

    // The node of fullPath's folder part below drive (whose name must start the path), made
    // as nodes where missing; null when the path does not start with the drive's path.
    static CSystemFids* FindOrAddFolderBelow(CSystemFidsDrive* drive, const CClassicStringIntView& fullPath);

private:
    static inline CSystemFidFactory* s_Current = nullptr;

    CClassicStringInt m_RootPath;
    CClassicStringInt m_ResourcePath;
    CSystemFids* m_RootFolder = nullptr;  // in the local drive's tree
    CSystemFidsDrive* m_LocalDrive = nullptr;
    CSystemFidsDrive* m_ResourceDrive = nullptr;
    CSystemFids* m_ResourceFolder = nullptr;
};
