// The graphics device probe: identity, driver, video memory and display modes of the primary
// adapter from the kernel's DRM entries in sysfs, and the capabilities that only a 3-D API could
// tell, from the device profile with defaults of a current card.
#pragma once

#include "platform/base/DeviceProfile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

struct DisplayMode
{
    uint32_t width = 0, height = 0; // pixels; sysfs gives no refresh rate
};
inline bool operator==(const DisplayMode& a, const DisplayMode& b) { return a.width == b.width && a.height == b.height; }
inline bool operator<(const DisplayMode& a, const DisplayMode& b)
{
    return a.width != b.width ? a.width < b.width : a.height < b.height;
}

// Answers to the device queries of the 3-D API, as its counting loops would give them.
struct GfxCaps
{
    bool hardwareTnL = true;            // hardware transform and lighting
    bool projectedTextures = true;
    uint16_t pixelShaderVersion = 0x300; // major << 8 | minor
    uint16_t vertexShaderVersion = 0x300;
    uint32_t maxAnisotropy = 16;        // 0: no anisotropic filtering
    uint32_t multisampleLevels = 4;     // how many of 2, 4, 6, 8 samples work, counted in order (0-4)
    uint32_t floatRenderTargets = 2;    // how many of G16R16F, A16B16G16R16F work, in order (0-2)
    uint32_t dxtFormats = 5;            // how many of DXT1 to DXT5 work, in order (0-5)
    bool depthTextureD16 = true;        // D16 usable as a depth texture
};

// Every field holds a default until sysfs or the profile gives it.
struct GfxDeviceInfo
{
    bool adapterFound = false;          // a DRM card was read
    uint32_t vendorId = 0, deviceId = 0; // PCI ids; 0 when unknown
    std::string driver;                 // the kernel driver's name
    uint32_t driverVersionHigh = 0;     // a << 16 | b of version a.b.c.d; 0 when unknown
    uint32_t driverVersionLow = 0;      // c << 16 | d
    std::string description = "Unknown adapter"; // from sysfs: driver and "[vendor:device]"
    uint64_t videoMemoryBytes = 1ull << 30; // local video memory
    uint64_t nonLocalMemoryBytes = 0;   // memory the card reaches over the bus
    DisplayMode currentMode{1920, 1080}; // the first connected output's preferred mode
    uint32_t bytesPerPixel = 4;         // of the current mode: 2, 3 or 4
    std::vector<DisplayMode> modes;     // of the connected outputs, by width then height, no repeats
    GfxCaps caps;
};

// The usual sizes, for machines that show no connected output.
const std::vector<DisplayMode>& DefaultDisplayModes();

// Probes the primary adapter under `sysfsRoot`/class/drm (tests pass a fake tree): the card whose
// device is the boot VGA device, else the lowest-numbered card. A machine without DRM entries
// keeps the defaults; that is not an error. Then keys "gfx.*" of the profile replace what they
// name: vendor_id, device_id, driver, driver_version (a.b.c.d), description, video_memory_mb,
// nonlocal_memory_mb, mode (WxH), bytes_per_pixel, modes (WxH list separated by ','),
// hardware_tnl, projected_textures, pixel_shader and vertex_shader (major.minor), max_anisotropy,
// multisample_levels, float_render_targets, dxt_formats, depth_texture_d16.
GfxDeviceInfo ProbeGfxDevice(DeviceProfile& profile, const std::string& sysfsRoot = "/sys");

} // namespace platform
