// The System engine's records, in registration order (the list of all records runs backwards).
// Every System class adds its record here.
#include "system/SystemArchiveKvn.h"
#include "system/SystemClassIds.h"
#include "system/SystemCmd.h"
#include "system/SystemConfig.h"
#include "system/SystemEngine.h"
#include "system/SystemFidLoader.h"
#include "system/SystemFids.h"
#include "system/SystemInput.h"
#include "system/SystemPack.h"

// Runs in three steps: the class records, the create table, then the Kvn header reader. The
// records and the create rows are separate lists, so a new class that must be creatable by id
// needs an entry in both.
void RegisterSystemClasses()
{
    // CSystemEngine, CSystemDummyFidLoader, CSystemPackDesc and CSystemPackManager have a record
    // here but no row in the create table below, so 21 records stand against 17 rows. Moving an
    // entry moves its class in the backwards list: CSystemCmdLoadNod, last here, comes out ahead
    // of CSystemFid.
    static CMwClassInfo* const s_Records[] = {
        &CSystemFid::s_ClassInfo,
        &CSystemFids::s_ClassInfo,
        &CSystemFidFile::s_ClassInfo,
        &CSystemFidsFolder::s_ClassInfo,
        &CSystemFidsDrive::s_ClassInfo,
        &CSystemFidMemory::s_ClassInfo,
        &CSystemEngine::s_ClassInfo,
        &CSystemConfigDisplay::s_ClassInfo,
        &CSystemConfig::s_ClassInfo,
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
    // The array holds pointers to each class's own static record, so nothing is copied or
    // allocated for the classes at this point.
    MwRegisterClasses(s_Records);
    // The System engine's create table (CSystemEngine::CreateInstance): one row per class.
    static const CMwCreatable s_Creatables[] = {
        {kSystemClassId_CSystemConfig, &MwNew<CSystemConfig>},
        {kSystemClassId_CSystemMouse, &MwNew<CSystemMouse>},
        {kSystemClassId_CSystemKeyboard, &MwNew<CSystemKeyboard>},
        {kSystemClassId_CSystemWindow, &MwNew<CSystemWindow>},
        {kSystemClassId_CNodSystem, &MwNew<CNodSystem>},
        {kSystemClassId_CSystemFid, &MwNew<CSystemFid>},
        {kSystemClassId_CSystemFids, &MwNew<CSystemFids>},
        {kSystemClassId_CSystemFidFile, &MwNew<CSystemFidFile>},
        {kSystemClassId_CSystemFidsFolder, &MwNew<CSystemFidsFolder>},
        {kSystemClassId_CSystemFidsDrive, &MwNew<CSystemFidsDrive>},
        {kSystemClassId_CSystemFidMemory, &MwNew<CSystemFidMemory>},
        {kSystemClassId_CSystemConfigDisplay, &MwNew<CSystemConfigDisplay>},
        {kSystemClassId_CSystemFidCache, &MwNew<CSystemFidCache>},
        {kSystemClassId_CSystemCmdLoadNod, &MwNew<CSystemCmdLoadNod>},
        {kSystemClassId_CSystemCmdDuplicateNod, &MwNew<CSystemCmdDuplicateNod>},
        {kSystemClassId_CSystemCmdExec, &MwNew<CSystemCmdExec>},
        {kSystemClassId_CSystemCmdAssert, &MwNew<CSystemCmdAssert>},
    };
    // Each row pairs a class id with the MwNew instance for the same class; a mismatched pair
    // would still compile and create the wrong type. The rows are static and stay valid after this
    // function returns.
    SystemCreatables().Add(s_Creatables);
    CSystemArchiveKvn::InstallHeaderReader(); // fids learn their main class id from Kvn headers
}
