/*
 * Implements the values behind typed script expressions: comparing them, printing them, copying
 * them and archiving them. Vec2, Vec3 and Iso4 literals own component expressions; Run evaluates
 * these and gathers the results into m_Value, so IsEqual sees what the last Run left there. Their
 * text and their chunk come from the components instead. ArchiveChunk handles the chunk whose id
 * belongs to the class, with the same code for reading and writing, and hands other ids to
 * CMwCmdExp.
 */
#include "script/MwCmdExpTyped.h"

#include <cstring>

namespace
{

CMwMemberInfo s_Bool = MwBool(MwFieldOf<&CMwCmdExpBool::m_Value>("m_Bool"), kMwMemberId_CMwCmdExpBool_Bool, "Bool",
                              "Bool", kMwAccessRead);
CMwMemberInfo* const s_BoolMembers[] = {&s_Bool};

CMwMemberInfo s_String = MwString(MwFieldOf<&CMwCmdExpString::m_Value>("m_String"),
                                  kMwMemberId_CMwCmdExpString_String, "String", "String", kMwAccessRead);
CMwMemberInfo* const s_StringMembers[] = {&s_String};

CMwMemberInfo s_Vec2Exp1 = MwClass(MwFieldOf<&CMwCmdExpVec2::m_Exp1>("m_Exp1"), kMwMemberId_CMwCmdExpVec2_Exp1, "Exp1",
                                   "Exp 1", kMwAccessRead);
CMwMemberInfo s_Vec2Exp2 = MwClass(MwFieldOf<&CMwCmdExpVec2::m_Exp2>("m_Exp2"), kMwMemberId_CMwCmdExpVec2_Exp2, "Exp2",
                                   "Exp 2", kMwAccessRead);
CMwMemberInfo* const s_Vec2Members[] = {&s_Vec2Exp1, &s_Vec2Exp2};

CMwMemberInfo s_Vec3Exp1 = MwClass(MwFieldOf<&CMwCmdExpVec3::m_Exp1>("m_Exp1"), kMwMemberId_CMwCmdExpVec3_Exp1, "Exp1",
                                   "Exp 1", kMwAccessRead);
CMwMemberInfo s_Vec3Exp2 = MwClass(MwFieldOf<&CMwCmdExpVec3::m_Exp2>("m_Exp2"), kMwMemberId_CMwCmdExpVec3_Exp2, "Exp2",
                                   "Exp 2", kMwAccessRead);
CMwMemberInfo s_Vec3Exp3 = MwClass(MwFieldOf<&CMwCmdExpVec3::m_Exp3>("m_Exp3"), kMwMemberId_CMwCmdExpVec3_Exp3, "Exp3",
                                   "Exp 3", kMwAccessRead);
CMwMemberInfo* const s_Vec3Members[] = {&s_Vec3Exp1, &s_Vec3Exp2, &s_Vec3Exp3};

// Kept in a static as computed once at start-up: the product is rounded to float.
const float s_VectorThreshold = 0.00001f * 0.00001f;

// Runs every component and converts its number, unless one is missing: then nothing runs.
template <u32 N> void RunComponents(CMwCmdExpNum* const (&components)[N], float* out)
{
    // The check is a separate pass so that a missing last component is found before the first one
    // runs. Testing inside the loop below would leave out half updated.
    for (CMwCmdExpNum* component : components)
        if (!component)
            return;
    for (u32 i = 0; i < N; ++i)
    {
        CMwCmdScript::RunChild(components[i]);
        // The callers pass &m_Value.x, so out[1] and out[2] are the y and z fields. This depends
        // on the vectors being packed floats, which the static_assert in the header guarantees.
        out[i] = components[i]->GetFloat();
    }
}

// "[" the components' texts separated by ",", "]"; a missing component adds no text.
template <u32 N> void ComponentText(CMwCmdExpNum* const (&components)[N], CClassicString& out)
{
    CClassicString text("[");
    CClassicString part;
    for (u32 i = 0; i < N; ++i)
    {
        // The comma depends on the position, not on the component being present, so gaps stay
        // visible: texts "1" and "3" around a missing middle component give "[1,,3]".
        if (i)
            text << ",";
        if (components[i])
        {
            // The same part serves all rounds, so a component's ToString has to replace its
            // contents; one that left it alone would repeat the previous component's text.
            components[i]->ToString(part);
            text << part;
        }
    }
    text << "]";
    out = text;                           // last: a component may print into out's own text
}

} // namespace

MW_DEFINE_CLASS(CMwCmdExpBool, kMwFactory, s_BoolMembers);
MW_DEFINE_CLASS(CMwCmdExpEnum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdExpString, kMwFactory, s_StringMembers);
MW_DEFINE_CLASS(CMwCmdExpVec2, kMwFactory, s_Vec2Members);
MW_DEFINE_CLASS(CMwCmdExpVec3, kMwFactory, s_Vec3Members);
MW_DEFINE_CLASS(CMwCmdExpIso4, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdExpBool, {kMwChunkId_CMwCmdExpBool, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpEnum, {kMwChunkId_CMwCmdExpEnum, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpString, {kMwChunkId_CMwCmdExpString, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpVec2, {kMwChunkId_CMwCmdExpVec2, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpVec3, {kMwChunkId_CMwCmdExpVec3, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdExpIso4, {kMwChunkId_CMwCmdExpIso4, kMwChunkReadWrite})

bool MwVectorsEqual(const float* a, const float* b, u32 n)
{
    // One component off by 0.000005 gives 2.5e-11, below the threshold of about 1e-10, so the
    // vectors are equal. Two components each off by 0.00001 give about 2e-10 and are not. Such
    // equality does not chain: a may equal b and b equal c while a differs from c.
    double distance = 0.0;
    for (u32 i = 0; i < n; ++i)
    {
        const double d = double(a[i]) - double(b[i]);
        distance += d * d;
    }
    // A NaN component makes this comparison false, so such a vector is unequal even to itself.
    // Matching infinities do the same, as their difference is NaN.
    return distance < s_VectorThreshold;
}

/*
================
CMwCmdExpBool
================
*/

bool CMwCmdExpBool::IsEqual(CMwCmdExp* other)
{
    // MwExpOf gives null for a missing or differently typed operand, which then counts as unequal.
    // Expressions of derived classes pass, so a literal can be compared with a computed value.
    const CMwCmdExpBool* exp = MwExpOf<CMwCmdExpBool>(other);
    return exp && exp->m_Value == m_Value;
}

void CMwCmdExpBool::ToString(CClassicString& out)
{
    // Any word but 0 prints as "True", while IsEqual compares the words themselves: 1 and 2 print
    // alike but are not equal.
    out = m_Value ? "True" : "False";
}

void CMwCmdExpBool::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpBool)
        archive.ArchiveBools(&m_Value);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdExpEnum
================
*/

bool CMwCmdExpEnum::IsEqual(CMwCmdExp* other)
{
    const CMwCmdExpEnum* exp = MwExpOf<CMwCmdExpEnum>(other);
    return exp && exp->m_Value == m_Value;
}

void CMwCmdExpEnum::ToString(CClassicString& out)
{
    // The index is checked here because neither SetValue nor ArchiveChunk limits it. With 3 value
    // names, 2 gives the last name and 3 gives an empty text.
    const char* name = m_Enum && m_Enum->m_ValueNames && m_Value < m_Enum->m_ValueCount ? m_Enum->m_ValueNames[m_Value]
                                                                                         : nullptr;
    out = name ? name : "";
}

void CMwCmdExpEnum::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdExpEnum)
    {
        CMwCmdExp::ArchiveChunk(archive, chunkId);
        return;
    }
    archive.ArchiveU32s(&m_Value);
    // The descriptor is a pointer into static data, so its member id is stored in its place. When
    // writing, the id comes from m_Enum; when reading, the archive overwrites the local and the
    // descriptor is looked up from it.
    u32 memberId = m_Enum ? m_Enum->m_MemberId : 0;
    archive.ArchiveU32s(&memberId);
    if (!archive.m_IsWriting)
        m_Enum = memberId ? GetMemberInfoById(memberId) : nullptr;
}

/*
================
CMwCmdExpString
================
*/

bool CMwCmdExpString::IsEqual(CMwCmdExp* other)
{
    const CMwCmdExpString* exp = MwExpOf<CMwCmdExpString>(other);
    // The lengths are compared first, so memcmp stays within both texts: "ab" and "abc" are
    // settled without it.
    return exp && exp->m_Value.Length() == m_Value.Length() &&
           std::memcmp(exp->m_Value.Text(), m_Value.Text(), m_Value.Length()) == 0;
}

void* CMwCmdExpString::GetValuePtr()
{
    return &m_Value;
}

void CMwCmdExpString::SetValue(const void* value)
{
    if (value)
        m_Value = *static_cast<const CClassicString*>(value);
}

void CMwCmdExpString::GetValue(CMwCmdValueHolder* holder)
{
    // The holder receives a pointer, not a text of its own. Pointing it at this copy lets a later
    // Run change m_Value without changing what was handed out, but the next GetValue overwrites
    // the copy, and the pointer is valid only as long as this expression lives.
    m_HolderText = m_Value;
    holder->m_Value = &m_HolderText;
}

void CMwCmdExpString::ToString(CClassicString& out)
{
    out = m_Value;
}

void CMwCmdExpString::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpString)
        archive.ArchiveStrings(&m_Value);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdExpVec2
================
*/

CMwCmdExpVec2::~CMwCmdExpVec2()
{
    MwReleaseChildren(m_Exp1, m_Exp2);
}

void CMwCmdExpVec2::Run()
{
    RunComponents({m_Exp1, m_Exp2}, &m_Value.x);
}

void CMwCmdExpVec2::Bind(CMwCmdScript* parent)
{
    CMwCmdExp::Bind(parent);
    // Exp1 stands for the whole set: operator, Ident and Param expressions leave the components
    // null and have nothing to bind here.
    if (m_Exp1)
        MwBindChildren(parent, m_Exp1, m_Exp2);
}

void CMwCmdExpVec2::SetThis(CMwNod* nod)
{
    if (m_Exp1)
        MwSetThisChildren(nod, m_Exp1, m_Exp2);
}

bool CMwCmdExpVec2::IsEqual(CMwCmdExp* other)
{
    const CMwCmdExpVec2* exp = MwExpOf<CMwCmdExpVec2>(other);
    return exp && MwVectorsEqual(&m_Value.x, &exp->m_Value.x, 2);
}

void CMwCmdExpVec2::ToString(CClassicString& out)
{
    // Printed from the components rather than m_Value, so an expression without components gives
    // "[,]" here whatever value it has computed.
    ComponentText({m_Exp1, m_Exp2}, out);
}

void CMwCmdExpVec2::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpVec2)
        MwArchiveChildren(archive, m_Exp1, m_Exp2);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdExpVec3
================
*/

CMwCmdExpVec3::~CMwCmdExpVec3()
{
    MwReleaseChildren(m_Exp1, m_Exp2, m_Exp3);
}

void CMwCmdExpVec3::Run()
{
    RunComponents({m_Exp1, m_Exp2, m_Exp3}, &m_Value.x);
}

void CMwCmdExpVec3::Bind(CMwCmdScript* parent)
{
    CMwCmdExp::Bind(parent);
    if (m_Exp1)
        MwBindChildren(parent, m_Exp1, m_Exp2, m_Exp3);
}

void CMwCmdExpVec3::SetThis(CMwNod* nod)
{
    if (m_Exp1)
        MwSetThisChildren(nod, m_Exp1, m_Exp2, m_Exp3);
}

bool CMwCmdExpVec3::IsEqual(CMwCmdExp* other)
{
    const CMwCmdExpVec3* exp = MwExpOf<CMwCmdExpVec3>(other);
    return exp && MwVectorsEqual(&m_Value.x, &exp->m_Value.x, 3);
}

void CMwCmdExpVec3::ToString(CClassicString& out)
{
    ComponentText({m_Exp1, m_Exp2, m_Exp3}, out);
}

void CMwCmdExpVec3::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpVec3)
        MwArchiveChildren(archive, m_Exp1, m_Exp2, m_Exp3);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdExpIso4
================
*/

CMwCmdExpIso4::~CMwCmdExpIso4()
{
    MwReleaseChildren(m_ExpX, m_ExpY, m_ExpZ, m_ExpT);
}

void CMwCmdExpIso4::Run()
{
    // A transform missing any axis or its translation keeps its previous value, and none of the
    // components run.
    if (!m_ExpX || !m_ExpY || !m_ExpZ || !m_ExpT)
        return;
    RunChild(m_ExpX);
    RunChild(m_ExpY);
    RunChild(m_ExpZ);
    RunChild(m_ExpT);
    // The components become columns, so X, Y and Z are the images of the unit axes. With axes
    // (1,0,0), (0,1,0), (0,0,1) and translation (5,6,7), CMwCmdExpVec3MultIso takes the point
    // (1,2,3) to (6,8,10).
    m_Value.R.SetColumn(0, m_ExpX->m_Value);
    m_Value.R.SetColumn(1, m_ExpY->m_Value);
    m_Value.R.SetColumn(2, m_ExpZ->m_Value);
    m_Value.tx = m_ExpT->m_Value.x;
    m_Value.ty = m_ExpT->m_Value.y;
    m_Value.tz = m_ExpT->m_Value.z;
}

void CMwCmdExpIso4::Bind(CMwCmdScript* parent)
{
    CMwCmdExp::Bind(parent);
    // Unlike Vec2 and Vec3, no test of the first component comes before this, so a transform
    // lacking X still passes on its other components.
    MwBindChildren(parent, m_ExpX, m_ExpY, m_ExpZ, m_ExpT);
}

void CMwCmdExpIso4::SetThis(CMwNod* nod)
{
    MwSetThisChildren(nod, m_ExpX, m_ExpY, m_ExpZ, m_ExpT);
}

bool CMwCmdExpIso4::IsEqual(CMwCmdExp*)
{
    return false;
}

void CMwCmdExpIso4::ToString(CClassicString&)
{
    // Since out is not written, a caller that reuses a buffer must empty it first, as
    // CMwCmdExpStringConcat::Run does.
    MwScriptLog("Iso4 not converted in string");
}

void CMwCmdExpIso4::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdExpIso4)
        MwArchiveChildren(archive, m_ExpX, m_ExpY, m_ExpZ, m_ExpT);
    else
        CMwCmdExp::ArchiveChunk(archive, chunkId);
}
