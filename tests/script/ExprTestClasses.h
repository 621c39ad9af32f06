// The target of the expression tests: a node with a reflected member of every type that Param
// expressions read (engine 0x30, like the other script test classes), registered by
// RegisterExprTestClasses before the registry is linked.
#pragma once

#include "objectmodel/MwNod.h"
#include "utilities/ClassicString.h"

constexpr u32 kTestClassId_ExprTarget = 0x30110000;
constexpr u32 kTestMemberId_ExprMode = kTestClassId_ExprTarget | 9;

// Members: Flag (Bool), Name (String), Title (StringInt), Pos2 (Vec2), Pos (Vec3), Loc (Iso4),
// Count (Natural), Value (Integer), Speed (Real), Mode (Enum "|Mode|Off", "|Mode|On", null),
// Child (Class), ListA, ListB, ListC (Integer lists of kinds A, B, C), Titles (kind-B StringInt
// list), Colors (kind-A Color list), Fixed (Integer, read only).
class CTestExprTarget : public CMwNod
{
    MW_DECLARE_CLASS(CTestExprTarget, CMwNod, kTestClassId_ExprTarget)

    u32 m_Flag = 0;
    CClassicString m_Name;
    CClassicStringInt m_Title;
    Vec2 m_Pos2;
    Vec3 m_Pos;
    Iso4 m_Loc;
    u32 m_Count = 0;
    s32 m_Value = 0;
    float m_Speed = 0.0f;
    u32 m_Mode = 0;
    CTestExprTarget* m_Child = nullptr;
    CFastArray<s32> m_ListA;
    CFastBuffer<s32> m_ListB;
    CFastSegmentedBuffer<s32> m_ListC;
    CFastBuffer<CClassicStringInt> m_Titles;
    CFastArray<ColorRgb> m_Colors;
    s32 m_Fixed = 0;
};

void RegisterExprTestClasses();
