// Hostile text through the Network engine's readers of outside text: address text (settings, the
// master server's answers), the HTML filter (server pages) and the archived address (messages).
// The first byte picks the reader; the lookup of a name that is not numeric always fails here, so
// nothing leaves the machine. Checks: numeric text comes back from ToString as it was parsed, the
// filter never lengthens its text, and an archived address reads back unchanged.
#include "net/NetAddress.h"
#include "net/NetHttpHtml.h"
#include "net/NetSystem.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

u32 NoLookup(const std::string&, std::vector<platform::Ipv4SocketAddress>&)
{
    return platform::SocketErrorHostNotFound;
}

void ReadArchived(const u8* data, u32 size, bool text)
{
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer;
    buffer->Write(data, size);
    buffer->Rewind();
    CClassicArchive archive;
    archive.SetStream(buffer);
    archive.m_IsText = text;
    CNetAddress address;
    try
    {
        address.Archive(archive);
    }
    catch (const CClassicBufferException&)
    {
        return;
    }
    Check(address.family == 2);
    CClassicArchive again;
    again.SetStream(new CClassicMemoryBuffer);
    again.m_IsWriting = 1;
    address.Archive(again);
    again.GetStream()->Rewind();
    again.m_IsWriting = 0;
    CNetAddress back;
    back.Archive(again);
    Check(back == address);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size == 0 || size > 1 << 16)
        return 0;
    NetSetResolveFunction(&NoLookup);
    const u8 op = data[0];
    const CClassicStringView text(reinterpret_cast<const char*>(data + 1), u32(size - 1));
    switch (op % 4)
    {
    case 0:
    {
        CNetAddress address;
        address.FromString(text);
        CClassicString out;
        CNetAddress back;
        back.FromString(address.ToString(out, true));
        Check(back == address);
        break;
    }
    case 1:
    case 2:
    {
        CClassicString page(text);
        StripHtmlTags(page, op % 4 == 1);
        Check(page.Length() <= text.m_Length && page.Text()[page.Length()] == '\0');
        break;
    }
    case 3:
        ReadArchived(data + 1, u32(size - 1), op & 0x10);
        break;
    }
    CClassicLog::ClearPrimaryText(); // the failed lookups' lines
    return 0;
}
