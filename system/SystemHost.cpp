/*
 * Turns the platform layer's raw answers about the machine into the two process-wide records and
 * reports them in the log. DetectHost and ProbeGfxDevice share one set of sources, made on first
 * use: each asks the platform layer, logs the profile problems that turned up, then passes the
 * answer to its Fill function. The Fill functions use neither the sources nor the process-wide
 * records, so they work on whatever record they are given. LogHostDescription and
 * DriverVersionAtLeast only read the records, so both have to be filled before them.
 */
#include "system/SystemHost.h"

#include "utilities/ClassicLog.h"

#include <cstring>
#include <utility>

namespace
{

struct CHostSources
{
    platform::DeviceProfile m_Profile;
    bool m_HaveProfile = false;           // false: read from the environment on next use
    // Index of the next problem to log. It has to go back to 0 whenever m_Profile is replaced, or
    // the first problems of the new profile would be skipped.
    size_t m_ProblemsLogged = 0;          // of m_Profile.Problems()
    platform::CpuClock m_Clock = platform::CpuClock::System();
    std::string m_SysfsRoot = "/sys";
};

CHostSources& Sources()
{
    static CHostSources s_Sources;
    return s_Sources;
}

platform::DeviceProfile& Profile()
{
    CHostSources& sources = Sources();
    // The environment is read once and the result kept, so problems that later calls add to the
    // profile collect in the same list.
    if (!sources.m_HaveProfile)
    {
        sources.m_Profile = platform::DeviceProfile::FromEnvironment();
        sources.m_HaveProfile = true;
        sources.m_ProblemsLogged = 0;
    }
    return sources.m_Profile;
}

// What the profile's reading and applying met since the last call (bad lines, unknown keys,
// values that don't parse): the figures concerned stay as the machine gave them.
void LogNewProfileProblems()
{
    // Reads m_Profile directly and does not load it, so a call that goes through Profile() has to
    // come first. The stored index makes each problem appear once, even though host detection and
    // the device probe both end up here.
    CHostSources& sources = Sources();
    const std::vector<std::string>& problems = sources.m_Profile.Problems();
    for (; sources.m_ProblemsLogged < problems.size(); ++sources.m_ProblemsLogged)
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] WARNING : " << problems[sources.m_ProblemsLogged].c_str() << "\r\n";
        CClassicLog::Get().Flush();
    }
}

// Itself a multiple of 16, so a capped figure keeps the record's rounding.
const u32 kMaxPhysicalMemory = 0x7FFFFFF0; // MB (2 PiB); stays positive where it is printed signed

// Total bytes plus 16 MB - 1, in MB, cleared to a multiple of 16: 767 MB gives 768, 1000 MB 1008.
u32 PhysicalMemoryMb(u64 bytes)
{
    // Whole megabytes and the remainder are added separately because bytes + 16 MB - 1 could wrap
    // near the top of 64 bits. A remainder of 0 adds 15, any other adds 16: 768 MB stays 768,
    // while one byte more gives 784.
    const u64 mb = ((bytes >> 20) + ((bytes & 0xFFFFF) + (16u << 20) - 1) / (1u << 20)) & ~u64(15);
    return mb > kMaxPhysicalMemory ? kMaxPhysicalMemory : u32(mb);
}

// Bytes in whole MB, rounded up, at most what the record's u16 holds.
u16 MegabytesRoundedUp(u64 bytes)
{
    // Shifting before rounding avoids an overflow for huge sizes. 0 stays 0 and a single byte
    // counts as 1 MB.
    const u64 mb = (bytes >> 20) + ((bytes & 0xFFFFF) != 0);
    return mb > 0xFFFF ? u16(0xFFFF) : u16(mb);
}

u32 CpuKindOf(const platform::HostInfo& info)
{
    // Tested before the vendor text, so a vendor name counts only on an x86 processor.
    if (!info.cpuIsX86)
        return kSystemCpuUnknown;
    if (info.cpuVendor == "GenuineIntel")
        return kSystemCpuIntel;
    if (info.cpuVendor == "AuthenticAMD")
        return kSystemCpuAmd;
    return kSystemCpuX86;
}

// Intel names by the brand index of CPUID leaf 1; null and any index past the table: "Intel Future".
const char* const kIntelBrandNames[] = {
    "Intel ?",                                // 0
    "Intel Celeron",                          // 1
    "Intel Pentium 3",                        // 2
    "Intel Pentium 3 Xeon or Intel Celeron",  // 3
    "Intel Pentium 3",                        // 4
    nullptr,                                  // 5
    "Mobile Intel Pentium 3-M",               // 6
    "Mobile Intel Celeron",                   // 7
    "Intel Pentium 4",                        // 8
    "Intel Pentium 4",                        // 9
    "Intel Celeron",                          // 10
    "Intel Xeon or Xeon MP",                  // 11
    "Intel Xeon MP",                          // 12
    nullptr,                                  // 13
    "Mobile Intel Pentium 4 or Intel Xeon",   // 14
    "Mobile Intel Celeron",                   // 15
    nullptr,                                  // 16
    nullptr,                                  // 17
    nullptr,                                  // 18
    "Mobile Intel Celeron",                   // 19
    nullptr,                                  // 20
    nullptr,                                  // 21
    "Intel Pentium M",                        // 22
};

CClassicString CpuNameOf(u32 kind, const platform::HostInfo& info)
{
    CClassicString name;
    switch (kind)
    {
    case kSystemCpuIntel:
    {
        const u32 index = info.cpuBrandIndex;
        // The bound is checked before the table is read: index 22 is the last entry, 23 and up
        // give null just as the gaps do.
        const char* known = index < sizeof kIntelBrandNames / sizeof kIntelBrandNames[0] ? kIntelBrandNames[index] : nullptr;
        name = known ? known : "Intel Future";
        break;
    }
    case kSystemCpuAmd:
        // The platform gives the 48-character brand cut at its first zero, empty without the leaves.
        name = info.cpuBrand.empty() ? "AMD ?" : info.cpuBrand.c_str();
        break;
    case kSystemCpuX86:
        name = "Unknown 80x86";
        break;
    default:
        name = "Unknown";
        break;
    }
    // Added for every kind, so a failed clock measurement shows as 0 MHz rather than leaving the
    // text out.
    name << " at ~ " << info.cpuMhz << " MHz";
    return name;
}

// Level 0 lacks what the game needs; 1 has pixel shaders below 1.1 (or none); 3 has shader
// model 2.0 for both stages and both float render targets; 2 is the rest.
void ShaderLevelOf(const platform::GfxCaps& caps, u16& r_level, u16& r_minor)
{
    const u32 ps = caps.pixelShaderVersion, vs = caps.vertexShaderVersion;
    // The order of the tests decides. Missing transform hardware or projected textures gives level
    // 0 whatever the shader versions. Pixel shader 0x104 gives level 2, minor 4; 0x200 with vertex
    // shader 0x101 fails the level 3 test and falls to level 2, minor 0; 0x300 that passes it
    // gives level 3, minor 0x100.
    if (!caps.hardwareTnL || !caps.projectedTextures)
        r_level = 0, r_minor = 0;
    else if (ps < 0x101)
        r_level = 1, r_minor = 0;
    else if (ps >= 0x200 && vs >= 0x200 && caps.floatRenderTargets >= 2)
        r_level = 3, r_minor = u16(ps - 0x200);
    else
        r_level = 2, r_minor = u16(ps & 0xFF);
}

// Whole part of the base-2 logarithm, by counting shifts until nothing is left: 16 gives 4, 12
// gives 3. Both 0 and 1 give 0.
u8 HighestBit(u32 value)
{
    u8 bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

} // namespace

CSystemHostInfo& GetHostInfo()
{
    static CSystemHostInfo s_Host;
    return s_Host;
}

CSystemGfxDeviceInfo& GetGfxDeviceInfo()
{
    static CSystemGfxDeviceInfo s_Device;
    return s_Device;
}

// Overwrites every field, so nothing of an earlier fill remains. The kind is stored before the
// name is made, because CpuNameOf chooses its wording by it.
void FillHostInfo(const platform::HostInfo& info, CSystemHostInfo& r_host)
{
    r_host.m_OsId = 0;
    r_host.m_OsName = info.osName.c_str();
    r_host.m_PhysicalMemory = PhysicalMemoryMb(info.physicalMemoryBytes);
    r_host.m_CpuKind = CpuKindOf(info);
    r_host.m_CpuMhz = info.cpuMhz;
    r_host.m_CpuName = CpuNameOf(r_host.m_CpuKind, info);
}

// Overwrites the whole record except m_GpuPerf, which keeps what a table lookup left there.
void FillGfxDeviceInfo(const platform::GfxDeviceInfo& info, CSystemGfxDeviceInfo& r_device)
{
    r_device.m_VendorId = info.vendorId;
    r_device.m_DeviceId = info.deviceId;
    r_device.m_DriverVersionLow = info.driverVersionLow;
    r_device.m_DriverVersionHigh = info.driverVersionHigh;
    r_device.m_Description = info.description.c_str();
    r_device.m_ModeWidth = info.currentMode.width;
    r_device.m_ModeHeight = info.currentMode.height;
    // Any other pixel size, 0 included, counts as 4 bytes, so the frame size below is 0 only when
    // the mode has no width or height.
    r_device.m_BytesPerPixel = info.bytesPerPixel == 2 || info.bytesPerPixel == 3 ? u8(info.bytesPerPixel) : u8(4);

    const platform::GfxCaps& caps = info.caps;
    // Has to come before the flags, since the depth-texture bit depends on the level just stored.
    ShaderLevelOf(caps, r_device.m_ShaderLevel, r_device.m_PixelShaderMinor);
    u8 flags = 0;
    if (caps.dxtFormats >= 5)
        flags |= kGfxFlagDxt;
    if (info.vendorId == 0x10DE && r_device.m_ShaderLevel >= 2 && caps.depthTextureD16)
        flags |= kGfxFlagDepthTexture;
    // The logarithm is limited to 7 because the field has three bits; a larger one would run into
    // the multisample bits. A maximum of 16 gives 4, stored as 0x10; 0 and 1 are both stored as 0.
    const u8 aniso = caps.maxAnisotropy ? HighestBit(caps.maxAnisotropy) : 0;
    flags |= u8((aniso > 7 ? 7 : aniso) << kGfxFlagAnisoShift);
    flags |= u8((caps.multisampleLevels > 4 ? 4 : caps.multisampleLevels) << kGfxFlagMultisampleShift);
    r_device.m_Flags = flags;

    // Width and height are at most 65535 and a pixel 4 bytes: the frame fits well in 64 bits.
    const u64 frame = u64(r_device.m_ModeWidth) * r_device.m_ModeHeight * r_device.m_BytesPerPixel;
    const u64 local = info.videoMemoryBytes;
    // The comparison stops the sum from wrapping by using the largest u64 instead, which the
    // rounding then cuts to 65535 MB. With 125 MB local and a 1024 by 768 mode at 4 bytes, the
    // frame is 3 MB and the result 128.
    r_device.m_VideoMemory = MegabytesRoundedUp(local > ~u64(0) - frame ? ~u64(0) : local + frame);
    r_device.m_AgpMemory = MegabytesRoundedUp(info.nonLocalMemoryBytes);

    const u32 count = u32(info.modes.size()); // a few dozen: sysfs files are read up to 64 KiB
    r_device.m_Modes.SetCount(count);
    for (u32 i = 0; i < count; ++i)
        r_device.m_Modes[i] = CSystemDisplayMode{info.modes[i].width, info.modes[i].height};
}

// Problems are logged after the platform call, not after the profile is read, because applying the
// profile's values can add more of them.
void DetectHost()
{
    platform::HostInfo info = platform::DetectHost(Profile(), Sources().m_Clock);
    LogNewProfileProblems();
    FillHostInfo(info, GetHostInfo());
}

void ProbeGfxDevice(u32 adapter)
{
    // Returns before the sources are touched, so another adapter does not even cause the profile
    // to be read.
    if (adapter != 0)
        return;
    platform::GfxDeviceInfo info = platform::ProbeGfxDevice(Profile(), Sources().m_SysfsRoot);
    LogNewProfileProblems();
    FillGfxDeviceInfo(info, GetGfxDeviceInfo());
}

// Works from the records alone; before they are filled the lines show empty names and zeros.
void LogHostDescription()
{
    const CSystemHostInfo& host = GetHostInfo();
    const CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    CClassicLog& log = CClassicLog::Get();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "[Sys] Os = " << host.m_OsName << "\r\n";
    log.FlushSecondary();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "[Sys] Cpu = " << host.m_CpuName << "\r\n";
    log.FlushSecondary();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "[Sys] Physical memory = " << host.m_PhysicalMemory << " Mb\r\n";
    log.FlushSecondary();
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "[Sys] Windows GDI resolution = " << device.m_ModeWidth << "x" << device.m_ModeHeight << "x"
                   << u32(8 * device.m_BytesPerPixel) << "b\r\n";
    log.FlushSecondary();
}

bool DriverVersionAtLeast(u32 a, u32 b, u32 c, u32 d)
{
    const CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    const u32 high = a << 16 | b;
    if (device.m_DriverVersionHigh != high)
        return device.m_DriverVersionHigh > high;
    return device.m_DriverVersionLow >= (c << 16 | d);
}

void SetHostSources(const platform::DeviceProfile& profile, const platform::CpuClock& clock,
                    const std::string& sysfsRoot)
{
    CHostSources& sources = Sources();
    sources.m_Profile = profile;
    // Keeps Profile() from replacing the given profile with the one from the environment.
    sources.m_HaveProfile = true;
    sources.m_ProblemsLogged = 0;
    sources.m_Clock = clock;
    sources.m_SysfsRoot = sysfsRoot;
}

void ResetHostSources()
{
    // Assigning a fresh object resets the profile, its loaded mark, the problem index, the clock
    // and the sysfs root together, so none is left over from a test.
    Sources() = CHostSources();
}
