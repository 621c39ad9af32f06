/*
 * Moves values between script variables and the expressions that name them. Run copies the
 * variable's current value into the expression, and WriteBack stores the expression's value into
 * the variable again. Both look the variable up through the name resolved at Bind and do nothing
 * without one. Most types share the template in the header; classes, strings and numbers have
 * their own versions here, because they need a class filter, text storage or a selector.
 */
#include "script/MwCmdExpIdent.h"

#include <cmath>
#include <cstring>

MW_DEFINE_CLASS(CMwCmdExpBoolIdent, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpClassIdent, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpEnumIdent, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpIso4Ident, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpNumIdent, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpStringIdent, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpVec2Ident, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpVec3Ident, kMwFactory, nullptr);

// The old number chunk is read-only: an archive holding just the name still loads and leaves the
// selector as it was, -1 in a new expression, while writing uses the chunk with the selector.
MW_DEFINE_CHUNKS(CMwCmdExpBoolIdent, {kMwClassId_CMwCmdExpBoolIdent, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpClassIdent, {kMwClassId_CMwCmdExpClassIdent, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpEnumIdent, {kMwClassId_CMwCmdExpEnumIdent, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpIso4Ident, {kMwClassId_CMwCmdExpIso4Ident, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpNumIdent, {kMwChunkId_CMwCmdExpNumIdent_Old, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdExpNumIdent, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpStringIdent, {kMwClassId_CMwCmdExpStringIdent, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpVec2Ident, {kMwClassId_CMwCmdExpVec2Ident, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpVec3Ident, {kMwClassId_CMwCmdExpVec3Ident, kMwChunkReadWrite})

void MwReadVariableFloats(const CBlockVariable& variable, void* out, u32 n)
{
    if (const float* floats = variable.GetFloats())
        std::memcpy(out, floats, n * sizeof(float));
    else
        std::memset(out, 0, n * sizeof(float));
}

/*
================
Class, String
================
*/

void CMwCmdExpClassIdent::Run()
{
    const CBlockVariable* variable = GetVariable();
    if (!variable)
        return;
    m_Value = variable->GetNod();
    if (m_Value && !m_Value->IsKindOf(m_ClassId))
        m_Value = nullptr;
}

u32 CMwCmdExpClassIdent::WriteBack()
{
    if (CBlockVariable* variable = GetVariable())
        variable->SetNod(m_Value);
    return 0;
}

void CMwCmdExpStringIdent::Run()
{
    const CBlockVariable* variable = GetVariable();
    if (!variable)
        return;
    // A variable without text empties the value, which would otherwise keep the text of an earlier
    // run.
    if (const CClassicString* text = variable->GetString())
        m_Value = *text;
    else
        m_Value.Truncate(0);
}

u32 CMwCmdExpStringIdent::WriteBack()
{
    // GetString can return null, so the write goes through MakeString, which gives a string to
    // assign to.
    if (CBlockVariable* variable = GetVariable())
        variable->MakeString() = m_Value;
    return 0;
}

/*
================
CMwCmdExpNumIdent
================
*/

namespace
{

// What a selector picks in a variable of a type.
enum EPick
{
    kPickNothing,
    kPickFloat,                           // the float at the selector's index
    kPickLength,                          // a vector's length
};

EPick Pick(u32 type, s32 selector)
{
    const u32 count = CBlockVariable::FloatCount(type);
    if (count && selector >= 0 && u32(selector) < count)
        return kPickFloat;
    // Length is for the two vector types; an Iso4 with selector -1 picks nothing.
    if ((type == kMwVarVec2 || type == kMwVarVec3) && selector == CMwCmdExpNumIdent::kLength)
        return kPickLength;
    return kPickNothing;
}

} // namespace

void CMwCmdExpNumIdent::Bind(CMwCmdScript* parent)
{
    TMwCmdExpIdent::Bind(parent);
    // These follow the base Bind, which resets every class but the literal to virtual with height
    // 0. Set earlier, they would be lost and no sum over a variable could be plain.
    m_Shape = kShapeIdent;
    m_PlainHeight = 1;
}

void CMwCmdExpNumIdent::Run()
{
    const CBlockVariable* variable = GetVariable();
    if (!variable)
        return;
    // Set anew on each run, since an earlier run may have left the integer kind.
    m_Kind = kMwNumFloat;
    const u32 type = variable->m_Type;
    if (type == kMwVarInteger)
    {
        m_Kind = kMwNumInteger;
        m_Integer = variable->m_Integer;
        return;
    }
    if (type == kMwVarFloat)
    {
        m_Float = variable->m_Float;
        return;
    }
    const EPick pick = Pick(type, m_Selector);
    if (pick == kPickNothing)
        return;
    const u32 count = CBlockVariable::FloatCount(type);
    // Twelve floats hold the largest case, an Iso4.
    float floats[12];
    MwReadVariableFloats(*variable, floats, count);
    if (pick == kPickFloat)
    {
        m_Float = floats[m_Selector];
        return;
    }
    // Summed in double so that large components do not overflow: 1e30 squared is beyond float but
    // not double. For (3, 4, 0) the sum is 25 and the length 5.
    double squares = 0.0;
    for (u32 i = 0; i < count; ++i)
        squares += double(floats[i]) * double(floats[i]);
    m_Float = float(std::sqrt(squares));
}

u32 CMwCmdExpNumIdent::WriteBack()
{
    CBlockVariable* variable = GetVariable();
    if (!variable)
        return 0;
    // Scalars are tested before the selector, which plays no part for them: the default -1 still
    // writes an Integer or Float variable.
    if (variable->m_Type == kMwVarInteger || variable->m_Type == kMwVarFloat)
        variable->m_Word = m_Word;
    else if (Pick(variable->m_Type, m_Selector) == kPickFloat)
        variable->MakeFloats()[m_Selector] = GetFloat();
    return 0;
}

void CMwCmdExpNumIdent::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    // The old chunk ends up in the template, which archives the name alone.
    if (chunkId != kMwChunkId_CMwCmdExpNumIdent)
    {
        TMwCmdExpIdent::ArchiveChunk(archive, chunkId);
        return;
    }
    m_Ident.Archive(archive);
    // The sign survives the trip through u32: -1 is archived as 4294967295 and converts back to
    // -1.
    u32 selector = u32(m_Selector);
    archive.ArchiveU32s(&selector);
    m_Selector = s32(selector);
}
