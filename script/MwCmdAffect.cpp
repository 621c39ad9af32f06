/*
 * Carries out the assignments of a script. The AffectIdent classes write to a variable of a block,
 * the AffectParam classes to a member reached through an access path. In both, Run evaluates the
 * right-hand expression, finds the target and calls the virtual Assign, whose typed override
 * writes only if the expression has the type it expects. A target that can't be found or a value
 * that doesn't fit leaves everything as it was, without an error; only loading reports a mismatch.
 */
#include "script/MwCmdAffect.h"

#include "objectmodel/MwMemberPath.h"
#include "script/MwCmdExpNumRun.h"
#include "script/MwCmdExpParam.h"

#include <cstring>

namespace
{

CMwMemberInfo s_AffectValue = MwClass(MW_FIELD(CMwCmdAffectIdent, m_Value), kMwMemberId_CMwCmdAffectIdent_Value,
                                      "Value", "Value", kMwAccessRead);
CMwMemberInfo* const s_AffectIdentMembers[] = {&s_AffectValue};

} // namespace

MW_DEFINE_CLASS(CMwCmdAffectIdent, kMwFactory, s_AffectIdentMembers);
MW_DEFINE_CLASS(CMwCmdAffectIdentBool, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentClass, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentEnum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentIso4, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentNum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentString, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentVec2, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectIdentVec3, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParam, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamBool, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamClass, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamEnum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamIso4, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamNum, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamString, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamVec2, kMwFactory, nullptr);
MW_DEFINE_CLASS(CMwCmdAffectParamVec3, kMwFactory, nullptr);

MW_DEFINE_CHUNKS(CMwCmdAffectIdent, {kMwChunkId_CMwCmdAffectIdent, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdAffectIdentNum, {kMwChunkId_CMwCmdAffectIdentNum, kMwChunkReadWrite})
MW_DEFINE_CHUNKS(CMwCmdAffectParam, {kMwChunkId_CMwCmdAffectParam_Old, kMwChunkReadOnly},
                 {kMwChunkId_CMwCmdAffectParam, kMwChunkReadWrite})

bool MwValueFitsMember(const CMwCmdExp* value, u32 typeCode)
{
    // A missing expression fits nothing.
    if (!value)
        return false;
    switch (value->m_ExpType)
    {
    case kMwExpBool: return typeCode == kMwTypeBool;
    case kMwExpClass: return typeCode == kMwTypeClass;
    case kMwExpEnum: return typeCode == kMwTypeEnum;
    case kMwExpIso4: return typeCode == kMwTypeIso4;
    case kMwExpString: return typeCode == kMwTypeString;
    case kMwExpVec2: return typeCode == kMwTypeVec2;
    case kMwExpVec3: return typeCode == kMwTypeVec3;
    case kMwExpNum:
        // Numbers are matched by their kind, with no conversion: an Integer number fits the four
        // whole-number codes but not Real, and any other kind fits only the two Real codes.
        if (static_cast<const CMwCmdExpNum*>(value)->m_Kind == kMwNumInteger)
            return typeCode == kMwTypeInteger || typeCode == kMwTypeIntegerRange || typeCode == kMwTypeNatural ||
                   typeCode == kMwTypeNaturalRange;
        return typeCode == kMwTypeReal || typeCode == kMwTypeRealRange;
    default: return false;
    }
}

void MwArchiveTypedExp(CClassicArchive& archive, CMwCmdExp*& child, u32 type)
{
    MwArchiveChild(archive, child);
    // The type can be checked only once the child has been read. A null child passes, and so does
    // any child when the owner gives kMwExpNone, as the two base classes do.
    if (!archive.m_IsWriting && child && type != kMwExpNone && child->m_ExpType != type)
        MwFailLoad(archive, "an expression of another type than its owner takes");
}

/*
================
CMwCmdAffectIdent
================
*/

CMwCmdAffectIdent::~CMwCmdAffectIdent()
{
    MwReleaseChildren(m_Value);
}

bool CMwCmdAffectIdent::Evaluate(const CBlockVariable* variable)
{
    // A "once" assignment is skipped if it has run before or if its variable already has a value.
    // On the first run with m_Assigned 0, m_Once becomes 1, the expression runs and the caller
    // assigns; the second run returns here before the expression is evaluated, so its side effects
    // don't repeat either.
    if (m_HasOnce)
    {
        if (m_Once || (variable && variable->m_Assigned))
            return false;
        m_Once = 1;
    }
    // With m_Evaluate off, Assign uses the value the expression already holds.
    if (m_Evaluate)
        MwRunExp(m_Value);
    return true;
}

void CMwCmdAffectIdent::Run()
{
    // The variable is looked up before the expression runs because Evaluate needs its assigned
    // mark. Evaluate stands first in the test, so the expression runs even when there is no
    // variable to write to.
    CBlockVariable* variable = GetVariable();
    if (Evaluate(variable) && variable)
        Assign(*variable);
}

void CMwCmdAffectIdent::AssignFrom(CMwCmdExp* exp)
{
    // Assign takes its value from m_Value, so exp stands in for it during the call. The
    // statement's own expression must be put back afterwards: the destructor releases m_Value, and
    // exp still belongs to the caller. Nothing is evaluated here and the "once" rule is not
    // applied, so exp must already hold its result.
    CMwCmdExp* own = m_Value;
    m_Value = exp;
    if (CBlockVariable* variable = GetVariable())
        Assign(*variable);
    m_Value = own;
}

void CMwCmdAffectIdent::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    m_Ident.Bind(parent);
    BindChild(m_Value, parent);
}

void CMwCmdAffectIdent::SetThis(CMwNod* nod)
{
    SetThisChild(m_Value, nod);
}

// The base class has no value type, so it evaluates its expression but writes nothing.
void CMwCmdAffectIdent::Assign(CBlockVariable&)
{
}

u32 CMwCmdAffectIdent::GetValueType() const
{
    return kMwExpNone;
}

void CMwCmdAffectIdent::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdAffectIdent)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    m_Ident.Archive(archive);
    MwArchiveTypedExp(archive, m_Value, GetValueType());
    // The local carries the flag both ways: saved from m_HasOnce, or on loading handed to
    // SetOnceCell, which must not be called while writing.
    u32 once = m_HasOnce;
    archive.ArchiveBools(&once);
    if (!archive.m_IsWriting)
        SetOnceCell(once != 0);
}

void CMwCmdAffectIdentBool::Assign(CBlockVariable& variable)
{
    // If ValueOf gives nothing, the variable keeps both its value and its assigned mark. The other
    // typed versions below follow the same rule.
    if (CMwCmdExp* value = ValueOf(kMwExpBool))
    {
        variable.m_Word = static_cast<CMwCmdExpBool*>(value)->m_Value;
        variable.m_Assigned = 1;
    }
}

void CMwCmdAffectIdentEnum::Assign(CBlockVariable& variable)
{
    if (CMwCmdExp* value = ValueOf(kMwExpEnum))
    {
        variable.m_Word = static_cast<CMwCmdExpEnum*>(value)->m_Value;
        variable.m_Assigned = 1;
    }
}

void CMwCmdAffectIdentClass::Assign(CBlockVariable& variable)
{
    if (CMwCmdExp* value = ValueOf(kMwExpClass))
    {
        // A null node is a value too: it clears the link and the variable still counts as
        // assigned.
        variable.SetNod(static_cast<CMwCmdExpClass*>(value)->m_Value);
        variable.m_Assigned = 1;
    }
}

void CMwCmdAffectIdentString::Assign(CBlockVariable& variable)
{
    if (CMwCmdExp* value = ValueOf(kMwExpString))
    {
        variable.MakeString() = static_cast<CMwCmdExpString*>(value)->m_Value;
        variable.m_Assigned = 1;
    }
}

namespace
{

template <class TExp> void AssignFloats(CMwCmdExp* value, CBlockVariable& variable)
{
    // The cast relies on the caller having asked ValueOf for the matching type. The size comes
    // from the expression's value, at most the 12 floats that MakeFloats provides; for a Vec2 the
    // other ten are not touched.
    std::memcpy(variable.MakeFloats(), &static_cast<TExp*>(value)->m_Value, sizeof(TExp::m_Value));
    variable.m_Assigned = 1;
}

} // namespace

void CMwCmdAffectIdentVec2::Assign(CBlockVariable& variable)
{
    if (CMwCmdExp* value = ValueOf(kMwExpVec2))
        AssignFloats<CMwCmdExpVec2>(value, variable);
}

void CMwCmdAffectIdentVec3::Assign(CBlockVariable& variable)
{
    if (CMwCmdExp* value = ValueOf(kMwExpVec3))
        AssignFloats<CMwCmdExpVec3>(value, variable);
}

void CMwCmdAffectIdentIso4::Assign(CBlockVariable& variable)
{
    if (CMwCmdExp* value = ValueOf(kMwExpIso4))
        AssignFloats<CMwCmdExpIso4>(value, variable);
}

void CMwCmdAffectIdentNum::Run()
{
    CBlockVariable* variable = GetVariable();
    if (Evaluate(variable) && variable)
        Assign(*variable);
}

void CMwCmdAffectIdentNum::Assign(CBlockVariable& variable)
{
    if (const CMwCmdExp* value = ValueOf(kMwExpNum))
        AssignNumber(variable, *static_cast<const CMwCmdExpNum*>(value));
}

void CMwCmdAffectIdentNum::AssignComponent(CBlockVariable& variable, const CMwCmdExpNum& value) const
{
    const u32 floats = CBlockVariable::FloatCount(variable.m_Type);
    // The variable's type sets the limit: component 2 is written in a Vec3 but ignored in a Vec2,
    // and a type without floats has a count of 0 and takes none. If the floats are new, the other
    // components start at zero.
    if (m_Component < floats)
        variable.MakeFloats()[m_Component] = value.GetFloat();
}

void CMwCmdAffectIdentNum::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId == kMwChunkId_CMwCmdAffectIdentNum)
        archive.ArchiveU32s(&m_Component);
    else
        CMwCmdAffectIdent::ArchiveChunk(archive, chunkId);
}

/*
================
CMwCmdAffectParam
================
*/

CMwCmdAffectParam::~CMwCmdAffectParam()
{
    MwReleaseChildren(m_Value);
}

void CMwCmdAffectParam::Run()
{
    // The path is resolved last, once the index expressions have their results and the value
    // expression has made any changes of its own. If it doesn't resolve, both have still run but
    // nothing is written.
    RunChild(m_Value);
    m_Access.RunIndexExpressions();
    if (m_Access.Resolve())
        Assign();
}

void CMwCmdAffectParam::Bind(CMwCmdScript* parent)
{
    CMwCmdInst::Bind(parent);
    BindChild(m_Value, parent);
    m_Access.Bind(parent);
}

void CMwCmdAffectParam::SetThis(CMwNod* nod)
{
    SetThisChild(m_Value, nod);
    m_Access.SetThis(nod);
}

void CMwCmdAffectParam::Assign()
{
}

u32 CMwCmdAffectParam::GetValueType() const
{
    return kMwExpNone;
}

void CMwCmdAffectParam::SetMember(const void* value, bool fits)
{
    // Every typed Assign below writes through here. The value travels as an untyped pointer, so
    // fits has to be worked out from the type at the end of the path before the member is set.
    if (fits)
        m_Access.ParamSet(value);
}

void CMwCmdAffectParam::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdAffectParam && chunkId != kMwChunkId_CMwCmdAffectParam_Old)
    {
        CMwCmdInst::ArchiveChunk(archive, chunkId);
        return;
    }
    // The flag tells the access which of the two chunk forms it is handling; the fields after it
    // are the same in both.
    m_Access.Archive(archive, chunkId == kMwChunkId_CMwCmdAffectParam);
    MwArchiveTypedExp(archive, m_Value, GetValueType());
    archive.ArchiveU32s(&m_TargetKind);
    archive.ArchiveU32s(&m_Reserved);
}

namespace
{

// The value of an AffectParam's expression when it has type code type.
template <class TExp> TExp* ValueAs(CMwCmdExp* value, u32 type)
{
    return value && value->m_ExpType == type ? static_cast<TExp*>(value) : nullptr;
}

} // namespace

void CMwCmdAffectParamBool::Assign()
{
    if (CMwCmdExpBool* value = ValueAs<CMwCmdExpBool>(m_Value, kMwExpBool))
        SetMember(&value->m_Value, MwValueFitsMember(value, MwAccessEndType(m_Access)));
}

void CMwCmdAffectParamEnum::Assign()
{
    if (CMwCmdExpEnum* value = ValueAs<CMwCmdExpEnum>(m_Value, kMwExpEnum))
        SetMember(&value->m_Value, MwValueFitsMember(value, MwAccessEndType(m_Access)));
}

void CMwCmdAffectParamClass::Assign()
{
    // A node is passed as the pointer itself, where the other types pass the address of their
    // value.
    if (CMwCmdExpClass* value = ValueAs<CMwCmdExpClass>(m_Value, kMwExpClass))
        SetMember(value->m_Value, MwValueFitsMember(value, MwAccessEndType(m_Access)));
}

void CMwCmdAffectParamIso4::Assign()
{
    if (CMwCmdExpIso4* value = ValueAs<CMwCmdExpIso4>(m_Value, kMwExpIso4))
    {
        // The member is set from a local copy, which stays the same even if setting it makes the
        // expression run again. Vec2 and Vec3 do likewise.
        const Iso4 copy = value->m_Value;
        SetMember(&copy, MwValueFitsMember(value, MwAccessEndType(m_Access)));
    }
}

void CMwCmdAffectParamVec2::Assign()
{
    if (CMwCmdExpVec2* value = ValueAs<CMwCmdExpVec2>(m_Value, kMwExpVec2))
    {
        const Vec2 copy = value->m_Value;
        SetMember(&copy, MwValueFitsMember(value, MwAccessEndType(m_Access)));
    }
}

void CMwCmdAffectParamVec3::Assign()
{
    if (CMwCmdExpVec3* value = ValueAs<CMwCmdExpVec3>(m_Value, kMwExpVec3))
    {
        const Vec3 copy = value->m_Value;
        SetMember(&copy, MwValueFitsMember(value, MwAccessEndType(m_Access)));
    }
}

void CMwCmdAffectParamNum::Assign()
{
    CMwCmdExpNum* value = ValueAs<CMwCmdExpNum>(m_Value, kMwExpNum);
    if (!value)
        return;
    const u32 type = MwAccessEndType(m_Access);
    // The target kind, not the number's own kind, decides the form: 0 and 1 send an integer, 2
    // sends a float, and any other kind writes nothing. The type at the end of the path must agree
    // as well, so kind 0 on a Real member leaves it unchanged.
    if (m_TargetKind == 0 || m_TargetKind == 1)
    {
        const s32 integer = value->GetInteger();
        SetMember(&integer, type == kMwTypeInteger || type == kMwTypeIntegerRange || type == kMwTypeNatural ||
                                type == kMwTypeNaturalRange);
    }
    else if (m_TargetKind == 2)
    {
        const float real = value->GetFloat();
        SetMember(&real, type == kMwTypeReal || type == kMwTypeRealRange);
    }
}

void CMwCmdAffectParamString::Assign()
{
    CMwCmdExpString* value = ValueAs<CMwCmdExpString>(m_Value, kMwExpString);
    if (!value)
        return;
    const u32 type = MwAccessEndType(m_Access);
    // Kind 11 widens the text and fits only a StringInt member; every other kind sends narrow text
    // and fits only a String member.
    if (m_TargetKind == 11)
    {
        CClassicStringInt wide;
        wide.AssignNarrow(value->m_Value);
        SetMember(&wide, type == kMwTypeStringInt);
    }
    else
    {
        const CClassicString copy = value->m_Value;
        SetMember(&copy, type == kMwTypeString);
    }
}
