/*
 * Supplies the parts of the Param expressions that depend on the member's type. On a run,
 * ReadMember resolves the access, puts the end type to AcceptsMember, and only then hands the held
 * storage to TakeMember, which therefore casts or copies without testing the type again. WriteBack
 * passes the same AcceptsMember test before it stores. Num and String choose their accepted types
 * from an archived field, so m_MemberKind and m_Wide must be set before a run or a write back.
 */
#include "script/MwCmdExpParam.h"

#include <cstring>

MW_DEFINE_CLASS(CMwCmdExpBoolParam, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpClassParam, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpEnumParam, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpIso4Param, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpNumParam, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpStringParam, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpVec2Param, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpVec3Param, kMwFactory, nullptr);

// The older access form (read only), then the current one.
#define MW_PARAM_CHUNKS(m_class)                                                                                    \
    MW_DEFINE_CHUNKS(m_class, {kMwClassId_##m_class, kMwChunkReadOnly}, {kMwClassId_##m_class | 1, kMwChunkReadWrite})
MW_PARAM_CHUNKS(CMwCmdExpBoolParam)
MW_PARAM_CHUNKS(CMwCmdExpClassParam)
MW_PARAM_CHUNKS(CMwCmdExpEnumParam)
MW_PARAM_CHUNKS(CMwCmdExpIso4Param)
MW_PARAM_CHUNKS(CMwCmdExpNumParam)
MW_PARAM_CHUNKS(CMwCmdExpVec2Param)
MW_PARAM_CHUNKS(CMwCmdExpVec3Param)
#undef MW_PARAM_CHUNKS
MW_DEFINE_CHUNKS(CMwCmdExpStringParam, {kMwClassId_CMwCmdExpStringParam, kMwChunkReadOnly},
                 {kMwClassId_CMwCmdExpStringParam | 1, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdExpStringParam, kMwChunkReadWrite})

namespace
{

// n bytes of the value the holder points at; false for none.
bool CopyHeld(void* to, const CMwCmdValueHolder& held, size_t n)
{
    if (!held.m_Value)
        return false;
    std::memcpy(to, held.m_Value, n);
    return true;
}

// The element types whose lists a Num Param counts.
bool IsCountedList(u32 typeCode)
{
    const CMwTypeInfo& type = MwTypeInfo(typeCode);
    // An end that can't be described arrives here as kMwTypeCodeCount, so the entry must carry the
    // very code asked for. The handler must exist because TakeMember calls it unchecked.
    if (type.m_Kind == kMwKindNone || type.m_Code != typeCode || !type.m_Handler)
        return false;
    switch (type.m_ElementType)
    {
    case kMwTypeBool:
    case kMwTypeClass:
    case kMwTypeInteger:
    case kMwTypeIso4:
    case kMwTypeNatural:
    case kMwTypeReal:
    case kMwTypeString:
    case kMwTypeVec2:
    case kMwTypeVec3:
        return true;
    default:
        return false;
    }
}

} // namespace

u32 MwAccessEndType(const CMwCmdParamAccess& access)
{
    const CMwMemberPath* last = access.GetLastPath();
    CMwMemberInfo end;
    // The object from GetNod is what the path is described against, so the access has to be
    // resolved first. On failure the returned code makes the hooks refuse the member.
    if (!last || last->DescribePathEnd(&end, access.GetNod()) != 0)
        return kMwTypeCodeCount;
    return end.m_TypeCode;
}

/*
================
CMwCmdExpClassParam
================
*/

void CMwCmdExpClassParam::Run()
{
    m_Access.RunIndexExpressions();
    // Cleared before the read, so every failure in ReadMember leaves null. The base Run isn't
    // called, since it would run the index expressions twice.
    m_Value = nullptr;
    ReadMember();
}

bool CMwCmdExpClassParam::AcceptsMember(u32 typeCode) const
{
    return typeCode == kMwTypeClass;
}

void CMwCmdExpClassParam::TakeMember(const CMwCmdValueHolder& held, u32)
{
    CMwNod* nod = held.GetNod();
    m_Value = nod && nod->IsKindOf(m_ClassId) ? nod : nullptr;
}

/*
================
CMwCmdExpNumParam
================
*/

bool CMwCmdExpNumParam::AcceptsMember(u32 typeCode) const
{
    switch (m_MemberKind)
    {
    case kInteger: return typeCode == kMwTypeInteger || typeCode == kMwTypeIntegerRange;
    case kNatural: return typeCode == kMwTypeNatural || typeCode == kMwTypeNaturalRange;
    case kReal: return typeCode == kMwTypeReal || typeCode == kMwTypeRealRange;
    case kCountA:
    case kCountB:
    case kCountC: return IsCountedList(typeCode);
    // A kind outside the enumeration is refused, which leaves only the three counts for the
    // default case of TakeMember.
    default: return false;
    }
}

void CMwCmdExpNumParam::TakeMember(const CMwCmdValueHolder& held, u32 typeCode)
{
    switch (m_MemberKind)
    {
    case kInteger:
    case kNatural:
        // Word and kind change together or not at all. A Natural of 4294967295 keeps its bits and
        // reads as -1 when taken as signed.
        if (CopyHeld(&m_Word, held, sizeof m_Word))
            m_Kind = kMwNumInteger;
        break;
    case kReal:
        // The float's bits are copied, not converted: 1.0f arrives as 0x3F800000.
        if (CopyHeld(&m_Word, held, sizeof m_Word))
            m_Kind = kMwNumFloat;
        break;
    default:
        m_Word = MwTypeInfo(typeCode).m_Handler->GetElementCount(&held);
        break;
    }
}

void CMwCmdExpNumParam::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwClassId_CMwCmdExpNumParam && chunkId != (kMwClassId_CMwCmdExpNumParam | 1))
    {
        TMwCmdExpParam::ArchiveChunk(archive, chunkId);
        return;
    }
    m_Access.Archive(archive, chunkId != kMwClassId_CMwCmdExpNumParam);
    // Both access forms are followed by the kind, which the template's own handling of these two
    // chunks would leave unread.
    archive.ArchiveU32s(&m_MemberKind);
}

/*
================
CMwCmdExpStringParam
================
*/

bool CMwCmdExpStringParam::AcceptsMember(u32 typeCode) const
{
    return typeCode == (m_Wide ? kMwTypeStringInt : kMwTypeString);
}

void CMwCmdExpStringParam::TakeMember(const CMwCmdValueHolder& held, u32)
{
    if (!held.m_Value)
        return;
    if (m_Wide)
        static_cast<const CClassicStringInt*>(held.m_Value)->ToUtf8Marked(m_Value);
    else
        m_Value = *static_cast<const CClassicString*>(held.m_Value);
}

u32 CMwCmdExpStringParam::WriteBack()
{
    if (!m_Wide)
        return TMwCmdExpParam::WriteBack();
    if (!AcceptsMember(MwAccessEndType(m_Access)))
        return 2;
    // The member's storage is wide, so the value is converted into a local that lives until the
    // write returns.
    CClassicStringInt wide;
    wide.AssignNarrow(m_Value);
    return m_Access.WriteBackValue(&wide);
}

void CMwCmdExpStringParam::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdExpStringParam)
    {
        // The two read-only chunks carry no flag, so m_Wide keeps its value, 0 on a new
        // expression.
        TMwCmdExpParam::ArchiveChunk(archive, chunkId);
        return;
    }
    m_Access.Archive(archive, true);
    archive.ArchiveBools(&m_Wide);
}
