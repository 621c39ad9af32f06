// The System engine's records, in registration order (the list of all records runs backwards).
// Every System class adds its record here.
#include "system/SystemArchiveKvn.h"
#include "system/SystemClassIds.h"
#include "system/SystemCmd.h"
#include "system/SystemFidLoader.h"
#include "system/SystemFids.h"
#include "system/SystemInput.h"
#include "system/SystemPack.h"

void RegisterSystemClasses()
{
    static CMwClassInfo* const s_Records[] = {
        &CSystemFid::s_ClassInfo,
        &CSystemFids::s_ClassInfo,
        &CSystemFidFile::s_ClassInfo,
        &CSystemFidsFolder::s_ClassInfo,
        &CSystemFidsDrive::s_ClassInfo,
        &CSystemFidMemory::s_ClassInfo,
        &CSystemDummyFidLoader::s_ClassInfo,
        &CSystemFidCache::s_ClassInfo,
        &CSystemPackDesc::s_ClassInfo,
        &CSystemPackManager::s_ClassInfo,
        &CNodSystem::s_ClassInfo,
        &CSystemWindow::s_ClassInfo,
        &CSystemMouse::s_ClassInfo,
        &CSystemKeyboard::s_ClassInfo,
        &CSystemCmdAssert::s_ClassInfo,
        &CSystemCmdExec::s_ClassInfo,
        &CSystemCmdDuplicateNod::s_ClassInfo,
        &CSystemCmdLoadNod::s_ClassInfo,
    };
    MwRegisterClasses(s_Records);
    CSystemArchiveKvn::InstallHeaderReader(); // fids learn their main class id from Kvn headers
}
