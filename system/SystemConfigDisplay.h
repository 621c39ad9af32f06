// CSystemConfigDisplay: the display half of the settings: resolution, colour depth, full screen,
// the quality levels and the driver compatibility switches. The quality members come from the
// automatic choice (the graphics-card figures, else the device's shader level), from one of five
// presets, or are edited one by one (Customize on, Preset None).
//
// Enumeration members hold a u32 index into their names; a file may store any value, so every
// reader of one bounds-checks it (the tables here index only through checked helpers).
#pragma once

#include "objectmodel/MwNod.h"
#include "system/SystemClassIds.h"

// Values of the enumeration members (index into their names).
enum : u32
{
    kDisplayAutoScaleFaster = 0,
    kDisplayAutoScaleNormal = 1,
    kDisplayAutoScaleNicer = 2,

    kDisplayPresetNone = 0,
    kDisplayPresetMinimum = 1,
    kDisplayPresetLow = 2,
    kDisplayPresetMedium = 3,
    kDisplayPresetHigh = 4,
    kDisplayPresetVeryHigh = 5,

    kDisplayColorDepth16 = 0,
    kDisplayColorDepth32 = 1,

    kDisplayFilteringPoint = 0,
    kDisplayFilteringBilinear = 1,
    kDisplayFilteringTrilinear = 2,
    kDisplayFilteringAnisotropic = 3,

    kDisplayZClipDisable = 0,
    kDisplayZClipAuto = 1,
    kDisplayZClipFixed = 2,

    kDisplayShadowsNone = 0,
    kDisplayShadowsMinimum = 1,
    kDisplayShadowsMedium = 2,
    kDisplayShadowsHigh = 3,
    kDisplayShadowsComplex = 4,

    kDisplayGpuSyncImmediate = 7,

    kDisplayVertexHardware = 0,
    kDisplayVertexSoftwareShader = 1,
    kDisplayVertexSoftware = 2,
};

struct CSystemResolution
{
    u32 m_Width;
    u32 m_Height;
};

// The window sizes of window mode, chosen by the window-size index.
constexpr u32 kDisplayWindowSizeCount = 4;
extern const CSystemResolution g_DisplayWindowSizes[kDisplayWindowSizeCount];
// The window size of an index; an index outside the table gives entry 0.
const CSystemResolution& DisplayWindowSize(u32 index);

class CSystemConfigDisplay : public CMwNod
{
    MW_DECLARE_CLASS(CSystemConfigDisplay, CMwNod, kSystemClassId_CSystemConfigDisplay)

    CSystemConfigDisplay();
    CSystemConfigDisplay(const CSystemConfigDisplay& other); // a fresh node (count 0), every value copied
    CSystemConfigDisplay& operator=(const CSystemConfigDisplay& other);

    // Everything but AutoScale, Customize, Preset and the quality members, then the preset when
    // Customize is set, else the automatic choice.
    void SetDefaults();
    void SetSafeDefaults(bool color32, const CSystemResolution& resolution);
    void SetCustomize(bool on);           // switching it off runs the automatic choice at once
    void SetPreset(u32 preset);           // 0 or above 5 only stores it
    // Level of older files: 0-3 a preset (level + 1), 4 the stored values kept as custom, any
    // other the automatic choice.
    void SetLegacyQuality(u32 level);
    void AutoSettings();                  // nothing while Customize is set

    u32 GetChunkCount() const override;
    u32 GetChunkId(u32 index) const override;
    u32 GetChunkFlags(u32 chunkId) const override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
    void OnArchiveLoaded() override;

    // Not reflected.
    CSystemResolution m_Resolution = {0, 0};
    u32 m_WindowSizeIndex = 0;

    // Reflected, in member-table order. Bools are 0 or 1.
    u32 m_FullScreen = 0;
    u32 m_RefreshRate = 0;                // Hz, 0 the default rate
    u32 m_VSync = 0;
    u32 m_AutoScale = kDisplayAutoScaleNormal;
    u32 m_Customize = 0;
    u32 m_Preset = kDisplayPresetNone;
    u32 m_ColorDepth = kDisplayColorDepth16;
    u32 m_Antialiasing = 0;
    u32 m_ShaderQuality = 0;
    u32 m_TexturesQuality = 0;
    u32 m_MaxFiltering = kDisplayFilteringPoint;
    u32 m_AnisoQuality = 1;
    u32 m_ZClip = kDisplayZClipDisable;
    u32 m_ZClipAuto = 1;
    u32 m_ZClipNbBlock = 10;
    u32 m_WaterGeom = 0;
    u32 m_WaterComplex = 0;
    u32 m_PostFxEnable = 0;
    u32 m_ForceFxColors = 0;
    u32 m_ForceFxMotionBlur = 0;
    u32 m_ShowBackground = 0;
    u32 m_Shadows = kDisplayShadowsNone;
    u32 m_GpuSync = 0;
    u32 m_GpuSyncTimeOut = 10000;         // ms; stored in no chunk
    u32 m_VertexProcess = kDisplayVertexHardware;
    u32 m_DisableShadowBuffer = 0;
    u32 m_EmulateCursorGDI = 0;
    u32 m_OptimizePartialDynaGeom = 0;
    u32 m_IgnoreDriverCrashes = 1;
    u32 m_DisableColorWriteMask = 0;
    u32 m_DisableZBufferRange = 0;
    u32 m_EnableFullscreenGDI = 0;
    float m_AgpUseFactor = 0.0f;

    // The display block of older chunks (here and in the settings record's): u32 width, u32
    // height, [u32 window-size index], u32 TexturesQuality, ColorDepth, ShaderQuality,
    // Antialiasing, RefreshRate, bool VSync, bool FullScreen, u32 MaxFiltering, Shadows, level,
    // then the tail parts asked for, in the order of their bits. Gives the level, not applied.
    enum : u32
    {
        kLegacyWindowSize = 0x01,         // the window-size index after the height
        kLegacyShadowTail = 0x02,         // bool DisableShadowBuffer, u32 GpuSync, bool EmulateCursorGDI
        kLegacySoftwareVertex = 0x04,     // bool: VertexProcess Software (2) when true, else Hardware
        kLegacyVertexProcess = 0x08,      // u32 VertexProcess
        kLegacyOptimize = 0x10,           // bool OptimizePartDyna
    };
    u32 ArchiveLegacyBlock(CClassicArchive& archive, u32 parts);

private:
    void ClearForcedFxWithoutPostFx();
};
