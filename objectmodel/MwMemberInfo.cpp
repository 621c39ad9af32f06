#include "objectmodel/MwMemberInfo.h"

CMwParam* g_MwParamByType[kMwTypeCodeCount];

void CMwMemberInfo::BindHandler()
{
    m_Handler = g_MwParamByType[m_TypeCode];
}
