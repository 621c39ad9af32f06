/*
 * Evaluates the string operators, the number-to-enumeration cast and the script's own object. An
 * operator's Run returns early when an operand is missing, which leaves the value of the previous
 * run in place; otherwise it runs its operands through RunChild and builds m_Value from their
 * results. Operands have to be run before they are read, since reading alone does not recompute
 * them.
 */
#include "script/MwCmdExpStringOp.h"

#include "utilities/ClassicLog.h"

MW_DEFINE_CLASS(CMwCmdExpStringConcat, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpStringTrunc, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpStringUpDownCase, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpEnumCastedNum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpClassThis, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdExpStringConcat, {kMwChunkId_CMwCmdExpStringConcat, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpStringTrunc, {kMwClassId_CMwCmdExpStringTrunc, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpStringUpDownCase, {kMwClassId_CMwCmdExpStringUpDownCase, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpEnumCastedNum, {kMwClassId_CMwCmdExpEnumCastedNum, kMwChunkReadWrite})

void CMwCmdExpStringConcat::Run()
{
    if (!m_Value1 || !m_Value2)
        return;
    RunChild(m_Value1);
    // First's text is held in a local before Second runs, so a Second that changes First's value
    // while running cannot alter the text already read.
    CClassicString first;
    m_Value1->ToString(first);
    RunChild(m_Value2);
    m_Value.Truncate(0);
    m_Value2->ToString(m_Value);
    m_Value.Prepend(first);
}

CMwCmdExpStringTrunc::~CMwCmdExpStringTrunc()
{
    MwReleaseChildren(m_Source, m_Separator, m_Include);
}

void CMwCmdExpStringTrunc::SetOperands(CMwCmdExpString* source, CMwCmdExpString* separator, CMwCmdExpBool* include)
{
    MwSetChild(m_Source, source);
    MwSetChild(m_Separator, separator);
    MwSetChild(m_Include, include);
}

void CMwCmdExpStringTrunc::Run()
{
    if (!m_Source || !m_Separator || !m_Include)
        return;
    RunChild(m_Source);
    RunChild(m_Separator);
    RunChild(m_Include);
    m_Value = m_Source->m_Value;
    const s32 at = m_Value.Find(m_Separator->m_Value);
    if (at < 0)
        return;
    // For "key=val" cut at "=", i is 3, n is 1 and length is 7. The left side keeps 3 characters
    // ("key"), or 4 with the separator; the right side keeps the last 3 ("val"), or 4 with it. A
    // match lies inside the text, so neither subtraction can wrap below zero.
    const u32 i = u32(at), n = m_Separator->m_Value.Length(), length = m_Value.Length();
    if (m_Left)
        m_Value.Truncate(m_Include->m_Value ? i + n : i);
    else
        m_Value.KeepRight(m_Include->m_Value ? length - i : length - i - n);
}

void CMwCmdExpStringTrunc::BindOperands(CMwCmdScript* parent)
{
    MwBindChildren(parent, m_Source, m_Separator, m_Include);
}

void CMwCmdExpStringTrunc::SetThisOperands(CMwNod* nod)
{
    MwSetThisChildren(nod, m_Source, m_Separator, m_Include);
}

void CMwCmdExpStringTrunc::ArchiveOperands(CClassicArchive& archive)
{
    MwArchiveChildren(archive, m_Source, m_Separator, m_Include);
    // Reading and writing share this one sequence, so moving the flag ahead of the operands would
    // change the stored form.
    archive.ArchiveBools(&m_Left);
}

void CMwCmdExpStringUpDownCase::Run()
{
    if (!m_Operand)
        return;
    RunChild(m_Operand);
    m_Value = m_Operand->m_Value;
    if (m_Upper)
        m_Value.ToUpper();
    else
        m_Value.ToLower();
}

void CMwCmdExpStringUpDownCase::ArchiveOperands(CClassicArchive& archive)
{
    TMwCmdExpUnary::ArchiveOperands(archive);
    archive.ArchiveBools(&m_Upper);
}

void CMwCmdExpEnumCastedNum::Run()
{
    if (!m_Operand)
        return;
    RunChild(m_Operand);
    // Held unsigned so that one comparison rejects both ends: -1 becomes 4294967295 and fails n <
    // m_ValueCount just as a too large index does.
    const u32 n = m_Operand->m_Word;
    if (m_Enum && m_Enum->m_TypeCode == kMwTypeEnum && n < m_Enum->m_ValueCount)
    {
        m_Value = n;
        return;
    }
    // The line buffer is shared, so it is emptied first to keep earlier text out of this message.
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "Error in enum cast : trying to set value " << s32(n) << "\r\n";
    CClassicLog::Get().Flush();
}

void CMwCmdExpClassThis::Run()
{
    m_Value = m_This;
}

void CMwCmdExpClassThis::SetThis(CMwNod* nod)
{
    m_This = nod;
}
