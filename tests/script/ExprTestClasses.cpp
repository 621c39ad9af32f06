/*
 * Describes the fields of CTestExprTarget to the reflection layer, so that a path such as "Pos.z"
 * or "ListB[1]" can lead to storage inside a live node. Each record ties a field to a member id, a
 * name and an access right, and the class definition takes the table of these records. The
 * registration function then hands the class to the registry; until it has run, the class and its
 * members cannot be found by id.
 */
#include "ExprTestClasses.h"

#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwParamTypes.h"

namespace
{

// The null is an entry and not an end mark: index 2 has no name and index 3 lies beyond the table.
// The printing test expects an empty text for both.
const char* const s_ModeNames[] = {"|Mode|Off", "|Mode|On", nullptr};

// Puts the index into the low bits of the class id: Id(9) is 0x30110009, the value of
// kTestMemberId_ExprMode, so Mode has to keep index 9.
constexpr u32 Id(u32 index)
{
    return kTestClassId_ExprTarget | index;
}

CMwMemberInfo s_Flag = MwBool(MW_FIELD(CTestExprTarget, m_Flag), Id(0), "Flag", "Flag", kMwAccessReadWrite);
CMwMemberInfo s_Name = MwString(MW_FIELD(CTestExprTarget, m_Name), Id(1), "Name", "Name", kMwAccessReadWrite);
CMwMemberInfo s_Title = MwStringInt(MW_FIELD(CTestExprTarget, m_Title), Id(2), "Title", "Title", kMwAccessReadWrite);
CMwMemberInfo s_Pos2 = MwVec2(MW_FIELD(CTestExprTarget, m_Pos2), Id(3), "Pos2", "Pos2", kMwAccessReadWrite);
CMwMemberInfo s_Pos = MwVec3(MW_FIELD(CTestExprTarget, m_Pos), Id(4), "Pos", "Pos", kMwAccessReadWrite);
CMwMemberInfo s_Loc = MwIso4(MW_FIELD(CTestExprTarget, m_Loc), Id(5), "Loc", "Loc", kMwAccessReadWrite);
CMwMemberInfo s_Count = MwNatural(MW_FIELD(CTestExprTarget, m_Count), Id(6), "Count", "Count", kMwAccessReadWrite);
CMwMemberInfo s_Value = MwInteger(MW_FIELD(CTestExprTarget, m_Value), Id(7), "Value", "Value", kMwAccessReadWrite);
CMwMemberInfo s_Speed = MwReal(MW_FIELD(CTestExprTarget, m_Speed), Id(8), "Speed", "Speed", kMwAccessReadWrite);
CMwMemberInfo s_Mode = MwEnum(MW_FIELD(CTestExprTarget, m_Mode), Id(9), "Mode", "Mode", kMwAccessReadWrite, "Mode",
                              s_ModeNames);
CMwMemberInfo s_Child = MwClass(MW_FIELD(CTestExprTarget, m_Child), Id(10), "Child", "Child", kMwAccessReadWrite);
CMwMemberInfo s_ListA = MwArray<kMwTypeInteger>(MW_FIELD(CTestExprTarget, m_ListA), Id(11), "ListA", "ListA",
                                                kMwAccessReadWrite, "A", kMwAccessReadWrite);
CMwMemberInfo s_ListB = MwArray<kMwTypeInteger>(MW_FIELD(CTestExprTarget, m_ListB), Id(12), "ListB", "ListB",
                                                kMwAccessReadWrite, "B", kMwAccessReadWrite);
CMwMemberInfo s_ListC = MwArray<kMwTypeInteger>(MW_FIELD(CTestExprTarget, m_ListC), Id(13), "ListC", "ListC",
                                                kMwAccessReadWrite, "C", kMwAccessReadWrite);
CMwMemberInfo s_Titles = MwArray<kMwTypeStringInt>(MW_FIELD(CTestExprTarget, m_Titles), Id(14), "Titles", "Titles",
                                                   kMwAccessReadWrite, "Title", kMwAccessReadWrite);
CMwMemberInfo s_Colors = MwArray<kMwTypeColor>(MW_FIELD(CTestExprTarget, m_Colors), Id(15), "Colors", "Colors",
                                               kMwAccessReadWrite, "Color", kMwAccessReadWrite);
CMwMemberInfo s_Fixed = MwInteger(MW_FIELD(CTestExprTarget, m_Fixed), Id(16), "Fixed", "Fixed", kMwAccessRead);
// In the order of the indices: the record at position n carries Id(n).
CMwMemberInfo* const s_Members[] = {&s_Flag,  &s_Name,  &s_Title, &s_Pos2,  &s_Pos,    &s_Loc,
                                    &s_Count, &s_Value, &s_Speed, &s_Mode,  &s_Child,  &s_ListA,
                                    &s_ListB, &s_ListC, &s_Titles, &s_Colors, &s_Fixed};

} // namespace

MW_DEFINE_CLASS(CTestExprTarget, kMwFactory, s_Members);

void RegisterExprTestClasses()
{
    // Static, so the array is still there after the function returns.
    static CMwClassInfo* const s_Records[] = {&CTestExprTarget::s_ClassInfo};
    MwRegisterClasses(s_Records);
}
