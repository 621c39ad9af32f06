// The handler objects and the type table. One static handler per type code, plus the counted
// Class handler, defined in type-code order so that they are built in that order and
// destroyed in the reverse one. They live for the whole run and are never released.
#include "objectmodel/MwParamArray.h"
#include "objectmodel/MwParamScalar.h"
#include "objectmodel/MwRefBuffer.h"

namespace
{

// The three array handlers of an element type: s_BoolArrayA, s_BoolArrayB, s_BoolArrayC ...
#define MW_ARRAY_HANDLERS(m_name)                                  \
    TMwParamArray<CMwElem##m_name, kMwKindA> s_##m_name##ArrayA;   \
    TMwParamArray<CMwElem##m_name, kMwKindB> s_##m_name##ArrayB;   \
    TMwParamArray<CMwElem##m_name, kMwKindC> s_##m_name##ArrayC;

// Objects of one source file are constructed in the order of their definitions, so a new handler
// belongs at the place of its type code. The table below needs only their addresses, which are
// constant before any of them is constructed.
CMwParamAction s_Action;
CMwParamBool s_Bool;
MW_ARRAY_HANDLERS(Bool)
CMwParamClass s_Class;
// Has no type code and no row in the table; it is handed out only by MwCountedClassHandler.
CMwParamClassCounted s_ClassCounted;
MW_ARRAY_HANDLERS(Class)
CMwParamColor s_Color;
MW_ARRAY_HANDLERS(Color)
CMwParamEnum s_Enum;
// Enum has no array handlers, so Integer comes straight after it. The range types likewise exist
// only as single values.
CMwParamInteger s_Integer;
MW_ARRAY_HANDLERS(Integer)
CMwParamIntegerRange s_IntegerRange;
CMwParamIso4 s_Iso4;
MW_ARRAY_HANDLERS(Iso4)
CMwParamIso3 s_Iso3;
MW_ARRAY_HANDLERS(Iso3)
CMwParamNatural s_Natural;
MW_ARRAY_HANDLERS(Natural)
CMwParamNaturalRange s_NaturalRange;
CMwParamReal s_Real;
MW_ARRAY_HANDLERS(Real)
CMwParamRealRange s_RealRange;
CMwParamString s_String;
MW_ARRAY_HANDLERS(String)
CMwParamStringInt s_StringInt;
MW_ARRAY_HANDLERS(StringInt)
CMwParamVec2 s_Vec2;
MW_ARRAY_HANDLERS(Vec2)
CMwParamVec3 s_Vec3;
MW_ARRAY_HANDLERS(Vec3)
CMwParamVec4 s_Vec4;
MW_ARRAY_HANDLERS(Vec4)
CMwParamQuat s_Quat;
MW_ARRAY_HANDLERS(Quat)
CMwParamProc s_Proc;
CMwParamRefBuffer s_RefBuffer;
#undef MW_ARRAY_HANDLERS

// A single value of element type E. With zero, a Proc parameter of the type reads as E::Zero;
// otherwise as null.
template <class E>
constexpr CMwTypeInfo MwValueRow(u32 code, const char* name, CMwParam* handler, EMwPathRole role, bool zero)
{
    // The check uses the element's own code, not the row's. For IntegerRange, which borrows
    // CMwElemInteger, it confirms the storage of Integer.
    static_assert(std::is_same<typename E::T, typename TMwStorage<E::kCode>::T>::value, "element storage of its code");
    // The row's code is given twice, as its own code and as its element type, which marks it as a
    // single value. A range row thus names itself and not its base type. &E::Zero picks the most
    // derived version, so Iso4 reads as the identity and not as twelve zeros.
    return {code, name, handler, code, kMwKindNone, role, true, E::kHasLength, zero ? &E::Zero : nullptr};
}

// A type without a value in the node, or with one that no path goes into.
constexpr CMwTypeInfo MwOtherRow(u32 code, const char* name, CMwParam* handler, EMwPathRole role, bool storage)
{
    // The storage flag is false for Action and Proc, which keep nothing in the node, and true for
    // RefBuffer. Without a zero function, a parameter of such a type reads as null.
    return {code, name, handler, code, kMwKindNone, role, storage, false, nullptr};
}

// Vec4 lists are the one kind of list no text path reaches into.
template <class E, EMwKind K> constexpr CMwTypeInfo MwArrayRow(const char* name, TMwParamArray<E, K>* handler)
{
    // An array's code is its element's code plus the kind, so the three arrays must directly
    // follow their element type: Bool is 1, and BoolArrayA, BoolArrayB and BoolArrayC are 2, 3 and
    // 4. The element type stays 1 for all three. A parameter of an array type reads as null.
    return {E::kCode + K, name, handler, E::kCode, K, E::kCode == kMwTypeVec4 ? kMwPathStop : kMwPathList, true,
            false, nullptr};
}

// Bool expands to the names "BoolArrayA" to "BoolArrayC" with the handlers s_BoolArrayA to
// s_BoolArrayC. The last row carries no comma, so each use supplies it.
#define MW_ARRAY_ROWS(m_name)                           \
    MwArrayRow(#m_name "ArrayA", &s_##m_name##ArrayA),  \
    MwArrayRow(#m_name "ArrayB", &s_##m_name##ArrayB),  \
    MwArrayRow(#m_name "ArrayC", &s_##m_name##ArrayC)

} // namespace

// ORDER TYPECODE
constexpr CMwTypeInfo g_MwTypes[kMwTypeCodeCount] = {
    MwOtherRow(kMwTypeAction, "Action", &s_Action, kMwPathEnd, false),
    MwValueRow<CMwElemBool>(kMwTypeBool, "Bool", &s_Bool, kMwPathEnd, true),
    MW_ARRAY_ROWS(Bool),
    MwValueRow<CMwElemClass>(kMwTypeClass, "Class", &s_Class, kMwPathNode, false),
    MW_ARRAY_ROWS(Class),
    MwValueRow<CMwElemColor>(kMwTypeColor, "Color", &s_Color, kMwPathStruct, false),
    MW_ARRAY_ROWS(Color),
    MwValueRow<CMwElemEnum>(kMwTypeEnum, "Enum", &s_Enum, kMwPathEnd, true),
    MwValueRow<CMwElemInteger>(kMwTypeInteger, "Integer", &s_Integer, kMwPathEnd, true),
    MW_ARRAY_ROWS(Integer),
    MwValueRow<CMwElemInteger>(kMwTypeIntegerRange, "IntegerRange", &s_IntegerRange, kMwPathEnd, false),
    MwValueRow<CMwElemIso4>(kMwTypeIso4, "Iso4", &s_Iso4, kMwPathStruct, true),
    MW_ARRAY_ROWS(Iso4),
    MwValueRow<CMwElemIso3>(kMwTypeIso3, "Iso3", &s_Iso3, kMwPathStruct, false),
    MW_ARRAY_ROWS(Iso3),
    MwValueRow<CMwElemNatural>(kMwTypeNatural, "Natural", &s_Natural, kMwPathEnd, true),
    MW_ARRAY_ROWS(Natural),
    MwValueRow<CMwElemNatural>(kMwTypeNaturalRange, "NaturalRange", &s_NaturalRange, kMwPathEnd, false),
    MwValueRow<CMwElemReal>(kMwTypeReal, "Real", &s_Real, kMwPathEnd, true),
    MW_ARRAY_ROWS(Real),
    MwValueRow<CMwElemReal>(kMwTypeRealRange, "RealRange", &s_RealRange, kMwPathEnd, false),
    MwValueRow<CMwElemString>(kMwTypeString, "String", &s_String, kMwPathEnd, true),
    MW_ARRAY_ROWS(String),
    MwValueRow<CMwElemStringInt>(kMwTypeStringInt, "StringInt", &s_StringInt, kMwPathEnd, true),
    MW_ARRAY_ROWS(StringInt),
    MwValueRow<CMwElemVec2>(kMwTypeVec2, "Vec2", &s_Vec2, kMwPathStruct, true),
    MW_ARRAY_ROWS(Vec2),
    MwValueRow<CMwElemVec3>(kMwTypeVec3, "Vec3", &s_Vec3, kMwPathStruct, true),
    MW_ARRAY_ROWS(Vec3),
    MwValueRow<CMwElemVec4>(kMwTypeVec4, "Vec4", &s_Vec4, kMwPathStruct, false),
    MW_ARRAY_ROWS(Vec4),
    MwValueRow<CMwElemQuat>(kMwTypeQuat, "Quat", &s_Quat, kMwPathStruct, false),
    MW_ARRAY_ROWS(Quat),
    MwOtherRow(kMwTypeProc, "Proc", &s_Proc, kMwPathEnd, false),
    MwOtherRow(kMwTypeRefBuffer, "RefBuffer", &s_RefBuffer, kMwPathStop, true),
};
#undef MW_ARRAY_ROWS

namespace
{

// Checks two things per row: that its code equals its index, and that it has a kind exactly when
// its element type is another code. Bool at 1 passes with no kind and element type 1; BoolArrayA
// at 2 passes with kind A and element type 1. A list row naming itself as element, or a single
// value naming another type, fails.
constexpr bool RowsFollowTheirCodes()
{
    for (u32 i = 0; i < kMwTypeCodeCount; ++i)
        if (g_MwTypes[i].m_Code != i || (g_MwTypes[i].m_Kind != kMwKindNone) != (i != g_MwTypes[i].m_ElementType))
            return false;
    return true;
}
static_assert(sizeof g_MwTypes / sizeof g_MwTypes[0] == kMwTypeCodeCount, "one row per type code");
// Lookups by type code depend on this order. Leaving out the Enum row, for instance, would put
// Integer at the index of Enum, and the build stops here instead of giving values the wrong
// handler.
static_assert(RowsFollowTheirCodes(), "ORDER TYPECODE: row i describes code i");

// The order is not that of the type codes. The handlers declared in MwParamScalar.h stand after
// their parents: CMwParamStruct before the vectors and transforms, CMwParamInteger before
// CMwParamIntegerRange. Array handlers have no entry, and neither has CMwParamClassCounted, which
// shares the record of CMwParamClass.
CMwClassInfo* const s_ParamRecords[] = {
    &CMwParam::s_ClassInfo,
    &CMwParamClass::s_ClassInfo,
    &CMwParamStruct::s_ClassInfo,
    &CMwParamAction::s_ClassInfo,
    &CMwParamBool::s_ClassInfo,
    &CMwParamEnum::s_ClassInfo,
    &CMwParamInteger::s_ClassInfo,
    &CMwParamIntegerRange::s_ClassInfo,
    &CMwParamNatural::s_ClassInfo,
    &CMwParamNaturalRange::s_ClassInfo,
    &CMwParamReal::s_ClassInfo,
    &CMwParamRealRange::s_ClassInfo,
    &CMwParamString::s_ClassInfo,
    &CMwParamVec3::s_ClassInfo,
    &CMwParamIso3::s_ClassInfo,
    &CMwParamColor::s_ClassInfo,
    &CMwParamVec2::s_ClassInfo,
    &CMwParamIso4::s_ClassInfo,
    &CMwParamVec4::s_ClassInfo,
    &CMwParamProc::s_ClassInfo,
    &CMwParamStringInt::s_ClassInfo,
    &CMwParamQuat::s_ClassInfo,
    &CMwParamRefBuffer::s_ClassInfo,
};

} // namespace

CMwParam* MwCountedClassHandler()
{
    // The same static object is returned on each call; callers share it and must not delete it.
    return &s_ClassCounted;
}

void MwRegisterParamClasses()
{
    MwRegisterClasses(s_ParamRecords);
}

u32 MwParamClassCount()
{
    // Derived from the list, so it follows when a record is added. It counts class records, 23 at
    // present, and not type codes, of which there are more because of the arrays.
    return sizeof s_ParamRecords / sizeof s_ParamRecords[0];
}
