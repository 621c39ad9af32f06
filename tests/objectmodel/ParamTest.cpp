// The type handlers of the single-value codes: what each answers, what its value operations do
// on CTestReflect's members, text conversion, components and enumeration.
#include "MwTestSupport.h"
#include "ReflectTestClasses.h"

#include "objectmodel/MwParamScalar.h"
#include "tests/utilities/ClassicTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

// The code indexes the table directly, without a range check, so it must be a valid type code.
CMwParam* Handler(u32 code)
{
    return g_MwTypes[code].m_Handler;
}

// Floats compared with a small epsilon, other values exactly.
bool Same(float a, float b) { return std::fabs(a - b) <= 1e-5f; }
// This overload is needed although the template would accept a u32: its size passes the assertion
// there, and the bits would then be compared as a float.
bool Same(u32 a, u32 b) { return a == b; }
bool Same(s32 a, s32 b) { return a == b; }
bool Same(const CClassicString& a, const CClassicString& b) { return a.Compare(b) == 0; }
bool Same(const CClassicStringInt& a, const CClassicStringInt& b) { return a.Compare(b) == 0; }
// Vectors, colours, transforms and quaternions are compared float by float, each within the
// epsilon. The types with an overload of their own never get here, because a plain function wins
// over a template on an equal match.
template <class T> bool Same(const T& a, const T& b)
{
    // Checks the size only; that the type really consists of floats is up to the caller.
    static_assert(sizeof(T) % sizeof(float) == 0, "a run of floats");
    const float* x = reinterpret_cast<const float*>(&a);
    const float* y = reinterpret_cast<const float*>(&b);
    for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
        if (!Same(x[i], y[i]))
            return false;
    return true;
}

// Get points at the field; Set, Add and Sub of operand on start give set, add and sub.
template <class T>
void CheckValueOps(u32 member, T CTestReflect::*field, const T& start, const T& operand, const T& set, const T& add,
                   const T& sub)
{
    // Names the member in failure messages, since many calls share the checks below.
    SCOPED_TRACE(ReflectMember(member)->m_Name);
    CTestReflect nod;
    // One path serves the get and all three operations, so each of them has to work on a path that
    // was used before.
    CTestPath path(ReflectMember(member));
    CMwCmdValueHolder held;
    ASSERT_EQ(nod.ParamGet(path, &held), 0u);
    // The holder must point at the member itself, not at a copy of its value.
    EXPECT_EQ(held.m_Value, &(nod.*field));

    struct Op
    {
        u32 (CMwNod::*op)(CMwMemberPath*, const void*);
        // A reference is enough: the arguments, temporaries included, live until the whole call
        // has returned.
        const T& expected;
    } const ops[] = {{&CMwNod::ParamSet, set}, {&CMwNod::ParamAdd, add}, {&CMwNod::ParamSub, sub}};
    for (const Op& o : ops)
    {
        // Each operation begins from the start value again, so the result of add does not flow
        // into sub.
        nod.*field = start;
        EXPECT_EQ((nod.*o.op)(path, &operand), 0u);
        // The printed number is the position in the table: 0 for set, 1 for add, 2 for sub.
        EXPECT_TRUE(Same(nod.*field, o.expected)) << "op " << (&o - ops);
    }
}

// Fills the matrix row by row with a rotation by the angle in radians, followed by the
// translation.
Iso3 Rotation2(float angle, float tx, float ty)
{
    return Iso3(Mat2(std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle)), tx, ty);
}

// The same rotation in x and y, with z left as it is by the last row and column.
Iso4 RotationZ(float angle, const Vec3& t)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Iso4(Mat3(c, -s, 0, s, c, 0, 0, 0, 1), t);
}

// Takes the left operand by value because Mult works in place, so the caller's object stays as it
// was. Expectations built with it show which product a handler forms and in which order, not
// whether Mult itself is right.
template <class T> T Product(T a, const T& b)
{
    a.Mult(b);
    return a;
}

// The counterpart for Sub, which composes with the inverse of the operand.
template <class T> T ProductInverse(T a, const T& b)
{
    a.MultInverse(b);
    return a;
}

// Handlers take the options by address. The descriptor may be null for the number and string
// types; the enumeration cases pass one, since the value names are stored there.
std::u16string Text(u32 code, const void* value, const CMwMemberInfo* desc, u32 options)
{
    CClassicStringInt text;
    Handler(code)->ToText(text, value, desc, &options);
    return W(text);
}

// Not suited to kMwTypeStringInt: that handler answers with a pointer to the text it was given,
// and the text here is a temporary that dies before the holder is returned. For kMwTypeString the
// holder points at shared scratch text, so its value must be read before another string is parsed.
CMwCmdValueHolder Parse(u32 code, const char16_t* text, u32 options = 0)
{
    CMwCmdValueHolder held;
    Handler(code)->FromText(&held, CClassicStringInt(text), nullptr, &options);
    return held;
}

} // namespace

/*
================
What each handler answers
================
*/

TEST(MwParam, every_single_value_code_has_its_handler_with_its_capabilities)
{
    // One row per code. The component count doubles as the struct flag, so 0 stands for a plain
    // value.
    struct Case
    {
        u32 code;
        u32 classId;
        u32 components;                   // non-zero: a struct
        bool toText, fromText;
        u32 categoryA, categoryB;
    } const cases[] = {
        {kMwTypeAction, kMwClassId_CMwParamAction, 0, false, false, 3, 4},
        {kMwTypeBool, kMwClassId_CMwParamBool, 0, true, true, 3, 4},
        {kMwTypeClass, kMwClassId_CMwParamClass, 0, false, false, 2, 2},
        {kMwTypeColor, kMwClassId_CMwParamColor, 3, false, false, 3, 4},
        {kMwTypeEnum, kMwClassId_CMwParamEnum, 0, true, false, 3, 4},
        {kMwTypeInteger, kMwClassId_CMwParamInteger, 0, true, true, 3, 4},
        {kMwTypeIntegerRange, kMwClassId_CMwParamIntegerRange, 0, true, true, 3, 4},
        {kMwTypeIso4, kMwClassId_CMwParamIso4, 12, false, false, 3, 4},
        {kMwTypeIso3, kMwClassId_CMwParamIso3, 6, false, false, 3, 4},
        {kMwTypeNatural, kMwClassId_CMwParamNatural, 0, true, true, 3, 4},
        {kMwTypeNaturalRange, kMwClassId_CMwParamNaturalRange, 0, true, true, 3, 4},
        {kMwTypeReal, kMwClassId_CMwParamReal, 0, true, true, 3, 4},
        {kMwTypeRealRange, kMwClassId_CMwParamRealRange, 0, true, true, 3, 4},
        {kMwTypeString, kMwClassId_CMwParamString, 0, true, true, 3, 4},
        {kMwTypeStringInt, kMwClassId_CMwParamStringInt, 0, true, true, 3, 4},
        {kMwTypeVec2, kMwClassId_CMwParamVec2, 2, false, false, 3, 4},
        {kMwTypeVec3, kMwClassId_CMwParamVec3, 3, false, false, 3, 4},
        {kMwTypeVec4, kMwClassId_CMwParamVec4, 4, false, false, 3, 4},
        {kMwTypeQuat, kMwClassId_CMwParamQuat, 4, false, false, 3, 4},
        {kMwTypeProc, kMwClassId_CMwParamProc, 0, false, false, 3, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(g_MwTypes[c.code].m_Name);
        const CMwParam* h = Handler(c.code);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->GetClassId(), c.classId);
        EXPECT_TRUE(h->IsKindOf(kMwClassId_CMwParam));
        EXPECT_FALSE(h->IsArrayA() || h->IsArrayB() || h->IsArrayC() || h->IsRefBuffer());
        EXPECT_EQ(h->IsStruct(), c.components != 0);
        // The flag and the class hierarchy have to agree: a handler is a struct exactly when its
        // class derives from the struct handler's.
        EXPECT_EQ(h->IsKindOf(kMwClassId_CMwParamStruct), c.components != 0);
        EXPECT_EQ(h->GetComponentCount(), c.components);
        EXPECT_EQ(h->GetClassInfo()->m_MemberCount, c.components); // the component descriptors
        EXPECT_EQ(h->CanToText(), c.toText);
        EXPECT_EQ(h->CanFromText(), c.fromText);
        u32 a = 0, b = 0;
        h->GetCategory(&a, &b);
        EXPECT_EQ(a, c.categoryA);
        EXPECT_EQ(b, c.categoryB);
        // A null value is accepted here, and the answer is 0 elements for each single-value type.
        EXPECT_EQ(h->GetElementCount(nullptr), 0u);
        EXPECT_EQ(g_MwTypes[c.code].m_Kind, kMwKindNone);

        // The new node has no references, so the unique_ptr can own it and delete it directly.
        std::unique_ptr<CMwNod> made(CreateNodByClassId(c.classId)); // every handler class has a factory
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassId(), c.classId);
    }
    // The range handlers are also kinds of the unlimited ones, so code that asks for an integer,
    // natural or real handler accepts them too.
    EXPECT_TRUE(Handler(kMwTypeIntegerRange)->IsKindOf(kMwClassId_CMwParamInteger));
    EXPECT_TRUE(Handler(kMwTypeNaturalRange)->IsKindOf(kMwClassId_CMwParamNatural));
    EXPECT_TRUE(Handler(kMwTypeRealRange)->IsKindOf(kMwClassId_CMwParamReal));
    // The counting handler reports the same class id as the plain one. The id cannot tell them
    // apart; only comparing the handler pointers can.
    EXPECT_EQ(MwCountedClassHandler()->GetClassId(), kMwClassId_CMwParamClass);
}

TEST(MwParam, the_type_table_keeps_rows_for_every_array_code)
{
    for (u32 element = 0; element < kMwTypeCodeCount; ++element)
    {
        // Codes without array forms are skipped, because the rows after them belong to other
        // types.
        if (!MwHasArrayCodes(element))
            continue;
        // An array code is the element's code plus the kind, so the rows of one element must stay
        // next to each other in the order A, B, C.
        for (u32 kind = kMwKindA; kind <= kMwKindC; ++kind)
        {
            const CMwTypeInfo& row = g_MwTypes[element + kind];
            SCOPED_TRACE(row.m_Name);
            EXPECT_EQ(row.m_Code, element + kind);
            EXPECT_EQ(row.m_ElementType, element);
            EXPECT_EQ(row.m_Kind, kind);
            // Arrays of Vec4 are the one exception among the elements: a path stops at them, while
            // the others are treated as lists.
            EXPECT_EQ(row.m_PathRole, element == kMwTypeVec4 ? kMwPathStop : kMwPathList);
        }
    }
    // Pins one code by its literal number. The checks in the loop are relative and would still
    // hold if all codes shifted together.
    EXPECT_STREQ(g_MwTypes[34].m_Name, "RealArrayB");
    EXPECT_EQ(g_MwTypes[kMwTypeRefBuffer].m_PathRole, kMwPathStop);
}

TEST(MwParam, linking_binds_each_descriptor_to_the_handler_of_its_code)
{
    const CMwMemberInfo* idName = GetMemberInfoById(kMwMemberId_IdName);
    ASSERT_NE(idName, nullptr);
    EXPECT_EQ(idName->m_Handler, Handler(kMwTypeString));
    // This member has no field accessor, yet its handler is bound through the type code like the
    // others.
    EXPECT_EQ(idName->m_Field, nullptr);
    EXPECT_EQ(idName->m_Access, 0x11u);

    for (u32 i = 0; i < kReflectMemberCount; ++i)
    {
        // Left out because its handler is not the one the type table holds for its code; it is
        // checked after the loop.
        if (i != kReflectHeld)
        {
            EXPECT_EQ(ReflectMember(i)->m_Handler, Handler(ReflectMember(i)->m_TypeCode)) << ReflectMember(i)->m_Name;
        }
    }
    EXPECT_EQ(ReflectMember(kReflectHeld)->m_Handler, MwCountedClassHandler());
    EXPECT_TRUE(ReflectMember(kReflectItems)->m_Handler->IsArrayB());
}

TEST(MwParam, builders_fill_the_extension_of_their_code_from_the_field)
{
    CTestReflect nod;
    const CMwMemberInfo* speed = ReflectMember(kReflectSpeed);
    EXPECT_EQ(speed->m_TypeCode, kMwTypeReal);
    EXPECT_STREQ(speed->m_FieldName, "m_Speed");
    // The accessor maps an object to the address of its member, here shown on a live node.
    EXPECT_EQ(speed->m_Field(&nod), &nod.m_Speed);
    EXPECT_EQ(speed->m_FieldClassId, kReflectClassId_Reflect);
    EXPECT_EQ(speed->m_Flags, 0x380u);

    const CMwMemberInfo* child = ReflectMember(kReflectChild);
    EXPECT_EQ(child->m_ClassInfo, &CTestReflectChild::s_ClassInfo); // from the field's pointer type

    const CMwMemberInfo* kind = ReflectMember(kReflectKind);
    EXPECT_STREQ(kind->m_EnumName, "Kind");
    ASSERT_EQ(kind->m_ValueCount, 2u);
    // Value names are stored with the enumeration's name in front, and enumeration text comes out
    // in that same form.
    EXPECT_STREQ(kind->m_ValueNames[1], "|Kind|Large");

    // The bounds have one slot per number type; the integer range is read through m_Integer and
    // the real range through m_Real.
    EXPECT_EQ(ReflectMember(kReflectLevel)->m_Min.m_Integer, -5);
    EXPECT_EQ(ReflectMember(kReflectGain)->m_Max.m_Real, 1.0f);

    const CMwMemberInfo* run = ReflectMember(kReflectRun);
    EXPECT_STREQ(run->m_FieldName, "Run"); // an action's field name is its name
    EXPECT_EQ(run->m_Field, nullptr);
    // Without a field, the method pointer is what makes the descriptor usable.
    EXPECT_NE(run->m_Action, nullptr);

    const CMwMemberInfo* call = ReflectMember(kReflectCall);
    ASSERT_EQ(call->m_ParamCount, 3u);
    // For a node parameter the type slot carries a class id instead of a type code.
    EXPECT_EQ(call->m_Params[1].m_Type, kReflectClassId_Child);

    const CMwMemberInfo* items = ReflectMember(kReflectItems);
    // The code combines element and kind, and the element type is stored beside it as well; the
    // registry test below shows that the two must match.
    EXPECT_EQ(items->m_TypeCode, kMwTypeClass + kMwKindB);
    EXPECT_EQ(items->m_ElementType, kMwTypeClass);
    EXPECT_EQ(items->m_ClassInfo, &CTestReflectChild::s_ClassInfo);
    EXPECT_STREQ(items->m_ElementName, "Item");
    EXPECT_EQ(items->m_ElementAccess, 0xDu);

    EXPECT_EQ(ReflectMember(kReflectComputed)->m_Field, nullptr);
    EXPECT_EQ(ReflectMember(kReflectHeld)->m_Counted, 1u);
}

TEST(MwParam, the_registry_refuses_descriptors_whose_extension_does_not_fit)
{
    // A valid descriptor in slot 0, so that each report has to name member 1.
    CMwMemberInfo good = MwReal(MwComputed(), 0x2C00F000, "Good", "Good", kMwAccessComputed);
    // The field belongs to CTestReflect, but the record checked below derives from CMwNod only.
    CMwMemberInfo foreignField = MwReal(MW_FIELD(CTestReflect, m_Speed), 0x2C00F001, "Speed", "Speed", 3);
    // The list ends after the flags, and the language sets the remaining members to zero. The
    // class reference is therefore null, as are the method and the names in the next two
    // descriptors.
    CMwMemberInfo noClass = {kMwTypeClass, 0x2C00F001, nullptr, "Ref", "m_Ref", "Ref", 3, 0};
    CMwMemberInfo noMethod = {kMwTypeAction, 0x2C00F001, nullptr, "Go", "Go", "Go", 3, 0};
    CMwMemberInfo noNames = {kMwTypeEnum, 0x2C00F001, nullptr, "Kind", "m_Kind", "Kind", 3, 0};
    // A count of two with no names behind it, so the count alone must not satisfy the check.
    noNames.m_ValueCount = 2;
    CMwMemberInfo wrongElement = MwArray<kMwTypeReal, CFastArray<float>>(MwComputed(), 0x2C00F001, "List", "List", 1, "Item", 1);
    // The type code still says an array of reals, so code and element type now disagree.
    wrongElement.m_ElementType = kMwTypeNatural;
    struct Case
    {
        CMwMemberInfo* second;
        const char* fault;
    } const cases[] = {
        {&foreignField, "member 1 (0x2c00f001, \"Speed\"): field of a class this one does not derive from"},
        {&noClass, "member 1 (0x2c00f001, \"Ref\"): node reference without class"},
        {&noMethod, "member 1 (0x2c00f001, \"Go\"): action without method"},
        {&noNames, "member 1 (0x2c00f001, \"Kind\"): enumeration without value names"},
        {&wrongElement, "member 1 (0x2c00f001, \"List\"): element type of another array code"},
    };
    for (const Case& c : cases)
    {
        CMwMemberInfo* const table[] = {&good, c.second};
        const CMwClassInfo record(0x2C00F000, &CMwNod::s_ClassInfo, "CCheckedReflect", nullptr, MwMemberTableOf(table));
        // Empties the log, so that the comparison below sees only what this record reports.
        TakeLog();
        EXPECT_FALSE(record.CheckMembers());
        EXPECT_EQ(TakeLog(), std::string("Class CCheckedReflect (0x2c00f000): ") + c.fault + "\r\n");
    }

    // A field declared by a base class is the derived class's too.
    CMwMemberInfo inherited = MwReal(MW_FIELD(CTestReflect, m_Speed), 0x2C003001, "Speed2", "Speed", 3);
    CMwMemberInfo* const table[] = {&inherited};
    // The same field as in the foreign case above, but this record derives from CTestReflect, so
    // it is accepted without a report.
    const CMwClassInfo record(0x2C003000, &CTestReflect::s_ClassInfo, "CDerivedCheck", nullptr, MwMemberTableOf(table));
    EXPECT_TRUE(record.CheckMembers());
    EXPECT_EQ(TakeLog(), "");
}

/*
================
Value operations
================
*/

TEST(MwParam, value_operations_of_each_single_value_type)
{
    // The type is given explicitly because the literals are plain ints and would not deduce to
    // u32. From 1 with operand 0: set gives 0, add gives 1 | 0 = 1, sub gives 1 & 0 = 0.
    CheckValueOps<u32>(kReflectFlag, &CTestReflect::m_Flag, 1, 0, 0, 1, 0); // Add ORs, Sub ANDs
    CheckValueOps<u32>(kReflectFlag, &CTestReflect::m_Flag, 0, 1, 1, 1, 0);
    // 1 + 1 = 2 is stored although the enumeration has only the values 0 and 1.
    CheckValueOps<u32>(kReflectKind, &CTestReflect::m_Kind, 1, 1, 1, 2, 0); // not held to the value count
    // Overflow wraps: 0x7FFFFFFF + 1 is stored as 0x80000000, the lowest s32.
    CheckValueOps<s32>(kReflectCount, &CTestReflect::m_Count, 0x7FFFFFFF, 1, 1, s32(0x80000000), 0x7FFFFFFE);
    CheckValueOps<s32>(kReflectLevel, &CTestReflect::m_Level, 5, 3, 3, 8, 2); // ranges are not clamped
    CheckValueOps<u32>(kReflectSize, &CTestReflect::m_Size, 0, 1, 1, 1, 0xFFFFFFFF); // wraps
    CheckValueOps<u32>(kReflectRatio, &CTestReflect::m_Ratio, 100, 50, 50, 150, 50);
    CheckValueOps<float>(kReflectSpeed, &CTestReflect::m_Speed, 1.5f, 0.25f, 0.25f, 1.75f, 1.25f);
    // 0.5 + 0.75 = 1.25 passes the declared maximum of 1 and is kept as it is.
    CheckValueOps<float>(kReflectGain, &CTestReflect::m_Gain, 0.5f, 0.75f, 0.75f, 1.25f, -0.25f);
    // Adding to a string appends the operand; subtracting succeeds and leaves the text unchanged.
    CheckValueOps<CClassicString>(kReflectTitle, &CTestReflect::m_Title, "ab", "cd", "cd", "abcd", "ab");
    CheckValueOps<CClassicStringInt>(kReflectCaption, &CTestReflect::m_Caption, u"ab", u"\u00e9", u"\u00e9",
                                     u"ab\u00e9", u"ab");
    CheckValueOps(kReflectUv, &CTestReflect::m_Uv, Vec2(1, 2), Vec2(3, 4), Vec2(3, 4), Vec2(4, 6), Vec2(-2, -2));
    CheckValueOps(kReflectPos, &CTestReflect::m_Pos, Vec3(1, 2, 3), Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(2, 3, 4),
                  Vec3(0, 1, 2));
    CheckValueOps(kReflectPlane, &CTestReflect::m_Plane, Vec4(1, 2, 3, 4), Vec4(1, 1, 1, 1), Vec4(1, 1, 1, 1),
                  Vec4(2, 3, 4, 5), Vec4(0, 1, 2, 3));
    // Colours are not held to the range 0 to 1: blue becomes 0.5 + 1 = 1.5 with add and 0.5 - 1 =
    // -0.5 with sub.
    CheckValueOps(kReflectTint, &CTestReflect::m_Tint, ColorRgb(0.5f, 0.5f, 0.5f), ColorRgb(0.25f, 0, 1),
                  ColorRgb(0.25f, 0, 1), ColorRgb(0.75f, 0.5f, 1.5f), ColorRgb(0.25f, 0.5f, -0.5f));

    // Both transforms have a rotation and a translation, so the order of the factors matters and a
    // swapped product would fail.
    const Iso3 place = Rotation2(0.5f, 1, 2), placeBy = Rotation2(-1.25f, 3, -4);
    CheckValueOps(kReflectPlace, &CTestReflect::m_Place, place, placeBy, placeBy, Product(place, placeBy),
                  ProductInverse(place, placeBy));
    const Iso4 frame = RotationZ(0.5f, Vec3(1, 2, 3)), frameBy = RotationZ(2.0f, Vec3(-1, 0, 5));
    CheckValueOps(kReflectFrame, &CTestReflect::m_Frame, frame, frameBy, frameBy, Product(frame, frameBy),
                  ProductInverse(frame, frameBy));
    // Quat Sub composes with the operand's inverse, so that it undoes Add.
    const Quat turn(0.5f, 0.5f, 0.5f, 0.5f), turnBy(0.0f, 0.0f, 0.6f, 0.8f);
    // turnBy has unit length (0.6 * 0.6 + 0.8 * 0.8 = 1), so negating x, y and z is enough to
    // invert it.
    Quat inverse(turnBy.w, -turnBy.x, -turnBy.y, -turnBy.z);
    CheckValueOps(kReflectTurn, &CTestReflect::m_Turn, turn, turnBy, turnBy, Product(turn, turnBy),
                  Product(turn, inverse));
    CTestReflect nod;
    CTestPath path(ReflectMember(kReflectTurn));
    nod.m_Turn = turn;
    nod.ParamAdd(path, &turnBy);
    nod.ParamSub(path, &turnBy);
    EXPECT_TRUE(nod.m_Turn.Compare(turn, 1e-5f));
    // Its true inverse is 0.5, and 2 * 0.5 gives turn back. Multiplying by the conjugate, as for a
    // unit quaternion, would leave four times turn.
    const Quat doubled(2.0f, 0, 0, 0); // not a unit: Sub still undoes Add
    nod.ParamAdd(path, &doubled);
    nod.ParamSub(path, &doubled);
    EXPECT_TRUE(nod.m_Turn.Compare(turn, 1e-5f));
}

TEST(MwParam, struct_components_by_index_and_the_length_of_vectors)
{
    CTestReflect nod;
    nod.m_Pos = Vec3(1, 2, 3);
    const float add = 1.5f;
    // Component 1 is y: 2 + 1.5 = 3.5, with x and z untouched. The temporary path lives until the
    // call has returned.
    EXPECT_EQ(nod.ParamAdd(CTestPath(ReflectMember(kReflectPos)).Then(1, CMwMemberPath::kKindIndex), &add), 0u);
    EXPECT_TRUE(nod.m_Pos.CompareExact(Vec3(1, 3.5f, 3)));
    // Component 2 is z: 3 - 1.5 = 1.5.
    EXPECT_EQ(nod.ParamSub(CTestPath(ReflectMember(kReflectPos)).Then(2, CMwMemberPath::kKindIndex), &add), 0u);
    EXPECT_TRUE(nod.m_Pos.CompareExact(Vec3(1, 3.5f, 1.5f)));
    EXPECT_EQ(nod.ParamSet(CTestPath(ReflectMember(kReflectPos)).Then(0, CMwMemberPath::kKindIndex), &add), 0u);
    EXPECT_TRUE(nod.m_Pos.CompareExact(Vec3(1.5f, 3.5f, 1.5f)));

    // The index is a component's position in memory order, or kLengthIndex for the length of a
    // vector. Result 0 means success and 2 means the index selects nothing.
    struct Case
    {
        u32 member;
        u32 index;
        u32 result;
        float value;                      // read through the holder when the result is 0
        // A length is stored nowhere in the node, so it needs the holder's own storage, while a
        // component is pointed at in place.
        bool inHolder;                    // computed into the holder's inline storage
    } const cases[] = {
        {kReflectUv, CMwMemberPath::kLengthIndex, 0, 5.0f, true},     // (3, 4)
        {kReflectPlane, CMwMemberPath::kLengthIndex, 0, 10.0f, true}, // all four components
        {kReflectPos, 2, 0, 1.5f, false},
        {kReflectPos, 3, 2, 0, false},                               // outside the struct
        {kReflectTint, CMwMemberPath::kLengthIndex, 2, 0, false},    // colours have no length
        {kReflectTint, 1, 0, 0.25f, false},
        {kReflectTurn, 0, 0, 9.0f, false},                           // w first
        {kReflectPlace, 5, 0, 8.0f, false},                          // ty
        {kReflectPlace, 6, 2, 0, false},
        {kReflectFrame, 11, 0, 7.0f, false},                         // tz
        {kReflectFrame, CMwMemberPath::kLengthIndex, 2, 0, false},
    };
    // Values chosen for easy lengths: the root of 9 + 16 is 5, and the root of four times 25 is
    // 10.
    nod.m_Uv = Vec2(3, 4);
    nod.m_Plane = Vec4(5, 5, 5, 5);
    nod.m_Tint = ColorRgb(0, 0.25f, 0);
    nod.m_Turn = Quat(9, 1, 1, 1);
    // The translation follows the matrix: after four floats in an Iso3, so ty is index 5, and
    // after nine in an Iso4, so tz is index 11.
    nod.m_Place.ty = 8;
    nod.m_Frame.tz = 7;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << ReflectMember(c.member)->m_Name << " " << s32(c.index));
        CTestPath path(ReflectMember(c.member));
        path.Then(c.index, CMwMemberPath::kKindIndex);
        CMwCmdValueHolder held;
        // Taken anew in each round, because the write of 99 in an earlier round may have changed
        // the vector.
        const Vec3 before = nod.m_Pos;
        ASSERT_EQ(nod.ParamGet(path, &held), c.result);
        if (c.result == 0)
        {
            // Read before the write below, since for a component the holder points into the node
            // and would then show 99.
            EXPECT_FLOAT_EQ(held.As<float>(), c.value);
            EXPECT_EQ(held.m_Value == held.m_Inline, c.inHolder);
        }
        const float v = 99.0f;
        // A length can be read but not written, so setting it is refused even for vectors. For a
        // component, set and get give the same result code.
        EXPECT_EQ(nod.ParamSet(path, &v), c.index == CMwMemberPath::kLengthIndex ? 2u : c.result);
        if (c.result)
        {
            EXPECT_TRUE(nod.m_Pos.CompareExact(before)); // nothing changed
        }
    }

    // A name entry selects no component.
    CTestPath named(ReflectMember(kReflectPos));
    // The kind of the entry decides, so an entry of kind name is refused whatever its value is.
    named.Then(NameIdFromString("x").m_Value, CMwMemberPath::kKindName);
    CMwCmdValueHolder held;
    EXPECT_EQ(nod.ParamGet(named, &held), 2u);
}

TEST(MwParam, a_class_member_yields_its_node_and_passes_the_rest_of_a_path_on)
{
    CTestReflect nod;
    CTestReflectChild child;
    CTestPath whole(ReflectMember(kReflectChild));
    EXPECT_EQ(nod.ParamSet(whole, &child), 0u); // the operand is the node itself
    EXPECT_EQ(nod.m_Child, &child);
    EXPECT_EQ(child.GetRefCount(), 0u);         // the plain handler counts nothing
    CMwCmdValueHolder held;
    EXPECT_EQ(nod.ParamGet(whole, &held), 0u);
    // The holder likewise carries the node itself, not the address of the member that points to
    // it.
    EXPECT_EQ(held.GetNod(), &child);
    // Add and Sub report success on a node reference but leave it alone.
    EXPECT_EQ(nod.ParamAdd(whole, &child), 0u);
    EXPECT_EQ(nod.ParamSub(whole, &child), 0u);
    EXPECT_EQ(nod.m_Child, &child);

    CTestPath value(ReflectMember(kReflectChild));
    // A member entry stores the address of its descriptor as an integer, and the kind tells the
    // path how to read it.
    value.Then(reinterpret_cast<uintptr_t>(GetMemberInfoById(kReflectChildValueId)), CMwMemberPath::kKindMember);
    const float quarter = 0.25f;
    // Set to 0.25, then 0.25 added: the child ends at 0.5, so both calls went through the
    // reference to the child's own member.
    EXPECT_EQ(nod.ParamSet(value, &quarter), 0u);
    EXPECT_EQ(nod.ParamAdd(value, &quarter), 0u);
    EXPECT_EQ(child.m_Value, 0.5f);
    ASSERT_EQ(nod.ParamGet(value, &held), 0u);
    // The holder points into the child and is good only as long as the child lives.
    EXPECT_EQ(held.m_Value, &child.m_Value);

    nod.m_Child = nullptr;
    // Without a node there is nothing to follow the path into, so get, set and sub all answer 2.
    EXPECT_EQ(nod.ParamGet(value, &held), 2u);
    EXPECT_EQ(nod.ParamSet(value, &quarter), 2u);
    EXPECT_EQ(nod.ParamSub(value, &quarter), 2u);
    // The reference itself can still be set while it is null; only going through it fails.
    EXPECT_EQ(nod.ParamSet(whole, nullptr), 0u);
}

TEST(MwParam, the_counted_class_handler_moves_one_reference)
{
    CTestReflect nod;
    CTestReflectChild* a = new CTestReflectChild;
    CTestReflectChild* b = new CTestReflectChild;
    // The test holds one reference of its own to each node, so both survive while the member takes
    // and drops its own.
    a->AddRef();
    b->AddRef();
    CTestPath held(ReflectMember(kReflectHeld));
    EXPECT_EQ(nod.ParamSet(held, a), 0u);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(nod.ParamSet(held, a), 0u); // the same node again keeps one reference
    EXPECT_EQ(a->GetRefCount(), 2u);
    // Replacing moves one reference: a drops from 2 to 1 and b rises from 1 to 2.
    EXPECT_EQ(nod.ParamSet(held, b), 0u);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 2u);
    EXPECT_EQ(nod.m_Held, b);
    a->Release();                          // deleted
    // Gives up the test's reference, leaving the member as the only owner of b.
    b->Release();
    EXPECT_EQ(b->GetRefCount(), 1u);       // the member keeps it alive
    EXPECT_EQ(nod.ParamSet(held, nullptr), 0u); // the last reference goes: deleted (ASan)
    EXPECT_EQ(nod.m_Held, nullptr);
}

TEST(MwParam, actions_and_procedures_run_when_set_and_hold_no_value)
{
    CTestReflect nod;
    CTestPath run(ReflectMember(kReflectRun));
    // Setting an action calls its method, and a null operand is accepted.
    EXPECT_EQ(nod.ParamSet(run, nullptr), 0u);
    EXPECT_EQ(nod.m_RunCount, 1u);
    CMwCmdValueHolder held;
    EXPECT_EQ(nod.ParamGet(run, &held), 0u);
    EXPECT_EQ(nod.ParamAdd(run, nullptr), 0u);
    // Still 1: get and add report success but do not run the action.
    EXPECT_EQ(nod.m_RunCount, 1u);

    // Arguments ride in the path below the member, lowest index first.
    u32 on = 1;
    CTestReflectChild target;
    float amount = 2.5f;
    // Four entries: the member and its three arguments.
    CMwMemberPath call(4);
    // Every push goes to index 0 and moves the earlier entries up. The member therefore goes in
    // first to end at index 3, and the arguments follow in reverse, so that the first one ends at
    // index 0.
    call.PushFrontMember(ReflectMember(kReflectCall));
    call.PushFront(reinterpret_cast<uintptr_t>(&amount), 0x10000009);
    call.PushFront(reinterpret_cast<uintptr_t>(&target), 0x10000002);
    call.PushFront(reinterpret_cast<uintptr_t>(&on), 0x10000001);
    // Puts the cursor back at the start of the path, the member's entry at the highest index.
    call.ResetCursor();
    EXPECT_EQ(nod.ParamSet(&call, nullptr), 0u);
    ASSERT_EQ(nod.m_CallArguments.size(), 3u);
    // The procedure receives the raw entries, here addresses of locals, which have to live until
    // the call is over.
    EXPECT_EQ(nod.m_CallArguments[0], reinterpret_cast<uintptr_t>(&on));
    EXPECT_EQ(nod.m_CallArguments[1], reinterpret_cast<uintptr_t>(&target));
    EXPECT_EQ(nod.m_CallArguments[2], reinterpret_cast<uintptr_t>(&amount));

    // A parameter reads as the zero of its type; a class-id parameter as null.
    struct Case
    {
        // The procedure has three parameters, so index 3 is the first one outside and gives 2.
        u32 index;
        u32 result;
        bool null;
    } const cases[] = {{0, 0, false}, {1, 0, true}, {2, 0, false}, {3, 2, true}};
    for (const Case& c : cases)
    {
        CTestPath param(ReflectMember(kReflectCall));
        param.Then(c.index, CMwMemberPath::kKindIndex);
        CMwCmdValueHolder zero;
        // Starts with a value that is not null, so a null found afterwards must have been written
        // by the get.
        zero.m_Value = &zero;
        ASSERT_EQ(nod.ParamGet(param, &zero), c.result) << c.index;
        if (c.result == 0)
        {
            EXPECT_EQ(zero.m_Value == nullptr, c.null) << c.index;
            if (!c.null)
            {
                // One check fits both types, since false and 0.0f are each four zero bytes.
                EXPECT_EQ(zero.As<u32>(), 0u) << c.index; // false, 0.0f
            }
        }
    }
    // The zeros that are not 0: the identity transform and empty strings.
    CMwMemberInfo desc = *ReflectMember(kReflectCall);
    // The descriptor only points at this array, which must stay alive as long as it is used.
    const CMwProcParam params[] = {{kMwTypeIso4, "Frame", 0}, {kMwTypeString, "Name", 0}};
    desc.m_Params = params;
    desc.m_ParamCount = 2;
    for (u32 k = 0; k < 2; ++k)
    {
        CTestPath param(&desc);
        param.Then(k, CMwMemberPath::kKindIndex);
        CMwMemberPath* p = param;
        p->SetCursor(0); // the member's own entry consumed, as member access does
        CMwCmdValueHolder zero;
        // Calls the handler directly and with a null node: the zero of a parameter depends on the
        // descriptor alone, not on an object.
        ASSERT_EQ(Handler(kMwTypeProc)->GetValue(nullptr, p, &zero), 0u);
        if (k == 0)
        {
            Iso4 identity;
            identity.SetIdentity();
            EXPECT_TRUE(zero.As<Iso4>().CompareExact(identity));
        }
        else
            EXPECT_TRUE(zero.As<CClassicString>().IsEmpty());
    }
}

/*
================
Text conversion
================
*/

namespace
{

// Puts a field width into its place among the option bits, to be combined with the flags.
constexpr u32 Width(u32 w) { return w << kMwTextWidthShift; }

// Kept apart from the tests so that the same cases run under the default locale and under one with
// a decimal comma.
void CheckNumberText()
{
    // In these cases a lone "o" reads as true but "off" as false in either letter case. Naturals
    // skip blanks between digits, so " 12 3" gives 123, while the integer "1 234" ends at 1.
    // Numbers out of range stop at the limit of their type.
    struct FromCase
    {
        u32 code;
        const char16_t* text;
        u32 options;
        u32 bits;                         // the value's bits in the holder
    } const from[] = {
        {kMwTypeBool, u"true", 0, 1},
        {kMwTypeBool, u"On", 0, 1},
        {kMwTypeBool, u"Oui", 0, 1},
        {kMwTypeBool, u"1", 0, 1},
        {kMwTypeBool, u"T", 0, 1},
        {kMwTypeBool, u"false", 0, 0},
        {kMwTypeBool, u"0", 0, 0},
        {kMwTypeBool, u"", 0, 0},
        {kMwTypeBool, u"yes", 0, 0},
        {kMwTypeBool, u"off", 0, 0},      // not "On"
        {kMwTypeBool, u"OFF", 0, 0},
        {kMwTypeBool, u"o", 0, 1},
        {kMwTypeInteger, u"  -42abc", 0, u32(-42)},
        {kMwTypeInteger, u"+7", 0, 7},
        {kMwTypeInteger, u"abc", 0, 0},
        {kMwTypeInteger, u"1 234", 0, 1}, // atoi stops at the blank
        {kMwTypeInteger, u"99999999999", 0, 0x7FFFFFFF},
        {kMwTypeInteger, u"-99999999999", 0, 0x80000000},
        {kMwTypeIntegerRange, u"12", 0, 12},
        {kMwTypeNatural, u" 12 3\r\n", 0, 123},
        {kMwTypeNatural, u"4000000000", 0, 4000000000u}, // the whole u32 range reads back
        {kMwTypeNatural, u"99999999999", 0, 0xFFFFFFFF},
        {kMwTypeNatural, u"-1", 0, 0xFFFFFFFF},
        {kMwTypeNatural, u"ff", kMwTextHex, 0xFF},
        {kMwTypeNatural, u"0x1F", kMwTextHex, 0x1F},
        {kMwTypeNatural, u"x", 0, 0},
        {kMwTypeNaturalRange, u"9", 0, 9},
    };
    for (const FromCase& c : from)
    {
        SCOPED_TRACE(testing::Message() << g_MwTypes[c.code].m_Name << " \"" << CClassicStringInt(c.text).GetNarrow().Text() << "\"");
        const CMwCmdValueHolder held = Parse(c.code, c.text, c.options);
        // Parsed numbers and booleans live in the holder itself, so they do not depend on the text
        // they came from.
        ASSERT_EQ(held.m_Value, held.m_Inline);
        EXPECT_EQ(held.As<u32>(), c.bits);
    }

    // "1,5" must read as 1 even where the locale uses a decimal comma, because only the point is
    // accepted.
    struct RealCase
    {
        const char16_t* text;
        float value;
    } const reals[] = {{u" 0.25 ", 0.25f}, {u"-1.5e2", -150.0f}, {u"1,5", 1.0f}, {u"", 0.0f}, {u"x", 0.0f}};
    for (const RealCase& c : reals)
        EXPECT_FLOAT_EQ(Parse(kMwTypeRealRange, c.text).As<float>(), c.value);

    // Decimal digits are grouped in threes and hexadecimal digits in fours, counted from the
    // right. Zero fill applies to decimal naturals only: integers pad with blanks, and hexadecimal
    // text ignores the width, so 7 with width 3 stays "0x7".
    struct ToCase
    {
        u32 code;
        u32 bits;
        u32 options;
        const char16_t* text;
    } const to[] = {
        {kMwTypeBool, 1, 0, u"True"},
        {kMwTypeBool, 0, 0, u"False"},
        {kMwTypeInteger, 1234567, kMwTextOptionsFromString, u"1 234 567"},
        {kMwTypeInteger, 1234567, 0, u"1234567"},
        {kMwTypeInteger, u32(-5), Width(4), u"  -5"},
        {kMwTypeInteger, u32(-5), Width(4) | kMwTextZeroFill, u"  -5"}, // integers pad with blanks
        {kMwTypeIntegerRange, u32(-1234), kMwTextGroup, u"-1 234"},
        {kMwTypeNatural, 255, kMwTextHex, u"0xFF"},
        {kMwTypeNatural, 255, 0, u"255"},
        {kMwTypeNatural, 0x80000000, 0, u"2147483648"}, // unsigned, not -2147483648
        {kMwTypeNatural, 0xFFFFFFFF, kMwTextGroup, u"4 294 967 295"},
        {kMwTypeNatural, 255, Width(6) | kMwTextZeroFill, u"000255"},
        {kMwTypeNatural, 255, Width(6), u"   255"},
        {kMwTypeNatural, 0x12345678, kMwTextHex | kMwTextGroup, u"0x1234 5678"},
        {kMwTypeNaturalRange, 7, Width(3) | kMwTextZeroFill | kMwTextHex, u"0x7"},
    };
    for (const ToCase& c : to)
    {
        SCOPED_TRACE(testing::Message() << g_MwTypes[c.code].m_Name << " " << c.bits << " " << c.options);
        EXPECT_EQ(Text(c.code, &c.bits, nullptr, c.options), c.text);
    }
    // With these options reals show three significant digits: 0.123456 becomes 0.123 and
    // -0.0001234 becomes -0.000123. Large values switch to an exponent.
    const float values[] = {0.123456f, 2.5f, 1e10f, -0.0001234f};
    const char16_t* texts[] = {u"0.123", u"2.5", u"1e+10", u"-0.000123"};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(Text(kMwTypeReal, &values[i], nullptr, kMwTextOptionsFromString), texts[i]);
}

} // namespace

TEST(MwParam, number_and_boolean_text_both_ways)
{
    CheckNumberText();
}

TEST(MwParam, number_text_holds_under_a_comma_decimal_locale)
{
    CommaLocale comma;
    // Such a locale may not be installed, and the test then counts as skipped instead of passing
    // without having checked anything.
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal locale installed";
    CheckNumberText();
}

TEST(MwParam, string_text_and_enumeration_names)
{
    // String: 8-bit, non-ASCII units become '_', the result in the shared scratch text.
    const CMwCmdValueHolder narrow = Parse(kMwTypeString, u"caf\u00e9 \u4e2d");
    // The result is the shared text itself, so the next string parsed replaces it.
    EXPECT_EQ(narrow.m_Value, &MwParamScratchText());
    EXPECT_EQ(S(narrow.As<CClassicString>()), "caf_ _");
    // The first three bytes are the UTF-8 byte order mark. It selects the decoding and does not
    // appear in the result.
    const CClassicString marked("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9"), latin("\xE9t\xE9");
    EXPECT_EQ(Text(kMwTypeString, &marked, nullptr, 0), u"\u00e9t\u00e9"); // marked: UTF-8
    EXPECT_EQ(Text(kMwTypeString, &latin, nullptr, 0), u"\u00e9t\u00e9");  // else byte by byte

    // StringInt: the text itself.
    const CClassicStringInt wide(u"\u4e2d\u6587");
    CMwCmdValueHolder held;
    Handler(kMwTypeStringInt)->FromText(&held, wide, nullptr, nullptr);
    // No copy is made: the holder points at the given text, which therefore has to outlive it.
    EXPECT_EQ(held.m_Value, &wide);
    EXPECT_EQ(Text(kMwTypeStringInt, &wide, nullptr, 0), u"\u4e2d\u6587");

    // Enum: names only; a value beyond them is reported.
    const CMwMemberInfo* kind = ReflectMember(kReflectKind);
    // The enumeration has two names, so 1 is the last valid value and 2 the first beyond them.
    const u32 large = 1, beyond = 2;
    TakeLog();
    EXPECT_EQ(Text(kMwTypeEnum, &large, kind, 0), u"|Kind|Large");
    EXPECT_EQ(TakeLog(), "");
    // A value without a name gives a fixed text and one log line instead of reading past the
    // names.
    EXPECT_EQ(Text(kMwTypeEnum, &beyond, kind, 0), u"Index hors limite!!");
    EXPECT_EQ(TakeLog(), "Assertion sur EnumCount!!!\r\n");
    EXPECT_FALSE(Handler(kMwTypeEnum)->CanFromText());

    // A handler without text hands the shared scratch text back.
    MwParamScratchText() = "left over";
    const Vec3 v;
    // The vector plays no part: the text set just before comes back, which shows that nothing was
    // written.
    EXPECT_EQ(Text(kMwTypeVec3, &v, nullptr, 0), u"left over");
}

/*
================
Enumeration of sub-paths
================
*/

namespace
{

// Collects what an enumeration reports. It is passed as the untyped target and is turned back into
// its type in Record.
struct CSeen
{
    std::vector<std::pair<u32, uintptr_t>> m_Entries; // kind and value of entry 0 at each call
    std::vector<u32> m_Counts;
    // The default is so high that an enumeration runs to its end unless a test lowers it.
    u32 m_StopAfter = 0xFFFFFFFF;

    static bool Record(void* target, CMwMemberPath* path, void*)
    {
        CSeen& seen = *static_cast<CSeen*>(target);
        // Each path arrives with its cursor on the outermost entry, ready to be used for an
        // access.
        EXPECT_EQ(path->GetCursor(), s32(path->GetCount()) - 1);
        // The entry is copied out, because the enumeration works in one scratch path that changes
        // between calls.
        seen.m_Entries.push_back({path->GetKind(0), path->GetEntry(0)});
        seen.m_Counts.push_back(path->GetCount());
        // False ends the enumeration. The entry is stored first, so with a limit of 1 the first
        // call already gives 1 < 1 and stops.
        return seen.m_Entries.size() < seen.m_StopAfter;
    }
};

} // namespace

TEST(MwParam, enumeration_lists_components_parameters_and_the_members_of_a_held_node)
{
    CTestReflect nod;
    // Working space for the enumerations below, which leave the last path in it.
    CMwMemberPath scratch;

    CSeen vec3;
    CTestPath pos(ReflectMember(kReflectPos));
    // The last argument is the first component to list: starting at 1 skips x and leaves y and z.
    Handler(kMwTypeVec3)->EnumerateSubPaths(&nod, pos, &scratch, &vec3, &CSeen::Record, nullptr, 1);
    const std::vector<std::pair<u32, uintptr_t>> components = {{1, 1}, {1, 2}};
    EXPECT_EQ(vec3.m_Entries, components);
    // Two entries each: the component at index 0 and the member it belongs to at index 1.
    EXPECT_EQ(vec3.m_Counts, (std::vector<u32>{2, 2}));
    EXPECT_EQ(scratch.GetMember(1), ReflectMember(kReflectPos));

    CSeen stop;
    // A frame has twelve components, so a single recorded entry shows that the false was obeyed.
    stop.m_StopAfter = 1;
    Handler(kMwTypeIso4)->EnumerateSubPaths(&nod, CTestPath(ReflectMember(kReflectFrame)), &scratch, &stop,
                                            &CSeen::Record, nullptr, 0);
    EXPECT_EQ(stop.m_Entries.size(), 1u);

    CSeen proc;
    Handler(kMwTypeProc)->EnumerateSubPaths(&nod, CTestPath(ReflectMember(kReflectCall)), &scratch, &proc,
                                            &CSeen::Record, nullptr, 0);
    // One index entry per parameter, numbered from 0, as a get on a parameter expects.
    EXPECT_EQ(proc.m_Entries, (std::vector<std::pair<u32, uintptr_t>>{{1, 0}, {1, 1}, {1, 2}}));

    CSeen none;
    // A plain number has no parts, so the callback is never called.
    Handler(kMwTypeReal)->EnumerateSubPaths(&nod, CTestPath(ReflectMember(kReflectSpeed)), &scratch, &none,
                                            &CSeen::Record, nullptr, 0);
    Handler(kMwTypeClass)->EnumerateSubPaths(&nod, CTestPath(ReflectMember(kReflectChild)), &scratch, &none,
                                             &CSeen::Record, nullptr, 0); // null node: nothing
    EXPECT_TRUE(none.m_Entries.empty());

    CTestReflectChild child;
    nod.m_Child = &child;
    CSeen members;
    Handler(kMwTypeClass)->EnumerateSubPaths(&nod, CTestPath(ReflectMember(kReflectChild)), &scratch, &members,
                                             &CSeen::Record, nullptr, 0);
    // Stops the test here if entries are missing, since the checks below read them by position.
    ASSERT_EQ(members.m_Entries.size(), 6u); // IdName, Value, Pos, Next, Weight, Parent
    // The member inherited from the base class comes before the child's own. Kind 0 marks a member
    // entry, whose value is the descriptor's address.
    EXPECT_EQ(members.m_Entries[0], std::make_pair(0u, reinterpret_cast<uintptr_t>(GetMemberInfoById(kMwMemberId_IdName))));
    EXPECT_EQ(members.m_Entries[1], std::make_pair(0u, reinterpret_cast<uintptr_t>(GetMemberInfoById(kReflectChildValueId))));
    EXPECT_EQ(scratch.GetMember(1), ReflectMember(kReflectChild));
}
