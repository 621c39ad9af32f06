/*
 * Holds the parts of a script variable that are too long to be inline: making and dropping its
 * text and floats, copying between types, reading into a holder and archiving. The type code picks
 * the storage a value lives in, and the flags m_HasString and m_HasFloats tell whether text or
 * floats exist yet. Copying and reading test these flags first, so a value never created passes on
 * as absent, or reads as empty text or zeros.
 */
#include "script/MwBlockVariable.h"

#include <cstring>

MW_DEFINE_CLASS(CBlockVariable, kMwFactory, nullptr);
MW_DEFINE_CHUNKS(CBlockVariable, {kMwChunkId_CBlockVariable, kMwChunkReadWrite})

namespace
{

struct CFloats                            // up to an Iso4's floats, for a holder's inline storage
{
    float m_Values[12];
};

} // namespace

CClassicString& CBlockVariable::MakeString()
{
    m_HasString = true;
    return m_String;
}

float* CBlockVariable::MakeFloats()
{
    if (!m_HasFloats)
    {
        // FreeFloats only drops the flag and leaves old numbers in memory, so this clearing is
        // what makes a value created again start at zero.
        std::memset(m_Floats, 0, sizeof m_Floats);
        m_HasFloats = true;
    }
    return m_Floats;
}

void CBlockVariable::FreeString()
{
    m_String.Free();
    m_HasString = false;
}

void CBlockVariable::FreeFloats()
{
    m_HasFloats = false;
}

u32 CBlockVariable::FloatCount(u32 type)
{
    switch (type)
    {
    case kMwVarVec2: return 2;
    case kMwVarVec3: return 3;
    case kMwVarIso4: return 12;
    default: return 0;
    }
}

void CBlockVariable::AssignOtherValue(const CBlockVariable& source)
{
    if (&source == this)
        return;
    m_Assigned = source.m_Assigned;
    m_Persistent = source.m_Persistent;
    // The type has to be copied before the node and the switch below, as both go by the new type.
    m_Type = source.m_Type;
    // Only a Class variable holds a node: a variable that becomes another type lets go of it.
    SetNod(m_Type == kMwVarClass ? source.GetNod() : nullptr);
    switch (m_Type)
    {
    // Numbers get here when the type changes or this variable still held a node; otherwise
    // CopyNumber has done the work.
    case kMwVarBool:
    case kMwVarInteger:
    case kMwVarFloat:
        m_Word = source.m_Word;
        break;
    case kMwVarString:
        if (source.m_HasString)
            MakeString() = source.m_String;
        else
            FreeString();
        break;
    case kMwVarClass:
        m_Extra = source.m_Extra;
        break;
    case kMwVarEnum:
        m_Word = source.m_Word;
        m_Extra = source.m_Extra;
        break;
    case kMwVarVec2:
    case kMwVarVec3:
    case kMwVarIso4:
        if (source.m_HasFloats)
            std::memcpy(MakeFloats(), source.m_Floats, FloatCount(m_Type) * sizeof(float));
        else
            FreeFloats();
        break;
    default:
        break;
    }
}

void CBlockVariable::ReadValue(CMwCmdValueHolder* holder, CClassicString& text) const
{
    switch (m_Type)
    {
    case kMwVarClass:
        holder->SetInline(GetNod());
        break;
    case kMwVarString:
        if (m_HasString)
            text = m_String;
        else
            text.Truncate(0);
        // The holder points at the caller's text, which must outlive its use.
        holder->m_Value = &text;
        break;
    case kMwVarVec2:
    case kMwVarVec3:
    case kMwVarIso4:
    {
        // The holder receives 12 floats whatever the type: a Vec2 fills two and leaves ten zero.
        CFloats floats = {};
        if (m_HasFloats)
            std::memcpy(floats.m_Values, m_Floats, FloatCount(m_Type) * sizeof(float));
        holder->SetInline(floats);
        break;
    }
    default:
        // Enum indices and Float bits go out as the raw word, without conversion.
        holder->SetInline(m_Word);
        break;
    }
}

void CBlockVariable::DropClassValue()
{
    if (!m_Persistent && m_Type == kMwVarClass && GetNod() && !HasName("this"))
        SetNod(nullptr);
}

void CBlockVariable::ArchiveInline(CClassicArchive& archive)
{
    archive.ArchiveStrings(&m_Name);
    archive.ArchiveBools(&m_Persistent);
    archive.ArchiveU32s(&m_Type);
    // On loading, m_Type is known only after the line above, so the extra has to come last.
    if (m_Type == kMwVarClass || m_Type == kMwVarEnum)
        archive.ArchiveHexU32s(&m_Extra);
}

void CBlockVariable::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CBlockVariable)
    {
        CMwNod::ArchiveChunk(archive, chunkId);
        return;
    }
    archive.ArchiveStrings(&m_Name);
    archive.ArchiveBools(&m_Persistent);
    archive.ArchiveU32s(&m_Type);
}

