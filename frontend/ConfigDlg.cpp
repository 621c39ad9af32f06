/*
 * Moves settings between the application's settings record and the dialog's controls. OnInitDialog
 * fills the combos and sorts the adapter's modes into m_Resolutions, one list for each screen
 * ratio, before LoadFromConfig selects the stored values. StoreToConfig goes the other way and
 * runs before a save, before the advanced settings and on a safe mode click. The audio values and
 * labels pass through members by way of UpdateData, while combos and the other check boxes are
 * read and set directly. m_ShownClass remembers which list the resolution combo holds, so that its
 * selection can be turned back into a size.
 */
#include "frontend/ConfigDlg.h"

#include "frontend/BenchDlg.h"
#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndText.h"
#include "frontend/MainDlg.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwMemberInfo.h"
#include "platform/ui/DataExchange.h"
#include "system/SystemConfig.h"
#include "system/SystemEngine.h"

#include <cmath>

using namespace platform::ui;

namespace
{

constexpr u32 kAutoScaleMemberId = 0x0B013003;
constexpr u32 kNetworkConnectionMemberId = 0x0B00500B;

// A label's place here is also its index in m_Labels, both in DoDataExchange and in SetLabel.
const int kLabelIds[CConfigDlg::kLabelCount] = {
    IDC_CONFIG_LANGUAGE_LABEL, IDC_CONFIG_FULLSCREEN_LABEL, IDC_CONFIG_RESOLUTION_LABEL, IDC_CONFIG_RATIO_LABEL,
    IDC_CONFIG_QUALITY_LABEL,  IDC_CONFIG_AUDIO_LABEL,      IDC_CONFIG_SOUND_LABEL,      IDC_CONFIG_MUSIC_LABEL,
    IDC_CONFIG_SAFE_MODE_LABEL, IDC_CONFIG_CONNECTION_LABEL,
};

// An id missing from the table gives 0, the language label's slot, so a label handed to SetLabel
// needs its row in kLabelIds first.
int LabelIndex(int id)
{
    for (int i = 0; i < CConfigDlg::kLabelCount; ++i)
        if (kLabelIds[i] == id)
            return i;
    return 0;
}

// In the order of RatioClass's results, because the ratio combo's selection is used directly as
// the class.
const char16_t* const kRatioNames[CConfigDlg::kRatioClassCount] = {u"< 4:3", u"4:3", u"> 4:3 (wider)"};

CSystemConfigDisplay* DisplayInUse(CSystemConfig& config)
{
    return config.m_IsSafeMode ? config.m_DisplaySafe : config.m_Display;
}

// Without a description of the member the combo is left as it is.
void FillEnum(Dialog& dialog, int comboId, u32 memberId)
{
    if (const CMwMemberInfo* member = GetMemberInfoById(memberId))
    {
        ComboBox combo = dialog.GetComboBox(comboId);
        FillEnumCombo(*member, combo, 0xFFFFFFFF);
    }
}

// The combo's selection when it is one of the list's, else the value kept.
u32 Selection(Dialog& dialog, int comboId, u32 kept)
{
    ComboBox combo = dialog.GetComboBox(comboId);
    const int selection = combo.GetCurSel();
    return selection >= 0 && selection < combo.GetCount() ? u32(selection) : kept;
}

// Rounds instead of truncating, so that a stored slider position comes back unchanged: position 29
// is stored as about 0.28999999, which truncation would show as 28. Values outside 0 to 1 end at 0
// or 100.
int Percent(float value)
{
    const long position = std::lround(double(value) * 100.0);
    return int(position < 0 ? 0 : position > 100 ? 100 : position);
}

CClassicStringInt SizeText(u32 width, u32 height)
{
    CClassicStringInt text;
    text.AppendFormat("%dx%d", int(width), int(height));
    return text;
}

} // namespace

CConfigDlg::CConfigDlg() : Dialog(kConfigDlgTemplate)
{
    On(IDC_CONFIG_SAVE, Notify::Clicked, [this] { OnSave(); });
    On(IDC_CONFIG_ADVANCED, Notify::Clicked, [this] { OnAdvanced(); });
    On(IDC_CONFIG_RATIO, Notify::SelChange, [this] { OnRatioChange(); });
    On(IDC_CONFIG_LANGUAGE, Notify::SelChange, [this] { OnLanguageChange(); });
    On(IDC_CONFIG_SAFE_MODE, Notify::Clicked, [this] { OnSafeMode(); });
    On(IDC_CONFIG_BENCH, Notify::Clicked, [this] { OnBench(); });
    On(IDC_CONFIG_FULLSCREEN, Notify::Clicked, [this] { OnFullScreen(); });
}

// Gives the index of a list in m_Resolutions: 1280x1024 (1.25) is 0, 1024x768 is 1 and 1280x720
// (about 1.78) is 2. A height of zero counts as wide, which avoids the division.
int CConfigDlg::RatioClass(u32 width, u32 height)
{
    if (height == 0)
        return 2;
    const long double ratio = static_cast<long double>(width) / height;
    const float fourThirds = 4.0f / 3.0f;
    // 4/3 as a float is slightly above the exact ratio, so without the tolerance 1024x768 would
    // compare as narrower than 4:3.
    const float tolerance = 0.00001f;
    if (ratio < static_cast<long double>(fourThirds - tolerance))
        return 0;
    if (ratio > static_cast<long double>(fourThirds + tolerance))
        return 2;
    return 1;
}

// The list must already be ordered by width. The scan passes all entries of the same width before
// it stops, so it meets an equal size wherever it stands among them. Adding 800x600 to 640x480,
// 800x500, 1024x768 puts it at index 2; adding it again changes nothing.
void CConfigDlg::InsertResolution(std::vector<CSystemResolution>& list, const CSystemResolution& size)
{
    size_t place = 0;
    while (place < list.size() && list[place].m_Width <= size.m_Width)
    {
        if (list[place].m_Width == size.m_Width && list[place].m_Height == size.m_Height)
            return; // each size once, whatever the order of the adapter's rates
        ++place;
    }
    list.insert(list.begin() + std::ptrdiff_t(place), size);
}

// UpdateData(true) carries the controls into these members, UpdateData(false) the members into the
// controls. A member changed in code shows up only after the latter, and a pending change in a
// member is lost by the former.
void CConfigDlg::DoDataExchange(DataExchange& dx)
{
    DDX_Slider(dx, IDC_CONFIG_SOUND_VOLUME, m_SoundVolume);
    DDX_Slider(dx, IDC_CONFIG_MUSIC_VOLUME, m_MusicVolume);
    DDX_Check(dx, IDC_CONFIG_AUDIO, m_AudioEnabled);
    for (int i = 0; i < kLabelCount; ++i)
        DDX_Text(dx, kLabelIds[i], m_Labels[i]);
}

// The lists are built before LoadFromConfig, which looks up the stored resolution in m_Resolutions
// and selects entries by index.
bool CConfigDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    CFrontEndApp* app = GetFrontEndApp();
    CSystemEngine* system = CSystemEngine::Get();

    // Every language under its own name.
    ComboBox languages = GetComboBox(IDC_CONFIG_LANGUAGE);
    languages.ResetContent();
    for (u32 i = 0; i < app->m_Languages.GetCount(); ++i)
    {
        // Tr answers in the language selected at the moment, so each language is selected in turn
        // to get its own name. This leaves the last one active; LoadFromConfig then selects the
        // configured one through OnLanguageChange.
        if (system)
            system->SelectLanguage(app->m_Languages[i].GetView());
        languages.AddString(Tr(u"LanguageName"));
    }
    languages.SetCurSel(0);

    GetComboBox(IDC_CONFIG_RATIO).ResetContent();
    FillRatioCombo();
    ComboBox windowSizes = GetComboBox(IDC_CONFIG_WINDOW_SIZE);
    windowSizes.ResetContent();
    for (const CSystemResolution& size : g_DisplayWindowSizes)
        windowSizes.AddString(ToView(SizeText(size.m_Width, size.m_Height)));

    // The adapter's full-screen modes, by width, each size once, then into their ratio's list.
    std::vector<CSystemResolution> modes;
    // A mode has to reach both 640 in width and 480 in height to be offered. Modes differing only
    // in refresh rate collapse into one entry.
    if (app->m_Direct3D)
        for (const platform::DisplayMode& mode : app->m_Direct3D->GetModes())
            if (mode.width >= 640 && mode.height >= 480)
                InsertResolution(modes, {mode.width, mode.height});
    for (std::vector<CSystemResolution>& list : m_Resolutions)
        list.clear();
    for (const CSystemResolution& mode : modes)
        InsertResolution(m_Resolutions[RatioClass(mode.m_Width, mode.m_Height)], mode);

    FillEnum(*this, IDC_CONFIG_QUALITY, kAutoScaleMemberId);
    FillEnum(*this, IDC_CONFIG_CONNECTION, kNetworkConnectionMemberId);

    const platform::DisplayMode desktop = app->m_Direct3D ? app->m_Direct3D->GetDesktopMode() : platform::DisplayMode{};
    // A first choice for when no settings are loaded: the wide list on a wide desktop, otherwise
    // the 4:3 list, even if the desktop is narrower. LoadFromConfig replaces it with the stored
    // resolution's list when that has entries.
    FillResolutionCombo(RatioClass(desktop.width, desktop.height) == 2 ? 2 : 1);

    if (app->m_Config)
        LoadFromConfig(*app->m_Config);
    GetItem(IDC_CONFIG_BENCH).EnableWindow(true);
    return true;
}

// Refilling drops the selection, so it is read first and set again afterwards; the entries keep
// their order, which keeps the index valid.
void CConfigDlg::FillRatioCombo()
{
    ComboBox ratio = GetComboBox(IDC_CONFIG_RATIO);
    const int selection = ratio.GetCurSel();
    ratio.ResetContent();
    for (const char16_t* name : kRatioNames)
        ratio.AddString(Tr(name));
    ratio.SetCurSel(selection);
}

// An invalid class or an empty list changes nothing, so the resolution combo keeps its former
// entries and m_ShownClass still names their list. The ratio combo may then show another class,
// which is why StoreToConfig goes by m_ShownClass.
void CConfigDlg::FillResolutionCombo(int ratioClass)
{
    if (ratioClass < 0 || ratioClass >= kRatioClassCount || m_Resolutions[ratioClass].empty())
        return;
    GetComboBox(IDC_CONFIG_RATIO).SetCurSel(ratioClass);
    ComboBox combo = GetComboBox(IDC_CONFIG_RESOLUTION);
    combo.ResetContent();
    for (const CSystemResolution& size : m_Resolutions[ratioClass])
        combo.AddString(ToView(SizeText(size.m_Width, size.m_Height)));
    combo.SetCurSel(0);
    m_ShownClass = ratioClass;
}

void CConfigDlg::LoadFromConfig(CSystemConfig& config)
{
    CFrontEndApp* app = GetFrontEndApp();
    int language = 0;
    for (u32 i = 0; i < app->m_Languages.GetCount(); ++i)
        if (app->m_Languages[i].Length() == config.m_Language.Length() && app->m_Languages[i].Compare(config.m_Language) == 0)
        {
            language = int(i);
            break;
        }
    // Set before OnLanguageChange, which takes the language from this combo. A configured language
    // that is not in the list falls back to the first entry.
    GetComboBox(IDC_CONFIG_LANGUAGE).SetCurSel(language);
    // Has to come before the rest of the loading: it refills the quality and connection combos,
    // whose selections are set further down, and its UpdateData(true) would overwrite audio
    // members already loaded.
    OnLanguageChange();

    const CSystemConfigDisplay* display = DisplayInUse(config);
    const bool safe = config.m_IsSafeMode != 0;
    if (display)
    {
        const CSystemResolution& resolution = display->m_Resolution;
        const int ratioClass = RatioClass(resolution.m_Width, resolution.m_Height);
        // A stored size the adapter does not list selects the first entry. With 1600x900 stored
        // and only 1280x720 and 1920x1080 in the list, 1280x720 is shown, and the next
        // StoreToConfig writes that size.
        int position = 0;
        const std::vector<CSystemResolution>& list = m_Resolutions[ratioClass];
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].m_Width == resolution.m_Width && list[i].m_Height == resolution.m_Height)
            {
                position = int(i);
                break;
            }
        FillResolutionCombo(ratioClass);
        // When the stored ratio's list is empty the combo still holds another list, where the
        // position found would mean nothing.
        GetComboBox(IDC_CONFIG_RESOLUTION).SetCurSel(m_ShownClass == ratioClass ? position : 0);
        GetComboBox(IDC_CONFIG_WINDOW_SIZE).SetCurSel(int(display->m_WindowSizeIndex));
        GetButton(IDC_CONFIG_FULLSCREEN).SetCheck(display->m_FullScreen != 0);
        GetComboBox(IDC_CONFIG_QUALITY).SetCurSel(int(display->m_AutoScale));
    }
    GetButton(IDC_CONFIG_SAFE_MODE).SetCheck(safe);
    // In safe mode these controls show the safe display's values and StoreToConfig does not take
    // them over, so they are disabled.
    for (int id : {IDC_CONFIG_FULLSCREEN, IDC_CONFIG_RESOLUTION, IDC_CONFIG_WINDOW_SIZE, IDC_CONFIG_RATIO})
        GetItem(id).EnableWindow(!safe);

    m_AudioEnabled = config.m_AudioEnabled != 0;
    m_SoundVolume = Percent(config.m_AudioSoundVolume);
    m_MusicVolume = Percent(config.m_AudioMusicVolume);
    GetComboBox(IDC_CONFIG_CONNECTION).SetCurSel(int(config.m_NetworkConnection));

    // The audio members reach their controls here. OnFullScreen follows because it reads the full
    // screen box set above.
    UpdateData(false);
    OnFullScreen();
    UpdateQualityCombo();
}

void CConfigDlg::StoreToConfig(CSystemConfig& config)
{
    UpdateData(true);
    CFrontEndApp* app = GetFrontEndApp();
    const int language = GetComboBox(IDC_CONFIG_LANGUAGE).GetCurSel();
    if (language >= 0 && u32(language) < app->m_Languages.GetCount())
        config.m_Language = app->m_Languages[u32(language)];

    // Tests the flag as it was before this call, since the controls still show that mode's
    // display. Turning safe mode on therefore keeps the player's ordinary settings, and turning it
    // off does not write the safe values over them. The new flag must be stored only after this
    // block.
    if (!config.m_IsSafeMode && config.m_Display)
    {
        CSystemConfigDisplay& display = *config.m_Display;
        // The size the resolution combo shows, from the list it was filled with.
        bool anyMode = false;
        for (const std::vector<CSystemResolution>& list : m_Resolutions)
            anyMode = anyMode || !list.empty();
        // With no mode known for any ratio there is no list to choose from, so 640x480 is stored.
        // If modes exist but the selection is invalid, the old resolution stays.
        if (!anyMode)
            display.m_Resolution = {640, 480};
        else if (m_ShownClass >= 0)
        {
            const std::vector<CSystemResolution>& list = m_Resolutions[m_ShownClass];
            const int selection = GetComboBox(IDC_CONFIG_RESOLUTION).GetCurSel();
            if (selection >= 0 && size_t(selection) < list.size())
                display.m_Resolution = list[size_t(selection)];
        }
        display.m_WindowSizeIndex = Selection(*this, IDC_CONFIG_WINDOW_SIZE, display.m_WindowSizeIndex);
        display.m_FullScreen = GetButton(IDC_CONFIG_FULLSCREEN).GetCheck() ? 1 : 0;
        display.m_AutoScale = Selection(*this, IDC_CONFIG_QUALITY, display.m_AutoScale);
        display.SetCustomize(display.m_Customize != 0);
    }

    config.m_IsSafeMode = GetButton(IDC_CONFIG_SAFE_MODE).GetCheck() ? 1 : 0;
    config.m_AudioEnabled = m_AudioEnabled ? 1 : 0;
    config.m_AudioSoundVolume = float(m_SoundVolume) * 0.01f;
    config.m_AudioMusicVolume = float(m_MusicVolume) * 0.01f;
    config.m_NetworkConnection = Selection(*this, IDC_CONFIG_CONNECTION, config.m_NetworkConnection);
}

// The text goes into the member as well because a later UpdateData(false) writes the members back
// over the labels. An empty key blanks the label without a lookup.
void CConfigDlg::SetLabel(int id, const char16_t* key)
{
    const int index = LabelIndex(id);
    m_Labels[index] = key[0] ? Tr(key) : u"";
    GetItem(id).SetWindowText(m_Labels[index]);
}

void CConfigDlg::OnLanguageChange()
{
    // What the player has set so far stays: the controls go into the members first.
    UpdateData(true);
    CFrontEndApp* app = GetFrontEndApp();
    int selection = GetComboBox(IDC_CONFIG_LANGUAGE).GetCurSel();
    // No valid selection counts as the first language; the count is tested again below because the
    // list may be empty.
    if (selection < 0 || u32(selection) >= app->m_Languages.GetCount())
        selection = 0;
    if (CSystemEngine* system = CSystemEngine::Get())
        if (app->m_Languages.GetCount() > 0)
            system->SelectLanguage(app->m_Languages[u32(selection)].GetView());
    if (app->m_MainDlg && app->m_MainDlg->IsOpen())
        app->m_MainDlg->SetTexts();

    SetWindowText(Tr(u"Configuration"));
    SetLabel(IDC_CONFIG_LANGUAGE_LABEL, u"Language");
    SetLabel(IDC_CONFIG_FULLSCREEN_LABEL, u"Fullscreen");
    SetLabel(IDC_CONFIG_AUDIO_LABEL, u"Audio enable");
    SetLabel(IDC_CONFIG_SOUND_LABEL, u"Sound volume");
    SetLabel(IDC_CONFIG_MUSIC_LABEL, u"Music volume");
    SetLabel(IDC_CONFIG_SAFE_MODE_LABEL, u"Safe Mode");
    SetLabel(IDC_CONFIG_CONNECTION_LABEL, u"Connection");
    GetItem(IDC_CONFIG_SAVE).SetWindowText(Tr(u"Save"));
    GetItem(IDCANCEL).SetWindowText(Tr(u"Cancel"));
    GetItem(IDC_CONFIG_ADVANCED).SetWindowText(Tr(u"Advanced"));
    GetItem(IDC_CONFIG_SAFE_MODE).SetWindowText(Tr(u"Safe Mode"));

    // Filled again after the language switch, as are the ratio names, so that the entries are
    // built under the new language.
    FillEnum(*this, IDC_CONFIG_CONNECTION, kNetworkConnectionMemberId);
    FillEnum(*this, IDC_CONFIG_QUALITY, kAutoScaleMemberId);
    FillRatioCombo();

    UpdateData(false);
    // Sets the resolution and ratio labels, which the list above omits because their texts depend
    // on the full screen box.
    OnFullScreen();
}

// Full screen shows the ratio and resolution combos, windowed mode the window size combo in their
// place. Only visibility changes; the hidden selections stay and are still stored.
void CConfigDlg::OnFullScreen()
{
    const bool fullScreen = GetButton(IDC_CONFIG_FULLSCREEN).GetCheck();
    SetLabel(IDC_CONFIG_RESOLUTION_LABEL, fullScreen ? u"Fullscreen Resolution" : u"Windowed Resolution");
    SetLabel(IDC_CONFIG_RATIO_LABEL, fullScreen ? u"Display ratio" : u"");
    GetItem(IDC_CONFIG_RATIO).ShowWindow(fullScreen);
    GetItem(IDC_CONFIG_RESOLUTION).ShowWindow(fullScreen);
    GetItem(IDC_CONFIG_WINDOW_SIZE).ShowWindow(!fullScreen);
}

// The automatic quality applies only while the display in use is not customized. This is read from
// the record, not from the controls, so call it after the record has changed.
void CConfigDlg::UpdateQualityCombo()
{
    const CSystemConfig* config = GetFrontEndApp()->m_Config;
    const CSystemConfigDisplay* display = config ? (config->m_IsSafeMode ? config->m_DisplaySafe : config->m_Display)
                                                 : nullptr;
    const bool automatic = display && !display->m_Customize;
    GetItem(IDC_CONFIG_QUALITY).ShowWindow(automatic);
    SetLabel(IDC_CONFIG_QUALITY_LABEL, automatic ? u"|GfxAutoScale|Performance / Quality" : u"");
}

void CConfigDlg::OnRatioChange()
{
    FillResolutionCombo(GetComboBox(IDC_CONFIG_RATIO).GetCurSel());
}

void CConfigDlg::OnSafeMode()
{
    CFrontEndApp* app = GetFrontEndApp();
    if (!app->m_Config)
        return;
    CSystemResolution size = {640, 480};
    bool color32 = false;
    if (app->m_Direct3D)
    {
        const platform::DisplayMode desktop = app->m_Direct3D->GetDesktopMode();
        size = {desktop.width, desktop.height};
        color32 = app->m_Direct3D->GetDesktopBytesPerPixel() >= 4;
        // Both colour formats have the same modes here.
        if (desktop.width > 800)
            for (const platform::DisplayMode& mode : app->m_Direct3D->GetModes())
                if (mode.width == 800 && mode.height == 600)
                    size = {800, 600};
    }
    // The order matters: the safe display is prepared first, StoreToConfig then saves the old
    // mode's controls and takes over the new flag, and LoadFromConfig shows the display that flag
    // selects.
    app->m_Config->SetDisplaySafeDefaults(color32, size);
    StoreToConfig(*app->m_Config);
    LoadFromConfig(*app->m_Config);
}

// The controls are stored first so that the record is current when the advanced settings open.
// Afterwards the quality combo is updated in case the customize flag has changed.
void CConfigDlg::OnAdvanced()
{
    CFrontEndApp* app = GetFrontEndApp();
    if (app->m_Config)
        StoreToConfig(*app->m_Config);
    RunAdvancedDlg(*this);
    UpdateQualityCombo();
}

void CConfigDlg::OnSave()
{
    CFrontEndApp* app = GetFrontEndApp();
    if (app->m_Config)
        StoreToConfig(*app->m_Config);
    app->SaveConfig();
    // The settings are already saved at this point; a false result only keeps the dialog open.
    if (app->CheckConfigWarnings(this, false))
        EndDialog(IDOK);
}

void CConfigDlg::OnBench()
{
    CBenchDlg bench;
    bench.DoModal();
}
