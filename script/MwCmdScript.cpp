/*
 * Shared behaviour of the script tree: how a step reaches a child node, what a node does when its
 * class overrides nothing, and the expression that yields a node pointer. Bind and SetThis go down
 * the tree through Walk, which marks a child while its step runs and counts nesting per kind of
 * walk. Bind also sets the parent links that GetRootScript follows.
 */
#include "script/MwCmdScript.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNodId.h"
#include "utilities/ClassicLog.h"

namespace
{

CMwMemberInfo s_Run = MwAction<&CMwCmdScript::RunMember>(kMwMemberId_CMwCmdScript_Run, "Run", "Run", kMwAccessWrite);
CMwMemberInfo* const s_ScriptMembers[] = {&s_Run};

// Nested calls of each walk under way, across all trees.
u32 s_BindDepth = 0;
u32 s_ThisDepth = 0;

// False, logged, when one more level would pass the cap.
bool Deepen(u32& depth)
{
    // A depth of 8191 passes and becomes 8192; the next call is refused and leaves depth as it
    // was, so only a true result owes a decrement.
    if (depth >= CMwCmdScript::kMaxNesting)
    {
        MwScriptLog("Script Warning : Script nesting too deep.");
        return false;
    }
    ++depth;
    return true;
}

} // namespace

MW_DEFINE_CLASS(CMwCmdScript, kMwNoFactory, s_ScriptMembers);
MW_DEFINE_CLASS(CMwCmdInst, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExp, kMwNoFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpClass, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdExpClass, {kMwChunkId_CMwCmdExpClass, kMwChunkReadWrite})

void MwScriptLog(const CClassicStringView& text)
{
    ClassicLogLine.Truncate(0);
    ClassicLogLine << text << "\r\n";
    CClassicLog::Get().Flush();
}

bool MwTakeMember(CMwMemberPath* path, u32 memberId)
{
    if (path->AtEnd())
        return false;
    const CMwMemberInfo* member = path->GetMember(u32(path->GetCursor()));
    if (!member || member->m_MemberId != memberId)
        return false;
    // The cursor counts down as entries are consumed: a match at 2 leaves it at 1 for whoever
    // handles the rest of the path.
    path->SetCursor(path->GetCursor() - 1);
    return true;
}

/*
================
CMwCmdScript
================
*/

void CMwCmdScript::Bind(CMwCmdScript* parent)
{
    m_ParentScript = parent;
    m_ParentBlock = parent ? parent->AsBlock() : nullptr;
}

void CMwCmdScript::SetThis(CMwNod*)
{
}

CMwNod* CMwCmdScript::GetThis()
{
    return nullptr;
}

CMwCmdBlock* CMwCmdScript::AsBlock()
{
    return nullptr;
}

CMwCmdScript* CMwCmdScript::GetRootScript()
{
    CMwCmdScript* node = this;
    // Without the step cap a loop of parent links would never end; with it, the node reached after
    // 65536 steps is returned.
    for (u32 steps = 0; node->m_ParentScript && steps < kMaxParentSteps; ++steps)
        node = node->m_ParentScript;
    return node;
}

template <class T>
void CMwCmdScript::Walk(CMwCmdScript* child, u32 walk, u32& depth, void (CMwCmdScript::*step)(T), T argument)
{
    // Deepen comes last because it raises depth: a child skipped by the earlier tests must not
    // leave a level behind. Each kind of walk has its own bit, so a SetThis made during a Bind is
    // not taken for a cycle.
    if (!child || (child->m_Walks & walk) || !Deepen(depth))
        return;
    child->m_Walks |= walk;
    (child->*step)(argument);
    child->m_Walks &= ~walk;
    --depth;
}

void CMwCmdScript::BindChild(CMwCmdScript* child, CMwCmdScript* parent)
{
    Walk(child, kBinding, s_BindDepth, &CMwCmdScript::Bind, parent);
}

void CMwCmdScript::SetThisChild(CMwCmdScript* child, CMwNod* nod)
{
    Walk(child, kGivingThis, s_ThisDepth, &CMwCmdScript::SetThis, nod);
}

void CMwCmdScript::RunTooDeep()
{
    // A local already at the cap takes Deepen's refusing branch, which logs; s_RunDepth is not
    // touched.
    u32 full = kMaxNesting;
    Deepen(full);
}

void CMwCmdScript::RunMember()
{
    RunChild(this);
}

/*
================
CMwCmdInst
================
*/

void CMwCmdInst::ResumeFrame(u32)
{
}

void CMwCmdInst::Break(CMwCmdScript*)
{
}

void CMwCmdInst::Continue(CMwCmdScript*)
{
}

/*
================
CMwCmdExp
================
*/

u32 CMwCmdExp::WriteBack()
{
    return 0;
}

void* CMwCmdExp::GetResultPtr()
{
    return GetValuePtr();
}

u32 CMwCmdExp::IsTemporary()
{
    return 1;
}

/*
================
CMwCmdExpClass
================
*/

void CMwCmdExpClass::Run()
{
    m_Value = nullptr;
}

bool CMwCmdExpClass::IsEqual(CMwCmdExp* other)
{
    return other && other->IsKindOf(kMwClassId_CMwCmdExpClass) && static_cast<CMwCmdExpClass*>(other)->m_Value == m_Value;
}

void* CMwCmdExpClass::GetValuePtr()
{
    return &m_Value;
}

void CMwCmdExpClass::SetValue(const void* value)
{
    // The argument is the address of a node pointer, as GetValuePtr returns it, not the node; a
    // null address clears the value.
    m_Value = value ? *static_cast<CMwNod* const*>(value) : nullptr;
}

void CMwCmdExpClass::GetValue(CMwCmdValueHolder* holder)
{
    holder->SetInline(m_Value);
}

void CMwCmdExpClass::ToString(CClassicString& out)
{
    if (!m_Value)
        out = "Null";
    else if (const CMwNodId* id = m_Value->GetIdPtr())
        id->GetText(out);
    else
        out = "Nod";
}

void CMwCmdExpClass::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpClass)
        archive.ArchiveU32s(&m_ClassId);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}
