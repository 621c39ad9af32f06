// Classes of the script tests, registered by RegisterScriptTestClasses before the registry is
// linked, under engine 0x30 (no engine of this system): a target node with reflected members,
// a probe instruction that records its runs and can suspend or stop its block, a root block that
// answers "this" (as the main block will), a Class expression that yields a fixed node, and an
// owner of a parameter access that sets an Integer member.
#pragma once

#include "objectmodel/MwNodId.h"
#include "script/MwCmdBlock.h"
#include "script/MwCmdExpNum.h"
#include "script/MwCmdParamAccess.h"

#include <vector>

constexpr u32 kTestClassId_ScriptTarget = 0x30101000;
constexpr u32 kTestClassId_ScriptProbe = 0x30102000;
constexpr u32 kTestClassId_ScriptRoot = 0x30103000;
constexpr u32 kTestClassId_ScriptNodExp = 0x30104000;
constexpr u32 kTestClassId_ScriptSetter = 0x30105000;

// Members: Value (Integer), Fixed (Integer, read only), Child (Class, not referenced), Numbers
// (kind-B Integer list), Children (kind-A Class list, read only, not referenced), Speed (Real),
// Mode (Enum "|Mode|Off", "|Mode|On", null).
class CTestScriptTarget : public CMwNod
{
    MW_DECLARE_CLASS(CTestScriptTarget, CMwNod, kTestClassId_ScriptTarget)
    ~CTestScriptTarget() override;

    CMwNodId m_Id;
    s32 m_Value = 0;
    s32 m_Fixed = 0;
    CTestScriptTarget* m_Child = nullptr;
    CFastBuffer<s32> m_Numbers;
    CFastArray<CTestScriptTarget*> m_Children;
    float m_Speed = 0.0f;
    u32 m_Mode = 0;
    bool* m_Deleted = nullptr;            // set to true by the destructor

    CMwNodId* GetIdPtr() override { return &m_Id; }
    // Proc Combine (In, InOut: integers): Value := In + InOut, InOut := 2 In. Action Bump: Value + 1.
    void Combine(CMwMemberPath* path);
    void Bump();
};

constexpr u32 kTestMemberId_Combine = kTestClassId_ScriptTarget | 7;
constexpr u32 kTestMemberId_Bump = kTestClassId_ScriptTarget | 8;
constexpr u32 kTestMemberId_Value = kTestClassId_ScriptTarget;
constexpr u32 kTestMemberId_Mode = kTestClassId_ScriptTarget | 6;

// What probes ran: one entry per run.
struct CProbeRun
{
    u32 m_Tag;
    s32 m_Seen;                           // the bound variable's integer before the run; -1 without
};
std::vector<CProbeRun>& ProbeRuns();
std::vector<u32> ProbeTags();            // the tags of ProbeRuns, which are cleared

// An instruction: records its run, writes its tag into the Integer variable it names (bound at
// Bind), then does its action to its parent block. Resuming a suspension moves past it, as a
// Sleep does. Chunk 0x30102000: tag, action, variable name.
class CTestScriptProbe : public CMwCmdInst
{
    MW_DECLARE_CLASS(CTestScriptProbe, CMwCmdInst, kTestClassId_ScriptProbe)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    enum : u32
    {
        kNothing,
        kSleep,                           // Sleep (0) on the parent block
        kSleepOnce,                       // the same on the first run only
        kReturn,                          // Return (null) on the parent block
    };

    CTestScriptProbe() : m_Variable(this) {}

    u32 m_Tag = 0;
    u32 m_Action = kNothing;
    u32 m_Runs = 0;
    u32 m_Breaks = 0;                     // Break calls (as a loop whose body stops or suspends)
    CMwCmdIdentName m_Variable;

    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void ResumeFrame(u32 n) override;
    void Break(CMwCmdScript*) override { ++m_Breaks; }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// A root block that answers "this" (kept by SetThis) and counts its frame operations.
class CTestScriptRoot : public CMwCmdBlock
{
    MW_DECLARE_CLASS(CTestScriptRoot, CMwCmdBlock, kTestClassId_ScriptRoot)

    CMwNod* m_This = nullptr;
    u32 m_Pushes = 0;
    u32 m_Restores = 0;

    CTestScriptRoot() { m_PlainFrames = false; } // RestoreFrame counts
    void SetThis(CMwNod* nod) override;
    CMwNod* GetThis() override { return m_This; }
    void PushFrame() override;
    bool RestoreFrame(u32 n, bool discard) override;
};

// Yields m_Nod (not referenced, not archived) when run.
class CTestScriptNodExp : public CMwCmdExpClass
{
    MW_DECLARE_CLASS(CTestScriptNodExp, CMwCmdExpClass, kTestClassId_ScriptNodExp)

    CMwNod* m_Nod = nullptr;
    u32 m_Runs = 0;

    void Run() override;
};

// Sets the Integer member at the end of its access to m_Value when run. Chunks 0x30105000 (read
// only: the older access form) and 0x30105001 (the current form), each followed by the value.
class CTestScriptSetter : public CMwCmdInst
{
    MW_DECLARE_CLASS(CTestScriptSetter, CMwCmdInst, kTestClassId_ScriptSetter)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CTestScriptSetter() : m_Access(this) {}

    CMwCmdParamAccess m_Access;
    s32 m_Value = 0;
    u32 m_Result = 0xFFFFFFFF;            // of the last ParamSet; unchanged when not resolved

    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

void RegisterScriptTestClasses();
