// The advanced settings dialog: every setting that the configuration dialog does not show, on
// five tab pages (display, audio, network, game, inputs), each a child dialog of its own with a
// "Reset to defaults" button for its group of settings. OK stores every page into the
// application's settings record; Cancel stores nothing (a reset already done stays).
#pragma once

#include "frontend/DisplayPage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CSystemConfig;

// A page that loads itself from the settings record and stores itself into it.
class CSettingsPage : public platform::ui::Dialog
{
public:
    using Dialog::Dialog;
    virtual void LoadFromConfig(CSystemConfig& config) = 0;
    virtual void StoreToConfig(CSystemConfig& config) = 0;
    virtual void SetTexts() = 0;

protected:
    // The reset button: stores the page, resets its section of the settings, reloads the page.
    // A refused field stops it before anything is stored or reset.
    void ResetSection(int section);
    // Translated into the label member and its control.
    void SetLabel(std::u16string& member, int id, const char16_t* key);
};

class CAudioPage : public CSettingsPage
{
public:
    explicit CAudioPage(platform::ui::Dialog* parent = nullptr);
    void LoadFromConfig(CSystemConfig& config) override;
    void StoreToConfig(CSystemConfig& config) override;
    void SetTexts() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::u16string m_Labels[5];
    int m_Quality = 0, m_Acceleration = 0, m_Quality3d = 0, m_Speakers = 0;
    bool m_UseEax = false;
};

class CInputsPage : public CSettingsPage
{
public:
    explicit CInputsPage(platform::ui::Dialog* parent = nullptr);
    void LoadFromConfig(CSystemConfig& config) override;
    void StoreToConfig(CSystemConfig& config) override;
    void SetTexts() override;

    static int DeadZonePosition(float value);
    static float DeadZoneValue(int position);
    static int SensitivityPosition(float value);
    static float SensitivityValue(int position);

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::u16string m_Labels[4];
    int m_DeadZone = 0, m_Sensitivity = 0;
    int m_LoadedDeadZone = -1, m_LoadedSensitivity = -1; // a slider left there keeps the value
    bool m_Alternate = false, m_FreezeAxes = false;
};

class CNetworkPage : public CSettingsPage
{
public:
    explicit CNetworkPage(platform::ui::Dialog* parent = nullptr);
    void LoadFromConfig(CSystemConfig& config) override;
    void StoreToConfig(CSystemConfig& config) override;
    void SetTexts() override;

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::u16string m_Labels[11];
    std::uint32_t m_ServerPort = 0, m_ClientPort = 0;
    bool m_UseLocalAddress = false;
    std::array<std::uint8_t, 4> m_ForcedAddress = {};
    std::uint32_t m_ForcedPort = 0;
    // What the forced address showed when loaded: left so, its setting stays as it was.
    std::array<std::uint8_t, 4> m_LoadedAddress = {};
    std::uint32_t m_LoadedPort = 0;
    bool m_UseProxy = false;
    std::u16string m_ProxyLogin, m_ProxyPassword;
    bool m_EnableDownload = false, m_EnableUpload = false;
    std::uint32_t m_CacheSize = 0; // megabytes
    std::u16string m_AutoUpdateUrl;
};

// The game page goes through this base: load, store and texts.
class CGamePageBase : public CSettingsPage
{
public:
    CGamePageBase(const platform::ui::DialogTemplate& dlgTemplate, platform::ui::Dialog* parent)
        : CSettingsPage(dlgTemplate, parent)
    {
    }
};

class CGamePage : public CGamePageBase
{
public:
    explicit CGamePage(platform::ui::Dialog* parent = nullptr);
    void LoadFromConfig(CSystemConfig& config) override;
    void StoreToConfig(CSystemConfig& config) override;
    void SetTexts() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    std::u16string m_Labels[7];
    int m_CarQuality = 0, m_CarSmoke = 0, m_Projectors = 0, m_Opponents = 0;
    bool m_OppShadows = false, m_IgnoreSkins = false, m_SkipDemo = false;
};

class CAdvancedDlg : public platform::ui::Dialog
{
public:
    static constexpr int kPageCount = 5;

    // parent: the configuration dialog that opens it; reloadParent: how that dialog reloads its
    // controls from the settings (after OK and after a reset).
    explicit CAdvancedDlg(platform::ui::Dialog* parent = nullptr,
                          std::function<void(CSystemConfig&)> reloadParent = {});
    ~CAdvancedDlg() override;

    void ShowPage(int index); // outside 0..4: every page hidden
    void OnTabChange();
    void OnResetAll();
    void SetTexts();
    void ReloadParent();

    CDisplayPage m_DisplayPage;
    CNetworkPage m_NetworkPage;
    CAudioPage m_AudioPage;
    CInputsPage m_InputsPage;
    CGamePageBase* m_GamePage = nullptr;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    platform::ui::Dialog* Page(int index);

    std::function<void(CSystemConfig&)> m_ReloadParent;
    platform::ui::Image m_Icon;
};
