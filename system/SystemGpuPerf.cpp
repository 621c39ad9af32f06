/*
 * Looks up the probed graphics card in a text table of performance figures and stores its row in
 * the shared device record. A table must pass the version and column check before its rows are
 * searched; one line tokenizer is handed from the check to the search, so the search starts just
 * after the header. Rows must be sorted by vendor and then device id, because the search stops at
 * the first row beyond the probed card. The table comes from a file or from text the caller
 * already has.
 */
#include "system/SystemGpuPerf.h"

#include "system/SystemFids.h"
#include "system/SystemFile.h"
#include "system/SystemHost.h"
#include "system/SystemKvnServices.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicLog.h"

namespace
{

// The order is part of the format: CheckHeader expects it, and the names after the first two line
// up with the figures array in SearchRows.
const char* const s_Columns[] = {"Vendor", "Device",   "Geom",    "Aniso1",  "Aniso2",  "Aniso4",
                                 "Aniso8", "Aniso16", "PArith11", "PTexD11", "PArith20"};

// The next field of the current line that is not empty.
bool NextField(const CClassicString& line, CClassicStringTokenizer& fields)
{
    // Empty tokens are passed over, so columns may be padded with several blanks or tabs.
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
    // All eleven names must appear in this order, in upper or lower case; further fields on the
    // line are not looked at.
    for (const char* column : s_Columns)
        if (!NextField(header, fields) || fields.m_Token.CompareNoCase(CClassicStringView(column)) != 0)
            return false;
    return true;
}


// The next field as a hexadecimal id against the probed one: -1 below, 0 equal, 1 above or not a
// number (both end the search).
s32 CompareId(const CClassicString& line, CClassicStringTokenizer& fields, u32 probed)
{
    u32 id = 0;
    if (!NextField(line, fields) || !fields.m_Token.ParseUInt(id, true))
        return 1;
    // For a probed id of 20 hexadecimal, a field "1A" gives -1 and the search goes on, while "2F"
    // gives 1 and ends it.
    return id < probed ? -1 : id > probed ? 1 : 0;
}

// The rows after the header, for the probed card; the found flag cleared first.
bool SearchRows(const CClassicString& text, CClassicStringTokenizer& lines, const CClassicString& source)
{
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    CSystemGpuPerf& perf = device.m_GpuPerf;
    // Cleared before the first row is read, so a search without a match cannot leave an earlier
    // result marked as found.
    perf.m_Flags &= ~kGpuPerfClearedBits;

    float* const figures[] = {&perf.m_Geom,   &perf.m_Aniso1,   &perf.m_Aniso2,  &perf.m_Aniso4,  &perf.m_Aniso8,
                              &perf.m_Aniso16, &perf.m_PArith11, &perf.m_PTexD11, &perf.m_PArith20};
    while (NextGpuPerfLine(text, lines))
    {
        const CClassicString& line = lines.m_Token;
        CClassicStringTokenizer fields(" \t", true);
        const s32 vendor = CompareId(line, fields, device.m_VendorId);
        if (vendor < 0)
            continue;
        if (vendor > 0)
            return false;
        const s32 deviceOrder = CompareId(line, fields, device.m_DeviceId);
        if (deviceOrder < 0)
            continue;
        // In sorted rows the card can no longer follow. For vendor 20 and device 5, rows (10, 9)
        // and (20, 3) are skipped, and (20, 7) ends the search.
        if (deviceOrder > 0)
            return false;
        // Values are parsed straight into the device record, so a bad field can leave some of them
        // changed. They count only when the found flag is set, which happens after all nine have
        // parsed.
        for (float* figure : figures)
            if (!NextField(line, fields) || !fields.m_Token.ParseFloat(*figure))
                return false;
        perf.m_Flags |= kGpuPerfFound;
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] GpuPerf found in " << source << "\r\n";
        CClassicLog::Get().FlushSecondary();
        return true;
    }
    return false;
}

} // namespace

bool NextGpuPerfLine(const CClassicString& text, CClassicStringTokenizer& lines)
{
    // Skips blank lines, and with them any empty token between the two characters of a line
    // ending.
    while (text.NextToken(lines))
        if (!lines.m_Token.IsEmpty())
            return true;
    return false;
}

bool ReadGpuPerfTable(CClassicString& text, CClassicStringTokenizer& lines, CClassicStringInt& path)
{
    text.Truncate(0);
    lines.Reset();
    // An empty path is filled in with the default table's path, which the caller gets back and can
    // use to name the source. It stays empty when there are no services or no root folder.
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
    // The size is tested before anything is read, and the same upper limit is passed on to the
    // read.
    if (size < kGpuPerfMinFileSize || size > kGpuPerfMaxFileSize || !file.ReadWholeFile(bytes, kGpuPerfMaxFileSize))
        return false;
    file.Close();
    text.Assign(CClassicStringView(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()));
    return CheckHeader(text, lines);
}

bool FindGpuPerfInText(const CClassicString& text, const CClassicStringView& source)
{
    // The separators match those in FindGpuPerf, so text and file are split into lines alike.
    CClassicStringTokenizer lines("\r\n", true);
    if (!CheckHeader(text, lines))
        return false;
    return SearchRows(text, lines, CClassicString(source));
}

bool FindGpuPerf(const CClassicStringView& path)
{
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    CSystemGpuPerf& perf = device.m_GpuPerf;
    // With either id zero there is nothing to look up, and the record keeps its figures and flags.
    if (device.m_VendorId == 0 || device.m_DeviceId == 0)
        return false;
    if (device.m_ShaderLevel == 0)
    {
        // Shader level 0 needs no table: the figures return to their defaults and count as found.
        // The flags are saved first because the assignment resets them too, and those outside the
        // cleared bits must survive.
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
    return SearchRows(text, lines, tablePath.GetNarrow());
}
