// Assignments: an instruction computes its value expression and stores it into a named script
// variable (the AffectIdent family) or into a reflected member of an object reached through a
// parameter access (the AffectParam family). The base of each family evaluates and finds the
// target; Assign, one per value type, stores.
//
// The value expression must be of the class's value type: reading refuses another (the load
// fails), and a value of another type given at run time (a procedure's argument) assigns nothing.
#pragma once

#include "script/MwCmdExpTyped.h"
#include "script/MwCmdParamAccess.h"

constexpr u32 kMwMemberId_CMwCmdAffectIdent_Value = kMwClassId_CMwCmdAffectIdent;
constexpr u32 kMwChunkId_CMwCmdAffectIdent = kMwClassId_CMwCmdAffectIdent;
constexpr u32 kMwChunkId_CMwCmdAffectIdentNum = kMwClassId_CMwCmdAffectIdentNum;
constexpr u32 kMwChunkId_CMwCmdAffectParam_Old = kMwClassId_CMwCmdAffectParam; // the older access form
constexpr u32 kMwChunkId_CMwCmdAffectParam = kMwClassId_CMwCmdAffectParam | 1;

// Whether a member of type code typeCode stores a value of value's type (a Num by its kind:
// integers into Integer and Natural members, floats into Real ones).
bool MwValueFitsMember(const CMwCmdExp* value, u32 typeCode);

class CMwCmdAffectIdent : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdAffectIdent, CMwCmdInst, kMwClassId_CMwCmdAffectIdent)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdExp* m_Value = nullptr;         // member Value; one reference
    u32 m_Evaluate = 1;                   // 0 for procedure parameters: the value is computed already
    CMwCmdIdentName m_Ident;

    CMwCmdAffectIdent() : m_Ident(this) {}
    ~CMwCmdAffectIdent() override;

    // With a once cell: nothing once it is set or the variable was assigned; else the cell set.
    // Then the value run (with the evaluate flag) and Assign on the bound variable.
    void Run() override;
    void Bind(CMwCmdScript* parent) override; // the variable looked up from parent, the value bound
    void SetThis(CMwNod* nod) override;
    // Stores the value into variable and marks it assigned; a value of another type: nothing.
    virtual void Assign(CBlockVariable& variable);
    virtual u32 GetValueType() const;     // expression type code the class takes; none here

    CBlockVariable* GetVariable() const { return m_Ident.GetVariable(); }
    void SetValueExp(CMwCmdExp* exp) { MwSetChild(m_Value, exp); } // building: one reference
    // A procedure parameter receiving its argument: exp, already run, stored as if it were the
    // value (no reference is taken).
    void AssignFrom(CMwCmdExp* exp);
    bool HasOnceCell() const { return m_HasOnce; }
    void SetOnceCell(bool on) { m_HasOnce = on; m_Once = 0; }

    // The variable name; the value; a bool: whether a once cell exists (read: a cleared one).
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

protected:
    // The value as an expression of type code type, or null.
    CMwCmdExp* ValueOf(u32 type) const { return m_Value && m_Value->m_ExpType == type ? m_Value : nullptr; }
    // Run up to Assign: false when the once cell leaves this run out, else the value run (with
    // the evaluate flag).
    bool Evaluate(const CBlockVariable* variable);

private:
    bool m_HasOnce = false;
    u32 m_Once = 0;
};

#define MW_AFFECT_IDENT_CLASS(m_class, m_type)                                                                      \
    class m_class : public CMwCmdAffectIdent                                                                        \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, CMwCmdAffectIdent, kMwClassId_##m_class)                                          \
        void Assign(CBlockVariable& variable) override;                                                            \
        u32 GetValueType() const override { return m_type; }                                                       \
    }

MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentBool, kMwExpBool);
MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentClass, kMwExpClass);   // the variable becomes the node's dependant
MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentEnum, kMwExpEnum);     // the word; the extra stays
MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentIso4, kMwExpIso4);
MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentString, kMwExpString);
MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentVec2, kMwExpVec2);
MW_AFFECT_IDENT_CLASS(CMwCmdAffectIdentVec3, kMwExpVec3);

#undef MW_AFFECT_IDENT_CLASS

// Component -1: the whole variable (an Integer variable takes the number truncated toward zero,
// any other its float); 0 and up: one float of a Vec2, Vec3 or Iso4 variable (created on first
// use), nothing beyond its size. Chunk 0x01074000: the component.
class CMwCmdAffectIdentNum final : public CMwCmdAffectIdent
{
    MW_DECLARE_CLASS(CMwCmdAffectIdentNum, CMwCmdAffectIdent, kMwClassId_CMwCmdAffectIdentNum)
    MW_DECLARE_CHUNKS(CMwCmdAffectIdent)

    u32 m_Component = 0xFFFFFFFF;

    void Run() override;                  // the base's, with Assign called directly
    void Assign(CBlockVariable& variable) override;
    // Assign with value as the value: for a procedure's parameters, value already run.
    void AssignNumber(CBlockVariable& variable, const CMwCmdExpNum& value) const
    {
        variable.m_Assigned = 1;
        if (m_Component == 0xFFFFFFFF)
        {
            if (variable.m_Type == kMwVarInteger)
                variable.m_Integer = value.GetInteger();
            else
                variable.m_Float = value.GetFloat();
            return;
        }
        AssignComponent(variable, value);
    }
    u32 GetValueType() const override { return kMwExpNum; }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

private:
    void AssignComponent(CBlockVariable& variable, const CMwCmdExpNum& value) const;
};

class CMwCmdAffectParam : public CMwCmdInst
{
    MW_DECLARE_CLASS(CMwCmdAffectParam, CMwCmdInst, kMwClassId_CMwCmdAffectParam)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    CMwCmdParamAccess m_Access;
    CMwCmdExp* m_Value = nullptr;         // one reference
    u32 m_TargetKind = 0xFFFFFFFF;        // Num: 0, 1 an integer, 2 a float; String: 11 a wide string
    u32 m_Reserved = 0;                   // archived, never read

    CMwCmdAffectParam() : m_Access(this) {}
    ~CMwCmdAffectParam() override;

    void Run() override;                  // the value, the index expressions, the access, Assign
    void Bind(CMwCmdScript* parent) override; // the value, then the access
    void SetThis(CMwNod* nod) override;
    // Sets the member on the resolved node, when it takes a value of the class's type; the
    // result is ignored.
    virtual void Assign();
    virtual u32 GetValueType() const;

    void SetValueExp(CMwCmdExp* exp) { MwSetChild(m_Value, exp); }
    // The access (older or current form), the value, the target kind, the reserved word.
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

protected:
    // ParamSet with value when the member's type is accepted.
    void SetMember(const void* value, bool fits);
};

#define MW_AFFECT_PARAM_CLASS(m_class, m_type)                                                                      \
    class m_class : public CMwCmdAffectParam                                                                        \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, CMwCmdAffectParam, kMwClassId_##m_class)                                          \
        void Assign() override;                                                                                     \
        u32 GetValueType() const override { return m_type; }                                                       \
    }

MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamBool, kMwExpBool);
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamClass, kMwExpClass);   // the node itself
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamEnum, kMwExpEnum);
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamIso4, kMwExpIso4);
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamNum, kMwExpNum);       // by target kind
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamString, kMwExpString); // by target kind
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamVec2, kMwExpVec2);
MW_AFFECT_PARAM_CLASS(CMwCmdAffectParamVec3, kMwExpVec3);

#undef MW_AFFECT_PARAM_CLASS

// Reads a child expression reference into child and checks its type code against type (the load
// fails for another); kMwExpNone takes any expression.
void MwArchiveTypedExp(CClassicArchive& archive, CMwCmdExp*& child, u32 type);
