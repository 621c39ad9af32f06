// CMwClassInfoViewer: shows one class record's id and descendant count as members, for editors
// that browse the class tree.
#pragma once

#include "objectmodel/MwNod.h"

// Members ClassId (0x01022000) and NbTotalChild (0x01022001), Naturals read through the class.
// Without a record both reads fail with 2.
class CMwClassInfoViewer : public CMwNod
{
    MW_DECLARE_CLASS(CMwClassInfoViewer, CMwNod, kMwClassId_CMwClassInfoViewer)

    explicit CMwClassInfoViewer(CMwClassInfo* record = nullptr) : m_ClassInfo(record) {}

    u32 VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out) override;

    CMwClassInfo* m_ClassInfo;            // the viewed record, not owned; null for none
};
