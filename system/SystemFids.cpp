/*
 * Keeps a tree of folders and fids that mirrors disk paths, and finds, adds, places and rescans
 * its nodes. A node's lists hold one reference per entry, while the back pointers m_Parent and
 * m_Folder hold none, so list, pointer and count must change together. Placement passes a fid down
 * through ClaimFid, each named node taking its own name off the front, and PlaceFidBelow settles
 * the rest. Rescan merges sorted disk listings into the lists; UpdateInfo then refreshes stale
 * fids and sums folder sizes from the bottom up. The incremental walk visits one fid per command
 * call and handles subfolders one after another.
 */
#include "system/SystemFids.h"

#include "objectmodel/MwCmd.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"
#include "system/SystemFidFactory.h"
#include "system/SystemFidMap.h"
#include "system/SystemFile.h"
#include "system/SystemPath.h"
#include "utilities/ClassicLog.h"

#include <algorithm>
#include <cstring>
#include <utility>

/*
================
Members
================
*/

struct CSystemFidsMembers
{
    static CMwMemberInfo s_Trees, s_Leaves;
    static CMwMemberInfo* const s_Table[2];
};

CMwMemberInfo CSystemFidsMembers::s_Trees = MwArray<kMwTypeClass>(
    MW_FIELD(CSystemFids, m_Trees), 0x0B009000, "Trees", "Folders", kMwAccessRead, "Folder", kMwAccessRead, 0x3F92);
CMwMemberInfo CSystemFidsMembers::s_Leaves = MwArray<kMwTypeClass>(
    MW_FIELD(CSystemFids, m_Leaves), 0x0B009001, "Leaves", "Files", kMwAccessRead, "File", kMwAccessRead, 0x3F82);
CMwMemberInfo* const CSystemFidsMembers::s_Table[2] = {&s_Trees, &s_Leaves};

// Except for DirName these members have no field: VirtualParamGet recognises them by address and
// computes the value.
struct CSystemFidsFolderMembers
{
    static CMwMemberInfo s_ByteSize, s_ByteSizeEd, s_DirName, s_FullDirName;
    static CMwMemberInfo* const s_Table[4];
};

CMwMemberInfo CSystemFidsFolderMembers::s_ByteSize =
    MwNatural(MwComputed("m_ByteSize"), 0x0B00B000, "ByteSize", "Size (Kb)", kMwAccessComputed, 0x1380);
CMwMemberInfo CSystemFidsFolderMembers::s_ByteSizeEd = MwNatural(
    MwComputed("m_ByteSizeEd"), 0x0B00B001, "ByteSizeEd", "Size (variable unit)", kMwAccessComputed, 0x3D88);
CMwMemberInfo CSystemFidsFolderMembers::s_DirName =
    MwStringInt(MW_FIELD(CSystemFidsFolder, m_DirName), 0x0B00B002, "DirName", "Dir name", kMwAccessRead, 0x1380);
CMwMemberInfo CSystemFidsFolderMembers::s_FullDirName =
    MwStringInt(MwComputed("m_FullDirName"), 0x0B00B003, "FullDirName", "Full dir name", kMwAccessComputed, 0x1380);
CMwMemberInfo* const CSystemFidsFolderMembers::s_Table[4] = {&s_ByteSize, &s_ByteSizeEd, &s_DirName, &s_FullDirName};

MW_DEFINE_CLASS(CSystemFids, kMwFactory, CSystemFidsMembers::s_Table);
MW_DEFINE_CLASS(CSystemFidsFolder, kMwFactory, CSystemFidsFolderMembers::s_Table);
MW_DEFINE_CLASS(CSystemFidsDrive, kMwFactory, nullptr);

namespace
{

typedef CClassicStringIntView View;

bool IsSeparator(char16_t unit) { return unit == u'\\'; }

// A null name matches nothing, not even an empty name.
bool EqualNoCase(const CClassicStringInt* name, const View& other)
{
    return name && name->Length() == other.m_Length && name->CompareNoCase(other) == 0;
}

// Case-insensitive order of names; a null name (an unnamed node, a fid without a file name)
// sorts first.
bool NameLess(const CClassicStringInt* a, const CClassicStringInt* b)
{
    // Two null names compare as equal, neither being less, which the sorts need for a valid order.
    if (!a || !b)
        return !a && b;
    return a->CompareNoCase(*b) < 0;
}

// Index of the last '\' of path, or -1.
s32 LastSeparator(const View& path)
{
    // Counting from the length down and reading at i - 1 keeps the unsigned index from wrapping on
    // an empty path. The result for a\b\c is 3.
    for (u32 i = path.m_Length; i > 0; --i)
        if (IsSeparator(path.m_Text[i - 1]))
            return s32(i - 1);
    return -1;
}

// Takes the next component of rest into name, without its separators; false at the end. A
// leading '\' stays with the component, which then fails IsSafeFidName.
bool NextComponent(CClassicStringInt& rest, CClassicStringInt& name)
{
    if (rest.IsEmpty())
        return false;
    SplitFirstComponent(rest, name);
    RemoveTrailingSeparators(name);
    return true;
}

// Every component of a relative folder path is a plain name.
bool IsSafeFolderPath(const View& path)
{
    // An empty path passes, since it has no components; the lookups then take it as the node
    // itself.
    CClassicStringInt rest(path), name;
    while (NextComponent(rest, name))
        if (!IsSafeFidName(name))
            return false;
    return true;
}

// The new folder is returned without a reference taken here, so the caller must list it or call
// AddRef.
CSystemFidsFolder* NewFolderNamed(const View& name)
{
    CSystemFidFactory* factory = CSystemFidFactory::GetCurrent();
    CSystemFidsFolder* folder = factory ? factory->NewFolder() : new CSystemFidsFolder;
    folder->SetDirName(name);
    return folder;
}

CSystemFidFile* NewFileFidNamed(const View& name)
{
    CSystemFidFactory* factory = CSystemFidFactory::GetCurrent();
    CSystemFidFile* fid = factory ? factory->NewFileFid(kSystemFidKindFile) : new CSystemFidFile;
    fid->SetFileName(name);
    return fid;
}

// Collapses runs of '\' to one.
void CollapseSeparators(CClassicStringInt& path)
{
    // Works in place, as out never runs ahead of i. A leading run also shrinks to one separator,
    // the form IsPlaceableName accepts.
    u32 out = 0;
    for (u32 i = 0; i < path.Length(); ++i)
        if (!(IsSeparator(path[i]) && out > 0 && IsSeparator(path[out - 1])))
            path[out++] = path[i];
    path.Truncate(out);
}

// A name being placed: a possible leading '\' (or drive), then plain components, the last one
// the file name.
bool IsPlaceableName(const CClassicStringInt& name)
{
    u32 start = 0;
    bool first = true;
    // The extra round at the length checks the last component, which no separator follows.
    for (u32 i = 0; i <= name.Length(); ++i)
    {
        if (i < name.Length() && !IsSeparator(name[i]))
            continue;
        const View component(name.Text() + start, i - start);
        if (!(first && component.m_Length == 0 && i < name.Length()) && !IsSafeFidName(component))
            return false;
        first = false;
        start = i + 1;
    }
    return true;
}

} // namespace

bool IsSafeFidName(const CClassicStringIntView& name)
{
    // These names would mean the folder itself or its parent in a disk path. Longer names that
    // begin with dots are accepted.
    if (name.m_Length == 0 || (name.m_Length == 1 && name.m_Text[0] == u'.') ||
        (name.m_Length == 2 && name.m_Text[0] == u'.' && name.m_Text[1] == u'.'))
        return false;
    for (u32 i = 0; i < name.m_Length; ++i)
        if (name.m_Text[i] == u'\\' || name.m_Text[i] == u'/' || name.m_Text[i] == 0)
            return false;
    return true;
}

/*
================
CSystemFids: lists and links
================
*/

CSystemFids::~CSystemFids()
{
    // The map compares addresses, so a number left behind would be found again for a new node at
    // the same address.
    SystemFidMapForget(this);
    if (m_Parent)
        m_Parent->UnlinkTree(this); // deleted while listed: the parent's reference goes with it
    // The list is moved to a local first, so whatever a Release sets off finds this node's list
    // already empty.
    CFastBuffer<CSystemFid*> leaves;
    std::swap(leaves.m_Items, m_Leaves.m_Items);
    std::swap(leaves.m_Count, m_Leaves.m_Count);
    std::swap(leaves.m_Capacity, m_Leaves.m_Capacity);
    for (u32 i = 0; i < leaves.m_Count; ++i)
    {
        CSystemFid* fid = leaves[i];
        fid->m_Listed = false;
        // A fid held elsewhere outlives the folder, and its pointer to the folder must not.
        if (fid->m_Folder == this)
            fid->m_Folder = nullptr;
        fid->Release();
    }
    CFastBuffer<CSystemFids*> trees;
    std::swap(trees.m_Items, m_Trees.m_Items);
    std::swap(trees.m_Count, m_Trees.m_Count);
    std::swap(trees.m_Capacity, m_Trees.m_Capacity);
    for (u32 i = trees.m_Count; i > 0; --i)
    {
        CSystemFids* node = trees[i - 1];
        if (node->m_Parent == this)
            node->m_Parent = nullptr;
        node->Release();
    }
}

CSystemFids* CSystemFids::GetTopNode()
{
    CSystemFids* node = this;
    while (node->m_Parent)
        node = node->m_Parent;
    return node;
}

// A node counts as inside itself, which lets AddTree refuse both itself and its ancestors with one
// test.
bool CSystemFids::IsInside(const CSystemFids* ancestor) const
{
    for (const CSystemFids* node = this; node; node = node->m_Parent)
        if (node == ancestor)
            return true;
    return false;
}

void CSystemFids::MarkInUse()
{
    // The whole chain is marked because MergeTrees drops an unlisted folder with all its contents
    // unless it is in use.
    for (CSystemFids* node = this; node; node = node->m_Parent)
        node->m_InUse = true;
}

void CSystemFids::AddTree(CSystemFids* node)
{
    // Adding a node that holds this one would close a loop, and every climb through m_Parent would
    // then run forever.
    if (!node || node->m_Parent == this || IsInside(node))
        return;
    // Taken before the old parent lets go, so the count cannot reach 0 in the middle of a move.
    node->AddRef();
    if (CSystemFids* old = node->m_Parent)
    {
        old->UnlinkTree(node);
        node->Release(); // the old parent's reference; ours keeps it alive
    }
    m_Trees.Add(node);
    node->m_Parent = this;
    // Called last, so an override sees the node listed and its parent set.
    OnNodeAdded(node);
}

// Takes the node out of the list but leaves the list's reference on its count: the caller must
// release it, unless the node is already being destroyed. The order of the other nodes is kept.
void CSystemFids::UnlinkTree(CSystemFids* node)
{
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        if (m_Trees[i] == node)
        {
            std::memmove(static_cast<void*>(m_Trees.m_Items + i), m_Trees.m_Items + i + 1,
                         (m_Trees.m_Count - i - 1) * sizeof(CSystemFids*));
            --m_Trees.m_Count;
            break;
        }
    if (node->m_Parent == this)
        node->m_Parent = nullptr;
    OnTreeRemoved(node);
}

bool CSystemFids::RemoveTree(CSystemFids* node)
{
    if (!node || node->m_Parent != this)
        return false;
    UnlinkTree(node);
    // This may have been the last reference, so a caller that goes on using the node needs its
    // own.
    node->Release();
    return true;
}

void CSystemFids::AddLeaf(CSystemFid* fid)
{
    // m_Folder alone does not prove membership: a claimed or merely placed fid points to a folder
    // that does not list it. Only m_Listed together with m_Folder means that the folder holds a
    // reference.
    if (!fid || (fid->m_Listed && fid->m_Folder == this))
        return;
    fid->AddRef();
    if (fid->m_Listed && fid->m_Folder)
    {
        // The old folder's reference is dropped after ours was taken, as in AddTree.
        fid->m_Folder->UnlinkLeaf(fid);
        fid->Release();
    }
    m_Leaves.Add(fid);
    fid->m_Folder = this;
    fid->m_Listed = true;
    OnFidAdded(fid);
}

// As with UnlinkTree, the list's reference is left for the caller to release.
void CSystemFids::UnlinkLeaf(CSystemFid* fid)
{
    for (u32 i = m_Leaves.m_Count; i > 0; --i)
        if (m_Leaves[i - 1] == fid)
        {
            std::memmove(static_cast<void*>(m_Leaves.m_Items + i - 1), m_Leaves.m_Items + i,
                         (m_Leaves.m_Count - i) * sizeof(CSystemFid*));
            --m_Leaves.m_Count;
            break;
        }
    fid->m_Listed = false;
    if (fid->m_Folder == this)
        fid->m_Folder = nullptr;
}

bool CSystemFids::RemoveLeaf(CSystemFid* fid)
{
    if (!fid || !fid->m_Listed || fid->m_Folder != this)
        return false;
    UnlinkLeaf(fid);
    fid->Release();
    return true;
}

void CSystemFids::SortTrees(bool recursive)
{
    // The same order as in MergeListed, with unnamed nodes first. Nodes with equal names keep
    // their relative order.
    std::stable_sort(m_Trees.m_Items, m_Trees.m_Items + m_Trees.m_Count,
                     [](const CSystemFids* a, const CSystemFids* b) { return NameLess(a->GetNamePtr(), b->GetNamePtr()); });
    if (recursive)
        for (u32 i = 0; i < m_Trees.m_Count; ++i)
            m_Trees[i]->SortTrees(true);
}

void CSystemFids::SortLeaves()
{
    std::stable_sort(m_Leaves.m_Items, m_Leaves.m_Items + m_Leaves.m_Count,
                     [](const CSystemFid* a, const CSystemFid* b) { return NameLess(a->GetNamePtr(), b->GetNamePtr()); });
}

void CSystemFids::ClearTree()
{
    // The fids are released from a local list, so code run by a Release cannot meet half-cleared
    // entries in m_Leaves.
    CFastBuffer<CSystemFid*> leaves;
    std::swap(leaves.m_Items, m_Leaves.m_Items);
    std::swap(leaves.m_Count, m_Leaves.m_Count);
    std::swap(leaves.m_Capacity, m_Leaves.m_Capacity);
    for (u32 pass = 0; pass < 2; ++pass) // variants of another fid first
        for (u32 i = 0; i < leaves.m_Count; ++i)
        {
            CSystemFid* fid = leaves[i];
            if (!fid || fid->IsVariant() != (pass == 0))
                continue;
            // Emptied before the release, because the second pass must not touch a fid that may be
            // gone.
            leaves[i] = nullptr;
            fid->m_Listed = false;
            if (fid->m_Folder == this)
                fid->m_Folder = nullptr;
            fid->Release();
        }
    // The count is read again each round because clearing a node may change this list. Every
    // subtree is emptied, even when someone else still holds its node.
    while (m_Trees.m_Count)
    {
        CSystemFids* node = m_Trees[m_Trees.m_Count - 1];
        node->AddRef(); // the clearing may take it out of the list
        node->ClearTree();
        RemoveTree(node);
        node->Release();
    }
}

/*
================
CSystemFids: the node operations
================
*/

bool CSystemFids::IsDiskFolder() const
{
    // A class that answers true must derive from CSystemFidsFolder: the size sums, the walk and
    // the renaming cast on the strength of this answer.
    return false;
}

CSystemFids* CSystemFids::NewNode() const
{
    // Overridden so that CopyMarked gives each copy the kind of its original.
    return new CSystemFids;
}

bool CSystemFids::IsSameNode(const CSystemFids*) const
{
    // An unnamed node matches any other, so MergeInto folds it into the first child of the target.
    return true;
}

bool CSystemFids::PlaceFidBelow(CSystemFid* fid, bool add)
{
    // A fid that already points to another folder is placed from there, so that folder's own
    // naming rules apply.
    if (fid->m_Folder && fid->m_Folder != this)
        return fid->m_Folder->PlaceFidBelow(fid, add);
    PlaceHere(fid, add);
    return true;
}

bool CSystemFids::ClaimFid(CSystemFid* fid)
{
    // An unnamed node claims every fid and takes nothing off its name. PlaceClaimed therefore
    // always descends into such a child when it reaches it.
    if (!fid->m_Listed) // a listed fid keeps the folder that lists it
        fid->m_Folder = this;
    return true;
}

void CSystemFids::CopyNameFrom(const CSystemFids*)
{
}

bool CSystemFids::GetName(CClassicStringInt&) const
{
    return false;
}

const CClassicStringInt* CSystemFids::GetNamePtr() const
{
    return nullptr;
}

void CSystemFids::GetFullPath(CClassicStringInt& out) const
{
    // An empty path stands for no place on disk; Rescan, FindSubFolder and FindFid stop on it.
    out.Truncate(0);
}

bool CSystemFids::GetPathFrom(CClassicStringInt& out, const CSystemFids*) const
{
    // Ends the climb with success whatever ancestor was asked for, so a path below an unnamed node
    // is relative to that node.
    out.Truncate(0);
    return true;
}

void CSystemFids::OnNodeAdded(CSystemFids*)
{
}

void CSystemFids::OnFidAdded(CSystemFid*)
{
}

void CSystemFids::OnTreeRemoved(CSystemFids*)
{
}

// Climbs to the top; nodes on the way react through their overrides.
void CSystemFids::OnContentChanged()
{
    if (m_Parent)
        m_Parent->OnContentChanged();
}

/*
================
Lookups
================
*/

CSystemFids* CSystemFids::FindTreeNamed(const View& name) const
{
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        if (EqualNoCase(m_Trees[i]->GetNamePtr(), name))
            return m_Trees[i];
    return nullptr;
}

CSystemFidFile* CSystemFids::FindLeafNamed(const View& name) const
{
    for (u32 i = 0; i < m_Leaves.m_Count; ++i)
        if (EqualNoCase(m_Leaves[i]->GetNamePtr(), name))
            return m_Leaves[i]->AsFile();
    return nullptr;
}

// Walks down one component at a time and returns this node for an empty path. With add, a folder
// missing from the tree is added if it exists on disk. For a\b with a already listed, just b is
// looked up on disk.
CSystemFids* CSystemFids::FindSubFolder(const CClassicStringIntView& path, bool add)
{
    // The whole path is checked first, so a bad component near the end adds no folders on the way
    // to it.
    if (add && !IsSafeFolderPath(path))
        return nullptr;
    CSystemFids* node = this;
    CClassicStringInt rest(path), name, disk;
    while (NextComponent(rest, name))
    {
        if (!IsSafeFidName(name))
            return nullptr;
        CSystemFids* sub = node->FindTreeNamed(name);
        if (!sub)
        {
            if (!add)
                return nullptr;
            // Rebuilt for each missing folder, because node has moved down since the last time. A
            // non-empty full path ends in a separator, so the name can follow directly.
            node->GetFullPath(disk);
            if (disk.IsEmpty())
                return nullptr; // no disk folder to look in
            disk.Append(name);
            if (!FolderExists(disk))
                return nullptr;
            sub = NewFolderNamed(name);
            node->AddTree(sub);
        }
        node = sub;
    }
    return node;
}

// Works on the tree alone and never asks the disk. added is raised but not reset, so a caller can
// sum over several calls.
CSystemFids* CSystemFids::FindOrAddSubFolder(const CClassicStringIntView& name, u32& added, bool rename)
{
    CClassicStringInt plain(name);
    RemoveTrailingSeparators(plain);
    if (!IsSafeFidName(plain))
        return nullptr;
    if (CSystemFids* sub = FindTreeNamed(plain))
    {
        // The lookup ignores case, so renaming can change just the case of the stored name.
        if (rename && sub->IsDiskFolder())
            static_cast<CSystemFidsFolder*>(sub)->SetDirName(plain);
        return sub;
    }
    CSystemFidsFolder* sub = NewFolderNamed(plain);
    AddTree(sub);
    ++added;
    return sub;
}

CSystemFids* CSystemFids::FindOrAddFolderPath(const CClassicStringIntView& path, u32& added, bool rename)
{
    if (!IsSafeFolderPath(path))
        return nullptr;
    CSystemFids* node = this;
    CClassicStringInt rest(path), name;
    while (node && NextComponent(rest, name))
        node = node->FindOrAddSubFolder(name, added, rename);
    return node;
}

CSystemFid* CSystemFids::FindFid(const CClassicStringIntView& path, bool add)
{
    const s32 cut = LastSeparator(path);
    const View folderPath(path.m_Text, u32(cut + 1));
    const View fileName(path.m_Text + cut + 1, path.m_Length - u32(cut + 1));
    if (!IsSafeFidName(fileName) || !IsSafeFolderPath(folderPath))
        return nullptr;
    // The first search adds nothing, so a failed lookup leaves the tree as it was.
    CSystemFids* folder = FindSubFolder(folderPath, false);
    if (folder)
        if (CSystemFidFile* fid = folder->FindLeafNamed(fileName))
            return fid;
    if (!add)
        return nullptr;
    // Nothing is added unless the file is there.
    CClassicStringInt disk;
    GetFullPath(disk);
    if (disk.IsEmpty())
        return nullptr;
    disk.Append(path);
    if (!FileExists(disk))
        return nullptr;
    // Reached once the file is known to exist; only now may missing folders be added.
    if (!folder && !(folder = FindSubFolder(folderPath, true)))
        return nullptr;
    CSystemFidFile* fid = NewFileFidNamed(fileName);
    fid->m_Flags |= kSystemFidStateBits;
    folder->AddLeaf(fid);
    // A view into disk, which must stay unchanged until RefreshInfo returns.
    const View where = disk.GetView();
    fid->RefreshInfo(&where);
    return fid;
}

// Unlike FindFid this adds missing folders and the file without looking at the disk, and added
// starts from 0 here. A new x\y.txt gives 2, one folder and one file; an entry already present
// gives 0.
CSystemFid* CSystemFids::FindOrAddFid(const CClassicStringIntView& path, u32& added, bool rename)
{
    added = 0;
    const s32 cut = LastSeparator(path);
    const View folderPath(path.m_Text, u32(cut + 1));
    const View fileName(path.m_Text + cut + 1, path.m_Length - u32(cut + 1));
    CSystemFids* folder = IsSafeFidName(fileName) ? FindOrAddFolderPath(folderPath, added, rename) : nullptr;
    if (!folder)
    {
        CClassicStringInt full;
        GetFullPath(full);
        // The log line is a shared buffer, so old text is cut before the message is built.
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "CSystemFids::FindOrAddFid fails with :\r\n\tthis=";
        ClassicLogLine.AppendWide(full);
        ClassicLogLine << "\r\n\t_FileName=";
        ClassicLogLine.AppendWide(path);
        ClassicLogLine << "\r\n";
        CClassicLog::Get().FlushSecondary();
        return nullptr;
    }
    if (CSystemFidFile* fid = folder->FindLeafNamed(fileName))
        return fid;
    CSystemFidFile* fid = NewFileFidNamed(fileName);
    folder->AddLeaf(fid);
    ++added;
    return fid;
}

CSystemFidFile* CSystemFids::FindFidByNameAndClass(const CClassicStringIntView& path, u32 classId)
{
    const s32 cut = LastSeparator(path);
    CSystemFids* folder = FindSubFolder(View(path.m_Text, u32(cut + 1)), false);
    if (!folder)
        return nullptr;
    // Both sides go through GetPathName, so the given name and the stored ones are compared in the
    // same form.
    const CClassicStringInt wanted = GetPathName(View(path.m_Text + cut + 1, path.m_Length - u32(cut + 1)));
    for (u32 i = 0; i < folder->m_Leaves.m_Count; ++i)
    {
        CSystemFidFile* fid = folder->m_Leaves[i]->AsFile();
        if (!fid || GetPathName(fid->GetFileName()).CompareNoCase(wanted) != 0)
            continue;
        const u32 id = fid->GetMainClassId();
        // A fid whose class is not known is passed over, and the search goes on to other files of
        // the same name.
        if (id != kSystemUnknownClassId && IsClassKindOf(id, classId))
            return fid;
    }
    return nullptr;
}

// Appends to out without clearing it and without taking references, so the fids must stay alive
// while the list is used. A node's own fids come before those of its subfolders.
void CSystemFids::CollectFids(CFastBuffer<CSystemFid*>& out, bool filesOnly) const
{
    for (u32 i = 0; i < m_Leaves.m_Count; ++i)
        if (!filesOnly || m_Leaves[i]->AsFile())
            out.Add(m_Leaves[i]);
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        m_Trees[i]->CollectFids(out, filesOnly);
}

/*
================
Placement
================
*/

bool CSystemFids::PlaceFid(CSystemFid* fid, bool add)
{
    if (!fid)
        return false;
    if (CSystemFidFile* file = fid->AsFile())
    {
        // The name is cleaned and checked before any claim, because claiming eats it from the
        // front and a later refusal could not restore it. With a drive C: and its folder a, the
        // name C:\a\b.txt shrinks to a\b.txt, then to b.txt.
        CollapseSeparators(file->m_FileName);
        if (!IsPlaceableName(file->m_FileName))
            return false;
    }
    return ClaimFid(fid) && PlaceClaimed(fid, add);
}

bool CSystemFids::PlaceClaimed(CSystemFid* fid, bool add)
{
    // The first child that claims the fid decides the route. Its claim may already have shortened
    // the name, so no other child is tried afterwards.
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
        if (m_Trees[i]->ClaimFid(fid))
            return m_Trees[i]->PlaceClaimed(fid, add);
    return PlaceFidBelow(fid, add);
}

// Without add the fid just points to this folder: it is not listed and the folder takes no
// reference. A fid listed elsewhere is then left alone.
void CSystemFids::PlaceHere(CSystemFid* fid, bool add)
{
    if (add)
        AddLeaf(fid);
    else if (!fid->m_Listed)
        fid->m_Folder = this;
}

// Consumes the rest of the name one component per round. For x\y.txt, at is 1, the folder x is
// found or made, the name becomes y.txt and the fid is placed in x. Missing folders are added to
// the tree even when add is false, since add concerns just the fid.
bool CSystemFids::PlaceByName(CSystemFid* fid, bool add)
{
    CSystemFidFile* file = fid->AsFile();
    if (!file)
    {
        PlaceHere(fid, add);
        return true;
    }
    CSystemFids* node = this;
    for (;;)
    {
        CClassicStringInt& name = file->m_FileName;
        u32 at = 0;
        while (at < name.Length() && !IsSeparator(name[at]))
            ++at;
        if (at == name.Length())
        {
            if (!IsSafeFidName(name))
                return false;
            node->PlaceHere(fid, add);
            return true;
        }
        // A view into the name itself, so it must not be used after EraseThrough below.
        const View component(name.Text(), at);
        if (!IsSafeFidName(component))
            return false;
        CSystemFids* sub = node->FindTreeNamed(component);
        if (!sub)
        {
            sub = NewFolderNamed(component);
            node->AddTree(sub);
        }
        name.EraseThrough(at);
        node = sub;
    }
}

/*
================
Rescan and disk information
================
*/

void CSystemFids::Rescan(bool recursive)
{
    CClassicStringInt path;
    GetFullPath(path);
    // A node without a disk path does nothing here, not even for its children.
    if (!path.IsEmpty())
        RescanAt(path, recursive);
}

// path is one buffer shared by the whole recursion. It must end in a separator on entry and is cut
// back to its entry length before a recursive call returns.
void CSystemFids::RescanAt(CClassicStringInt& path, bool recursive)
{
    CFastBuffer<CClassicStringInt> names;
    ListFiles(path, names, u"*.*"); // a folder that cannot be read lists nothing
    MergeLeaves(names);
    ListSubFolders(path, names, u"*.*");
    MergeTrees(names);
    if (!recursive)
        return;
    // The subfolders are visited after the merge, so newly found ones are scanned and dropped ones
    // are not.
    const u32 length = path.Length();
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
    {
        CSystemFids* node = m_Trees[i];
        const CClassicStringInt* name = node->GetNamePtr();
        if (!name)
            continue;
        path.Truncate(length);
        path.Append(*name);
        path.AppendChar(u'\\');
        node->RescanAt(path, true);
    }
    path.Truncate(length);
}

namespace
{

void SortNames(CFastBuffer<CClassicStringInt>& names)
{
    std::stable_sort(names.m_Items, names.m_Items + names.m_Count,
                     [](const CClassicStringInt& a, const CClassicStringInt& b) { return a.CompareNoCase(b) < 0; });
}

// Sign of the case-insensitive order of an item's name and a listed name; an unnamed item
// comes first.
int CompareToListed(const CClassicStringInt* name, const CClassicStringInt& listed)
{
    // Agrees with NameLess, which also puts null names first; the merge relies on both orders
    // being the same.
    return name ? name->CompareNoCase(listed) : -1;
}

// The sorted merge of a node's list with the sorted names listed on disk: items whose name is
// listed stay, others stay only when keep says so, listed names without an item get one from
// make. Names that differ only by case count once. The list is rebuilt in order; what left it is
// handed to drop after the new list is in place.
template <class T, class Keep, class Make, class Drop>
void MergeListed(CFastBuffer<T*>& list, CFastBuffer<CClassicStringInt>& names, Keep keep, Make make, Drop drop)
{
    SortNames(names);
    std::stable_sort(list.m_Items, list.m_Items + list.m_Count,
                     [](const T* a, const T* b) { return NameLess(a->GetNamePtr(), b->GetNamePtr()); });
    CFastBuffer<T*> merged, dropped;
    merged.Reserve(list.m_Count + names.m_Count);
    u32 i = 0, j = 0;
    while (i < list.m_Count || j < names.m_Count)
    {
        // When one side has run out, the other always wins. For the items a and c and the listed
        // names B and C, a goes to keep, B is made and c stays.
        const int order = i == list.m_Count ? 1 : j == names.m_Count ? -1 : CompareToListed(list[i]->GetNamePtr(), names[j]);
        if (order < 0)
        {
            T* item = list[i++];
            (keep(item) ? merged : dropped).Add(item);
            continue;
        }
        const CClassicStringInt& listed = names[j];
        if (order > 0)
            merged.Add(make(listed));
        // Every item with the listed name stays, even several. After a make this takes nothing, as
        // the next item sorts later.
        while (i < list.m_Count && CompareToListed(list[i]->GetNamePtr(), listed) == 0)
            merged.Add(list[i++]);
        while (++j < names.m_Count && names[j].CompareNoCase(listed) == 0)
        {
        }
    }
    // The new list goes in before any drop, because a drop releases items and may run code that
    // looks at it.
    std::swap(list.m_Items, merged.m_Items);
    std::swap(list.m_Count, merged.m_Count);
    std::swap(list.m_Capacity, merged.m_Capacity);
    for (u32 k = 0; k < dropped.m_Count; ++k)
        drop(dropped[k]);
}

} // namespace

void CSystemFids::MergeLeaves(CFastBuffer<CClassicStringInt>& names)
{
    CFastBuffer<CSystemFidFile*> added;
    // Fids that have a container or are no files are not expected in a disk listing, so their
    // absence there is no reason to drop them.
    MergeListed(
        m_Leaves, names, [](CSystemFid* fid) { return fid->GetContainer() || !fid->AsFile(); },
        [&](const CClassicStringInt& name) -> CSystemFid* {
            CSystemFidFile* fid = NewFileFidNamed(name);
            // Does the work of AddLeaf by hand, because the merge itself puts the fid into the
            // list.
            fid->AddRef();
            fid->m_Folder = this;
            fid->m_Listed = true;
            added.Add(fid);
            return fid;
        },
        [this](CSystemFid* fid) {
            fid->m_Listed = false;
            if (fid->m_Folder == this)
                fid->m_Folder = nullptr;
            fid->Release();
        });
    // The hooks wait until the merge is over, so an override finds the new fids in m_Leaves.
    for (u32 i = 0; i < added.m_Count; ++i)
        OnFidAdded(added[i]);
}

void CSystemFids::MergeTrees(CFastBuffer<CClassicStringInt>& names)
{
    CFastBuffer<CSystemFids*> added;
    // A folder in use stays even when the disk no longer lists it, and so does an unnamed node,
    // which no listing can name.
    MergeListed(
        m_Trees, names, [](CSystemFids* node) { return node->IsInUse() || !node->GetNamePtr(); },
        [&](const CClassicStringInt& name) -> CSystemFids* {
            CSystemFidsFolder* node = NewFolderNamed(name);
            node->AddRef();
            node->m_Parent = this;
            added.Add(node);
            return node;
        },
        [this](CSystemFids* node) {
            if (node->m_Parent == this)
                node->m_Parent = nullptr;
            // Lets a running walk forget the folder before its release can destroy it.
            OnTreeRemoved(node);
            node->ClearTree();
            node->Release();
        });
    // As for the fids, the hooks run once the new list is in place.
    for (u32 i = 0; i < added.m_Count; ++i)
        OnNodeAdded(added[i]);
}

void CSystemFids::Refresh(bool recursive)
{
    // The rescan comes first, so that files it finds are there for the update.
    Rescan(recursive);
    UpdateInfo(false, recursive);
}

void CSystemFids::UpdateInfo(bool skipFiles, bool recursive)
{
    UpdateLeaves(skipFiles, recursive);
}

void CSystemFids::UpdateLeaves(bool skipFiles, bool recursive)
{
    if (!skipFiles && m_Leaves.m_Count)
    {
        CClassicStringInt path;
        GetFullPath(path);
        // The folder's path is built once and cut back to this length for each file.
        const u32 length = path.Length();
        for (u32 i = 0; i < m_Leaves.m_Count; ++i)
        {
            CSystemFid* fid = m_Leaves[i];
            const CClassicStringInt* name = fid->GetNamePtr();
            // Just stale fids with a name are refreshed; an unnamed one has no path to look at.
            if (!name || !(fid->m_Flags & kSystemFidStale))
                continue;
            path.Truncate(length);
            path.Append(*name);
            const View where = path.GetView();
            fid->RefreshInfo(&where);
        }
    }
    // Goes through the virtual UpdateInfo, so each subfolder also renews its own totals.
    if (recursive)
        for (u32 i = 0; i < m_Trees.m_Count; ++i)
            m_Trees[i]->UpdateInfo(skipFiles, true);
}

/*
================
CSystemFidsFolder
================
*/

CSystemFidsFolder::~CSystemFidsFolder()
{
    // The installed command calls back into this folder, so it must be gone before the folder is.
    StopWalk();
}

bool CSystemFidsFolder::IsDiskFolder() const
{
    return true;
}

CSystemFids* CSystemFidsFolder::NewNode() const
{
    return new CSystemFidsFolder;
}

bool CSystemFidsFolder::IsSameNode(const CSystemFids* node) const
{
    // Decides which folders MergeInto treats as one: names that differ by case alone match, and an
    // unnamed node does not.
    return node && EqualNoCase(node->GetNamePtr(), m_DirName);
}

bool CSystemFidsFolder::PlaceFidBelow(CSystemFid* fid, bool add)
{
    return PlaceByName(fid, add);
}

namespace
{

// name starts with prefix + "\" (case ignored): removed, true.
bool TakePrefixComponent(CClassicStringInt& name, const CClassicStringInt& prefix)
{
    const u32 n = prefix.Length();
    if (name.Length() <= n || !IsSeparator(name[n]) || (n && name.CompareNoCase(prefix, n) != 0))
        return false;
    name.EraseThrough(n);
    return true;
}

void CopyNodeName(CClassicStringInt& to, const CSystemFids* node)
{
    // When the node is null or unnamed, the target keeps the name it had.
    if (const CClassicStringInt* name = node ? node->GetNamePtr() : nullptr)
        to = *name;
}

} // namespace

bool CSystemFids::ClaimByName(CSystemFid* fid, const CClassicStringInt& name)
{
    CSystemFidFile* file = fid->AsFile();
    // Success has a side effect: this node's name is already gone from the front of the file name.
    // A fid that is no file cannot be claimed by name.
    return file && TakePrefixComponent(file->m_FileName, name);
}

bool CSystemFidsFolder::ClaimFid(CSystemFid* fid)
{
    return ClaimByName(fid, m_DirName);
}

void CSystemFidsFolder::CopyNameFrom(const CSystemFids* node)
{
    CopyNodeName(m_DirName, node);
}

bool CSystemFidsFolder::GetName(CClassicStringInt& out) const
{
    out = m_DirName;
    return true;
}

void CSystemFidsFolder::GetFullPath(CClassicStringInt& out) const
{
    if (m_Parent)
        m_Parent->GetFullPath(out);
    else
        out.Truncate(0);
    out.Append(m_DirName);
    out.AppendChar(u'\\');
}

bool CSystemFidsFolder::GetPathFrom(CClassicStringInt& out, const CSystemFids* ancestor) const
{
    if (ancestor == this)
    {
        out.Truncate(0);
        return true;
    }
    if (!m_Parent || !m_Parent->GetPathFrom(out, ancestor))
        return false;
    out.Append(m_DirName);
    out.AppendChar(u'\\');
    return true;
}

void CSystemFidsFolder::OnContentChanged()
{
    // The base call climbs first, so the parents hear of the change before this folder does.
    CSystemFids::OnContentChanged();
    OnNameChanged();
}

void CSystemFidsFolder::OnNameChanged()
{
}

void CSystemFidsFolder::UpdateInfo(bool skipFiles, bool recursive)
{
    // With the bookkeeping off, the files are not refreshed and the subfolders are not visited
    // either.
    if (!IsSizeBookkeepingOn())
        return;
    // Must run before the sums: a recursive call renews the subfolders' totals that are added
    // below. Without recursion the totals stored earlier are used.
    UpdateLeaves(skipFiles, recursive);
    u64 total = 0;
    bool hasObjects = false;
    // Stays true for a folder with nothing in it.
    bool allReadOnly = true;
    for (u32 i = 0; i < m_Leaves.m_Count; ++i)
    {
        const CSystemFid* fid = m_Leaves[i];
        if (const CSystemFidFile* file = fid->AsFile())
            total += file->GetFileSize();
        hasObjects = hasObjects || fid->HoldsNod();
        allReadOnly = allReadOnly && (fid->GetFlags() & kSystemFidReadOnly);
    }
    for (u32 i = 0; i < m_Trees.m_Count; ++i)
    {
        // Only disk folders carry these totals, and the cast below depends on the test.
        if (!m_Trees[i]->IsDiskFolder())
            continue;
        const CSystemFidsFolder* folder = static_cast<const CSystemFidsFolder*>(m_Trees[i]);
        total += folder->m_TotalSize;
        hasObjects = hasObjects || folder->m_HasObjects;
        allReadOnly = allReadOnly && folder->m_AllReadOnly;
    }
    m_TotalSize = total;
    m_HasObjects = hasObjects;
    m_AllReadOnly = allReadOnly;
}

void CSystemFidsFolder::GetDisplayState(u32& state, u32& second) const
{
    // A folder in use gives 276, or 277 with objects; one not in use gives 20 or 21.
    state = 276 + (m_HasObjects ? 1 : 0) - (m_InUse ? 0 : 256);
    second = 0;
}

u32 CSystemFidsFolder::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    typedef CSystemFidsFolderMembers M;
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member == &M::s_ByteSize || member == &M::s_ByteSizeEd)
    {
        path->TakeMember(member);
        // Whole units only: 2047 bytes read as 1 Kb. The quotient is cut to 32 bits.
        out->SetInline(u32(m_TotalSize / (member == &M::s_ByteSize ? 1024 : GetSystemSizeDivisor())));
        return 0;
    }
    if (member == &M::s_FullDirName)
    {
        path->TakeMember(member);
        static CClassicStringInt s_FullDirName; // valid until the next read
        GetFullPath(s_FullDirName);
        out->m_Value = &s_FullDirName;
        return 0;
    }
    return CSystemFids::VirtualParamGet(path, out);
}

/*
================
The incremental walk
================
*/

void CSystemFidsFolder::StartIncrementalWalk()
{
    // A walk in progress goes on from where it is and is not restarted.
    if (m_WalkCmd)
        return;
    m_WalkCmd = MwNewFastCall<&CSystemFidsFolder::RunWalkStep>(this);
    m_WalkCmd->AddRef();
    m_WalkCmd->SelectBuffer(kMwCmdBufferScript);
    m_WalkCmd->Install();
    m_WalkLeaf = m_WalkTree = 0;
    m_WalkChild = nullptr;
}

// One call does one small step. With two fids and one subfolder, two calls visit the fids, the
// third starts the subfolder's own walk, later calls wait for it, and the one after its end stops
// this walk.
void CSystemFidsFolder::RunWalkStep()
{
    // The bounds are read anew at every step, because the lists may change between calls.
    if (m_WalkLeaf < m_Leaves.m_Count)
    {
        m_Leaves[m_WalkLeaf++]->WalkStep();
        return;
    }
    if (m_WalkChild && m_WalkChild->IsWalking())
        return;
    m_WalkChild = nullptr;
    while (m_WalkTree < m_Trees.m_Count)
    {
        CSystemFids* node = m_Trees[m_WalkTree++];
        if (node->IsDiskFolder())
        {
            m_WalkChild = static_cast<CSystemFidsFolder*>(node);
            m_WalkChild->StartIncrementalWalk();
            return;
        }
    }
    StopWalk();
}

void CSystemFidsFolder::StopWalk()
{
    if (CMwCmdFastCall* cmd = m_WalkCmd)
    {
        // Cleared first, so a further StopWalk during the removal finds nothing left to do.
        m_WalkCmd = nullptr;
        cmd->Uninstall();
        cmd->Release();
    }
    m_WalkChild = nullptr;
}

void CSystemFidsFolder::OnTreeRemoved(CSystemFids* node)
{
    // m_WalkChild holds no reference. Without this, the next step would ask a folder that may be
    // gone whether it is still walking.
    if (node == m_WalkChild)
        m_WalkChild = nullptr;
}

/*
================
CSystemFidsDrive
================
*/

bool CSystemFidsDrive::PlaceFidBelow(CSystemFid* fid, bool add)
{
    return PlaceByName(fid, add);
}

bool CSystemFidsDrive::ClaimFid(CSystemFid* fid)
{
    // Takes the drive's name off the front, so the folders below see a path that starts with their
    // own name.
    return ClaimByName(fid, m_Name);
}

void CSystemFidsDrive::CopyNameFrom(const CSystemFids* node)
{
    CopyNodeName(m_Name, node);
}

bool CSystemFidsDrive::GetName(CClassicStringInt& out) const
{
    out = m_Name;
    return true;
}

void CSystemFidsDrive::GetFullPath(CClassicStringInt& out) const
{
    // The path starts at the drive: a parent is not asked, whatever the drive is listed under.
    out = m_Name;
    out.AppendChar(u'\\');
}

bool CSystemFidsDrive::GetPathFrom(CClassicStringInt& out, const CSystemFids* ancestor) const
{
    out.Truncate(0);
    // Ends the climb like the base node, but succeeds only when the path was asked for from this
    // drive.
    return ancestor == this;
}
