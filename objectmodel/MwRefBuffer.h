// CMwRefBuffer: an ordered list of nodes, optionally restricted to one class and optionally
// holding a reference on each, archived as one chunk and reflected as the list member Nods.
// CMwParamRefBuffer, the handler of type code 62, lets member paths reach into a CMwRefBuffer
// that another node holds by value.
//
// Chunk 0x01026000 (written, not framed):
//     u32 class filter, boolean holds references, u32 version (10 written, ignored on reading),
//     u32 count, count node references (the archive's node-reference form)
#pragma once

#include "objectmodel/MwParamArray.h"

// While m_HoldsRefs is set, every node put in the list gets a reference and every node taken out
// (or left at destruction) is released after it left the list. Null entries are allowed; a node
// that fails a non-zero class filter is never put in.
class CMwRefBuffer : public CMwNod
{
    MW_DECLARE_CLASS(CMwRefBuffer, CMwNod, kMwClassId_CMwRefBuffer)

    static constexpr u32 kArchiveVersion = 10;

    CMwRefBuffer() = default;
    ~CMwRefBuffer() override;             // ReleaseAll, then the storage
    CMwRefBuffer(const CMwRefBuffer&) = delete;
    CMwRefBuffer& operator=(const CMwRefBuffer&) = delete;

    u32 GetCount() const { return m_FastBuffer.m_Count; }
    CMwNod* GetNod(u32 index) const { return m_FastBuffer[index]; } // index below the count

    bool Accepts(const CMwNod* nod) const; // not null, and of the filter class (any for filter 0)
    bool Add(CMwNod* nod);                // appended (1.5 growth); false, nothing done, when refused
    bool Insert(CMwNod* nod, u32 index);  // index <= count; the storage grows to exactly count + 1 when full
    void Remove(CMwNod* nod);             // the first occurrence; an absent node changes nothing
    void RemoveAt(u32 index);             // an index at or beyond the count changes nothing
    // Puts nod (null allowed) in slot index in place of the node there, moving the reference
    // when holding references: 0, 1 when the filter refuses nod, 2 when index is out of range.
    u32 SetAt(u32 index, CMwNod* nod);
    // Releases every node (when holding references) and empties the list; the storage stays.
    void ReleaseAll();

    // Nods: adding appends the operand node, subtracting removes the element at the operand
    // index, an element entry selects a node (the rest of the path goes on into it); setting an
    // element moves the reference as SetAt does.
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;
    u32 VirtualParamAdd(CMwMemberPath* path, const void* value) override;
    u32 VirtualParamSub(CMwMemberPath* path, const void* value) override;

    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
    u32 GetChunkFlags(u32 chunkId) const override;
    u32 GetChunkId(u32 index) const override;
    u32 GetChunkCount() const override;

    CFastBuffer<CMwNod*> m_FastBuffer;
    u32 m_HoldsRefs = 1;
    u32 m_ClassFilter = kMwClassId_CMwNod; // 0: any node

private:
    friend class CMwParamRefBuffer;

    enum EOp
    {
        kOpGet,
        kOpSet,
        kOpAdd,
        kOpSub,
    };
    // One operation with the path's cursor after the member: on the whole list, on the element
    // the next entry selects, or (entries left) on a member of that element. insertAtIndex: an
    // Add on an element selected by index inserts the operand there.
    u32 Apply(EOp op, CMwMemberPath* path, const void* in, CMwCmdValueHolder* out, bool insertAtIndex);
    u32 ApplyNods(EOp op, CMwMemberPath* path, const void* in);
};

// Type code 62: the value is a CMwRefBuffer inside the owning node. Whole value: GetValue gives
// the buffer, AddValue adds the operand node, SubValue removes the element at the operand index,
// SetValue does nothing. An element: GetValue gives its node, SetValue replaces it (as SetAt),
// AddValue inserts the operand before it when selected by index, SubValue does nothing; with
// entries left the node's own member access goes on.
class CMwParamRefBuffer : public CMwParamList
{
    MW_DECLARE_CLASS(CMwParamRefBuffer, CMwParam, kMwClassId_CMwParamRefBuffer)

    bool IsRefBuffer() const override { return true; }
    u32 GetElementCount(const CMwCmdValueHolder* holder) const override;
    u32 GetValue(void* value, CMwMemberPath* path, CMwCmdValueHolder* out) const override;
    u32 SetValue(void* value, CMwMemberPath* path, const void* in) const override;
    u32 AddValue(void* value, CMwMemberPath* path, const void* in) const override;
    u32 SubValue(void* value, CMwMemberPath* path, const void* in) const override;
    u32 GetSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out) const override;
    void EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                           MwSubPathCallback callback, void* userData, u32 first) const override;
};

// A member of type 62 over a CMwRefBuffer field (MW_FIELD(CFoo, m_Refs)).
constexpr CMwMemberInfo MwRefBufferMember(TMwField<CMwRefBuffer> field, u32 id, const char* name, const char* label,
                                          u32 access, u32 flags = 0)
{
    return MwMemberOf(kMwTypeRefBuffer, field.m_Accessor, field.m_Name, field.m_ClassId, id, name, label, access,
                      flags);
}
