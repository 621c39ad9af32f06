/*
 * Sets up the fid factory, the tree services and the host description in the constructor, adds the
 * frame command and pack manager on registration, and takes them down with registration first,
 * then services, then factory. Calls about the file tree are forwarded to those helpers, and
 * creation by class id goes through one shared table filtered by a fixed id list. The frame
 * command runs the update, which pumps file operations, updates input nodes and then latches the
 * file activity flags. A process-wide count of live engines decides who winds down the shared
 * state.
 */
#include "system/SystemEngine.h"

#include "objectmodel/MwCmd.h"
#include "system/SystemConfig.h"
#include "system/SystemFid.h"
#include "system/SystemFidFactory.h"
#include "system/SystemFile.h"
#include "system/SystemHost.h"
#include "system/SystemInput.h"
#include "system/SystemKvnServices.h"
#include "system/SystemLanguage.h"
#include "system/SystemLoadParams.h"
#include "system/SystemPack.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicI18n.h"
#include "utilities/ClassicLog.h"

#include <new>

/*
================
Create table and hooks
================
*/

namespace
{

// Sorted. Every other id of engine 11 gives null.
const u32 s_CreatableIds[] = {
    kSystemClassId_CSystemMouse,      kSystemClassId_CSystemKeyboard,       kSystemClassId_CSystemWindow,
    kSystemClassId_CSystemConfig,     kSystemClassId_CNodSystem,            kSystemClassId_CSystemFid,
    kSystemClassId_CSystemFids,       kSystemClassId_CSystemFidFile,        kSystemClassId_CSystemFidsFolder,
    kSystemClassId_CSystemFidsDrive,  kSystemClassId_CSystemCmdLoadNod,     kSystemClassId_CSystemFidMemory,
    kSystemClassId_CSystemCmdDuplicateNod, kSystemClassId_CSystemCmdExec,   kSystemClassId_CSystemCmdAssert,
    kSystemClassId_CSystemConfigDisplay, kSystemClassId_CSystemFidCache,
};

// Engines alive: one made by class id beside the registered one leaves the process-wide state
// (folder sizes, load parameters, buffer pool) to the last one that goes.
u32 s_LiveEngines = 0;

} // namespace

CMwCreatableTable& SystemCreatables()
{
    // Built on first call, so a caller running during static initialisation still finds a
    // constructed table.
    static CMwCreatableTable s_Table;
    return s_Table;
}

bool IsSystemCreatableId(u32 classId)
{
    return MwIsListedId(s_CreatableIds, classId);
}

/*
================
Members
================
*/

namespace
{

CMwMemberInfo s_SynchUpdate = MwAction<&CSystemEngine::UpdateFrame>(0x0B000000, "SynchUpdate", "Synch update",
                                                                     kMwAccessWrite);
CMwMemberInfo s_BlockSize = MwNaturalRange(MW_FIELD(CSystemEngine, m_BlockSize), 0x0B000001, "m_BlockSize",
                                           "Block size", kMwAccessReadWrite, 1u, 500u);
CMwMemberInfo s_AnalyzerRead = MwBool(MW_FIELD(CSystemEngine, m_AnalyzerHasReadDuringPreviousFrame), 0x0B000002,
                                      "AnalyzerHasReadDuringPreviousFrame", "AnalyzerHasReadDuringPreviousFrame",
                                      kMwAccessReadWrite);
CMwMemberInfo s_AnalyzerWritten = MwBool(MW_FIELD(CSystemEngine, m_AnalyzerHasWrittenDuringPreviousFrame), 0x0B000003,
                                         "AnalyzerHasWrittenDuringPreviousFrame",
                                         "AnalyzerHasWrittenDuringPreviousFrame", kMwAccessReadWrite);

CMwMemberInfo* const s_EngineMembers[] = {&s_SynchUpdate, &s_BlockSize, &s_AnalyzerRead, &s_AnalyzerWritten};

} // namespace

MW_DEFINE_CLASS(CSystemEngine, kMwFactory, s_EngineMembers);

/*
================
Life
================
*/

CSystemEngine::CSystemEngine() : m_FidFactory(new CSystemFidFactory)
{
    ++s_LiveEngines;
    CSystemFids::SetSizeBookkeeping(true);
    m_FidFactory->AddRef();
    // The services are built on a reference to the factory, so the factory has to exist first and
    // outlive them; the destructor keeps the reverse order.
    m_Services = new CSystemKvnServices(*m_FidFactory);
    DetectHost();
    ProbeGfxDevice(0);
    // Comes after the detection and the probe because it logs what they found.
    LogHostDescription();
}

CSystemEngine::~CSystemEngine()
{
    // Harmless after ReleaseNods: both pointers are null by then and the call falls through.
    DropRegistration();                   // when no manager released it first
    // The count drops once here and the answer is kept, because the shared state is wound down at
    // three separate points below.
    const bool last = --s_LiveEngines == 0;
    if (last)
        DrainBufferPool();
    delete m_Services;                    // the well-known table and the memory fids
    m_FidFactory->Release();              // both drive trees
    if (last)
        ClearLoadParams();
    // Newest first. The test reads the old value before the decrement, so a count of 0 ends the
    // loop without the unsigned index wrapping into the body.
    for (u32 i = m_KeyedObjects.m_Count; i-- > 0;)
        delete m_KeyedObjects[i].m_Object;
    m_KeyedObjects.m_Count = 0;
    if (last)
        CSystemFids::SetSizeBookkeeping(false);
}

CSystemEngine* CSystemEngine::Get()
{
    // Gives null without a manager, with an empty slot, or when the slot holds an engine of
    // another class; the kind check is what makes the cast valid.
    CMwEngineManager* manager = CMwEngineManager::Get();
    CMwEngine* engine = manager ? manager->GetEngine(kMwEngineSystem) : nullptr;
    return engine && engine->IsKindOf(kClassId) ? static_cast<CSystemEngine*>(engine) : nullptr;
}

u32 CSystemEngine::GetNodListCount() const
{
    return kNodListCount;
}

bool CSystemEngine::OnRegistered()
{
    // The null tests let registration be repeated: a second call finds both parts in place and
    // installs nothing twice, while a call after DropRegistration makes new ones.
    if (!m_FrameCmd)
    {
        // The command calls back into this engine, so it must be uninstalled before the engine
        // dies; DropRegistration does that, from ReleaseNods or the destructor.
        m_FrameCmd = MwNewFastCall<&CSystemEngine::UpdateFrame>(this);
        m_FrameCmd->AddRef();
        m_FrameCmd->SelectBuffer(kMwCmdBufferSystemFrame);
        m_FrameCmd->Install();
    }
    if (!m_PackManager)
    {
        m_PackManager = new CSystemPackManager;
        m_PackManager->AddRef();
        SetSystemPackManager(m_PackManager);
    }
    return true;
}

// What registration made: the pack manager first, then the frame command.
void CSystemEngine::DropRegistration()
{
    if (m_PackManager)
    {
        // Another engine may have put its own manager in the global slot since, so the slot is
        // emptied only when it still points at this one, and before the reference is given up.
        if (GetSystemPackManager() == m_PackManager)
            SetSystemPackManager(nullptr);
        m_PackManager->Release();
        m_PackManager = nullptr;
    }
    if (m_FrameCmd)
    {
        m_FrameCmd->Uninstall();
        m_FrameCmd->Release();
        m_FrameCmd = nullptr;
    }
}

void CSystemEngine::ReleaseNods()
{
    DropRegistration();
    CMwEngine::ReleaseNods();
}

CMwNod* CSystemEngine::CreateInstance(u32 classId, CMwNod** out)
{
    return MwCreateFromTable(SystemCreatables(), IsSystemCreatableId(classId), classId, out);
}

void CSystemEngine::UpdateFrame()
{
    CSystemFileBuffer::PumpAsyncIo();
    // Missing lists, null entries and nodes of other classes are skipped. The count is read again
    // at each step, so a node appended by an Update is reached in the same frame.
    for (u32 list = 0; list < kNodListCount; ++list)
        if (CFastBuffer<CMwNod*>* nods = GetNodList(list))
            for (u32 i = 0; i < nods->m_Count; ++i)
                if (CMwNod* nod = (*nods)[i]; nod && nod->IsKindOf(kSystemClassId_CNodSystem))
                    static_cast<CNodSystem*>(nod)->Update();
    // Copied before the clear below, so the members hold their values until the next update while
    // the live flags start collecting again. Clearing first would lose the frame's result.
    m_AnalyzerHasReadDuringPreviousFrame = CSystemFileBuffer::WasFileReadThisFrame();
    m_AnalyzerHasWrittenDuringPreviousFrame = CSystemFileBuffer::WasFileWrittenThisFrame();
    CSystemFileBuffer::ClearFrameFlags();
}

// Takes ownership and later deletes the object directly, whatever its reference count. One object
// must therefore not sit under two keys. Adding A and then B under key 3 deletes A and leaves B in
// the same slot; adding A again under its own key changes nothing.
void CSystemEngine::AddKeyedObject(u32 key, CMwNod* object)
{
    for (u32 i = 0; i < m_KeyedObjects.m_Count; ++i)
        if (m_KeyedObjects[i].m_Key == key)
        {
            if (m_KeyedObjects[i].m_Object != object)
                delete m_KeyedObjects[i].m_Object;
            m_KeyedObjects[i].m_Object = object;
            return;
        }
    m_KeyedObjects.Add(CKeyedObject{key, object});
}

CMwNod* CSystemEngine::FindKeyedObject(u32 key) const
{
    // The engine keeps ownership of what it returns. A key stored with a null object looks the
    // same to the caller as an unknown key.
    for (u32 i = 0; i < m_KeyedObjects.m_Count; ++i)
        if (m_KeyedObjects[i].m_Key == key)
            return m_KeyedObjects[i].m_Object;
    return nullptr;
}

/*
================
File-id tree
================
*/

CSystemFids* CSystemEngine::GetRootFolder()
{
    return m_Services->GetRootFolder();
}

CSystemFidsDrive* CSystemEngine::GetDrive(const CClassicStringIntView& fullPath)
{
    return m_Services->GetDrive(fullPath);
}

CSystemFids* CSystemEngine::FindOrAddFolder(const CClassicStringIntView& fullPath)
{
    return m_Services->FindOrAddFolder(fullPath);
}

CSystemFid* CSystemEngine::FindFidByFullPath(const CClassicStringIntView& fullPath, bool add)
{
    return m_Services->FindFidByFullPath(fullPath, add);
}

void CSystemEngine::SetResourceRoot(const CClassicStringIntView& resourcePath)
{
    // Goes to the factory rather than the services, since the factory is the one that holds the
    // drive trees.
    m_FidFactory->CreateResourceRoot(resourcePath);
}

CSystemFid* CSystemEngine::GetWellKnownFid(u32 index)
{
    return m_Services->GetWellKnownFid(index);
}

CSystemFid* CSystemEngine::ResolveFidTemplate(CSystemFid* fid)
{
    return m_Services->ResolveFidTemplate(fid);
}

void CSystemEngine::RemoveMemoryFid(const CClassicMemoryBuffer* buffer)
{
    m_Services->RemoveMemoryFid(buffer);
}

void CSystemEngine::BindNodToFid(CMwNod* nod, CSystemFid* fid)
{
    // The nod must not be null. A null fid just detaches it, which is why the old bond is cut here
    // and not left to BindNod. When the nod already belongs to this fid, BindNod returns at once
    // and the bond stays.
    if (CSystemFid* old = nod->GetFid())
        if (old != fid)
            old->UnbindNod();
    if (fid)
        fid->BindNod(nod);
}

void CSystemEngine::UnbindNod(CMwNod* nod)
{
    if (CSystemFid* fid = nod->GetFid())
        fid->UnbindNod();
}

CMwEngine* MakeSystemEngine()
{
    return new CSystemEngine;
}
