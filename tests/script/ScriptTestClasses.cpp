/*
 * Supplies the small node, instruction, block and expression classes that the script tests drive,
 * and hands their class records to the registry. Probes report through one process-wide list: Run
 * appends to it and ProbeTags empties it, so runs left behind by one test are seen by the next
 * reader. Binding and archiving follow one pattern, in which a class handles its own part and
 * calls the base for the rest. A probe or setter is bound before it runs, so that its variable or
 * member access belongs to the script.
 */
#include "ScriptTestClasses.h"

#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwMemberPath.h"

namespace
{

// The null is a third entry with no name, not an end mark: the enumeration has the values 0, 1 and
// 2, and a view on it lists three names.
const char* const s_ModeNames[] = {"|Mode|Off", "|Mode|On", nullptr};

CMwMemberInfo s_Value = MwInteger(MW_FIELD(CTestScriptTarget, m_Value), kTestMemberId_Value, "Value", "Value",
                                  kMwAccessReadWrite);
CMwMemberInfo s_Fixed = MwInteger(MW_FIELD(CTestScriptTarget, m_Fixed), kTestClassId_ScriptTarget | 1, "Fixed", "Fixed",
                                  kMwAccessRead);
CMwMemberInfo s_Child = MwClass(MW_FIELD(CTestScriptTarget, m_Child), kTestClassId_ScriptTarget | 2, "Child", "Child",
                                kMwAccessReadWrite);
CMwMemberInfo s_Numbers = MwArray<kMwTypeInteger>(MW_FIELD(CTestScriptTarget, m_Numbers), kTestClassId_ScriptTarget | 3,
                                                  "Numbers", "Numbers", kMwAccessReadWrite, "Number", kMwAccessReadWrite);
CMwMemberInfo s_Children = MwArray<kMwTypeClass>(MW_FIELD(CTestScriptTarget, m_Children), kTestClassId_ScriptTarget | 4,
                                                 "Children", "Children", kMwAccessRead, "Child", kMwAccessRead);
CMwMemberInfo s_Speed = MwReal(MW_FIELD(CTestScriptTarget, m_Speed), kTestClassId_ScriptTarget | 5, "Speed", "Speed",
                               kMwAccessReadWrite);
CMwMemberInfo s_Mode = MwEnum(MW_FIELD(CTestScriptTarget, m_Mode), kTestMemberId_Mode, "Mode", "Mode", kMwAccessReadWrite,
                              "Mode", s_ModeNames);
// The order here is the argument order Combine looks up: In at 0, InOut at 1.
const CMwProcParam s_CombineParams[] = {{kMwTypeInteger, "In", 1}, {kMwTypeInteger, "InOut", 3}};
CMwMemberInfo s_Combine = MwProc<&CTestScriptTarget::Combine>(kTestMemberId_Combine, "Combine", "Combine",
                                                             kMwAccessReadWrite, s_CombineParams);
CMwMemberInfo s_Bump = MwAction<&CTestScriptTarget::Bump>(kTestMemberId_Bump, "Bump", "Bump", kMwAccessReadWrite);
// Listed in id order, from the class id | 0 (Value) to | 8 (Bump). The enum view test relies on
// 0x30101009 having no member, so a tenth member with that id would break it.
CMwMemberInfo* const s_TargetMembers[] = {&s_Value, &s_Fixed, &s_Child, &s_Numbers, &s_Children, &s_Speed, &s_Mode,
                                          &s_Combine, &s_Bump};

} // namespace

MW_DEFINE_CLASS(CTestScriptTarget, kMwFactory, s_TargetMembers);
MW_DEFINE_CLASS(CTestScriptProbe, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestScriptRoot, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestScriptNodExp, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestScriptSetter, kMwFactory, nullptr);

// These ids must agree with the ones each ArchiveChunk accepts, since an id not matched there goes
// to the base class.
MW_DEFINE_CHUNKS(CTestScriptProbe, {kTestClassId_ScriptProbe, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CTestScriptSetter, {kTestClassId_ScriptSetter, kMwChunkReadOnly},
                 {kTestClassId_ScriptSetter | 1, kMwChunkReadWrite})

void CTestScriptTarget::Combine(CMwMemberPath* path)
{
    s32 cache = -1;
    s32* in = reinterpret_cast<s32*>(path->FindEntryOfKind(0, 0x10000007, &cache));
    s32* inOut = reinterpret_cast<s32*>(path->FindEntryOfKind(1, 0x10000007, &cache));
    // Both arguments are checked before any write, so a call that lacks one changes nothing.
    if (!in || !inOut)
        return;
    // The statements depend on their order, as each reads what a later one overwrites. In 3 and
    // InOut 4 give m_Value 7, then InOut 6.
    m_Value = *in + *inOut;
    *inOut = *in * 2;
    *in = 99;                             // not written back: the argument is passed in only
}

void CTestScriptTarget::Bump()
{
    ++m_Value;
}

CTestScriptTarget::~CTestScriptTarget()
{
    // The flag belongs to whoever set the pointer and must outlive the node.
    if (m_Deleted)
        *m_Deleted = true;
}

std::vector<CProbeRun>& ProbeRuns()
{
    static std::vector<CProbeRun> s_Runs;
    return s_Runs;
}

std::vector<u32> ProbeTags()
{
    std::vector<u32> tags;
    for (const CProbeRun& run : ProbeRuns())
        tags.push_back(run.m_Tag);
    // The list is emptied once the tags are copied, so a second call in a row returns none.
    ProbeRuns().clear();
    return tags;
}

/*
================
CTestScriptProbe
================
*/

void CTestScriptProbe::Run()
{
    CBlockVariable* variable = m_Variable.GetVariable();
    // Recorded before the write below, so m_Seen is the old value. A probe with tag 5 on a
    // variable holding 0 records {5, 0}, and {5, 5} if it runs again with nothing else writing. A
    // variable that holds -1 looks the same as no variable.
    ProbeRuns().push_back({m_Tag, variable ? variable->m_Integer : -1});
    if (variable)
    {
        variable->m_Integer = s32(m_Tag);
        variable->m_Assigned = 1;
    }
    CMwCmdBlock* block = GetParentBlock();
    // Counted ahead of the parent check, so runs without a block count too. The old count is
    // tested, which makes kSleepOnce sleep at count 0 and go on from 1.
    const bool first = m_Runs++ == 0;
    if (!block)
        return;
    if (m_Action == kSleep || (m_Action == kSleepOnce && first))
        block->Sleep(0);
    else if (m_Action == kReturn)
        block->Return(nullptr);
}

void CTestScriptProbe::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    m_Variable.Bind(parent);
}

void CTestScriptProbe::ResumeFrame(u32)
{
    if (CMwCmdBlock* block = GetParentBlock())
        block->SetPosition(block->GetPosition() + 1);
}

void CTestScriptProbe::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kTestClassId_ScriptProbe)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    // The call order is the chunk's layout, so it cannot change without changing the stored form.
    archive.ArchiveU32s(&m_Tag);
    archive.ArchiveU32s(&m_Action);
    m_Variable.Archive(archive);
}

/*
================
CTestScriptRoot, CTestScriptNodExp
================
*/

void CTestScriptRoot::SetThis(CMwNod* nod)
{
    // Stored before the base call, so GetThis already answers the new node while the base runs.
    m_This = nod;
    CMwCmdBlock::SetThis(nod);
}

void CTestScriptRoot::PushFrame()
{
    ++m_Pushes;
    CMwCmdBlock::PushFrame();
}

bool CTestScriptRoot::RestoreFrame(u32 n, bool discard)
{
    ++m_Restores;
    return CMwCmdBlock::RestoreFrame(n, discard);
}

void CTestScriptNodExp::Run()
{
    ++m_Runs;
    m_Value = m_Nod;
}

/*
================
CTestScriptSetter
================
*/

void CTestScriptSetter::Run()
{
    // Index expressions run on each Run, ahead of Resolve, so an access with computed indices
    // follows their current values.
    m_Access.RunIndexExpressions();
    if (m_Access.Resolve())
        m_Result = m_Access.ParamSet(&m_Value);
}

void CTestScriptSetter::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    m_Access.Bind(parent);
}

void CTestScriptSetter::SetThis(CMwNod* nod)
{
    m_Access.SetThis(nod);
}

void CTestScriptSetter::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kTestClassId_ScriptSetter && chunkId != (kTestClassId_ScriptSetter | 1))
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    // The chunk id picks the access form: 0x30105000 passes false, 0x30105001 passes true.
    m_Access.Archive(archive, chunkId == (kTestClassId_ScriptSetter | 1));
    archive.ArchiveS32s(&m_Value);
}

void RegisterScriptTestClasses()
{
    // Holds one record for each MW_DEFINE_CLASS above; a new test class needs an entry in both
    // places.
    static CMwClassInfo* const s_Records[] = {
        &CTestScriptTarget::s_ClassInfo, &CTestScriptProbe::s_ClassInfo,  &CTestScriptRoot::s_ClassInfo,
        &CTestScriptNodExp::s_ClassInfo, &CTestScriptSetter::s_ClassInfo,
    };
    MwRegisterClasses(s_Records);
}
