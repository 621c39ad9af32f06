// The shapes of operator expressions: a typed base with one or two operand expressions, which
// are counted children, checked on reading to be of their field's class, bound and given this
// after the base's own children, and archived as node references in the operator's chunk.
//
//     class CMwCmdExpVec2Add
//         : public TMwCmdExpBinary<CMwCmdExpVec2, CMwCmdExpVec2, CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Add>
//     {
//         MW_DECLARE_CLASS(CMwCmdExpVec2Add, CMwCmdExpVec2, kMwClassId_CMwCmdExpVec2Add)
//         MW_DECLARE_CHUNKS(CMwCmdExpVec2)
//         void Run() override;
//     };
//
//     MW_DEFINE_CHUNKS(CMwCmdExpVec2Add, {kMwClassId_CMwCmdExpVec2Add, kMwChunkReadWrite})
//
// The base chunk is written as an expression that computes its value writes it
// (MwArchiveComputedBase), or with kMwBaseValue as the typed base writes a literal's. An operator
// whose chunk holds more than its operands handles that chunk in its own ArchiveChunk, calling
// ArchiveOperands; one whose operands bind otherwise overrides BindOperands and SetThisOperands.
// Run is the operator's own: it runs what it needs, the left operand first, and leaves its value
// as it was when an operand is missing.
#pragma once

#include "script/MwCmdExpTyped.h"

enum EMwBaseChunk
{
    kMwBaseComputed,                      // empty, or the Num kind, the Class filter, the Enum descriptor
    kMwBaseValue,                         // the value, as a literal of the type
};

// What both shapes share: the base chunk's form, the operator chunk, and the order in which the
// operands are bound and given this (after the typed base's own children).
template <class TBase, u32 kChunk, EMwBaseChunk kBase> class TMwCmdExpOperator : public TBase
{
public:
    void Bind(CMwCmdScript* parent) override
    {
        TBase::Bind(parent);
        BindOperands(parent);
    }
    void SetThis(CMwNod* nod) override
    {
        TBase::SetThis(nod);
        SetThisOperands(nod);
    }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        if (chunkId == kChunk)
            ArchiveOperands(archive);
        else if (kBase == kMwBaseComputed && chunkId == TBase::kClassId)
            MwArchiveComputedBase(archive, static_cast<TBase&>(*this));
        else
            TBase::ArchiveChunk(archive, chunkId);
    }

protected:
    virtual void BindOperands(CMwCmdScript* parent) = 0;
    virtual void SetThisOperands(CMwNod* nod) = 0;
    virtual void ArchiveOperands(CClassicArchive& archive) = 0;
};

template <class TBase, class TA, u32 kChunk, EMwBaseChunk kBase = kMwBaseComputed>
class TMwCmdExpUnary : public TMwCmdExpOperator<TBase, kChunk, kBase>
{
public:
    TA* m_Operand = nullptr;

    ~TMwCmdExpUnary() override { MwReleaseChildren(m_Operand); }
    void SetOperand(TA* exp) { MwSetChild(m_Operand, exp); } // building: one reference

protected:
    void BindOperands(CMwCmdScript* parent) override { MwBindChildren(parent, m_Operand); }
    void SetThisOperands(CMwNod* nod) override { MwSetThisChildren(nod, m_Operand); }
    void ArchiveOperands(CClassicArchive& archive) override { MwArchiveChildren(archive, m_Operand); }
};

template <class TBase, class TA, class TB, u32 kChunk, EMwBaseChunk kBase = kMwBaseComputed>
class TMwCmdExpBinary : public TMwCmdExpOperator<TBase, kChunk, kBase>
{
public:
    TA* m_Value1 = nullptr;
    TB* m_Value2 = nullptr;

    ~TMwCmdExpBinary() override { MwReleaseChildren(m_Value1, m_Value2); }
    // Building: one reference each.
    void SetOperands(TA* exp1, TB* exp2)
    {
        MwSetChild(m_Value1, exp1);
        MwSetChild(m_Value2, exp2);
    }

protected:
    void BindOperands(CMwCmdScript* parent) override { MwBindChildren(parent, m_Value1, m_Value2); }
    void SetThisOperands(CMwNod* nod) override { MwSetThisChildren(nod, m_Value1, m_Value2); }
    void ArchiveOperands(CClassicArchive& archive) override { MwArchiveChildren(archive, m_Value1, m_Value2); }
};
