/*
 * Keeps an ordered list of node pointers, optionally counted as references, that member paths can
 * reach in two ways: through the node's own Nods member, or through a parameter handler for a
 * buffer embedded in another node. Nods writes and all handler value operations end in Apply,
 * which works on the whole list, on one selected element, or hands the remaining path to that
 * element's node. Apply changes the list through Add, Insert, RemoveAt and SetAt, which keep the
 * reference counts in step. Loading fills the storage directly and makes its own checks.
 * m_HoldsRefs has to stay unchanged while nodes are listed, because it decides whether they are
 * released later.
 */
#include "objectmodel/MwRefBuffer.h"

#include "objectmodel/MwChunk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr u32 kChunkId = kMwClassId_CMwRefBuffer;
constexpr u32 kUnseekableReserve = 256;   // nodes reserved up front when the stream size is unknown

// Access 0xED: reading goes to the kind-B Class list handler; setting an element, adding and
// subtracting come to the buffer (0x20, 0x40, 0x80), which keeps the references.
CMwMemberInfo s_Nods = MwArray<kMwTypeClass>(MW_FIELD(CMwRefBuffer, m_FastBuffer), kMwClassId_CMwRefBuffer, "Nods",
                                             "Nods", 0xED, "Nod", 0xF, 0x3F82);
CMwMemberInfo* const s_RefBufferMembers[] = {&s_Nods};

bool IsNods(const CMwMemberPath* path)
{
    // Compares the descriptor's address and leaves the cursor where it is, so the base class can
    // still take the same entry when the answer is no.
    return !path->AtEnd() && path->GetMember(u32(path->GetCursor())) == &s_Nods;
}

// Whether nod is target or holds a reference on it through holding buffers: a reference cycle
// that no release would end. Each buffer is looked at once.
bool HoldsOn(CMwNod* nod, const CMwRefBuffer* target)
{
    // An explicit stack replaces recursion. If this buffer loads a node B that is itself a holding
    // buffer listing this one, B is popped, its entries are pushed, and the target then turns up
    // among them.
    std::vector<CMwNod*> pending{nod}, seen;
    while (!pending.empty())
    {
        CMwNod* next = pending.back();
        pending.pop_back();
        if (next == target)
            return true;
        // Null entries and nodes that are not buffers end the search on that branch. The seen test
        // stops it from circling among buffers that list each other without involving the target.
        if (!next || !next->IsKindOf(kMwClassId_CMwRefBuffer) ||
            std::find(seen.begin(), seen.end(), next) != seen.end())
            continue;
        seen.push_back(next);
        // The cast relies on the class test just above.
        const CMwRefBuffer* buffer = static_cast<const CMwRefBuffer*>(next);
        if (buffer->m_HoldsRefs)
            pending.insert(pending.end(), buffer->m_FastBuffer.m_Items,
                           buffer->m_FastBuffer.m_Items + buffer->GetCount());
    }
    return false;
}

// Why an operand node was not put in: 2 for none, 1 for one of another class.
u32 Refused(const CMwNod* nod)
{
    return nod ? 1 : 2;
}

} // namespace

MW_DEFINE_CLASS(CMwRefBuffer, kMwFactory, s_RefBufferMembers);
MW_DEFINE_CLASS(CMwParamRefBuffer, kMwFactory, nullptr);

/*
================
The list
================
*/

CMwRefBuffer::~CMwRefBuffer()
{
    ReleaseAll();
}

bool CMwRefBuffer::Accepts(const CMwNod* nod) const
{
    return nod && (!m_ClassFilter || nod->IsKindOf(m_ClassFilter));
}

bool CMwRefBuffer::Add(CMwNod* nod)
{
    if (!Accepts(nod))
        return false;
    // A node may be listed more than once; each entry then carries its own reference.
    if (m_HoldsRefs)
        nod->AddRef();
    m_FastBuffer.Reserve(m_FastBuffer.m_Count + 1);
    m_FastBuffer.m_Items[m_FastBuffer.m_Count++] = nod;
    return true;
}

bool CMwRefBuffer::Insert(CMwNod* nod, u32 index)
{
    CFastBuffer<CMwNod*>& list = m_FastBuffer;
    // An index equal to the count is allowed and appends, in which case the move below shifts
    // nothing.
    if (!Accepts(nod) || index > list.m_Count)
        return false;
    if (list.m_Count == list.m_Capacity)
    {
        list.m_Items = TClassicArrayStorage<CMwNod*>::Resize(list.m_Items, list.m_Count, list.m_Count + 1, false);
        list.m_Capacity = list.m_Count + 1;
    }
    if (m_HoldsRefs)
        nod->AddRef();
    // The ranges overlap, hence memmove. Inserting at 1 in a list of three moves two pointers,
    // from slots 1 and 2 to slots 2 and 3.
    std::memmove(list.m_Items + index + 1, list.m_Items + index, (list.m_Count - index) * sizeof *list.m_Items);
    list.m_Items[index] = nod;
    ++list.m_Count;
    return true;
}

void CMwRefBuffer::Remove(CMwNod* nod)
{
    // Later duplicates stay listed with their references. A null argument takes out the first null
    // entry, if there is one.
    for (u32 i = 0; i < m_FastBuffer.m_Count; ++i)
        if (m_FastBuffer.m_Items[i] == nod)
        {
            RemoveAt(i);
            return;
        }
}

void CMwRefBuffer::RemoveAt(u32 index)
{
    CFastBuffer<CMwNod*>& list = m_FastBuffer;
    if (index >= list.m_Count)
        return;
    // Read before the shift, which overwrites this slot.
    CMwNod* const gone = list.m_Items[index];
    MwShiftDown(list.m_Items, list.m_Count, index);
    --list.m_Count;
    if (m_HoldsRefs && gone)
        gone->Release(); // out of the list first: its destructor may look at it
}

u32 CMwRefBuffer::SetAt(u32 index, CMwNod* nod)
{
    // The range is tested before the class, so a bad index gives 2 even for a node the filter
    // would refuse.
    if (index >= m_FastBuffer.m_Count)
        return 2;
    // Accepts refuses null, but here null is a legal way to empty a slot without moving its
    // neighbours.
    if (nod && !Accepts(nod))
        return 1;
    CMwNod* const old = m_FastBuffer.m_Items[index];
    if (m_HoldsRefs && nod)
        nod->AddRef();                    // before the release: nod may be old itself
    // Stored before the old node is released, so a destructor run by that release sees the new
    // entry.
    m_FastBuffer.m_Items[index] = nod;
    if (m_HoldsRefs && old)
        old->Release();
    return 0;
}

void CMwRefBuffer::ReleaseAll()
{
    // Saved because the count is zeroed before the loop; the pointers themselves stay readable in
    // the storage.
    const u32 count = m_FastBuffer.m_Count;
    m_FastBuffer.m_Count = 0;             // no released node's destructor finds itself listed
    if (!m_HoldsRefs)
        return;
    for (u32 i = 0; i < count; ++i)
        if (CMwNod* nod = m_FastBuffer.m_Items[i])
            nod->Release();
}

/*
================
Member access
================
*/

u32 CMwRefBuffer::Apply(EOp op, CMwMemberPath* path, const void* in, CMwCmdValueHolder* out, bool insertAtIndex)
{
    // Set and add pass a node here. Subtract on the whole list passes a pointer to a u32 index
    // instead, so operand must not be used as a node there.
    CMwNod* const operand = static_cast<CMwNod*>(const_cast<void*>(in));
    if (path->AtEnd())
    {
        switch (op)
        {
        case kOpGet:
            out->m_Value = this;
            return 0;
        case kOpSet:
            return 0;                     // a list is never replaced as a whole
        case kOpAdd:
            return Add(operand) ? 0 : Refused(operand);
        case kOpSub:
            if (!in || *static_cast<const u32*>(in) >= GetCount())
                return 2;
            RemoveAt(*static_cast<const u32*>(in));
            return 0;
        }
        return 2;
    }
    // Noted before the selection below moves the cursor past this entry.
    const bool byIndex = path->GetKind(u32(path->GetCursor())) == CMwMemberPath::kKindIndex;
    u32 index = 0;
    if (const u32 result = MwSelectElement(path, m_FastBuffer.m_Items, GetCount(), &index))
        return result;
    CMwNod* const nod = m_FastBuffer.m_Items[index];
    // Entries remain after the element, so the operation belongs to a member of the selected node
    // and its result code is returned unchanged. An empty slot has no node to go on into.
    if (!path->AtEnd())
    {
        if (!nod)
            return 2;
        switch (op)
        {
        case kOpGet: return nod->ParamGet(path, out);
        case kOpSet: return nod->ParamSet(path, in);
        case kOpAdd: return nod->ParamAdd(path, in);
        case kOpSub: return nod->ParamSub(path, in);
        }
        return 2;
    }
    switch (op)
    {
    case kOpGet:
        out->m_Value = nod;
        return 0;
    case kOpSet:
        return SetAt(index, operand);
    case kOpAdd:
        // Inserting needs a position, so an element selected in another way is left alone and the
        // call still reports success. With insertion allowed, adding C at index 1 of A, B gives A,
        // C, B.
        if (!insertAtIndex || !byIndex)
            return 0;
        return Insert(operand, index) ? 0 : Refused(operand);
    case kOpSub:
        return 0;
    }
    return 2;
}

u32 CMwRefBuffer::ApplyNods(EOp op, CMwMemberPath* path, const void* in)
{
    const CMwMemberInfo* desc;
    // Steps past the Nods entry, since Apply expects the cursor after the member. The descriptor
    // itself is not needed.
    path->TakeMember(desc);
    // No output holder is passed, which is fine because the callers use only set, add and
    // subtract.
    return Apply(op, path, in, nullptr, false); // an element as the last step takes nothing
}

u32 CMwRefBuffer::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    return IsNods(path) ? ApplyNods(kOpSet, path, value) : CMwNod::VirtualParamSet(path, value);
}

u32 CMwRefBuffer::VirtualParamAdd(CMwMemberPath* path, const void* value)
{
    return IsNods(path) ? ApplyNods(kOpAdd, path, value) : CMwNod::VirtualParamAdd(path, value);
}

u32 CMwRefBuffer::VirtualParamSub(CMwMemberPath* path, const void* value)
{
    return IsNods(path) ? ApplyNods(kOpSub, path, value) : CMwNod::VirtualParamSub(path, value);
}

/*
================
Archiving
================
*/

void CMwRefBuffer::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kChunkId)
    {
        CMwNod::ArchiveChunk(archive, chunkId);
        return;
    }
    if (!archive.m_IsWriting)
    {
        ReleaseAll(); // under the flag the nodes came in with
        m_FastBuffer.Free();
    }
    archive.ArchiveU32s(&m_ClassFilter);
    archive.ArchiveBools(&m_HoldsRefs);
    // Brings any non-zero value read to exactly 1.
    m_HoldsRefs = m_HoldsRefs != 0;
    u32 version = kArchiveVersion;
    archive.ArchiveU32s(&version);
    u32 count = GetCount();
    if (archive.m_IsWriting)
    {
        archive.WriteU32s(&count);
        for (u32 i = 0; i < count; ++i)
        {
            CMwNod* nod = m_FastBuffer.m_Items[i]; // a replacement the archive answers is not ours to keep
            archive.ArchiveNodPtr(&nod);
        }
        return;
    }

    archive.ReadU32s(&count);
    // A reference takes 4 bytes at least (a byte in text form).
    const CClassicBuffer* stream = archive.GetStream();
    // The count is compared with the bytes left before storage is reserved, so a damaged count
    // cannot ask for a huge block. With 40 bytes left, a binary stream may announce at most 10
    // nodes and a text stream 40.
    if (stream && stream->IsSeekable())
    {
        // A position beyond the size counts as nothing left; the plain unsigned subtraction would
        // wrap to a huge number.
        const u32 left = stream->GetSize() > stream->GetPosition() ? stream->GetSize() - stream->GetPosition() : 0;
        if (count > left / (archive.m_IsText ? 1 : 4))
            MwFailLoad(archive, "a reference buffer counts more nodes than the stream holds");
        m_FastBuffer.Reserve(count);
    }
    else
        m_FastBuffer.Reserve(count < kUnseekableReserve ? count : kUnseekableReserve); // the rest as nodes arrive
    for (u32 i = 0; i < count; ++i)
    {
        CMwNod* nod = nullptr;
        // Every reference has to move the stream on. An unchanged position after the read means
        // that nothing was left to read, and without this test a large count would go on appending
        // empty entries.
        const u32 before = archive.GetStream() ? archive.GetStream()->GetPosition() : 0;
        archive.ArchiveNodPtr(&nod);
        if (archive.GetStream() && archive.GetStream()->GetPosition() == before) // a stream that reads short
            MwFailLoad(archive, "the stream ends inside a reference buffer");
        if (m_ClassFilter)
            MwCheckNodClass(archive, nod, m_ClassFilter);
        // Tested before this buffer takes its reference. Without held references a cycle keeps
        // nothing alive, so the search is skipped.
        if (m_HoldsRefs && HoldsOn(nod, this))
            MwFailLoad(archive, "a reference buffer would hold itself");
        if (nod && m_HoldsRefs)
            nod->AddRef();
        // Goes straight to the storage because the buffer's own Add refuses null, and a null entry
        // must keep its slot so that later elements keep their index.
        m_FastBuffer.Add(nod);
    }
}

u32 CMwRefBuffer::GetChunkFlags(u32 chunkId) const
{
    return chunkId == kChunkId ? kMwChunkKnown | kMwChunkWritten : CMwNod::GetChunkFlags(chunkId);
}

u32 CMwRefBuffer::GetChunkId(u32 index) const
{
    // Index 0 is answered by the base class and index 1 is the buffer's own chunk, which together
    // make the count of 2 below.
    return index == 1 ? kChunkId : CMwNod::GetChunkId(index);
}

u32 CMwRefBuffer::GetChunkCount() const
{
    return 2;
}

/*
================
CMwParamRefBuffer
================
*/

namespace
{

CMwRefBuffer& BufferOf(void* value)
{
    // The void pointer has to be the address of the embedded buffer itself, not that of the node
    // owning it.
    return *static_cast<CMwRefBuffer*>(value);
}

// Callback for MwListSubNod. It hands out the live storage, so the pointer holds only until the
// list is next changed or its storage moves.
void BufferElements(const CMwCmdValueHolder& held, CMwNod* const** nodes, u32* count)
{
    const CMwRefBuffer& buffer = *static_cast<const CMwRefBuffer*>(held.m_Value);
    *nodes = buffer.m_FastBuffer.m_Items;
    *count = buffer.GetCount();
}

} // namespace

u32 CMwParamRefBuffer::GetElementCount(const CMwCmdValueHolder* holder) const
{
    // A missing holder or an empty one counts as a list without elements.
    return holder && holder->m_Value ? static_cast<const CMwRefBuffer*>(holder->m_Value)->GetCount() : 0;
}

u32 CMwParamRefBuffer::GetValue(void* value, CMwMemberPath* path, CMwCmdValueHolder* out) const
{
    return BufferOf(value).Apply(CMwRefBuffer::kOpGet, path, nullptr, out, true);
}

u32 CMwParamRefBuffer::SetValue(void* value, CMwMemberPath* path, const void* in) const
{
    return BufferOf(value).Apply(CMwRefBuffer::kOpSet, path, in, nullptr, true);
}

u32 CMwParamRefBuffer::AddValue(void* value, CMwMemberPath* path, const void* in) const
{
    // The last argument matters here: it lets an add on an element selected by index insert before
    // it, which the Nods member does not do.
    return BufferOf(value).Apply(CMwRefBuffer::kOpAdd, path, in, nullptr, true);
}

u32 CMwParamRefBuffer::SubValue(void* value, CMwMemberPath* path, const void* in) const
{
    return BufferOf(value).Apply(CMwRefBuffer::kOpSub, path, in, nullptr, true);
}

u32 CMwParamRefBuffer::GetSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out) const
{
    return MwListSubNod(owner, path, out, &BufferElements);
}

void CMwParamRefBuffer::EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch,
                                          void* target, MwSubPathCallback callback, void* userData, u32 first) const
{
    MwEnumerateElements(this, owner, base, scratch, target, callback, userData, first);
}
