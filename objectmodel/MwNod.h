// CMwNod, the root of every engine object: reference counted, knows its class record, may carry
// an identifier, archives itself chunk by chunk and keeps a list of dependants (nodes that watch
// it and are told when it is released or destroyed).
#pragma once

#include "objectmodel/MwClassInfo.h"
#include "utilities/ClassicArray.h"

class CClassicArchive;
class CMwMemberPath;
class CMwNodId;
struct CMwCmdValueHolder;
class CSystemFid;
class CSystemLoadParams;

// Whoever stores a pointer to a node adds a reference and releases it when dropping it; at 0 a
// node without dependants deletes itself. Links that must not keep a node alive are dependant
// links. Counts and lists are plain fields: main thread only.
class CMwNod
{
public:
    static constexpr u32 kClassId = kMwClassId_CMwNod;
    static CMwClassInfo s_ClassInfo;

    CMwNod() = default;
    CMwNod(const CMwNod&);                // copies nothing: count 0, no dependants, no fid
    CMwNod& operator=(const CMwNod&);     // keeps this node's count, dependants and fid
    virtual ~CMwNod();                    // tells every dependant (OnNodDestroyed), then frees the list

    virtual CMwClassInfo* GetClassInfo() const;
    virtual u32 GetClassId() const;
    virtual bool IsKindOf(u32 classId) const; // own id or an ancestor's, from the record chain
    virtual CMwNodId* GetIdPtr();         // identifier storage; null for none
    // Null, "" and "Unassigned" make the identifier unassigned, any other name a kind-1 name;
    // nothing without identifier storage.
    virtual void SetIdName(const char* name);

    // Dependant notifications. OnNodDestroyed comes from the base destructor, so nod is only an
    // identity by then. OnNodReleased's default detaches this node from nod.
    virtual void OnNodDestroyed(CMwNod* nod);
    virtual void OnNodReleased(CMwNod* nod);

    // Members enumerated by index: 0 is IdName; from 1 on, the own members of the nearest record
    // of the class chain that has any.
    virtual u32 GetMemberId(u32 index) const;
    virtual u32 GetMemberCount() const;

    // Chunked archiving (MwChunk.cpp). Archive runs the chunk loop in the archive's direction
    // and returns null, or a node that is to take this one's place; each class handles its own
    // chunk ids in ArchiveChunk and GetChunkFlags and passes the others to its base, and lists
    // the chunks it writes, in order, through GetChunkCount and GetChunkId.
    virtual CMwNod* Archive(CClassicArchive& archive);
    virtual void ArchiveChunk(CClassicArchive& archive, u32 chunkId);
    virtual u32 GetChunkFlags(u32 chunkId) const; // kMwChunkUnknown for an id of no class of the chain
    virtual u32 GetChunkId(u32 index) const;
    virtual u32 GetChunkCount() const;
    virtual void OnArchiveLoaded();       // at the end of every read of the chunk loop

    // Hooks of the file-id tree, fid loading and packs (System engine).
    virtual void OnFidDelivered(CSystemFid* requested, CSystemFid* pack);
    virtual void OnLoadParamsApplied(CSystemLoadParams* sets, CSystemLoadParams* params);
    virtual bool OnFidLoad(CMwNod** ioNod, CSystemFid* fid);
    virtual bool OnFidLoadCheck(CMwNod** ioNod, CSystemFid* fid);
    virtual void ArchiveHeaderChunk(CClassicArchive& archive, u32 chunkId); // one chunk for a fid's header cache
    virtual u32 GetHeaderChunkId(u32 index) const;
    virtual u32 GetHeaderChunkCount() const;
    virtual u32 GetExtraChunkId(u32 index) const;
    virtual u32 GetExtraChunkCount() const;

    // Member access (MwMemberAccess.cpp): codes of MwMemberPath.h, the path's cursor on the step to
    // consume. Every form checks that this node is of the member's class. Set, Add and Sub serve
    // outside data (scripts, archived paths, text) and refuse a member without the writable bit;
    // the system's own code that writes a read-only member calls the Trusted forms, which skip
    // only that bit. Access bits 0x10-0x80 route an operation to the Virtual* of the class, which
    // decides for itself. Actions and procedures run when set, so they need the writable bit too.
    virtual u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out); // IdName; 1 for others
    virtual u32 VirtualParamSet(CMwMemberPath* path, const void* value);       // 0, nothing done
    virtual u32 VirtualParamAdd(CMwMemberPath* path, const void* value);       // 0, nothing done
    virtual u32 VirtualParamSub(CMwMemberPath* path, const void* value);       // 0, nothing done
    u32 ParamGet(CMwMemberPath* path, CMwCmdValueHolder* out);
    u32 ParamSet(CMwMemberPath* path, const void* value);
    u32 ParamAdd(CMwMemberPath* path, const void* value);
    u32 ParamSub(CMwMemberPath* path, const void* value);
    u32 ParamSetTrusted(CMwMemberPath* path, const void* value);
    u32 ParamAddTrusted(CMwMemberPath* path, const void* value);
    u32 ParamSubTrusted(CMwMemberPath* path, const void* value);
    u32 ResolveParamPath(CMwMemberPath* path); // 0 when the path can be walked from this node
    // Sets the member that the text path names from this node to the value text.
    u32 SetParamFromString(const CClassicString& pathText, const CClassicStringInt& valueText);

    u32 AddRef() { return ++m_RefCount; }
    // Count - 1. At 0: deletes the node when it has no dependants, else calls OnNodReleased on
    // each; the last one to detach lets it die (before Release returns). Releasing at 0 wraps
    // the count to 0xFFFFFFFF and does nothing else.
    u32 Release();
    u32 GetRefCount() const { return m_RefCount; }

    void AddDependant(CMwNod* watcher);   // no duplicate check: added twice, listed twice
    void RemoveDependant(CMwNod* watcher); // the first occurrence; the last entry takes its place
    bool TryRemoveDependant(CMwNod* watcher); // false when not listed
    // RemoveDependant; when that removed the last dependant of a node at count 0, the node
    // deletes itself.
    void DetachDependant(CMwNod* watcher);
    u32 GetDependantCount() const { return m_Dependants ? m_Dependants->m_Count : 0; }
    CMwNod* GetDependant(u32 i) const { return (*m_Dependants)[i]; }

    s32 IndexOfKind(u32 count, const u32* ids) const { return GetClassInfo()->IndexOfKind(count, ids); }

    CSystemFid* GetFid() const { return m_Fid; }

private:
    friend class CSystemFid;              // the only one to bind and unbind

    enum : u32
    {
        kReleasing = 0x1,                 // Release is notifying dependants: deletion waits for it
        kDestroying = 0x2,
    };

    bool HasDependants() const { return m_Dependants && m_Dependants->m_Count; }

    u32 m_RefCount = 0;
    CSystemFid* m_Fid = nullptr;
    CFastBuffer<CMwNod*>* m_Dependants = nullptr; // made by the first AddDependant; order not kept
    u32 m_State = 0;
};

// Chunk flags (GetChunkFlags).
enum : u32
{
    kMwChunkKnown = 0x01,                 // carried by the flag sets in use; the loop never tests it
    kMwChunkWritten = 0x02,
    kMwChunkSkipInMode = 0x04,            // not written when the archive's mode flag is set
    kMwChunkSkipOutOfMode = 0x08,         // not written when it is clear
    kMwChunkFramed = 0x10,                // "PIKS" and the byte size before the body: skippable
};
