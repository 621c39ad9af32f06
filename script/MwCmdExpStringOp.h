// String, enumeration and class operators: joining the texts of two expressions of any type,
// cutting a text at a separator, changing its case, a number as an enumeration value, and the
// script's own object.
#pragma once

#include "script/MwCmdExpOperator.h"

constexpr u32 kMwChunkId_CMwCmdExpStringConcat = kMwClassId_CMwCmdExpStringConcat;

// First's text, then Second's (their ToString forms). Chunks: an empty String base chunk, then
// 0x00105100 with the two operands.
class CMwCmdExpStringConcat
    : public TMwCmdExpBinary<CMwCmdExpString, CMwCmdExp, CMwCmdExp, kMwChunkId_CMwCmdExpStringConcat>
{
    MW_DECLARE_CLASS(CMwCmdExpStringConcat, CMwCmdExpString, kMwClassId_CMwCmdExpStringConcat)
    MW_DECLARE_CHUNKS(CMwCmdExpString)

    // The value is emptied before Second's text goes in, so an operand without text (a
    // transform) gives no text rather than the previous run's.
    void Run() override;
};

// Source up to the first occurrence of Separator (left flag 1) or after it (0); with Include
// the separator belongs to the result. A separator that does not occur: the whole text.
class CMwCmdExpStringTrunc : public TMwCmdExpOperator<CMwCmdExpString, kMwClassId_CMwCmdExpStringTrunc, kMwBaseComputed>
{
    MW_DECLARE_CLASS(CMwCmdExpStringTrunc, CMwCmdExpString, kMwClassId_CMwCmdExpStringTrunc)
    MW_DECLARE_CHUNKS(CMwCmdExpString)

    CMwCmdExpString* m_Source = nullptr;
    CMwCmdExpString* m_Separator = nullptr;
    CMwCmdExpBool* m_Include = nullptr;
    u32 m_Left = 1;

    ~CMwCmdExpStringTrunc() override;
    void SetOperands(CMwCmdExpString* source, CMwCmdExpString* separator, CMwCmdExpBool* include);
    void Run() override;

protected:
    void BindOperands(CMwCmdScript* parent) override;
    void SetThisOperands(CMwNod* nod) override;
    void ArchiveOperands(CClassicArchive& archive) override; // the three, then the left flag
};

// Source's text upper-cased (flag 1) or lower-cased (0), ASCII letters only.
class CMwCmdExpStringUpDownCase
    : public TMwCmdExpUnary<CMwCmdExpString, CMwCmdExpString, kMwClassId_CMwCmdExpStringUpDownCase>
{
    MW_DECLARE_CLASS(CMwCmdExpStringUpDownCase, CMwCmdExpString, kMwClassId_CMwCmdExpStringUpDownCase)
    MW_DECLARE_CHUNKS(CMwCmdExpString)

    u32 m_Upper = 1;

    void Run() override;

protected:
    void ArchiveOperands(CClassicArchive& archive) override; // the source, then the upper flag
};

// The operand's word, taken unsigned, as the value when the enumeration has that many value
// names; otherwise the value stays and "Error in enum cast : trying to set value " and the word
// (signed, grouped) are logged.
class CMwCmdExpEnumCastedNum : public TMwCmdExpUnary<CMwCmdExpEnum, CMwCmdExpNum, kMwClassId_CMwCmdExpEnumCastedNum>
{
    MW_DECLARE_CLASS(CMwCmdExpEnumCastedNum, CMwCmdExpEnum, kMwClassId_CMwCmdExpEnumCastedNum)
    MW_DECLARE_CHUNKS(CMwCmdExpEnum)

    void Run() override;
};

// The script's this: SetThis keeps the node (not referenced), Run yields it; no filter applied.
class CMwCmdExpClassThis : public CMwCmdExpClass
{
    MW_DECLARE_CLASS(CMwCmdExpClassThis, CMwCmdExpClass, kMwClassId_CMwCmdExpClassThis)

    CMwNod* m_This = nullptr;

    void Run() override;
    void SetThis(CMwNod* nod) override;
};
