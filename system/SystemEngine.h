// CSystemEngine, engine 11: the object through which the rest of the system reaches the System
// engine's services. Its construction describes the machine (host detection and the graphics
// device probe, logged in four lines), makes the fid factory and the tree services (root and
// resource folders, well-known fids, memory fids); its registration installs the per-frame
// update on frame buffer 1 and the pack manager; it creates the System classes by class id and
// selects the translation catalogue of a language.
//
// The classes it creates come from the System class list's rows of its create table
// (SystemCreatables); the frame update calls Update on the input nodes of its three node lists.
#pragma once

#include "objectmodel/MwEngine.h"
#include "system/SystemClassIds.h"

class CMwCmdFastCall;
class CSystemConfig;
class CSystemFid;
class CSystemFidFactory;
class CSystemFids;
class CSystemFidsDrive;
class CSystemKvnServices;
class CSystemPackManager;
class CClassicMemoryBuffer;

// The System engine's create table. Only the seventeen ids the engine creates count: a row for
// any other id (0x0B012000, 0x0B014000, 0x0B015000 ...) is never used.
CMwCreatableTable& SystemCreatables();
bool IsSystemCreatableId(u32 classId);

class CSystemEngine : public CMwEngine
{
    MW_DECLARE_CLASS(CSystemEngine, CMwEngine, kSystemClassId_CSystemEngine)

    enum : u32
    {
        kNodListWindows = 0,              // the node lists the frame update walks, in order
        kNodListMice = 1,
        kNodListKeyboards = 2,
        kNodListCount = 3,
    };

    CSystemEngine();
    ~CSystemEngine() override;

    static CSystemEngine* Get();          // the engine manager's engine 11, or null

    void ReleaseNods() override;          // pack manager, frame command, then the node lists
    u32 GetNodListCount() const override;
    bool OnRegistered() override;
    CMwNod* CreateInstance(u32 classId, CMwNod** out) override;

    // Pumps the overlapped file operations, updates the nodes of the node lists and records
    // whether a file was read or written during the frame.
    void UpdateFrame();

    // The file-id tree.
    CSystemKvnServices& GetServices() const { return *m_Services; }
    CSystemFidFactory& GetFidFactory() const { return *m_FidFactory; }
    CSystemFids* GetRootFolder();
    CSystemFidsDrive* GetDrive(const CClassicStringIntView& fullPath);
    CSystemFids* FindOrAddFolder(const CClassicStringIntView& fullPath);
    CSystemFid* FindFidByFullPath(const CClassicStringIntView& fullPath, bool add);
    void SetResourceRoot(const CClassicStringIntView& resourcePath);
    CSystemFid* GetWellKnownFid(u32 index);
    CSystemFid* ResolveFidTemplate(CSystemFid* fid);
    void RemoveMemoryFid(const CClassicMemoryBuffer* buffer);
    static void BindNodToFid(CMwNod* nod, CSystemFid* fid);
    static void UnbindNod(CMwNod* nod);

    // Objects the engine deletes when it dies, by key; adding a key again replaces (and deletes)
    // the object it had.
    void AddKeyedObject(u32 key, CMwNod* object);
    CMwNod* FindKeyedObject(u32 key) const;

    // Translations. The array is appended to, not cleared.
    void ListLanguages(CFastBuffer<CClassicString>& out, bool rescan);
    bool SelectLanguage(const CClassicStringView& code);
    bool SelectConfigLanguage(const CSystemConfig& config);
    bool LoadTranslation(CSystemFid* fid, const CClassicStringView& code);
    const char* GetLanguage() const;

    u32 m_BlockSize = 5;                  // 1 to 500; stored only
    u32 m_AnalyzerHasReadDuringPreviousFrame = 0;
    u32 m_AnalyzerHasWrittenDuringPreviousFrame = 0;

private:
    struct CKeyedObject
    {
        u32 m_Key;
        CMwNod* m_Object;
    };

    void DropRegistration();

    CSystemFidFactory* m_FidFactory;
    CSystemKvnServices* m_Services;
    CMwCmdFastCall* m_FrameCmd = nullptr;
    CSystemPackManager* m_PackManager = nullptr; // the process-wide one while registered
    CFastBuffer<CKeyedObject> m_KeyedObjects;
};

// The maker for MwStartFramework (CMwEngineMakers::m_System).
CMwEngine* MakeSystemEngine();
