/*
 * Ties a member descriptor to its handler and checks that its extension fits its type code.
 * CheckFault returns the text of the first broken rule, or null if none is broken.
 */
#include "objectmodel/MwMemberInfo.h"

#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwParam.h"

void CMwMemberInfo::BindHandler()
{
    // The type table has one handler per code, so counted Class members are picked out here;
    // m_Counted has no effect on other codes. The index is unchecked: m_TypeCode must be below
    // kMwTypeCodeCount.
    m_Handler = m_TypeCode == kMwTypeClass && m_Counted ? MwCountedClassHandler() : g_MwTypes[m_TypeCode].m_Handler;
}

const char* CMwMemberInfo::CheckFault(const CMwClassInfo& owner) const
{
    const CMwTypeInfo& type = MwTypeInfo(m_TypeCode);
    // The accessor casts the node to the field's class without a check, which is valid only if the
    // owner derives from it.
    if (m_Field && !owner.IsKindOf(m_FieldClassId))
        return "field of a class this one does not derive from";
    if ((m_Action || m_Proc) && !owner.IsKindOf(m_FieldClassId))
        return "method of a class this one does not derive from";
    if (m_TypeCode == kMwTypeAction && !m_Action)
        return "action without method";
    if (m_TypeCode == kMwTypeProc && !m_Proc)
        return "procedure without method";
    if (m_ParamCount && !m_Params)
        return "parameters without list";
    if (m_ValueCount && !m_ValueNames)
        return "enumeration without value names";
    // Member access compares a stored node's class with this record.
    if (type.m_ElementType == kMwTypeClass && !m_ClassInfo)
        return "node reference without class";
    if (type.m_Kind != kMwKindNone && m_ElementType != type.m_ElementType)
        return "element type of another array code";
    // A list element written through member access would hold a node nobody referenced, which
    // the list's owner then releases: only the class's own access may store nodes into it.
    if (type.m_Kind != kMwKindNone && type.m_ElementType == kMwTypeClass && (m_ElementAccess & kMwAccessWrite) &&
        !(m_Access & kMwAccessVirtualSet))
        return "node list with writable elements outside the class's own access";
    return nullptr;
}
