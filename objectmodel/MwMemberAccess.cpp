// Member access of CMwNod: ParamGet, ParamSet, ParamAdd and ParamSub walk a member path from the
// node (MwMemberPath.h), check the member's class and access bits and hand the value to the
// handler of its descriptor; SetParamFromString parses both texts first.
#include "objectmodel/MwMemberPath.h"

#include "objectmodel/MwParam.h"

/*
================
Member access of CMwNod
================
*/

namespace
{

enum EMwOp
{
    kOpGet,
    kOpSet,
    kOpAdd,
    kOpSub,
};
constexpr u32 kVirtualBit[] = {kMwAccessVirtualGet, kMwAccessVirtualSet, kMwAccessVirtualAdd, kMwAccessVirtualSub};

// Entries left after the member's own: the element selector, a component, a path into a node.
u32 EntriesLeft(const CMwMemberPath* path)
{
    return path->AtEnd() ? 0 : u32(path->GetCursor()) + 1;
}

// True when the operation goes on into a node the member holds and leaves the member as it is
// (that node's own member is checked there).
bool GoesIntoNode(const CMwMemberInfo* desc, const CMwMemberPath* path)
{
    const CMwTypeInfo& type = MwTypeInfo(desc->m_TypeCode);
    return type.m_ElementType == kMwTypeClass && EntriesLeft(path) >= (type.m_Kind == kMwKindNone ? 1u : 2u);
}

// The access bits that govern a write: an element's for one element of a list.
u32 WriteAccess(const CMwMemberInfo* desc, const CMwMemberPath* path)
{
    return MwTypeInfo(desc->m_TypeCode).m_Kind != kMwKindNone && EntriesLeft(path) ? desc->m_ElementAccess
                                                                                   : desc->m_Access;
}

// The class a node operand must be of: a node stored in a Class member or list element, or
// appended to a Class list. Null when the operand is no node.
const CMwClassInfo* OperandClass(EMwOp op, const CMwMemberInfo* desc, const CMwMemberPath* path)
{
    const CMwTypeInfo& type = MwTypeInfo(desc->m_TypeCode);
    if (type.m_ElementType != kMwTypeClass)
        return nullptr;
    const u32 left = EntriesLeft(path);
    const bool stores = type.m_Kind == kMwKindNone ? op == kOpSet && left == 0
                                                   : (op == kOpSet && left == 1) || (op == kOpAdd && left == 0);
    return stores ? desc->m_ClassInfo : nullptr;
}

u32 Access(CMwNod* nod, EMwOp op, CMwMemberPath* path, const void* in, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* desc;
    if (!path->TakeMember(desc))
        return 2;
    if (!nod->IsKindOf(MwClassOf(desc->m_MemberId)))
        return 1; // before anything reads or writes the node as the member's class
    if (desc->m_Access & kVirtualBit[op])
    {
        path->Untake();
        switch (op)
        {
        case kOpGet: return nod->VirtualParamGet(path, out);
        case kOpSet: return nod->VirtualParamSet(path, in);
        case kOpAdd: return nod->VirtualParamAdd(path, in);
        case kOpSub: return nod->VirtualParamSub(path, in);
        }
    }
    if (op != kOpGet)
    {
        if (!path->IsTrustedWrite() && !GoesIntoNode(desc, path) && !(WriteAccess(desc, path) & kMwAccessWrite))
            return 2;
        const CMwClassInfo* operandClass = OperandClass(op, desc, path);
        if (operandClass && in && !static_cast<const CMwNod*>(in)->IsKindOf(operandClass->m_ClassId))
            return 1;
    }
    if (op == kOpSet && desc->m_TypeCode == kMwTypeAction)
    {
        if (desc->m_Action)
            desc->m_Action(nod);
        return 0;
    }
    if (op == kOpSet && desc->m_TypeCode == kMwTypeProc)
    {
        if (desc->m_Proc)
            desc->m_Proc(nod, path);
        return 0;
    }
    const CMwParam* handler = desc->m_Handler;
    void* value = desc->m_Field ? desc->m_Field(nod) : nullptr;
    if (!handler || (!value && MwTypeInfo(desc->m_TypeCode).m_HasStorage))
        return 2; // unlinked, or computed without the class's virtual access
    switch (op)
    {
    case kOpGet: return handler->GetValue(value, path, out);
    case kOpSet: return handler->SetValue(value, path, in);
    case kOpAdd: return handler->AddValue(value, path, in);
    case kOpSub: return handler->SubValue(value, path, in);
    }
    return 2;
}

// The node that value text names for a Class member: the node the text reaches as a member path
// from root. 7 when it reaches none.
u32 NodFromText(CMwNod* root, const CClassicStringInt& text, CMwNod** out)
{
    CClassicString narrow;
    text.ToAscii(narrow);
    CMwMemberPath path;
    if (path.ParsePathText(0xFFFFFFFF, root, narrow) != 0 || !path.GetCount())
        return 7;
    CMwMemberInfo end;
    if (path.DescribePathEnd(&end, root) != 0 || end.m_TypeCode != kMwTypeClass)
        return 7;
    path.ResetCursor();
    CMwCmdValueHolder held;
    if (root->ParamGet(&path, &held) != 0 || !held.GetNod())
        return 7;
    *out = held.GetNod();
    return 0;
}

} // namespace

u32 CMwNod::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* desc;
    if (!path->TakeMember(desc) || desc->m_MemberId != kMwMemberId_IdName)
        return 1;
    CClassicString& text = MwParamScratchText();
    if (const CMwNodId* id = GetIdPtr())
        id->GetText(text);
    else
        text.Truncate(0);
    out->m_Value = &text;
    return 0;
}

u32 CMwNod::VirtualParamSet(CMwMemberPath*, const void*)
{
    return 0;
}

u32 CMwNod::VirtualParamAdd(CMwMemberPath*, const void*)
{
    return 0;
}

u32 CMwNod::VirtualParamSub(CMwMemberPath*, const void*)
{
    return 0;
}

u32 CMwNod::ParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    return Access(this, kOpGet, path, nullptr, out);
}

u32 CMwNod::ParamSet(CMwMemberPath* path, const void* value)
{
    return Access(this, kOpSet, path, value, nullptr);
}

u32 CMwNod::ParamAdd(CMwMemberPath* path, const void* value)
{
    return Access(this, kOpAdd, path, value, nullptr);
}

u32 CMwNod::ParamSub(CMwMemberPath* path, const void* value)
{
    return Access(this, kOpSub, path, value, nullptr);
}

namespace
{

// The trusted mark rides on the path, so that it follows the walk into nested nodes.
template <u32 (CMwNod::*kOp)(CMwMemberPath*, const void*)>
u32 Trusted(CMwNod* nod, CMwMemberPath* path, const void* value, bool& mark)
{
    const bool before = mark;
    mark = true;
    const u32 result = (nod->*kOp)(path, value);
    mark = before;
    return result;
}

} // namespace

u32 CMwNod::ParamSetTrusted(CMwMemberPath* path, const void* value)
{
    return Trusted<&CMwNod::ParamSet>(this, path, value, path->m_TrustedWrite);
}

u32 CMwNod::ParamAddTrusted(CMwMemberPath* path, const void* value)
{
    return Trusted<&CMwNod::ParamAdd>(this, path, value, path->m_TrustedWrite);
}

u32 CMwNod::ParamSubTrusted(CMwMemberPath* path, const void* value)
{
    return Trusted<&CMwNod::ParamSub>(this, path, value, path->m_TrustedWrite);
}

u32 CMwNod::ResolveParamPath(CMwMemberPath* path)
{
    if (path->AtEnd())
        return 0;
    const CMwMemberInfo* desc = path->GetMember(u32(path->GetCursor())); // not consumed here
    if (!desc || !desc->m_Handler || !IsKindOf(MwClassOf(desc->m_MemberId)))
        return 2;
    CMwNod* sub = nullptr;
    if (const u32 result = desc->m_Handler->GetSubNod(this, path, &sub))
        return result;
    return sub ? sub->ResolveParamPath(path) : 0;
}

u32 CMwNod::SetParamFromString(const CClassicString& pathText, const CClassicStringInt& valueText)
{
    CMwMemberPath path;
    if (const u32 result = path.ParsePathText(0xFFFFFFFF, this, pathText))
        return result;
    if (!path.GetCount())
        return 5;
    path.ResetCursor();
    CMwMemberInfo end;
    if (path.DescribePathEnd(&end, this) != 0 || !(end.m_Access & kMwAccessWrite))
        return 2;
    const bool action = end.m_TypeCode == kMwTypeAction, node = end.m_TypeCode == kMwTypeClass;
    if (!end.m_Handler || (!end.m_Handler->CanFromText() && !action && !node))
        return 7;
    path.ResetCursor();
    if (const u32 result = ResolveParamPath(&path))
        return result;

    // A text never becomes a pointer: a Class member takes the node the text names as a path
    // from this node, or null for an empty text.
    const void* operand = nullptr;
    CMwCmdValueHolder parsed;
    if (node && !valueText.IsEmpty())
    {
        CMwNod* named = nullptr;
        if (const u32 result = NodFromText(this, valueText, &named))
            return result;
        operand = named;
    }
    else if (!action && !node)
    {
        const u32 options[] = {kMwTextOptionsFromString, 0};
        end.m_Handler->FromText(&parsed, valueText, &end, options);
        operand = parsed.m_Value;
    }
    path.ResetCursor();
    return ParamSet(&path, operand);
}
