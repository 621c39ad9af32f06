// The file-id tree as Kvn archives meet it: the System engine's tree services. The root and
// resource folders come from the fid factory; these services add the one local drive of the
// process (a second drive is refused), the folder and fid of a full path, the 45 well-known
// resource fids that reference records name by index, and the list of memory fids of open memory
// archives.
//
// The System engine owns one for its life; the first one made publishes itself (GetCurrent) until
// it dies, and Kvn archives use the published one. A well-known fid and a memory fid are each
// held by the list that names them.
#pragma once

#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

class CClassicMemoryBuffer;
class CMwNod;
class CSystemFid;
class CSystemFidFactory;
class CSystemFidFile;
class CSystemFidMemory;
class CSystemFids;
class CSystemFidsDrive;

class CSystemKvnServices
{
public:
    static constexpr u32 kWellKnownCount = 45;

    explicit CSystemKvnServices(CSystemFidFactory& factory); // not owned; must outlive these services
    ~CSystemKvnServices();                // releases the memory fids and the well-known table
    CSystemKvnServices(const CSystemKvnServices&) = delete;
    CSystemKvnServices& operator=(const CSystemKvnServices&) = delete;

    static CSystemKvnServices* GetCurrent() { return s_Current; }

    CSystemFidFactory& GetFactory() const { return m_Factory; }
    CSystemFids* GetRootFolder();         // the working folder's GameData\ (made on first use)
    CSystemFids* GetResourceFolder();     // the working folder's Resource\ (after GetRootFolder)
    // The local drive for a full path, made on first use; a path on another drive (case
    // ignored) logs "Cannot use two different drives : < %s > and < %s > at the same time" and
    // gives null.
    CSystemFidsDrive* GetDrive(const CClassicStringIntView& fullPath);
    // The node of the path's folder part (the last component is a file name), the chain made as
    // nodes without looking at the disk; null on another drive.
    CSystemFids* FindOrAddFolder(const CClassicStringIntView& fullPath);
    // The fid of a full path below the root folder (null outside it); with add, added when the
    // file exists on disk.
    CSystemFid* FindFidByFullPath(const CClassicStringIntView& fullPath, bool add);

    // The well-known fid of an index (null for the unnamed entries 0, 1 and 44 and for an index
    // out of range); the table is built from the resource folder on first use.
    CSystemFid* GetWellKnownFid(u32 index);

    // Memory fids of open memory archives: one per buffer.
    CSystemFids* GetMemoryFids() const { return m_MemoryFids; }
    CSystemFidMemory* FindMemoryFid(const CClassicMemoryBuffer* buffer) const;
    // Takes the memory fid of the buffer out of the list, unbinds its object and lets it go;
    // nothing when there is none.
    void RemoveMemoryFid(const CClassicMemoryBuffer* buffer);
    // The fid of the tree that a fid made from a reference record stands for: the well-known fid
    // of its index, the leaf of its folder with its name, or the memory fid of its buffer.
    CSystemFid* ResolveFidTemplate(CSystemFid* fid);

private:
    void BuildWellKnownFids();

    static inline CSystemKvnServices* s_Current = nullptr;

    CSystemFidFactory& m_Factory;
    CSystemFids* m_MemoryFids;            // referenced
    CSystemFid* m_WellKnown[kWellKnownCount] = {}; // referenced
    bool m_WellKnownBuilt = false;
};

// Places fid in the tree at folder's full path + relative, making missing folders as nodes
// without looking at the disk; with add it is listed there. False when the path is refused.
bool KvnPlaceFid(CSystemFids* folder, CSystemFidFile* fid, const CClassicStringIntView& relative, bool add);
