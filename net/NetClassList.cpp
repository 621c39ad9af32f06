// The Network engine's records, in registration order: one line per class.
#include "net/NetClasses.h"

#include "net/NetHttp.h"

namespace
{

CMwClassInfo* const s_Records[] = {
    &CNetHttpClient::s_ClassInfo,
    &CNetHttpResult::s_ClassInfo,
};

} // namespace

void RegisterNetClasses()
{
    MwRegisterClasses(s_Records);
}

u32 NetClassCount()
{
    return u32(sizeof s_Records / sizeof s_Records[0]);
}
