// Member descriptors: one static record per reflected member of a class, listed in the class's
// member table (MwClassInfo.h). A descriptor gives the member's type code, id, public name, display
// label and access, reaches the member's value through an accessor thunk (never a byte offset:
// the classes are polymorphic), and carries the extension of its type code. LinkClassRegistry
// binds each descriptor to the handler of its type code (MwParam.h).
//
// Declaring members, in the class's .cpp (or as static members of the class, which may then
// reach private fields):
//
//     static const char* const s_KindNames[] = {"|Kind|Small", "|Kind|Large"};
//     CMwMemberInfo s_Speed = MwReal(MW_FIELD(CFoo, m_Speed), 0x0B0AB000, "Speed", "Speed", kMwAccessReadWrite);
//     CMwMemberInfo s_Kind = MwEnum(MW_FIELD(CFoo, m_Kind), 0x0B0AB001, "Kind", "Kind", kMwAccessReadWrite,
//                                   "Kind", s_KindNames);
//     CMwMemberInfo s_Child = MwClass(MW_FIELD(CFoo, m_Child), 0x0B0AB002, "Child", "Child", kMwAccessRead);
//     CMwMemberInfo s_Size = MwNatural(MwComputed("m_Size"), 0x0B0AB003, "Size", "Size", kMwAccessComputed);
//     CMwMemberInfo s_Reset = MwAction<&CFoo::Reset>(0x0B0AB004, "Reset", "Reset", kMwAccessReadWrite);
//     CMwMemberInfo s_Files = MwArray<kMwTypeNatural>(MW_FIELD(CFoo, m_Files), 0x0B0AB005, "Files", "Files",
//                                                     kMwAccessReadWrite, "File", 0xF);
//     CMwMemberInfo* const s_FooMembers[] = {&s_Speed, &s_Kind, &s_Child, &s_Size, &s_Reset, &s_Files};
//
// Each builder takes only a field of its type (a float for MwReal, a CClassicString for
// MwString, a pointer to a node class for MwClass, whose class record it takes from the pointer
// type), so a descriptor cannot name a field of the wrong type. The accessor casts the node to
// the class that declares the field; member access calls it only on nodes of the member's class,
// and LinkClassRegistry refuses a table whose fields belong to a class the owner is not.
#pragma once

#include "objectmodel/MwParamTypes.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

#include <cstddef>
#include <type_traits>

class CMwClassInfo;
class CMwMemberPath;
class CMwNod;
class CMwParam;

// Type codes. Archived paths and scripts store them: they never change.
// ORDER TYPECODE: the type table of MwParamTable.cpp has one row per code in this order. The array
// codes of an element type are its code + 1, 2, 3 (kinds A, B, C).
enum : u32
{
    kMwTypeAction = 0,
    kMwTypeBool = 1,          // 2-4 arrays
    kMwTypeClass = 5,         // 6-8 arrays
    kMwTypeColor = 9,         // 10-12 arrays
    kMwTypeEnum = 13,
    kMwTypeInteger = 14,      // 15-17 arrays
    kMwTypeIntegerRange = 18,
    kMwTypeIso4 = 19,         // 20-22 arrays
    kMwTypeIso3 = 23,         // 24-26 arrays
    kMwTypeNatural = 27,      // 28-30 arrays
    kMwTypeNaturalRange = 31,
    kMwTypeReal = 32,         // 33-35 arrays
    kMwTypeRealRange = 36,
    kMwTypeString = 37,       // 38-40 arrays
    kMwTypeStringInt = 41,    // 42-44 arrays
    kMwTypeVec2 = 45,         // 46-48 arrays
    kMwTypeVec3 = 49,         // 50-52 arrays
    kMwTypeVec4 = 53,         // 54-56 arrays
    kMwTypeQuat = 57,         // 58-60 arrays
    kMwTypeProc = 61,
    kMwTypeRefBuffer = 62,
};
constexpr u32 kMwTypeCodeCount = 63;      // a descriptor's code is below it

// The fourteen element types that have array codes.
constexpr bool MwHasArrayCodes(u32 code)
{
    return code == kMwTypeBool || code == kMwTypeClass || code == kMwTypeColor || code == kMwTypeInteger ||
           code == kMwTypeIso4 || code == kMwTypeIso3 || code == kMwTypeNatural || code == kMwTypeReal ||
           code == kMwTypeString || code == kMwTypeStringInt || code == kMwTypeVec2 || code == kMwTypeVec3 ||
           code == kMwTypeVec4 || code == kMwTypeQuat;
}

// Container kinds of the array codes: element code + kind.
enum EMwKind : u8
{
    kMwKindNone = 0,                      // a single value
    kMwKindA = 1,                         // CFastArray: storage of exactly count elements
    kMwKindB = 2,                         // CFastBuffer: spare capacity
    kMwKindC = 3,                         // CFastSegmentedBuffer: fixed count under member access
};

// Access bits of a descriptor.
enum : u32
{
    kMwAccessRead = 0x01,
    kMwAccessWrite = 0x02,
    kMwAccessVirtualGet = 0x10,           // read through the class's VirtualParamGet
    kMwAccessVirtualSet = 0x20,           // written through VirtualParamSet
    kMwAccessVirtualAdd = 0x40,
    kMwAccessVirtualSub = 0x80,

    kMwAccessReadWrite = kMwAccessRead | kMwAccessWrite,
    kMwAccessComputed = kMwAccessRead | kMwAccessVirtualGet, // read-only, produced by the class
};

// Presentation flags bit that element descriptors synthesised by DescribePathEnd drop.
constexpr u32 kMwFlagsNotForElements = 0x04;

typedef void* (*MwFieldAccessor)(CMwNod* nod);                  // address of the value in nod
typedef void (*MwActionMethod)(CMwNod* nod);
typedef void (*MwProcMethod)(CMwNod* nod, CMwMemberPath* path); // arguments in the path's entries

// One parameter of a Proc member.
struct CMwProcParam
{
    u32 m_Type;                           // a type code, or the class id of a node parameter
    const char* m_Name;
    u8 m_Flags;                           // bit 0: evaluated before the call; bit 1: written back after it
};

// Minimum or maximum of a range member, typed like the value.
union UMwBound
{
    s32 m_Integer;
    u32 m_Natural;
    float m_Real;

    constexpr UMwBound() : m_Integer(0) {}
    constexpr UMwBound(s32 v) : m_Integer(v) {}
    constexpr UMwBound(u32 v) : m_Natural(v) {}
    constexpr UMwBound(float v) : m_Real(v) {}
};

// The descriptor. Static data, except the handler, which LinkClassRegistry sets from the type
// code; until then it is null. One struct carries every extension, so that member access can
// synthesise a descriptor for an array element or a struct component in a local one. Fields of
// other type codes stay zero.
struct CMwMemberInfo
{
    u32 m_TypeCode;
    u32 m_MemberId;                       // owning class id | index
    CMwParam* m_Handler;
    const char* m_Name;                   // public name: member paths, scripts, settings files
    const char* m_FieldName;              // "m_Name"; the name again for actions; "" for components
    const char* m_Label;                  // display label
    u32 m_Access;
    u32 m_Flags;                          // presentation flags, carried for editors

    MwFieldAccessor m_Field = nullptr;    // null: no storage, the class computes it (access 0x10...)
    u32 m_FieldClassId = 0;               // class declaring the field or method; 0 for none
    MwActionMethod m_Action = nullptr;    // Action: called when the member is set
    MwProcMethod m_Proc = nullptr;        // Proc: called with the path when the member is set
    const CMwProcParam* m_Params = nullptr; // Proc
    u32 m_ParamCount = 0;
    CMwClassInfo* m_ClassInfo = nullptr;  // Class: the referenced class; Class arrays: the element class
    u32 m_Counted = 0;                    // Class: non-zero binds the reference-counting handler
    const char* m_EnumName = nullptr;     // Enum, e.g. "Kind"
    const char* const* m_ValueNames = nullptr; // Enum: index = value
    u32 m_ValueCount = 0;
    UMwBound m_Min;                       // ranges; not enforced by member access
    UMwBound m_Max;
    u32 m_ElementAccess = 0;              // arrays: access bits of one element
    const char* m_ElementName = nullptr;  // arrays: singular name ("Request")
    u32 m_ElementType = 0;                // arrays: the elements' code (5, 27, 32, 37 ...)

    constexpr CMwMemberInfo()
        : m_TypeCode(0), m_MemberId(0), m_Handler(nullptr), m_Name(""), m_FieldName(""), m_Label(""), m_Access(0),
          m_Flags(0)
    {
    }
    // The common fields; what a descriptor without storage or extension needs.
    constexpr CMwMemberInfo(u32 typeCode, u32 memberId, CMwParam* handler, const char* name, const char* fieldName,
                            const char* label, u32 access, u32 flags)
        : m_TypeCode(typeCode), m_MemberId(memberId), m_Handler(handler), m_Name(name), m_FieldName(fieldName),
          m_Label(label), m_Access(access), m_Flags(flags)
    {
    }

    void BindHandler();                   // the handler of the type code (code already checked)
    // What is wrong with the extension of a descriptor listed by owner, or null. The registry's
    // member check asks each descriptor at link.
    const char* CheckFault(const CMwClassInfo& owner) const;
};

/*
================
Fields and methods
================
*/

template <class M> struct TMwMemberPointer;
template <class C, class T> struct TMwMemberPointer<T C::*>
{
    typedef C Class;
    typedef T Type;
};

// A reflected field of type T: its accessor, the data member's name and the declaring class.
template <class T> struct TMwField
{
    MwFieldAccessor m_Accessor;
    const char* m_Name;
    u32 m_ClassId;
};

template <auto kField> void* MwFieldThunk(CMwNod* nod)
{
    typedef typename TMwMemberPointer<decltype(kField)>::Class C;
    return &(static_cast<C*>(nod)->*kField);
}

template <auto kField> constexpr TMwField<typename TMwMemberPointer<decltype(kField)>::Type> MwFieldOf(const char* name)
{
    typedef TMwMemberPointer<decltype(kField)> P;
    static_assert(std::is_base_of<CMwNod, typename P::Class>::value, "reflected fields belong to node classes");
    return {&MwFieldThunk<kField>, name, P::Class::kClassId};
}

// MW_FIELD(CFoo, m_Speed): the field with its name as the field name.
#define MW_FIELD(m_class, m_field) MwFieldOf<&m_class::m_field>(#m_field)

// A member without storage of its own: the class's VirtualParam* produce and take its value.
struct CMwComputed
{
    const char* m_FieldName;
    template <class T> constexpr operator TMwField<T>() const { return {nullptr, m_FieldName, 0}; }
};
constexpr CMwComputed MwComputed(const char* fieldName = "") { return CMwComputed{fieldName}; }

template <class M> struct TMwMethodPointer;
template <class C> struct TMwMethodPointer<void (C::*)()>
{
    typedef C Class;
};
template <class C> struct TMwMethodPointer<void (C::*)(CMwMemberPath*)>
{
    typedef C Class;
};

template <auto kMethod> void MwActionThunk(CMwNod* nod)
{
    (static_cast<typename TMwMethodPointer<decltype(kMethod)>::Class*>(nod)->*kMethod)();
}
template <auto kMethod> void MwProcThunk(CMwNod* nod, CMwMemberPath* path)
{
    (static_cast<typename TMwMethodPointer<decltype(kMethod)>::Class*>(nod)->*kMethod)(path);
}

/*
================
Storage of each single-value code, and of the containers
================
*/

template <u32 kCode> struct TMwStorage;   // no storage: Action, Proc; RefBuffer: its own class
template <> struct TMwStorage<kMwTypeBool> { typedef u32 T; };   // 0 or 1
template <> struct TMwStorage<kMwTypeClass> { typedef CMwNod* T; };
template <> struct TMwStorage<kMwTypeColor> { typedef ColorRgb T; };
template <> struct TMwStorage<kMwTypeEnum> { typedef u32 T; };
template <> struct TMwStorage<kMwTypeInteger> { typedef s32 T; };
template <> struct TMwStorage<kMwTypeIntegerRange> { typedef s32 T; };
template <> struct TMwStorage<kMwTypeIso4> { typedef Iso4 T; };
template <> struct TMwStorage<kMwTypeIso3> { typedef Iso3 T; };
template <> struct TMwStorage<kMwTypeNatural> { typedef u32 T; };
template <> struct TMwStorage<kMwTypeNaturalRange> { typedef u32 T; };
template <> struct TMwStorage<kMwTypeReal> { typedef float T; };
template <> struct TMwStorage<kMwTypeRealRange> { typedef float T; };
template <> struct TMwStorage<kMwTypeString> { typedef CClassicString T; };
template <> struct TMwStorage<kMwTypeStringInt> { typedef CClassicStringInt T; };
template <> struct TMwStorage<kMwTypeVec2> { typedef Vec2 T; };
template <> struct TMwStorage<kMwTypeVec3> { typedef Vec3 T; };
template <> struct TMwStorage<kMwTypeVec4> { typedef Vec4 T; };
template <> struct TMwStorage<kMwTypeQuat> { typedef Quat T; };

// Container of an array member: its kind and element type.
template <class C> struct TMwContainer;
template <class T> struct TMwContainer<CFastArray<T>>
{
    typedef T Element;
    static constexpr EMwKind kKind = kMwKindA;
};
template <class T> struct TMwContainer<CFastBuffer<T>>
{
    typedef T Element;
    static constexpr EMwKind kKind = kMwKindB;
};
template <class T> struct TMwContainer<CFastSegmentedBuffer<T>>
{
    typedef T Element;
    static constexpr EMwKind kKind = kMwKindC;
};

/*
================
Builders, one per type code
================
*/

constexpr CMwMemberInfo MwMemberOf(u32 typeCode, MwFieldAccessor field, const char* fieldName, u32 fieldClassId,
                                   u32 id, const char* name, const char* label, u32 access, u32 flags)
{
    CMwMemberInfo m(typeCode, id, nullptr, name, fieldName, label, access, flags);
    m.m_Field = field;
    m.m_FieldClassId = fieldClassId;
    return m;
}

template <u32 kCode>
constexpr CMwMemberInfo MwValueOf(TMwField<typename TMwStorage<kCode>::T> field, u32 id, const char* name,
                                  const char* label, u32 access, u32 flags)
{
    return MwMemberOf(kCode, field.m_Accessor, field.m_Name, field.m_ClassId, id, name, label, access, flags);
}

#define MW_VALUE_BUILDER(m_builder, m_code)                                                                         \
    constexpr CMwMemberInfo m_builder(TMwField<TMwStorage<m_code>::T> field, u32 id, const char* name,             \
                                      const char* label, u32 access, u32 flags = 0)                               \
    {                                                                                                             \
        return MwValueOf<m_code>(field, id, name, label, access, flags);                                          \
    }
MW_VALUE_BUILDER(MwBool, kMwTypeBool)
MW_VALUE_BUILDER(MwColor, kMwTypeColor)
MW_VALUE_BUILDER(MwInteger, kMwTypeInteger)
MW_VALUE_BUILDER(MwIso4, kMwTypeIso4)
MW_VALUE_BUILDER(MwIso3, kMwTypeIso3)
MW_VALUE_BUILDER(MwNatural, kMwTypeNatural)
MW_VALUE_BUILDER(MwReal, kMwTypeReal)
MW_VALUE_BUILDER(MwString, kMwTypeString)
MW_VALUE_BUILDER(MwStringInt, kMwTypeStringInt)
MW_VALUE_BUILDER(MwVec2, kMwTypeVec2)
MW_VALUE_BUILDER(MwVec3, kMwTypeVec3)
MW_VALUE_BUILDER(MwVec4, kMwTypeVec4)
MW_VALUE_BUILDER(MwQuat, kMwTypeQuat)
#undef MW_VALUE_BUILDER

// Ranges: bounds typed like the value, carried for editors.
#define MW_RANGE_BUILDER(m_builder, m_code)                                                                         \
    constexpr CMwMemberInfo m_builder(TMwField<TMwStorage<m_code>::T> field, u32 id, const char* name,             \
                                      const char* label, u32 access, TMwStorage<m_code>::T minimum,               \
                                      TMwStorage<m_code>::T maximum, u32 flags = 0)                               \
    {                                                                                                             \
        CMwMemberInfo m = MwValueOf<m_code>(field, id, name, label, access, flags);                               \
        m.m_Min = UMwBound(minimum);                                                                              \
        m.m_Max = UMwBound(maximum);                                                                              \
        return m;                                                                                                 \
    }
MW_RANGE_BUILDER(MwIntegerRange, kMwTypeIntegerRange)
MW_RANGE_BUILDER(MwNaturalRange, kMwTypeNaturalRange)
MW_RANGE_BUILDER(MwRealRange, kMwTypeRealRange)
#undef MW_RANGE_BUILDER

// An enumeration: a u32 index into names, which are translation keys ("|Antialiasing|4x").
template <size_t N>
constexpr CMwMemberInfo MwEnum(TMwField<u32> field, u32 id, const char* name, const char* label, u32 access,
                               const char* enumName, const char* const (&names)[N], u32 flags = 0)
{
    CMwMemberInfo m = MwValueOf<kMwTypeEnum>(field, id, name, label, access, flags);
    m.m_EnumName = enumName;
    m.m_ValueNames = names;
    m.m_ValueCount = u32(N);
    return m;
}

// A reference to a node of class T (or a subclass), stored as a T* field. The plain handler
// stores the pointer without counting; counted members take and drop references themselves.
template <class T>
constexpr CMwMemberInfo MwClass(TMwField<T*> field, u32 id, const char* name, const char* label, u32 access,
                                u32 flags = 0)
{
    static_assert(std::is_base_of<CMwNod, T>::value, "a Class member holds a node");
    CMwMemberInfo m = MwMemberOf(kMwTypeClass, field.m_Accessor, field.m_Name, field.m_ClassId, id, name, label,
                                 access, flags);
    m.m_ClassInfo = &T::s_ClassInfo;
    return m;
}
template <class T>
constexpr CMwMemberInfo MwClassCounted(TMwField<T*> field, u32 id, const char* name, const char* label, u32 access,
                                       u32 flags = 0)
{
    CMwMemberInfo m = MwClass(field, id, name, label, access, flags);
    m.m_Counted = 1;
    return m;
}

// An action: setting the member calls kMethod (void CFoo::Method()). Its field name is its name.
template <auto kMethod>
constexpr CMwMemberInfo MwAction(u32 id, const char* name, const char* label, u32 access, u32 flags = 0)
{
    CMwMemberInfo m = MwMemberOf(kMwTypeAction, nullptr, name,
                                 TMwMethodPointer<decltype(kMethod)>::Class::kClassId, id, name, label, access, flags);
    m.m_Action = &MwActionThunk<kMethod>;
    return m;
}

// A procedure: setting the member calls kMethod (void CFoo::Method(CMwMemberPath*)), which takes
// its arguments from the path's argument entries (FindEntryOfKind).
template <auto kMethod, size_t N>
constexpr CMwMemberInfo MwProc(u32 id, const char* name, const char* label, u32 access,
                               const CMwProcParam (&params)[N], u32 flags = 0)
{
    CMwMemberInfo m = MwMemberOf(kMwTypeProc, nullptr, name, TMwMethodPointer<decltype(kMethod)>::Class::kClassId,
                                 id, name, label, access, flags);
    m.m_Proc = &MwProcThunk<kMethod>;
    m.m_Params = params;
    m.m_ParamCount = u32(N);
    return m;
}

// An array member of element code kElement (its scalar code), in a CFastArray, CFastBuffer or
// CFastSegmentedBuffer of the element's storage; Class arrays hold pointers to a node class,
// whose record becomes the element class. The type code follows from the container kind.
template <u32 kElement, class C>
constexpr CMwMemberInfo MwArray(TMwField<C> field, u32 id, const char* name, const char* label, u32 access,
                                const char* elementName, u32 elementAccess, u32 flags = 0)
{
    static_assert(MwHasArrayCodes(kElement), "no array codes for this element type");
    typedef typename TMwContainer<C>::Element E;
    CMwMemberInfo m = MwMemberOf(kElement + TMwContainer<C>::kKind, field.m_Accessor, field.m_Name, field.m_ClassId,
                                 id, name, label, access, flags);
    if constexpr (kElement == kMwTypeClass)
    {
        static_assert(std::is_pointer<E>::value && std::is_base_of<CMwNod, std::remove_pointer_t<E>>::value,
                      "a Class array holds pointers to nodes");
        m.m_ClassInfo = &std::remove_pointer_t<E>::s_ClassInfo;
    }
    else
        static_assert(std::is_same<E, typename TMwStorage<kElement>::T>::value, "elements of the element code's type");
    m.m_ElementAccess = elementAccess;
    m.m_ElementName = elementName;
    m.m_ElementType = kElement;
    return m;
}
