/*
 * Stores a route from a node to a value inside it as two parallel arrays, one of values and one of
 * kinds, in reverse order: the first step has the highest index and the last step is entry 0. A
 * path is built with PushFront and read through the Take methods, which move a shared cursor down
 * by one entry. Changes made by PushFront leave the cursor alone, so ResetCursor has to come
 * before a walk. The text parser turns tokens into entries by looking members up class by class,
 * reading live nodes where it can, and Archive saves and restores the same entries.
 */
#include "objectmodel/MwMemberPath.h"

#include "objectmodel/MwChunk.h"
#include "objectmodel/MwParam.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicFormat.h"

#include <cstdlib>
#include <cstring>

/*
================
Storage
================
*/

CMwMemberPath::CMwMemberPath(u32 capacity)
{
    Reserve(capacity);
}

CMwMemberPath::~CMwMemberPath()
{
    std::free(m_Entries);
    std::free(m_Kinds);
}

// Null for an index past the end, for an entry of another kind, and for a member entry that itself
// holds null, so callers can probe any position.
const CMwMemberInfo* CMwMemberPath::GetMember(u32 i) const
{
    return i < m_Count && m_Kinds[i] == kKindMember ? reinterpret_cast<const CMwMemberInfo*>(m_Entries[i]) : nullptr;
}

// Sets the capacity to exactly n, which may also shrink it. Entries that no longer fit are cut
// from the high end, where the first steps are. Throws std::bad_alloc when either array cannot be
// resized.
void CMwMemberPath::Reserve(u32 n)
{
    // Zero is handled apart because realloc with a size of zero has no dependable result. This is
    // also how the other methods empty a path.
    if (n == 0)
    {
        std::free(m_Entries);
        std::free(m_Kinds);
        m_Entries = nullptr;
        m_Kinds = nullptr;
        m_Count = m_Capacity = 0;
        return;
    }
    void* entries = std::realloc(m_Entries, size_t(n) * sizeof *m_Entries);
    // Stored before the second realloc: the old block may already be gone, and a failure below
    // must leave m_Entries pointing at the block the destructor will free.
    if (entries)
        m_Entries = static_cast<uintptr_t*>(entries);
    void* kinds = entries ? std::realloc(m_Kinds, size_t(n) * sizeof *m_Kinds) : nullptr;
    if (!kinds)
        throw std::bad_alloc();
    m_Kinds = static_cast<u32*>(kinds);
    m_Capacity = n;
    if (m_Count > n)
        m_Count = n;
    ResetCursor();
}

// Adds a step after the current last one by shifting the others up: [B, A] becomes [C, B, A]. It
// never grows the arrays; a full path returns 4, so room has to be reserved beforehand.
u32 CMwMemberPath::PushFront(uintptr_t value, u32 kind)
{
    if (m_Count == m_Capacity)
        return 4;
    std::memmove(m_Entries + 1, m_Entries, m_Count * sizeof *m_Entries);
    std::memmove(m_Kinds + 1, m_Kinds, m_Count * sizeof *m_Kinds);
    m_Entries[0] = value;
    m_Kinds[0] = kind;
    ++m_Count;
    return 0;
}

// Replaces the value of the last step but keeps its kind, so the new value must suit that kind. An
// empty path returns 5.
u32 CMwMemberPath::SetFirst(uintptr_t value)
{
    if (!m_Count)
        return 5;
    m_Entries[0] = value;
    return 0;
}

// The spare slots let the caller push further steps onto the copy: a source of capacity 3 with
// spare 1 gives 4 slots.
void CMwMemberPath::CopyFrom(const CMwMemberPath& path, u32 spare)
{
    // Reserve(0) below would free the very arrays being copied.
    if (&path == this)
        return;
    Reserve(0);
    if (path.m_Capacity + spare)
        Reserve(path.m_Capacity + spare);
    std::memcpy(m_Entries, path.m_Entries, path.m_Count * sizeof *m_Entries);
    std::memcpy(m_Kinds, path.m_Kinds, path.m_Count * sizeof *m_Kinds);
    m_Count = path.m_Count;
    // Set last because Reserve resets the cursor. A path copied in the middle of a walk goes on
    // from the same step.
    m_Cursor = path.m_Cursor;
}

// Puts the entries of path at the low end, so its steps are walked after the ones already here:
// [B, A] with [D, C] prepended becomes [D, C, B, A], walked A, B, C, D. The capacity ends up equal
// to the new count, with no spare slots left.
void CMwMemberPath::Prepend(const CMwMemberPath& path)
{
    const u32 n = path.m_Count, total = m_Count + n;
    if (!n)
        return;
    Reserve(total);
    std::memmove(m_Entries + n, m_Entries, m_Count * sizeof *m_Entries);
    std::memmove(m_Kinds + n, m_Kinds, m_Count * sizeof *m_Kinds);
    std::memcpy(m_Entries, path.m_Entries, n * sizeof *m_Entries);
    std::memcpy(m_Kinds, path.m_Kinds, n * sizeof *m_Kinds);
    m_Count = total;
    ResetCursor();
}

/*
================
Steps
================
*/

bool CMwMemberPath::TakeMember(const CMwMemberInfo*& out)
{
    // A null member is refused even though its kind fits. The cursor moves only when a value is
    // handed out, so the caller may try another kind on the same entry.
    if (!HasEntryOfKind(kKindMember) || !m_Entries[m_Cursor])
        return false;
    out = reinterpret_cast<const CMwMemberInfo*>(m_Entries[m_Cursor--]);
    return true;
}

bool CMwMemberPath::TakeIndex(u32& out)
{
    if (!HasEntryOfKind(kKindIndex))
        return false;
    out = u32(m_Entries[m_Cursor--]);
    return true;
}

bool CMwMemberPath::TakeName(CMwNodId& out)
{
    if (!HasEntryOfKind(kKindName))
        return false;
    out = CMwNodId(u32(m_Entries[m_Cursor--]));
    return true;
}

// Searches the entries already taken, which lie above the cursor, nearest first. With [index,
// member] and both taken, the cursor is -1, the search starts at 0, skips the index and returns
// the member at 1.
const CMwMemberInfo* CMwMemberPath::GetCurrentMember() const
{
    for (u32 i = u32(m_Cursor + 1); i < m_Count; ++i)
        if (const CMwMemberInfo* member = GetMember(i))
            return member;
    return nullptr;
}

// Returns the n-th entry counted from the first one whose kind is kKindArgument or higher, or 0 if
// it is out of range or of another kind. The start is kept in *cache, which must be -1 on the
// first call and again after the path changes. With 4 entries and arguments at 1 and 2, n = 1
// gives entry 2, while n = 2 gives 0 because the top entry is excluded.
uintptr_t CMwMemberPath::FindEntryOfKind(u32 n, u32 kind, s32* cache) const
{
    // Also keeps m_Count - 1 below from wrapping around.
    if (!m_Count)
        return 0;
    if (*cache == -1)
    {
        *cache = s32(m_Count) - 1;
        for (u32 i = 0; i < m_Count; ++i)
            if (m_Kinds[i] >= kKindArgument)
            {
                *cache = s32(i);
                break;
            }
    }
    // Added in 64 bits so that a large n cannot wrap back into the valid range.
    const u64 i = u64(u32(*cache)) + n;
    return i < m_Count - 1 && m_Kinds[i] == kind ? m_Entries[i] : 0;
}

// Takes the name from the cursor, so the step is used up even when no item matches. Null items are
// skipped and the first match wins. Both a missing name and a failed search return 2 and leave
// *outIndex untouched.
u32 CMwMemberPath::FindElementByNameId(u32* outIndex, CMwNod* const* items, u32 count)
{
    CMwNodId name;
    if (!TakeName(name))
        return 2;
    for (u32 i = 0; i < count; ++i)
        if (items[i])
            if (const CMwNodId* id = items[i]->GetIdPtr(); id && *id == name)
            {
                *outIndex = i;
                return 0;
            }
    return 2;
}

u32 MwReadMember(CMwNod* nod, const CMwMemberInfo* desc, CMwCmdValueHolder* out)
{
    CMwMemberPath path(1);
    path.PushFrontMember(desc);
    // The cursor was last set while the path was still empty, so it has to be moved onto the
    // pushed entry.
    path.ResetCursor();
    return nod->ParamGet(&path, out);
}

/*
================
Text paths
================
*/

namespace
{

// Position of the member called name in record's own table (case-sensitive), or -1.
s32 FindOwnMemberByName(const CMwClassInfo* record, const CClassicString& name)
{
    for (u32 i = 0; i < record->m_MemberCount; ++i)
        if (name.Compare(CClassicStringView(record->m_Members[i]->m_Name)) == 0)
            return s32(i);
    return -1;
}

bool IsListWord(const CClassicString& token)
{
    return token.Compare("count") == 0 || token.Compare("add") == 0 || token.Compare("remove") == 0;
}

// The value the first n entries of path (its last steps so far) address from nod, when it is a
// node.
CMwNod* ReadNodeStep(CMwNod* nod, const CMwMemberPath& path, u32 n)
{
    CMwMemberPath step(n);
    // Pushing from the highest entry down keeps the order: for n = 2, entry 1 goes in first and
    // entry 0 then lands in front of it.
    for (u32 i = n; i-- > 0;)
        step.PushFront(path.GetEntry(i), path.GetKind(i));
    step.ResetCursor();
    CMwCmdValueHolder held;
    return nod->ParamGet(&step, &held) == 0 ? held.GetNod() : nullptr;
}

} // namespace

// Unlike ResolvePathTokens, leaves the path empty on failure. The result is 0 or the error value
// from ResolveTokens.
u32 CMwMemberPath::ParsePathText(u32 classId, CMwNod* node, const CClassicString& text)
{
    CFastBuffer<CClassicString> tokens;
    CClassicStringTokenizer tokenizer(".[]", true);
    while (text.NextToken(tokenizer))
        tokens.Add(tokenizer.m_Token);
    const u32 result = ResolvePathTokens(classId, node, tokens.m_Count, tokens.m_Items);
    if (result)
        Reserve(0);
    return result;
}

// On failure the entries resolved so far stay in place, with the cursor reset over them.
u32 CMwMemberPath::ResolvePathTokens(u32 classId, CMwNod* node, u32 count, const CClassicString* tokens)
{
    const u32 result = ResolveTokens(classId, node, count, tokens);
    ResetCursor();
    return result;
}

// Returns 0 on success, otherwise the position, counted from 1, of the token where resolving
// stopped. A value of 1 also stands for a missing class record or a node that is not of the
// expected class. No tokens at all is a success with an empty path.
u32 CMwMemberPath::ResolveTokens(u32 classId, CMwNod* node, u32 count, const CClassicString* tokens)
{
    Reserve(0);
    const CMwClassInfo* record = nullptr;
    if (node)
    {
        // 0xFFFFFFFF means that no class was given: the node's own class is used, and without a
        // node there is nothing to start from. If both are given, the node must be of that class.
        if (classId == 0xFFFFFFFF)
            record = node->GetClassInfo();
        else if (node->IsKindOf(classId))
            record = GetClassInfoById(classId);
    }
    else if (classId != 0xFFFFFFFF)
        record = GetClassInfoById(classId);
    if (!record)
        return 1;
    if (count)
        Reserve(count); // every token adds one entry at most

    // j moves on only in the node case, past the tokens used: by one for a plain member, by two
    // for a list with its selector. The other ways round retry the same token in a parent class,
    // which ends at a class without a parent.
    for (u32 j = 0; j < count;)
    {
        const s32 found = FindOwnMemberByName(record, tokens[j]);
        if (found < 0)
        {
            // Inherited members: the same token in the parent's table, with the same node.
            if (!record->m_Parent)
                return j + 1;
            record = record->m_Parent;
            continue;
        }
        const CMwMemberInfo* desc = record->m_Members[found];
        PushFrontMember(desc);
        u32 k = j;
        u32 type = desc->m_TypeCode;
        EMwPathRole role = MwTypeInfo(type).m_PathRole;
        u32 stepEntries = 1;              // entries that lead from node to the next node

        if (role == kMwPathList)
        {
            if (k + 1 == count || (k + 2 == count && IsListWord(tokens[k + 1])))
                return 0;                 // the path ends at the list; the word adds no entry
            // Picks the list element: "##" followed by text selects by name id, a plain number by
            // index. A single '#' is refused, with the selector's position as the result.
            const CClassicString& selector = tokens[++k];
            u32 index;
            if (selector.Length() >= 2 && selector[0] == '#' && selector[1] == '#')
                PushFrontName(NameIdFromString(selector.Text() + 2));
            else if (selector.Length() >= 1 && selector[0] == '#')
                return k + 1;
            else if (selector.ParseUInt(index))
                PushFrontIndex(index);
            else
                return k + 1;
            // From here the element type decides what may follow, as if the element were a member
            // of its own.
            type = desc->m_ElementType;
            role = MwTypeInfo(type).m_PathRole;
            stepEntries = 2;
        }

        switch (role)
        {
        case kMwPathNode:
            record = desc->m_ClassInfo;   // the referenced class, or the list's element class
            if (!record)
                return k + 1;
            // Once a step yields no node, node stays null and the remaining tokens are resolved
            // from the declared classes alone.
            if (node)
                node = ReadNodeStep(node, *this, stepEntries);
            if (node)
            {
                if (!node->IsKindOf(record->m_ClassId))
                    return 1;
                record = node->GetClassInfo(); // the node's own class knows more members
            }
            j = k + 1;
            continue;
        case kMwPathEnd:
            return k + 1 == count ? 0 : k + 1;
        // A struct may end the path or be followed by one component token, which must be the last.
        case kMwPathStruct:
            if (k + 1 == count)
                return 0;
            if (k + 2 == count && ResolveStructComponent(type, tokens[k + 1]) == 0)
                return 0;
            return k + 1;
        // A list gets here only as the element of another list, since a list member has had its
        // role replaced by that of its element.
        case kMwPathList:
        case kMwPathStop:
            return k + 1;
        }
    }
    return 0;
}

// Pushes the component's position in the struct's own member table as an index entry, or
// kLengthIndex for "length" where the type has one. "length" is tested first, so it hides a
// component of the same name. Returns 0 on success and 1 otherwise.
u32 CMwMemberPath::ResolveStructComponent(u32 type, const CClassicString& token)
{
    const CMwTypeInfo& info = MwTypeInfo(type);
    if (info.m_PathRole != kMwPathStruct || !info.m_Handler)
        return 1;
    if (info.m_HasLength && token.Compare("length") == 0)
        return PushFrontIndex(kLengthIndex) ? 1 : 0;
    const s32 component = FindOwnMemberByName(info.m_Handler->GetClassInfo(), token); // in storage order
    return component >= 0 && PushFrontIndex(u32(component)) == 0 ? 0 : 1;
}

// Builds a description of what the path leads to. A member in entry 0 is copied as it is;
// otherwise the nearest member above it is found and narrowed down by the entries below it. For
// [1, 4, list of structs], 4 selects an element and 1 its component. Returns 1, with *out
// untouched, if the end cannot be described.
u32 CMwMemberPath::DescribePathEnd(CMwMemberInfo* out, CMwNod*) const
{
    if (!m_Count)
        return 1;
    if (const CMwMemberInfo* own = GetMember(0))
    {
        *out = *own;
        return 0;
    }
    u32 i = 1;
    while (i < m_Count && !GetMember(i))
        ++i;
    if (i == m_Count)
        return 1;
    const CMwMemberInfo* member = GetMember(i);
    CMwMemberInfo end = *member;
    u32 below = i;                        // entries below `end` still to describe: below - 1 ... 0
    const CMwTypeInfo& type = MwTypeInfo(member->m_TypeCode);
    if (type.m_Kind != kMwKindNone)
    {
        // The member is a container, so the entry just below it selects an element. Its value is
        // not needed, as the elements share one description.
        end = CMwMemberInfo(member->m_ElementType, 0xFFFFFFFF, MwTypeInfo(member->m_ElementType).m_Handler,
                            member->m_Name, "", member->m_ElementName, member->m_ElementAccess,
                            member->m_Flags & ~kMwFlagsNotForElements);
        // The constructor call does not receive the class, so it is carried over separately.
        end.m_ClassInfo = member->m_ClassInfo;
        if (--below == 0)
        {
            *out = end;
            return 0;
        }
    }
    // What remains is a position: a parameter of a procedure, or a component of a struct.
    const u32 k = u32(m_Entries[below - 1]);
    if (end.m_TypeCode == kMwTypeProc)
    {
        if (k >= end.m_ParamCount)
            return 1;
        const CMwProcParam& param = end.m_Params[k];
        const u32 paramType = param.m_Type < kMwTypeCodeCount ? param.m_Type : kMwTypeClass; // else a class id
        *out = CMwMemberInfo(paramType, 0xFFFFFFFF, MwTypeInfo(paramType).m_Handler, param.m_Name, "", param.m_Name,
                             end.m_Access, end.m_Flags);
        return 0;
    }
    const CMwTypeInfo& component = MwTypeInfo(end.m_TypeCode);
    if (component.m_PathRole != kMwPathStruct || !component.m_Handler)
        return 1;
    const CMwClassInfo* components = component.m_Handler->GetClassInfo();
    // kLengthIndex is compared before the table bound because it stands for a computed value, not
    // a position in the table.
    const char* label = k == kLengthIndex && component.m_HasLength ? "length"
                        : k < components->m_MemberCount        ? components->m_Members[k]->m_Name
                                                               : nullptr;
    if (!label)
        return 1;
    *out = CMwMemberInfo(kMwTypeReal, 0xFFFFFFFF, MwTypeInfo(kMwTypeReal).m_Handler, end.m_Name, "", label,
                         end.m_Access, end.m_Flags);
    return 0;
}

/*
================
Archived form
================
*/

CMwNod* CMwMemberPath::Archive(CClassicArchive& archive)
{
    if (archive.m_IsWriting)
    {
        archive.WriteU32s(&m_Count);
        if (m_Count)
            archive.WriteU32s(m_Kinds, m_Count);
        for (u32 i = 0; i < m_Count; ++i)
        {
            if (m_Kinds[i] == kKindMember)
            {
                const u32 id = GetMember(i) ? GetMember(i)->m_MemberId : 0xFFFFFFFF;
                archive.WriteU32s(&id);
            }
            else if (m_Kinds[i] == kKindIndex)
            {
                const u32 index = u32(m_Entries[i]);
                archive.WriteU32s(&index);
            }
            else if (m_Kinds[i] == kKindName)
            {
                const s32 present = 1;
                archive.WriteBools(&present);
                CClassicString text;
                // A name is stored as text, and its id is made again from that text on loading.
                CMwNodId(u32(m_Entries[i])).GetText(text);
                archive.WriteStrings(&text);
            }
        }
        return nullptr;
    }

    u32 count = 0;
    archive.ReadU32s(&count);
    const CClassicBuffer* stream = archive.GetStream();
    // Every kind takes a byte at least, in either form; a stream that cannot seek only has the cap.
    const bool seekable = stream && stream->IsSeekable();
    // Compared before subtracting, as a position past the end would wrap to a huge unsigned
    // number.
    const u32 left = seekable && stream->GetSize() > stream->GetPosition() ? stream->GetSize() - stream->GetPosition() : 0;
    Reserve(0);
    // Checked before Reserve so that a bad count does not set the size of the allocation: a count
    // of 50 with 20 bytes left is refused.
    if (!stream || count > kMaxArchivedEntries || (seekable && count > left))
        MwFailLoad(archive, "a member path has more entries than the stream holds");
    if (!count)
        return nullptr;
    Reserve(count); // the count stays 0 until every entry is read: a read that throws leaves no entry
    std::memset(m_Kinds, 0, count * sizeof *m_Kinds);
    archive.ReadU32s(m_Kinds, count);
    const char* fault = nullptr;
    for (u32 i = 0; !fault && i < count; ++i)
    {
        const u32 kind = m_Kinds[i];
        u32 value = 0;
        // Argument entries read no value, so they keep this zero.
        m_Entries[i] = 0;
        if (kind == kKindMember)
        {
            archive.ReadU32s(&value);
            const CMwMemberInfo* member = GetMemberInfoById(value);
            m_Entries[i] = reinterpret_cast<uintptr_t>(member);
            if (!member)
                fault = "a member path names an unknown member";
        }
        else if (kind == kKindIndex)
        {
            archive.ReadU32s(&value);
            m_Entries[i] = value;
        }
        else if (kind == kKindName)
        {
            s32 present = 0;
            archive.ReadBools(&present);
            CMwNodId name;
            if (present)
            {
                CClassicString text;
                archive.ReadStrings(&text);
                name = NameIdFromString(text.Text());
            }
            // With the flag at 0 this stores the value of a default-constructed id.
            m_Entries[i] = name.m_Value;
        }
        else if ((kind & 0xF0000000) != kKindArgument) // an argument itself is not stored
            fault = "a member path has an entry of unknown kind";
    }
    // The arrays are released before the failure is raised. The lines after this block count on
    // MwFailLoad not returning, since they would set a count for arrays that are gone.
    if (fault)
    {
        Reserve(0);
        MwFailLoad(archive, fault);
    }
    m_Count = count;
    ResetCursor();
    return nullptr;
}
