#include "script/MwScriptArchive.h"

void MwArchiveCount(CClassicArchive& archive, u32& count, const char* what)
{
    archive.ArchiveU32s(&count);
    if (archive.m_IsWriting)
        return;
    const CClassicBuffer* stream = archive.GetStream();
    const bool seekable = stream && stream->IsSeekable();
    const u32 left = seekable && stream->GetSize() > stream->GetPosition() ? stream->GetSize() - stream->GetPosition() : 0;
    if (count > kMwScriptMaxListCount || (seekable && count > left))
    {
        CClassicString reason;
        reason.Format("%u %s, more than the stream can hold", count, what);
        count = 0;
        MwFailLoad(archive, reason.Text());
    }
}
