// Kvn archives: one main engine object with every object it points to, in a file or a memory
// image, naming the other files whose objects it references.
//
//   raw   "KVN", u16 version, 'B'|'T' encoding, 'U'|'C' (recorded), 'U'|'C' body, ['R'|'E' v4+]
//   enc   hex main class id
//   enc   [v6] header chunk block: u32 size S, then S raw bytes {u32 c; c x (id, size); payloads}
//   enc   nod count N
//   enc   reference table: n; when n > 0 levels up, folder records, n reference records
//         body: the main object's chunk loop, plain ('U') or one compressed block ('C')
//
// "enc" fields follow the encoding letter (4 raw bytes, or one text line); the compressed block
// is raw in both encodings. An object pointer in the body is its nod index (0xFFFFFFFF null),
// followed at its first occurrence in this file by its hex class id and chunk loop; entry 0 is
// the main object, entries of other files are filled by reference records.
//
// Reading outside data: the header, the reference table and the pointers are checked field by
// field against the bytes left and against caps before anything is allocated; a file is parsed
// from memory, so a truncated one ends in CClassicBufferException, which every reading step
// catches. A failure is false and one log line naming the file and the reason.
#pragma once

#include "utilities/ClassicArchive.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicBuffer.h"

#include <unordered_map>

class CMwNod;
class CSystemFid;
class CSystemFidFile;
class CSystemFids;
class CSystemLoadParams;

// Decides whether a class may be created while reading a peer's image.
typedef bool (*KvnClassFilter)(u32 classId, void* context);

// Format versions. Every version from kKvnOldestVersion on is read; kKvnVersion is written.
//   3  oldest read: no chunk-set selector (reads as 'E'), no fid-only flag, no header block
//   4  the 'R'/'E' chunk-set selector after the three letters
//   5  the fid-only flag of each reference record
//   6  the header chunk block after the main class id
constexpr u16 kKvnOldestVersion = 3;
constexpr u16 kKvnVersion = 6;

// Load modes (low bits) and the flag bits beside them.
enum : u32
{
    kKvnLoadFull = 7,         // header, references, body
    kKvnLoadRawBody = 3,      // the body kept as raw bytes, no main object
    kKvnLoadHeaderOnly = 2,   // header (ReadHeaderAndRefs)
    kKvnLoadModeMask = 7,
    kKvnLoadReferenced = 4,   // load referenced files not loaded yet
    kKvnLoadReload = 8,       // loading: read again; saving: save a copy
};

// Save flags (SetSaveFlags).
enum : u32
{
    kKvnSaveText = 0x1,
    kKvnSaveCompressed = 0x2,
    kKvnSaveEmbed = 0x4,      // objects of other files are stored in this one (not well-known ones)
    kKvnSaveModeFlag = 0x8,   // the 'R' selector; clear gives 'E'
};

// Limits on what a file may announce (folder records nest at most CSystemFids::kMaxArchivedDepth
// deep). A file within them that this system wrote is always read back; the writer refuses what
// the reader would.
constexpr u32 kKvnMaxNods = 1u << 20;       // nod table entries
constexpr u32 kKvnMaxDepth = 512;           // objects nested inside objects in the body
constexpr u32 kKvnMaxFileDepth = 32;        // referenced files loaded inside one another

// One archive serves one load or one save and is then destroyed. Objects met while reading or
// writing are held (a reference each) for the duration; the destructor releases what the archive
// still holds, its fid, the body buffer and the fids of the references it read.
//
// Ownership across the entry points: an object handed out by a load carries one reference for
// the caller; its fid (the file or memory image it came from) names it without holding it.
class CSystemArchiveKvn : public CClassicArchive
{
public:
    // A row of the nod table.
    struct CNodEntry
    {
        CMwNod* m_Nod;
        u32 m_Position;       // writing: where the object's data began in the body
        u32 m_Held;           // the archive holds a reference to m_Nod
    };
    // A reference to another file: read from the table (fid and object held), or met while
    // writing the body (the object held through the nod table).
    struct CRefEntry
    {
        CSystemFid* m_Fid;
        CMwNod* m_Nod;        // null for fid-only references and unresolved ones
        u32 m_NodIndex;
        u32 m_FolderIndex;
        u32 m_FidOnly;
    };
    // A reference record as the file gives it, before resolution.
    struct CRefRecord
    {
        u32 m_Kind;
        u32 m_WellKnownIndex;         // kind bit 2
        CClassicStringInt m_FileName; // other disk kinds
        u32 m_NodIndex;
        u32 m_FidOnly;
        u32 m_FolderIndex;            // 0 for kind bit 2
    };

    CSystemArchiveKvn();
    ~CSystemArchiveKvn() override;

    void ArchiveNodPtr(CMwNod** nod) override;
    void ArchiveFidPtr(CSystemFid** fid) override;
    bool GetFileName(CClassicStringInt& out) const override; // the full path of a file fid

    void SetSaveFlags(u32 flags);
    u32 GetSaveFlags() const { return m_SaveFlags; }
    void SetLoadMode(u32 mode) { m_LoadMode = mode; }
    u32 GetLoadMode() const { return m_LoadMode; }
    void SetFid(CSystemFid* fid);         // the archive's file or memory image; referenced
    CSystemFid* GetFid() const { return m_Fid; }
    void SetBaseFolder(CSystemFids* folder) { m_BaseFolder = folder; } // where a memory image counts as lying
    void SetHeaderChunksPrepared(bool prepared) { m_HeaderChunksPrepared = prepared; }
    // The load-parameter set the archive carries (a copy; null: none). A load takes a copy of the
    // current set (SystemLoadParams.h) when that has non-default items and the archive has none.
    // With a set, references may be redirected by the pack manager (the object being read waits
    // for a pack that has not come), referenced objects register with it, every object of the
    // body gets OnLoadParamsApplied(null, set) after its chunk loop, and the main object after
    // the load OnLoadParamsApplied(the parameters of the fids its fid-only references met, set).
    void SetLoadParams(const CSystemLoadParams* set);
    const CSystemLoadParams* GetLoadParams() const { return m_LoadParams; }
    // For an image from a peer: reading refuses reference records and every class the filter
    // does not accept (the filter is required; it is never asked about a null id).
    void SetPeerFilter(KvnClassFilter filter, void* context) { m_PeerFilter = filter; m_PeerContext = context; }

    // Entry points (1 or true on success; 0 or false, logged, on failure).
    //
    // Saves nod as the Kvn file path. throughTree: the file's fid in the tree (in folder, path
    // relative to it, else by its full path) is the one nod is bound to from then on, unless load
    // mode bit 3 asks for a copy; otherwise a fid outside the tree serves this save only and nod
    // keeps its binding. compareFirst leaves an unchanged file alone. The file is replaced whole
    // or not at all.
    u32 SaveNodToFile(const CClassicStringIntView& path, CMwNod* nod, CSystemFids* folder, u32 saveFlags,
                      u32 loadMode, bool compareFirst, bool throughTree);
    // Loads the Kvn file path into *out (null on failure). throughTree: through the tree's fid of
    // the path, so an object it already holds is the result without reading (unless load mode bit
    // 3), and the object is bound to it.
    u32 LoadNodFromFile(const CClassicStringIntView& path, CMwNod** out, CSystemFids* folder, u32 loadMode,
                        bool throughTree);
    bool LoadFidFile(CMwNod** out, bool reload); // the archive's fid from its disk file
    bool LoadFid(CMwNod** out);           // through its container (whose OnFidLoad hands the object with a reference for the caller) when it has one
    // The header (and unless the mode is header-only, the references) of the archive's fid, from
    // buffer, the fid's own buffer or its disk file: the fid learns its main class id and header
    // block. 1 also for a fid whose name is not a Kvn name (its class id then unknown).
    u32 ReadHeaderAndRefs(u32 loadMode, CClassicMemoryBuffer* buffer);
    // The same format in a memory buffer, through a memory fid in the tree's memory list, which
    // stays until RemoveMemoryFid. Loading gives the object that fid holds when it holds one.
    bool SaveNodToMemory(CClassicMemoryBuffer* buffer, CMwNod* nod, u32 saveFlags);
    bool LoadNodFromMemory(CClassicMemoryBuffer* buffer, CMwNod** out);
    // A copy of *nod through a pooled buffer (binary, plain, 'R'): with takeOverFid the copy takes
    // over the disk fid of the first; else it has none. *nod becomes the copy, with a reference
    // for the caller, who keeps its own to the first. 0, *nod null, when the copy cannot be read.
    static u32 DuplicateNod(CMwNod** nod, bool takeOverFid);

    // Writing, in this order: the body first, because the header needs the nod count. Each step
    // writes to the attached stream (WriteBodyToMemory to a buffer of its own) and is false,
    // logged, when the save cannot go on.
    bool WriteBodyToMemory(CMwNod* main);
    bool WriteHeader();
    bool CheckRefs();
    bool WriteRefs();
    bool FlushBody();

    // Reading, from the attached stream, in this order; ReadBody fills entry 0 with SetMainNod's
    // object (made from GetMainClassId by the caller, unless the body is kept raw). ReadRefs
    // resolves the references through the tree (loading referenced files under load mode bit 2).
    bool ReadHeader();
    bool ReadHeaderFields();  // the bytes from offset 5 on
    bool ReadRefs();
    bool ReadBody();
    void SetMainNod(CMwNod* main) { m_MainNod = main; }

    u16 GetVersion() const { return m_Version; }
    u32 GetMainClassId() const { return m_MainClassId; }
    u32 GetNodCount() const { return m_NodCount; }
    u8 GetRecordedLetter() const { return m_Letter6; }
    const CClassicMemoryBuffer& GetHeaderBlock() const { return m_HeaderBlock; } // without its size word
    bool HasHeaderBlock() const { return m_HasHeaderBlock; }
    u32 GetLevelsUp() const { return m_LevelsUp; }
    const CFastBuffer<CRefRecord>& GetRefRecords() const { return m_RefRecords; }
    const CFastBuffer<CRefEntry>& GetRefs() const { return m_Refs; }
    const CFastBuffer<CNodEntry>& GetNods() const { return m_Nods; }
    const CFastArray<CSystemFids*>& GetFolders() const { return m_Folders; }
    CClassicMemoryBuffer* GetBody() const { return m_Body; } // the body written, or kept raw by load mode 3
    u32 GetBodySize() const { return m_BodySize; }

    static void InstallHeaderReader();    // lets fids learn their main class id from Kvn headers

private:
    class CDepth;
    class CStreamSwap;

    static void ReadFidHeader(CSystemFid& fid);

    [[noreturn]] void Fail(const char* reason);
    void LogReason(const char* reason); // the line Fail logs, without failing
    void LogFailure(const CClassicBufferException& e);
    u32 Remaining() const;
    void CheckCount(u32 count, u32 binaryBytesEach, const char* what);
    u32 ReadEncU32(bool hex = false);
    void WriteEncU32(u32 value, bool hex = false);
    void ReadRefRecord(CRefRecord& record);
    void ResolveRefs();
    void SetFolderTree(CSystemFids* tree);
    void ResolveRef(const CRefRecord& record);
    CSystemFid* RedirectThroughPacks(CSystemFid* fid);
    bool ObjectOfFid(CSystemFid* fid, CMwNod** nod);
    void ApplyLoadParams(CMwNod* main);
    CSystemFids* GetArchiveFolder();
    CSystemFids* TargetFolder() const;
    void CollectHeaderBlock();
    void AllocateNodTable();
    u32 AddNod(CMwNod* nod);
    void Replace(u32 index, CMwNod* replacement);
    void ReleaseHeld();
    void ReleaseRefs();
    CSystemFid* OtherFileOf(CMwNod* nod);
    void ArchiveNodPtrWrite(CMwNod** nod);
    void ArchiveNodPtrRead(CMwNod** nod);
    bool LoadFromStream(CMwNod** out);
    CSystemFidFile* NewFidForPath(const CClassicStringIntView& path, CSystemFids* folder, bool throughTree, bool& outside);
    bool ResolveSaveFormat();
    bool SaveCompare(CMwNod* nod);
    bool SavePlain(CMwNod* nod);
    bool WriteImageToFile(const CClassicMemoryBuffer& image);

    u16 m_Version = kKvnVersion;
    u32 m_MainClassId = 0xFFFFFFFF;
    CSystemFid* m_Fid = nullptr;          // referenced unless m_FidHeld is clear
    bool m_FidHeld = true;
    CSystemFids* m_BaseFolder = nullptr;
    CMwNod* m_MainNod = nullptr;
    CFastBuffer<CNodEntry> m_Nods;
    std::unordered_map<const CMwNod*, u32> m_NodIndex; // writing: m_Nods by object
    u32 m_NodCount = 0;                   // reading: N of the header; the table is made by ReadBody
    CFastBuffer<CRefEntry> m_Refs;
    CFastBuffer<CRefRecord> m_RefRecords;
    u32 m_LevelsUp = 0;
    CSystemFids* m_FolderTree = nullptr;  // referenced: the folder records read, or the copy to write
    CSystemFids* m_StartFolder = nullptr; // writing: the start folder in that copy
    CFastArray<CSystemFids*> m_Folders;   // reading: the numbered folders, then the tree's for them
    CSystemFids* m_TempFolder = nullptr;  // referenced: where a memory image lies when no tree does
    u32 m_LoadMode = kKvnLoadFull;
    u32 m_SaveFlags = 0;
    u32 m_Embed = 0;
    bool m_HeaderChunksPrepared = false;
    u8 m_Letter6 = 'U';
    CClassicMemoryBuffer m_HeaderBlock;   // {c, pairs, payloads}: read, or collected for writing
    bool m_HasHeaderBlock = false;
    CClassicMemoryBuffer* m_Body = nullptr; // pooled
    u32 m_BodySize = 0;
    u32 m_Depth = 0;                      // objects being archived inside one another
    bool m_WriteFailed = false;           // the body met something that cannot be saved
    bool m_Probing = false;               // reading the start of a file: its end is no failure yet
    bool m_EndedEarly = false;            // a probing read ran past the bytes it had
    CSystemLoadParams* m_LoadParams = nullptr; // owned
    CFastBuffer<const CSystemLoadParams*> m_FidOnlyParams; // of the fids of fid-only references, each once
    KvnClassFilter m_PeerFilter = nullptr;
    void* m_PeerContext = nullptr;
    void CheckPeerClass(u32 classId);
};

// One-shot memory forms through a fresh archive (network messages): the object keeps, or gets,
// the binding to its disk fid, and the buffer's memory fid is gone afterwards. LoadNodFromBuffer
// replaces *nod by the object read (with a reference for the caller, who keeps its own to the
// one it gave) and leaves *nod as it was on failure. A peer filter makes it a peer's image (see
// SetPeerFilter).
bool SaveNodToBuffer(CClassicMemoryBuffer* buffer, CMwNod* nod, u32 saveFlags);
bool LoadNodFromBuffer(CClassicMemoryBuffer* buffer, CMwNod** nod, KvnClassFilter peerFilter = nullptr,
                       void* peerContext = nullptr);

// Same size and the same bytes from the start; compared in blocks. Two empty streams are equal.
bool ContentEquals(CClassicBuffer& file, CClassicMemoryBuffer& image);
