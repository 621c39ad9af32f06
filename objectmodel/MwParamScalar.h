// The handlers of the single-value type codes: one class per code, each a thin class with its
// own record over TMwParamValue, which hands every value operation to the element operations of
// its type (MwParamElem.h). Range handlers differ from their base only in the record; struct
// handlers' records list their components (type Real, access 0xFF, or 0x11 for the rotation of
// Iso3 and Iso4), which member paths take component names from.
#pragma once

#include "objectmodel/MwParamElem.h"

// The handler of element type E, over handler class TBase (CMwParam, or CMwParamStruct).
template <class E, class TBase> class TMwParamValue : public TBase
{
public:
    typedef typename E::T T;

    u32 GetComponentCount() const override { return E::kComponents; }
    u32 GetValue(void* value, CMwMemberPath* path, CMwCmdValueHolder* out) const override
    {
        return E::Get(*static_cast<T*>(value), path, out);
    }
    u32 SetValue(void* value, CMwMemberPath* path, const void* in) const override
    {
        return E::Set(*static_cast<T*>(value), path, in);
    }
    u32 AddValue(void* value, CMwMemberPath* path, const void* in) const override
    {
        return E::Add(*static_cast<T*>(value), path, in);
    }
    u32 SubValue(void* value, CMwMemberPath* path, const void* in) const override
    {
        return E::Sub(*static_cast<T*>(value), path, in);
    }
    bool CanToText() const override { return E::kCanToText; }
    bool CanFromText() const override { return E::kCanFromText; }
    u32 FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo* desc,
                 const u32* options) const override
    {
        if constexpr (E::kCanFromText)
            return E::FromText(out, text, desc, options);
        else
            return TBase::FromText(out, text, desc, options);
    }
    u32 ToText(CClassicStringInt& text, const void* value, const CMwMemberInfo* desc, const u32* options) const override
    {
        if constexpr (E::kCanToText)
            return E::ToText(text, *static_cast<const T*>(value), desc, options);
        else
            return TBase::ToText(text, value, desc, options);
    }
    void EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                           MwSubPathCallback callback, void* userData, u32 first) const override
    {
        if constexpr (E::kComponents != 0)
            MwEnumerateIndexPaths(base, scratch, first, E::kComponents, target, callback, userData);
        else
            TBase::EnumerateSubPaths(owner, base, scratch, target, callback, userData, first);
    }
};

// MW_PARAM_CLASS(CMwParamBool, CMwParam, TMwParamValue<CMwElemBool, CMwParam>): a handler class
// registered under m_parent over its implementation.
#define MW_PARAM_CLASS(m_class, m_parent, ...)                                                                       \
    class m_class : public __VA_ARGS__                                                                              \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, m_parent, kMwClassId_##m_class)                                                   \
    }

// Base of the seven struct handlers.
class CMwParamStruct : public CMwParam
{
    MW_DECLARE_CLASS(CMwParamStruct, CMwParam, kMwClassId_CMwParamStruct)
    bool IsStruct() const override { return true; }
};

MW_PARAM_CLASS(CMwParamBool, CMwParam, TMwParamValue<CMwElemBool, CMwParam>);
MW_PARAM_CLASS(CMwParamEnum, CMwParam, TMwParamValue<CMwElemEnum, CMwParam>);
MW_PARAM_CLASS(CMwParamInteger, CMwParam, TMwParamValue<CMwElemInteger, CMwParam>);
MW_PARAM_CLASS(CMwParamIntegerRange, CMwParamInteger, CMwParamInteger);
MW_PARAM_CLASS(CMwParamNatural, CMwParam, TMwParamValue<CMwElemNatural, CMwParam>);
MW_PARAM_CLASS(CMwParamNaturalRange, CMwParamNatural, CMwParamNatural);
MW_PARAM_CLASS(CMwParamReal, CMwParam, TMwParamValue<CMwElemReal, CMwParam>);
MW_PARAM_CLASS(CMwParamRealRange, CMwParamReal, CMwParamReal);
MW_PARAM_CLASS(CMwParamString, CMwParam, TMwParamValue<CMwElemString, CMwParam>);
MW_PARAM_CLASS(CMwParamStringInt, CMwParam, TMwParamValue<CMwElemStringInt, CMwParam>);
MW_PARAM_CLASS(CMwParamColor, CMwParamStruct, TMwParamValue<CMwElemColor, CMwParamStruct>);
MW_PARAM_CLASS(CMwParamIso4, CMwParamStruct, TMwParamValue<CMwElemIso4, CMwParamStruct>);
MW_PARAM_CLASS(CMwParamIso3, CMwParamStruct, TMwParamValue<CMwElemIso3, CMwParamStruct>);
MW_PARAM_CLASS(CMwParamVec2, CMwParamStruct, TMwParamValue<CMwElemVec2, CMwParamStruct>);
MW_PARAM_CLASS(CMwParamVec3, CMwParamStruct, TMwParamValue<CMwElemVec3, CMwParamStruct>);
MW_PARAM_CLASS(CMwParamVec4, CMwParamStruct, TMwParamValue<CMwElemVec4, CMwParamStruct>);
MW_PARAM_CLASS(CMwParamQuat, CMwParamStruct, TMwParamValue<CMwElemQuat, CMwParamStruct>);

// Node references. GetSubNod consumes the member's descriptor and answers the node it holds (2
// when it is null and entries remain); enumeration lists the members of the held node.
class CMwParamClass : public TMwParamValue<CMwElemClass, CMwParam>
{
    MW_DECLARE_CLASS(CMwParamClass, CMwParam, kMwClassId_CMwParamClass)
    u32 GetSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out) const override;
    void GetCategory(u32* a, u32* b) const override;
    void EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                           MwSubPathCallback callback, void* userData, u32 first) const override;
};

// Bound to Class descriptors with the counted word: a whole-value Set takes a reference on the
// new node and releases the old one. No record of its own: it reports CMwParamClass.
class CMwParamClassCounted : public CMwParamClass
{
public:
    u32 SetValue(void* value, CMwMemberPath* path, const void* in) const override;
};

// Setting an Action or a Proc calls its method (CMwNod::ParamSet); their values do nothing.
class CMwParamAction : public CMwParam
{
    MW_DECLARE_CLASS(CMwParamAction, CMwParam, kMwClassId_CMwParamAction)
};

// A parameter entry reads as the zero of the parameter's type; enumeration lists the parameters.
class CMwParamProc : public CMwParam
{
    MW_DECLARE_CLASS(CMwParamProc, CMwParam, kMwClassId_CMwParamProc)
    u32 GetValue(void* value, CMwMemberPath* path, CMwCmdValueHolder* out) const override;
    void EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                           MwSubPathCallback callback, void* userData, u32 first) const override;
};
