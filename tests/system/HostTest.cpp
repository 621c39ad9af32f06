/*
 * Checks how raw answers about a machine become two records, one for the host and one for the
 * graphics device. The plain tests hand-build platform structures, pass them straight to
 * FillHostInfo or FillGfxDeviceInfo and compare local results row by row. The fixture tests mostly
 * take the longer path: a profile, a clock and a device folder are installed or found through the
 * environment, DetectHost and ProbeGfxDevice fill shared records from them, and LogHostDescription
 * writes those out. Sources must therefore be in place before detection, and detection must come
 * before logging. Sources, records and log are shared across tests, so the fixture clears the log
 * text first and resets the sources afterwards.
 */
#include "system/SystemHost.h"

#include "tests/platform/PlatformTestSupport.h"
#include "utilities/ClassicLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using platform_test::WriteText;

namespace
{

// Captures what the log's two flushes write, and puts the host sources back after each test.
class SystemHostSources : public testing::Test
{
protected:
    // Receives the descriptive lines; the log keeps a plain pointer to it between SetUp and
    // TearDown.
    std::ostringstream m_Secondary;

    void SetUp() override
    {
        // The primary text belongs to the shared log, so without this a test comparing it whole
        // would also see lines from tests that ran before.
        CClassicLog::ClearPrimaryText();
        CClassicLog::Get().m_Fourth = &m_Secondary; // enabled for the main flush it is not
    }
    void TearDown() override
    {
        // The stream is a member of the fixture and dies with it, while the log object lives on,
        // so the pointer has to be taken back first.
        CClassicLog::Get().m_Fourth = nullptr;
        ResetHostSources();
    }
    // Copies by pointer and length, so the comparison covers the exact text, including the
    // carriage returns that end the log's lines.
    static std::string Primary()
    {
        const CClassicString& text = CClassicLog::GetPrimaryText();
        return std::string(text.Text(), text.Length());
    }
};

// Counters for exactly 2000 MHz, read in turn, and a sleep that only notes its length.
platform::CpuClock FixedClock(std::vector<uint32_t>* sleeps)
{
    // Matching stamps lie 100 000 000 apart (100001000 - 1000, and likewise 100001010 - 1010). The
    // counter advances 50 000 000 at 1 000 000 000 per second, which is 0.05 s. 100 000 000 cycles
    // in 0.05 s make 2 000 000 000 Hz, or 2000 MHz.
    struct Readings
    {
        uint64_t stamps[4] = {1000, 1010, 100001000, 100001010};
        uint64_t counters[2] = {0, 50000000};
        size_t nextStamp = 0, nextCounter = 0;
    };
    // Held by shared pointer because the lambdas outlive this function: both capture the same
    // object, so copies of the clock keep advancing one common pair of indexes.
    auto readings = std::make_shared<Readings>();
    platform::CpuClock clock;
    // The remainder wraps the index, so a fifth reading starts the sequence again and cannot run
    // off the array.
    clock.readTimeStamp = [readings] { return readings->stamps[readings->nextStamp++ % 4]; };
    clock.readCounter = [readings] { return readings->counters[readings->nextCounter++ % 2]; };
    clock.counterFrequency = 1000000000u;
    // The vector is borrowed, not owned; it has to live for as long as the clock may be asked to
    // sleep.
    clock.sleep = [sleeps](uint32_t ms) { sleeps->push_back(ms); };
    return clock;
}

std::string Text(const CClassicString& s) { return std::string(s.Text(), s.Length()); }

// Sets just the processor fields; everything else in the record keeps its default, so a row in the
// table below differs from another by these four values alone.
platform::HostInfo X86(const char* vendor, uint32_t brandIndex, const char* brand, uint32_t mhz)
{
    platform::HostInfo info;
    info.cpuIsX86 = true;
    info.cpuVendor = vendor;
    info.cpuBrandIndex = brandIndex;
    info.cpuBrand = brand;
    info.cpuMhz = mhz;
    return info;
}

} // namespace

// The result is in megabytes, rounded up to a multiple of 16: 1000 / 16 is 62.5, which becomes 63
// * 16 = 1008. One byte over 1024 MB is enough to reach the next step, 1040. The cap 0x7FFFFFF0 is
// the last multiple of 16 below 2^31.
TEST(SystemHost, memory_is_rounded_up_to_16_mb_in_64_bits_and_capped)
{
    const uint64_t mb = 1ull << 20;
    struct Case
    {
        uint64_t bytes;
        u32 reported;
    } cases[] = {
        {767 * mb, 768},
        {1000 * mb, 1008},
        {1024 * mb, 1024},
        {1024 * mb + 1, 1040},
        {4096 * mb, 4096},                      // 0 in 32-bit arithmetic
        {16384 * mb, 16384},
        {24102 * mb, 24112},
        {0, 0},
        {~0ull, 0x7FFFFFF0},                    // far past what a u32 of MB holds
    };
    for (const Case& c : cases)
    {
        // Both structures are new for each row, so nothing from the row before can make a result
        // look right.
        platform::HostInfo info;
        info.physicalMemoryBytes = c.bytes;
        CSystemHostInfo host;
        FillHostInfo(info, host);
        EXPECT_EQ(host.m_PhysicalMemory, c.reported) << c.bytes;
    }
}

// For Intel the brand index selects the name and the brand text is not used: the i7 row has index
// 0 and still yields "?". For AMD the brand text is the name, with "?" when it is empty. Other x86
// vendors share one fixed name. The clock is appended with a space between thousands, as in "3
// 400".
TEST(SystemHost, processor_kind_and_name_follow_the_vendor_and_brand)
{
    // cpuIsX86 is left at its default here, and the expected kind shows that this means not x86.
    platform::HostInfo notX86;
    notX86.cpuMhz = 1800;
    struct Case
    {
        platform::HostInfo info;
        u32 kind;
        const char* name;
    } cases[] = {
        {X86("GenuineIntel", 0, "Intel(R) Core(TM) i7", 3400), kSystemCpuIntel, "Intel ? at ~ 3 400 MHz"},
        {X86("GenuineIntel", 1, "", 566), kSystemCpuIntel, "Intel Celeron at ~ 566 MHz"},
        {X86("GenuineIntel", 3, "", 700), kSystemCpuIntel, "Intel Pentium 3 Xeon or Intel Celeron at ~ 700 MHz"},
        {X86("GenuineIntel", 5, "", 1000), kSystemCpuIntel, "Intel Future at ~ 1 000 MHz"},
        {X86("GenuineIntel", 9, "", 2400), kSystemCpuIntel, "Intel Pentium 4 at ~ 2 400 MHz"},
        {X86("GenuineIntel", 19, "", 1200), kSystemCpuIntel, "Mobile Intel Celeron at ~ 1 200 MHz"},
        {X86("GenuineIntel", 22, "", 1600), kSystemCpuIntel, "Intel Pentium M at ~ 1 600 MHz"},
        {X86("GenuineIntel", 23, "", 1600), kSystemCpuIntel, "Intel Future at ~ 1 600 MHz"},
        {X86("AuthenticAMD", 0, "AMD Athlon(tm) 64 Processor 3200+", 2000), kSystemCpuAmd,
         "AMD Athlon(tm) 64 Processor 3200+ at ~ 2 000 MHz"},
        {X86("AuthenticAMD", 0, "", 500), kSystemCpuAmd, "AMD ? at ~ 500 MHz"},
        {X86("CyrixInstead", 0, "Cyrix 6x86", 166), kSystemCpuX86, "Unknown 80x86 at ~ 166 MHz"},
        {X86("genuineintel", 0, "", 0), kSystemCpuX86, "Unknown 80x86 at ~ 0 MHz"}, // vendor is exact
        {notX86, kSystemCpuUnknown, "Unknown at ~ 1 800 MHz"},
    };
    for (const Case& c : cases)
    {
        CSystemHostInfo host;
        FillHostInfo(c.info, host);
        EXPECT_EQ(host.m_CpuKind, c.kind) << c.name;
        EXPECT_EQ(Text(host.m_CpuName), c.name);
        // The speed is also stored as a bare number, apart from the text in the name.
        EXPECT_EQ(host.m_CpuMhz, c.info.cpuMhz);
        EXPECT_EQ(host.m_OsId, 0u);
    }
}

// The level is the highest one whose conditions all hold. Level 3 wants pixel and vertex shaders
// from 2.0 on and at least two float render targets; level 2 wants pixel shader 1.1. A version is
// major times 0x100 plus minor, so 0x104 at level 2 leaves a minor of 4.
TEST(SystemHost, shader_level_and_capability_flags_come_from_the_device_answers)
{
    // The capabilities not passed in keep their defaults, which are good enough for level 3, so
    // the three arguments alone decide these rows.
    auto caps = [](uint16_t ps, uint16_t vs, uint32_t floatTargets) {
        platform::GfxCaps c;
        c.pixelShaderVersion = ps;
        c.vertexShaderVersion = vs;
        c.floatRenderTargets = floatTargets;
        return c;
    };
    // These two differ from the default by one answer each. The default reaches level 3, so the
    // drop to 0 shows that either missing feature outweighs the shader versions.
    platform::GfxCaps noTnL, noProjected;
    noTnL.hardwareTnL = false;
    noProjected.projectedTextures = false;
    struct Case
    {
        platform::GfxCaps caps;
        // The minor is wider than a byte: the default row expects 0x100.
        u16 level, minor;
    } levels[] = {
        {platform::GfxCaps(), 3, 0x100},        // the modern default: shader model 3
        {caps(0x200, 0x200, 2), 3, 0},
        {caps(0x200, 0x101, 2), 2, 0},          // vertex shader 1.1 keeps it at 2
        {caps(0x200, 0x200, 1), 2, 0},          // one float render target is not enough
        {caps(0x104, 0x300, 2), 2, 4},
        {caps(0x101, 0x101, 0), 2, 1},          // 1.1 is the first version of level 2
        {caps(0x100, 0x101, 0), 1, 0},
        {caps(0x000, 0x000, 0), 1, 0},          // no pixel shader at all
        {noTnL, 0, 0},
        {noProjected, 0, 0},
    };
    for (const Case& c : levels)
    {
        platform::GfxDeviceInfo info;
        info.caps = c.caps;
        CSystemGfxDeviceInfo device;
        FillGfxDeviceInfo(info, device);
        EXPECT_EQ(device.m_ShaderLevel, c.level) << std::hex << c.caps.pixelShaderVersion << " " << c.caps.vertexShaderVersion;
        EXPECT_EQ(device.m_PixelShaderMinor, c.minor) << std::hex << c.caps.pixelShaderVersion;
    }

    // One byte packs four answers: bit 0 for the full set of five DXT formats, bit 1 for depth
    // textures, bits 2 to 4 for the base-2 logarithm of the anisotropy and bits 5 to 7 for the
    // multisample levels. An anisotropy of 12 rounds down to 8, so 3 is stored; 1024 would give 10
    // and is cut to 7. The first row is 1 + 2 + 16 + 128 = 0x93.
    struct Flags
    {
        uint32_t vendor;
        uint16_t ps;
        uint32_t dxt, aniso, multisample;
        bool d16;
        u8 flags;
    } flags[] = {
        {0x10DE, 0x300, 5, 16, 4, true, 0x01 | 0x02 | 4 << 2 | 4 << 5},
        {0x10DE, 0x200, 4, 16, 4, true, 0x02 | 4 << 2 | 4 << 5},  // DXT1-4 only: bit 0 clear
        {0x10DE, 0x100, 5, 8, 2, true, 0x01 | 3 << 2 | 2 << 5},    // level 1: no depth textures
        {0x10DE, 0x300, 5, 2, 0, false, 0x01 | 1 << 2},            // D16 refused
        {0x1002, 0x300, 5, 1, 1, true, 0x01 | 1 << 5},             // only 0x10DE gets depth textures
        {0x1002, 0x300, 0, 0, 0, true, 0},
        {0x1002, 0x300, 5, 12, 3, true, 0x01 | 3 << 2 | 3 << 5},   // highest bit of 12
        {0x1002, 0x300, 5, 1024, 9, true, 0x01 | 7 << 2 | 4 << 5}, // both fields at their caps
    };
    for (const Flags& c : flags)
    {
        // Vertex shader version and float targets stay at their defaults, so the level follows the
        // pixel shader: 0x100 lands on level 1 and loses its depth textures in spite of the vendor
        // and D16.
        platform::GfxDeviceInfo info;
        info.vendorId = c.vendor;
        info.caps.pixelShaderVersion = c.ps;
        info.caps.dxtFormats = c.dxt;
        info.caps.maxAnisotropy = c.aniso;
        info.caps.multisampleLevels = c.multisample;
        info.caps.depthTextureD16 = c.d16;
        CSystemGfxDeviceInfo device;
        FillGfxDeviceInfo(info, device);
        EXPECT_EQ(device.m_Flags, c.flags) << std::hex << c.vendor << " ps " << c.ps << " aniso " << std::dec << c.aniso;
        // The accessors must agree with the packed byte. The middle field needs the mask because
        // the multisample bits lie above it; the top field needs none after the shift.
        EXPECT_EQ(device.GetAnisoLog2(), u32(c.flags >> 2 & 7));
        EXPECT_EQ(device.GetMultisampleLevels(), u32(c.flags >> 5));
    }
}

// Video memory is the local memory plus one frame, rounded up to whole megabytes. 1024 * 768 * 4
// is exactly 3 MB, giving 128 + 3 = 131; 800 * 600 * 3 is 1 440 000 bytes, giving 2. Zero bytes
// per pixel is taken as 4, both in the record and in the frame size. AGP memory is rounded up
// alone, so a single byte counts as 1 MB.
TEST(SystemHost, video_memory_adds_the_frame_and_rounds_up_in_64_bits)
{
    const uint64_t mb = 1ull << 20;
    struct Case
    {
        uint32_t width, height, bytesPerPixel;
        uint64_t local, nonLocal;
        u8 bytes;
        u16 video, agp;
    } cases[] = {
        {1024, 768, 4, 128 * mb, 64 * mb, 4, 131, 64},
        {800, 600, 2, 64 * mb, 1, 2, 65, 1},    // a 16-bit frame of 960 000 bytes
        {800, 600, 3, 0, 0, 3, 2, 0},
        {1920, 1080, 0, 24576 * mb, 8192 * mb, 4, 24584, 8192},
        {2560, 1440, 4, 100ull << 30, 200ull << 30, 4, 0xFFFF, 0xFFFF}, // past a u16 of MB
        {640, 480, 4, ~0ull - 100, 0, 4, 0xFFFF, 0}, // the sum would wrap 64 bits
    };
    for (const Case& c : cases)
    {
        platform::GfxDeviceInfo info;
        info.currentMode = platform::DisplayMode{c.width, c.height};
        info.bytesPerPixel = c.bytesPerPixel;
        info.videoMemoryBytes = c.local;
        info.nonLocalMemoryBytes = c.nonLocal;
        CSystemGfxDeviceInfo device;
        FillGfxDeviceInfo(info, device);
        EXPECT_EQ(device.m_BytesPerPixel, c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(device.m_VideoMemory, c.video) << c.width << "x" << c.height;
        EXPECT_EQ(device.m_AgpMemory, c.agp) << c.width << "x" << c.height;
    }
}

// A version has four 16-bit parts, two packed into each word with the more significant one on top.
// The high word decides unless it is equal, and then the low word does.
TEST_F(SystemHostSources, driver_version_is_compared_high_pair_first_and_unsigned)
{
    // A reference to the shared record that DriverVersionAtLeast reads, so writing here is what
    // sets up the comparisons.
    CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    device.m_DriverVersionHigh = 6u << 16 | 14u;
    device.m_DriverVersionLow = 10u << 16 | 6693u;
    EXPECT_TRUE(DriverVersionAtLeast(6, 14, 10, 6693));
    EXPECT_TRUE(DriverVersionAtLeast(6, 14, 10, 6692));
    EXPECT_FALSE(DriverVersionAtLeast(6, 14, 10, 6694));
    // 11 against 10 in the third part settles it; the 0 in the fourth part cannot make up for
    // that.
    EXPECT_FALSE(DriverVersionAtLeast(6, 14, 11, 0));
    EXPECT_TRUE(DriverVersionAtLeast(6, 13, 99, 9999)); // a lower high pair wins whatever the low one
    EXPECT_FALSE(DriverVersionAtLeast(6, 15, 0, 0));
    // The literal has to be unsigned, since 0x8000 << 16 does not fit a signed 32-bit int.
    device.m_DriverVersionHigh = 0x8000u << 16;
    device.m_DriverVersionLow = 0;
    EXPECT_TRUE(DriverVersionAtLeast(1, 0, 0xFFFF, 0xFFFF)); // signed words would rank 0x8000 lowest
    device.m_DriverVersionHigh = 6u << 16 | 14u;
    // The same sign-bit check for the low word, reached because the high words are equal.
    device.m_DriverVersionLow = 0x8000u << 16;
    EXPECT_TRUE(DriverVersionAtLeast(6, 14, 1, 0));
    // The record is shared and outlives this test, so the made-up version is taken out again.
    device.m_DriverVersionHigh = device.m_DriverVersionLow = 0;
}

// Runs the whole path on a made-up device folder and profile. Identity, driver and display modes
// come from the folder, memory sizes and shader versions from the profile, and the processor speed
// from the fixed clock, because the profile has no host.cpu_mhz.
TEST_F(SystemHostSources, start_up_fills_both_records_from_the_sources_and_logs_the_four_lines)
{
    const std::string root = platform_test::FreshFolder("host_start_up");
    const std::string device = root + "/class/drm/card0/device/";
    WriteText(device + "vendor", "0x10de\n");
    WriteText(device + "device", "0x0322\n");
    WriteText(device + "boot_vga", "1\n");
    // The last part of the link names the driver, which leads to module/nouveau/version below and
    // to the description. Nothing exists at the link's target, and symlink does not require it.
    ASSERT_EQ(symlink("../../../bus/pci/drivers/nouveau", (device + "driver").c_str()), 0);
    WriteText(root + "/module/nouveau/version", "6.14.10.6693\n");
    WriteText(root + "/class/drm/card0-VGA-1/status", "connected\n");
    // Out of order and with 1024x768 twice, so that the sorting and the removal of duplicates both
    // show in the mode list.
    WriteText(root + "/class/drm/card0-VGA-1/modes", "1280x1024\n1024x768\n800x600\n1024x768\n");
    const platform::DeviceProfile profile = platform::DeviceProfile::FromText(
        "host.os_name = Linux 6.1.0-test\n"
        "host.memory_mb = 1024\n"
        "host.cpu_vendor = GenuineIntel\n"
        "host.cpu_brand_index = 8\n"
        "not a setting\n"
        "gfx.pixel_shader = 2.0\n"
        "gfx.vertex_shader = 2.0\n"
        "gfx.video_memory_mb = 128\n"
        "gfx.colour = 1\n"
        "gfx.max_anisotropy = 5000\n",
        "test.profile");
    std::vector<uint32_t> sleeps;
    SetHostSources(profile, FixedClock(&sleeps), root);

    // The first two calls fill the records that the third one prints, so the log has to come last.
    DetectHost();
    ProbeGfxDevice(0);
    LogHostDescription();

    const CSystemHostInfo& host = GetHostInfo();
    EXPECT_EQ(host.m_OsId, 0u);
    EXPECT_EQ(Text(host.m_OsName), "Linux 6.1.0-test");
    EXPECT_EQ(host.m_PhysicalMemory, 1024u);
    EXPECT_EQ(host.m_CpuKind, kSystemCpuIntel);
    EXPECT_EQ(host.m_CpuMhz, 2000u);
    // One sleep of 50 ms, matching the 50 000 000 counter steps of the fixed clock. More entries
    // would mean the speed was measured more than once.
    EXPECT_EQ(sleeps, std::vector<uint32_t>{50});

    const CSystemGfxDeviceInfo& gfx = GetGfxDeviceInfo();
    EXPECT_EQ(gfx.m_VendorId, 0x10DEu);
    EXPECT_EQ(gfx.m_DeviceId, 0x0322u);
    // "6.14.10.6693" is split into pairs: 6 and 14 go into the high word, 10 and 6693 into the low
    // one.
    EXPECT_EQ(gfx.m_DriverVersionHigh, 6u << 16 | 14u);
    EXPECT_EQ(gfx.m_DriverVersionLow, 10u << 16 | 6693u);
    EXPECT_TRUE(DriverVersionAtLeast(6, 14, 10, 6693));
    EXPECT_EQ(Text(gfx.m_Description), "nouveau [10de:0322]");
    EXPECT_EQ(gfx.m_ShaderLevel, 3u);
    EXPECT_EQ(gfx.m_PixelShaderMinor, 0u);
    // 1280 * 1024 * 4 bytes is exactly 5 MB, so no rounding is involved.
    EXPECT_EQ(gfx.m_VideoMemory, 133u);         // 5 MB of frame on 128 MB
    EXPECT_EQ(gfx.m_AgpMemory, 0u);
    EXPECT_EQ(gfx.m_Flags, 0x01 | 0x02 | 4 << 2 | 4 << 5);
    // Four lines with one repeated leave three modes. This has to be an ASSERT, because the lines
    // below index the array.
    ASSERT_EQ(gfx.m_Modes.GetCount(), 3u);
    // The modes are sorted upwards: the smallest comes first although the file names the largest
    // first.
    EXPECT_EQ(gfx.m_Modes[0].m_Width, 800u);
    EXPECT_EQ(gfx.m_Modes[2].m_Height, 1024u);

    // Both outputs are compared whole, so a warning among the descriptions, or a description among
    // the warnings, would fail as well.
    EXPECT_EQ(m_Secondary.str(), "[Sys] Os = Linux 6.1.0-test\r\n"
                                 "[Sys] Cpu = Intel Pentium 4 at ~ 2 000 MHz\r\n"
                                 "[Sys] Physical memory = 1 024 Mb\r\n"
                                 "[Sys] Windows GDI resolution = 1 280x1 024x32b\r\n");
    // Each problem once, with its line; a value that does not parse leaves the default (16x).
    EXPECT_EQ(Primary(), "[Sys] WARNING : test.profile:5: expected \"key = value\"\r\n"
                         "[Sys] WARNING : test.profile:9: unknown key \"gfx.colour\"\r\n"
                         "[Sys] WARNING : test.profile:10: bad value \"5000\" for \"gfx.max_anisotropy\"\r\n");
}

// Adapter 0 is filled from the profile alone, as the folder is empty. Adapter 1 must then leave
// that record untouched.
TEST_F(SystemHostSources, another_adapter_leaves_the_device_record_as_it_was)
{
    const std::string root = platform_test::FreshFolder("host_no_drm");
    SetHostSources(platform::DeviceProfile::FromText("gfx.vendor_id = 0x1002\ngfx.mode = 1024x768\n", "p"),
                   platform::CpuClock::System(), root);
    ProbeGfxDevice(0);
    EXPECT_EQ(GetGfxDeviceInfo().m_VendorId, 0x1002u);
    EXPECT_EQ(GetGfxDeviceInfo().m_ModeWidth, 1024u);
    // With no connector to list modes, the built-in list is used, even though the profile names a
    // current mode.
    EXPECT_EQ(GetGfxDeviceInfo().m_Modes.GetCount(), platform::DefaultDisplayModes().size());

    // A different vendor is installed before the second probe; otherwise a record that had been
    // rewritten would look the same as one left alone.
    SetHostSources(platform::DeviceProfile::FromText("gfx.vendor_id = 0x8086\n", "p"), platform::CpuClock::System(), root);
    ProbeGfxDevice(1);
    EXPECT_EQ(GetGfxDeviceInfo().m_VendorId, 0x1002u);
    EXPECT_EQ(Primary(), "");
}

TEST_F(SystemHostSources, the_profile_of_the_environment_is_read_on_first_use)
{
    const std::string path = platform_test::FreshFolder("host_environment") + "/device.profile";
    WriteText(path, "host.cpu_mhz = 1234\nhost.memory_mb = 767\n");
    platform_test::ScopedEnv variable(platform::DeviceProfile::kEnvironmentVariable, path);
    // Dropping the sources makes the next DetectHost look at the environment, so the variable has
    // to be set before this.
    ResetHostSources();
    DetectHost();                               // host.cpu_mhz also skips the 50 ms measurement
    EXPECT_EQ(GetHostInfo().m_CpuMhz, 1234u);
    EXPECT_EQ(GetHostInfo().m_PhysicalMemory, 768u);

    WriteText(path, "host.cpu_mhz = 99\nhost.memory_mb = 1000\n");
    DetectHost();                               // read once: the change is not seen
    EXPECT_EQ(GetHostInfo().m_CpuMhz, 1234u);
    // A reset is what makes the profile be read again: 99 MHz now appears, and 1000 MB rounds up
    // to 1008.
    ResetHostSources();
    DetectHost();
    EXPECT_EQ(GetHostInfo().m_CpuMhz, 99u);
    EXPECT_EQ(GetHostInfo().m_PhysicalMemory, 1008u);
    EXPECT_EQ(Primary(), "");
}

// Uses the real sources of the machine running the test, so the checks are limited to what should
// hold on any supported one; the values themselves are printed for a person to read.
TEST_F(SystemHostSources, this_machine_gives_plausible_records)
{
    platform_test::ScopedEnv noProfile(platform::DeviceProfile::kEnvironmentVariable, nullptr);
    ResetHostSources();
    DetectHost();                               // measures for 50 ms
    ProbeGfxDevice(0);
    LogHostDescription();

    const CSystemHostInfo& host = GetHostInfo();
    const CSystemGfxDeviceInfo& gfx = GetGfxDeviceInfo();
    // std::hex stays in force until std::dec, so each group of hexadecimal values is followed by a
    // switch back.
    std::cout << m_Secondary.str() << "host:   os id " << host.m_OsId << ", cpu kind " << host.m_CpuKind << ", "
              << host.m_CpuMhz << " MHz, " << host.m_PhysicalMemory << " MB\n"
              << std::hex << "device: " << gfx.m_VendorId << ":" << gfx.m_DeviceId << " driver " << gfx.m_DriverVersionHigh
              << "." << gfx.m_DriverVersionLow << std::dec << " '" << Text(gfx.m_Description) << "', shader level "
              << gfx.m_ShaderLevel << "." << gfx.m_PixelShaderMinor << ", " << gfx.m_VideoMemory << " MB video, "
              << gfx.m_AgpMemory << " MB AGP, flags 0x" << std::hex << u32(gfx.m_Flags) << std::dec << ", "
              << gfx.m_Modes.GetCount() << " modes\n";

    // rfind with position 0 can match at the very start and nowhere else, which makes this a test
    // for the prefix.
    EXPECT_EQ(Text(host.m_OsName).rfind("Linux ", 0), 0u);
    EXPECT_GT(host.m_PhysicalMemory, 0u);
    // Holds for whatever size the machine has, because FillHostInfo rounds to multiples of 16.
    EXPECT_EQ(host.m_PhysicalMemory % 16, 0u);
    EXPECT_GT(host.m_CpuMhz, 0u);
    EXPECT_NE(host.m_CpuKind, kSystemCpuUnknown); // the project builds for x86-64
    EXPECT_GT(gfx.m_ModeWidth, 0u);
    EXPECT_GT(gfx.m_Modes.GetCount(), 0u);
    EXPECT_EQ(Primary(), "");
}
