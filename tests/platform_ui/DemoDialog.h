// A small settings dialog written as the front end writes its dialogs, in the framework's terms
// only: a template table, a message map in the constructor, data exchange with validation,
// values kept as item data, tab pages that load from and save into the record the dialog
// lends them, a window timer, a nested dialog and message boxes.
#pragma once

#include "platform/ui/Dialog.h"

#include <array>
#include <cstdint>
#include <string>

namespace demo
{

// The record the dialog edits; nothing is stored until Save.
struct DemoSettings
{
    std::u16string name = u"Player";
    bool useProxy = false;
    std::u16string proxyPassword;
    int quality = 20; // 10, 20 or 30
    int volume = 50;  // 0..100
    std::uint32_t port = 2350;
    std::array<std::uint8_t, 4> server{};
    bool eax = false;   // audio page
    bool upload = true; // network page
};

enum : int
{
    IDD_DEMO = 700,
    IDD_DEMO_AUDIO = 701,
    IDD_DEMO_NETWORK = 702,
    IDD_DEMO_ABOUT = 703,

    IDC_NAME = 1102,
    IDC_USE_PROXY = 1103,
    IDC_PROXY_PASSWORD = 1104,
    IDC_QUALITY = 1106,
    IDC_VOLUME = 1107,
    IDC_VOLUME_LABEL = 1108,
    IDC_PORT = 1109,
    IDC_SERVER = 1110,
    IDC_PAGES = 1111,
    IDC_TEST_PROGRESS = 1112,
    IDC_TEST = 1113,
    IDC_ABOUT = 1114,
    IDC_RESET = 1115,
    IDC_PAGE_CHECK = 1201,
    IDC_ABOUT_TEXT = 1301,
};

// A page holding one switch of the record.
class CDemoPage : public platform::ui::Dialog
{
public:
    CDemoPage(const platform::ui::DialogTemplate& dlgTemplate, bool DemoSettings::*member, Dialog* parent);
    void Load(const DemoSettings& settings);
    void Save(DemoSettings& settings) const;

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    bool DemoSettings::*m_Member;
    bool m_Value = false;
};

class CDemoDlg : public platform::ui::Dialog
{
public:
    explicit CDemoDlg(DemoSettings& settings);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnTimer(unsigned id) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void LoadFrom(const DemoSettings& settings);
    void ShowPage(int index);
    void OnUseProxy();
    void OnVolume();
    void OnTest();
    void OnAbout();
    void OnReset();

    DemoSettings& m_Settings;
    std::u16string m_Name;
    bool m_UseProxy = false;
    std::u16string m_ProxyPassword;
    int m_Quality = -1; // combo index
    int m_Volume = 0;
    std::uint32_t m_Port = 0;
    std::array<std::uint8_t, 4> m_Server{};
    CDemoPage m_AudioPage;
    CDemoPage m_NetworkPage;
};

} // namespace demo
