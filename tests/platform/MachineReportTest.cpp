// The figures that host detection and the graphics probe find on the machine that runs the tests,
// printed for the log, and the device profile of the environment replacing them.
#include "platform/gfx/Gfx.h"
#include "platform/host/Host.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{

// Shifting a byte count right by 20 gives whole MiB and drops the remainder. Each driver version
// word holds two 16-bit numbers, so a high word of 0x00060001 prints as "6.1". std::hex stays set
// on the stream until std::dec undoes it, and without that the sizes and later reports would print
// in hex.
void Print(const platform::HostInfo& host, const platform::GfxDeviceInfo& gfx)
{
    std::cout << "os:        " << host.osName << "\n"
              << "memory:    " << (host.physicalMemoryBytes >> 20) << " MiB\n"
              << "cpu:       " << host.cpuVendor << " / " << host.cpuBrand << " / brand index "
              << host.cpuBrandIndex << " / " << host.cpuMhz << " MHz\n"
              << "adapter:   " << (gfx.adapterFound ? "found" : "none (profile defaults)") << ", "
              << std::hex << gfx.vendorId << ":" << gfx.deviceId << std::dec << ", " << gfx.description
              << ", driver '" << gfx.driver << "' " << (gfx.driverVersionHigh >> 16) << "."
              << (gfx.driverVersionHigh & 0xFFFF) << "." << (gfx.driverVersionLow >> 16) << "."
              << (gfx.driverVersionLow & 0xFFFF) << "\n"
              << "memory:    " << (gfx.videoMemoryBytes >> 20) << " MiB local, "
              << (gfx.nonLocalMemoryBytes >> 20) << " MiB non-local\n"
              << "mode:      " << gfx.currentMode.width << "x" << gfx.currentMode.height << " x "
              << gfx.bytesPerPixel << " bytes, " << gfx.modes.size() << " modes\n"
              << "shaders:   ps " << std::hex << gfx.caps.pixelShaderVersion << " vs "
              << gfx.caps.vertexShaderVersion << std::dec << "\n";
}

} // namespace

// Runs detection twice, first with no profile and then with one. The machine's own figures vary,
// so the first pass checks only their form and that they are not zero, while the second can
// compare exact values.
TEST(MachineReport, this_machine_gives_real_figures_and_the_profile_replaces_them)
{
    {
        // Unsetting the variable keeps a profile from the caller's shell out of the first pass.
        // The block ends this override before the second one begins.
        platform_test::ScopedEnv noProfile(platform::DeviceProfile::kEnvironmentVariable, nullptr);
        platform::DeviceProfile profile = platform::DeviceProfile::FromEnvironment();
        platform::HostInfo host = platform::DetectHost(profile); // measures for 50 ms
        platform::GfxDeviceInfo gfx = platform::ProbeGfxDevice(profile);
        Print(host, gfx);
        // A search from the end that starts at position 0 can match only there, so this is a
        // prefix test. The size check then asks for text after the six characters of "Linux ".
        EXPECT_EQ(host.osName.rfind("Linux ", 0), 0u);
        EXPECT_GT(host.osName.size(), 6u);
        EXPECT_GT(host.physicalMemoryBytes, 0u);
        // CPUID gives the x86 vendor name as twelve characters, such as "GenuineIntel"; on other
        // processors the field is expected to be empty.
        EXPECT_EQ(host.cpuVendor.size(), host.cpuIsX86 ? 12u : 0u);
        EXPECT_GT(host.cpuMhz, 0u);
        EXPECT_FALSE(gfx.modes.empty());
        EXPECT_TRUE(profile.Problems().empty());
    }

    std::string path = platform_test::FreshFolder("machine_report") + "/device.profile";
    platform_test::WriteText(path, "host.os_name = Linux 0.0-profile\n"
                                   "host.memory_mb = 768\n"
                                   "host.cpu_mhz = 1234\n"
                                   "gfx.vendor_id = 0x10de\n"
                                   "gfx.device_id = 0x0322\n"
                                   "gfx.mode = 800x600\n");
    platform_test::ScopedEnv profileEnv(platform::DeviceProfile::kEnvironmentVariable, path);
    platform::DeviceProfile profile = platform::DeviceProfile::FromEnvironment();
    platform::HostInfo host = platform::DetectHost(profile);
    platform::GfxDeviceInfo gfx = platform::ProbeGfxDevice(profile);
    Print(host, gfx);
    EXPECT_EQ(host.osName, "Linux 0.0-profile");
    // The profile counts in MiB and the result in bytes: 768 << 20 is 805306368.
    EXPECT_EQ(host.physicalMemoryBytes, 768ull << 20);
    EXPECT_EQ(host.cpuMhz, 1234u);
    EXPECT_EQ(gfx.vendorId, 0x10deu);
    EXPECT_EQ(gfx.deviceId, 0x0322u);
    EXPECT_EQ(gfx.currentMode.width, 800u);
    // Checked after both consumers have used the profile, so a complaint from either of them would
    // show too.
    EXPECT_TRUE(profile.Problems().empty());
}
