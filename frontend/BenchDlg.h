// The benchmark dialog: runs the game on a series of display presets, one run at a time, each
// with a settings file of its own, polls it on a 50 ms timer and reads the average frame rate
// from the result file the game writes. The progress goes to a text box; at the end of a series
// a box tells which preset level the card supports at what frame rate.
#pragma once

#include "platform/process/Process.h"
#include "platform/ui/Dialog.h"
#include "utilities/ClassicString.h"

#include <cstddef>
#include <string>

class CSystemConfig;

// What a result file tells: the average frame rate (0 when it gives none) and the driver's
// overrides.
struct CBenchResult
{
    float m_Fps = 0;
    bool m_FilteringForced = false;
    bool m_AntialiasingForced = false;
};
// Reads at most the first 4096 bytes.
CBenchResult ParseBenchResult(const char* data, std::size_t size);

class CBenchDlg : public platform::ui::Dialog
{
public:
    static constexpr unsigned kTimerId = 1;
    static constexpr unsigned kTimerMs = 50;
    static constexpr int kConfigCount = 6;

    struct CConfigRow
    {
        const char* m_Name;
        u32 m_Level; // preset level; 6: none applied
    };
    static const CConfigRow kConfigs[kConfigCount];

    CBenchDlg();
    ~CBenchDlg() override;

    void OnRun();
    bool IsPresetSupported(int index) const;

    platform::Process m_Game; // the running game, when one runs
    float m_Fps[kConfigCount] = {};
    std::u16string m_Log;

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnRun(); }
    void OnCancel() override;
    void OnTimer(unsigned id) override;
    void OnDestroy() override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void AppendLog(const CClassicStringInt& text);
    void AppendLog(const char* text);
    void ReadResult(bool success);
    void StartNext();
    void EndSeries();
    void ShowLog();

    int m_Index = 0;    // the configuration being run
    int m_Count = 1;    // configurations in the series
    bool m_Started = false;
    bool m_ListExists = false;
    int m_Choice = 0;   // 0 current, 1 all
    CClassicString m_ResultName;
    CSystemConfig* m_BenchConfig;
    CClassicStringInt m_BenchConfigPath;
    CClassicStringInt m_ReplayPath;
    CClassicStringInt m_ListPath;
};
