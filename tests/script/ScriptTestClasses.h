// Classes of the script tests, registered by RegisterScriptTestClasses before the registry is
// linked, under engine 0x30 (no engine of this system): a target node with reflected members.
#pragma once

#include "objectmodel/MwNodId.h"
#include "script/MwCmdExpNum.h"

constexpr u32 kTestClassId_ScriptTarget = 0x30101000;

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
};

constexpr u32 kTestMemberId_Value = kTestClassId_ScriptTarget;
constexpr u32 kTestMemberId_Mode = kTestClassId_ScriptTarget | 6;

void RegisterScriptTestClasses();
