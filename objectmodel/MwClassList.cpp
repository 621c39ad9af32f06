// The object model's records, in registration order (the list of all records runs backwards).
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwClassInfoViewer.h"
#include "objectmodel/MwNod.h"
#include "objectmodel/MwParam.h"
#include "objectmodel/MwRefBuffer.h"
#include "objectmodel/MwStatsValue.h"

void RegisterFoundationClasses()
{
    static CMwClassInfo* const s_Records[] = {
        &CMwNod::s_ClassInfo,
        &CMwRefBuffer::s_ClassInfo,
        &CMwClassInfoViewer::s_ClassInfo,
        &CMwStatsValue::s_ClassInfo,
    };
    MwRegisterClasses(s_Records);
    MwRegisterParamClasses();
}
