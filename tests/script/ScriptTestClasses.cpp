#include "ScriptTestClasses.h"

#include "objectmodel/MwClassInfo.h"

namespace
{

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
CMwMemberInfo* const s_TargetMembers[] = {&s_Value, &s_Fixed, &s_Child, &s_Numbers, &s_Children, &s_Speed, &s_Mode};

} // namespace

MW_DEFINE_CLASS(CTestScriptTarget, kMwFactory, s_TargetMembers);


CTestScriptTarget::~CTestScriptTarget()
{
    if (m_Deleted)
        *m_Deleted = true;
}

void RegisterScriptTestClasses()
{
    static CMwClassInfo* const s_Records[] = {
        &CTestScriptTarget::s_ClassInfo,
    };
    MwRegisterClasses(s_Records);
}
