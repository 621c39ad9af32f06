/*
 * Carries the parts of list handling that do not depend on the container's type. Selection turns
 * the path entry at the cursor into a checked index, and the walk to a sub-node reads the list
 * from its owner before selecting in it. Enumeration also reads the list first, then leaves the
 * looping to MwEnumerateIndexPaths.
 */
#include "objectmodel/MwParamArray.h"

u32 MwSelectElement(CMwMemberPath* path, CMwNod* const* nodes, u32 count, u32* index)
{
    if (path->TakeIndex(*index))
        return *index < count ? 0 : 2;
    if (nodes)
        return path->FindElementByNameId(index, nodes, count);
    CMwNodId name;
    path->TakeName(name); // looked at, so consumed; nothing but a node has a name
    return 2;
}

u32 MwListSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out, MwListElements elements)
{
    *out = nullptr;
    const CMwMemberInfo* desc;
    if (!path->TakeMember(desc))
        return 2;
    if (path->AtEnd())
        return 0; // the path ends at the list
    CMwCmdValueHolder held;
    if (const u32 result = MwReadMember(owner, desc, &held))
        return result;
    CMwNod* const* nodes = nullptr;
    u32 count = 0, index = 0;
    if (held.m_Value)
        elements(held, &nodes, &count);
    // If the read gave no list, count is still 0 and nodes null, so selection ends in 2 and nodes
    // is never indexed.
    if (const u32 result = MwSelectElement(path, nodes, count, &index))
        return result;
    if (!nodes)
        return 0; // an element of another type: no node to walk into
    if (!nodes[index] && !path->AtEnd())
        return 2;
    *out = nodes[index];
    return 0;
}

void MwEnumerateElements(const CMwParam* handler, CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch,
                         void* target, MwSubPathCallback callback, void* userData, u32 first)
{
    // Reading moves the cursor and base is const, so the read runs on a copy without a spare
    // entry.
    CMwMemberPath read;
    read.CopyFrom(*base, 0);
    read.ResetCursor();
    CMwCmdValueHolder held;
    if (owner->ParamGet(&read, &held) != 0)
        return;
    MwEnumerateIndexPaths(base, scratch, first, handler->GetElementCount(&held), target, callback, userData);
}

u32 CMwParamList::FromText(CMwCmdValueHolder*, const CClassicStringInt& text, const CMwMemberInfo*, const u32*) const
{
    text.ToAscii(MwParamScratchText());
    return 0;
}

void CMwParamList::GetCategory(u32* a, u32* b) const
{
    *a = 1;
    *b = 2;
}
