// The object model's records, in registration order (the list of all records runs backwards).
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwClassInfoViewer.h"
#include "objectmodel/MwClock.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwEngine.h"
#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNod.h"
#include "objectmodel/MwParam.h"
#include "objectmodel/MwParamScalar.h"
#include "objectmodel/MwRefBuffer.h"
#include "objectmodel/MwStatsValue.h"

// The object model's rows of the foundation engine's create table.
#define MW_CREATABLE(m_class) {kMwClassId_##m_class, &MwNew<m_class>}
// Rows here and the records registered below are independent: CMwClockNod has a row but no record
// in RegisterFoundationClasses, while CMwCmd, CMwCmdFastCall and CMwCmdBufferCore have records but
// no row, being defined with kMwNoFactory. A new row needs a kMwClassId_ constant that ends in the
// exact class name, since the macro pastes the two together.
static const CMwCreatable s_Creatables[] = {
    MW_CREATABLE(CMwNod),
    MW_CREATABLE(CMwMemberPath),
    MW_CREATABLE(CMwEngine),
    MW_CREATABLE(CMwEngineManager),
    MW_CREATABLE(CMwParam),
    MW_CREATABLE(CMwParamClass),
    MW_CREATABLE(CMwParamStruct),
    MW_CREATABLE(CMwParamAction),
    MW_CREATABLE(CMwParamBool),
    MW_CREATABLE(CMwParamEnum),
    MW_CREATABLE(CMwParamInteger),
    MW_CREATABLE(CMwParamIntegerRange),
    MW_CREATABLE(CMwParamNatural),
    MW_CREATABLE(CMwParamNaturalRange),
    MW_CREATABLE(CMwParamReal),
    MW_CREATABLE(CMwParamRealRange),
    MW_CREATABLE(CMwParamString),
    MW_CREATABLE(CMwParamVec3),
    MW_CREATABLE(CMwParamIso3),
    MW_CREATABLE(CMwParamColor),
    MW_CREATABLE(CMwParamVec2),
    MW_CREATABLE(CMwParamIso4),
    MW_CREATABLE(CMwCmdBuffer),
    MW_CREATABLE(CMwParamVec4),
    MW_CREATABLE(CMwClockNod),
    MW_CREATABLE(CMwClassInfoViewer),
    MW_CREATABLE(CMwParamProc),
    MW_CREATABLE(CMwRefBuffer),
    MW_CREATABLE(CMwParamRefBuffer),
    MW_CREATABLE(CMwParamStringInt),
    MW_CREATABLE(CMwParamQuat),
};
#undef MW_CREATABLE

void RegisterFoundationClasses()
{
    // CMwNod stands first and CMwCmd ahead of CMwCmdFastCall, so these bases are registered before
    // the classes here that derive from them. Keep that order when adding a record.
    static CMwClassInfo* const s_Records[] = {
        &CMwNod::s_ClassInfo,
        &CMwRefBuffer::s_ClassInfo,
        &CMwClassInfoViewer::s_ClassInfo,
        &CMwStatsValue::s_ClassInfo,
        &CMwCmd::s_ClassInfo,
        &CMwCmdFastCall::s_ClassInfo,
        &CMwCmdBuffer::s_ClassInfo,
        &CMwCmdBufferCore::s_ClassInfo,
        &CMwEngine::s_ClassInfo,
    };
    MwRegisterClasses(s_Records);
    MwRegisterParamClasses();
    // s_Creatables has static storage, so its rows stay valid for the whole run however the table
    // stores them.
    MwFoundationCreatables().Add(s_Creatables);
}
