/*
 * Describes a set of test classes to the reflection system: static records tie fields and methods
 * to ids, names and access, pointer tables group the records by class, and MW_DEFINE_CLASS joins
 * the tables to the classes. RegisterReflectTestClasses() hands the class records over, and tests
 * fetch member records by index through ReflectMember() and ArraysMember() to build paths. Reads
 * on a CTestReflect pass through its VirtualParamGet(), which answers for the one member that has
 * no field and leaves the others to CMwNod.
 */
#include "ReflectTestClasses.h"

namespace
{

constexpr u32 kRW = kMwAccessReadWrite;
// Pastes the short name onto kReflect, so REFLECT_ID(Flag) becomes ReflectMemberId(kReflectFlag).
// A new member needs its index constant before its record compiles.
#define REFLECT_ID(m_index) ReflectMemberId(kReflect##m_index)

const char* const s_KindNames[] = {"|Kind|Small", "|Kind|Large"};
// A parameter's type is either a built-in type code or, for a node, the id of its class. The three
// stand in the order in which Call() asks for them.
const CMwProcParam s_CallParams[] = {
    {kMwTypeBool, "On", 1},
    {kReflectClassId_Child, "Target", 1},
    {kMwTypeReal, "Amount", 1},
};

// Methods are bound as template arguments, so Run and Call name no field, unlike the records built
// from MW_FIELD.
CMwMemberInfo s_Run = MwAction<&CTestReflect::Run>(REFLECT_ID(Run), "Run", "Run", kRW);
CMwMemberInfo s_Flag = MwBool(MW_FIELD(CTestReflect, m_Flag), REFLECT_ID(Flag), "Flag", "Flag", kRW);
CMwMemberInfo s_Child = MwClass(MW_FIELD(CTestReflect, m_Child), REFLECT_ID(Child), "Child", "Child", kRW);
CMwMemberInfo s_Tint = MwColor(MW_FIELD(CTestReflect, m_Tint), REFLECT_ID(Tint), "Tint", "Tint", kRW);
CMwMemberInfo s_Kind = MwEnum(MW_FIELD(CTestReflect, m_Kind), REFLECT_ID(Kind), "Kind", "Kind", kRW, "Kind", s_KindNames);
CMwMemberInfo s_Count = MwInteger(MW_FIELD(CTestReflect, m_Count), REFLECT_ID(Count), "Count", "Count", kRW);
CMwMemberInfo s_Level = MwIntegerRange(MW_FIELD(CTestReflect, m_Level), REFLECT_ID(Level), "Level", "Level", kRW, -5, 5);
CMwMemberInfo s_Frame = MwIso4(MW_FIELD(CTestReflect, m_Frame), REFLECT_ID(Frame), "Frame", "Frame", kRW);
CMwMemberInfo s_Place = MwIso3(MW_FIELD(CTestReflect, m_Place), REFLECT_ID(Place), "Place", "Place", kRW);
CMwMemberInfo s_Size = MwNatural(MW_FIELD(CTestReflect, m_Size), REFLECT_ID(Size), "Size", "Size", kRW);
CMwMemberInfo s_Ratio = MwNaturalRange(MW_FIELD(CTestReflect, m_Ratio), REFLECT_ID(Ratio), "Ratio", "Ratio", kRW, 0u, 100u);
CMwMemberInfo s_Speed = MwReal(MW_FIELD(CTestReflect, m_Speed), REFLECT_ID(Speed), "Speed", "Speed", kRW, 0x380);
CMwMemberInfo s_Gain = MwRealRange(MW_FIELD(CTestReflect, m_Gain), REFLECT_ID(Gain), "Gain", "Gain", kRW, 0.0f, 1.0f);
CMwMemberInfo s_Title = MwString(MW_FIELD(CTestReflect, m_Title), REFLECT_ID(Title), "Title", "Title", kRW);
CMwMemberInfo s_Caption = MwStringInt(MW_FIELD(CTestReflect, m_Caption), REFLECT_ID(Caption), "Caption", "Caption", kRW);
CMwMemberInfo s_Uv = MwVec2(MW_FIELD(CTestReflect, m_Uv), REFLECT_ID(Uv), "Uv", "Uv", kRW);
CMwMemberInfo s_Pos = MwVec3(MW_FIELD(CTestReflect, m_Pos), REFLECT_ID(Pos), "Pos", "Position", kRW);
CMwMemberInfo s_Plane = MwVec4(MW_FIELD(CTestReflect, m_Plane), REFLECT_ID(Plane), "Plane", "Plane", kRW);
CMwMemberInfo s_Turn = MwQuat(MW_FIELD(CTestReflect, m_Turn), REFLECT_ID(Turn), "Turn", "Turn", kRW);
CMwMemberInfo s_Call = MwProc<&CTestReflect::Call>(REFLECT_ID(Call), "Call", "Call", kRW, s_CallParams);
// Read access alone: the field can be read through a path but is not offered for writing.
CMwMemberInfo s_Locked = MwReal(MW_FIELD(CTestReflect, m_Locked), REFLECT_ID(Locked), "Locked", "Locked", kMwAccessRead);
// No field stands behind this record, so CTestReflect::VirtualParamGet() has to supply the value.
CMwMemberInfo s_Computed = MwReal(MwComputed(), REFLECT_ID(Computed), "Computed", "Computed", kMwAccessComputed);
// The mask takes the write bit out of the element access, so a path cannot replace a node in this
// list, though the member itself is read-write.
CMwMemberInfo s_Items = MwArray<kMwTypeClass>(MW_FIELD(CTestReflect, m_Items), REFLECT_ID(Items), "Items", "Items",
                                              kRW, "Item", 0xF & ~kMwAccessWrite, 0x3F84);
CMwMemberInfo s_Owned = MwClass(MW_FIELD(CTestReflect, m_Owned), REFLECT_ID(Owned), "Owned", "Owned", kMwAccessRead);
CMwMemberInfo s_Held = MwClassCounted(MW_FIELD(CTestReflect, m_Held), REFLECT_ID(Held), "Held", "Held", kRW);
#undef REFLECT_ID

// The position in this table is the index that ReflectMember() takes, so the order must follow the
// kReflect constants.
CMwMemberInfo* const s_ReflectMembers[] = {
    &s_Run, &s_Flag, &s_Child, &s_Tint, &s_Kind, &s_Count, &s_Level, &s_Frame, &s_Place, &s_Size, &s_Ratio, &s_Speed,
    &s_Gain, &s_Title, &s_Caption, &s_Uv, &s_Pos, &s_Plane, &s_Turn, &s_Call, &s_Locked, &s_Computed, &s_Items,
    &s_Owned, &s_Held,
};
// This compares the number of entries and not their order: two swapped records would still
// compile.
static_assert(sizeof s_ReflectMembers / sizeof s_ReflectMembers[0] == kReflectMemberCount, "one per index");

CMwMemberInfo s_ChildValue = MwReal(MW_FIELD(CTestReflectChild, m_Value), kReflectChildValueId, "Value", "Value", kRW);
CMwMemberInfo s_ChildPos = MwVec3(MW_FIELD(CTestReflectChild, m_Pos), kReflectChildPosId, "Pos", "Pos", kRW);
CMwMemberInfo s_ChildNext = MwClass(MW_FIELD(CTestReflectChild, m_Next), kReflectChildNextId, "Next", "Next", kRW);
CMwMemberInfo s_ChildWeight = MwReal(MW_FIELD(CTestReflectChild, m_Weight), kReflectChildWeightId, "Weight", "Weight",
                                     kMwAccessRead);
CMwMemberInfo s_ChildParent = MwClass(MW_FIELD(CTestReflectChild, m_Parent), kReflectChildParentId, "Parent", "Parent",
                                      kRW);
CMwMemberInfo* const s_ChildMembers[] = {&s_ChildValue, &s_ChildPos, &s_ChildNext, &s_ChildWeight, &s_ChildParent};

// The class id doubles as the id of the class's first member, index 0. The table below lists just
// what this class adds.
CMwMemberInfo s_DerivedExtra = MwInteger(MW_FIELD(CTestReflectDerived, m_Extra), kReflectClassId_Derived, "Extra", "Extra", kRW);
CMwMemberInfo* const s_DerivedMembers[] = {&s_DerivedExtra};

// Node elements are read-only to member access: only the owner's code stores a node into its list.
#define ARRAYS_LIST(m_element, m_field, m_index, m_name, m_elementName)                                            \
    MwArray<m_element>(MW_FIELD(CTestArrays, m_field), kReflectClassId_Arrays | m_index, m_name, m_name, kRW,          \
                       m_elementName, m_element == kMwTypeClass ? 0xF & ~kMwAccessWrite : 0xF, 0x3F84)
// Ids are the class id with the index put in by a bitwise or, which works as long as the low bits
// of the class id are zero. The last entry is a reference buffer held by value and has its own
// builder, since it is not a plain array.
CMwMemberInfo s_ArraysMembers[] = {
    ARRAYS_LIST(kMwTypeBool, m_Bools, kArraysBools, "Bools", "Bool"),
    ARRAYS_LIST(kMwTypeClass, m_Items, kArraysItems, "Items", "Item"),
    ARRAYS_LIST(kMwTypeClass, m_Slots, kArraysSlots, "Slots", "Slot"),
    ARRAYS_LIST(kMwTypeColor, m_Tints, kArraysTints, "Tints", "Tint"),
    ARRAYS_LIST(kMwTypeReal, m_Reals, kArraysReals, "Reals", "Real"),
    ARRAYS_LIST(kMwTypeReal, m_Weights, kArraysWeights, "Weights", "Weight"),
    ARRAYS_LIST(kMwTypeString, m_Titles, kArraysTitles, "Titles", "Title"),
    ARRAYS_LIST(kMwTypeVec2, m_Uvs, kArraysUvs, "Uvs", "Uv"),
    ARRAYS_LIST(kMwTypeVec3, m_Points, kArraysPoints, "Points", "Point"),
    ARRAYS_LIST(kMwTypeVec4, m_Planes, kArraysPlanes, "Planes", "Plane"),
    MwRefBufferMember(MW_FIELD(CTestArrays, m_Refs), kReflectClassId_Arrays | kArraysRefs, "Refs", "Refs", kRW),
};
#undef ARRAYS_LIST
static_assert(sizeof s_ArraysMembers / sizeof s_ArraysMembers[0] == kArraysMemberCount, "one per index");
// The class definition takes pointers, so each record needs a line here too, in the order of the
// kArrays constants. The assertion above measures the records and not this table.
CMwMemberInfo* const s_ArraysTable[] = {
    &s_ArraysMembers[0], &s_ArraysMembers[1], &s_ArraysMembers[2], &s_ArraysMembers[3], &s_ArraysMembers[4],
    &s_ArraysMembers[5], &s_ArraysMembers[6], &s_ArraysMembers[7], &s_ArraysMembers[8], &s_ArraysMembers[9],
    &s_ArraysMembers[10],
};

CMwMemberInfo s_ForeignFar = MwReal(MW_FIELD(CTestForeign, m_Far), kReflectForeignFarId, "Far", "Far", kRW);
CMwMemberInfo* const s_ForeignMembers[] = {&s_ForeignFar};

} // namespace

MW_DEFINE_CLASS(CTestReflect, kMwFactory, s_ReflectMembers);
MW_DEFINE_CLASS(CTestReflectChild, kMwFactory, s_ChildMembers);
MW_DEFINE_CLASS(CTestReflectDerived, kMwFactory, s_DerivedMembers);
MW_DEFINE_CLASS(CTestForeign, kMwFactory, s_ForeignMembers);
// This class adds no members of its own, so it has no table.
MW_DEFINE_CLASS(CTestReflectOther, kMwFactory, nullptr);
MW_DEFINE_CLASS(CTestArrays, kMwFactory, s_ArraysTable);

// Compares the record's address to recognise the computed member. Other members go to the base
// with the cursor where it was, so the base sees the path as it came in.
u32 CTestReflect::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    const CMwMemberInfo* member = path->GetMember(u32(path->GetCursor()));
    if (member != &s_Computed)
        return CMwNod::VirtualParamGet(path, out);
    // The member's step has to be consumed before the answer, since the base that would otherwise
    // do so is not called.
    path->TakeMember(member);
    // The result is a temporary with no field to point at, so it is stored in the holder itself: a
    // speed of 1.5 reads as 3.0.
    out->SetInline(m_Speed * 2.0f);
    return 0;
}

// Records what it was called with instead of acting on it: one entry for each of the three
// parameters, in order, appended to those of earlier calls. One cache variable is passed through
// the three lookups.
void CTestReflect::Call(CMwMemberPath* path)
{
    s32 cache = -1;
    m_CallArguments.push_back(path->FindEntryOfKind(0, 0x10000001, &cache));
    m_CallArguments.push_back(path->FindEntryOfKind(1, 0x10000002, &cache));
    m_CallArguments.push_back(path->FindEntryOfKind(2, 0x10000009, &cache));
}

// The index is used as it comes and must be below kReflectMemberCount.
const CMwMemberInfo* ReflectMember(u32 index)
{
    return s_ReflectMembers[index];
}

// The index must be below kArraysMemberCount; the record returned is static and lives as long as
// the program.
const CMwMemberInfo* ArraysMember(u32 index)
{
    return s_ArraysTable[index];
}

namespace
{

// Registration and the count both read this list, so a new test class is added here once and the
// two stay in step.
CMwClassInfo* const s_ReflectRecords[] = {
    &CTestReflect::s_ClassInfo,
    &CTestReflectChild::s_ClassInfo,
    &CTestReflectDerived::s_ClassInfo,
    &CTestForeign::s_ClassInfo,
    &CTestReflectOther::s_ClassInfo,
    &CTestArrays::s_ClassInfo,
};

} // namespace

void RegisterReflectTestClasses()
{
    MwRegisterClasses(s_ReflectRecords);
}

u32 ReflectTestClassCount()
{
    return sizeof s_ReflectRecords / sizeof s_ReflectRecords[0];
}
