// The object model's records, in registration order (the list of all records runs backwards).
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwNod.h"
#include "objectmodel/MwParam.h"

namespace
{

CMwClassInfo* const s_Records[] = {
    &CMwNod::s_ClassInfo,
    &CMwCmd::s_ClassInfo,
    &CMwCmdFastCall::s_ClassInfo,
    &CMwCmdBuffer::s_ClassInfo,
    &CMwCmdBufferCore::s_ClassInfo,
};

} // namespace

void RegisterFoundationClasses()
{
    MwRegisterClasses(s_Records);
    MwRegisterParamClasses();
}

u32 FoundationClassCount()
{
    return sizeof s_Records / sizeof s_Records[0] + MwParamClassCount();
}
