// Reads the input as a graphics-card performance table: the first four bytes give the probed
// card (vendor and device ids, little-endian u16 each), the rest is the table's text. Any table
// may be refused or miss the card; nothing may crash, hang or allocate without bound.
#include "system/SystemGpuPerf.h"
#include "system/SystemHost.h"
#include "utilities/ClassicLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CClassicLog::Get().m_Disabled = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 4 || size > (1u << 20))
        return 0;
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    device.m_VendorId = u32(data[0] | data[1] << 8);
    device.m_DeviceId = u32(data[2] | data[3] << 8);
    device.m_ShaderLevel = 2;
    device.m_GpuPerf = CSystemGpuPerf();
    const CClassicString text(CClassicStringView(reinterpret_cast<const char*>(data + 4), u32(size - 4)));
    FindGpuPerfInText(text, "fuzz");
    return 0;
}
