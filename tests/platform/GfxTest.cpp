/*
 * Checks what ProbeGfxDevice reports for made-up machines, using small sysfs trees written to disk
 * instead of the real one. A test fills a FakeSysfs, hands its root and a DeviceProfile to the
 * probe, and compares the returned GfxDeviceInfo. Together the tests pin an order of precedence: a
 * valid profile value beats a sysfs figure, which beats the built-in default. The tree has to be
 * written before the probe runs, and Problems() is read after it, because the probe's use of the
 * profile decides what is reported.
 */
#include "platform/gfx/Gfx.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using platform::DeviceProfile;
using platform::DisplayMode;
using platform::GfxDeviceInfo;
using platform_test::WriteText;

namespace
{

// A fake sysfs tree: cards under class/drm with their device files, outputs and driver modules.
struct FakeSysfs
{
    // Has no slash at the end; the paths built from it add their own.
    std::string root;

    explicit FakeSysfs(const std::string& name) : root(platform_test::FreshFolder(name)) {}

    std::string Drm() const { return root + "/class/drm/"; }

    // The texts end in a newline, as real sysfs files do, so the probe has to cope with it. A null
    // bootVga or driver leaves that file or link out entirely, which is a different case from an
    // empty file.
    void Card(const std::string& card, const std::string& vendor, const std::string& device,
              const char* bootVga, const char* driver)
    {
        std::string folder = Drm() + card + "/device/";
        WriteText(folder + "vendor", vendor);
        WriteText(folder + "device", device);
        if (bootVga)
            WriteText(folder + "boot_vga", bootVga);
        if (driver)
        {
            // Nothing creates the target, so the link dangles, which symlink() permits. The driver
            // name can therefore come only from the last part of the link's text, not from
            // following it.
            std::string target = std::string("../../../bus/pci/drivers/") + driver;
            // symlink() makes no parent folders, so the files above must be written first. It also
            // fails if the link exists, so a card with a driver can be added once per tree.
            EXPECT_EQ(symlink(target.c_str(), (folder + "driver").c_str()), 0);
        }
    }
    // Outputs lie beside the cards, not inside them, so the name must carry the card as its
    // prefix, as in "card1-DP-2".
    void Output(const std::string& name, const char* status, const std::string& modes)
    {
        WriteText(Drm() + name + "/status", status);
        WriteText(Drm() + name + "/modes", modes);
    }
};

// Gives a braced list a type, which EXPECT_EQ cannot deduce, and the call's parentheses keep its
// commas from splitting the macro's arguments.
std::vector<DisplayMode> Modes(std::initializer_list<DisplayMode> modes) { return modes; }

} // namespace

TEST(Gfx, boot_vga_card_wins_and_only_its_connected_outputs_give_modes)
{
    FakeSysfs sys("gfx_boot_vga");
    // The rival: a lower number and a connected output, but boot_vga is 0. Its 2880x1800 must not
    // appear in the result.
    sys.Card("card0", "0x8086\n", "0x9a49\n", "0\n", "i915");
    sys.Output("card0-eDP-1", "connected\n", "2880x1800\n");
    sys.Card("card1", "0x10de\n", "0x2204\n", "1\n", "nvidia");
    WriteText(sys.Drm() + "card1/device/mem_info_vram_total", "25769803776\n");
    WriteText(sys.Drm() + "card1/device/mem_info_gtt_total", "8589934592\n");
    WriteText(sys.root + "/module/nvidia/version", "535.104.05\n");
    sys.Output("card1-HDMI-A-1", "disconnected\n", "");
    // Repeated lines collapse into one 1920x1080, and the "1920x1080i" line adds no entry of its
    // own.
    sys.Output("card1-DP-2", "connected\n", "2560x1440\n1920x1080\n1920x1080\n1920x1080i\n800x600\n");
    // The blank line must be skipped without ending the list, and 1920x1080 is also a duplicate
    // across outputs.
    sys.Output("card1-DP-3", "connected\n", "1280x1024\n\n1920x1080\n");
    // This entry and the next sit in the same folder as the cards but are not cards, so the scan
    // must pass over them.
    WriteText(sys.Drm() + "renderD128/dev", "226:128\n");
    WriteText(sys.Drm() + "version", "drm 1.1.0 20060810\n");

    DeviceProfile none;
    GfxDeviceInfo info = platform::ProbeGfxDevice(none, sys.root);
    EXPECT_TRUE(info.adapterFound);
    EXPECT_EQ(info.vendorId, 0x10deu);
    EXPECT_EQ(info.deviceId, 0x2204u);
    EXPECT_EQ(info.driver, "nvidia");
    // Versions pack two 16-bit parts per word: 535.104.05 gives 535 and 104 in the high word, then
    // 5 and a missing fourth part, taken as 0, in the low word.
    EXPECT_EQ(info.driverVersionHigh, 535u << 16 | 104u);
    EXPECT_EQ(info.driverVersionLow, 5u << 16);
    EXPECT_EQ(info.description, "nvidia [10de:2204]");
    // 25769803776 is 24 * 2^30, so the sysfs figure is taken as plain bytes.
    EXPECT_EQ(info.videoMemoryBytes, 24ull << 30);
    EXPECT_EQ(info.nonLocalMemoryBytes, 8ull << 30);
    EXPECT_EQ(info.currentMode, (DisplayMode{2560, 1440})); // DP-2 sorts first, its first mode
    // The modes of both connected outputs are merged and sorted upwards, whatever order the files
    // list them in.
    EXPECT_EQ(info.modes, Modes({{800, 600}, {1280, 1024}, {1920, 1080}, {2560, 1440}}));
    EXPECT_TRUE(none.Problems().empty());
}

TEST(Gfx, without_boot_vga_the_lowest_card_is_taken_and_missing_files_keep_defaults)
{
    FakeSysfs sys("gfx_lowest");
    // Card numbers must be compared as numbers: as text, "card10" would sort before "card2" and
    // the wrong card would win.
    sys.Card("card10", "0x1002\n", "0x73bf\n", nullptr, "amdgpu");
    sys.Output("card10-DP-1", "connected\n", "3840x2160\n");
    WriteText(sys.Drm() + "card2/device/uevent", "DRIVER=simple\n"); // no ids, no driver link
    // An empty modes file here and a missing one below must both count as no modes, which leads to
    // the default list.
    sys.Output("card2-Virtual-1", "connected\n", "");
    WriteText(sys.Drm() + "card2-Virtual-2/status", "connected\n"); // no modes file

    DeviceProfile none;
    GfxDeviceInfo info = platform::ProbeGfxDevice(none, sys.root);
    GfxDeviceInfo defaults;
    EXPECT_TRUE(info.adapterFound);
    EXPECT_EQ(info.vendorId, 0u);
    EXPECT_EQ(info.deviceId, 0u);
    // The uevent file does name a driver, yet the result stays empty: the name is expected from
    // the link alone.
    EXPECT_EQ(info.driver, "");
    // The ids are padded to four hex digits, and without a driver there is no leading space.
    EXPECT_EQ(info.description, "[0000:0000]");
    EXPECT_EQ(info.driverVersionHigh, 0u);
    EXPECT_EQ(info.videoMemoryBytes, defaults.videoMemoryBytes);
    EXPECT_EQ(info.currentMode, defaults.currentMode);
    EXPECT_EQ(info.modes, platform::DefaultDisplayModes()); // card10's output is not card2's
}

TEST(Gfx, machine_without_drm_keeps_the_profile_defaults_without_a_problem)
{
    // No card is added, so class/drm does not exist under the root. The probe must treat that as a
    // normal machine, not as an error.
    FakeSysfs sys("gfx_none");
    DeviceProfile none;
    GfxDeviceInfo info = platform::ProbeGfxDevice(none, sys.root);
    GfxDeviceInfo defaults;
    EXPECT_FALSE(info.adapterFound);
    EXPECT_EQ(info.vendorId, 0u);
    EXPECT_EQ(info.description, defaults.description);
    // Written as numbers rather than compared with the defaults object, so a changed default fails
    // here.
    EXPECT_EQ(info.videoMemoryBytes, 1ull << 30);
    EXPECT_EQ(info.currentMode, (DisplayMode{1920, 1080}));
    EXPECT_EQ(info.bytesPerPixel, 4u);
    EXPECT_EQ(info.modes, platform::DefaultDisplayModes());
    EXPECT_EQ(info.caps.pixelShaderVersion, 0x300);
    EXPECT_EQ(info.caps.dxtFormats, 5u);
    EXPECT_TRUE(none.Problems().empty());
}

TEST(Gfx, profile_replaces_sysfs_figures_and_bad_values_leave_them)
{
    FakeSysfs sys("gfx_profile");
    sys.Card("card0", "0x1002\n", "0x73bf\n", "1\n", "amdgpu");
    sys.Output("card0-DP-1", "connected\n", "2560x1440\n1920x1080\n");
    // Each key is valid and differs from what the tree or the defaults would give. The mode list
    // mixes spacing and order, and the switches spell false as "no", "0" and "false".
    DeviceProfile profile = DeviceProfile::FromText("gfx.vendor_id = 0x10DE\n"
                                                    "gfx.device_id = 0x0322\n"
                                                    "gfx.driver = test\n"
                                                    "gfx.driver_version = 6.14.10.6693\n"
                                                    "gfx.description = Test Card 5200\n"
                                                    "gfx.video_memory_mb = 128\n"
                                                    "gfx.nonlocal_memory_mb = 64\n"
                                                    "gfx.mode = 1024x768\n"
                                                    "gfx.bytes_per_pixel = 2\n"
                                                    "gfx.modes = 800x600, 640x480,1024x768\n"
                                                    "gfx.hardware_tnl = no\n"
                                                    "gfx.projected_textures = 0\n"
                                                    "gfx.pixel_shader = 2.0\n"
                                                    "gfx.vertex_shader = 1.1\n"
                                                    "gfx.max_anisotropy = 8\n"
                                                    "gfx.multisample_levels = 2\n"
                                                    "gfx.float_render_targets = 1\n"
                                                    "gfx.dxt_formats = 4\n"
                                                    "gfx.depth_texture_d16 = false\n",
                                                    "gfx.profile");
    GfxDeviceInfo info = platform::ProbeGfxDevice(profile, sys.root);
    EXPECT_TRUE(profile.Problems().empty());
    EXPECT_EQ(info.vendorId, 0x10deu);
    EXPECT_EQ(info.deviceId, 0x0322u);
    EXPECT_EQ(info.driver, "test");
    EXPECT_EQ(info.driverVersionHigh, 6u << 16 | 14u);
    // From 6.14.10.6693 the last two parts land here: 10 << 16 | 6693 is 662053.
    EXPECT_EQ(info.driverVersionLow, 10u << 16 | 6693u);
    EXPECT_EQ(info.description, "Test Card 5200");
    // Profile sizes are in units of 2^20 bytes, so 128 becomes 134217728.
    EXPECT_EQ(info.videoMemoryBytes, 128ull << 20);
    EXPECT_EQ(info.nonLocalMemoryBytes, 64ull << 20);
    EXPECT_EQ(info.currentMode, (DisplayMode{1024, 768}));
    EXPECT_EQ(info.bytesPerPixel, 2u);
    EXPECT_EQ(info.modes, Modes({{640, 480}, {800, 600}, {1024, 768}}));
    EXPECT_FALSE(info.caps.hardwareTnL);
    EXPECT_FALSE(info.caps.projectedTextures);
    // Shader versions hold the major number in the high byte and the minor in the low one: "2.0"
    // is 0x200, "1.1" is 0x101.
    EXPECT_EQ(info.caps.pixelShaderVersion, 0x200);
    EXPECT_EQ(info.caps.vertexShaderVersion, 0x101);
    EXPECT_EQ(info.caps.maxAnisotropy, 8u);
    EXPECT_EQ(info.caps.multisampleLevels, 2u);
    EXPECT_EQ(info.caps.floatRenderTargets, 1u);
    EXPECT_EQ(info.caps.dxtFormats, 4u);
    EXPECT_FALSE(info.caps.depthTextureD16);

    // 0x10000 is one more than 16 bits can hold. The empty item in gfx.modes rejects the whole
    // list, so 800x600 is not kept either.
    DeviceProfile bad = DeviceProfile::FromText("gfx.vendor_id = 0x10000\n"
                                                "gfx.mode = 1024 by 768\n"
                                                "gfx.bytes_per_pixel = 1\n"
                                                "gfx.modes = 800x600,,640x480\n"
                                                "gfx.pixel_shader = 3\n"
                                                "gfx.dxt_formats = 6\n"
                                                "gfx.refresh = 60\n",
                                                "bad.profile");
    // Same tree, so a rejected value falls back to sysfs where it has a figure (vendor, modes) and
    // otherwise to the default (4 bytes per pixel).
    GfxDeviceInfo kept = platform::ProbeGfxDevice(bad, sys.root);
    EXPECT_EQ(kept.vendorId, 0x1002u);
    EXPECT_EQ(kept.currentMode, (DisplayMode{2560, 1440}));
    EXPECT_EQ(kept.bytesPerPixel, 4u);
    EXPECT_EQ(kept.modes, Modes({{1920, 1080}, {2560, 1440}}));
    EXPECT_EQ(kept.caps.pixelShaderVersion, 0x300); // "3" is 3.0: accepted
    EXPECT_EQ(kept.caps.dxtFormats, 5u);
    std::vector<std::string> expected = {
        "bad.profile:3: bad value \"1\" for \"gfx.bytes_per_pixel\"",
        "bad.profile:6: bad value \"6\" for \"gfx.dxt_formats\"",
        "bad.profile:2: bad value \"1024 by 768\" for \"gfx.mode\"",
        "bad.profile:4: bad value \"800x600,,640x480\" for \"gfx.modes\"",
        "bad.profile:7: unknown key \"gfx.refresh\"",
        "bad.profile:1: bad value \"0x10000\" for \"gfx.vendor_id\"",
    };
    EXPECT_EQ(bad.Problems(), expected);
}
