// The advanced settings dialog: every setting that the configuration dialog does not show, on
// five tab pages (display, audio, network, game, inputs), each a child dialog of its own with a
// "Reset to defaults" button for its group of settings. OK stores every page into the
// application's settings record; Cancel stores nothing (a reset already done stays).
#pragma once

#include "frontend/DisplayPage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Image.h"
#include "system/SystemConfig.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>


// A label of a page: its static control and the key of its translated text.
struct CPageLabel
{
    int m_Id;
    const char16_t* m_Key;
};

// A combo box or check box that stands for one setting: the combo's index is the value, the
// check is on for true. m_MemberId: the enumeration member that names a combo's values; 0 for a
// check box.
struct CPageChoice
{
    int m_Id;
    u32 CSystemConfig::*m_Field;
    u32 m_MemberId;
};

// The choices of a page, kept between its controls and the settings record.
class CPageChoices
{
public:
    static constexpr int kMax = 8;
    template <int N>
    explicit CPageChoices(const CPageChoice (&table)[N]) : m_Table(table), m_Count(N)
    {
        static_assert(N <= kMax, "too many choices");
    }
    void Fill(platform::ui::Dialog& page) const; // the combos, every value available
    void Exchange(platform::ui::DataExchange& dx);
    void Load(const CSystemConfig& config);
    void Store(CSystemConfig& config) const; // a combo without selection keeps the value

private:
    const CPageChoice* m_Table;
    int m_Count;
    int m_Selections[kMax] = {};
    bool m_Checks[kMax] = {};
};

// A page that loads itself from the settings record and stores itself into it, with labels
// that the data exchange writes into their controls.
class CSettingsPage : public platform::ui::Dialog
{
public:
    template <int N>
    CSettingsPage(const platform::ui::DialogTemplate& dlgTemplate, platform::ui::Dialog* parent,
                  const CPageLabel (&labels)[N])
        : Dialog(dlgTemplate, parent), m_LabelTable(labels), m_LabelCount(N)
    {
        static_assert(N <= kMaxLabels, "too many labels");
    }
    virtual void LoadFromConfig(CSystemConfig& config) = 0;
    virtual void StoreToConfig(CSystemConfig& config) = 0;
    virtual void SetTexts(); // the labels and the reset button, translated

protected:
    static constexpr int kMaxLabels = 11;
    // The reset button: stores the page, resets its section of the settings, reloads the page.
    // A refused field stops it before anything is stored or reset.
    void ResetSection(int section);
    void ExchangeLabels(platform::ui::DataExchange& dx);

private:
    const CPageLabel* m_LabelTable;
    int m_LabelCount;
    std::u16string m_Labels[kMaxLabels];
};

// A page of combos and checks only: each stands for one setting.
template <class Base>
class TChoicePage : public Base
{
public:
    template <int L, int C>
    TChoicePage(const platform::ui::DialogTemplate& dlgTemplate, platform::ui::Dialog* parent,
                const CPageLabel (&labels)[L], const CPageChoice (&choices)[C])
        : Base(dlgTemplate, parent, labels), m_Choices(choices)
    {
    }
    void LoadFromConfig(CSystemConfig& config) override { m_Choices.Load(config); }
    void StoreToConfig(CSystemConfig& config) override { m_Choices.Store(config); }

protected:
    bool OnInitDialog() override
    {
        Base::OnInitDialog();
        m_Choices.Fill(*this);
        return true;
    }
    void DoDataExchange(platform::ui::DataExchange& dx) override
    {
        this->ExchangeLabels(dx);
        m_Choices.Exchange(dx);
    }

private:
    CPageChoices m_Choices;
};

class CAudioPage : public TChoicePage<CSettingsPage>
{
public:
    explicit CAudioPage(platform::ui::Dialog* parent = nullptr);
};

class CInputsPage : public CSettingsPage
{
public:
    explicit CInputsPage(platform::ui::Dialog* parent = nullptr);
    void LoadFromConfig(CSystemConfig& config) override;
    void StoreToConfig(CSystemConfig& config) override;

    static int DeadZonePosition(float value);
    static float DeadZoneValue(int position);
    static int SensitivityPosition(float value);
    static float SensitivityValue(int position);

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    int m_DeadZone = 0, m_Sensitivity = 0;
    int m_LoadedDeadZone = -1, m_LoadedSensitivity = -1; // a slider left there keeps the value
    CPageChoices m_Choices;
};

class CNetworkPage : public CSettingsPage
{
public:
    explicit CNetworkPage(platform::ui::Dialog* parent = nullptr);
    void LoadFromConfig(CSystemConfig& config) override;
    void StoreToConfig(CSystemConfig& config) override;

protected:
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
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
    using CSettingsPage::CSettingsPage;
};

class CGamePage : public TChoicePage<CGamePageBase>
{
public:
    explicit CGamePage(platform::ui::Dialog* parent = nullptr);

protected:
    bool OnInitDialog() override;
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
