/*
 * Builds a GfxDeviceInfo in layers, each overwriting the one before: struct defaults, then what
 * ReadSysfs finds under /class/drm, then the "gfx.*" keys of the profile. The small parsers write
 * their result and return true only for text they accept in full, so an absent or odd sysfs file
 * leaves the default in place. The same mode and version parsers serve both sysfs and the profile
 * table. ProbeGfxDevice fixes the order of the layers and sorts the modes last, so the list is
 * ordered whichever layer supplied it.
 */
#include "platform/gfx/Gfx.h"

#include "platform/base/SmallFile.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace platform
{

namespace
{

const size_t kMaxSysfsFile = 64 * 1024; // a modes file holds a few dozen short lines
// Caps each side so that the casts in ParseMode lose nothing and even width * height fits 32 bits
// (65535 * 65535 = 4294836225).
const uint32_t kMaxModeSide = 65535;

// The file's text, empty when it cannot be read.
std::string ReadSysfsFile(const std::string& path)
{
    std::string text;
    ReadSmallFile(path, kMaxSysfsFile, text);
    return text;
}

// Text without a newline is taken whole, because substr accepts npos as a length. Trailing blanks
// and '\r' must go, since ParseDecimal and the comparisons with "1" and "connected" need an exact
// match.
std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Gives the names in readdir's order, which is arbitrary, so a caller that depends on order must
// sort. A folder that cannot be opened reads as an empty one.
std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str()); // opendir uses O_CLOEXEC
    if (!folder)
        return names;
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(folder);
    return names;
}

// Accepts digits only, to the very end of the text. On false r_value must not be used: "12a" has
// already stored 12, while a number past 64 bits leaves it as it was.
bool ParseDecimal(const std::string& text, uint64_t& r_value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), r_value);
    return error == std::errc() && rest == text.data() + text.size();
}

// "cardN" with N decimal; connectors ("card0-HDMI-A-1"), render nodes and others are not cards.
bool CardNumber(const std::string& name, uint64_t& r_number)
{
    return name.compare(0, 4, "card") == 0 && ParseDecimal(name.substr(4), r_number);
}

// "WxH" as in a modes file or the profile.
bool ParseMode(const std::string& text, DisplayMode& r_mode)
{
    // Without an 'x' the test below stops before it computes x + 1 from npos. r_mode is assigned
    // only after both sides have passed.
    size_t x = text.find_first_of("xX");
    uint64_t width = 0, height = 0;
    if (x == std::string::npos || !ParseDecimal(text.substr(0, x), width) ||
        !ParseDecimal(text.substr(x + 1), height) || width == 0 || height == 0 || width > kMaxModeSide ||
        height > kMaxModeSide)
        return false;
    r_mode = DisplayMode{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    return true;
}

// Sorting comes first because std::unique drops only neighbours that are equal; two outputs often
// list the same sizes.
void SortModes(std::vector<DisplayMode>& modes)
{
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
}

bool ParseDriverVersion(const std::string& text, uint32_t& r_high, uint32_t& r_low)
{
    uint32_t parts[4];
    if (!ParseProfileVersion(text, parts, 4, 0xFFFF))
        return false;
    r_high = parts[0] << 16 | parts[1];
    r_low = parts[2] << 16 | parts[3];
    return true;
}

void ReadSysfs(const std::string& root, GfxDeviceInfo& info)
{
    const std::string drm = root + "/class/drm";
    std::vector<std::string> entries = FolderEntries(drm);
    std::string card;
    // UINT64_MAX stands for "none found" in both variables.
    uint64_t lowest = UINT64_MAX, bootLowest = UINT64_MAX;
    for (const std::string& name : entries)
    {
        uint64_t number;
        if (!CardNumber(name, number))
            continue;
        if (number < lowest)
            lowest = number;
        // The number is compared first, so boot_vga is read only for a card that could still win.
        // With card0 not the boot device and card1 marked "1", card1 is chosen below although
        // card0 is lower.
        if (number < bootLowest && FirstLine(ReadSysfsFile(drm + "/" + name + "/device/boot_vga")) == "1")
            bootLowest = number;
    }
    if (lowest == UINT64_MAX)
        return;
    card = "card" + std::to_string(bootLowest != UINT64_MAX ? bootLowest : lowest);
    info.adapterFound = true;

    const std::string device = drm + "/" + card + "/device/";
    uint64_t value = 0;
    ParseProfileNumber(FirstLine(ReadSysfsFile(device + "vendor")), info.vendorId, 0xFFFF);
    ParseProfileNumber(FirstLine(ReadSysfsFile(device + "device")), info.deviceId, 0xFFFF);
    char target[4096];
    ssize_t size = readlink((device + "driver").c_str(), target, sizeof target);
    // readlink adds no terminator and cuts silently, so the returned size bounds the string, and a
    // result that fills the buffer is dropped as possibly cut. A target ending in "/drivers/i915"
    // gives "i915".
    if (size > 0 && static_cast<size_t>(size) < sizeof target)
    {
        std::string link(target, static_cast<size_t>(size));
        info.driver = link.substr(link.rfind('/') + 1);
    }
    if (!info.driver.empty())
        ParseDriverVersion(FirstLine(ReadSysfsFile(root + "/module/" + info.driver + "/version")),
                           info.driverVersionHigh, info.driverVersionLow);
    // A total of 0 is ignored here so that the 1 GiB default survives; for the memory below, 0 is
    // the default anyway.
    if (ParseDecimal(FirstLine(ReadSysfsFile(device + "mem_info_vram_total")), value) && value > 0)
        info.videoMemoryBytes = value;
    if (ParseDecimal(FirstLine(ReadSysfsFile(device + "mem_info_gtt_total")), value))
        info.nonLocalMemoryBytes = value;

    char ids[32];
    // Pads each id to four hex digits: 0x12 and 0xab print as "[0012:00ab]", and ids that were not
    // read print as zeros.
    snprintf(ids, sizeof ids, "[%04x:%04x]", info.vendorId, info.deviceId);
    info.description = info.driver.empty() ? std::string(ids) : info.driver + " " + ids;

    // Outputs of this card: "cardN-<connector>", in name order so the current mode is stable.
    std::sort(entries.begin(), entries.end());
    bool haveCurrent = false;
    for (const std::string& name : entries)
    {
        // The '-' belongs to the prefix, so "card1-" does not match the outputs of card10.
        if (name.compare(0, card.size() + 1, card + "-") != 0)
            continue;
        const std::string output = drm + "/" + name + "/";
        if (FirstLine(ReadSysfsFile(output + "status")) != "connected")
            continue;
        std::string text = ReadSysfsFile(output + "modes");
        for (size_t start = 0; start < text.size();)
        {
            // A last line without a newline ends at the text's size; start then moves past the end
            // and the loop stops.
            size_t end = std::min(text.find('\n', start), text.size());
            DisplayMode mode;
            if (ParseMode(FirstLine(text.substr(start, end - start)), mode)) // "1920x1080i" is skipped
            {
                // Has to be taken here, while the file's order still holds; SortModes later loses
                // it. The flag outlives the output loop, so a second monitor cannot replace the
                // first one's mode.
                if (!haveCurrent)
                    info.currentMode = mode; // the preferred mode comes first
                haveCurrent = true;
                info.modes.push_back(mode);
            }
            start = end + 1;
        }
    }
}

// "1.4" becomes 0x104; the limit of 0xFF keeps the minor part within its byte.
bool ParseShaderVersion(const std::string& text, uint16_t& r_version)
{
    uint32_t parts[2];
    if (!ParseProfileVersion(text, parts, 2, 0xFF))
        return false;
    r_version = static_cast<uint16_t>(parts[0] << 8 | parts[1]);
    return true;
}

// All or nothing: one bad item refuses the whole list and leaves r_modes as it was.
bool ParseModes(const std::string& text, std::vector<DisplayMode>& r_modes)
{
    std::vector<DisplayMode> modes;
    // The <= lets the loop see an empty item at the very end, so "640x480," and an empty text are
    // both refused.
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, end - start);
        // For an item of blanks only, find_first_not_of gives npos and this erases everything; the
        // next line then computes npos + 1 = 0, which is still a valid position.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        DisplayMode mode;
        if (!ParseMode(item, mode))
            return false;
        modes.push_back(mode);
        start = end + 1;
    }
    r_modes = modes;
    return true;
}

using R = GfxDeviceInfo;
using V = const std::string&;
// Each row parses one value straight into its field and returns false for a value it refuses.
const ProfileKey<GfxDeviceInfo> kGfxKeys[] = {
    {"gfx.vendor_id", [](R& r, V v) { return ParseProfileNumber(v, r.vendorId, 0xFFFF); }},
    {"gfx.device_id", [](R& r, V v) { return ParseProfileNumber(v, r.deviceId, 0xFFFF); }},
    {"gfx.driver", [](R& r, V v) { r.driver = v; return true; }},
    {"gfx.driver_version", [](R& r, V v) { return ParseDriverVersion(v, r.driverVersionHigh, r.driverVersionLow); }},
    {"gfx.description", [](R& r, V v) { r.description = v; return true; }},
    {"gfx.video_memory_mb", [](R& r, V v) { return ParseProfileMegabytes(v, r.videoMemoryBytes); }},
    {"gfx.nonlocal_memory_mb", [](R& r, V v) { return ParseProfileMegabytes(v, r.nonLocalMemoryBytes); }},
    {"gfx.mode", [](R& r, V v) { return ParseMode(v, r.currentMode); }},
    {"gfx.bytes_per_pixel", [](R& r, V v) {
         uint32_t bytes = 0;
         // The comma expression stores the value only after both range checks, so 1 or 5 leaves
         // the field unchanged.
         return ParseProfileNumber(v, bytes, 4) && bytes >= 2 && (r.bytesPerPixel = bytes, true);
     }},
    {"gfx.modes", [](R& r, V v) { return ParseModes(v, r.modes); }},
    {"gfx.hardware_tnl", [](R& r, V v) { return ParseProfileBool(v, r.caps.hardwareTnL); }},
    {"gfx.projected_textures", [](R& r, V v) { return ParseProfileBool(v, r.caps.projectedTextures); }},
    {"gfx.pixel_shader", [](R& r, V v) { return ParseShaderVersion(v, r.caps.pixelShaderVersion); }},
    {"gfx.vertex_shader", [](R& r, V v) { return ParseShaderVersion(v, r.caps.vertexShaderVersion); }},
    {"gfx.max_anisotropy", [](R& r, V v) { return ParseProfileNumber(v, r.caps.maxAnisotropy, 1024); }},
    {"gfx.multisample_levels", [](R& r, V v) { return ParseProfileNumber(v, r.caps.multisampleLevels, 4); }},
    {"gfx.float_render_targets", [](R& r, V v) { return ParseProfileNumber(v, r.caps.floatRenderTargets, 2); }},
    {"gfx.dxt_formats", [](R& r, V v) { return ParseProfileNumber(v, r.caps.dxtFormats, 5); }},
    {"gfx.depth_texture_d16", [](R& r, V v) { return ParseProfileBool(v, r.caps.depthTextureD16); }},
};

} // namespace

// The list is static, so the returned reference stays valid; callers that want to change it must
// copy it.
const std::vector<DisplayMode>& DefaultDisplayModes()
{
    static const std::vector<DisplayMode> modes = {
        {640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 960},
        {1280, 1024}, {1600, 900},  {1600, 1200}, {1920, 1080}, {2560, 1440},
    };
    return modes;
}

GfxDeviceInfo ProbeGfxDevice(DeviceProfile& profile, const std::string& sysfsRoot)
{
    GfxDeviceInfo info;
    ReadSysfs(sysfsRoot, info);
    // Filled in before the profile is applied, so that "gfx.modes" replaces the usual sizes as
    // well as probed ones.
    if (info.modes.empty())
        info.modes = DefaultDisplayModes();
    ApplyProfile(profile, "gfx.", kGfxKeys, info);
    SortModes(info.modes);
    return info;
}

} // namespace platform
