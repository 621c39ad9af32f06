/*
 * Shows a display settings record in the controls of a dialog page and writes the controls back
 * into a record. LoadFromDisplay copies the record into the members and UpdateData(false) sends
 * them to the controls; StoreToDisplay goes the other way, starting with UpdateData(true). Preset,
 * Customize and depth limit changes go through Preview, which does both on a temporary copy, so
 * the settings stay as they were. OnInitDialog fills the combos from what the graphics device
 * supports. The label keys chosen by the last load are kept so that SetTexts can translate them
 * again.
 */
#include "frontend/DisplayPage.h"

#include "frontend/AdvancedDlg.h"
#include "frontend/AdvancedPages.h"
#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndText.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "objectmodel/MwMemberInfo.h"
#include "platform/ui/DataExchange.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"
#include "system/SystemHost.h"

#include <string>

using namespace platform::ui;

namespace
{

// Members whose value names fill the combos. The item index is cast straight to and from the
// record's value, so the order of the names must follow the values; filtering, which combines two
// fields, goes through FilteringItem instead.
constexpr u32 kPresetMemberId = 0x0B013005;
constexpr u32 kAntialiasingMemberId = 0x0B013007;
constexpr u32 kShaderQualityMemberId = 0x0B013008;
constexpr u32 kTexturesQualityMemberId = 0x0B013009;
constexpr u32 kZClipMemberId = 0x0B01300C;
constexpr u32 kZClipAutoMemberId = 0x0B01300D;
constexpr u32 kShadowsMemberId = 0x0B013015;

constexpr int kSectionDisplay = 0;

// The filtering combo's items: bilinear, trilinear, then anisotropic at 2x to 16x.
const char* const kFilteringNames[] = {
    "|MaxFiltering|Bilinear",        "|MaxFiltering|Trilinear",       "|MaxFiltering|Anisotropic  2x",
    "|MaxFiltering|Anisotropic  4x", "|MaxFiltering|Anisotropic  8x", "|MaxFiltering|Anisotropic 16x",
};
constexpr int kFilteringCount = 6;
// Qualities 0 to 3 take items 2 to 5 of the filtering combo, so this count, kFilteringCount and
// the name table have to change together.
constexpr u32 kAnisoQualityCount = 4;

// The shader level each preset needs.
const u16 kPresetShaderLevel[] = {0, 0, 1, 2, 3, 3};

// The labels the page keeps, in the order of m_Labels; the last three change with the record.
const int kLabelIds[CDisplayPage::kLabelCount] = {
    IDC_DISPLAY_CUSTOMIZE_LABEL,   IDC_DISPLAY_SHADER_LABEL,       IDC_DISPLAY_TEXTURES_LABEL,
    IDC_DISPLAY_FILTERING_LABEL,   IDC_DISPLAY_ANTIALIASING_LABEL, IDC_DISPLAY_SHADOWS_LABEL,
    IDC_DISPLAY_ZCLIP_LABEL,       IDC_DISPLAY_WATER_GEOM_LABEL,   IDC_DISPLAY_WATER_COMPLEX_LABEL,
    IDC_DISPLAY_POSTFX_LABEL,      IDC_DISPLAY_FX_COLORS_LABEL,    IDC_DISPLAY_FX_BLUR_LABEL,
    IDC_DISPLAY_PRESET_LABEL,      IDC_DISPLAY_DEPTH_LABEL,        IDC_DISPLAY_GROUP,
};
// In the order of the first twelve entries of kLabelIds; SetTexts pairs the two by index.
const char16_t* const kFixedLabels[] = {
    u"Customize", u"Shader quality", u"Texture quality", u"Max filtering", u"Antialiasing", u"Shadows",
    u"Limit depth", u"Water geometry", u"Complex water", u"PostProcess FXs", u"Force Dynamic Colors",
    u"Force Motion Blur",
};
// Positions in kLabelIds. kPresetLabel is also the number of fixed labels, the bound of the loop
// in SetTexts, so a new fixed label goes before it and moves all three.
constexpr int kPresetLabel = 12, kDepthLabel = 13, kGroupLabel = 14;

// Folds the filtering mode and the anisotropic quality into one combo index: anisotropic at
// quality 2 gives item 4, the 8x entry. A mode or quality without an item gives -1, which
// StoreToDisplay takes as leave the record's filtering alone.
int FilteringItem(const CSystemConfigDisplay& display)
{
    switch (display.m_MaxFiltering)
    {
    // Point filtering has no item of its own and is shown as bilinear, so a store writes it back
    // as bilinear.
    case kDisplayFilteringPoint:
    case kDisplayFilteringBilinear: return 0;
    case kDisplayFilteringTrilinear: return 1;
    case kDisplayFilteringAnisotropic:
        return display.m_AnisoQuality < kAnisoQualityCount ? 2 + int(display.m_AnisoQuality) : -1;
    default: return -1;
    }
}

std::u16string Decimal(u32 value)
{
    CClassicString text;
    text.SetIntEx(value, false, 0, false, false, false);
    const CClassicStringInt wide(text.GetView());
    // The view points into the local string, so the text is copied out before that string is
    // destroyed.
    return std::u16string(ToView(wide));
}

} // namespace

CDisplayPage::CDisplayPage(Dialog* parent) : Dialog(kDisplayPageTemplate, parent)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { OnReset(); });
    On(IDC_DISPLAY_ZCLIP, Notify::SelChange, [this] { OnZClipChange(); });
    On(IDC_DISPLAY_COMPATIBILITY, Notify::Clicked, [this] { OnCompatibility(); });
    On(IDC_DISPLAY_POSTFX, Notify::Clicked, [this] { OnPostFx(); });
    On(IDC_DISPLAY_CUSTOMIZE, Notify::Clicked, [this] { OnCustomize(); });
    // A new preset and a click on Customize need the same recalculation, so they share one
    // handler.
    On(IDC_DISPLAY_PRESET, Notify::SelChange, [this] { OnCustomize(); });
}

// Without a settings record this answers false, the same as normal mode.
bool CDisplayPage::IsSafeMode() const
{
    const CSystemConfig* config = AppConfig();
    return config && config->m_IsSafeMode;
}

bool CDisplayPage::OnInitDialog()
{
    Dialog::OnInitDialog();
    const CSystemGfxDeviceInfo& device = GetGfxDeviceInfo();
    const u32 shader = device.m_ShaderLevel;
    GetItem(IDC_DISPLAY_DEVICE).SetWindowText(ToView(CClassicStringInt(device.m_Description.GetView())));
    std::u16string memory = Tr(u"%d Mb");
    // The placeholder is searched for in the translated text, since a translation may put it
    // anywhere; a translation without it is shown as it is.
    const std::size_t at = memory.find(u"%d");
    if (at != std::u16string::npos)
        memory.replace(at, 2, Decimal(device.m_VideoMemory));
    GetItem(IDC_DISPLAY_MEMORY).SetWindowText(memory);

    FillEnum(*this, IDC_DISPLAY_ANTIALIASING, kAntialiasingMemberId, UpTo(device.GetMultisampleLevels()));
    FillEnum(*this, IDC_DISPLAY_SHADER, kShaderQualityMemberId, UpTo(shader));
    FillEnum(*this, IDC_DISPLAY_TEXTURES, kTexturesQualityMemberId);
    FillEnum(*this, IDC_DISPLAY_SHADOWS, kShadowsMemberId);
    FillEnum(*this, IDC_DISPLAY_ZCLIP, kZClipMemberId);
    FillEnum(*this, IDC_DISPLAY_ZCLIP_AUTO, kZClipAutoMemberId);

    // The filtering list belongs to no single member, so its description is built here from the
    // local name table and handed to FillEnumCombo directly.
    CMwMemberInfo filtering;
    filtering.m_ValueNames = kFilteringNames;
    filtering.m_ValueCount = kFilteringCount;
    ComboBox filteringCombo = GetComboBox(IDC_DISPLAY_FILTERING);
    // The highest supported item is one above the base 2 logarithm of the anisotropy: 8x has
    // logarithm 3 and is item 4. The cap at 4 stops at item 5, the last one.
    FillEnumCombo(filtering, filteringCombo, UpTo(1 + (device.GetAnisoLog2() < 4 ? device.GetAnisoLog2() : 4)));

    // One bit per preset, set when the card's shader level reaches what the preset needs. Level 2
    // passes the first four entries and gives 0x0F; level 3 gives 0x3F.
    u32 presets = 0;
    for (u32 p = 0; p < sizeof kPresetShaderLevel / sizeof kPresetShaderLevel[0]; ++p)
        if (shader >= kPresetShaderLevel[p])
            presets |= 1u << p;
    FillEnum(*this, IDC_DISPLAY_PRESET, kPresetMemberId, presets);

    const CSystemConfig* config = AppConfig();
    const CSystemConfigDisplay* display = config ? DisplayInUse(*const_cast<CSystemConfig*>(config)) : nullptr;
    const bool postFx = display && display->m_PostFxEnable;
    GetItem(IDC_DISPLAY_FX_COLORS).EnableWindow(postFx);
    GetItem(IDC_DISPLAY_FX_BLUR).EnableWindow(postFx);
    // LoadFromDisplay does not touch the enabling of these two controls, so it is decided here:
    // antialiasing stays open under a preset and closes only in safe mode.
    GetItem(IDC_DISPLAY_ANTIALIASING).EnableWindow(!IsSafeMode());
    GetItem(IDC_PAGE_RESET).EnableWindow(!IsSafeMode());
    return true;
}

// One list serves both directions, so a control added here is both shown by LoadFromDisplay and
// read by StoreToDisplay.
void CDisplayPage::DoDataExchange(DataExchange& dx)
{
    for (int i = 0; i < kLabelCount; ++i)
        DDX_Text(dx, kLabelIds[i], m_Labels[i]);
    DDX_Check(dx, IDC_DISPLAY_CUSTOMIZE, m_Customize);
    DDX_CBIndex(dx, IDC_DISPLAY_PRESET, m_Preset);
    DDX_CBIndex(dx, IDC_DISPLAY_SHADER, m_Shader);
    DDX_CBIndex(dx, IDC_DISPLAY_TEXTURES, m_Textures);
    DDX_CBIndex(dx, IDC_DISPLAY_FILTERING, m_Filtering);
    DDX_CBIndex(dx, IDC_DISPLAY_ANTIALIASING, m_Antialiasing);
    DDX_CBIndex(dx, IDC_DISPLAY_SHADOWS, m_Shadows);
    DDX_CBIndex(dx, IDC_DISPLAY_ZCLIP, m_ZClip);
    DDX_CBIndex(dx, IDC_DISPLAY_ZCLIP_AUTO, m_ZClipAuto);
    DDX_Text(dx, IDC_DISPLAY_ZCLIP_BLOCKS, m_ZClipNbBlock);
    DDX_Check(dx, IDC_DISPLAY_WATER_GEOM, m_WaterGeom);
    DDX_Check(dx, IDC_DISPLAY_WATER_COMPLEX, m_WaterComplex);
    DDX_Check(dx, IDC_DISPLAY_POSTFX, m_PostFx);
    DDX_Check(dx, IDC_DISPLAY_FX_COLORS, m_ForceFxColors);
    DDX_Check(dx, IDC_DISPLAY_FX_BLUR, m_ForceFxMotionBlur);
}

// Changes the member only; the text reaches the control with a later UpdateData(false).
void CDisplayPage::SetLabel(int index, const char16_t* key)
{
    m_Labels[index] = key ? Tr(key) : u"";
}

void CDisplayPage::LoadFromConfig(CSystemConfig& config)
{
    if (const CSystemConfigDisplay* display = DisplayInUse(config))
        LoadFromDisplay(*display);
}

// Loading reads the record in use, while storing targets m_Display. The safe mode test keeps
// values loaded from another record out of the normal one.
void CDisplayPage::StoreToConfig(CSystemConfig& config)
{
    if (!config.m_IsSafeMode && config.m_Display)
        StoreToDisplay(*config.m_Display);
}

// The record may be Preview's temporary copy, so the choices below are made from the argument and
// not from the application's settings; only safe mode is asked of the application.
void CDisplayPage::LoadFromDisplay(const CSystemConfigDisplay& display)
{
    const bool safe = IsSafeMode();
    m_ZClipNbBlock = Decimal(display.m_ZClipNbBlock);
    m_Customize = display.m_Customize != 0;
    m_Preset = int(display.m_Preset);
    m_Shader = int(display.m_ShaderQuality);
    m_Textures = int(display.m_TexturesQuality);
    m_Filtering = FilteringItem(display);
    m_Antialiasing = int(display.m_Antialiasing);
    m_Shadows = int(display.m_Shadows);
    m_ZClip = int(display.m_ZClip);
    m_ZClipAuto = int(display.m_ZClipAuto);
    m_WaterGeom = display.m_WaterGeom != 0;
    m_WaterComplex = display.m_WaterComplex != 0;
    m_PostFx = display.m_PostFxEnable != 0;
    m_ForceFxColors = display.m_ForceFxColors != 0;
    m_ForceFxMotionBlur = display.m_ForceFxMotionBlur != 0;

    // The depth limit's second control: the automatic depth, the block count, or neither.
    const bool autoDepth = display.m_ZClip == kDisplayZClipAuto;
    const bool fixedDepth = display.m_ZClip == kDisplayZClipFixed;
    // The keys point to string literals, so they stay valid after the record is gone.
    m_DepthKey = autoDepth ? u"Maximum depth" : fixedDepth ? u"Blocks count" : nullptr;
    GetItem(IDC_DISPLAY_ZCLIP_AUTO).ShowWindow(autoDepth);
    GetItem(IDC_DISPLAY_ZCLIP_BLOCKS).ShowWindow(fixedDepth);

    // The quality controls open only for a custom choice with no preset; under a preset they still
    // show the values but cannot be changed.
    const bool editable = !safe && display.m_Customize && display.m_Preset == kDisplayPresetNone;
    for (int id : {IDC_DISPLAY_SHADER, IDC_DISPLAY_TEXTURES, IDC_DISPLAY_FILTERING, IDC_DISPLAY_SHADOWS,
                   IDC_DISPLAY_ZCLIP, IDC_DISPLAY_ZCLIP_AUTO, IDC_DISPLAY_ZCLIP_BLOCKS, IDC_DISPLAY_POSTFX,
                   IDC_DISPLAY_WATER_COMPLEX})
        GetItem(id).EnableWindow(editable);
    // Water geometry also needs the depth limit to be off, in step with OnZClipChange, which
    // clears it when a limit is chosen.
    GetItem(IDC_DISPLAY_WATER_GEOM).EnableWindow(editable && display.m_ZClip == kDisplayZClipDisable);
    GetItem(IDC_DISPLAY_CUSTOMIZE).EnableWindow(!safe);

    const bool presets = !safe && display.m_Customize;
    GetItem(IDC_DISPLAY_PRESET).ShowWindow(presets);
    GetItem(IDC_DISPLAY_PRESET).EnableWindow(presets);
    m_PresetKey = presets ? u"Preset" : nullptr;
    m_GroupKey = safe                 ? u"Safe mode settings"
                 : display.m_Customize ? u"Custom settings"
                                       : u"Settings adapted to your graphic card";
    SetLabel(kPresetLabel, m_PresetKey);
    SetLabel(kDepthLabel, m_DepthKey);
    SetLabel(kGroupLabel, m_GroupKey);

    // The forced effects follow the record's post-processing switch.
    GetItem(IDC_DISPLAY_FX_COLORS).EnableWindow(m_PostFx);
    GetItem(IDC_DISPLAY_FX_BLUR).EnableWindow(m_PostFx);
    // Has to come last: it sends the members, the three labels just set included, to the controls.
    UpdateData(false);
}

// Overwrites only the fields this page shows and reads some old values as it goes, so the record
// passed in must already be filled; Preview therefore starts from a copy of the record in use.
void CDisplayPage::StoreToDisplay(CSystemConfigDisplay& display)
{
    UpdateData(true);
    CClassicString blocks;
    blocks.AssignWideText(m_ZClipNbBlock.c_str());
    u32 count = 0;
    // Text that does not parse as an unsigned number is stored as 0.
    display.m_ZClipNbBlock = blocks.ParseUInt(count) ? count : 0;
    // Bilinear and trilinear leave the stored anisotropic quality untouched. Item 5 gives quality
    // 3, the reverse of FilteringItem.
    if (m_Filtering == 0)
        display.m_MaxFiltering = kDisplayFilteringBilinear;
    else if (m_Filtering == 1)
        display.m_MaxFiltering = kDisplayFilteringTrilinear;
    else if (m_Filtering >= 2 && m_Filtering < kFilteringCount)
    {
        display.m_MaxFiltering = kDisplayFilteringAnisotropic;
        display.m_AnisoQuality = u32(m_Filtering - 2);
    }
    display.m_Preset = Chosen(m_Preset, display.m_Preset);
    display.m_ShaderQuality = Chosen(m_Shader, display.m_ShaderQuality);
    display.m_TexturesQuality = Chosen(m_Textures, display.m_TexturesQuality);
    display.m_Antialiasing = Chosen(m_Antialiasing, display.m_Antialiasing);
    display.m_Shadows = Chosen(m_Shadows, display.m_Shadows);
    display.m_ZClip = Chosen(m_ZClip, display.m_ZClip);
    display.m_ZClipAuto = Chosen(m_ZClipAuto, display.m_ZClipAuto);
    // The fields are written directly, without SetCustomize or SetPreset; OnCustomize calls those
    // on its copy.
    display.m_Customize = m_Customize;
    display.m_WaterGeom = m_WaterGeom;
    display.m_WaterComplex = m_WaterComplex;
    display.m_PostFxEnable = m_PostFx;
    display.m_ForceFxColors = m_ForceFxColors;
    display.m_ForceFxMotionBlur = m_ForceFxMotionBlur;
}

// The change is a plain function pointer, so the lambdas passed in cannot capture and receive the
// page as an argument. Storing first keeps edits not yet saved and refreshes the page's members
// before the change reads them.
void CDisplayPage::Preview(void (*change)(CSystemConfigDisplay& preview, CDisplayPage& page))
{
    CSystemConfig* config = AppConfig();
    const CSystemConfigDisplay* display = config ? DisplayInUse(*config) : nullptr;
    if (!display)
        return;
    CSystemConfigDisplay preview(*display);
    StoreToDisplay(preview);
    change(preview, *this);
    LoadFromDisplay(preview);
}

// The preset chosen, or the automatic choice when Customize is off, shown in the controls.
void CDisplayPage::OnCustomize()
{
    Preview([](CSystemConfigDisplay& preview, CDisplayPage& page) {
        // The preset is applied while Customize is on, and the box's own state is set last so that
        // the copy ends as the player ticked it.
        preview.SetCustomize(true);
        preview.SetPreset(Chosen(page.m_Preset, preview.m_Preset));
        preview.SetCustomize(page.m_Customize);
    });
}

// A depth limit leaves no room for the water geometry nor the background.
void CDisplayPage::OnZClipChange()
{
    Preview([](CSystemConfigDisplay& preview, CDisplayPage&) {
        // Runs on the copy after the controls were stored, so it sees the new limit. Going back to
        // no limit can open the water geometry box again but does not tick it.
        if (preview.m_ZClip != kDisplayZClipDisable)
        {
            preview.m_WaterGeom = 0;
            preview.m_ShowBackground = 0;
        }
    });
}

// Reads the box itself and only opens or closes the two forced effects; their ticks are kept, and
// the members catch up at the next store.
void CDisplayPage::OnPostFx()
{
    const bool on = GetButton(IDC_DISPLAY_POSTFX).GetCheck();
    GetItem(IDC_DISPLAY_FX_COLORS).EnableWindow(on);
    GetItem(IDC_DISPLAY_FX_BLUR).EnableWindow(on);
}

void CDisplayPage::OnCompatibility()
{
    RunDisplayCompatDlg(*this);
}

// Unlike the previews, this writes into the application's settings at once. The page is reloaded
// after the reset so that it shows the resulting record.
void CDisplayPage::OnReset()
{
    CSystemConfig* config = AppConfig();
    if (!config)
        return;
    StoreToConfig(*config);
    GetFrontEndApp()->ResetConfigSection(kSectionDisplay);
    LoadFromConfig(*config);
    // A parent of another type gives null here, and the reload is skipped.
    if (auto* advanced = dynamic_cast<CAdvancedDlg*>(GetParent()))
        advanced->ReloadParent();
}

void CDisplayPage::SetTexts()
{
    for (int i = 0; i < kPresetLabel; ++i)
        SetLabel(i, kFixedLabels[i]);
    // Before the first load these keys are null, which gives empty labels.
    SetLabel(kPresetLabel, m_PresetKey);
    SetLabel(kDepthLabel, m_DepthKey);
    SetLabel(kGroupLabel, m_GroupKey);
    GetItem(IDC_PAGE_RESET).SetWindowText(Tr(u"Reset to defaults"));
    FillEnum(*this, IDC_DISPLAY_SHADOWS, kShadowsMemberId);
}
