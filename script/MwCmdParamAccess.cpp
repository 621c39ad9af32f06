/*
 * Finds the object that holds a scripted member, then reads or changes the member on it. Bind
 * links names to variables ahead of time; at run time the owner calls RunIndexExpressions, then
 * Resolve, which walks the member paths and leaves the node it reaches in m_Nod. The Param and
 * write-back methods work from that node and the last path, so they depend on the latest Resolve.
 * Archive handles the same access in a current and an older layout.
 */
#include "script/MwCmdParamAccess.h"

#include "script/MwCmdBlock.h"
#include "script/MwCmdExpNum.h"

/*
================
CMwCmdIdentName
================
*/

void CMwCmdIdentName::Bind(CMwCmdScript* parent)
{
    m_Variable.Set(CMwCmdBlock::LookupScriptVariable(parent, m_Name));
}

void CMwCmdIdentName::Archive(CClassicArchive& archive)
{
    archive.ArchiveStrings(&m_Name);
}

/*
================
CMwCmdParamAccess
================
*/

CMwCmdParamAccess::~CMwCmdParamAccess()
{
    SetBaseExp(nullptr);
    MwReleaseList(m_IndexExps);
    MwReleaseList(m_Paths);
}

void CMwCmdParamAccess::SetBaseExp(CMwCmdExpClass* exp)
{
    // The new reference is taken before the old one is released, so setting the same expression
    // again cannot free it in between.
    if (exp)
        exp->AddRef();
    CMwCmdExpClass* old = m_BaseExp;
    m_BaseExp = exp;
    if (old)
        old->Release();
}

// A null path adds nothing, its index included. With two paths and no index expressions read from
// an archive, two nulls go in first, so the new index lands at position 2 beside its path.
void CMwCmdParamAccess::AddPath(CMwMemberPath* path, CMwCmdExpNum* index)
{
    if (!path)
        return;
    // Index expressions keep the positions of their paths.
    while (m_IndexExps.m_Count < m_Paths.m_Count)
        MwAddChild(m_IndexExps, static_cast<CMwCmdExpNum*>(nullptr));
    MwAddChild(m_Paths, path);
    MwAddChild(m_IndexExps, index);
}

void CMwCmdParamAccess::Bind(CMwCmdScript* parent)
{
    for (u32 k = 0; k < m_IndexExps.m_Count; ++k)
        CMwCmdScript::BindChild(m_IndexExps[k], parent);
    CMwCmdScript::BindChild(m_BaseExp, parent);
    // The name counts only when neither "this" nor a base expression gives the start; otherwise
    // the link is cleared, dropping a variable from an earlier Bind.
    m_Variable.Set(!m_UseThis && !m_BaseExp ? CMwCmdBlock::LookupScriptVariable(parent, m_VariableName) : nullptr);
}

void CMwCmdParamAccess::SetThis(CMwNod* nod)
{
    for (u32 k = 0; k < m_IndexExps.m_Count; ++k)
        CMwCmdScript::SetThisChild(m_IndexExps[k], nod);
    CMwCmdScript::SetThisChild(m_BaseExp, nod);
}

// Kept apart from Resolve, which only reads the values left here: without this call first, the
// walk would use the indices of an earlier run.
void CMwCmdParamAccess::RunIndexExpressions()
{
    for (u32 k = 0; k < m_IndexExps.m_Count; ++k)
        CMwCmdScript::RunChild(m_IndexExps[k]);
}

bool CMwCmdParamAccess::StoreIndex(u32 k, CMwMemberPath* path) const
{
    const CMwCmdExpNum* index = GetIndexExp(k);
    if (!index)
        return true;
    // An empty path has no last step to take the index: the access fails.
    if (path->SetFirst(u32(index->GetInteger())) != 0)
        return false;
    path->SetKind(0, CMwMemberPath::kKindIndex);
    return true;
}

bool CMwCmdParamAccess::Fail()
{
    // Clears the node of an earlier success, so that a later ParamSet returns 2 instead of
    // changing the wrong object.
    m_Nod.Set(nullptr);
    return false;
}

// For Children[i].Numbers[j] with i = 2 and j = 5, the loop runs once: it stores 2 in path 0 and
// reads the child node. The last path then takes 5 and is checked against that child, which
// becomes m_Nod. With a single path the loop is skipped and the start object is kept.
bool CMwCmdParamAccess::Resolve()
{
    CMwNod* object = nullptr;
    if (m_UseThis)
    {
        CMwCmdScript* parent = m_Owner ? m_Owner->GetParentScript() : nullptr;
        object = parent ? parent->GetThis() : nullptr;
    }
    else if (m_BaseExp)
    {
        CMwCmdScript::RunChild(m_BaseExp);
        object = m_BaseExp->m_Value;
    }
    else if (const CBlockVariable* variable = m_Variable.Get())
        object = variable->m_Type == kMwVarClass ? variable->GetNod() : nullptr;

    const u32 count = m_Paths.m_Count;
    if (!count)
        return Fail();
    for (u32 k = 0; k + 1 < count; ++k)
    {
        CMwMemberPath* path = m_Paths[k];
        if (!StoreIndex(k, path))
            return Fail();
        if (!object)
        {
            MwScriptLog("Param Access Failed : Null nod");
            return Fail();
        }
        path->ResetCursor();
        if (object->ResolveParamPath(path) != 0)
            return Fail();
        // Only a node reference leads on: any other value read here is no node.
        CMwMemberInfo end;
        if (path->DescribePathEnd(&end, object) != 0 || end.m_TypeCode != kMwTypeClass)
            return Fail();
        path->ResetCursor();
        CMwCmdValueHolder held;
        if (object->ParamGet(path, &held) != 0)
            return Fail();
        object = held.GetNod();
    }

    CMwMemberPath* last = m_Paths[count - 1];
    // With fewer index expressions than paths, the last path has none of its own: one expression
    // for two paths belongs to path 0.
    if (m_IndexExps.m_Count == count && !StoreIndex(count - 1, last))
        return Fail();
    if (!object)
    {
        MwScriptLog("Param Access Failed : Null nod");
        return Fail();
    }
    last->ResetCursor();
    if (object->ResolveParamPath(last) != 0)
        return Fail();
    m_Nod.Set(object);
    return true;
}

namespace
{

// One member operation on the resolved node, with the last path from its last entry.
template <class TValue, u32 (CMwNod::*kOp)(CMwMemberPath*, TValue)>
u32 OnResolved(CMwNod* nod, CMwMemberPath* last, TValue value)
{
    if (!nod || !last)
        return 2;
    last->ResetCursor();
    return (nod->*kOp)(last, value);
}

} // namespace

u32 CMwCmdParamAccess::ParamGet(CMwCmdValueHolder* out)
{
    return OnResolved<CMwCmdValueHolder*, &CMwNod::ParamGet>(m_Nod.Get(), GetLastPath(), out);
}

u32 CMwCmdParamAccess::ParamSet(const void* value)
{
    return OnResolved<const void*, &CMwNod::ParamSet>(m_Nod.Get(), GetLastPath(), value);
}

u32 CMwCmdParamAccess::ParamAdd(const void* value)
{
    return OnResolved<const void*, &CMwNod::ParamAdd>(m_Nod.Get(), GetLastPath(), value);
}

u32 CMwCmdParamAccess::ParamSub(const void* value)
{
    return OnResolved<const void*, &CMwNod::ParamSub>(m_Nod.Get(), GetLastPath(), value);
}

u32 CMwCmdParamAccess::WriteBack()
{
    if (!m_Owner || !m_Owner->IsKindOf(kMwClassId_CMwCmdExp))
        return 2;
    CMwCmdExp* owner = static_cast<CMwCmdExp*>(m_Owner);
    // A Class expression's value is already the node pointer to store; other expressions pass what
    // GetValuePtr gives.
    if (owner->IsKindOf(kMwClassId_CMwCmdExpClass))
        return WriteBackValue(static_cast<CMwCmdExpClass*>(owner)->m_Value);
    return WriteBackValue(owner->GetValuePtr());
}

u32 CMwCmdParamAccess::WriteBackValue(const void* value)
{
    CMwNod* nod = m_Nod.Get();
    CMwMemberPath* last = GetLastPath();
    if (!nod || !last)
        return 2;
    last->ResetCursor();
    // Checked again because the object may have changed since Resolve; a path that no longer fits
    // returns its code and nothing is stored.
    if (const u32 result = nod->ResolveParamPath(last))
        return result;
    return ParamSet(value);
}

void CMwCmdParamAccess::Archive(CClassicArchive& archive, bool current)
{
    if (current)
    {
        u32 reserved = 0;                 // written 0, ignored when read
        archive.ArchiveU32s(&reserved);
    }
    archive.ArchiveBools(&m_UseThis);
    if (!m_UseThis)
        archive.ArchiveStrings(&m_VariableName);
    if (current)
        MwArchiveChild(archive, m_BaseExp);
    else if (!archive.m_IsWriting)
        SetBaseExp(nullptr);
    MwArchiveChildList(archive, m_IndexExps, "index expressions");

    u32 count = m_Paths.m_Count;
    MwArchiveCount(archive, count, "member paths");
    if (archive.m_IsWriting)
    {
        for (u32 k = 0; k < count; ++k)
            m_Paths[k]->Archive(archive);
        return;
    }
    // The node was reached through the paths about to be replaced, and the new ones must not be
    // applied to it before the next Resolve.
    m_Nod.Set(nullptr);
    MwReleaseList(m_Paths);
    m_Paths.SetCount(count);
    for (u32 k = 0; k < count; ++k)
    {
        CMwMemberPath* path = new CMwMemberPath;
        path->AddRef();
        m_Paths[k] = path;                // owned before reading, which may fail the load
        path->Archive(archive);
    }
}
