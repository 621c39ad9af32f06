/*
 * Describes the single-value handler classes to the class system and implements node references
 * and procedures, the two kinds whose values need more than the element operations. The component
 * descriptors come first, are gathered into one constant pointer table per struct type, and those
 * tables go into the class records. A node reference is followed by reading the member from its
 * owner and passing on the node found, while a procedure answers only for its parameters, from
 * their declared types. Methods that return a result give 0 for success and 2 for a path that does
 * not fit.
 */
#include "objectmodel/MwParamScalar.h"

namespace
{

// A struct component: a Real without storage of its own, numbered in storage order.
constexpr CMwMemberInfo MwComponent(u32 id, const char* name, const char* label, u32 access)
{
    return CMwMemberInfo(kMwTypeReal, id, nullptr, name, "", label, access, 0);
}
constexpr u32 kOpen = 0xFF;               // translation components
constexpr u32 kRotation = 0x11;           // rotation components of the transforms

// The index is ORed into the class id, so it has to fit in bits the id leaves clear; "z" of Vec3
// gets the id of CMwParamVec3 with 2 in its low bits.
#define MW_COMPONENT(m_class, m_index, m_name, m_label, m_access) \
    MwComponent(kMwClassId_##m_class | m_index, m_name, m_label, m_access)

CMwMemberInfo s_Vec2Components[] = {
    MW_COMPONENT(CMwParamVec2, 0, "x", "x", kOpen),
    MW_COMPONENT(CMwParamVec2, 1, "y", "y", kOpen),
};
CMwMemberInfo s_Vec3Components[] = {
    MW_COMPONENT(CMwParamVec3, 0, "x", "x", kOpen),
    MW_COMPONENT(CMwParamVec3, 1, "y", "y", kOpen),
    MW_COMPONENT(CMwParamVec3, 2, "z", "z", kOpen),
};
CMwMemberInfo s_Vec4Components[] = {
    MW_COMPONENT(CMwParamVec4, 0, "x", "x", kOpen),
    MW_COMPONENT(CMwParamVec4, 1, "y", "y", kOpen),
    MW_COMPONENT(CMwParamVec4, 2, "z", "z", kOpen),
    MW_COMPONENT(CMwParamVec4, 3, "w", "w", kOpen),
};
CMwMemberInfo s_ColorComponents[] = {
    MW_COMPONENT(CMwParamColor, 0, "r", "red", kOpen),
    MW_COMPONENT(CMwParamColor, 1, "g", "green", kOpen),
    MW_COMPONENT(CMwParamColor, 2, "b", "blue", kOpen),
};
// The order is that of the floats in Quat, because a component index is used as an offset into the
// value. Index 0 is therefore w here, while in Vec4 w is index 3.
CMwMemberInfo s_QuatComponents[] = {
    MW_COMPONENT(CMwParamQuat, 0, "w", "w", kOpen),
    MW_COMPONENT(CMwParamQuat, 1, "x", "x", kOpen),
    MW_COMPONENT(CMwParamQuat, 2, "y", "y", kOpen),
    MW_COMPONENT(CMwParamQuat, 3, "z", "z", kOpen),
};
CMwMemberInfo s_Iso3Components[] = {
    MW_COMPONENT(CMwParamIso3, 0, "AxeXx", "Axe X/x", kRotation),
    MW_COMPONENT(CMwParamIso3, 1, "AxeXy", "Axe X/y", kRotation),
    MW_COMPONENT(CMwParamIso3, 2, "AxeYx", "Axe Y/x", kRotation),
    MW_COMPONENT(CMwParamIso3, 3, "AxeYy", "Axe Y/y", kRotation),
    MW_COMPONENT(CMwParamIso3, 4, "tx", "tx", kOpen),
    MW_COMPONENT(CMwParamIso3, 5, "ty", "ty", kOpen),
};
// Indices 0 to 8 are the three axes, three floats each, and 9 to 11 the translation. "AxeYz" is
// axis 1, part 2, so 1 * 3 + 2 = 5.
CMwMemberInfo s_Iso4Components[] = {
    MW_COMPONENT(CMwParamIso4, 0, "AxeXx", "Axe X/x", kRotation),
    MW_COMPONENT(CMwParamIso4, 1, "AxeXy", "Axe X/y", kRotation),
    MW_COMPONENT(CMwParamIso4, 2, "AxeXz", "Axe X/z", kRotation),
    MW_COMPONENT(CMwParamIso4, 3, "AxeYx", "Axe Y/x", kRotation),
    MW_COMPONENT(CMwParamIso4, 4, "AxeYy", "Axe Y/y", kRotation),
    MW_COMPONENT(CMwParamIso4, 5, "AxeYz", "Axe Y/z", kRotation),
    MW_COMPONENT(CMwParamIso4, 6, "AxeZx", "Axe Z/x", kRotation),
    MW_COMPONENT(CMwParamIso4, 7, "AxeZy", "Axe Z/y", kRotation),
    MW_COMPONENT(CMwParamIso4, 8, "AxeZz", "Axe Z/z", kRotation),
    MW_COMPONENT(CMwParamIso4, 9, "tx", "tx", kOpen),
    MW_COMPONENT(CMwParamIso4, 10, "ty", "ty", kOpen),
    MW_COMPONENT(CMwParamIso4, 11, "tz", "tz", kOpen),
};
#undef MW_COMPONENT

// The member table of a component list, checked against the element type's component count.
template <class E, size_t N> struct TMwComponentTable
{
    // N comes from the descriptor array and kComponents from the element type, so a descriptor
    // added or forgotten on one side stops the build. Iso4, for instance, needs exactly 12.
    static_assert(N == E::kComponents, "one component descriptor per float of the struct");
    CMwMemberInfo* m_Items[N];
    constexpr explicit TMwComponentTable(CMwMemberInfo (&components)[N]) : m_Items()
    {
        // The table stores addresses, not copies, so the descriptor arrays must outlive it; both
        // have static storage here.
        for (size_t i = 0; i < N; ++i)
            m_Items[i] = &components[i];
    }
};
// Lets a caller name E alone and have N deduced from the array, which naming the class template
// directly would not allow.
template <class E, size_t N> constexpr TMwComponentTable<E, N> MwComponentTable(CMwMemberInfo (&components)[N])
{
    return TMwComponentTable<E, N>(components);
}

// Being constexpr, these tables are filled at compile time and can be used by the class records
// below whatever the order of run-time initialization.
constexpr auto s_Vec2Table = MwComponentTable<CMwElemVec2>(s_Vec2Components);
constexpr auto s_Vec3Table = MwComponentTable<CMwElemVec3>(s_Vec3Components);
constexpr auto s_Vec4Table = MwComponentTable<CMwElemVec4>(s_Vec4Components);
constexpr auto s_ColorTable = MwComponentTable<CMwElemColor>(s_ColorComponents);
constexpr auto s_QuatTable = MwComponentTable<CMwElemQuat>(s_QuatComponents);
constexpr auto s_Iso3Table = MwComponentTable<CMwElemIso3>(s_Iso3Components);
constexpr auto s_Iso4Table = MwComponentTable<CMwElemIso4>(s_Iso4Components);

} // namespace

// Handlers without components pass null for the member table. CMwParamStruct does too, since the
// components belong to the concrete struct types.
MW_DEFINE_CLASS(CMwParamStruct, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamBool, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamEnum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamInteger, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamIntegerRange, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamNatural, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamNaturalRange, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamReal, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamRealRange, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamString, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamStringInt, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamColor, kMwFactory, s_ColorTable.m_Items);
MW_DEFINE_CLASS(CMwParamIso4, kMwFactory, s_Iso4Table.m_Items);
MW_DEFINE_CLASS(CMwParamIso3, kMwFactory, s_Iso3Table.m_Items);
MW_DEFINE_CLASS(CMwParamVec2, kMwFactory, s_Vec2Table.m_Items);
MW_DEFINE_CLASS(CMwParamVec3, kMwFactory, s_Vec3Table.m_Items);
MW_DEFINE_CLASS(CMwParamVec4, kMwFactory, s_Vec4Table.m_Items);
MW_DEFINE_CLASS(CMwParamQuat, kMwFactory, s_QuatTable.m_Items);
MW_DEFINE_CLASS(CMwParamClass, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamAction, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwParamProc, kMwFactory, nullptr);

/*
================
Node references
================
*/

u32 CMwParamClass::GetSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out) const
{
    *out = nullptr;
    const CMwMemberInfo* desc;
    // Once the descriptor is consumed the cursor stands on whatever follows the member, which is
    // what the AtEnd test below relies on.
    if (!path->TakeMember(desc))
        return 2;
    CMwCmdValueHolder held;
    // A failed read is passed on with its own code, and *out is still null.
    if (const u32 result = MwReadMember(owner, desc, &held))
        return result;
    // A null node is an error only when the path goes on. If it ends here the result is 0 with
    // *out null, so a caller must test the pointer as well as the result.
    if (!held.GetNod() && !path->AtEnd())
        return 2;
    *out = held.GetNod();
    return 0;
}

void CMwParamClass::GetCategory(u32* a, u32* b) const
{
    *a = 2;
    *b = 2;
}

void CMwParamClass::EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                                      MwSubPathCallback callback, void* userData, u32 first) const
{
    // Reading moves a cursor and base is const, so the node is looked up through a private copy of
    // the path.
    CMwMemberPath read;
    read.CopyFrom(*base, 0);
    read.ResetCursor();
    CMwCmdValueHolder held;
    // When the read fails or the reference is null there is nothing to list, and the callback is
    // not called at all.
    if (owner->ParamGet(&read, &held) != 0 || !held.GetNod())
        return;
    CMwNod* nod = held.GetNod();
    scratch->CopyFrom(*base, 1);
    // Makes room for entry 0, a placeholder that the loop overwrites with each member in turn.
    scratch->PushFrontMember(nullptr);
    // first counts in the node's own member list, including members that are skipped for want of a
    // descriptor.
    for (u32 i = first; i < nod->GetMemberCount(); ++i)
    {
        const CMwMemberInfo* member = GetMemberInfoById(nod->GetMemberId(i));
        if (!member)
            continue; // counted members without descriptor
        scratch->SetEntry(0, reinterpret_cast<uintptr_t>(member), CMwMemberPath::kKindMember);
        // A callback may have moved the cursor of the shared scratch path, so it is rewound before
        // each call. The next round overwrites the path, so a callback that wants to keep it must
        // copy it.
        scratch->ResetCursor();
        if (!callback(target, scratch, userData))
            return;
    }
}

u32 CMwParamClassCounted::SetValue(void* value, CMwMemberPath* path, const void* in) const
{
    // With entries left, the operation is on something inside the held node. The slot keeps its
    // pointer, so no reference changes hands.
    if (!path->AtEnd())
        return CMwParamClass::SetValue(value, path, in);
    CMwNod*& slot = *static_cast<CMwNod**>(value);
    CMwNod* const fresh = CMwElemClass::Load(in);
    CMwNod* const old = slot;
    // The new reference is taken before the old one is dropped because both may be the same node.
    // With a count of 1 it goes to 2 and back to 1; the other order would reach 0 and destroy the
    // node being stored.
    if (fresh)
        fresh->AddRef();
    slot = fresh; // stored before the release, which may run the old node's destructor
    if (old)
        old->Release();
    return 0;
}

/*
================
Procedures
================
*/

u32 CMwParamProc::GetValue(void*, CMwMemberPath* path, CMwCmdValueHolder* out) const
{
    // A procedure has no value of its own, so reading it whole succeeds and leaves the holder as
    // it was.
    if (path->AtEnd())
        return 0;
    // Fetched before TakeIndex consumes the parameter entry and moves the cursor.
    const CMwMemberInfo* desc = path->GetCurrentMember();
    u32 k;
    // With two parameters, indices 0 and 1 are accepted and 2 gives result 2.
    if (!desc || !path->TakeIndex(k) || k >= desc->m_ParamCount)
        return 2;
    const u32 type = desc->m_Params[k].m_Type;
    // The range test must come before the lookup, as a class id would index far outside the type
    // table. Class ids, and types whose row has no zero function, such as Color, read as null.
    const MwZeroValue zero = type < kMwTypeCodeCount ? MwTypeInfo(type).m_Zero : nullptr; // else a class id
    if (zero)
        zero(out);
    else
        out->m_Value = nullptr;
    return 0;
}

void CMwParamProc::EnumerateSubPaths(CMwNod*, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                                     MwSubPathCallback callback, void* userData, u32 first) const
{
    // An empty base has no entry 0 to ask for, and then nothing is listed.
    const CMwMemberInfo* desc = base->GetCount() ? base->GetMember(0) : nullptr;
    if (desc)
        MwEnumerateIndexPaths(base, scratch, first, desc->m_ParamCount, target, callback, userData);
}
