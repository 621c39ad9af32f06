// The script interpreter's records and create-table rows, in registration order. Each class adds
// one line to each list (the abstract bases have no row).
#include "script/MwScriptClasses.h"

#include "objectmodel/MwEngine.h"
#include "script/MwCmdExpNum.h"

namespace
{

#define MW_CREATABLE(m_class) {kMwClassId_##m_class, &MwNew<m_class>}
const CMwCreatable s_Creatables[] = {
    MW_CREATABLE(CMwCmdExpNum),
    MW_CREATABLE(CMwCmdExpClass),
};
#undef MW_CREATABLE

CMwClassInfo* const s_Records[] = {
    &CMwCmdScript::s_ClassInfo,
    &CMwCmdInst::s_ClassInfo,
    &CMwCmdExp::s_ClassInfo,
    &CMwCmdExpClass::s_ClassInfo,
    &CMwCmdExpNum::s_ClassInfo,
};

} // namespace

void RegisterScriptClasses()
{
    MwRegisterClasses(s_Records);
    MwFoundationCreatables().Add(s_Creatables);
}

u32 ScriptClassCount()
{
    return u32(sizeof s_Records / sizeof s_Records[0]);
}

u32 ScriptCreatableCount()
{
    return u32(sizeof s_Creatables / sizeof s_Creatables[0]);
}
