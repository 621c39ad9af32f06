// CNetEngine, engine 0x12: the Network engine's entry in the engine manager. It creates the
// network-message classes by class id, so that messages named by id in an archive or by a peer
// can be made. No record of its own (it reports CMwEngine's), no node lists, nothing done at
// registration.
//
// The create table is filled by the class lists: each network-message class adds its row with
//
//     static const CMwCreatable s_Rows[] = {{kNetClassId_CNetFormPing, &MwNew<CNetFormPing>}};
//     NetCreatables().Add(s_Rows);
//
// Only the nine message ids count (IsNetCreatableId); every other id gives null, even one whose
// class has a factory in the class registry (the file-transfer classes).
#pragma once

#include "objectmodel/MwEngine.h"

CMwCreatableTable& NetCreatables();
bool IsNetCreatableId(u32 classId);

class CNetEngine : public CMwEngine
{
public:
    u32 GetNodListCount() const override;         // 0
    bool OnRegistered() override;                 // true, nothing done
    // The new object, also stored in *out; null (stored too) for an id outside the nine.
    CMwNod* CreateInstance(u32 classId, CMwNod** out) override;
};

// The maker for MwStartFramework (CMwEngineMakers::m_Net).
CMwEngine* MakeNetEngine();
