// Engines: one engine object per engine number (the top byte of its class ids), held by the one
// engine manager, which registers them in a fixed order and destroys them in the reverse one.
// Each engine creates the classes of its engine by class id (CreateInstance).
//
// The foundation engine's create table is data: sorted rows {class id, creator} that each
// subsystem's class list adds to (RegisterFoundationClasses the object model's, the script's list
// its own), so this folder names no class of a later subsystem. The System and Network engines
// keep tables of their own.
#pragma once

#include "objectmodel/MwNod.h"

/*
================
Create tables
================
*/

struct CMwCreatable
{
    u32 m_ClassId;
    MwNodFactory m_Create;                // a new node of that class, count 0
};

// Rows sorted by class id; a lookup is a binary search.
class CMwCreatableTable
{
public:
    CMwCreatableTable() = default;
    CMwCreatableTable(const CMwCreatableTable&) = delete;
    CMwCreatableTable& operator=(const CMwCreatableTable&) = delete;

    // A row whose id is already in the table is skipped (logged when its creator differs).
    void Add(const CMwCreatable* rows, u32 count);
    template <size_t N> void Add(const CMwCreatable (&rows)[N]) { Add(rows, u32(N)); }
    CMwNod* Create(u32 classId) const;    // null for an id outside the table
    u32 GetCount() const { return m_Rows.m_Count; }
    const CMwCreatable& GetRow(u32 i) const { return m_Rows[i]; }

private:
    u32 LowerBound(u32 classId) const;    // first row whose id is not below classId

    CFastBuffer<CMwCreatable> m_Rows;
};

// The foundation engine's table, made on first use; the class lists fill it before start-up.
CMwCreatableTable& MwFoundationCreatables();

// Whether classId is one of the count ids.
bool MwIsListedId(const u32* ids, u32 count, u32 classId);
template <size_t N> bool MwIsListedId(const u32 (&ids)[N], u32 classId) { return MwIsListedId(ids, u32(N), classId); }

// An engine's CreateInstance over its table: a new node when creatable is set and the table has
// the id, null otherwise or when memory runs out; stored in *out as well when out is given.
CMwNod* MwCreateFromTable(const CMwCreatableTable& table, bool creatable, u32 classId, CMwNod** out);

/*
================
Engines
================
*/

// The manager owns the engines: it deletes them; their reference counts play no part. The nodes
// of an engine's node lists are held with a reference each.
class CMwEngine : public CMwNod
{
    MW_DECLARE_CLASS(CMwEngine, CMwNod, kMwClassId_CMwEngine)

    CMwEngine() = default;
    ~CMwEngine() override;                // releases what ReleaseNods has not
    CMwEngine(const CMwEngine&) = delete;
    CMwEngine& operator=(const CMwEngine&) = delete;

    virtual void ReleaseNods();           // every node of every list, list by list; then the lists go
    virtual u32 GetNodListCount() const;  // 0 here
    virtual bool OnRegistered();          // right after registration; true here
    // A new node of class classId (count 0) stored in *out and returned. Here nothing: null is
    // returned and *out left as it was.
    virtual CMwNod* CreateInstance(u32 classId, CMwNod** out);

    void AllocNodLists();                 // GetNodListCount empty lists; once, before registration
    u32 GetEngineId() const { return m_EngineId; }
    void SetEngineId(u32 engineId) { m_EngineId = engineId; }
    CFastBuffer<CMwNod*>* GetNodList(u32 i) const { return i < m_NodListCount ? &m_NodLists[i] : nullptr; }

private:
    u32 m_EngineId = 0;                   // engine number << 24
    CFastBuffer<CMwNod*>* m_NodLists = nullptr;
    u32 m_NodListCount = 0;
};

// Engine 1. No record of its own: reports CMwEngine's. One node list, which nothing fills.
class CMwFoundationsEngine : public CMwEngine
{
public:
    u32 GetNodListCount() const override;
    CMwNod* CreateInstance(u32 classId, CMwNod** out) override; // from MwFoundationCreatables
};

// Not registered with the class registry: reports its own id over CMwEngine's record.
class CMwEngineManager : public CMwEngine
{
public:
    static constexpr u32 kSlotCount = 100;

    // Publishes itself unless a manager is already published (one made by id stays private).
    CMwEngineManager();
    ~CMwEngineManager() override;         // destroys the engines left, unpublishes itself
    static CMwEngineManager* Get() { return s_Manager; }

    u32 GetClassId() const override;
    bool IsKindOf(u32 classId) const override;

    // The slot engineId >> 24 takes engine, which the manager then owns, and the engine's
    // OnRegistered runs: its answer is returned. A null engine, or a number of 100 or more,
    // is refused (false, logged).
    bool RegisterEngine(u32 engineId, CMwEngine* engine);
    // Last registered first: ReleaseNods, slot cleared, engine deleted. Then the manager is
    // unpublished and its own node lists released.
    void DestroyEngines();
    void ReleaseNods() override;          // DestroyEngines

    CMwEngine* GetEngine(u32 engineNumber) const { return engineNumber < kSlotCount ? m_Slots[engineNumber] : nullptr; }
    u32 GetRegisteredCount() const { return m_Engines.m_Count; }
    CMwEngine* GetRegistered(u32 i) const { return m_Engines[i]; } // registration order

private:
    static inline CMwEngineManager* s_Manager = nullptr;

    CMwEngine* m_Slots[kSlotCount] = {};
    CFastBuffer<CMwEngine*> m_Engines;
};

/*
================
Start-up and shutdown of the framework
================
*/

// Makers of the engines that later subsystems supply; null: the engine is not part of the build.
typedef CMwEngine* (*MwEngineMaker)();
struct CMwEngineMakers
{
    MwEngineMaker m_System = nullptr;     // engine 11
    MwEngineMaker m_Net = nullptr;        // engine 18
};

// After every class list has registered: the name table, the registry link (unless done), the
// manager with a reference, the scheduler core and its buffers, then engines 1, 11 and 18 in
// that order, each into an empty slot only: engine id set, node lists allocated, registered.
// False when the link reported faults or an engine refused its registration. A second call
// while started does nothing.
bool MwStartFramework(const CMwEngineMakers& makers = CMwEngineMakers());
// Engines 18, 11, 1 destroyed, the manager released, the name table destroyed, the core deleted
// (which runs segment 0 of its background buffer once). Nothing when not started.
void MwShutdownFramework();
bool MwIsFrameworkStarted();
