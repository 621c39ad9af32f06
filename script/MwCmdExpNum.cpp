/*
 * Holds the number value that literals and number operators share: a kind and one word read
 * according to it. Comparison, text and archiving branch on the kind, while SetValue and GetValue
 * move the raw word without it. Bind gives the starting shape, which subclasses with a faster path
 * replace afterwards.
 */
#include "script/MwCmdExpNum.h"

#include <cstdint>
#include <cstring>

namespace
{

CMwMemberInfo s_Type = MwNatural(MwFieldOf<&CMwCmdExpNum::m_Kind>("m_Type"), kMwMemberId_CMwCmdExpNum_Type, "Type",
                                 "Type", kMwAccessRead);
CMwMemberInfo* const s_NumMembers[] = {&s_Type};

} // namespace

MW_DEFINE_CLASS(CMwCmdExpNum, kMwFactory, s_NumMembers);
MW_DEFINE_CHUNKS(CMwCmdExpNum, {kMwChunkId_CMwCmdExpNum, kMwChunkReadWrite})

s32 MwScriptFloatToInt(float value)
{
    // -2^31 and 2^31 are exact floats; NaN fails both tests.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    // The range test makes this cast defined; it drops the fraction, so 2.9 gives 2 and -2.9 gives
    // -2.
    return s32(value);
}

bool CMwCmdExpNum::IsEqual(CMwCmdExp* other)
{
    if (!other || !other->IsKindOf(kMwClassId_CMwCmdExpNum))
        return false;
    const CMwCmdExpNum* num = static_cast<const CMwCmdExpNum*>(other);
    // Nothing is promoted here: integer 1 and float 1.0 are unequal.
    if (num->m_Kind != m_Kind)
        return false;
    return m_Kind == kMwNumInteger ? num->m_Integer == m_Integer : num->m_Float == m_Float;
}

void CMwCmdExpNum::SetValue(const void* value)
{
    if (value)
        std::memcpy(&m_Word, value, sizeof m_Word);
}

void CMwCmdExpNum::GetValue(CMwCmdValueHolder* holder)
{
    holder->SetInline(m_Word);
}

void CMwCmdExpNum::ToString(CClassicString& out)
{
    if (m_Kind == kMwNumInteger)
        out.SetInt(m_Integer);
    else
        out.SetFloat(m_Float, 3);
}

void CMwCmdExpNum::Bind(CMwCmdScript* parent)
{
    CMwCmdExp::Bind(parent);
    // The exact class is compared, because IsKindOf would also accept operators and variables, and
    // they would then never be run as constants.
    const bool literal = GetClassId() == kMwClassId_CMwCmdExpNum;
    m_Shape = literal ? kShapeConstant : kShapeVirtual;
    m_PlainHeight = literal ? 1 : 0;
}

void CMwCmdExpNum::ArchiveNum(CClassicArchive& archive, bool withWord)
{
    archive.ArchiveU32s(&m_Kind);
    if (!withWord)
        return;
    // With another kind no word is archived, and a read keeps the current one.
    if (m_Kind == kMwNumInteger)
        archive.ArchiveS32s(&m_Integer);
    else if (m_Kind == kMwNumFloat)
        archive.ArchiveFloats(&m_Float);
}

void CMwCmdExpNum::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpNum)
        ArchiveNum(archive, true);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}
