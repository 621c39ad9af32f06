#include "frontend/AdvancedDlg.h"

#include "frontend/AdvancedPages.h"
#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndText.h"
#include "frontend/res/Art.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "net/NetAddress.h"
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwMemberInfo.h"
#include "platform/ui/DataExchange.h"
#include "system/SystemConfig.h"

#include <cmath>

using namespace platform::ui;

CSystemConfig* AppConfig()
{
    CFrontEndApp* app = GetFrontEndApp();
    return app ? app->m_Config : nullptr;
}

CSystemConfigDisplay* DisplayInUse(CSystemConfig& config)
{
    return config.m_IsSafeMode ? config.m_DisplaySafe : config.m_Display;
}

void FillEnum(Dialog& page, int comboId, u32 memberId, u32 availableMask)
{
    if (const CMwMemberInfo* member = GetMemberInfoById(memberId))
    {
        ComboBox combo = page.GetComboBox(comboId);
        FillEnumCombo(*member, combo, availableMask);
    }
}

u32 UpTo(u32 last)
{
    return last >= 31 ? 0xFFFFFFFFu : (2u << last) - 1;
}

namespace
{

constexpr u32 kCarQualityMemberId = 0x0B00501A;
constexpr u32 kCarSmokeMemberId = 0x0B00501B;
constexpr u32 kCarProjectorMemberId = 0x0B00501C;
constexpr u32 kOpponentsMemberId = 0x0B00501D;
constexpr u32 kAudioGlobalQualityMemberId = 0x0B005022;
constexpr u32 kAudioAccelerationMemberId = 0x0B005023;
constexpr u32 kAudioQuality3dMemberId = 0x0B005024;
constexpr u32 kAudioSpeakerConfigMemberId = 0x0B005026;

constexpr int kSectionAudio = 1, kSectionNetwork = 2, kSectionGame = 3, kSectionInputs = 4;

constexpr u32 kMegabyte = 1048576;

std::u16string Widened(const CClassicString& text)
{
    const CClassicStringInt wide(text.GetView());
    return std::u16string(ToView(wide));
}

CClassicString Narrowed(const std::u16string& text)
{
    CClassicString narrow;
    narrow.AssignWideText(text.c_str());
    return narrow;
}

// The settings file holds 8-bit text: a character it cannot hold would come back as '_'.
bool FitsSettingsText(const std::u16string& text)
{
    for (char16_t c : text)
        if (c >= 0xFF)
            return false;
    return true;
}

} // namespace

void CSettingsPage::ResetSection(int section)
{
    CSystemConfig* config = AppConfig();
    if (!config || !UpdateData(true))
        return;
    StoreToConfig(*config);
    GetFrontEndApp()->ResetConfigSection(section);
    LoadFromConfig(*config);
    UpdateData(false);
}

void CSettingsPage::SetLabel(std::u16string& member, int id, const char16_t* key)
{
    member = Tr(key);
    GetItem(id).SetWindowText(member);
}

// Audio page.

CAudioPage::CAudioPage(Dialog* parent) : CSettingsPage(kAudioPageTemplate, parent)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionAudio); });
}

bool CAudioPage::OnInitDialog()
{
    Dialog::OnInitDialog();
    FillEnum(*this, IDC_AUDIO_QUALITY, kAudioGlobalQualityMemberId);
    FillEnum(*this, IDC_AUDIO_ACCELERATION, kAudioAccelerationMemberId);
    FillEnum(*this, IDC_AUDIO_QUALITY_3D, kAudioQuality3dMemberId);
    FillEnum(*this, IDC_AUDIO_SPEAKERS, kAudioSpeakerConfigMemberId);
    return true;
}

void CAudioPage::DoDataExchange(DataExchange& dx)
{
    DDX_Text(dx, IDC_AUDIO_QUALITY_LABEL, m_Labels[0]);
    DDX_Text(dx, IDC_AUDIO_ACCELERATION_LABEL, m_Labels[1]);
    DDX_Text(dx, IDC_AUDIO_QUALITY_3D_LABEL, m_Labels[2]);
    DDX_Text(dx, IDC_AUDIO_SPEAKERS_LABEL, m_Labels[3]);
    DDX_Text(dx, IDC_AUDIO_EAX_LABEL, m_Labels[4]);
    DDX_CBIndex(dx, IDC_AUDIO_QUALITY, m_Quality);
    DDX_CBIndex(dx, IDC_AUDIO_ACCELERATION, m_Acceleration);
    DDX_CBIndex(dx, IDC_AUDIO_QUALITY_3D, m_Quality3d);
    DDX_CBIndex(dx, IDC_AUDIO_SPEAKERS, m_Speakers);
    DDX_Check(dx, IDC_AUDIO_EAX, m_UseEax);
}

void CAudioPage::LoadFromConfig(CSystemConfig& config)
{
    m_Quality = int(config.m_AudioGlobalQuality);
    m_Acceleration = int(config.m_AudioAcceleration);
    m_Quality3d = int(config.m_AudioQuality3d);
    m_Speakers = int(config.m_AudioSpeakerConfig);
    m_UseEax = config.m_AudioUseEAX != 0;
}

void CAudioPage::StoreToConfig(CSystemConfig& config)
{
    config.m_AudioGlobalQuality = Chosen(m_Quality, config.m_AudioGlobalQuality);
    config.m_AudioAcceleration = Chosen(m_Acceleration, config.m_AudioAcceleration);
    config.m_AudioQuality3d = Chosen(m_Quality3d, config.m_AudioQuality3d);
    config.m_AudioSpeakerConfig = Chosen(m_Speakers, config.m_AudioSpeakerConfig);
    config.m_AudioUseEAX = m_UseEax;
}

void CAudioPage::SetTexts()
{
    SetLabel(m_Labels[0], IDC_AUDIO_QUALITY_LABEL, u"|Audio|Quality");
    SetLabel(m_Labels[1], IDC_AUDIO_ACCELERATION_LABEL, u"|Audio|Acceleration");
    SetLabel(m_Labels[2], IDC_AUDIO_QUALITY_3D_LABEL, u"|Audio|3d quality(soft)");
    SetLabel(m_Labels[3], IDC_AUDIO_SPEAKERS_LABEL, u"|Audio|Speakers");
    SetLabel(m_Labels[4], IDC_AUDIO_EAX_LABEL, u"|Audio|Enable EAX");
    GetItem(IDC_PAGE_RESET).SetWindowText(Tr(u"Reset to defaults"));
}

// Inputs page. Positions are rounded to the nearest, so that a slider left where it was loaded
// stores the value it showed; and such a slider keeps the record's value as it was.

int CInputsPage::DeadZonePosition(float value)
{
    const long p = std::lround(static_cast<long double>(value) * 100.0L);
    return int(p < 0 ? 0 : p > 100 ? 100 : p);
}

float CInputsPage::DeadZoneValue(int position)
{
    return float(static_cast<long double>(position) * static_cast<long double>(0.01f));
}

int CInputsPage::SensitivityPosition(float value)
{
    const long p = std::lround((static_cast<long double>(value) - 1.0L) * static_cast<long double>(33.333332f));
    return int(p < 0 ? 0 : p > 100 ? 100 : p);
}

float CInputsPage::SensitivityValue(int position)
{
    return float(static_cast<long double>(position) * static_cast<long double>(0.03f) + 1.0L);
}

CInputsPage::CInputsPage(Dialog* parent) : CSettingsPage(kInputsPageTemplate, parent)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionInputs); });
}

void CInputsPage::DoDataExchange(DataExchange& dx)
{
    DDX_Text(dx, IDC_INPUTS_DEAD_ZONE_LABEL, m_Labels[0]);
    DDX_Text(dx, IDC_INPUTS_SENSITIVITY_LABEL, m_Labels[1]);
    DDX_Text(dx, IDC_INPUTS_ALTERNATE_LABEL, m_Labels[2]);
    DDX_Text(dx, IDC_INPUTS_FREEZE_AXES_LABEL, m_Labels[3]);
    DDX_Slider(dx, IDC_INPUTS_DEAD_ZONE, m_DeadZone);
    DDX_Slider(dx, IDC_INPUTS_SENSITIVITY, m_Sensitivity);
    DDX_Check(dx, IDC_INPUTS_ALTERNATE, m_Alternate);
    DDX_Check(dx, IDC_INPUTS_FREEZE_AXES, m_FreezeAxes);
}

void CInputsPage::LoadFromConfig(CSystemConfig& config)
{
    m_DeadZone = m_LoadedDeadZone = DeadZonePosition(config.m_InputsDeadZone);
    m_Sensitivity = m_LoadedSensitivity = SensitivityPosition(config.m_InputsSensitivity);
    m_Alternate = config.m_InputsAlternateMethod != 0;
    m_FreezeAxes = config.m_InputsFreezeUnusedAxes != 0;
}

void CInputsPage::StoreToConfig(CSystemConfig& config)
{
    if (m_DeadZone != m_LoadedDeadZone)
        config.m_InputsDeadZone = DeadZoneValue(m_DeadZone);
    if (m_Sensitivity != m_LoadedSensitivity)
        config.m_InputsSensitivity = SensitivityValue(m_Sensitivity);
    config.m_InputsAlternateMethod = m_Alternate;
    config.m_InputsFreezeUnusedAxes = m_FreezeAxes;
}

void CInputsPage::SetTexts()
{
    SetLabel(m_Labels[0], IDC_INPUTS_DEAD_ZONE_LABEL, u"Dead zone");
    SetLabel(m_Labels[1], IDC_INPUTS_SENSITIVITY_LABEL, u"Sensitivity");
    SetLabel(m_Labels[2], IDC_INPUTS_ALTERNATE_LABEL, u"Alternate method");
    SetLabel(m_Labels[3], IDC_INPUTS_FREEZE_AXES_LABEL, u"Freeze unused axis");
    GetItem(IDC_PAGE_RESET).SetWindowText(Tr(u"Reset to defaults"));
}

// Network page.

CNetworkPage::CNetworkPage(Dialog* parent) : CSettingsPage(kNetworkPageTemplate, parent)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionNetwork); });
}

void CNetworkPage::DoDataExchange(DataExchange& dx)
{
    static const int kLabelIds[] = {
        IDC_NETWORK_SERVER_PORT_LABEL, IDC_NETWORK_CLIENT_PORT_LABEL, IDC_NETWORK_LOCAL_ADDRESS_LABEL,
        IDC_NETWORK_FORCED_LABEL,      IDC_NETWORK_USE_PROXY_LABEL,   IDC_NETWORK_LOGIN_LABEL,
        IDC_NETWORK_PASSWORD_LABEL,    IDC_NETWORK_DOWNLOAD_LABEL,    IDC_NETWORK_UPLOAD_LABEL,
        IDC_NETWORK_CACHE_LABEL,       IDC_NETWORK_URL_LABEL,
    };
    for (int i = 0; i < 11; ++i)
        DDX_Text(dx, kLabelIds[i], m_Labels[i]);
    auto settingsText = [&dx](int id, std::u16string& value) {
        DDX_Text(dx, id, value);
        if (dx.m_SaveAndValidate && !dx.Failed() && !FitsSettingsText(value))
            dx.Fail(Tr(u"The proxy login and password can only hold Western European (Latin-1) characters."));
    };
    DDX_Text(dx, IDC_NETWORK_SERVER_PORT, m_ServerPort);
    DDV_MinMaxUInt(dx, m_ServerPort, 0, 65535);
    DDX_Text(dx, IDC_NETWORK_CLIENT_PORT, m_ClientPort);
    DDV_MinMaxUInt(dx, m_ClientPort, 0, 65535);
    DDX_Check(dx, IDC_NETWORK_LOCAL_ADDRESS, m_UseLocalAddress);
    DDX_IPAddress(dx, IDC_NETWORK_FORCED_ADDRESS, m_ForcedAddress);
    DDX_Text(dx, IDC_NETWORK_FORCED_PORT, m_ForcedPort);
    DDV_MinMaxUInt(dx, m_ForcedPort, 0, 65535);
    DDX_Check(dx, IDC_NETWORK_USE_PROXY, m_UseProxy);
    settingsText(IDC_NETWORK_PROXY_LOGIN, m_ProxyLogin);
    settingsText(IDC_NETWORK_PROXY_PASSWORD, m_ProxyPassword);
    DDX_Check(dx, IDC_NETWORK_DOWNLOAD, m_EnableDownload);
    DDX_Check(dx, IDC_NETWORK_UPLOAD, m_EnableUpload);
    DDX_Text(dx, IDC_NETWORK_CACHE, m_CacheSize);
    DDV_MinMaxUInt(dx, m_CacheSize, 10, 4095);
    DDX_Text(dx, IDC_NETWORK_URL, m_AutoUpdateUrl);
}

void CNetworkPage::LoadFromConfig(CSystemConfig& config)
{
    m_ServerPort = config.m_NetworkServerPort;
    m_ClientPort = config.m_NetworkClientPort;
    m_UseLocalAddress = config.m_NetworkForceUseLocalAddress != 0;
    CNetAddress address;
    if (config.m_NetworkForceServerAddress.Length() != 0)
        address.FromString(config.m_NetworkForceServerAddress.GetView());
    for (u32 i = 0; i < 4; ++i)
        m_ForcedAddress[i] = address.GetOctet(i);
    m_ForcedPort = address.GetPort();
    m_LoadedAddress = m_ForcedAddress;
    m_LoadedPort = m_ForcedPort;
    m_UseProxy = config.m_NetworkUseProxy != 0;
    m_ProxyLogin = Widened(config.m_NetworkProxyLogin);
    m_ProxyPassword = Widened(config.m_NetworkProxyPassword);
    m_EnableDownload = config.m_FileTransferEnableDownload != 0;
    m_EnableUpload = config.m_FileTransferEnableUpload != 0;
    m_CacheSize = u32((u64(config.m_FileTransferMaxCacheSize) + kMegabyte - 1) / kMegabyte);
    m_AutoUpdateUrl = Widened(config.m_FileTransferAutoUpdateDBUrl);
}

void CNetworkPage::StoreToConfig(CSystemConfig& config)
{
    config.m_NetworkServerPort = m_ServerPort;
    config.m_NetworkClientPort = m_ClientPort;
    config.m_NetworkForceUseLocalAddress = m_UseLocalAddress;
    // Left as loaded, the setting keeps its own text (empty, or a host name).
    if (m_ForcedAddress != m_LoadedAddress || m_ForcedPort != m_LoadedPort)
    {
        CNetAddress address;
        address.Set(m_ForcedAddress[0], m_ForcedAddress[1], m_ForcedAddress[2], m_ForcedAddress[3],
                    u16(m_ForcedPort));
        address.ToString(config.m_NetworkForceServerAddress, true);
        m_LoadedAddress = m_ForcedAddress;
        m_LoadedPort = m_ForcedPort;
    }
    config.m_NetworkUseProxy = m_UseProxy;
    config.m_NetworkProxyLogin = Narrowed(m_ProxyLogin);
    config.m_NetworkProxyPassword = Narrowed(m_ProxyPassword);
    config.m_FileTransferEnableDownload = m_EnableDownload;
    config.m_FileTransferEnableUpload = m_EnableUpload;
    config.m_FileTransferMaxCacheSize = m_CacheSize * kMegabyte;
    config.m_FileTransferAutoUpdateDBUrl = Narrowed(m_AutoUpdateUrl);
}

void CNetworkPage::SetTexts()
{
    SetLabel(m_Labels[0], IDC_NETWORK_SERVER_PORT_LABEL, u"Server Port");
    SetLabel(m_Labels[1], IDC_NETWORK_CLIENT_PORT_LABEL, u"Client Port");
    SetLabel(m_Labels[2], IDC_NETWORK_LOCAL_ADDRESS_LABEL, u"Use Local Address");
    SetLabel(m_Labels[3], IDC_NETWORK_FORCED_LABEL, u"Force Server Addr");
    SetLabel(m_Labels[4], IDC_NETWORK_USE_PROXY_LABEL, u"Use Proxy");
    SetLabel(m_Labels[5], IDC_NETWORK_LOGIN_LABEL, u"Proxy Login");
    SetLabel(m_Labels[6], IDC_NETWORK_PASSWORD_LABEL, u"Proxy Password");
    SetLabel(m_Labels[7], IDC_NETWORK_DOWNLOAD_LABEL, u"|P2P|Enable download");
    SetLabel(m_Labels[8], IDC_NETWORK_UPLOAD_LABEL, u"|P2P|Enable upload");
    SetLabel(m_Labels[9], IDC_NETWORK_CACHE_LABEL, u"|P2P|Maximum cache size");
    SetLabel(m_Labels[10], IDC_NETWORK_URL_LABEL, u"|P2P|Automatic download url");
    GetItem(IDC_PAGE_RESET).SetWindowText(Tr(u"Reset to defaults"));
}

// Game page.

CGamePage::CGamePage(Dialog* parent) : CGamePageBase(kGamePageTemplate, parent)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionGame); });
}

bool CGamePage::OnInitDialog()
{
    Dialog::OnInitDialog();
    FillEnum(*this, IDC_GAME_CAR_QUALITY, kCarQualityMemberId);
    FillEnum(*this, IDC_GAME_CAR_SMOKE, kCarSmokeMemberId);
    FillEnum(*this, IDC_GAME_PROJECTORS, kCarProjectorMemberId);
    FillEnum(*this, IDC_GAME_OPPONENTS, kOpponentsMemberId);
    // Smoke, projectors and the opponents' shadows follow the display's own choice unless the
    // display settings are custom.
    const CSystemConfig* config = AppConfig();
    const bool custom = config && config->IsDisplayCustom();
    GetItem(IDC_GAME_CAR_SMOKE).EnableWindow(custom);
    GetItem(IDC_GAME_PROJECTORS).EnableWindow(custom);
    GetItem(IDC_GAME_OPP_SHADOWS).EnableWindow(custom);
    return true;
}

void CGamePage::DoDataExchange(DataExchange& dx)
{
    static const int kLabelIds[] = {
        IDC_GAME_CAR_QUALITY_LABEL,  IDC_GAME_CAR_SMOKE_LABEL,    IDC_GAME_PROJECTORS_LABEL, IDC_GAME_OPPONENTS_LABEL,
        IDC_GAME_OPP_SHADOWS_LABEL,  IDC_GAME_IGNORE_SKINS_LABEL, IDC_GAME_SKIP_DEMO_LABEL,
    };
    for (int i = 0; i < 7; ++i)
        DDX_Text(dx, kLabelIds[i], m_Labels[i]);
    DDX_CBIndex(dx, IDC_GAME_CAR_QUALITY, m_CarQuality);
    DDX_CBIndex(dx, IDC_GAME_CAR_SMOKE, m_CarSmoke);
    DDX_CBIndex(dx, IDC_GAME_PROJECTORS, m_Projectors);
    DDX_CBIndex(dx, IDC_GAME_OPPONENTS, m_Opponents);
    DDX_Check(dx, IDC_GAME_OPP_SHADOWS, m_OppShadows);
    DDX_Check(dx, IDC_GAME_IGNORE_SKINS, m_IgnoreSkins);
    DDX_Check(dx, IDC_GAME_SKIP_DEMO, m_SkipDemo);
}

void CGamePage::LoadFromConfig(CSystemConfig& config)
{
    m_CarQuality = int(config.m_RkCarQuality);
    m_CarSmoke = int(config.m_RkCarSmoke);
    m_Projectors = int(config.m_RkCarProjector);
    m_Opponents = int(config.m_RkOpponents);
    m_OppShadows = config.m_RkOpponentShadows != 0;
    m_IgnoreSkins = config.m_IsIgnorePlayerSkins != 0;
    m_SkipDemo = config.m_IsSkipRollingDemo != 0;
}

void CGamePage::StoreToConfig(CSystemConfig& config)
{
    config.m_RkCarQuality = Chosen(m_CarQuality, config.m_RkCarQuality);
    config.m_RkCarSmoke = Chosen(m_CarSmoke, config.m_RkCarSmoke);
    config.m_RkCarProjector = Chosen(m_Projectors, config.m_RkCarProjector);
    config.m_RkOpponents = Chosen(m_Opponents, config.m_RkOpponents);
    config.m_RkOpponentShadows = m_OppShadows;
    config.m_IsIgnorePlayerSkins = m_IgnoreSkins;
    config.m_IsSkipRollingDemo = m_SkipDemo;
}

void CGamePage::SetTexts()
{
    SetLabel(m_Labels[0], IDC_GAME_CAR_QUALITY_LABEL, u"Cars Quality");
    SetLabel(m_Labels[1], IDC_GAME_CAR_SMOKE_LABEL, u"Cars Smoke");
    SetLabel(m_Labels[2], IDC_GAME_PROJECTORS_LABEL, u"Projectors on Cars");
    SetLabel(m_Labels[3], IDC_GAME_OPPONENTS_LABEL, u"Opponents");
    SetLabel(m_Labels[4], IDC_GAME_OPP_SHADOWS_LABEL, u"Opponents Shadows");
    SetLabel(m_Labels[5], IDC_GAME_IGNORE_SKINS_LABEL, u"Ignore Player Skins");
    SetLabel(m_Labels[6], IDC_GAME_SKIP_DEMO_LABEL, u"Skip Rolling Demo");
    GetItem(IDC_PAGE_RESET).SetWindowText(Tr(u"Reset to defaults"));
}

// The dialog.

CAdvancedDlg::CAdvancedDlg(Dialog* parent, std::function<void(CSystemConfig&)> reloadParent)
    : Dialog(kAdvancedDlgTemplate, parent), m_DisplayPage(this), m_NetworkPage(this), m_AudioPage(this),
      m_InputsPage(this), m_ReloadParent(std::move(reloadParent)), m_Icon(LoadIconResource(IDI_FRONTEND))
{
    On(IDC_ADVANCED_RESET_ALL, Notify::Clicked, [this] { OnResetAll(); });
    On(IDC_ADVANCED_TAB, Notify::SelChange, [this] { OnTabChange(); });
}

CAdvancedDlg::~CAdvancedDlg()
{
    delete m_GamePage;
}

Dialog* CAdvancedDlg::Page(int index)
{
    switch (index)
    {
    case 0: return &m_DisplayPage;
    case 1: return &m_AudioPage;
    case 2: return &m_NetworkPage;
    case 3: return m_GamePage;
    case 4: return &m_InputsPage;
    default: return nullptr;
    }
}

bool CAdvancedDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetIcon(m_Icon, true);
    SetIcon(m_Icon, false);
    TabControl tab = GetTabControl(IDC_ADVANCED_TAB);
    m_DisplayPage.Create(tab);
    m_NetworkPage.Create(tab);
    m_AudioPage.Create(tab);
    m_InputsPage.Create(tab);
    tab.InsertItem(0, Tr(u"|AdvancedTab|Display"));
    tab.InsertItem(1, Tr(u"|AdvancedTab|Audio"));
    tab.InsertItem(2, Tr(u"|AdvancedTab|Network"));
    tab.InsertItem(3, Tr(u"|AdvancedTab|Game"));
    delete m_GamePage;
    m_GamePage = new CGamePage(this);
    m_GamePage->Create(tab);
    tab.InsertItem(4, Tr(u"|AdvancedTab|Inputs"));

    ShowPage(0);
    if (CSystemConfig* config = AppConfig())
    {
        m_DisplayPage.LoadFromConfig(*config);
        m_AudioPage.LoadFromConfig(*config);
        m_NetworkPage.LoadFromConfig(*config);
        m_GamePage->LoadFromConfig(*config);
        m_InputsPage.LoadFromConfig(*config);
    }
    SetTexts();
    return true;
}

// Every page takes the tab control's display area, hidden but the one shown.
void CAdvancedDlg::ShowPage(int index)
{
    TabControl tab = GetTabControl(IDC_ADVANCED_TAB);
    const Rect area = tab.AdjustRect(false, tab.GetClientRect());
    const int left = area.left, top = area.top + 1;
    const Rect place = {left, top, left + area.right - area.left - 1, top + area.bottom - area.top - 2};
    for (int i = 0; i < kPageCount; ++i)
        if (Dialog* page = Page(i))
        {
            page->ShowWindow(false);
            page->MoveWindow(place);
        }
    if (Dialog* page = Page(index))
    {
        page->BringWindowToTop();
        page->ShowWindow(true);
    }
}

void CAdvancedDlg::OnTabChange()
{
    ShowPage(GetTabControl(IDC_ADVANCED_TAB).GetCurSel());
}

void CAdvancedDlg::SetTexts()
{
    SetWindowText(Tr(u"Advanced settings"));
    GetItem(IDC_ADVANCED_RESET_ALL).SetWindowText(Tr(u"Reset to defaults"));
    GetItem(IDOK).SetWindowText(Tr(u"Ok"));
    GetItem(IDCANCEL).SetWindowText(Tr(u"Cancel"));
    m_DisplayPage.SetTexts();
    m_AudioPage.SetTexts();
    m_NetworkPage.SetTexts();
    m_GamePage->SetTexts();
    m_InputsPage.SetTexts();
    for (int i = 0; i < kPageCount; ++i)
        Page(i)->UpdateData(false);
    UpdateData(false);
}

void CAdvancedDlg::ReloadParent()
{
    if (CSystemConfig* config = AppConfig())
        if (m_ReloadParent)
            m_ReloadParent(*config);
}

// Every page is read first: a refused field shows its page and keeps the dialog open, and then
// nothing at all is stored.
void CAdvancedDlg::OnOK()
{
    TabControl tab = GetTabControl(IDC_ADVANCED_TAB);
    const int shown = tab.GetCurSel();
    for (int i = 0; i < kPageCount; ++i)
    {
        ShowPage(i);
        if (!Page(i)->UpdateData(true))
        {
            tab.SetCurSel(i);
            return;
        }
    }
    ShowPage(shown);
    if (CSystemConfig* config = AppConfig())
    {
        m_DisplayPage.StoreToConfig(*config);
        m_AudioPage.StoreToConfig(*config);
        m_InputsPage.StoreToConfig(*config);
        m_NetworkPage.StoreToConfig(*config);
        m_GamePage->StoreToConfig(*config);
    }
    ReloadParent();
    EndDialog(IDOK);
}

void CAdvancedDlg::OnResetAll()
{
    CSystemConfig* config = AppConfig();
    if (!config)
        return;
    GetFrontEndApp()->ResetConfigSection(-1);
    m_DisplayPage.LoadFromConfig(*config);
    m_AudioPage.LoadFromConfig(*config);
    m_NetworkPage.LoadFromConfig(*config);
    m_GamePage->LoadFromConfig(*config);
    m_InputsPage.LoadFromConfig(*config);
    ReloadParent();
    // The language may have changed with the rest: the texts follow it.
    SetTexts();
}
