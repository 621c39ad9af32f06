// The host record and the graphics-device record: what the System engine finds out about the
// machine once, at its construction (DetectHost, then ProbeGfxDevice for adapter 0), and what
// the display settings, the graphics-card table, the front end and the master-server report read
// afterwards. The raw figures come from platform/host and platform/gfx; the device profile
// ($BRASK_DEVICE_PROFILE) replaces any of them, and answers what only a 3-D API could tell.
//
// Both records are process-wide, all zero or empty until filled; main thread only.
#pragma once

#include "platform/gfx/Gfx.h"
#include "platform/host/Host.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

#include <string>

// Processor kinds (CSystemHostInfo::m_CpuKind); the master-server report sends the number.
enum : u32
{
    kSystemCpuUnknown = 0,                // not an x86 processor
    kSystemCpuX86 = 1,                    // x86 of another vendor
    kSystemCpuIntel = 2,
    kSystemCpuAmd = 3,
};

// The host record. Filled by DetectHost.
struct CSystemHostInfo
{
    u32 m_OsId = 0;                       // 1-8 number Windows versions; 0 (not identified) here
    CClassicString m_OsName;              // "Linux " + the kernel release
    u32 m_PhysicalMemory = 0;             // MB, rounded to a multiple of 16
    u32 m_CpuKind = kSystemCpuUnknown;
    u32 m_CpuMhz = 0;                     // measured; 0 when the measurement failed
    CClassicString m_CpuName;             // processor name + " at ~ " + grouped MHz + " MHz"
};

// Bits of CSystemGfxDeviceInfo::m_Flags.
enum : u8
{
    kGfxFlagDxt = 0x01,                   // DXT1 to DXT5 all usable as textures
    kGfxFlagDepthTexture = 0x02,          // depth-texture shadow maps usable
    kGfxFlagAnisoShift = 2,               // bits 2-4: log2 of the maximum anisotropy (0-7)
    kGfxFlagAnisoMask = 0x1C,
    kGfxFlagMultisampleShift = 5,         // bits 5-7: multisample levels supported (0-4)
    kGfxFlagMultisampleMask = 0xE0,
};

// The figures of the graphics-card performance table for the probed card (filled by the
// table lookup, never by the probe).
struct CSystemGpuPerf
{
    float m_Geom = 0, m_Aniso1 = 0, m_Aniso2 = 0, m_Aniso4 = 0, m_Aniso8 = 0, m_Aniso16 = 0;
    float m_PArith11 = 0, m_PTexD11 = 0, m_PArith20 = 0;
    u32 m_Flags = 0;                      // bit 0: the card was found
};

struct CSystemDisplayMode
{
    u32 m_Width, m_Height;                // pixels
};

// The graphics-device record. Filled by ProbeGfxDevice, except m_GpuPerf.
struct CSystemGfxDeviceInfo
{
    u32 m_VendorId = 0;                   // PCI; 0x10DE gets rules of its own
    u32 m_DeviceId = 0;
    u32 m_DriverVersionLow = 0;           // sub-version << 16 | build
    u32 m_DriverVersionHigh = 0;          // product << 16 | version
    u16 m_ShaderLevel = 0;                // 0-3
    u16 m_PixelShaderMinor = 0;           // within the level: at level 3, pixel shader version - 0x200
    u16 m_VideoMemory = 0;                // MB: local video memory plus the current mode's frame, rounded up
    u16 m_AgpMemory = 0;                  // MB of memory the card reaches over the bus, rounded up
    CClassicString m_Description;         // shown as is, untranslated
    u32 m_ModeWidth = 0;                  // the desktop's mode at start-up
    u32 m_ModeHeight = 0;
    u8 m_BytesPerPixel = 0;               // 2, 3 or 4
    u8 m_Flags = 0;                       // kGfxFlag*
    CFastArray<CSystemDisplayMode> m_Modes; // the adapter's modes, by width then height, no repeats
    CSystemGpuPerf m_GpuPerf;

    u32 GetAnisoLog2() const { return u32(m_Flags & kGfxFlagAnisoMask) >> kGfxFlagAnisoShift; }
    u32 GetMultisampleLevels() const { return u32(m_Flags & kGfxFlagMultisampleMask) >> kGfxFlagMultisampleShift; }
};

CSystemHostInfo& GetHostInfo();            // the process-wide records
CSystemGfxDeviceInfo& GetGfxDeviceInfo();

void DetectHost();                         // fills the host record; measures the clock for 50 ms
void ProbeGfxDevice(u32 adapter);          // only adapter 0 exists; another leaves the record as it was
// The four start-up lines of the System engine, secondary flush: "[Sys] Os = ", "[Sys] Cpu = ",
// "[Sys] Physical memory = " and "[Sys] Windows GDI resolution = ".
void LogHostDescription();

// True when the probed driver version is at least a.b.c.d (a << 16 | b against the high word
// first, then c << 16 | d against the low word, both unsigned).
bool DriverVersionAtLeast(u32 a, u32 b, u32 c, u32 d);

// The start-up check for the system's Unicode layer. The engine's UTF-16 text is its own char16_t
// code, so nothing can be missing and the program always goes on.
inline void CheckUnicodeSupport() {}

// The rules that turn the platform's answers into the records (DetectHost and ProbeGfxDevice
// apply them to the process-wide ones).
void FillHostInfo(const platform::HostInfo& info, CSystemHostInfo& r_host);
void FillGfxDeviceInfo(const platform::GfxDeviceInfo& info, CSystemGfxDeviceInfo& r_device);

// Where DetectHost and ProbeGfxDevice take their answers from: by default the profile named by
// $BRASK_DEVICE_PROFILE (read on first use), the processor's clock and /sys. Tests give a fixed
// profile, a clock with fixed counters and a sleep that returns at once, and a fake sysfs tree.
// Problems of the profile are logged (main flush) by the call that meets them.
void SetHostSources(const platform::DeviceProfile& profile, const platform::CpuClock& clock,
                    const std::string& sysfsRoot);
void ResetHostSources();                   // back to the defaults; the profile is read again
