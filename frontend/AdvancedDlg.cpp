/*
 * Moves settings between the application's settings record and the controls of a five-tab dialog.
 * A page keeps its values in members: LoadFromConfig fills them from the record, UpdateData
 * carries them to or from the controls through DoDataExchange, and StoreToConfig writes them back.
 * Constant tables pair control ids with label keys or record fields, so plain combos and check
 * boxes share the loops of CPageChoices, while sliders, ports and addresses have code of their
 * own. OK reads the five pages before it stores the first one, whereas a reset button changes the
 * record at once.
 */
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

// Null both without an application and without a settings record, so callers test this one
// pointer. A non-null result also proves that GetFrontEndApp() can be used.
CSystemConfig* AppConfig()
{
    CFrontEndApp* app = GetFrontEndApp();
    return app ? app->m_Config : nullptr;
}

// The record holds a separate display block for safe mode. The pointer returned is the record's
// own, so a change made through it changes the record.
CSystemConfigDisplay* DisplayInUse(CSystemConfig& config)
{
    return config.m_IsSafeMode ? config.m_DisplaySafe : config.m_Display;
}

void FillEnum(Dialog& page, int comboId, u32 memberId, u32 availableMask)
{
    // An id without member information adds nothing to the combo.
    if (const CMwMemberInfo* member = GetMemberInfoById(memberId))
    {
        ComboBox combo = page.GetComboBox(comboId);
        FillEnumCombo(*member, combo, availableMask);
    }
}

u32 UpTo(u32 last)
{
    // Bits 0 to last: UpTo(3) is (2 << 3) - 1 = 15, which allows the values 0, 1, 2 and 3. The
    // test keeps the shift below 32, where it would be undefined.
    return last >= 31 ? 0xFFFFFFFFu : (2u << last) - 1;
}

namespace
{

// Enumeration members looked up by FillEnum. In a CPageChoice row a nonzero id also marks the
// control as a combo box.
constexpr u32 kCarQualityMemberId = 0x0B00501A;
constexpr u32 kCarSmokeMemberId = 0x0B00501B;
constexpr u32 kCarProjectorMemberId = 0x0B00501C;
constexpr u32 kOpponentsMemberId = 0x0B00501D;
constexpr u32 kAudioGlobalQualityMemberId = 0x0B005022;
constexpr u32 kAudioAccelerationMemberId = 0x0B005023;
constexpr u32 kAudioQuality3dMemberId = 0x0B005024;
constexpr u32 kAudioSpeakerConfigMemberId = 0x0B005026;

// Section numbers that the pages' reset buttons hand to ResetConfigSection; OnResetAll passes -1
// instead.
constexpr int kSectionAudio = 1, kSectionNetwork = 2, kSectionGame = 3, kSectionInputs = 4;

constexpr u32 kMegabyte = 1048576;

// Goes through a wide classic string and returns a copy, because that string ends with the call.
std::u16string Widened(const CClassicString& text)
{
    const CClassicStringInt wide(text.GetView());
    return std::u16string(ToView(wide));
}

// The way back from Widened. It can lose characters, which is why the proxy login and password
// pass FitsSettingsText before they get here.
CClassicString Narrowed(const std::u16string& text)
{
    CClassicString narrow;
    narrow.AssignWideText(text.c_str());
    return narrow;
}

// The settings file holds 8-bit text: a character it cannot hold would come back as '_'.
bool FitsSettingsText(const std::u16string& text)
{
    // The highest character accepted is 0xFE; an empty text passes.
    for (char16_t c : text)
        if (c >= 0xFF)
            return false;
    return true;
}

} // namespace

void CPageChoices::Fill(Dialog& page) const
{
    // Check box rows have member id 0 and no list to fill. The mask is left at its default, so no
    // value is held back.
    for (int i = 0; i < m_Count; ++i)
        if (m_Table[i].m_MemberId)
            FillEnum(page, m_Table[i].m_Id, m_Table[i].m_MemberId);
}

void CPageChoices::Exchange(DataExchange& dx)
{
    // The exchange object decides the direction. A row uses its selection or its check, never
    // both, and the else belongs to the inner test.
    for (int i = 0; i < m_Count; ++i)
        if (m_Table[i].m_MemberId)
            DDX_CBIndex(dx, m_Table[i].m_Id, m_Selections[i]);
        else
            DDX_Check(dx, m_Table[i].m_Id, m_Checks[i]);
}

void CPageChoices::Load(const CSystemConfig& config)
{
    for (int i = 0; i < m_Count; ++i)
    {
        // Both forms are kept whatever the control is: 3 gives selection 3 and a set check, and
        // Exchange uses the one that fits. A value such as 0xFFFFFFFF becomes selection -1, which
        // Store treats as no selection and so leaves in the record.
        const u32 value = config.*m_Table[i].m_Field;
        m_Selections[i] = int(value);
        m_Checks[i] = value != 0;
    }
}

void CPageChoices::Store(CSystemConfig& config) const
{
    for (int i = 0; i < m_Count; ++i)
    {
        u32& value = config.*m_Table[i].m_Field;
        // A check box writes exactly 0 or 1, so a loaded 2 comes back as 1.
        value = m_Table[i].m_MemberId ? Chosen(m_Selections[i], value) : u32(m_Checks[i]);
    }
}

void CSettingsPage::ResetSection(int section)
{
    CSystemConfig* config = AppConfig();
    if (!config || !UpdateData(true))
        return;
    // Stored before the reset because the reload below rereads the whole page: an edited value
    // that the reset does not touch would otherwise be lost. What is stored here stays in the
    // record even if the dialog is cancelled later.
    StoreToConfig(*config);
    GetFrontEndApp()->ResetConfigSection(section);
    // The same pointer is used after the reset, which relies on the record being changed in place
    // and not replaced.
    LoadFromConfig(*config);
    UpdateData(false);
}

// Labels take part in the exchange like any other text, so UpdateData(false) writes m_Labels over
// the controls. SetTexts has to fill m_Labels first, or the labels would turn blank.
void CSettingsPage::ExchangeLabels(DataExchange& dx)
{
    for (int i = 0; i < m_LabelCount; ++i)
        DDX_Text(dx, m_LabelTable[i].m_Id, m_Labels[i]);
}

void CSettingsPage::SetTexts()
{
    for (int i = 0; i < m_LabelCount; ++i)
    {
        // The text is kept as well as shown: with the control alone changed, the next
        // UpdateData(false) would bring the old text back.
        m_Labels[i] = Tr(m_LabelTable[i].m_Key);
        GetItem(m_LabelTable[i].m_Id).SetWindowText(m_Labels[i]);
    }
    GetItem(IDC_PAGE_RESET).SetWindowText(Tr(u"Reset to defaults"));
}

// Audio page.

namespace
{

// The page keeps a pointer to this table, not a copy, so the table must outlive it. Rows carry
// their own control id, which leaves their order free.
const CPageLabel kAudioLabels[] = {
    {IDC_AUDIO_QUALITY_LABEL, u"|Audio|Quality"},         {IDC_AUDIO_ACCELERATION_LABEL, u"|Audio|Acceleration"},
    {IDC_AUDIO_QUALITY_3D_LABEL, u"|Audio|3d quality(soft)"}, {IDC_AUDIO_SPEAKERS_LABEL, u"|Audio|Speakers"},
    {IDC_AUDIO_EAX_LABEL, u"|Audio|Enable EAX"},
};
// The member pointer names the record field that a control reads and writes. The last row has
// member id 0 and is therefore a check box.
const CPageChoice kAudioChoices[] = {
    {IDC_AUDIO_QUALITY, &CSystemConfig::m_AudioGlobalQuality, kAudioGlobalQualityMemberId},
    {IDC_AUDIO_ACCELERATION, &CSystemConfig::m_AudioAcceleration, kAudioAccelerationMemberId},
    {IDC_AUDIO_QUALITY_3D, &CSystemConfig::m_AudioQuality3d, kAudioQuality3dMemberId},
    {IDC_AUDIO_SPEAKERS, &CSystemConfig::m_AudioSpeakerConfig, kAudioSpeakerConfigMemberId},
    {IDC_AUDIO_EAX, &CSystemConfig::m_AudioUseEAX, 0},
};

} // namespace

// TChoicePage already fills, exchanges, loads and stores from the two tables, so only the reset
// section is left to set here.
CAudioPage::CAudioPage(Dialog* parent) : TChoicePage(kAudioPageTemplate, parent, kAudioLabels, kAudioChoices)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionAudio); });
}

// Inputs page. Positions are rounded to the nearest, so that a slider left where it was loaded
// stores the value it showed; and such a slider keeps the record's value as it was.

namespace
{

const CPageLabel kInputsLabels[] = {
    {IDC_INPUTS_DEAD_ZONE_LABEL, u"Dead zone"},
    {IDC_INPUTS_SENSITIVITY_LABEL, u"Sensitivity"},
    {IDC_INPUTS_ALTERNATE_LABEL, u"Alternate method"},
    {IDC_INPUTS_FREEZE_AXES_LABEL, u"Freeze unused axis"},
};
// Only the two check boxes fit the table. Dead zone and sensitivity are floats that need scaling,
// and CInputsPage handles them itself.
const CPageChoice kInputsChoices[] = {
    {IDC_INPUTS_ALTERNATE, &CSystemConfig::m_InputsAlternateMethod, 0},
    {IDC_INPUTS_FREEZE_AXES, &CSystemConfig::m_InputsFreezeUnusedAxes, 0},
};

// Rounds, then limits to 0..100, so a record value beyond the scale shows as the nearest end: 150
// becomes 100 and -3 becomes 0.
int Position(long double scaled)
{
    const long p = std::lround(scaled);
    return int(p < 0 ? 0 : p > 100 ? 100 : p);
}

} // namespace

// Maps 0..1 onto 0..100: a dead zone of 0.25 shows as 25.
int CInputsPage::DeadZonePosition(float value)
{
    return Position(static_cast<long double>(value) * 100.0L);
}

// Inverse of DeadZonePosition: 25 gives about 0.25. The factor is a float, slightly off 0.01, and
// the rounding in Position absorbs the difference on the way back.
float CInputsPage::DeadZoneValue(int position)
{
    return float(static_cast<long double>(position) * static_cast<long double>(0.01f));
}

// Maps 1..4 onto 0..100: 2.5 gives 1.5 * 33.333332, rounded to 50. For 4 the product falls just
// short of 100, and without rounding it would show as 99.
int CInputsPage::SensitivityPosition(float value)
{
    return Position((static_cast<long double>(value) - 1.0L) * static_cast<long double>(33.333332f));
}

// Inverse of SensitivityPosition: 50 gives 50 * 0.03 + 1 = 2.5, and the ends 0 and 100 give 1 and
// 4.
float CInputsPage::SensitivityValue(int position)
{
    return float(static_cast<long double>(position) * static_cast<long double>(0.03f) + 1.0L);
}

CInputsPage::CInputsPage(Dialog* parent)
    : CSettingsPage(kInputsPageTemplate, parent, kInputsLabels), m_Choices(kInputsChoices)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionInputs); });
}

void CInputsPage::DoDataExchange(DataExchange& dx)
{
    ExchangeLabels(dx);
    DDX_Slider(dx, IDC_INPUTS_DEAD_ZONE, m_DeadZone);
    DDX_Slider(dx, IDC_INPUTS_SENSITIVITY, m_Sensitivity);
    m_Choices.Exchange(dx);
}

void CInputsPage::LoadFromConfig(CSystemConfig& config)
{
    // The position is remembered twice so that StoreToConfig can tell whether the slider moved. A
    // dead zone of 0.237 shows as 24; left there, it stays 0.237 and does not become 0.24.
    m_DeadZone = m_LoadedDeadZone = DeadZonePosition(config.m_InputsDeadZone);
    m_Sensitivity = m_LoadedSensitivity = SensitivityPosition(config.m_InputsSensitivity);
    m_Choices.Load(config);
}

void CInputsPage::StoreToConfig(CSystemConfig& config)
{
    // The loaded positions are not updated after a store. That holds because ResetSection reloads
    // the page afterwards and OnOK closes the dialog; a caller that keeps the page open must
    // reload it too.
    if (m_DeadZone != m_LoadedDeadZone)
        config.m_InputsDeadZone = DeadZoneValue(m_DeadZone);
    if (m_Sensitivity != m_LoadedSensitivity)
        config.m_InputsSensitivity = SensitivityValue(m_Sensitivity);
    m_Choices.Store(config);
}

// Network page.

namespace
{

// These eleven rows use up kMaxLabels. One more needs a larger limit, or the static_assert in
// CSettingsPage stops the build.
const CPageLabel kNetworkLabels[] = {
    {IDC_NETWORK_SERVER_PORT_LABEL, u"Server Port"},
    {IDC_NETWORK_CLIENT_PORT_LABEL, u"Client Port"},
    {IDC_NETWORK_LOCAL_ADDRESS_LABEL, u"Use Local Address"},
    {IDC_NETWORK_FORCED_LABEL, u"Force Server Addr"},
    {IDC_NETWORK_USE_PROXY_LABEL, u"Use Proxy"},
    {IDC_NETWORK_LOGIN_LABEL, u"Proxy Login"},
    {IDC_NETWORK_PASSWORD_LABEL, u"Proxy Password"},
    {IDC_NETWORK_DOWNLOAD_LABEL, u"|P2P|Enable download"},
    {IDC_NETWORK_UPLOAD_LABEL, u"|P2P|Enable upload"},
    {IDC_NETWORK_CACHE_LABEL, u"|P2P|Maximum cache size"},
    {IDC_NETWORK_URL_LABEL, u"|P2P|Automatic download url"},
};

} // namespace

CNetworkPage::CNetworkPage(Dialog* parent) : CSettingsPage(kNetworkPageTemplate, parent, kNetworkLabels)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionNetwork); });
}

void CNetworkPage::DoDataExchange(DataExchange& dx)
{
    ExchangeLabels(dx);
    // Tests the text only when reading from the control, and only if nothing has failed so far, so
    // one refusal does not raise a second message.
    auto settingsText = [&dx](int id, std::u16string& value) {
        DDX_Text(dx, id, value);
        if (dx.m_SaveAndValidate && !dx.Failed() && !FitsSettingsText(value))
            dx.Fail(Tr(u"The proxy login and password can only hold Western European (Latin-1) characters."));
    };
    DDX_Text(dx, IDC_NETWORK_SERVER_PORT, m_ServerPort);
    // A range check tests the value just read, so it must directly follow the transfer of its own
    // field. Port 0 is accepted.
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
    // The upper limit protects the conversion to bytes in StoreToConfig: 4095 * 1048576 is
    // 4293918720 and fits in 32 bits, while 4096 megabytes would wrap to 0.
    DDV_MinMaxUInt(dx, m_CacheSize, 10, 4095);
    DDX_Text(dx, IDC_NETWORK_URL, m_AutoUpdateUrl);
}

void CNetworkPage::LoadFromConfig(CSystemConfig& config)
{
    m_ServerPort = config.m_NetworkServerPort;
    m_ClientPort = config.m_NetworkClientPort;
    m_UseLocalAddress = config.m_NetworkForceUseLocalAddress != 0;
    // With an empty setting nothing is parsed, and the fields show the octets and port of a
    // default-constructed address.
    CNetAddress address;
    if (config.m_NetworkForceServerAddress.Length() != 0)
        address.FromString(config.m_NetworkForceServerAddress.GetView());
    for (u32 i = 0; i < 4; ++i)
        m_ForcedAddress[i] = address.GetOctet(i);
    m_ForcedPort = address.GetPort();
    // Kept for comparison in StoreToConfig, which rewrites the text setting only if the address or
    // port was edited.
    m_LoadedAddress = m_ForcedAddress;
    m_LoadedPort = m_ForcedPort;
    m_UseProxy = config.m_NetworkUseProxy != 0;
    m_ProxyLogin = Widened(config.m_NetworkProxyLogin);
    m_ProxyPassword = Widened(config.m_NetworkProxyPassword);
    m_EnableDownload = config.m_FileTransferEnableDownload != 0;
    m_EnableUpload = config.m_FileTransferEnableUpload != 0;
    // Rounded up, so a small nonzero cache does not show as 0: 10485760 bytes show as 10 and one
    // byte more shows as 11. The sum is made in 64 bits because sizes near the 32-bit limit would
    // wrap.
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
        // The cast to u16 loses nothing, as the exchange has limited the port to 65535.
        address.Set(m_ForcedAddress[0], m_ForcedAddress[1], m_ForcedAddress[2], m_ForcedAddress[3],
                    u16(m_ForcedPort));
        address.ToString(config.m_NetworkForceServerAddress, true);
        // The fields now match the setting, so storing again without an edit leaves the text
        // alone.
        m_LoadedAddress = m_ForcedAddress;
        m_LoadedPort = m_ForcedPort;
    }
    config.m_NetworkUseProxy = m_UseProxy;
    config.m_NetworkProxyLogin = Narrowed(m_ProxyLogin);
    config.m_NetworkProxyPassword = Narrowed(m_ProxyPassword);
    config.m_FileTransferEnableDownload = m_EnableDownload;
    config.m_FileTransferEnableUpload = m_EnableUpload;
    // Back to bytes: 11 megabytes are stored as 11534336.
    config.m_FileTransferMaxCacheSize = m_CacheSize * kMegabyte;
    config.m_FileTransferAutoUpdateDBUrl = Narrowed(m_AutoUpdateUrl);
}

// Game page.

namespace
{

const CPageLabel kGameLabels[] = {
    {IDC_GAME_CAR_QUALITY_LABEL, u"Cars Quality"},         {IDC_GAME_CAR_SMOKE_LABEL, u"Cars Smoke"},
    {IDC_GAME_PROJECTORS_LABEL, u"Projectors on Cars"},    {IDC_GAME_OPPONENTS_LABEL, u"Opponents"},
    {IDC_GAME_OPP_SHADOWS_LABEL, u"Opponents Shadows"},    {IDC_GAME_IGNORE_SKINS_LABEL, u"Ignore Player Skins"},
    {IDC_GAME_SKIP_DEMO_LABEL, u"Skip Rolling Demo"},
};
// The first four rows are combos and the last three check boxes. With seven rows, one more fits
// under CPageChoices::kMax.
const CPageChoice kGameChoices[] = {
    {IDC_GAME_CAR_QUALITY, &CSystemConfig::m_RkCarQuality, kCarQualityMemberId},
    {IDC_GAME_CAR_SMOKE, &CSystemConfig::m_RkCarSmoke, kCarSmokeMemberId},
    {IDC_GAME_PROJECTORS, &CSystemConfig::m_RkCarProjector, kCarProjectorMemberId},
    {IDC_GAME_OPPONENTS, &CSystemConfig::m_RkOpponents, kOpponentsMemberId},
    {IDC_GAME_OPP_SHADOWS, &CSystemConfig::m_RkOpponentShadows, 0},
    {IDC_GAME_IGNORE_SKINS, &CSystemConfig::m_IsIgnorePlayerSkins, 0},
    {IDC_GAME_SKIP_DEMO, &CSystemConfig::m_IsSkipRollingDemo, 0},
};

} // namespace

CGamePage::CGamePage(Dialog* parent) : TChoicePage(kGamePageTemplate, parent, kGameLabels, kGameChoices)
{
    On(IDC_PAGE_RESET, Notify::Clicked, [this] { ResetSection(kSectionGame); });
}

bool CGamePage::OnInitDialog()
{
    // The base call fills the combos and has to run for this page as for the others; only the
    // enabling below is special to it.
    TChoicePage::OnInitDialog();
    // Smoke, projectors and the opponents' shadows follow the display's own choice unless the
    // display settings are custom.
    const CSystemConfig* config = AppConfig();
    // Without a settings record the three controls are disabled. A disabled control is still
    // exchanged and stored like the others. The state is worked out once, when the page is
    // initialised.
    const bool custom = config && config->IsDisplayCustom();
    GetItem(IDC_GAME_CAR_SMOKE).EnableWindow(custom);
    GetItem(IDC_GAME_PROJECTORS).EnableWindow(custom);
    GetItem(IDC_GAME_OPP_SHADOWS).EnableWindow(custom);
    return true;
}

// The dialog.

CAdvancedDlg::CAdvancedDlg(Dialog* parent, std::function<void(CSystemConfig&)> reloadParent)
    : Dialog(kAdvancedDlgTemplate, parent), m_DisplayPage(this), m_NetworkPage(this), m_AudioPage(this),
      m_InputsPage(this), m_ReloadParent(std::move(reloadParent)), m_Icon(LoadIconResource(IDI_FRONTEND))
{
    On(IDC_ADVANCED_RESET_ALL, Notify::Clicked, [this] { OnResetAll(); });
    On(IDC_ADVANCED_TAB, Notify::SelChange, [this] { OnTabChange(); });
}

// Null if the dialog was never initialised, and then the delete does nothing. The page is held
// through its base class, which works because Dialog has a virtual destructor.
CAdvancedDlg::~CAdvancedDlg()
{
    delete m_GamePage;
}

// The one place that ties tab positions to pages; it must agree with the InsertItem calls in
// OnInitDialog. The game page is null until OnInitDialog has made it. ShowPage allows for that,
// but SetTexts and OnOK use the pages untested and so need an initialised dialog.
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
    // A second initialisation of the same dialog object would otherwise leak the earlier page.
    delete m_GamePage;
    m_GamePage = new CGamePage(this);
    m_GamePage->Create(tab);
    tab.InsertItem(4, Tr(u"|AdvancedTab|Inputs"));

    ShowPage(0);
    // Loading must come before SetTexts, whose UpdateData(false) calls bring the loaded values
    // into the controls. The other way round, the controls would show the values from before the
    // load.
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
    // Leaves one pixel free at the top, right and bottom: an area of (4, 24, 404, 324) gives (4,
    // 25, 403, 323).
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
    // Writes the pages' members over their controls, so edits not yet read are lost. Both callers
    // in this dialog load the pages from the record just before.
    for (int i = 0; i < kPageCount; ++i)
        Page(i)->UpdateData(false);
    UpdateData(false);
}

// Does nothing when no callback was given, which the constructor allows.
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
        // The page is shown before it is read, so a refused field is already visible when the loop
        // stops.
        ShowPage(i);
        if (!Page(i)->UpdateData(true))
        {
            // ShowPage moves the pages only; the selected tab has to be set to match.
            tab.SetCurSel(i);
            return;
        }
    }
    // The loop leaves the last page in front, so the user's own page is brought back.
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

// Unlike ResetSection, this does not read the controls first: edits on the five pages are dropped,
// and an invalid field cannot block the reset.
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
