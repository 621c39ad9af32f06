/*
 * Builds a modal settings dialog from constexpr control tables and edits a DemoSettings record
 * held by reference. Values go from the record into members in LoadFrom, from members to controls
 * through UpdateData(false) and DoDataExchange, and back the same way in OnOK. The two tab pages
 * are child dialogs that carry one bool apiece, and the main dialog loads and saves them. The
 * record is written only in OnOK, after all three dialogs pass their exchange, so cancelling
 * leaves it as it was.
 */
#include "DemoDialog.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/MessageBox.h"

namespace demo
{

using namespace platform::ui;

namespace
{

// Labels share IDC_STATIC because no code here looks them up. The volume label starts without
// text, since OnVolume fills it.
constexpr ControlTemplate kDemoControls[] = {
    {IDC_STATIC, ControlKind::Text, u"Name", 7, 9, 50, 8},
    {IDC_NAME, ControlKind::Edit, nullptr, 60, 7, 100, 12},
    {IDC_USE_PROXY, ControlKind::CheckBox, u"Use proxy", 7, 24, 60, 10},
    {IDC_PROXY_PASSWORD, ControlKind::Edit, nullptr, 70, 23, 90, 12, ES_PASSWORD},
    {IDC_STATIC, ControlKind::Text, u"Quality", 7, 41, 50, 8},
    {IDC_QUALITY, ControlKind::ComboBox, nullptr, 60, 39, 100, 60},
    {IDC_STATIC, ControlKind::Text, u"Volume", 7, 57, 50, 8},
    {IDC_VOLUME, ControlKind::Trackbar, nullptr, 60, 55, 80, 12},
    {IDC_VOLUME_LABEL, ControlKind::Text, nullptr, 142, 57, 20, 8, SS_RIGHT},
    {IDC_STATIC, ControlKind::Text, u"Port", 7, 73, 50, 8},
    {IDC_PORT, ControlKind::Edit, nullptr, 60, 71, 40, 12},
    {IDC_SERVER, ControlKind::IpAddress, nullptr, 104, 71, 76, 12},
    {IDC_PAGES, ControlKind::TabControl, nullptr, 7, 88, 173, 50},
    {IDC_TEST_PROGRESS, ControlKind::ProgressBar, nullptr, 7, 144, 120, 10},
    {IDC_TEST, ControlKind::PushButton, u"Test", 130, 142, 50, 14},
    {IDC_ABOUT, ControlKind::PushButton, u"About...", 7, 162, 50, 14},
    {IDC_RESET, ControlKind::PushButton, u"Reset", 60, 162, 50, 14},
    {IDOK, ControlKind::PushButton, u"Save", 7, 180, 50, 14, BS_DEFPUSHBUTTON},
    {IDCANCEL, ControlKind::PushButton, u"Cancel", 130, 180, 50, 14},
};
constexpr DialogTemplate kDemo(IDD_DEMO, u"Demo settings", 187, 200, WS_SYSMENU, kDemoControls);

constexpr ControlTemplate kAudioControls[] = {
    {IDC_PAGE_CHECK, ControlKind::CheckBox, u"Enable EAX", 6, 6, 100, 10},
};
constexpr DialogTemplate kAudioPage(IDD_DEMO_AUDIO, nullptr, 160, 30, WS_CHILD, kAudioControls);

// Both page templates use IDC_PAGE_CHECK. The ids do not clash because each page looks up controls
// in its own dialog, which lets one CDemoPage class serve both.
constexpr ControlTemplate kNetworkControls[] = {
    {IDC_PAGE_CHECK, ControlKind::CheckBox, u"Enable upload", 6, 6, 100, 10},
};
constexpr DialogTemplate kNetworkPage(IDD_DEMO_NETWORK, nullptr, 160, 30, WS_CHILD, kNetworkControls);

constexpr ControlTemplate kAboutControls[] = {
    {IDC_ABOUT_TEXT, ControlKind::Text, u"Demo of the dialog layer.\r\nNo rights reserved.", 7, 7, 120, 20},
    {IDOK, ControlKind::PushButton, u"OK", 40, 32, 50, 14, BS_DEFPUSHBUTTON},
};
constexpr DialogTemplate kAbout(IDD_DEMO_ABOUT, u"About", 134, 52, WS_SYSMENU, kAboutControls);

// The quality choices: what the list shows and the value each item carries.
struct Choice
{
    const char16_t* text;
    int value;
};
// The record stores the value while m_Quality holds a list index: the default 20 is index 1.
constexpr Choice kQualities[] = {{u"Low", 10}, {u"Medium", 20}, {u"High", 30}};

constexpr const char16_t* kCaption = u"Demo settings";

std::u16string Percent(int value)
{
    std::string digits = std::to_string(value);
    // Decimal digits are ASCII, so each char widens to one char16_t: 40 becomes u"40%".
    return std::u16string(digits.begin(), digits.end()) + u"%";
}

} // namespace

CDemoPage::CDemoPage(const DialogTemplate& dlgTemplate, bool DemoSettings::*member, Dialog* parent)
    : Dialog(dlgTemplate, parent), m_Member(member)
{
}

void CDemoPage::Load(const DemoSettings& settings)
{
    m_Value = settings.*m_Member;
    UpdateData(false);
}

// Copies the member, not the check box, so UpdateData(true) must have run first, as OnOK makes
// sure.
void CDemoPage::Save(DemoSettings& settings) const
{
    settings.*m_Member = m_Value;
}

void CDemoPage::DoDataExchange(DataExchange& dx)
{
    DDX_Check(dx, IDC_PAGE_CHECK, m_Value);
}

CDemoDlg::CDemoDlg(DemoSettings& settings)
    : Dialog(kDemo), m_Settings(settings), m_AudioPage(kAudioPage, &DemoSettings::eax, this),
      m_NetworkPage(kNetworkPage, &DemoSettings::upload, this)
{
    On(IDC_USE_PROXY, Notify::Clicked, [this] { OnUseProxy(); });
    On(IDC_VOLUME, Notify::Scroll, [this] { OnVolume(); });
    On(IDC_TEST, Notify::Clicked, [this] { OnTest(); });
    On(IDC_ABOUT, Notify::Clicked, [this] { OnAbout(); });
    On(IDC_RESET, Notify::Clicked, [this] { OnReset(); });
    On(IDC_PAGES, Notify::SelChange, [this] { ShowPage(GetTabControl(IDC_PAGES).GetCurSel()); });
}

bool CDemoDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    ComboBox quality = GetComboBox(IDC_QUALITY);
    // The value is attached at the index AddString returns, so item and value stay paired.
    for (const Choice& c : kQualities)
        quality.SetItemData(quality.AddString(c.text), c.value);
    TabControl pages = GetTabControl(IDC_PAGES);
    pages.InsertItem(0, u"Audio");
    pages.InsertItem(1, u"Network");
    m_AudioPage.Create(pages);
    m_NetworkPage.Create(pages);
    // Needs the quality items and both pages in place: it searches the list and pushes values into
    // the pages' check boxes.
    LoadFrom(m_Settings);
    ShowPage(0);
    return true;
}

// Fills members and controls from any record and leaves m_Settings alone, which is why OnReset can
// pass it a temporary.
void CDemoDlg::LoadFrom(const DemoSettings& settings)
{
    m_Name = settings.name;
    m_UseProxy = settings.useProxy;
    m_ProxyPassword = settings.proxyPassword;
    // Stays -1 when no item carries the record's value; OnOK then keeps the stored quality.
    m_Quality = -1;
    ComboBox quality = GetComboBox(IDC_QUALITY);
    for (int i = 0; i < quality.GetCount(); ++i)
        if (quality.GetItemData(i) == settings.quality)
            m_Quality = i;
    m_Volume = settings.volume;
    m_Port = settings.port;
    m_Server = settings.server;
    UpdateData(false);
    m_AudioPage.Load(settings);
    m_NetworkPage.Load(settings);
    // Both handlers read the controls, so they run after UpdateData(false) to bring the password
    // field and the percent label in line.
    OnUseProxy();
    OnVolume();
}

void CDemoDlg::DoDataExchange(DataExchange& dx)
{
    DDX_Text(dx, IDC_NAME, m_Name);
    DDX_Check(dx, IDC_USE_PROXY, m_UseProxy);
    DDX_Text(dx, IDC_PROXY_PASSWORD, m_ProxyPassword);
    DDX_CBIndex(dx, IDC_QUALITY, m_Quality);
    DDX_Slider(dx, IDC_VOLUME, m_Volume);
    DDX_Text(dx, IDC_PORT, m_Port);
    // Follows the port's DDX_Text because it checks the value just transferred: 70000 is read as a
    // number and then refused.
    DDV_MinMaxUInt(dx, m_Port, 1, 65535);
    DDX_IPAddress(dx, IDC_SERVER, m_Server);
}

// Hides each page and shows the one whose position in the array equals the tab index; any other
// index leaves both hidden. The area is in the tab control's coordinates, which suit the pages as
// its children.
void CDemoDlg::ShowPage(int index)
{
    CDemoPage* pages[] = {&m_AudioPage, &m_NetworkPage};
    TabControl tab = GetTabControl(IDC_PAGES);
    Rect area = tab.AdjustRect(false, tab.GetClientRect());
    for (int i = 0; i < 2; ++i)
    {
        pages[i]->ShowWindow(false);
        if (i == index)
        {
            pages[i]->MoveWindow(area);
            pages[i]->BringWindowToTop();
            pages[i]->ShowWindow(true);
        }
    }
}

void CDemoDlg::OnUseProxy()
{
    // Reads the check box itself, since m_UseProxy changes only on a load or an exchange.
    GetItem(IDC_PROXY_PASSWORD).EnableWindow(GetButton(IDC_USE_PROXY).GetCheck());
}

void CDemoDlg::OnVolume()
{
    GetItem(IDC_VOLUME_LABEL).SetWindowText(Percent(GetTrackbar(IDC_VOLUME).GetPos()));
}

void CDemoDlg::OnTest()
{
    GetProgressBar(IDC_TEST_PROGRESS).SetPos(0);
    // Disabled until the run ends, so a second click cannot restart the bar midway.
    GetItem(IDC_TEST).EnableWindow(false);
    SetTimer(0, 20);
}

void CDemoDlg::OnTimer(unsigned id)
{
    if (id != 0)
        return;
    ProgressBar progress = GetProgressBar(IDC_TEST_PROGRESS);
    // Four ticks finish the run: 25, 50 and 75 return below, 100 goes on.
    progress.SetPos(progress.GetPos() + 25);
    if (progress.GetPos() < 100)
        return;
    // Stopped before the box opens, because the box is modal and further ticks would arrive while
    // it is up.
    KillTimer(0);
    GetItem(IDC_TEST).EnableWindow(true);
    MessageBox(this, u"Connection test done.", kCaption, MB_OK | MB_ICONINFORMATION);
}

void CDemoDlg::OnAbout()
{
    Dialog about(kAbout, this);
    about.DoModal();
}

void CDemoDlg::OnReset()
{
    if (MessageBox(this, u"Reset every setting to its default?", kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        LoadFrom(DemoSettings());
}

void CDemoDlg::OnOK()
{
    // The first failed exchange ends the chain and keeps the dialog open. All three run before the
    // first write, so a bad port cannot leave the record half updated.
    if (!UpdateData(true) || !m_AudioPage.UpdateData(true) || !m_NetworkPage.UpdateData(true))
        return;
    m_Settings.name = m_Name;
    m_Settings.useProxy = m_UseProxy;
    m_Settings.proxyPassword = m_ProxyPassword;
    ComboBox quality = GetComboBox(IDC_QUALITY);
    if (m_Quality >= 0)
        m_Settings.quality = static_cast<int>(quality.GetItemData(m_Quality));
    m_Settings.volume = m_Volume;
    m_Settings.port = m_Port;
    m_Settings.server = m_Server;
    m_AudioPage.Save(m_Settings);
    m_NetworkPage.Save(m_Settings);
    EndDialog(IDOK);
}

} // namespace demo
