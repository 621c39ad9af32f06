#include "system/SystemGpuPerf.h"

#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "system/SystemHost.h"
#include "system/SystemKvnServices.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

namespace
{

const char* const s_Columns[] = {"Vendor", "Device",   "Geom",    "Aniso1",  "Aniso2",  "Aniso4",
                                 "Aniso8", "Aniso16", "PArith11", "PTexD11", "PArith20"};

// The next field of the current line that is not empty.
bool NextField(const CClassicString& line, CClassicStringTokenizer& fields)
{
    while (line.NextToken(fields))
        if (!fields.m_Token.IsEmpty())
            return true;
    return false;
}

bool CheckHeader(const CClassicString& text, CClassicStringTokenizer& lines)
{
    u32 version = 0;
    if (!NextGpuPerfLine(text, lines) || !lines.m_Token.ParseUInt(version) || version != 1)
        return false;
    if (!NextGpuPerfLine(text, lines))
        return false;
    const CClassicString header = lines.m_Token;
    CClassicStringTokenizer fields(" \t", true);
    for (const char* column : s_Columns)
        if (!NextField(header, fields) || fields.m_Token.CompareNoCase(CClassicStringView(column)) != 0)
            return false;
    return true;
}

} // namespace

bool NextGpuPerfLine(const CClassicString& text, CClassicStringTokenizer& lines)
{
    while (text.NextToken(lines))
        if (!lines.m_Token.IsEmpty())
            return true;
    return false;
}

bool ReadGpuPerfTable(CClassicString& text, CClassicStringTokenizer& lines, CClassicStringInt& path)
{
    text.Truncate(0);
    lines.Reset();
    if (path.IsEmpty())
        if (CSystemKvnServices* services = CSystemKvnServices::GetCurrent())
            if (CSystemFids* root = services->GetRootFolder())
            {
                root->GetFullPath(path);
                path.AppendNarrow(CClassicStringView("GfxDevicePerfs.txt"));
            }
    if (path.IsEmpty())
        return false;
    CSystemFileBuffer file;
    if (!file.Open(path, false, false, false, false))
        return false;
    const u64 size = file.GetSize64();
    CClassicMemoryBuffer bytes;
    if (size < kGpuPerfMinFileSize || size > kGpuPerfMaxFileSize || !file.ReadWholeFile(bytes, kGpuPerfMaxFileSize))
        return false;
    file.Close();
    text.Assign(CClassicStringView(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()));
    return CheckHeader(text, lines);
}

bool FindGpuPerf(const CClassicStringView& path)
{
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    CSystemGpuPerf& perf = device.m_GpuPerf;
    if (device.m_VendorId == 0 || device.m_DeviceId == 0)
        return false;
    if (device.m_ShaderLevel == 0)
    {
        const u32 flags = perf.m_Flags;
        perf = CSystemGpuPerf();
        perf.m_Flags = (flags & ~kGpuPerfClearedBits) | kGpuPerfFound;
        return true;
    }

    CClassicString text;
    CClassicStringTokenizer lines("\r\n", true);
    CClassicStringInt tablePath;
    tablePath.AssignNarrow(path);
    if (!ReadGpuPerfTable(text, lines, tablePath))
        return false;
    perf.m_Flags &= ~kGpuPerfClearedBits;

    float* const figures[] = {&perf.m_Geom,   &perf.m_Aniso1,   &perf.m_Aniso2,  &perf.m_Aniso4,  &perf.m_Aniso8,
                              &perf.m_Aniso16, &perf.m_PArith11, &perf.m_PTexD11, &perf.m_PArith20};
    while (NextGpuPerfLine(text, lines))
    {
        const CClassicString& line = lines.m_Token;
        CClassicStringTokenizer fields(" \t", true);
        u32 vendor = 0, deviceId = 0;
        if (!NextField(line, fields) || !fields.m_Token.ParseUInt(vendor, true))
            return false;
        if (vendor < device.m_VendorId)
            continue;
        if (vendor > device.m_VendorId)
            return false;
        if (!NextField(line, fields) || !fields.m_Token.ParseUInt(deviceId, true))
            return false;
        if (deviceId < device.m_DeviceId)
            continue;
        if (deviceId > device.m_DeviceId)
            return false;
        for (float* figure : figures)
            if (!NextField(line, fields) || !fields.m_Token.ParseFloat(*figure))
                return false;
        perf.m_Flags |= kGpuPerfFound;
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] GpuPerf found in " << tablePath.GetNarrow() << "\r\n";
        CClassicLog::Get().FlushSecondary();
        return true;
    }
    return false;
}
