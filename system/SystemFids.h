// The file-id tree: nodes (CSystemFids) with sub-folders and leaves (fids, SystemFid.h) that
// mirror the folders of the disk. A drive node (CSystemFidsDrive) tops each tree; below it
// CSystemFidsFolder nodes, each named by its DirName. The System engine keeps a local drive with
// the root folder (the working folder's GameData\) below it, a resource drive, and a plain node
// whose leaves are the memory fids.
//
//   drive ""            full path "\"                 (a Linux path has no drive)
//     folder "home"     "\home\"
//       folder "game"   "\home\game\"
//         folder "GameData"   the root folder        leaves: fids, each named by its FileName
//
// A node owns its sub-folders and leaves: one reference each, released when they leave it or
// when it dies; a dying node also clears the links that still point to it (each leaf's folder,
// each sub-folder's parent). Names compare without regard to case (ClassicFoldCase).
//
// Paths given to lookups are relative to the node, split into components at '\' only, repeated
// separators counted as one. A component that is empty, "." or "..", or holds '/' or a zero unit
// is refused (the lookup gives null), so no lookup with add can create a node outside the tree:
// names from files, scripts and settings never leave their root.
//
// What the Kvn archive calls: GetFullPath, GetParent, IsInside, FindFid, FindOrAddFid, PlaceFid
// (a full path, from a drive) or PlaceFidBelow (a plain name, into a folder), AddLeaf/RemoveLeaf,
// the numbering map operations (MarkChain, CountChain, CopyMarked, SortTrees, NumberTree,
// MergeInto, CountLevelsUpTo, StepUp, RemoveUnder) and ArchiveSubFolders for its folder records.
#pragma once

#include "objectmodel/MwNod.h"
#include "system/SystemFid.h"
#include "system/SystemFidMap.h"
#include "utilities/ClassicArray.h"

class CMwCmdFastCall;
class CSystemFidFactory;
class CSystemFidsFolder;

// One plain path component: not empty, ".", "..", without '\', '/' or a zero unit.
bool IsSafeFidName(const CClassicStringIntView& name);

// A node with sub-folders and leaves; the plain kind names nothing (the memory-fid list, the top
// of a copied tree).
class CSystemFids : public CMwNod
{
    MW_DECLARE_CLASS(CSystemFids, CMwNod, kSystemClassId_CSystemFids)

    CSystemFids() = default;
    ~CSystemFids() override;
    CSystemFids(const CSystemFids&) = delete;
    CSystemFids& operator=(const CSystemFids&) = delete;

    // Process-wide switch of the folders' size bookkeeping (UpdateInfo), on while the System
    // engine lives; off otherwise.
    static void SetSizeBookkeeping(bool on) { s_SizeBookkeeping = on; }
    static bool IsSizeBookkeepingOn() { return s_SizeBookkeeping; }

    // ORDER of the node operations.
    virtual bool IsDiskFolder() const;    // false
    virtual CSystemFids* NewNode() const; // a new node of the kind that copies this one (count 0)
    virtual bool IsSameNode(const CSystemFids* node) const; // true
    // Writing: u32 count of sub-folders (the disk-folder kind only), then each one's ArchiveTree.
    // Reading: u32 count, then for each a new folder of factory (a plain one without factory),
    // its ArchiveTree, added. A folder puts its DirName first. Reading outside data fails the
    // load (MwFailLoad): a count beyond what the stream holds, nesting deeper than
    // kMaxArchivedDepth, a name that is not IsSafeFidName.
    virtual void ArchiveTree(CClassicArchive& archive, CSystemFidFactory* factory);
    // Completes PlaceFid once no sub-folder claimed the fid. Here the fid is placed in its
    // folder when that is another node, else here.
    virtual bool PlaceFidBelow(CSystemFid* fid, bool add);
    virtual bool ClaimFid(CSystemFid* fid); // becomes the fid's folder (unless another lists it): true
    virtual void CopyNameFrom(const CSystemFids* node); // nothing
    virtual bool GetName(CClassicStringInt& out) const;  // false
    virtual const CClassicStringInt* GetNamePtr() const; // null
    virtual void GetFullPath(CClassicStringInt& out) const; // out becomes the path; empty here
    // out becomes the path from ancestor down to this node (folders, each ending in '\'). True
    // here; see the folder and the drive.
    virtual bool GetPathFrom(CClassicStringInt& out, const CSystemFids* ancestor) const;
    virtual void OnNodeAdded(CSystemFids* node); // nothing
    virtual void OnFidAdded(CSystemFid* fid); // nothing
    // Merges the disk's view of the folder at the full path into the tree: leaves whose file is
    // gone are dropped unless a container holds them, new files get fids (kind 1), sub-folders
    // gone from disk are dropped unless in use, new ones get nodes; both lists end sorted by
    // name. A node without a full path has no disk folder: nothing happens.
    virtual void Rescan(bool recursive);
    virtual void Refresh(bool recursive); // Rescan, then UpdateInfo(false, recursive)
    virtual void OnContentChanged();      // passes to the parent
    // Refreshes each leaf's disk information unless skipFiles, and recurses when asked.
    virtual void UpdateInfo(bool skipFiles, bool recursive);

    CSystemFids* GetTopNode();            // the topmost ancestor (this node when it has none)
    u32 CountFolders() const;             // this node and the disk folders below it
    CSystemFids* GetParent() const { return m_Parent; }
    bool IsInside(const CSystemFids* ancestor) const; // ancestor is this node or above it
    bool IsInUse() const { return m_InUse; }
    void MarkInUse();                     // this node and every ancestor; never cleared

    u32 GetTreeCount() const { return m_Trees.m_Count; }
    CSystemFids* GetTree(u32 i) const { return m_Trees[i]; }
    u32 GetLeafCount() const { return m_Leaves.m_Count; }
    CSystemFid* GetLeaf(u32 i) const { return m_Leaves[i]; }

    // Lists node (a reference taken, the parent set, OnNodeAdded), taking it out of the node that
    // listed it before.
    void AddTree(CSystemFids* node);
    // Takes node out of the list (parent cleared) and releases it: false when not listed here.
    bool RemoveTree(CSystemFids* node);
    // Lists fid (a reference taken, the folder set, OnFidAdded), taking it out of the leaves
    // that listed it before; nothing when it is listed here already.
    void AddLeaf(CSystemFid* fid);
    bool RemoveLeaf(CSystemFid* fid);     // folder link cleared, released; false when not listed
    void SortTrees(bool recursive);       // by name, case ignored; unnamed nodes first
    void SortLeaves();

    // Lookups. FindSubFolder walks the folder path through existing sub-folders; with add, a
    // component that exists on disk as a folder is added as a new folder node. The empty path is
    // this node.
    CSystemFids* FindSubFolder(const CClassicStringIntView& path, bool add);
    // The sub-folder named name (one component; a final '\' is ignored), else a new one added
    // without looking at the disk (added counts it). With rename an existing folder takes the
    // given spelling.
    CSystemFids* FindOrAddSubFolder(const CClassicStringIntView& name, u32& added, bool rename);
    // The chain of every component of path through FindOrAddSubFolder; added is not reset.
    CSystemFids* FindOrAddFolderPath(const CClassicStringIntView& path, u32& added, bool rename);
    // The file fid named by path's last component in the folder its other components give.
    // With add, when the file exists on disk, the missing folders and a new fid (kind 1, state
    // bits set, disk information read) are added; nothing is added when it does not.
    CSystemFid* FindFid(const CClassicStringIntView& path, bool add);
    // The folders through FindOrAddSubFolder, then the fid of that name or a new one (kind 1);
    // added is set to 0, then counts every node and fid added. A path without a file name (or
    // with a refused component) logs the failure (secondary flush) and gives null.
    CSystemFid* FindOrAddFid(const CClassicStringIntView& path, u32& added, bool rename);
    // Through existing folders only: the first file fid whose name without extensions equals the
    // last component's and whose main class id is known and is classId or derives from it.
    CSystemFidFile* FindFidByNameAndClass(const CClassicStringIntView& path, u32 classId);
    // Appends every leaf of this node and of the nodes below it, depth first, own leaves first.
    void CollectFids(CFastBuffer<CSystemFid*>& out, bool filesOnly) const;
    // Releases every leaf (variants first), then clears and releases every sub-folder, last first.
    void ClearTree();
    // Places a fid whose FileName holds a path (for a drive, a full path): when this node claims
    // it, each sub-folder is offered it in turn; when none takes it, PlaceFidBelow creates the
    // missing folders as nodes (without looking at the disk) and sets the fid's folder; with
    // add the fid is listed there. False, nothing created, when a component is refused or the
    // path has no file name.
    bool PlaceFid(CSystemFid* fid, bool add);

    // The numbering map of the Kvn reference tables (SystemFidMap.h). Marks and numbers live
    // in the map given, the process-wide one by default.
    // This node and its ancestors get 1, up to the first one already marked (non-zero).
    void MarkChain(CSystemFidMap& map = SystemFidMap());
    // This node's and every ancestor's number increased by one.
    void CountChain(CSystemFidMap& map = SystemFidMap());
    // A copy of this node (NewNode, CopyNameFrom) and, recursively, of its sub-folders marked
    // in marks (in their order); links maps each source node to its copy and each copy back to
    // its source. The copy has count 0.
    CSystemFids* CopyMarked(const CSystemFidMap& marks, CSystemFidMap& links) const;
    // Numbers this node first, then its sub-folders (the disk-folder kind, as ArchiveTree writes
    // them) in pre-order: the node gets first, the nodes below first + 1 on. table, when given,
    // grows so that (*table)[n] is the node of number n. The count of nodes numbered comes back.
    u32 NumberTree(CSystemFidMap& numbers, u32 first, CFastArray<CSystemFids*>* table);
    // Merges this (read) node's sub-folders into target: one that IsSameNode matches an existing
    // sub-folder of target merges into it, any other moves there. targets (when given) maps this
    // node and every node below it to the node of target's tree that stands for it.
    void MergeInto(CSystemFids* target, CSystemFidMap* targets);
    // Parent steps from this node up to ancestor, or 0xFFFFFFFF when ancestor is not above.
    u32 CountLevelsUpTo(const CSystemFids* ancestor) const;
    CSystemFids* StepUp(u32 levels);      // null when there are not that many levels
    // Removes the entries of this node and of every node and fid below it from the
    // process-wide map.
    static void RemoveUnder(CSystemFids* node);

    // The sub-folder records of ArchiveTree without this node's own name: the Kvn table's form
    // for its start folder.
    void ArchiveSubFolders(CClassicArchive& archive, CSystemFidFactory* factory);
    static constexpr u32 kMaxArchivedDepth = 256;

protected:
    friend struct CSystemFidsMembers;
    friend class CSystemFid;

    // A sub-folder left the list: the folder forgets a walk waiting on it.
    virtual void OnTreeRemoved(CSystemFids* node);

    CSystemFids* FindTreeNamed(const CClassicStringIntView& name) const;
    CSystemFidFile* FindLeafNamed(const CClassicStringIntView& name) const;
    bool PlaceClaimed(CSystemFid* fid, bool add); // offers the fid to the sub-folders, then below
    bool PlaceByName(CSystemFid* fid, bool add); // the folder's and the drive's PlaceFidBelow
    static bool ClaimByName(CSystemFid* fid, const CClassicStringInt& name); // their ClaimFid
    void PlaceHere(CSystemFid* fid, bool add);
    void RescanAt(CClassicStringInt& path, bool recursive); // path: this node's full path
    void MergeLeaves(CFastBuffer<CClassicStringInt>& names);
    void MergeTrees(CFastBuffer<CClassicStringInt>& names);
    void UpdateLeaves(bool skipFiles, bool recursive);
    void ArchiveSubFoldersAt(CClassicArchive& archive, CSystemFidFactory* factory, u32 depth);
    void NumberAt(CSystemFidMap& numbers, u32& next, CFastArray<CSystemFids*>* table);
    void MapToSelf(CSystemFidMap& targets);
    virtual void ArchiveOwnName(CClassicArchive& archive); // nothing here; a folder's DirName
    void UnlinkTree(CSystemFids* node);   // parent cleared, hook; the caller releases
    void UnlinkLeaf(CSystemFid* fid);     // folder cleared; the caller releases

    CSystemFids* m_Parent = nullptr;      // plain link, cleared by the parent
    CFastBuffer<CSystemFids*> m_Trees;    // member Trees ("Folders"): referenced
    CFastBuffer<CSystemFid*> m_Leaves;    // member Leaves ("Files"): referenced
    bool m_InUse = false;

private:
    static inline bool s_SizeBookkeeping = false;
};

// A disk folder, named by DirName (no separators). Its size, has-objects and all-read-only
// figures are recomputed by UpdateInfo while the size bookkeeping is on.
class CSystemFidsFolder : public CSystemFids
{
    MW_DECLARE_CLASS(CSystemFidsFolder, CSystemFids, kSystemClassId_CSystemFidsFolder)

    CSystemFidsFolder() = default;
    ~CSystemFidsFolder() override;        // stops its walk

    bool IsDiskFolder() const override;   // true
    CSystemFids* NewNode() const override; // a new folder
    bool IsSameNode(const CSystemFids* node) const override; // DirName equal, case ignored
    // The fid's name holds a '\': the next component becomes a new sub-folder, placement goes on
    // there; else the fid is placed here.
    bool PlaceFidBelow(CSystemFid* fid, bool add) override;
    // The fid's name starts with DirName + "\" (case ignored), which is removed.
    bool ClaimFid(CSystemFid* fid) override;
    void CopyNameFrom(const CSystemFids* node) override;
    bool GetName(CClassicStringInt& out) const override;
    const CClassicStringInt* GetNamePtr() const override { return &m_DirName; }
    void GetFullPath(CClassicStringInt& out) const override; // the parent's + DirName + "\"
    bool GetPathFrom(CClassicStringInt& out, const CSystemFids* ancestor) const override;
    void OnContentChanged() override;     // the parent's, then OnNameChanged
    void UpdateInfo(bool skipFiles, bool recursive) override;

    // 276 + has-objects, less 256 when not in use; second is 0.
    virtual void GetDisplayState(u32& state, u32& second) const;
    virtual void OnNameChanged();         // nothing
    // When no walk runs: a command in buffer 13 that, one leaf per run, calls each leaf's
    // WalkStep, then starts each sub-folder's walk in turn once the one before finished, and
    // uninstalls itself after the last.
    virtual void StartIncrementalWalk();
    bool IsWalking() const { return m_WalkCmd != nullptr; }

    const CClassicStringInt& GetDirName() const { return m_DirName; }
    void SetDirName(const CClassicStringIntView& name) { m_DirName = name; }
    u64 GetTotalSize() const { return m_TotalSize; }
    bool HasObjects() const { return m_HasObjects; }
    bool IsAllReadOnly() const { return m_AllReadOnly; }

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;

protected:
    void OnTreeRemoved(CSystemFids* node) override;
    void ArchiveOwnName(CClassicArchive& archive) override; // DirName; refused unless a plain name

private:
    friend struct CSystemFidsFolderMembers;

    void RunWalkStep();
    void StopWalk();

    CClassicStringInt m_DirName;
    u64 m_TotalSize = 0;                  // bytes of its files and sub-folders
    bool m_HasObjects = false;
    bool m_AllReadOnly = false;
    CMwCmdFastCall* m_WalkCmd = nullptr;  // referenced while the walk runs
    u32 m_WalkLeaf = 0;                   // next leaf
    u32 m_WalkTree = 0;                   // next sub-folder
    CSystemFidsFolder* m_WalkChild = nullptr; // the sub-folder walking now
};

// The top of a tree, named by the drive of the paths below it ("C:"; empty on Linux, whose
// absolute paths have no drive). Its full path is the name + "\".
class CSystemFidsDrive : public CSystemFids
{
    MW_DECLARE_CLASS(CSystemFidsDrive, CSystemFids, kSystemClassId_CSystemFidsDrive)

    bool PlaceFidBelow(CSystemFid* fid, bool add) override; // as a folder's
    bool ClaimFid(CSystemFid* fid) override; // the name + "\" starts the fid's name, removed
    void CopyNameFrom(const CSystemFids* node) override;
    bool GetName(CClassicStringInt& out) const override;
    const CClassicStringInt* GetNamePtr() const override { return &m_Name; }
    void GetFullPath(CClassicStringInt& out) const override;
    bool GetPathFrom(CClassicStringInt& out, const CSystemFids* ancestor) const override; // ancestor is this

    const CClassicStringInt& GetDriveName() const { return m_Name; }
    void SetDriveName(const CClassicStringIntView& name) { m_Name = name; }

private:
    CClassicStringInt m_Name;
};
