// The script interpreter's records and create-table rows, in registration order. Each class adds
// one line to each list (the abstract bases have no row).
#include "script/MwScriptClasses.h"

#include "objectmodel/MwEngine.h"
#include "script/MwCmdBlock.h"
#include "script/MwCmdExpBoolOp.h"
#include "script/MwCmdExpFunction.h"
#include "script/MwCmdExpIdent.h"
#include "script/MwCmdExpNumOp.h"
#include "script/MwCmdExpParam.h"
#include "script/MwCmdScriptVar.h"

namespace
{

// Pastes the class name into both halves of a row, so the id constant and the MwNew instance
// cannot name different classes: CMwCmdExpAdd gives {kMwClassId_CMwCmdExpAdd,
// &MwNew<CMwCmdExpAdd>}. A class without a kMwClassId_ constant stops the build here. The macro is
// undefined again right after the table.
#define MW_CREATABLE(m_class) {kMwClassId_##m_class, &MwNew<m_class>}
// Holds 56 rows, three fewer than s_Records: CMwCmdScript, CMwCmdInst and CMwCmdExp are recorded
// there but cannot be created from here. The two lists also run in different orders (CMwCmdBlock
// comes first here, but after the expression classes there), so an index into one means nothing in
// the other. A class missing from this table still compiles and registers, but this module then
// supplies no way to create it by id.
const CMwCreatable s_Creatables[] = {
    MW_CREATABLE(CMwCmdBlock),
    MW_CREATABLE(CMwCmdExpNum),
    MW_CREATABLE(CMwCmdExpClass),
    MW_CREATABLE(CMwCmdExpBool),
    MW_CREATABLE(CMwCmdExpEnum),
    MW_CREATABLE(CMwCmdExpIso4),
    MW_CREATABLE(CMwCmdExpString),
    MW_CREATABLE(CMwCmdExpVec2),
    MW_CREATABLE(CMwCmdExpVec3),
    MW_CREATABLE(CMwCmdExpBoolIdent),
    MW_CREATABLE(CMwCmdExpClassIdent),
    MW_CREATABLE(CMwCmdExpEnumIdent),
    MW_CREATABLE(CMwCmdExpIso4Ident),
    MW_CREATABLE(CMwCmdExpNumIdent),
    MW_CREATABLE(CMwCmdExpStringIdent),
    MW_CREATABLE(CMwCmdExpVec2Ident),
    MW_CREATABLE(CMwCmdExpVec3Ident),
    MW_CREATABLE(CMwCmdExpBoolParam),
    MW_CREATABLE(CMwCmdExpClassParam),
    MW_CREATABLE(CMwCmdExpEnumParam),
    MW_CREATABLE(CMwCmdExpIso4Param),
    MW_CREATABLE(CMwCmdExpNumParam),
    MW_CREATABLE(CMwCmdExpStringParam),
    MW_CREATABLE(CMwCmdExpVec2Param),
    MW_CREATABLE(CMwCmdExpVec3Param),
    MW_CREATABLE(CMwCmdExpNumBin),
    MW_CREATABLE(CMwCmdExpAdd),
    MW_CREATABLE(CMwCmdExpSub),
    MW_CREATABLE(CMwCmdExpMult),
    MW_CREATABLE(CMwCmdExpDiv),
    MW_CREATABLE(CMwCmdExpPower),
    MW_CREATABLE(CMwCmdExpNeg),
    MW_CREATABLE(CMwCmdExpNumFunction),
    MW_CREATABLE(CMwCmdExpNumCastedEnum),
    MW_CREATABLE(CMwCmdExpBoolBin),
    MW_CREATABLE(CMwCmdExpSup),
    MW_CREATABLE(CMwCmdExpSupEgal),
    MW_CREATABLE(CMwCmdExpInf),
    MW_CREATABLE(CMwCmdExpInfEgal),
    MW_CREATABLE(CMwCmdExpEgal),
    MW_CREATABLE(CMwCmdExpDiff),
    MW_CREATABLE(CMwCmdExpAnd),
    MW_CREATABLE(CMwCmdExpOr),
    MW_CREATABLE(CMwCmdExpNot),
    MW_CREATABLE(CMwCmdBlockCast),
    MW_CREATABLE(CMwCmdScriptVar),
    MW_CREATABLE(CMwCmdScriptVarBool),
    MW_CREATABLE(CMwCmdScriptVarClass),
    MW_CREATABLE(CMwCmdScriptVarFloat),
    MW_CREATABLE(CMwCmdScriptVarInt),
    MW_CREATABLE(CMwCmdScriptVarIso4),
    MW_CREATABLE(CMwCmdScriptVarString),
    MW_CREATABLE(CMwCmdScriptVarVec2),
    MW_CREATABLE(CMwCmdScriptVarVec3),
    MW_CREATABLE(CBlockVariable),
    MW_CREATABLE(CMwCmdScriptVarEnum),
};
#undef MW_CREATABLE

// The pointers are const but the records are not, so registration may still write to them. Each
// entry is only the address of a static member, so the array is ready whatever order the static
// constructors run in. CMwCmdBlock stands before CMwCmdBlockCast, which derives from it; keep a
// base ahead of its derived classes when adding a line.
CMwClassInfo* const s_Records[] = {
    &CMwCmdScript::s_ClassInfo,
    &CMwCmdInst::s_ClassInfo,
    &CMwCmdExp::s_ClassInfo,
    &CMwCmdExpClass::s_ClassInfo,
    &CMwCmdExpNum::s_ClassInfo,
    &CMwCmdExpBool::s_ClassInfo,
    &CMwCmdExpEnum::s_ClassInfo,
    &CMwCmdExpIso4::s_ClassInfo,
    &CMwCmdExpString::s_ClassInfo,
    &CMwCmdExpVec2::s_ClassInfo,
    &CMwCmdExpVec3::s_ClassInfo,
    &CMwCmdExpBoolIdent::s_ClassInfo,
    &CMwCmdExpClassIdent::s_ClassInfo,
    &CMwCmdExpEnumIdent::s_ClassInfo,
    &CMwCmdExpIso4Ident::s_ClassInfo,
    &CMwCmdExpNumIdent::s_ClassInfo,
    &CMwCmdExpStringIdent::s_ClassInfo,
    &CMwCmdExpVec2Ident::s_ClassInfo,
    &CMwCmdExpVec3Ident::s_ClassInfo,
    &CMwCmdExpBoolParam::s_ClassInfo,
    &CMwCmdExpClassParam::s_ClassInfo,
    &CMwCmdExpEnumParam::s_ClassInfo,
    &CMwCmdExpIso4Param::s_ClassInfo,
    &CMwCmdExpNumParam::s_ClassInfo,
    &CMwCmdExpStringParam::s_ClassInfo,
    &CMwCmdExpVec2Param::s_ClassInfo,
    &CMwCmdExpVec3Param::s_ClassInfo,
    &CMwCmdExpNumBin::s_ClassInfo,
    &CMwCmdExpAdd::s_ClassInfo,
    &CMwCmdExpSub::s_ClassInfo,
    &CMwCmdExpMult::s_ClassInfo,
    &CMwCmdExpDiv::s_ClassInfo,
    &CMwCmdExpPower::s_ClassInfo,
    &CMwCmdExpNeg::s_ClassInfo,
    &CMwCmdExpNumFunction::s_ClassInfo,
    &CMwCmdExpNumCastedEnum::s_ClassInfo,
    &CMwCmdExpBoolBin::s_ClassInfo,
    &CMwCmdExpSup::s_ClassInfo,
    &CMwCmdExpSupEgal::s_ClassInfo,
    &CMwCmdExpInf::s_ClassInfo,
    &CMwCmdExpInfEgal::s_ClassInfo,
    &CMwCmdExpEgal::s_ClassInfo,
    &CMwCmdExpDiff::s_ClassInfo,
    &CMwCmdExpAnd::s_ClassInfo,
    &CMwCmdExpOr::s_ClassInfo,
    &CMwCmdExpNot::s_ClassInfo,
    &CMwCmdBlock::s_ClassInfo,
    &CMwCmdBlockCast::s_ClassInfo,
    &CBlockVariable::s_ClassInfo,
    &CMwCmdScriptVar::s_ClassInfo,
    &CMwCmdScriptVarBool::s_ClassInfo,
    &CMwCmdScriptVarClass::s_ClassInfo,
    &CMwCmdScriptVarFloat::s_ClassInfo,
    &CMwCmdScriptVarInt::s_ClassInfo,
    &CMwCmdScriptVarIso4::s_ClassInfo,
    &CMwCmdScriptVarString::s_ClassInfo,
    &CMwCmdScriptVarVec2::s_ClassInfo,
    &CMwCmdScriptVarVec3::s_ClassInfo,
    &CMwCmdScriptVarEnum::s_ClassInfo,
};

} // namespace

// Keeps no flag of its own, so a second call would hand over both tables again.
void RegisterScriptClasses()
{
    // Neither call passes a length: it comes from the array type, so a new line in a table needs
    // no other edit here, while turning a table into a plain pointer would lose its size.
    MwRegisterClasses(s_Records);
    MwFoundationCreatables().Add(s_Creatables);
}

// Depends on the table alone, so the answer is the same before and after RegisterScriptClasses
// runs.
u32 ScriptClassCount()
{
    // Worked out at compile time: 59 pointers give 59.
    return u32(sizeof s_Records / sizeof s_Records[0]);
}

// Differs from ScriptClassCount by the three bases without a row: 59 - 3 = 56.
u32 ScriptCreatableCount()
{
    return u32(sizeof s_Creatables / sizeof s_Creatables[0]);
}
