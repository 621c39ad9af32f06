// Classes of the reflection tests: CTestReflect has a member of each single-value type (and one
// list), CTestReflectChild is what its references hold, CTestArrays has lists of every kind and
// a reference buffer, CTestForeign a class whose member lies far beyond the end of the others. They live
// under engine 0x2C, which this system does not use; RegisterReflectTestClasses lists them
// before the registry is linked.
#pragma once

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"
#include "objectmodel/MwParam.h"
#include "objectmodel/MwRefBuffer.h"
#include "utilities/ClassicArray.h"

#include <vector>

constexpr u32 kReflectClassId_Reflect = 0x2C001000;
constexpr u32 kReflectClassId_Child = 0x2C002000;
constexpr u32 kReflectClassId_Derived = 0x2C003000;
constexpr u32 kReflectClassId_Foreign = 0x2C004000;
constexpr u32 kReflectClassId_Other = 0x2C005000;
constexpr u32 kReflectClassId_Arrays = 0x2C006000;

class CTestReflect;

// A node with an identifier, a value and references onwards.
class CTestReflectChild : public CMwNod
{
    MW_DECLARE_CLASS(CTestReflectChild, CMwNod, kReflectClassId_Child)
    CMwNodId* GetIdPtr() override { return &m_Id; }

    CMwNodId m_Id;
    float m_Value = 0.0f;                 // Value, read-write
    Vec3 m_Pos;                           // Pos, read-write
    CTestReflectChild* m_Next = nullptr;  // Next, read-write, not counted
    float m_Weight = 0.0f;                // Weight, read only
    CTestReflect* m_Parent = nullptr;     // Parent, read-write: a CTestReflect or a subclass
};

// The member of each single-value type; Class members point at children owned by the test.
class CTestReflect : public CMwNod
{
    MW_DECLARE_CLASS(CTestReflect, CMwNod, kReflectClassId_Reflect)
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override; // Computed: Speed x 2

    void Run() { ++m_RunCount; }
    void Call(CMwMemberPath* path);       // records its arguments

    u32 m_Flag = 0;                       // Bool
    CTestReflectChild* m_Child = nullptr; // Class
    ColorRgb m_Tint;
    u32 m_Kind = 0;                       // Enum: "|Kind|Small", "|Kind|Large"
    s32 m_Count = 0;                      // Integer
    s32 m_Level = 0;                      // IntegerRange -5 .. 5
    Iso4 m_Frame;
    Iso3 m_Place;
    u32 m_Size = 0;                       // Natural
    u32 m_Ratio = 0;                      // NaturalRange 0 .. 100
    float m_Speed = 0.0f;                 // Real
    float m_Gain = 0.0f;                  // RealRange 0 .. 1
    CClassicString m_Title;               // String
    CClassicStringInt m_Caption;          // StringInt
    Vec2 m_Uv;
    Vec3 m_Pos;
    Vec4 m_Plane;
    Quat m_Turn;
    float m_Locked = 0.0f;                // Locked: read only
    CFastBuffer<CTestReflectChild*> m_Items; // Items: list of children (kind B)
    CTestReflectChild* m_Owned = nullptr; // Owned: read-only reference, its members writable
    CTestReflectChild* m_Held = nullptr;  // Held: counted reference

    u32 m_RunCount = 0;
    std::vector<uintptr_t> m_CallArguments; // Call: the Bool, Class and Real arguments found
};

class CTestReflectDerived : public CTestReflect
{
    MW_DECLARE_CLASS(CTestReflectDerived, CTestReflect, kReflectClassId_Derived)
    s32 m_Extra = 0;                      // Extra, read-write
};

// Its one member lies far past the end of every other test class.
class CTestForeign : public CMwNod
{
    MW_DECLARE_CLASS(CTestForeign, CMwNod, kReflectClassId_Foreign)
    char m_Padding[4096] = {};
    float m_Far = 0.0f;                   // Far, read-write
};

class CTestReflectOther : public CMwNod
{
    MW_DECLARE_CLASS(CTestReflectOther, CMwNod, kReflectClassId_Other)
};

// Lists of several element types and kinds, all read-write; the Class lists hold children owned
// by the test, which the lists do not reference.
class CTestArrays : public CMwNod
{
    MW_DECLARE_CLASS(CTestArrays, CMwNod, kReflectClassId_Arrays)

    CFastBuffer<u32> m_Bools;                          // Bools, kind B
    CFastArray<CTestReflectChild*> m_Items;            // Items, kind A
    CFastSegmentedBuffer<CTestReflectChild*> m_Slots;  // Slots, kind C
    CFastArray<ColorRgb> m_Tints;                      // Tints, kind A
    CFastArray<float> m_Reals;                         // Reals, kind A
    CFastSegmentedBuffer<float> m_Weights;             // Weights, kind C
    CFastBuffer<CClassicString> m_Titles;              // Titles, kind B
    CFastBuffer<Vec2> m_Uvs;                           // Uvs, kind B
    CFastBuffer<Vec3> m_Points;                        // Points, kind B
    CFastBuffer<Vec4> m_Planes;                        // Planes, kind B: no text path reaches into it
    CMwRefBuffer m_Refs;                               // Refs, type 62, holding references
};

// Member ids of CTestReflect, by index.
enum : u32
{
    kReflectRun, kReflectFlag, kReflectChild, kReflectTint, kReflectKind, kReflectCount, kReflectLevel,
    kReflectFrame, kReflectPlace, kReflectSize, kReflectRatio, kReflectSpeed, kReflectGain, kReflectTitle,
    kReflectCaption, kReflectUv, kReflectPos, kReflectPlane, kReflectTurn, kReflectCall, kReflectLocked,
    kReflectComputed, kReflectItems, kReflectOwned, kReflectHeld, kReflectMemberCount
};
constexpr u32 ReflectMemberId(u32 index) { return kReflectClassId_Reflect | index; }
constexpr u32 kReflectChildValueId = kReflectClassId_Child | 0;
constexpr u32 kReflectChildPosId = kReflectClassId_Child | 1;
constexpr u32 kReflectChildNextId = kReflectClassId_Child | 2;
constexpr u32 kReflectChildWeightId = kReflectClassId_Child | 3;
constexpr u32 kReflectChildParentId = kReflectClassId_Child | 4;
constexpr u32 kReflectForeignFarId = kReflectClassId_Foreign | 0;

// Member ids of CTestArrays, by index.
enum : u32
{
    kArraysBools, kArraysItems, kArraysSlots, kArraysTints, kArraysReals, kArraysWeights, kArraysTitles, kArraysUvs,
    kArraysPoints, kArraysPlanes, kArraysRefs, kArraysMemberCount
};
const CMwMemberInfo* ArraysMember(u32 index);      // CTestArrays' descriptor

const CMwMemberInfo* ReflectMember(u32 index);     // CTestReflect's descriptor
void RegisterReflectTestClasses();
u32 ReflectTestClassCount();

// A path of one member descriptor, cursor ready.
struct CTestPath
{
    CMwMemberPath m_Path;
    explicit CTestPath(const CMwMemberInfo* member, u32 capacity = 4) : m_Path(capacity)
    {
        m_Path.PushFrontMember(member);
        m_Path.ResetCursor();
    }
    CTestPath& Then(uintptr_t value, u32 kind) // appends a later step
    {
        m_Path.PushFront(value, kind);
        m_Path.ResetCursor();
        return *this;
    }
    CMwMemberPath* operator->() { return &m_Path; }
    operator CMwMemberPath*() { m_Path.ResetCursor(); return &m_Path; }
};
