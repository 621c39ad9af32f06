// The Network engine's records, in registration order: one line per class.
#include "net/NetClasses.h"

#include "net/NetEngine.h"
#include "net/NetFileTransfer.h"
#include "net/NetForms.h"
#include "net/NetHttp.h"
#include "net/NetMasterServer.h"

namespace
{

// Registration follows this order, and NetClassCount takes its number from the array itself, so a
// new class needs one line here and, in this file, nothing more than its header.
CMwClassInfo* const s_Records[] = {
    &CNetHttpClient::s_ClassInfo,
    &CNetHttpResult::s_ClassInfo,
    &CNetNod::s_ClassInfo,
    &CNetServerInfo::s_ClassInfo,
    &CNetClientInfo::s_ClassInfo,
    &CNetFormTimed::s_ClassInfo,
    &CNetFormQuerrySessions::s_ClassInfo,
    &CNetFormEnumSessions::s_ClassInfo,
    &CNetFormPing::s_ClassInfo,
    &CNetFormNodsContainer::s_ClassInfo,
    &CNetFormModelerPlugin::s_ClassInfo,
    &CNetFormConnectionAdmin::s_ClassInfo,
    &CNetFileTransferForm::s_ClassInfo,
    &CNetMasterServer::s_ClassInfo,
    &CNetMasterHost::s_ClassInfo,
    &CNetMasterServerFileTransfer::s_ClassInfo,
    &CNetMasterServerSearchResult::s_ClassInfo,
    &CNetMasterServerInfo::s_ClassInfo,
    &CNetClient::s_ClassInfo,
    &CNetConnection::s_ClassInfo,
    &CNetFileTransfer::s_ClassInfo,
    &CNetFileTransferNod::s_ClassInfo,
    &CNetFileTransferDownload::s_ClassInfo,
    &CNetFileTransferUpload::s_ClassInfo,
    &CNetSource::s_ClassInfo,
};

} // namespace

// Fills two separate tables: the class registry gets the records above, and the NetCreatables
// table gets the rows that CNetEngine::CreateInstance searches by id. Without the second step the
// message classes would be registered, yet the engine could not make them by id.
void RegisterNetClasses()
{
    MwRegisterClasses(s_Records);
    u32 count = 0;
    const CMwCreatable* forms = NetFormCreatables(count);
    NetCreatables().Add(forms, count);     // the message classes the Net engine creates by id
}

u32 NetClassCount()
{
    return u32(sizeof s_Records / sizeof s_Records[0]);
}
