/*
 * Holds the display settings record: it describes its members for reflection, fills them with
 * defaults, and reads and writes them as chunks. The quality members come from one of three
 * sources: a fixed preset, values the user chose one by one, or a choice computed from the
 * graphics card's figures. m_Customize and m_Preset select the source, and SetDefaults,
 * SetCustomize and OnArchiveLoaded each act on them. Older chunks carry a single quality level
 * instead, which SetLegacyQuality turns into those two members. After a load, OnArchiveLoaded must
 * run, because the chunks only bring back raw values and presets or automatic settings are worked
 * out again from them.
 */
#include "system/SystemConfigDisplay.h"

#include "objectmodel/MwChunk.h"
#include "system/SystemConfigChunks.h"
#include "system/SystemGpuPerf.h"
#include "system/SystemHost.h"
#include "utilities/ClassicLog.h"

// m_WindowSizeIndex is stored in the file as a position in this table, so reordering the rows
// would change the window size of existing settings.
const CSystemResolution g_DisplayWindowSizes[kDisplayWindowSizeCount] = {
    {640, 480},
    {800, 600},
    {1024, 768},
    {1280, 960},
};

// The index may come unchecked from a file, so one past the table gives the first size: 4 or more
// yields 640x480.
const CSystemResolution& DisplayWindowSize(u32 index)
{
    return g_DisplayWindowSizes[index < kDisplayWindowSizeCount ? index : 0];
}

/*
================
Members
================
*/

namespace
{

const u32 kFlags = 0x3F80;
const u32 kFlagsListed = 0x3F84;

// In this and the following name tables the position is the value held in the member and in the
// file. New names can only go at the end, and a change here must agree with the preset rows and
// with AutoSettings, which write the same numbers.
const char* const s_AutoScaleNames[] = {"|GfxAuto|Faster", "|GfxAuto|Normal", "|GfxAuto|Nicer"};
const char* const s_PresetNames[] = {
    "|DisplayPreset|None",           "|DisplayPreset|Minimum Quality", "|DisplayPreset|Low Quality",
    "|DisplayPreset|Medium Quality", "|DisplayPreset|High Quality",    "|DisplayPreset|VeryHigh Quality",
};
const char* const s_ColorDepthNames[] = {"16 bits", "32 bits"};
const char* const s_AntialiasingNames[] = {"|Antialiasing|None", "|Antialiasing|2x", "|Antialiasing|4x",
                                           "|Antialiasing|6x"};
const char* const s_ShaderQualityNames[] = {"PC0", "PC1", "PC2", "PC3"};
const char* const s_TexturesQualityNames[] = {"|TexturesQuality|VeryLow", "|TexturesQuality|Low",
                                              "|TexturesQuality|Medium", "|TexturesQuality|High"};
const char* const s_MaxFilteringNames[] = {"|MaxFiltering|Point", "|MaxFiltering|Bilinear",
                                           "|MaxFiltering|Trilinear", "|MaxFiltering|Anisotropic"};
const char* const s_AnisoQualityNames[] = {"|AnisoQ|2x", "|AnisoQ|4x", "|AnisoQ|8x", "|AnisoQ|16x"};
const char* const s_ZClipNames[] = {"|ZClip|Disable", "|ZClip|Auto", "|ZClip|Fixed"};
const char* const s_ZClipAutoNames[] = {"|ZClipAuto|Near", "|ZClipAuto|Medium", "|ZClipAuto|Far"};
const char* const s_ShadowsNames[] = {"|Shadows|None", "|Shadows|Minimum", "|Shadows|Medium", "|Shadows|High",
                                      "|Shadows|Complex"};
const char* const s_GpuSyncNames[] = {
    "|GpuSync|None",          "|GpuSync|3 Frames",       "|GpuSync|2 Frames & Half", "|GpuSync|2 Frames",
    "|GpuSync|1 Frame & Half", "|GpuSync|1 Frame",        "|GpuSync|Half a frame",    "|GpuSync|Immediate",
};
const char* const s_VertexProcessNames[] = {"|VertexProcess|Hardware", "|VertexProcess|SoftwareVertexShader",
                                            "|VertexProcess|Software"};

typedef CSystemConfigDisplay D;
const u32 kRW = kMwAccessReadWrite;

// Member ids and chunk ids are separate numberings that overlap: 0x0B013005 is Preset as a member,
// but as a chunk it holds m_EnableFullscreenGDI. m_Resolution and m_WindowSizeIndex have no entry
// here and are reached only as plain fields.
CMwMemberInfo s_FullScreen = MwBool(MW_FIELD(D, m_FullScreen), 0x0B013000, "FullScreen", "FullScreen", kRW, kFlags);
CMwMemberInfo s_RefreshRate = MwNatural(MW_FIELD(D, m_RefreshRate), 0x0B013001, "RefreshRate", "RefreshRate", kRW, kFlags);
CMwMemberInfo s_VSync = MwBool(MW_FIELD(D, m_VSync), 0x0B013002, "VSync", "VSync", kRW, kFlags);
CMwMemberInfo s_AutoScale = MwEnum(MW_FIELD(D, m_AutoScale), 0x0B013003, "AutoScale", "AutoScale", kRW, "AutoScale",
                                   s_AutoScaleNames, kFlags);
CMwMemberInfo s_Customize = MwBool(MW_FIELD(D, m_Customize), 0x0B013004, "Customize", "Customize", kRW, kFlags);
CMwMemberInfo s_Preset = MwEnum(MW_FIELD(D, m_Preset), 0x0B013005, "Preset", "Preset", kRW, "Preset", s_PresetNames,
                                kFlagsListed);
CMwMemberInfo s_ColorDepth = MwEnum(MW_FIELD(D, m_ColorDepth), 0x0B013006, "ColorDepth", "ColorDepth", kRW,
                                    "ColorDepth", s_ColorDepthNames, kFlagsListed);
CMwMemberInfo s_Antialiasing = MwEnum(MW_FIELD(D, m_Antialiasing), 0x0B013007, "Antialiasing", "Antialiasing", kRW,
                                      "Antialiasing", s_AntialiasingNames, kFlags);
CMwMemberInfo s_ShaderQuality = MwEnum(MW_FIELD(D, m_ShaderQuality), 0x0B013008, "ShaderQuality", "ShaderQuality",
                                       kRW, "ShaderQuality", s_ShaderQualityNames, kFlags);
CMwMemberInfo s_TexturesQuality = MwEnum(MW_FIELD(D, m_TexturesQuality), 0x0B013009, "TexturesQuality",
                                         "TexturesQuality", kRW, "TexturesQuality", s_TexturesQualityNames, kFlags);
CMwMemberInfo s_MaxFiltering = MwEnum(MW_FIELD(D, m_MaxFiltering), 0x0B01300A, "MaxFiltering", "MaxFiltering", kRW,
                                      "MaxFiltering", s_MaxFilteringNames, kFlags);
CMwMemberInfo s_AnisoQuality = MwEnum(MW_FIELD(D, m_AnisoQuality), 0x0B01300B, "AnisoQuality", "AnisotropicQuality",
                                      kRW, "AnisotropicQuality", s_AnisoQualityNames, kFlags);
CMwMemberInfo s_ZClip = MwEnum(MW_FIELD(D, m_ZClip), 0x0B01300C, "ZClip", "ZClip", kRW, "ZClip", s_ZClipNames, kFlags);
CMwMemberInfo s_ZClipAuto = MwEnum(MW_FIELD(D, m_ZClipAuto), 0x0B01300D, "ZClipAuto", "ZClipAuto", kRW, "ZClipAuto",
                                   s_ZClipAutoNames, kFlags);
CMwMemberInfo s_ZClipNbBlock = MwNatural(MW_FIELD(D, m_ZClipNbBlock), 0x0B01300E, "ZClipNbBlock", "ZClipNbBlock", kRW,
                                         kFlags);
CMwMemberInfo s_WaterGeom = MwBool(MW_FIELD(D, m_WaterGeom), 0x0B01300F, "WaterGeom", "WaterGeom", kRW, kFlags);
CMwMemberInfo s_WaterComplex = MwBool(MW_FIELD(D, m_WaterComplex), 0x0B013010, "WaterComplex", "WaterComplex", kRW,
                                      kFlags);
CMwMemberInfo s_PostFxEnable = MwBool(MW_FIELD(D, m_PostFxEnable), 0x0B013011, "PostFxEnable", "PostFx", kRW, kFlags);
CMwMemberInfo s_ForceFxColors = MwBool(MW_FIELD(D, m_ForceFxColors), 0x0B013012, "ForceFxColors", "ForceFxColors",
                                       kRW, kFlags);
CMwMemberInfo s_ForceFxMotionBlur = MwBool(MW_FIELD(D, m_ForceFxMotionBlur), 0x0B013013, "ForceFxMotionBlur",
                                           "ForceFxMotionBlur", kRW, kFlags);
CMwMemberInfo s_ShowBackground = MwBool(MW_FIELD(D, m_ShowBackground), 0x0B013014, "ShowBackground", "ShowBackground",
                                        kRW, kFlags);
CMwMemberInfo s_Shadows = MwEnum(MW_FIELD(D, m_Shadows), 0x0B013015, "Shadows", "Shadows", kRW, "Shadows",
                                 s_ShadowsNames, kFlagsListed);
CMwMemberInfo s_GpuSync = MwEnum(MW_FIELD(D, m_GpuSync), 0x0B013016, "GpuSync", "GpuSync", kRW, "GpuSync",
                                 s_GpuSyncNames, kFlags);
CMwMemberInfo s_GpuSyncTimeOut = MwNatural(MW_FIELD(D, m_GpuSyncTimeOut), 0x0B013017, "GpuSyncTimeOut",
                                           "GpuSyncTimeOut", kRW, kFlags);
CMwMemberInfo s_VertexProcess = MwEnum(MW_FIELD(D, m_VertexProcess), 0x0B013018, "VertexProcess", "VertexProcess",
                                       kRW, "VertexProcess", s_VertexProcessNames, kFlags);
CMwMemberInfo s_DisableShadowBuffer = MwBool(MW_FIELD(D, m_DisableShadowBuffer), 0x0B013019, "DisableShadowBuffer",
                                             "DisableShadowBuffer", kRW, kFlags);
CMwMemberInfo s_EmulateCursorGDI = MwBool(MW_FIELD(D, m_EmulateCursorGDI), 0x0B01301A, "EmulateCursorGDI",
                                          "EmulateCursorGDI", kRW, kFlags);
CMwMemberInfo s_OptimizePartDyna = MwBool(MW_FIELD(D, m_OptimizePartialDynaGeom), 0x0B01301B, "OptimizePartDyna",
                                          "OptimPartDynaGeom", kRW, kFlags);
CMwMemberInfo s_IgnoreDriverCrashes = MwBool(MW_FIELD(D, m_IgnoreDriverCrashes), 0x0B01301C, "IgnoreDriverCrashes",
                                             "IgnoreDriverCrashes", kRW, kFlags);
CMwMemberInfo s_DisableColorWMask = MwBool(MW_FIELD(D, m_DisableColorWriteMask), 0x0B01301D, "DisableColorWMask",
                                           "DisableColorWMask", kRW, kFlags);
CMwMemberInfo s_DisableZBufferRange = MwBool(MW_FIELD(D, m_DisableZBufferRange), 0x0B01301E, "DisableZBufferRange",
                                             "DisableZBufferRange", kRW, kFlags);
CMwMemberInfo s_EnableFullscreenGDI = MwBool(MW_FIELD(D, m_EnableFullscreenGDI), 0x0B01301F, "EnableFullscreenGDI",
                                             "EnableFullscreenGDI", kRW, kFlags);
CMwMemberInfo s_AgpUseFactor = MwRealRange(MW_FIELD(D, m_AgpUseFactor), 0x0B013020, "AgpUseFactor", "AgpUseFactor",
                                           kRW, 0.0f, 1.0f, kFlags);

// The entries follow the member ids without a gap, 0x0B013000 to 0x0B013020, 33 in all. A member
// described above but left out of this list would not reach the class definition below.
CMwMemberInfo* const s_DisplayMembers[] = {
    &s_FullScreen,       &s_RefreshRate,         &s_VSync,           &s_AutoScale,         &s_Customize,
    &s_Preset,           &s_ColorDepth,          &s_Antialiasing,    &s_ShaderQuality,     &s_TexturesQuality,
    &s_MaxFiltering,     &s_AnisoQuality,        &s_ZClip,           &s_ZClipAuto,         &s_ZClipNbBlock,
    &s_WaterGeom,        &s_WaterComplex,        &s_PostFxEnable,    &s_ForceFxColors,     &s_ForceFxMotionBlur,
    &s_ShowBackground,   &s_Shadows,             &s_GpuSync,         &s_GpuSyncTimeOut,    &s_VertexProcess,
    &s_DisableShadowBuffer, &s_EmulateCursorGDI, &s_OptimizePartDyna, &s_IgnoreDriverCrashes,
    &s_DisableColorWMask, &s_DisableZBufferRange, &s_EnableFullscreenGDI, &s_AgpUseFactor,
};

} // namespace

MW_DEFINE_CLASS(CSystemConfigDisplay, kMwFactory, s_DisplayMembers);

/*
================
Defaults and presets
================
*/

CSystemConfigDisplay::CSystemConfigDisplay() = default;

// Delegates to the assignment operator, so there is a single list of fields to keep up to date.
CSystemConfigDisplay::CSystemConfigDisplay(const CSystemConfigDisplay& other) : CMwNod(other)
{
    *this = other;
}

// Copies field by field. A new member has to be added here by hand, or both copying and assigning
// would silently lose it.
CSystemConfigDisplay& CSystemConfigDisplay::operator=(const CSystemConfigDisplay& other)
{
    if (this == &other)
        return *this;
    CMwNod::operator=(other);
    m_Resolution = other.m_Resolution;
    m_WindowSizeIndex = other.m_WindowSizeIndex;
    m_FullScreen = other.m_FullScreen;
    m_RefreshRate = other.m_RefreshRate;
    m_VSync = other.m_VSync;
    m_AutoScale = other.m_AutoScale;
    m_Customize = other.m_Customize;
    m_Preset = other.m_Preset;
    m_ColorDepth = other.m_ColorDepth;
    m_Antialiasing = other.m_Antialiasing;
    m_ShaderQuality = other.m_ShaderQuality;
    m_TexturesQuality = other.m_TexturesQuality;
    m_MaxFiltering = other.m_MaxFiltering;
    m_AnisoQuality = other.m_AnisoQuality;
    m_ZClip = other.m_ZClip;
    m_ZClipAuto = other.m_ZClipAuto;
    m_ZClipNbBlock = other.m_ZClipNbBlock;
    m_WaterGeom = other.m_WaterGeom;
    m_WaterComplex = other.m_WaterComplex;
    m_PostFxEnable = other.m_PostFxEnable;
    m_ForceFxColors = other.m_ForceFxColors;
    m_ForceFxMotionBlur = other.m_ForceFxMotionBlur;
    m_ShowBackground = other.m_ShowBackground;
    m_Shadows = other.m_Shadows;
    m_GpuSync = other.m_GpuSync;
    m_GpuSyncTimeOut = other.m_GpuSyncTimeOut;
    m_VertexProcess = other.m_VertexProcess;
    m_DisableShadowBuffer = other.m_DisableShadowBuffer;
    m_EmulateCursorGDI = other.m_EmulateCursorGDI;
    m_OptimizePartialDynaGeom = other.m_OptimizePartialDynaGeom;
    m_IgnoreDriverCrashes = other.m_IgnoreDriverCrashes;
    m_DisableColorWriteMask = other.m_DisableColorWriteMask;
    m_DisableZBufferRange = other.m_DisableZBufferRange;
    m_EnableFullscreenGDI = other.m_EnableFullscreenGDI;
    m_AgpUseFactor = other.m_AgpUseFactor;
    return *this;
}

namespace
{

// Cards of vendor 0x10DE at shader level 2, or at level 3 and above with a driver before
// 6.14.10.6693, need the depth range switched off. The vendor binds both clauses.
bool NeedsZBufferRangeOff()
{
    const CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    if (device.m_VendorId != 0x10DE)
        return false;
    // Examples for this vendor: level 3 with driver 6.14.10.6692 gives true, the same level with
    // 6.14.10.6693 gives false, and levels 0 and 1 give false whatever the driver.
    return device.m_ShaderLevel == 2 || (device.m_ShaderLevel >= 3 && !DriverVersionAtLeast(6, 14, 10, 6693));
}

} // namespace

// Resets the record but leaves m_AutoScale, m_Customize and m_Preset alone, since they are the
// user's choice of how quality is decided. The plain fields come first because AutoSettings reads
// m_Resolution, m_FullScreen and m_DisableShadowBuffer among them. With m_Customize on and preset
// None, texture, shader, filtering and shadow quality keep their present values, while the water,
// clipping and effect members take the defaults set here.
void CSystemConfigDisplay::SetDefaults()
{
    m_Resolution = {800, 600};
    m_WindowSizeIndex = 0;
    m_ColorDepth = kDisplayColorDepth32;
    m_VSync = 0;
    m_FullScreen = 1;
    m_RefreshRate = 0;
    m_Antialiasing = 0;
    m_VertexProcess = kDisplayVertexHardware;
    m_DisableShadowBuffer = 0;
    m_EmulateCursorGDI = 0;
    m_GpuSync = kDisplayGpuSyncImmediate;
    m_GpuSyncTimeOut = 10000;
    m_OptimizePartialDynaGeom = 0;
    m_IgnoreDriverCrashes = 1;
    m_DisableColorWriteMask = 0;
    m_DisableZBufferRange = NeedsZBufferRangeOff() ? 1 : 0;
    m_AgpUseFactor = 0.0f;
    m_EnableFullscreenGDI = 0;
    m_ZClip = kDisplayZClipDisable;
    // Presets and automatic rows that carry kKeep for this member leave this value standing, so it
    // has to be set before they are applied.
    m_ZClipAuto = 1;
    m_ZClipNbBlock = 10;
    m_WaterGeom = 1;
    m_WaterComplex = 0;
    m_PostFxEnable = 0;
    m_ForceFxColors = 0;
    m_ForceFxMotionBlur = 0;
    m_ShowBackground = 1;
    if (m_Customize)
        SetPreset(m_Preset);
    else
        AutoSettings();
}

// Sets the least demanding picture: software vertex processing, no shadows, lowest texture and
// shader quality, and the optional card features switched off. m_AutoScale, m_AnisoQuality,
// m_ZClipAuto and m_ZClipNbBlock are not touched.
void CSystemConfigDisplay::SetSafeDefaults(bool color32, const CSystemResolution& resolution)
{
    m_FullScreen = 1;
    m_VSync = 0;
    m_Resolution = resolution;
    m_WindowSizeIndex = 0;
    m_RefreshRate = 0;
    m_ColorDepth = color32 ? kDisplayColorDepth32 : kDisplayColorDepth16;
    m_Antialiasing = 0;
    m_MaxFiltering = kDisplayFilteringBilinear;
    m_TexturesQuality = 0;
    m_ShaderQuality = 0;
    m_Shadows = kDisplayShadowsNone;
    m_DisableShadowBuffer = 1;
    m_EmulateCursorGDI = 1;
    m_IgnoreDriverCrashes = 1;
    m_DisableColorWriteMask = 1;
    m_DisableZBufferRange = 1;
    // Customize with preset None keeps these values fixed: AutoSettings returns at once when
    // m_Customize is set, and SetPreset with None applies no row.
    m_Customize = 1;
    m_Preset = kDisplayPresetNone;
    m_ShowBackground = 1;
    m_VertexProcess = kDisplayVertexSoftware;
    m_GpuSync = kDisplayGpuSyncImmediate;
    m_GpuSyncTimeOut = 50000;
    m_OptimizePartialDynaGeom = 0;
    m_EnableFullscreenGDI = 0;
    m_ZClip = kDisplayZClipDisable;
    m_WaterGeom = 0;
    m_WaterComplex = 0;
    m_PostFxEnable = 0;
    m_ForceFxColors = 0;
    m_ForceFxMotionBlur = 0;
    m_AgpUseFactor = 0.0f;
}

// Switching on keeps the current values as the starting point for the user's changes. Switching
// off recomputes them at once, and the flag has to be cleared first because AutoSettings does
// nothing while it is set.
void CSystemConfigDisplay::SetCustomize(bool on)
{
    m_Customize = on ? 1 : 0;
    if (!on)
        AutoSettings();
}

// Keeps the rule that neither forced effect is on while post effects are off. SetPreset and
// AutoSettings call it last, once m_PostFxEnable has its final value.
void CSystemConfigDisplay::ClearForcedFxWithoutPostFx()
{
    if (!m_PostFxEnable)
    {
        m_ForceFxColors = 0;
        m_ForceFxMotionBlur = 0;
    }
}

namespace
{

const s32 kKeep = -1;                     // the preset leaves the member as it is

// One preset as signed numbers, so that kKeep fits beside the unsigned member values. The rows are
// filled by position, so the order of these fields and of the columns below must change together.
struct CPresetRow
{
    s32 m_TexturesQuality, m_ShaderQuality, m_MaxFiltering, m_AnisoQuality, m_Shadows, m_ZClip, m_ZClipAuto;
    // The rows with post effects off can leave the forced effects at kKeep, because
    // ClearForcedFxWithoutPostFx zeroes both afterwards. Only VeryHigh turns post effects on, and
    // it sets the two explicitly, colors to 0 and motion blur to 1.
    s32 m_WaterGeom, m_WaterComplex, m_PostFxEnable, m_ForceFxColors, m_ForceFxMotionBlur, m_ShowBackground;
};

// Presets 1 (Minimum) to 5 (VeryHigh).
const CPresetRow s_Presets[5] = {
    {0, 0, 1, kKeep, 0, 1, 0, 0, 0, 0, kKeep, kKeep, 0},
    {1, 1, 2, kKeep, 1, 1, 1, 0, 0, 0, kKeep, kKeep, 0},
    {2, 2, 3, 0, 2, 0, kKeep, 0, 0, 0, kKeep, kKeep, 1},
    {3, 3, 3, 1, 3, 0, kKeep, 1, 0, 0, kKeep, kKeep, 1},
    {3, 3, 3, 2, 3, 0, kKeep, 1, 0, 1, 0, 1, 1},
};

void Put(u32& member, s32 value)
{
    if (value != kKeep)
        member = u32(value);
}

} // namespace

// Records the preset and copies its row into the quality members. It does not set m_Customize, so
// the caller does that where the preset is to last. Example: preset 3, Medium, uses row 2 and
// gives texture and shader quality 2, anisotropic filtering at 2x, medium shadows and no far
// clipping, and leaves m_ZClipAuto as it was.
void CSystemConfigDisplay::SetPreset(u32 preset)
{
    m_Preset = preset;
    // The preset may come from a file with any value. None and numbers past VeryHigh are kept in
    // m_Preset but apply no row, which also keeps the index below inside the table.
    if (preset >= kDisplayPresetMinimum && preset <= kDisplayPresetVeryHigh)
    {
        const CPresetRow& row = s_Presets[preset - 1];
        Put(m_TexturesQuality, row.m_TexturesQuality);
        Put(m_ShaderQuality, row.m_ShaderQuality);
        Put(m_MaxFiltering, row.m_MaxFiltering);
        Put(m_AnisoQuality, row.m_AnisoQuality);
        Put(m_Shadows, row.m_Shadows);
        Put(m_ZClip, row.m_ZClip);
        Put(m_ZClipAuto, row.m_ZClipAuto);
        Put(m_WaterGeom, row.m_WaterGeom);
        Put(m_WaterComplex, row.m_WaterComplex);
        Put(m_PostFxEnable, row.m_PostFxEnable);
        Put(m_ForceFxColors, row.m_ForceFxColors);
        Put(m_ForceFxMotionBlur, row.m_ForceFxMotionBlur);
        Put(m_ShowBackground, row.m_ShowBackground);
    }
    ClearForcedFxWithoutPostFx();
}

// Translates the single quality level of older chunks. Levels 0 to 3 become presets Minimum to
// High, level 4 means the values were set by hand, and anything above means automatic. VeryHigh
// cannot result from it. Call it after the other values of the chunk are read, since a preset or
// the automatic choice overwrites them.
void CSystemConfigDisplay::SetLegacyQuality(u32 level)
{
    if (level <= 3)
    {
        m_Customize = 1;
        SetPreset(level + 1);
    }
    else if (level == 4)
    {
        m_Customize = 1;
        // No row is applied, so the individual values just read from the chunk remain in force.
        m_Preset = kDisplayPresetNone;
    }
    else
        SetCustomize(false);
}

/*
================
Automatic choice
================
*/

namespace
{

// By shader level 0, 1, 2 and 3 or more, when the card's figures are unknown.
struct CLevelRow
{
    // Filled by position like CPresetRow, but with a different column order, so rows cannot be
    // moved between the two tables.
    s32 m_ZClip, m_ZClipAuto, m_MaxFiltering, m_AnisoQuality, m_Shadows, m_ShaderQuality, m_WaterGeom,
        m_ShowBackground;
};
// Unlike the measured path in AutoSettings, which hides the background whenever it clips, levels 1
// and 2 here clip and still show it. The last row switches clipping off and so has no distance to
// give.
const CLevelRow s_ByShaderLevel[4] = {
    {1, 0, 1, kKeep, 1, 0, 0, 0},
    {1, 1, 2, kKeep, 1, 1, 0, 1},
    {1, 2, 3, 0, 2, 1, 0, 1},
    {0, kKeep, 3, 1, 2, 2, 1, 1},
};

} // namespace

// Chooses the quality members from the card's figures, the picture size and m_AutoScale. It does
// nothing when m_Customize is set, so hand-made settings survive a call. Texture quality depends
// on memory alone; the rest comes from the measured figures, or from the shader level when there
// are none.
void CSystemConfigDisplay::AutoSettings()
{
    if (m_Customize)
        return;
    const CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();

    // The scale multiplies the card's figures before they meet a threshold: Faster halves them, so
    // lower settings are picked, and Nicer doubles them.
    const float scale = m_AutoScale == kDisplayAutoScaleFaster ? 0.5f : m_AutoScale == kDisplayAutoScaleNicer ? 2.0f : 1.0f;
    const CSystemResolution& size = m_FullScreen ? m_Resolution : DisplayWindowSize(m_WindowSizeIndex);
    // Picture area relative to 1024x768, which is 786432 pixels. 800x600 gives about 0.61 and
    // 1280x960 gives 1.5625. Multiplying as double keeps a large stored size from wrapping.
    const float ratio = float(double(size.m_Width) * double(size.m_Height) / 786432.0);

    u32 textureMemory = device.m_VideoMemory;
    // Without DXT support the memory counts for a third, as textures then stay uncompressed. A
    // figure of 128 gives quality 3 with DXT, but 128 / 3 = 42 gives quality 1 without it. The
    // limits are exclusive: exactly 100 gives 2.
    if (!(device.m_Flags & kGfxFlagDxt))
        textureMemory /= 3;
    m_TexturesQuality = textureMemory > 100 ? 3 : textureMemory > 50 ? 2 : textureMemory > 28 ? 1 : 0;

    // The search runs only while no figures are known. The test is then repeated through the same
    // reference, so it relies on FindGpuPerf filling the record that GetGfxDeviceInfo returned.
    if (!(device.m_GpuPerf.m_Flags & kGpuPerfFound))
        FindGpuPerf(CClassicStringView());
    if (!(device.m_GpuPerf.m_Flags & kGpuPerfFound))
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] WARNING : GpuPerf not found => Automatic settings 'll be based upon device capabilities.\r\n";
        CClassicLog::Get().FlushSecondary();
        // Levels above 3 share the last row, which also keeps the index within the four rows.
        const CLevelRow& row = s_ByShaderLevel[device.m_ShaderLevel < 3 ? device.m_ShaderLevel : 3];
        Put(m_ZClip, row.m_ZClip);
        Put(m_ZClipAuto, row.m_ZClipAuto);
        Put(m_MaxFiltering, row.m_MaxFiltering);
        Put(m_AnisoQuality, row.m_AnisoQuality);
        Put(m_Shadows, row.m_Shadows);
        Put(m_ShaderQuality, row.m_ShaderQuality);
        Put(m_WaterGeom, row.m_WaterGeom);
        Put(m_ShowBackground, row.m_ShowBackground);
        // This path returns before the common ending, so it clears the forced effects itself along
        // with post effects.
        m_PostFxEnable = 0;
        m_WaterComplex = 0;
        m_ForceFxColors = 0;
        m_ForceFxMotionBlur = 0;
        return;
    }

    const CSystemGpuPerf& perf = device.m_GpuPerf;
    // Geometry is weighed against the scale only; picture size plays no part in it.
    const float geom = perf.m_Geom * scale;
    // Only Faster ever shortens the view here. With a figure of 100 the scaled value is 50, so
    // clipping is automatic at Medium distance and the background is hidden. A figure of 240 or
    // more scales to at least 120 and leaves clipping off.
    if (m_AutoScale == kDisplayAutoScaleFaster && geom < 120.0f)
    {
        m_ZClip = kDisplayZClipAuto;
        m_ZClipAuto = geom < 29.0f ? 0 : geom < 60.0f ? 1 : 2;
    }
    else
        m_ZClip = kDisplayZClipDisable;
    m_ShowBackground = m_ZClip == kDisplayZClipDisable ? 1 : 0;
    m_WaterComplex = 0;
    // After scaling, this needs a figure above 240 for Faster, above 120 for Normal and above 60
    // for Nicer.
    m_WaterGeom = geom > 120.0f ? 1 : 0;

    // 0 or 1, added to the Medium shadow value further down to reach High. That relies on the two
    // being neighbours in the enumeration.
    const u32 shadowBuffer = !m_DisableShadowBuffer && (device.m_Flags & kGfxFlagDepthTexture) ? 1 : 0;
    // Thresholds hold for 1024x768 at Normal and grow with the picture area. A threshold of 250
    // becomes about 391 at 1280x960 and about 153 at 800x600; Faster then asks twice that of the
    // card and Nicer half.
    const auto above = [&](float figure, float threshold) { return figure * scale > threshold * ratio; };
    m_PostFxEnable = 0;
    // Tests run from the most demanding to the least and the first that passes decides, so their
    // order matters. This is the only branch that turns post effects on.
    if (above(perf.m_Aniso16, 500))
    {
        m_MaxFiltering = kDisplayFilteringAnisotropic;
        m_AnisoQuality = 3;
        m_Shadows = kDisplayShadowsHigh;
        m_PostFxEnable = 1;
    }
    else if (above(perf.m_Aniso16, 250))
    {
        // Passing at 250 rather than 500 earns 8x, not 16x. It is the same filtering as the next
        // branch, but with High shadows even when no shadow buffer can be used.
        m_MaxFiltering = kDisplayFilteringAnisotropic;
        m_AnisoQuality = 2;
        m_Shadows = kDisplayShadowsHigh;
    }
    else if (above(perf.m_Aniso8, 250))
    {
        m_MaxFiltering = kDisplayFilteringAnisotropic;
        m_AnisoQuality = 2;
        m_Shadows = kDisplayShadowsMedium + shadowBuffer;
    }
    else if (above(perf.m_Aniso4, 250))
    {
        m_MaxFiltering = kDisplayFilteringAnisotropic;
        m_AnisoQuality = 1;
        m_Shadows = kDisplayShadowsMedium;
    }
    else if (above(perf.m_Aniso2, 250))
    {
        m_MaxFiltering = kDisplayFilteringAnisotropic;
        m_AnisoQuality = 0;
        m_Shadows = kDisplayShadowsMedium;
    }
    else if (above(perf.m_Aniso1, 250))
    {
        // Without anisotropic filtering m_AnisoQuality is left at its earlier value.
        m_MaxFiltering = kDisplayFilteringTrilinear;
        m_Shadows = kDisplayShadowsMinimum;
    }
    else
    {
        m_MaxFiltering = kDisplayFilteringBilinear;
        m_Shadows = kDisplayShadowsMinimum;
    }

    // Shader quality is judged apart from the filtering above. At 1024x768 and Normal, an
    // m_PArith20 of 140 gives 3; at 1280x960 the limit is about 203, so the same card falls
    // through to the m_PArith11 test.
    if (above(perf.m_PArith20, 130))
        m_ShaderQuality = 3;
    else if (above(perf.m_PArith11, 150))
        m_ShaderQuality = 2;
    else if (above(perf.m_Aniso1, 500))
        m_ShaderQuality = 1;
    else
        m_ShaderQuality = 0;
    ClearForcedFxWithoutPostFx();
}

/*
================
Archiving
================
*/

namespace
{

const u32 kWritten = kConfigChunkWritten;
const u32 kReadOnly = kConfigChunkReadOnly;

// Flags of 0x0B013000 + n.
const u32 s_ChunkFlags[] = {
    kReadOnly, kWritten, kReadOnly, kWritten, kWritten, kWritten, kReadOnly, kReadOnly,
    kWritten,  kWritten, kWritten,  kWritten, kReadOnly, kWritten, kWritten,
};
// The position in the flag table is the chunk number, so entry 12 belongs to 0x0B01300C. A new
// chunk needs its entry at the end of the table and a case in ArchiveChunk; inserting one in the
// middle would shift the flags of those after it.
const auto s_Chunks = MakeConfigChunkRun(0x0B013000, s_ChunkFlags);  // 0x0B013000 to 0x0B01300E

} // namespace

u32 CSystemConfigDisplay::GetChunkCount() const
{
    return s_Chunks.GetCount();
}

// Index 0 is CMwNod's own chunk, then the run follows in id order. The index is not checked and
// must be below GetChunkCount.
u32 CSystemConfigDisplay::GetChunkId(u32 index) const
{
    return s_Chunks.GetId(index);
}

u32 CSystemConfigDisplay::GetChunkFlags(u32 chunkId) const
{
    return s_Chunks.Holds(chunkId) ? s_Chunks.GetFlags(chunkId) : CMwNod::GetChunkFlags(chunkId);
}

// Handles the value block of older chunks, where parts tells which optional fields the layout
// contains. The order is fixed by the files. The quality level lies in the middle, so it is
// returned for the caller to apply once the whole block has been read.
u32 CSystemConfigDisplay::ArchiveLegacyBlock(CClassicArchive& archive, u32 parts)
{
    archive.ArchiveU32s(&m_Resolution.m_Width);
    archive.ArchiveU32s(&m_Resolution.m_Height);
    if (parts & kLegacyWindowSize)
        archive.ArchiveU32s(&m_WindowSizeIndex);
    archive.ArchiveU32s(&m_TexturesQuality);
    archive.ArchiveU32s(&m_ColorDepth);
    archive.ArchiveU32s(&m_ShaderQuality);
    archive.ArchiveU32s(&m_Antialiasing);
    archive.ArchiveU32s(&m_RefreshRate);
    archive.ArchiveBools(&m_VSync);
    archive.ArchiveBools(&m_FullScreen);
    archive.ArchiveU32s(&m_MaxFiltering);
    archive.ArchiveU32s(&m_Shadows);
    u32 level = 0;
    archive.ArchiveU32s(&level);
    if (parts & kLegacyShadowTail)
    {
        archive.ArchiveBools(&m_DisableShadowBuffer);
        archive.ArchiveU32s(&m_GpuSync);
        archive.ArchiveBools(&m_EmulateCursorGDI);
    }
    if (parts & kLegacySoftwareVertex)
    {
        // This layout has only a yes or no for software processing. Yes becomes Software and no
        // becomes Hardware; the middle choice, SoftwareVertexShader, cannot be expressed.
        u32 software = m_VertexProcess == kDisplayVertexSoftware;
        archive.ArchiveBools(&software);
        m_VertexProcess = software ? kDisplayVertexSoftware : kDisplayVertexHardware;
    }
    if (parts & kLegacyVertexProcess)
        archive.ArchiveU32s(&m_VertexProcess);
    if (parts & kLegacyOptimize)
        archive.ArchiveBools(&m_OptimizePartialDynaGeom);
    return level;
}

// The sequence and the kind of the calls in each case are the file layout, so reordering them or
// exchanging a bool call for a natural one makes existing files unreadable. New values go into a
// new chunk, as the small ones below do.
void CSystemConfigDisplay::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    switch (chunkId)
    {
    case 0x0B013001:
        archive.ArchiveU32s(&m_Resolution.m_Width);
        archive.ArchiveU32s(&m_Resolution.m_Height);
        archive.ArchiveU32s(&m_WindowSizeIndex);
        archive.ArchiveU32s(&m_ColorDepth);
        archive.ArchiveU32s(&m_Antialiasing);
        archive.ArchiveU32s(&m_RefreshRate);
        archive.ArchiveBools(&m_VSync);
        archive.ArchiveBools(&m_FullScreen);
        break;
    case 0x0B013003:
        archive.ArchiveBools(&m_DisableShadowBuffer);
        archive.ArchiveU32s(&m_GpuSync);
        archive.ArchiveBools(&m_EmulateCursorGDI);
        archive.ArchiveU32s(&m_VertexProcess);
        archive.ArchiveBools(&m_OptimizePartialDynaGeom);
        archive.ArchiveBools(&m_IgnoreDriverCrashes);
        break;
    case 0x0B013004:
        archive.ArchiveBools(&m_DisableColorWriteMask);
        break;
    case 0x0B013005:
        archive.ArchiveBools(&m_EnableFullscreenGDI);
        break;
    case 0x0B013008:
        archive.ArchiveU32s(&m_ZClip);
        archive.ArchiveU32s(&m_ZClipAuto);
        archive.ArchiveU32s(&m_ZClipNbBlock);
        break;
    case 0x0B013009:
    {
        u32 reserved = 0;                 // read and dropped
        archive.ArchiveU32s(&m_WaterGeom);
        // The slot holds no member any more but must stay, or the two bools after it would be read
        // from the wrong place. It is written as 0.
        archive.ArchiveU32s(&reserved);
        archive.ArchiveBools(&m_PostFxEnable);
        archive.ArchiveBools(&m_ShowBackground);
        break;
    }
    case 0x0B01300A:
        archive.ArchiveBools(&m_ForceFxColors);
        archive.ArchiveBools(&m_ForceFxMotionBlur);
        break;
    case 0x0B01300B:
        archive.ArchiveBools(&m_DisableZBufferRange);
        archive.ArchiveFloats(&m_AgpUseFactor);
        break;
    case 0x0B01300D:
        // Puts the scale in front of the body of 0x0B01300C, which is itself no longer written. A
        // change to that case would therefore alter this chunk as well.
        archive.ArchiveU32s(&m_AutoScale);
        ArchiveChunk(archive, 0x0B01300C); // then the older chunk's body
        break;
    case 0x0B01300E:
        archive.ArchiveBools(&m_WaterComplex);
        break;

    // Chunks of older files, read only.
    case 0x0B013000:
        SetLegacyQuality(ArchiveLegacyBlock(archive, kLegacyWindowSize | kLegacyShadowTail | kLegacyVertexProcess |
                                                         kLegacyOptimize));
        break;
    case 0x0B013002:
    {
        u32 old = 0;
        archive.ArchiveU32s(&m_TexturesQuality);
        archive.ArchiveU32s(&m_ShaderQuality);
        archive.ArchiveU32s(&m_MaxFiltering);
        archive.ArchiveU32s(&m_Shadows);
        archive.ArchiveU32s(&old);
        // The old numbers are moved up by one before translation: 1 becomes level 2 and so preset
        // Medium, 2 becomes level 3 and preset High, and 3 becomes level 4, set by hand. Anything
        // else becomes level 0, preset Minimum.
        SetLegacyQuality(old >= 1 && old <= 3 ? old + 1 : 0);
        break;
    }
    case 0x0B013006:
        archive.ArchiveU32s(&m_AnisoQuality);
        break;
    case 0x0B013007:
    {
        u32 level = 0;
        archive.ArchiveU32s(&m_TexturesQuality);
        archive.ArchiveU32s(&m_ShaderQuality);
        archive.ArchiveU32s(&m_MaxFiltering);
        archive.ArchiveU32s(&m_Shadows);
        archive.ArchiveU32s(&level);
        archive.ArchiveU32s(&m_AnisoQuality);
        // Applied after m_AnisoQuality is read, so that a preset has the last word: level 2
        // selects Medium, which sets it to 0, while level 0 selects Minimum, which keeps the value
        // from the file.
        SetLegacyQuality(level);
        break;
    }
    case 0x0B01300C:
        // Both are taken as raw values, with no preset applied yet; OnArchiveLoaded does that once
        // the other chunks are in.
        archive.ArchiveBools(&m_Customize);
        archive.ArchiveU32s(&m_Preset);
        archive.ArchiveU32s(&m_TexturesQuality);
        archive.ArchiveU32s(&m_ShaderQuality);
        archive.ArchiveU32s(&m_MaxFiltering);
        archive.ArchiveU32s(&m_Shadows);
        archive.ArchiveU32s(&m_AnisoQuality);
        break;
    default:
        CMwNod::ArchiveChunk(archive, chunkId);
        break;
    }
}

// Brings the quality members in line with the loaded choice. A named preset or the automatic mode
// replaces the individual values from the file, so the automatic ones follow the card now present;
// with Customize and preset None they stay as read.
void CSystemConfigDisplay::OnArchiveLoaded()
{
    // Kept aside because the VeryHigh preset writes its own values over both. A file with
    // VeryHigh, colors 1 and motion blur 0 would otherwise end with 0 and 1.
    const u32 forceFxColors = m_ForceFxColors;
    const u32 forceFxMotionBlur = m_ForceFxMotionBlur;
    if (m_Customize)
        SetPreset(m_Preset);
    else
        AutoSettings();
    // The file's values return only where post effects ended up on; otherwise both stay at the 0
    // they were just given.
    if (m_PostFxEnable)
    {
        m_ForceFxColors = forceFxColors;
        m_ForceFxMotionBlur = forceFxMotionBlur;
    }
}
