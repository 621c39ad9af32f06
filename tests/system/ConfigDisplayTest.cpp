// The display settings: the preset table, the automatic choice at and just above each of its
// thresholds (the comparisons are strict), the fall-back on the shader level, the reconciliation
// after a load, the older quality levels and the graphics-card rule of the defaults.
#include "ConfigTestSupport.h"

#include "system/SystemConfigDisplay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

// As a single digit it also keeps Text unambiguous, because Text writes the values of a group with
// nothing between them.
const u32 kUntouched = 9;                 // a value no preset or rule produces

// The thirteen members a preset may set, in the preset table's order.
struct Quality
{
    u32 m_Textures, m_Shader, m_Filtering, m_Aniso, m_Shadows, m_ZClip, m_ZClipAuto, m_WaterGeom, m_WaterComplex,
        m_PostFx, m_ForceColors, m_ForceMotionBlur, m_ShowBackground;
};

// The initialiser goes by position, so it must keep the member order of Quality. All the members
// are u32, so two swapped entries would still compile and the comparisons through Text would check
// the wrong pair.
Quality QualityOf(const CSystemConfigDisplay& d)
{
    return {d.m_TexturesQuality, d.m_ShaderQuality, d.m_MaxFiltering, d.m_AnisoQuality, d.m_Shadows,
            d.m_ZClip,           d.m_ZClipAuto,     d.m_WaterGeom,    d.m_WaterComplex, d.m_PostFxEnable,
            d.m_ForceFxColors,   d.m_ForceFxMotionBlur, d.m_ShowBackground};
}

// Tests compare these strings instead of the structs, so a failed EXPECT_EQ prints both whole
// records. Preset 3 after SetAll with 9 gives "22302 09 00 000 1": textures 2, shader 2, filtering
// 3, anisotropy 0, shadows 2, then clipping 0 with its automatic mode still 9, no water, no
// effects, background shown.
std::string Text(const Quality& q)
{
    std::ostringstream s;
    s << q.m_Textures << q.m_Shader << q.m_Filtering << q.m_Aniso << q.m_Shadows << ' ' << q.m_ZClip << q.m_ZClipAuto
      << ' ' << q.m_WaterGeom << q.m_WaterComplex << ' ' << q.m_PostFx << q.m_ForceColors << q.m_ForceMotionBlur << ' '
      << q.m_ShowBackground;
    return s.str();
}

// Called before the code under test, so that a member which that code leaves alone still shows the
// filler. A filler of 9 also counts as post effects being on, so the forced effects survive unless
// post effects are turned off.
void SetAll(CSystemConfigDisplay& d, u32 value)
{
    d.m_TexturesQuality = d.m_ShaderQuality = d.m_MaxFiltering = d.m_AnisoQuality = d.m_Shadows = value;
    d.m_ZClip = d.m_ZClipAuto = d.m_WaterGeom = d.m_WaterComplex = d.m_PostFxEnable = value;
    d.m_ForceFxColors = d.m_ForceFxMotionBlur = d.m_ShowBackground = value;
}

// Every test starts from the reference device, full screen and a screen of 1024x768. The device
// information is global and many tests change it, so SetUp has to put it back each time.
class ConfigDisplay : public testing::Test
{
protected:
    std::ostringstream m_Secondary;
    CSystemConfigDisplay m_Display;

    void SetUp() override
    {
        config_test::SetDevice(config_test::kReferenceDevice);
        // The log keeps only a pointer to this member stream, which dies with the fixture, so
        // TearDown has to clear it.
        CClassicLog::Get().m_Fourth = &m_Secondary;
        // In full screen the resolution decides the screen ratio and the window size index is
        // ignored. At ratio 1 the figures in the tables meet the thresholds without scaling.
        m_Display.m_FullScreen = 1;
        m_Display.m_Resolution = {1024, 768}; // screen ratio 1
    }
    void TearDown() override { CClassicLog::Get().m_Fourth = nullptr; }

    // Figures found for the card: every one 0 but those given.
    static CSystemGpuPerf& Figures()
    {
        // The reference is to the global device record, so a statement such as Figures().m_Aniso8
        // = 251 first wipes all earlier figures and then sets one. Setting the flags to 1 marks
        // the figures as found; without that the shader level would decide.
        CSystemGpuPerf& perf = GetGfxDeviceInfo().m_GpuPerf;
        perf = CSystemGpuPerf();
        perf.m_Flags = 1;
        return perf;
    }
};

} // namespace

TEST_F(ConfigDisplay, presets_set_their_members_and_leave_the_dashes)
{
    const u32 k = kUntouched;
    // Each row is what SetAll followed by SetPreset must leave, and k marks a member the preset
    // does not write. In rows 1 to 5 anisotropy is written only where filtering is 3, and the
    // automatic clipping mode only where clipping is 1.
    const Quality rows[6] = {
        {k, k, k, k, k, k, k, k, k, k, k, k, k}, // None: only stored (post effects stay on)
        {0, 0, 1, k, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 2, k, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {2, 2, 3, 0, 2, 0, k, 0, 0, 0, 0, 0, 1},
        {3, 3, 3, 1, 3, 0, k, 1, 0, 0, 0, 0, 1},
        {3, 3, 3, 2, 3, 0, k, 1, 0, 1, 0, 1, 1},
    };
    // The loop runs one past the last preset: 6 is stored as given but changes no quality value,
    // so it is compared with row 0.
    for (u32 preset = 0; preset <= 6; ++preset)
    {
        SCOPED_TRACE(preset);
        // Needed in every pass, or a value left by the previous preset could stand in for one that
        // this preset fails to set.
        SetAll(m_Display, kUntouched);
        m_Display.SetPreset(preset);
        EXPECT_EQ(m_Display.m_Preset, preset);
        EXPECT_EQ(Text(QualityOf(m_Display)), Text(rows[preset <= 5 ? preset : 0]));
    }
    // With post effects off, the forced effects go whatever the preset.
    SetAll(m_Display, kUntouched);
    // Preset 0 writes no quality value, so the two forced flags can drop from 9 to 0 only through
    // the rule that ties them to post effects.
    m_Display.m_PostFxEnable = 0;
    m_Display.SetPreset(0);
    EXPECT_EQ(m_Display.m_ForceFxColors, 0u);
    EXPECT_EQ(m_Display.m_ForceFxMotionBlur, 0u);
}

TEST_F(ConfigDisplay, filtering_shadows_and_shaders_follow_the_figures_with_strict_comparisons)
{
    struct Row
    {
        const char* m_Name;
        float m_Aniso1, m_Aniso2, m_Aniso4, m_Aniso8, m_Aniso16, m_PArith11, m_PArith20;
        u32 m_Filtering, m_Aniso, m_Shadows, m_PostFx, m_Shader;
    };
    const u32 k = kUntouched;
    // Each threshold has a row on it and a row just above it. With a 16x figure of 500, filtering
    // and shadows reach 3 because 500 is above 250, but anisotropy stays at 2 and post effects
    // stay off because 500 is not above 500. At 500.01 anisotropy becomes 3 and post effects turn
    // on.
    const Row rows[] = {
        {"16x above 500", 0, 0, 0, 0, 500.01f, 0, 0, 3, 3, 3, 1, 0},
        {"16x at 500", 0, 0, 0, 0, 500, 0, 0, 3, 2, 3, 0, 0},
        {"16x at 250", 0, 0, 0, 0, 250, 0, 0, 1, k, 1, 0, 0},
        {"8x above 250, shadow buffer", 0, 0, 0, 250.01f, 0, 0, 0, 3, 2, 3, 0, 0},
        {"8x at 250", 0, 0, 0, 250, 0, 0, 0, 1, k, 1, 0, 0},
        {"4x above 250", 0, 0, 250.01f, 0, 0, 0, 0, 3, 1, 2, 0, 0},
        {"2x above 250", 0, 250.01f, 0, 0, 0, 0, 0, 3, 0, 2, 0, 0},
        {"2x at 250", 0, 250, 0, 0, 0, 0, 0, 1, k, 1, 0, 0},
        {"1x above 250", 250.01f, 0, 0, 0, 0, 0, 0, 2, k, 1, 0, 0},
        {"1x above 500 gives shaders 1", 500.01f, 0, 0, 0, 0, 0, 0, 2, k, 1, 0, 1},
        {"1x at 500", 500, 0, 0, 0, 0, 0, 0, 2, k, 1, 0, 0},
        {"1.1 arithmetic above 150", 0, 0, 0, 0, 0, 150.01f, 0, 1, k, 1, 0, 2},
        {"1.1 arithmetic at 150", 0, 0, 0, 0, 0, 150, 0, 1, k, 1, 0, 0},
        {"2.0 arithmetic above 130", 0, 0, 0, 0, 0, 0, 130.01f, 1, k, 1, 0, 3},
        {"2.0 arithmetic at 130", 0, 0, 0, 0, 0, 0, 130, 1, k, 1, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_Name);
        CSystemGpuPerf& perf = Figures();
        perf.m_Aniso1 = row.m_Aniso1;
        perf.m_Aniso2 = row.m_Aniso2;
        perf.m_Aniso4 = row.m_Aniso4;
        perf.m_Aniso8 = row.m_Aniso8;
        perf.m_Aniso16 = row.m_Aniso16;
        perf.m_PArith11 = row.m_PArith11;
        perf.m_PArith20 = row.m_PArith20;
        perf.m_PTexD11 = 1e9f; // takes no part
        SetAll(m_Display, kUntouched);
        // The forced flags go from the filler to 1 so that they can be compared with the post
        // effects column: they stay 1 when effects end up on and become 0 when they end up off.
        m_Display.m_ForceFxColors = m_Display.m_ForceFxMotionBlur = 1;
        m_Display.AutoSettings();
        EXPECT_EQ(m_Display.m_MaxFiltering, row.m_Filtering);
        EXPECT_EQ(m_Display.m_AnisoQuality, row.m_Aniso);
        EXPECT_EQ(m_Display.m_Shadows, row.m_Shadows);
        EXPECT_EQ(m_Display.m_PostFxEnable, row.m_PostFx);
        EXPECT_EQ(m_Display.m_ShaderQuality, row.m_Shader);
        EXPECT_EQ(m_Display.m_ForceFxColors, row.m_PostFx) << "forced effects only with post effects";
        EXPECT_EQ(m_Display.m_WaterComplex, 0u);
    }

    // Shadow buffer off, or no depth textures: medium shadows only.
    Figures().m_Aniso8 = 251;
    // The same kind of 8x figure gives shadows 3 in the table above, so the 2 expected here comes
    // from the switch alone.
    m_Display.m_DisableShadowBuffer = 1;
    m_Display.AutoSettings();
    EXPECT_EQ(m_Display.m_Shadows, 2u);
    m_Display.m_DisableShadowBuffer = 0;
    // The assignment replaces all the flags, so the depth texture flag goes while DXT stays. The
    // shadow buffer was allowed again just before, which leaves the missing flag as the only cause
    // of the lower shadows.
    GetGfxDeviceInfo().m_Flags = kGfxFlagDxt;
    m_Display.AutoSettings();
    EXPECT_EQ(m_Display.m_Shadows, 2u);
    EXPECT_EQ(m_Secondary.str(), "") << "no warning with figures";
}

TEST_F(ConfigDisplay, geometry_scale_and_screen_ratio_move_the_thresholds)
{
    struct Row
    {
        u32 m_AutoScale;
        float m_Geom;
        u32 m_ZClip, m_ZClipAuto, m_ShowBackground, m_WaterGeom;
    };
    const u32 k = kUntouched;
    // The comments give g, the geometry figure times 0.5, 1 or 2 for scale 0, 1 or 2. Clipping
    // mode is 0 below 29, 1 from 29 and 2 from 60; a row with g = 100 has no clipping and shows
    // the background. Water needs g above 120: 120 gives none, while 60.01 at scale 2 is 120.02
    // and gives it.
    const Row rows[] = {
        {0, 100, 1, 1, 0, 0},    // faster: g = 50
        {1, 100, 0, k, 1, 0},    // normal
        {0, 57.9f, 1, 0, 0, 0},  // g below 29
        {0, 58, 1, 1, 0, 0},     // g at 29
        {0, 120, 1, 2, 0, 0},    // g at 60
        {0, 240, 0, k, 1, 0},    // g at 120: no clipping, no water either
        {1, 120, 0, k, 1, 0},
        {1, 120.01f, 0, k, 1, 1},
        {2, 60.01f, 0, k, 1, 1}, // nicer: g = 120.02
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.m_AutoScale) + " " + std::to_string(row.m_Geom));
        Figures().m_Geom = row.m_Geom;
        SetAll(m_Display, kUntouched);
        m_Display.m_AutoScale = row.m_AutoScale;
        m_Display.AutoSettings();
        EXPECT_EQ(m_Display.m_ZClip, row.m_ZClip);
        EXPECT_EQ(m_Display.m_ZClipAuto, row.m_ZClipAuto);
        EXPECT_EQ(m_Display.m_ShowBackground, row.m_ShowBackground);
        EXPECT_EQ(m_Display.m_WaterGeom, row.m_WaterGeom);
    }

    // Window mode takes the window size; an index outside the table is 640x480 (ratio 0.390625).
    Figures().m_Aniso16 = 196;
    // The last row left the scale at 2. It returns to normal so that from here on only the screen
    // size changes.
    m_Display.m_AutoScale = 1;
    m_Display.AutoSettings();
    EXPECT_EQ(m_Display.m_PostFxEnable, 0u);
    m_Display.m_FullScreen = 0;
    // 640x480 has 0.390625 times the pixels of 1024x768, so the threshold of 500 is reached at
    // about 195.3 and a figure of 196 turns post effects on. At 1280x960 the ratio is 1.5625, and
    // the same 196 is far too low.
    m_Display.m_WindowSizeIndex = 9;
    m_Display.AutoSettings();
    EXPECT_EQ(m_Display.m_PostFxEnable, 1u);
    m_Display.m_WindowSizeIndex = 3; // 1280x960
    m_Display.AutoSettings();
    EXPECT_EQ(m_Display.m_PostFxEnable, 0u);
}

TEST_F(ConfigDisplay, texture_quality_follows_the_video_memory)
{
    // Quality is 3 above 100, 2 above 50, 1 above 28 and 0 otherwise. Without DXT a third of the
    // memory counts: 303 gives 101 and so 3, 300 gives 100 and so 2, 128 gives 42 and so 1.
    const struct
    {
        u16 m_Memory;
        bool m_Dxt;
        u32 m_Textures;
    } rows[] = {{101, true, 3}, {100, true, 2}, {51, true, 2}, {50, true, 1}, {29, true, 1}, {28, true, 0},
                {128, false, 1}, {303, false, 3}, {300, false, 2}, {0, true, 0}};
    for (const auto& row : rows)
    {
        GetGfxDeviceInfo().m_VideoMemory = row.m_Memory;
        GetGfxDeviceInfo().m_Flags = row.m_Dxt ? kGfxFlagDxt : 0;
        m_Display.AutoSettings();
        EXPECT_EQ(m_Display.m_TexturesQuality, row.m_Textures) << row.m_Memory << (row.m_Dxt ? " dxt" : "");
    }
}

TEST_F(ConfigDisplay, without_figures_the_shader_level_decides_and_a_warning_says_so)
{
    const u32 k = kUntouched;
    // Textures are 3 in every row because they follow the video memory of the reference device,
    // which the loop leaves alone. The other members follow the shader level.
    const Quality rows[4] = {
        // textures, shader, filtering, aniso, shadows, zclip, zclip auto, water, complex, postfx, forced x2, background
        {3, 0, 1, k, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {3, 1, 2, k, 1, 1, 1, 0, 0, 0, 0, 0, 1},
        {3, 1, 3, 0, 2, 1, 2, 0, 0, 0, 0, 0, 1},
        {3, 2, 3, 1, 2, 0, k, 1, 0, 0, 0, 0, 1},
    };
    for (u16 level = 0; level <= 4; ++level)
    {
        SCOPED_TRACE(level);
        GetGfxDeviceInfo().m_VendorId = 0; // never found, so level 0 too takes the table
        GetGfxDeviceInfo().m_ShaderLevel = level;
        GetGfxDeviceInfo().m_GpuPerf = CSystemGpuPerf();
        SetAll(m_Display, kUntouched);
        // Each pass logs the warning once and the comparison is exact, so the text of the previous
        // pass has to go first.
        m_Secondary.str("");
        m_Display.AutoSettings();
        // Level 4 has no row of its own and must give the same result as level 3.
        EXPECT_EQ(Text(QualityOf(m_Display)), Text(rows[level < 3 ? level : 3]));
        EXPECT_EQ(m_Secondary.str(), "[Sys] WARNING : GpuPerf not found => Automatic settings 'll be based upon "
                                     "device capabilities.\r\n");
    }
    // Nothing at all while customised.
    m_Display.m_Customize = 1;
    SetAll(m_Display, kUntouched);
    m_Display.AutoSettings();
    EXPECT_EQ(Text(QualityOf(m_Display)), Text({k, k, k, k, k, k, k, k, k, k, k, k, k}));
}

TEST_F(ConfigDisplay, a_load_recomputes_the_automatic_choice_and_applies_a_stored_preset)
{
    // Stored: automatic, post effects and both forced effects on.
    CSystemConfigDisplay stored;
    stored.m_FullScreen = 1;
    stored.m_Resolution = {1024, 768};
    stored.m_PostFxEnable = stored.m_ForceFxColors = stored.m_ForceFxMotionBlur = 1;
    const std::string automatic = KvnWriteImage(&stored, 0);
    EXPECT_EQ(KvnWriteImage(&stored, 0), automatic) << "the reserved word is written as 0 each time";

    // Post effects stay on this machine with the forced flags, or go with them on that one.
    for (const u32 on : {1u, 0u})
    {
        // Both passes read the same bytes. The figure 600 is above the 500 that post effects need
        // and 300 is not, so the difference can come only from the choice being made again during
        // the load.
        Figures().m_Aniso16 = on ? 600.0f : 300.0f;
        CMwNod* loaded = KvnReadImage(automatic);
        ASSERT_NE(loaded, nullptr);
        const CSystemConfigDisplay& read = *static_cast<CSystemConfigDisplay*>(loaded);
        EXPECT_EQ(read.m_PostFxEnable, on);
        EXPECT_EQ(read.m_ForceFxColors, on);
        EXPECT_EQ(read.m_ForceFxMotionBlur, on);
        // KvnReadImage hands its caller one reference, which has to be given back in each pass.
        loaded->Release();
    }

    // A stored preset overrides the stored quality values.
    stored.m_Customize = 1;
    stored.m_Preset = 3;
    // These two values contradict preset 3, which stands for textures 2 and shadows 2. Reading
    // back 2 and 2 shows that the preset is applied after the stored values are read.
    stored.m_TexturesQuality = 0;
    stored.m_Shadows = 4;
    CMwNod* loaded = KvnReadImage(KvnWriteImage(&stored, 0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<CSystemConfigDisplay*>(loaded)->m_TexturesQuality, 2u);
    EXPECT_EQ(static_cast<CSystemConfigDisplay*>(loaded)->m_Shadows, 2u);
    loaded->Release();
}

TEST_F(ConfigDisplay, older_levels_map_to_presets_custom_or_automatic)
{
    for (u32 level = 0; level <= 3; ++level)
    {
        m_Display.SetLegacyQuality(level);
        EXPECT_EQ(m_Display.m_Customize, 1u);
        EXPECT_EQ(m_Display.m_Preset, level + 1);
    }
    // The loop ended on a preset that wrote real values, so the filler goes back in to show that
    // level 4 changes none of them.
    SetAll(m_Display, kUntouched);
    m_Display.SetLegacyQuality(4);
    EXPECT_EQ(m_Display.m_Customize, 1u);
    EXPECT_EQ(m_Display.m_Preset, 0u);
    EXPECT_EQ(Text(QualityOf(m_Display)), Text({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    Figures().m_Aniso16 = 600;
    // Level 5 stands for the automatic choice. The figure of 600 set just before lets that choice
    // turn post effects on, which shows that it ran inside this call.
    m_Display.SetLegacyQuality(5);
    EXPECT_EQ(m_Display.m_Customize, 0u);
    EXPECT_EQ(m_Display.m_PostFxEnable, 1u) << "switched to the automatic choice at once";
}

TEST_F(ConfigDisplay, defaults_switch_the_depth_range_off_for_some_cards_only)
{
    // For vendor 0x10DE, level 2 switches the range off whatever the build, level 3 only up to
    // build 6692, and level 1 not at all. The other vendor keeps it on at both levels tried.
    const struct
    {
        u32 m_Vendor;
        u16 m_Level;
        u32 m_Build;
        u32 m_Off;
    } rows[] = {{0x10DE, 2, 9999, 1}, {0x10DE, 3, 6692, 1}, {0x10DE, 3, 6693, 0}, {0x10DE, 1, 0, 0},
                {0x1002, 2, 0, 0},    {0x1002, 3, 6692, 0}};
    for (const auto& row : rows)
    {
        CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
        device.m_VendorId = row.m_Vendor;
        device.m_ShaderLevel = row.m_Level;
        // Each version word holds two 16-bit parts, so the first row reads as 6.14.10.9999 and
        // only the last part varies between rows.
        device.m_DriverVersionHigh = 6u << 16 | 14u;
        device.m_DriverVersionLow = 10u << 16 | row.m_Build;
        m_Display.SetDefaults();
        EXPECT_EQ(m_Display.m_DisableZBufferRange, row.m_Off) << std::hex << row.m_Vendor << " level " << row.m_Level
                                                              << " build " << std::dec << row.m_Build;
    }
    m_Display.m_Customize = 1;
    m_Display.m_Preset = 5;
    // SetAll leaves the customised switch and the preset alone. Post effects start at 9, so the
    // exact 1 expected below must have been written by preset 5.
    SetAll(m_Display, kUntouched);
    m_Display.SetDefaults();
    EXPECT_EQ(m_Display.m_PostFxEnable, 1u) << "a customised record takes its preset";
    EXPECT_EQ(m_Display.m_ForceFxMotionBlur, 1u);

    CSystemConfigDisplay copy(m_Display);
    EXPECT_EQ(copy.GetRefCount(), 0u);
    EXPECT_EQ(Text(QualityOf(copy)), Text(QualityOf(m_Display)));
    // SetUp chose a width of 1024; 800 is the default that SetDefaults put in its place, and the
    // copy takes it over.
    EXPECT_EQ(copy.m_Resolution.m_Width, 800u);
}
