// Hostile answers of the update server: the check's answer, the download's answer and the names
// taken from it. Checks: a saved name is always a plain file name, a download host holds only the
// characters of a host name or an address, and the kilobytes and percentages stay in range.
#include "frontend/UpdateProtocol.h"

#include <cstdlib>
#include <string_view>

namespace
{

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    const CClassicStringView body(reinterpret_cast<const char*>(data), u32(size));

    CUpdateCheckAnswer check;
    if (ParseUpdateCheckAnswer(body, check))
    {
        Check(check.m_SizeText.Length() <= size && check.m_Description.Length() <= size);
        Check(UpdateKilobytes(check.m_Size).Length() <= 9);
        Check(UpdatePercent(size, check.m_Size) <= 100);
    }

    CUpdateDownloadAnswer download;
    const EUpdateDownloadAnswer answer = ParseUpdateDownloadAnswer(body, download);
    if (answer == kUpdateAnswerOk || answer == kUpdateAnswerNoDigest)
    {
        Check(download.m_DownloadId != 0);
        for (u32 i = 0; i < download.m_Host.Length(); ++i)
            Check(IsHostCharacter(download.m_Host[i]));
        const std::string_view name(download.m_FileName.Text(), download.m_FileName.Length());
        Check(!name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string_view::npos);
    }

    CClassicString name;
    if (UpdateFileName(body, name))
        Check(name.Length() > 0 && name[0] != '.' && name.FindChar('/') < 0 && name.FindChar('\\') < 0);
    return 0;
}
