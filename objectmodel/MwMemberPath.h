// Member paths: the address of one value inside a tree of nodes (a member, then an element of a
// list, a component of a struct, or a member of the node a reference holds, and so on). Built by
// code, read from archives or parsed from text such as "Display.Antialiasing" or
// "Requests[2].Status", and walked by CMwNod's ParamGet, ParamSet, ParamAdd and ParamSub.
//
// Entries are stored last step first: entry count - 1 is the member of the root node, entry 0
// the last step. A walk starts with the cursor at count - 1; consuming a step takes the entry at
// the cursor and moves the cursor down; below 0 the whole path is consumed. Entries are
// pointer-sized: a descriptor entry holds the descriptor's address, an argument entry the
// address of the argument.
//
// Member access answers small codes and logs nothing:
//     0 success, 1 wrong class (or no class), 2 not writable, not found, out of range or a fault
//     while walking, 4 path full, 5 empty path, 7 value text not convertible; parsing answers
//     k + 1 or k + 2 for the token k where it stopped.
#pragma once

#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"

#include <cstdint>

class CClassicArchive;

// Not registered: reports CMwNod's class id. Not copyable (CopyFrom copies).
class CMwMemberPath : public CMwNod
{
public:
    // Entry kinds.
    enum : u32
    {
        kKindMember = 0,                  // a descriptor (const CMwMemberInfo*)
        kKindIndex = 1,                   // an element or component index; kLengthIndex for a length
        kKindName = 2,                    // an element name: a CMwNodId word
        kKindArgument = 0x10000000,       // + n: argument n of a procedure call, the entry its address
    };
    static constexpr u32 kLengthIndex = 0xFFFFFFFF; // component -1: a vector's length
    static constexpr u32 kMaxArchivedEntries = 4096;

    CMwMemberPath() = default;            // empty: count 0, capacity 0, cursor 0
    explicit CMwMemberPath(u32 capacity);
    ~CMwMemberPath() override;
    CMwMemberPath(const CMwMemberPath&) = delete;
    CMwMemberPath& operator=(const CMwMemberPath&) = delete;

    u32 GetCount() const { return m_Count; }
    u32 GetCapacity() const { return m_Capacity; }
    s32 GetCursor() const { return m_Cursor; }
    void SetCursor(s32 cursor) { m_Cursor = cursor; }
    void ResetCursor() { m_Cursor = s32(m_Count) - 1; } // before a walk
    bool AtEnd() const { return m_Cursor < 0; }         // the whole path consumed
    uintptr_t GetEntry(u32 i) const { return m_Entries[i]; }
    u32 GetKind(u32 i) const { return m_Kinds[i]; }
    const CMwMemberInfo* GetMember(u32 i) const;        // entry i as a descriptor, null when it is none
    void SetEntry(u32 i, uintptr_t value, u32 kind) { m_Entries[i] = value; m_Kinds[i] = kind; }
    void SetKind(u32 i, u32 kind) { m_Kinds[i] = kind; }

    // n > 0: room for n entries, keeping the first min(count, n); the cursor goes to count - 1.
    // n = 0: frees both arrays; count and capacity 0.
    void Reserve(u32 n);
    // Shifts every entry up and puts value at entry 0: 0, or 4 when the path is full.
    u32 PushFront(uintptr_t value, u32 kind);
    u32 PushFrontMember(const CMwMemberInfo* member) { return PushFront(reinterpret_cast<uintptr_t>(member), kKindMember); }
    u32 PushFrontIndex(u32 index) { return PushFront(index, kKindIndex); }
    u32 PushFrontName(CMwNodId name) { return PushFront(name.m_Value, kKindName); }
    u32 SetFirst(uintptr_t value);        // entry 0's value: 0, or 5 when the path is empty
    // This becomes a copy of path (count and cursor too) with room for spare entries more.
    void CopyFrom(const CMwMemberPath& path, u32 spare);
    // Puts path's entries below this path's own (they become the last steps); cursor count - 1.
    void Prepend(const CMwMemberPath& path);

    // Steps of a walk: the entry at the cursor is consumed when it has the kind asked; otherwise
    // (another kind, a null descriptor, no entry left) nothing moves and the answer is false.
    bool TakeMember(const CMwMemberInfo*& out);
    bool TakeIndex(u32& out);
    bool TakeName(CMwNodId& out);
    void Untake() { ++m_Cursor; }         // back over the entry just taken
    bool IsTrustedWrite() const { return m_TrustedWrite; } // inside CMwNod::Param*Trusted
    // The member being operated on: the nearest descriptor entry above the cursor, or null.
    const CMwMemberInfo* GetCurrentMember() const;

    // Argument n of kind: the position of the first argument entry is computed once into *cache
    // (pass -1 the first time); the value of entry *cache + n when that position is below
    // count - 1 and the entry has that kind, else 0.
    uintptr_t FindEntryOfKind(u32 n, u32 kind, s32* cache) const;
    // Consumes the name entry at the cursor and answers the index of the first node of items
    // whose identifier equals it: 0, or 2 when none does (or the entry is no name).
    u32 FindElementByNameId(u32* outIndex, CMwNod* const* items, u32 count);

    // Text paths: tokens split at '.', '[' and ']' (repeats skipped) resolved from class classId
    // (0xFFFFFFFF: the node's class) and, when given, the node, whose values let a step through a
    // reference use the referenced node's own class. The cursor ends at count - 1; a failed
    // parse leaves the path empty.
    u32 ParsePathText(u32 classId, CMwNod* node, const CClassicString& text);
    u32 ResolvePathTokens(u32 classId, CMwNod* node, u32 count, const CClassicString* tokens);
    // "length" (Vec2, Vec3, Vec4) or a component name of the struct type: the index entry pushed
    // and 0; 1 when the type has no such component.
    u32 ResolveStructComponent(u32 type, const CClassicString& token);
    // The descriptor of what the path addresses: entry 0's own, or one made for an array element,
    // a struct component or a Proc parameter. 0, or 1 for a component of no struct.
    u32 DescribePathEnd(CMwMemberInfo* out, CMwNod* node) const;

    // The archived form, in place of the chunk loop, also inside an owner's chunk: u32 count,
    // count u32 kinds, then by entry: the member id; the index; a boolean true and the name as
    // 8-bit text; nothing for arguments (read back as 0). A read that meets an unknown kind or
    // member id, or more entries than the stream can hold, empties the path and fails the load
    // (MwFailLoad).
    CMwNod* Archive(CClassicArchive& archive) override; // null

private:
    friend class CMwNod;                  // the trusted writes

    u32 ResolveTokens(u32 classId, CMwNod* node, u32 count, const CClassicString* tokens);
    bool HasEntryOfKind(u32 kind) const
    {
        return m_Cursor >= 0 && u32(m_Cursor) < m_Count && m_Kinds[m_Cursor] == kind;
    }

    u32 m_Count = 0;
    u32 m_Capacity = 0;
    uintptr_t* m_Entries = nullptr;
    u32* m_Kinds = nullptr;
    s32 m_Cursor = 0;
    bool m_TrustedWrite = false;          // set only while CMwNod::Param*Trusted runs
};

// Reads the member desc of nod through a one-entry path: the code of ParamGet.
u32 MwReadMember(CMwNod* nod, const CMwMemberInfo* desc, CMwCmdValueHolder* out);
