// Member descriptors: one static record per reflected member of a class, listed in the class's
// member table (MwClassInfo.h). This header holds the fields every descriptor has; the accessors
// that reach a member's value and the extensions by type code belong to the reflection layer
// built on top of it.
#pragma once

#include "utilities/ClassicTypes.h"

class CMwParam;

// Number of type codes (0 Action ... 62 RefBuffer); a descriptor's code is below it.
constexpr u32 kMwTypeCodeCount = 63;
constexpr u32 kMwTypeString = 37;

// Access bits of a descriptor.
enum : u32
{
    kMwAccessRead = 0x01,
    kMwAccessWrite = 0x02,
    kMwAccessVirtualGet = 0x10,           // read through the class's VirtualParamGet
    kMwAccessVirtualSet = 0x20,
    kMwAccessVirtualAdd = 0x40,
    kMwAccessVirtualSub = 0x80,
};

// The descriptor. Static data, except the handler, which LinkClassRegistry sets from the type
// code; until then it is null.
struct CMwMemberInfo
{
    u32 m_TypeCode;
    u32 m_MemberId;                       // owning class id | index
    CMwParam* m_Handler;
    const char* m_Name;                   // public name: member paths, scripts, settings files
    const char* m_FieldName;              // "m_Name"; the name again for actions
    const char* m_Label;                  // display label
    u32 m_Access;
    u32 m_Flags;                          // presentation flags, carried for editors

    void BindHandler();                   // the handler of the type code (code already checked)
};

// Handler of each type code, filled by the handler layer; null where none exists yet.
extern CMwParam* g_MwParamByType[kMwTypeCodeCount];
