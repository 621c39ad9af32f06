// Ident expressions: read a script variable, found by name once at Bind, into the value of their
// typed base when run, and store the value back into it on WriteBack (the value-result
// arguments of procedure calls). Without a variable, Run leaves the value as it was and WriteBack
// writes nothing; write-back never changes the variable's assigned flag.
//
// A variable of another type than the expression's gives what its storage of the expression's
// type holds (empty text, zeros), never one storage read as another (MwBlockVariable.h).
#pragma once

#include "script/MwCmdExpTyped.h"
#include "script/MwCmdParamAccess.h"

#include <cstring>
#include <type_traits>

constexpr u32 kMwChunkId_CMwCmdExpNumIdent_Old = kMwClassId_CMwCmdExpNumIdent; // the name only
constexpr u32 kMwChunkId_CMwCmdExpNumIdent = kMwClassId_CMwCmdExpNumIdent | 1; // the name, the selector

// The base chunk as a computing expression writes it, then chunk kChunk: the variable name.
template <class TBase, u32 kChunk> class TMwCmdExpIdent : public TBase
{
public:
    CMwCmdIdentName m_Ident;

    TMwCmdExpIdent() : m_Ident(this) {}

    void Bind(CMwCmdScript* parent) override
    {
        TBase::Bind(parent);
        m_Ident.Bind(parent);
    }
    u32 IsTemporary() override { return 0; }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        if (chunkId == kChunk)
            m_Ident.Archive(archive);
        else if (chunkId == TBase::kClassId)
            MwArchiveComputedBase(archive, static_cast<TBase&>(*this));
        else
            TBase::ArchiveChunk(archive, chunkId);
    }

    CBlockVariable* GetVariable() const { return m_Ident.GetVariable(); }
};

// The variable's n floats into out; zeros for a value never created.
void MwReadVariableFloats(const CBlockVariable& variable, void* out, u32 n);

// The Ident of a typed base with a plain value: a word (Bool, Enum) read from and written to the
// variable's word, floats (Vec2, Vec3, Iso4) to and from its floats.
template <class TBase, u32 kChunk> class TMwCmdExpIdentPlain : public TMwCmdExpIdent<TBase, kChunk>
{
public:
    static constexpr bool kWord = std::is_same<decltype(TBase::m_Value), u32>::value;
    static constexpr u32 kFloats = sizeof(TBase::m_Value) / sizeof(float);

    void Run() override
    {
        const CBlockVariable* variable = this->GetVariable();
        if (!variable)
            return;
        if constexpr (kWord)
            this->m_Value = variable->m_Word;
        else
            MwReadVariableFloats(*variable, &this->m_Value, kFloats);
    }
    u32 WriteBack() override
    {
        CBlockVariable* variable = this->GetVariable();
        if (!variable)
            return 0;
        if constexpr (kWord)
            variable->m_Word = this->m_Value;
        else
            std::memcpy(variable->MakeFloats(), &this->m_Value, kFloats * sizeof(float));
        return 0;
    }
};

#define MW_EXP_IDENT_CLASS(m_class, m_base)                                                                         \
    class m_class : public TMwCmdExpIdentPlain<m_base, kMwClassId_##m_class>                                       \
    {                                                                                                               \
        MW_DECLARE_CLASS(m_class, m_base, kMwClassId_##m_class)                                                     \
        MW_DECLARE_CHUNKS(m_base)                                                                                   \
    }

MW_EXP_IDENT_CLASS(CMwCmdExpBoolIdent, CMwCmdExpBool);
MW_EXP_IDENT_CLASS(CMwCmdExpEnumIdent, CMwCmdExpEnum); // the descriptor stays
MW_EXP_IDENT_CLASS(CMwCmdExpIso4Ident, CMwCmdExpIso4);
MW_EXP_IDENT_CLASS(CMwCmdExpVec2Ident, CMwCmdExpVec2);
MW_EXP_IDENT_CLASS(CMwCmdExpVec3Ident, CMwCmdExpVec3);

#undef MW_EXP_IDENT_CLASS

// The variable's node, null when it is not of the filter class; written back through the
// variable's setter (a dependant link).
class CMwCmdExpClassIdent : public TMwCmdExpIdent<CMwCmdExpClass, kMwClassId_CMwCmdExpClassIdent>
{
    MW_DECLARE_CLASS(CMwCmdExpClassIdent, CMwCmdExpClass, kMwClassId_CMwCmdExpClassIdent)
    MW_DECLARE_CHUNKS(CMwCmdExpClass)

    void Run() override;
    u32 WriteBack() override;
};

class CMwCmdExpStringIdent : public TMwCmdExpIdent<CMwCmdExpString, kMwClassId_CMwCmdExpStringIdent>
{
    MW_DECLARE_CLASS(CMwCmdExpStringIdent, CMwCmdExpString, kMwClassId_CMwCmdExpStringIdent)
    MW_DECLARE_CHUNKS(CMwCmdExpString)

    void Run() override;
    u32 WriteBack() override;
};

// A number from an Integer or Float variable, or one component of a Vec2, Vec3 or Iso4 variable
// chosen by the selector (-1: a vector's length). Run sets the kind to float first, then reads
// what the variable type and selector give (an Integer makes it 0); anything else leaves the
// word. Write-back stores the word unchanged into an Integer or Float variable, and the number
// as a float into a selected component; a length or an unknown selector writes nothing.
class CMwCmdExpNumIdent : public TMwCmdExpIdent<CMwCmdExpNum, kMwChunkId_CMwCmdExpNumIdent_Old>
{
    MW_DECLARE_CLASS(CMwCmdExpNumIdent, CMwCmdExpNum, kMwClassId_CMwCmdExpNumIdent)
    MW_DECLARE_CHUNKS(CMwCmdExpNum)

    static constexpr s32 kLength = -1;

    s32 m_Selector = kLength;             // Iso4: 0 to 8 the rotation row by row, 9 to 11 the translation

    void Bind(CMwCmdScript* parent) override; // a plain tree of its own
    void Run() override;
    u32 WriteBack() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};
