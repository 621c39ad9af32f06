// The configuration dialog: language, full screen or windowed, the resolution with a choice of
// screen ratio, the automatic display quality, audio with sound and music volume, the connection
// type and safe mode. It edits the application's settings record in place; Save writes the
// settings file, Advanced opens the advanced settings and Bench the benchmark.
#pragma once

#include "platform/ui/Dialog.h"
#include "system/SystemConfigDisplay.h"

#include <string>
#include <vector>

class CSystemConfig;

class CConfigDlg : public platform::ui::Dialog
{
public:
    // The resolution lists: narrower than 4:3, 4:3, wider.
    static constexpr int kRatioClassCount = 3;
    static constexpr int kLabelCount = 10;

    CConfigDlg();

    static int RatioClass(u32 width, u32 height);
    // Puts the size into the list ordered by width, after every size of smaller or equal width,
    // unless a size of that width already is the same.
    static void InsertResolution(std::vector<CSystemResolution>& list, const CSystemResolution& size);

    void LoadFromConfig(CSystemConfig& config);
    void StoreToConfig(CSystemConfig& config);
    void FillResolutionCombo(int ratioClass);

    void OnSave();
    void OnAdvanced();
    void OnRatioChange();
    void OnLanguageChange();
    void OnSafeMode();
    void OnBench();
    void OnFullScreen();
    void UpdateQualityCombo();

    const std::vector<CSystemResolution>& GetResolutions(int ratioClass) const { return m_Resolutions[ratioClass]; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void SetLabel(int index, const char16_t* key); // translated, into the member and the control
    void FillRatioCombo();

    int m_SoundVolume = 0;
    int m_MusicVolume = 0;
    bool m_AudioEnabled = false;
    std::u16string m_Labels[kLabelCount];
    std::vector<CSystemResolution> m_Resolutions[kRatioClassCount];
    int m_ShownClass = -1; // the list the resolution combo holds; -1 before the first fill
};

// What the Advanced button opens, modally, over the open configuration dialog.
void RunAdvancedDlg(CConfigDlg& parent);
