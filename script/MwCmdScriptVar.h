// Views of script variables: a node per exposed variable of a script (the main block's
// Variables), whose one member reads and writes the variable, so that tools, member paths and
// other scripts reach it like any reflected member ("Variables[##Speed].Float"). A view takes
// its identifier from the variable's name.
//
// The link to the variable is not a reference: the variable belongs to its block, and a view
// whose block went away is unattached, reading and writing nothing (result 2).
#pragma once

#include "objectmodel/MwNodId.h"
#include "script/MwBlockVariable.h"
#include "script/MwNodLink.h"

class CMwCmdScriptVar : public CMwNod
{
    MW_DECLARE_CLASS(CMwCmdScriptVar, CMwNod, kMwClassId_CMwCmdScriptVar)

    CMwNodId m_Id;

    CMwNodId* GetIdPtr() override { return &m_Id; }
    // Keeps the variable (null: none) and names this node after it.
    virtual void Attach(CBlockVariable* variable);
    CBlockVariable* GetVariable() const { return m_Variable.Get(); }

private:
    TMwNodLink<CBlockVariable> m_Variable;
};

// One view class per member type; the member id is the class id. Each reads and writes the
// variable's storage of its type, as a member of that type would (a component entry after a
// Vec2, Vec3 or Iso4 member, -1 the length of a vector); a write marks the variable assigned.
#define MW_SCRIPT_VAR_CLASS(m_class)                                                                                 \
    class m_class : public CMwCmdScriptVar                                                                          \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, CMwCmdScriptVar, kMwClassId_##m_class)                                            \
        u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;                                 \
        u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;                                      \
    }

MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarBool);
MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarFloat);
MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarInt);
MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarIso4);
MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarString);
MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarVec2);
MW_SCRIPT_VAR_CLASS(CMwCmdScriptVarVec3);

#undef MW_SCRIPT_VAR_CLASS

// Member Class: the node; with further entries the rest of the path goes to the node (get, set,
// add, subtract). Storing the node itself makes the variable its dependant.
class CMwCmdScriptVarClass : public CMwCmdScriptVar
{
    MW_DECLARE_CLASS(CMwCmdScriptVarClass, CMwCmdScriptVar, kMwClassId_CMwCmdScriptVarClass)
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;
    u32 VirtualParamAdd(CMwMemberPath* path, const void* value) override;
    u32 VirtualParamSub(CMwMemberPath* path, const void* value) override;
};

// Member Enum: the value index. Attaching also copies the value names of the enumeration whose
// member id the variable's extra holds (empty when the registry knows no such member).
class CMwCmdScriptVarEnum : public CMwCmdScriptVar
{
    MW_DECLARE_CLASS(CMwCmdScriptVarEnum, CMwCmdScriptVar, kMwClassId_CMwCmdScriptVarEnum)

    CFastArray<CClassicString> m_ValueNames;

    void Attach(CBlockVariable* variable) override;
    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;
    u32 VirtualParamSet(CMwMemberPath* path, const void* value) override;
};
