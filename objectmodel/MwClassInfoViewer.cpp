/*
 * Lets a node show the id and descendant count of the class record it points to, as two computed
 * members. VirtualParamGet answers for these and leaves other members to CMwNod.
 */
#include "objectmodel/MwClassInfoViewer.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"

namespace
{

CMwMemberInfo s_ClassId = MwNatural(MwComputed("m_ClassId"), kMwClassId_CMwClassInfoViewer, "ClassId", "ClassId",
                                    kMwAccessComputed);
CMwMemberInfo s_NbTotalChild = MwNatural(MwComputed("m_NbTotalChild"), kMwClassId_CMwClassInfoViewer | 1,
                                         "NbTotalChild", "Total Childs", kMwAccessComputed);
CMwMemberInfo* const s_ViewerMembers[] = {&s_ClassId, &s_NbTotalChild};

} // namespace

MW_DEFINE_CLASS(CMwClassInfoViewer, kMwFactory, s_ViewerMembers);

u32 CMwClassInfoViewer::VirtualParamGet(CMwMemberPath* path, CMwCmdValueHolder* out)
{
    // At the path's end member is null, matches neither descriptor and falls to the base class.
    const CMwMemberInfo* member = path->AtEnd() ? nullptr : path->GetMember(u32(path->GetCursor()));
    if (member != &s_ClassId && member != &s_NbTotalChild)
        return CMwNod::VirtualParamGet(path, out);
    path->TakeMember(member);
    // The member is already taken from the path here, and out stays untouched.
    if (!m_ClassInfo)
        return 2;
    out->m_Value = member == &s_ClassId ? &m_ClassInfo->m_ClassId : &m_ClassInfo->m_DescendantCount;
    return 0;
}
