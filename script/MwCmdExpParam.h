// Param expressions: read a reflected member of the object a parameter access reaches
// (MwCmdParamAccess.h) into the value of their typed base when run, and store the value back
// into that member on WriteBack. When the access cannot be resolved, or the member cannot be
// read, the value is left as it was (a Class Param is left null).
//
// Member access hands out the member's storage as it is, so an expression takes only a member
// whose type code says the storage is of the expression's type (a Vec3 Param a Vec3, a wide
// String Param a CClassicStringInt); another member is left alone, read or written.
#pragma once

#include "script/MwCmdExpTyped.h"
#include "script/MwCmdParamAccess.h"

#include <cstring>

// Type code of what the access's last path ends at (an element or component described as
// such), or kMwTypeCodeCount when it ends at nothing that can be described.
u32 MwAccessEndType(const CMwCmdParamAccess& access);

// The base chunk as a computing expression writes it; chunk kChunk (read only) the access in its
// older form; kChunk + 1 in its current form.
template <class TBase, u32 kChunk> class TMwCmdExpParam : public TBase
{
public:
    CMwCmdParamAccess m_Access;

    TMwCmdExpParam() : m_Access(this) {}

    void Run() override
    {
        m_Access.RunIndexExpressions();
        ReadMember();
    }
    void Bind(CMwCmdScript* parent) override
    {
        TBase::Bind(parent);
        m_Access.Bind(parent);
    }
    void SetThis(CMwNod* nod) override
    {
        TBase::SetThis(nod);
        m_Access.SetThis(nod);
    }
    u32 IsTemporary() override { return 0; }
    // Into the member of the latest Run's object: the result of member access (2 for a member of
    // another type).
    u32 WriteBack() override { return AcceptsMember(MwAccessEndType(m_Access)) ? m_Access.WriteBack() : 2; }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        if (chunkId == kChunk || chunkId == kChunk + 1)
            m_Access.Archive(archive, chunkId != kChunk);
        else if (chunkId == TBase::kClassId)
            MwArchiveComputedBase(archive, static_cast<TBase&>(*this));
        else
            TBase::ArchiveChunk(archive, chunkId);
    }

protected:
    virtual bool AcceptsMember(u32 typeCode) const = 0;
    // held: what the member read gave, from a member that AcceptsMember took.
    virtual void TakeMember(const CMwCmdValueHolder& held, u32 typeCode) = 0;

    // Resolves the access and reads its member into the value; false, the value untouched,
    // when any of it fails.
    bool ReadMember()
    {
        if (!m_Access.Resolve())
            return false;
        const u32 type = MwAccessEndType(m_Access);
        CMwCmdValueHolder held;
        if (!AcceptsMember(type) || m_Access.ParamGet(&held) != 0)
            return false;
        TakeMember(held, type);
        return true;
    }
};

// The member-type hooks of a Param class, in its body.
#define MW_EXP_PARAM_HOOKS                                                                                          \
protected:                                                                                                          \
    bool AcceptsMember(u32 typeCode) const override;                                                               \
    void TakeMember(const CMwCmdValueHolder& held, u32 typeCode) override;                                          \
                                                                                                                    \
public:

// The Param of a typed base with a plain value (a word, floats): a member of type code kType,
// whose storage is that value.
template <class TBase, u32 kChunk, u32 kType> class TMwCmdExpParamPlain : public TMwCmdExpParam<TBase, kChunk>
{
protected:
    bool AcceptsMember(u32 typeCode) const override { return typeCode == kType; }
    void TakeMember(const CMwCmdValueHolder& held, u32) override
    {
        if (held.m_Value)
            std::memcpy(static_cast<void*>(&this->m_Value), held.m_Value, sizeof this->m_Value);
    }
};

#define MW_EXP_PARAM_CLASS(m_class, m_base, m_type)                                                                 \
    class m_class : public TMwCmdExpParamPlain<m_base, kMwClassId_##m_class, m_type>                               \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, m_base, kMwClassId_##m_class)                                                     \
        MW_DECLARE_CHUNKS(m_base)                                                                                   \
    }

MW_EXP_PARAM_CLASS(CMwCmdExpBoolParam, CMwCmdExpBool, kMwTypeBool);
MW_EXP_PARAM_CLASS(CMwCmdExpEnumParam, CMwCmdExpEnum, kMwTypeEnum); // the descriptor stays
MW_EXP_PARAM_CLASS(CMwCmdExpIso4Param, CMwCmdExpIso4, kMwTypeIso4);
MW_EXP_PARAM_CLASS(CMwCmdExpVec2Param, CMwCmdExpVec2, kMwTypeVec2);
MW_EXP_PARAM_CLASS(CMwCmdExpVec3Param, CMwCmdExpVec3, kMwTypeVec3);

#undef MW_EXP_PARAM_CLASS

// The member-type hooks of a Param class, in its body.
#define MW_EXP_PARAM_HOOKS                                                                                          \
protected:                                                                                                          \
    bool AcceptsMember(u32 typeCode) const override;                                                               \
    void TakeMember(const CMwCmdValueHolder& held, u32 typeCode) override;                                          \
                                                                                                                    \
public:

// A Class member's node, null when not of the filter class; Run makes the value null first.
class CMwCmdExpClassParam : public TMwCmdExpParam<CMwCmdExpClass, kMwClassId_CMwCmdExpClassParam>
{
    MW_DECLARE_CLASS(CMwCmdExpClassParam, CMwCmdExpClass, kMwClassId_CMwCmdExpClassParam)
    MW_DECLARE_CHUNKS(CMwCmdExpClass)
    MW_EXP_PARAM_HOOKS

    void Run() override;
};

// Chunks 0x01048000 (read only) and 0x01048001: the access, then the member kind.
class CMwCmdExpNumParam : public TMwCmdExpParam<CMwCmdExpNum, kMwClassId_CMwCmdExpNumParam>
{
    MW_DECLARE_CLASS(CMwCmdExpNumParam, CMwCmdExpNum, kMwClassId_CMwCmdExpNumParam)
    MW_DECLARE_CHUNKS(CMwCmdExpNum)
    MW_EXP_PARAM_HOOKS

    // What the member is, as the archive says.
    enum : u32
    {
        kInteger = 0,                     // kind 0, the s32
        kNatural = 1,                     // kind 0, the u32's bits
        kReal = 2,                        // kind 1, the float
        kCountA = 100,                    // 100 to 102 alike: a list's element count; the kind stays
        kCountB = 101,
        kCountC = 102,
    };

    u32 m_MemberKind = kInteger;

    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

constexpr u32 kMwChunkId_CMwCmdExpStringParam = kMwClassId_CMwCmdExpStringParam | 2;

// Wide: the member is a CClassicStringInt, read as ToUtf8Marked gives it (plain bytes when every
// unit is below 128, else EF BB BF and UTF-8) and written back through AssignNarrow. Chunks
// 0x01050000 and 0x01050001 (read only) the older and current access, 0x01050002 the current
// access and the wide flag.
class CMwCmdExpStringParam : public TMwCmdExpParam<CMwCmdExpString, kMwClassId_CMwCmdExpStringParam>
{
    MW_DECLARE_CLASS(CMwCmdExpStringParam, CMwCmdExpString, kMwClassId_CMwCmdExpStringParam)
    MW_DECLARE_CHUNKS(CMwCmdExpString)
    MW_EXP_PARAM_HOOKS

    u32 m_Wide = 0;

    u32 WriteBack() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

#undef MW_EXP_PARAM_HOOKS
