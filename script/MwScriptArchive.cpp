/*
 * Checks script trees while they are read: a child may be taken by one parent per read session,
 * and list counts are held against the stream before use. Faults go to MwFailLoad with a reason
 * text.
 */
#include "script/MwScriptArchive.h"

#include "objectmodel/MwClassInfo.h"

#include <unordered_set>

namespace
{

// The children taken in the current read session.
struct CAdopted
{
    u32 m_Session = 0;
    std::unordered_set<const CMwNod*> m_Nods;
};

CAdopted& Adopted()
{
    thread_local CAdopted s_Adopted;
    // A new session empties the set, so addresses left from an earlier read cannot match new
    // nodes.
    if (s_Adopted.m_Session != MwReadSession())
    {
        s_Adopted.m_Session = MwReadSession();
        s_Adopted.m_Nods.clear();
    }
    return s_Adopted;
}

} // namespace

void MwAdoptChild(CClassicArchive& archive, CMwNod* child)
{
    // The order matters: a node still being read is reported as a cycle and does not enter the
    // set.
    const char* fault = MwIsBeingRead(child)                 ? "is its own descendant"
                        : !Adopted().m_Nods.insert(child).second ? "is the child of more than one node"
                                                                 : nullptr;
    if (!fault)
        return;
    CClassicString reason;
    reason.Format("a script node of class %s (0x%08x) %s", child->GetClassInfo()->m_Name, child->GetClassId(), fault);
    MwFailLoad(archive, reason.Text());
}

void MwDisownChild(CMwNod* child)
{
    Adopted().m_Nods.erase(child);
}

void MwArchiveCount(CClassicArchive& archive, u32& count, const char* what)
{
    archive.ArchiveU32s(&count);
    if (archive.m_IsWriting)
        return;
    const CClassicBuffer* stream = archive.GetStream();
    const bool seekable = stream && stream->IsSeekable();
    // Comparing size with position first keeps the unsigned subtraction from wrapping. With 10
    // bytes left a count of 11 fails; an unseekable stream has only the fixed cap.
    const u32 left = seekable && stream->GetSize() > stream->GetPosition() ? stream->GetSize() - stream->GetPosition() : 0;
    if (count > kMwScriptMaxListCount || (seekable && count > left))
    {
        CClassicString reason;
        reason.Format("%u %s, more than the stream can hold", count, what);
        // Zeroed so that a caller looping on count reads no entries.
        count = 0;
        MwFailLoad(archive, reason.Text());
    }
}
