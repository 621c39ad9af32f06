/*
 * Lets reflected member access reach script variables: a get or set on a view's one member becomes
 * an operation on the storage of the attached CBlockVariable. For value types the ViewGet and
 * ViewSet templates do this, with a small view struct choosing the element operations and the
 * storage; the class view handles nodes itself and forwards longer paths to them. Attach comes
 * first, as a view without a variable answers 2. Calls whose path does not name the view's member
 * go to the base class.
 */
#include "script/MwCmdScriptVar.h"

#include "objectmodel/MwParamElem.h"
#include "script/MwCmdScript.h"

namespace
{

constexpr u32 kViewAccess = kMwAccessReadWrite | kMwAccessVirtualGet | kMwAccessVirtualSet;
// Only the class view takes add and subtract, which it passes on to members of the node it holds.
constexpr u32 kClassViewAccess = kViewAccess | kMwAccessVirtualAdd | kMwAccessVirtualSub;

// The descriptors are computed ones with virtual access: the value lives in the variable, and the
// VirtualParam overrides below fetch or store it.
CMwMemberInfo s_Bool = MwBool(MwComputed(), kMwClassId_CMwCmdScriptVarBool, "Bool", "Bool", kViewAccess);
CMwMemberInfo s_Class = MwClass<CMwNod>(MwComputed(), kMwClassId_CMwCmdScriptVarClass, "Class", "Class", kClassViewAccess);
CMwMemberInfo s_Float = MwReal(MwComputed(), kMwClassId_CMwCmdScriptVarFloat, "Float", "Float", kViewAccess);
CMwMemberInfo s_Int = MwInteger(MwComputed(), kMwClassId_CMwCmdScriptVarInt, "Int", "Int", kViewAccess);
CMwMemberInfo s_Iso4 = MwIso4(MwComputed(), kMwClassId_CMwCmdScriptVarIso4, "Iso4", "Iso4", kViewAccess);
CMwMemberInfo s_String = MwString(MwComputed(), kMwClassId_CMwCmdScriptVarString, "String", "String", kViewAccess);
CMwMemberInfo s_Vec2 = MwVec2(MwComputed(), kMwClassId_CMwCmdScriptVarVec2, "Vec2", "Vec2", kViewAccess);
CMwMemberInfo s_Vec3 = MwVec3(MwComputed(), kMwClassId_CMwCmdScriptVarVec3, "Vec3", "Vec3", kViewAccess);
// The value names are the variable's, copied by Attach; the descriptor carries none.
CMwMemberInfo s_Enum(kMwTypeEnum, kMwClassId_CMwCmdScriptVarEnum, nullptr, "Enum", "", "Enum", kViewAccess, 0);

CMwMemberInfo* const s_BoolMembers[] = {&s_Bool};
CMwMemberInfo* const s_ClassMembers[] = {&s_Class};
CMwMemberInfo* const s_FloatMembers[] = {&s_Float};
CMwMemberInfo* const s_IntMembers[] = {&s_Int};
CMwMemberInfo* const s_Iso4Members[] = {&s_Iso4};
CMwMemberInfo* const s_StringMembers[] = {&s_String};
CMwMemberInfo* const s_Vec2Members[] = {&s_Vec2};
CMwMemberInfo* const s_Vec3Members[] = {&s_Vec3};
CMwMemberInfo* const s_EnumMembers[] = {&s_Enum};

// Each view: the element operations of its member type over the variable's storage of that type.
struct CBoolView
{
    typedef CMwElemBool E;
    static u32& Storage(CBlockVariable& v) { return v.m_Word; }
};
struct CFloatView
{
    typedef CMwElemReal E;
    static float& Storage(CBlockVariable& v) { return v.m_Float; }
};
struct CIntView
{
    typedef CMwElemInteger E;
    static s32& Storage(CBlockVariable& v) { return v.m_Integer; }
};
struct CEnumView
{
    // Shares m_Word with CBoolView; only the element operations differ.
    typedef CMwElemEnum E;
    static u32& Storage(CBlockVariable& v) { return v.m_Word; }
};
struct CStringView
{
    typedef CMwElemString E;
    // MakeString is called on reads as well as writes; the vector and Iso4 views do the same with
    // their own Make calls.
    static CClassicString& Storage(CBlockVariable& v) { return v.MakeString(); }
};
struct CVec2View
{
    typedef CMwElemVec2 E;
    static Vec2& Storage(CBlockVariable& v) { return v.MakeVec2(); }
};
struct CVec3View
{
    typedef CMwElemVec3 E;
    static Vec3& Storage(CBlockVariable& v) { return v.MakeVec3(); }
};
struct CIso4View
{
    typedef CMwElemIso4 E;
    static Iso4& Storage(CBlockVariable& v) { return v.MakeIso4(); }
};

template <class V> u32 ViewGet(CMwCmdScriptVar* view, u32 memberId, CMwMemberPath* path, CMwCmdValueHolder* out)
{
    // The qualified call skips virtual dispatch; a plain one would come back to the view's own
    // override and recurse without end.
    if (!MwTakeMember(path, memberId))
        return view->CMwNod::VirtualParamGet(path, out);
    CBlockVariable* variable = view->GetVariable();
    return variable ? V::E::Get(V::Storage(*variable), path, out) : 2;
}

template <class V> u32 ViewSet(CMwCmdScriptVar* view, u32 memberId, CMwMemberPath* path, const void* value)
{
    if (!MwTakeMember(path, memberId))
        return view->CMwNod::VirtualParamSet(path, value);
    CBlockVariable* variable = view->GetVariable();
    // Null is refused here, whereas the class view accepts it as the null node.
    if (!variable || !value)
        return 2;
    const u32 result = V::E::Set(V::Storage(*variable), path, value);
    // Only a write that Set reports as 0 counts: a refused one leaves m_Assigned as it was.
    if (result == 0)
        variable->m_Assigned = 1;
    return result;
}

} // namespace

MW_DEFINE_CLASS(CMwCmdScriptVar, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdScriptVarBool, kMwFactory, s_BoolMembers);
MW_DEFINE_CLASS(CMwCmdScriptVarClass, kMwFactory, s_ClassMembers);
MW_DEFINE_CLASS(CMwCmdScriptVarFloat, kMwFactory, s_FloatMembers);
MW_DEFINE_CLASS(CMwCmdScriptVarInt, kMwFactory, s_IntMembers);
MW_DEFINE_CLASS(CMwCmdScriptVarIso4, kMwFactory, s_Iso4Members);
MW_DEFINE_CLASS(CMwCmdScriptVarString, kMwFactory, s_StringMembers);
MW_DEFINE_CLASS(CMwCmdScriptVarVec2, kMwFactory, s_Vec2Members);
MW_DEFINE_CLASS(CMwCmdScriptVarVec3, kMwFactory, s_Vec3Members);
MW_DEFINE_CLASS(CMwCmdScriptVarEnum, kMwFactory, s_EnumMembers);

void CMwCmdScriptVar::Attach(CBlockVariable* variable)
{
    m_Variable.Set(variable);
    // With null the link is dropped but m_Id keeps the name of the last variable.
    if (variable)
        m_Id = NameIdFromString(variable->m_Name.Text());
}

// kClassId resolves inside each generated class, so a view matches its own member, whose id equals
// the class id.
#define MW_SCRIPT_VAR_ACCESS(m_class, m_view)                                                                        \
    u32 m_class::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)                                       \
    {                                                                                                               \
        return ViewGet<m_view>(this, kClassId, path, out);                                                          \
    }                                                                                                               \
    u32 m_class::VirtualParamSet(CMwMemberPath* path, const void* value)                                            \
    {                                                                                                               \
        return ViewSet<m_view>(this, kClassId, path, value);                                                        \
    }
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarBool, CBoolView)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarFloat, CFloatView)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarInt, CIntView)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarIso4, CIso4View)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarString, CStringView)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarVec2, CVec2View)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarVec3, CVec3View)
MW_SCRIPT_VAR_ACCESS(CMwCmdScriptVarEnum, CEnumView)
#undef MW_SCRIPT_VAR_ACCESS

/*
================
CMwCmdScriptVarClass
================
*/

u32 CMwCmdScriptVarClass::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    if (!MwTakeMember(path, kClassId))
        return CMwCmdScriptVar::VirtualParamGet(path, out);
    CBlockVariable* variable = GetVariable();
    if (!variable)
        return 2;
    CMwNod* nod = variable->GetNod();
    // The path "Class" alone gives the node pointer, null included, with result 0. With a further
    // entry, as in "Class.X", the cursor now stands on X and the node resolves it; without a node
    // the result is 2.
    if (path->AtEnd())
    {
        out->m_Value = nod;
        return 0;
    }
    return nod ? nod->ParamGet(path, out) : 2;
}

u32 CMwCmdScriptVarClass::VirtualParamSet(CMwMemberPath* path, const void* value)
{
    if (!MwTakeMember(path, kClassId))
        return CMwCmdScriptVar::VirtualParamSet(path, value);
    CBlockVariable* variable = GetVariable();
    if (!variable)
        return 2;
    // Writing to a member of the node leaves the variable itself unchanged, so m_Assigned is not
    // set on this route.
    if (!path->AtEnd())
        return variable->GetNod() ? variable->GetNod()->ParamSet(path, value) : 2;
    // Here the argument is the node pointer itself, not the address of one as in
    // CMwCmdExpClass::SetValue; null stores no node and still marks the variable assigned.
    variable->SetNod(static_cast<CMwNod*>(const_cast<void*>(value)));
    variable->m_Assigned = 1;
    return 0;
}

u32 CMwCmdScriptVarClass::VirtualParamAdd(CMwMemberPath* path, const void* value)
{
    if (!MwTakeMember(path, kClassId))
        return CMwCmdScriptVar::VirtualParamAdd(path, value);
    CBlockVariable* variable = GetVariable();
    if (!variable)
        return 2;
    // Adding to the node itself changes nothing and reports 0; only a longer path reaches the
    // node's ParamAdd.
    if (path->AtEnd())
        return 0;
    return variable->GetNod() ? variable->GetNod()->ParamAdd(path, value) : 2;
}

u32 CMwCmdScriptVarClass::VirtualParamSub(CMwMemberPath* path, const void* value)
{
    if (!MwTakeMember(path, kClassId))
        return CMwCmdScriptVar::VirtualParamSub(path, value);
    CBlockVariable* variable = GetVariable();
    if (!variable)
        return 2;
    // The same split as in VirtualParamAdd: further entries go to the node's ParamSub.
    if (path->AtEnd())
        return 0;
    return variable->GetNod() ? variable->GetNod()->ParamSub(path, value) : 2;
}

/*
================
CMwCmdScriptVarEnum
================
*/

void CMwCmdScriptVarEnum::Attach(CBlockVariable* variable)
{
    CMwCmdScriptVar::Attach(variable);
    // Cleared before the early returns, so a view that is detached or attached again does not keep
    // the names of an earlier enumeration.
    m_ValueNames.Clear();
    if (!variable)
        return;
    // The one id in m_Extra finds both the class record and, within it, the member.
    const CMwClassInfo* record = GetClassInfoById(variable->m_Extra); // logs when there is none
    const CMwMemberInfo* member = record ? record->FindOwnMember(variable->m_Extra) : nullptr;
    if (!member || !member->m_ValueNames)
        return;
    // One string per value, so that index i still matches the enum value where a name is null.
    m_ValueNames.SetCount(member->m_ValueCount);
    for (u32 i = 0; i < member->m_ValueCount; ++i)
        m_ValueNames[i] = member->m_ValueNames[i]; // a null name stays empty
}
