/*
 * Runs the game as a benchmark, once or for a series of configurations, and logs the frame rates.
 * OnRun fixes the number of runs and starts a timer; OnTimer then polls the running game, and once
 * it has exited reads the result and starts the next run. StartNext writes the configuration file
 * and builds the command line, ReadResult turns the game's output file into log lines and an entry
 * of m_Fps, and EndSeries stops the timer and sums up. Between ticks the state lives in m_Index,
 * m_Count and m_Game.
 */
#include "frontend/BenchDlg.h"

#include "frontend/DialogTexts.h"
#include "frontend/FrontEndApp.h"
#include "frontend/FrontEndText.h"
#include "frontend/res/Resource.h"
#include "frontend/res/Templates.h"
#include "platform/clock/Clock.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MessageBox.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemConfig.h"
#include "system/SystemFile.h"
#include "system/SystemHost.h"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

using namespace platform::ui;

namespace
{

constexpr u32 kConfigLoadMode = 7;
constexpr std::size_t kResultReadLimit = 4096;
constexpr int kResultChecks = 100;
constexpr u32 kResultCheckMs = 5;
constexpr const char* kBenchConfigName = "Bench.SystemConfig.Kvn";
constexpr const char* kReplayName = "Bench.Replay.Kvn";
constexpr const char* kListName = "BenchList.txt";
// The lowest shader level that runs each preset level.
const u16 kPresetShaderLevels[6] = {0, 0, 1, 2, 3, 3};

// Changes ASCII letters only, so the result does not depend on the locale.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only the text is lowered, so word must be given in lower case.
bool ContainsNoCase(std::string_view text, std::string_view word)
{
    // Written as a sum because text.size() - word.size() would wrap for a word longer than the
    // text.
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    {
        std::size_t j = 0;
        while (j < word.size() && Lower(text[i + j]) == word[j])
            ++j;
        if (j == word.size())
            return true;
    }
    return false;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The rate as "%.3g" would write it, whatever the locale.
std::string ShortNumber(float value)
{
    char text[32];
    // Three significant digits: 59.94 becomes 59.9 and 1234 becomes 1.23e+03. The buffer is ample
    // for that, so the error code is not looked at.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 3);
    return std::string(text, r.ptr);
}

// No separator is added, so m_Folder has to end with one.
CClassicStringInt InFolder(const char* name)
{
    CClassicStringInt path(GetFrontEndApp()->m_Folder.GetView());
    path.AppendNarrow(CClassicStringView(name));
    return path;
}

} // namespace

// Reads the text line by line. The rate is taken from the first non-empty line after the "//
// Average Fps" heading, and driver warnings set the two flags. What is not found keeps its default
// in the result.
CBenchResult ParseBenchResult(const char* data, std::size_t size)
{
    CBenchResult result;
    const std::string_view text(data, size < kResultReadLimit ? size : kResultReadLimit);
    bool rateNext = false;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Skips a whole run of line breaks, so CR LF counts as one break and blank lines
        // disappear.
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string_view::npos)
            start = text.size();
        if (rateNext)
        {
            // The heading covers one line only, whether or not that line holds a number.
            rateNext = false;
            std::string digits;
            // Spaces and tabs are dropped because from_chars does not skip leading blanks and the
            // test below wants the whole text used.
            for (char c : line)
                if (c != ' ' && c != '\t')
                    digits += c;
            float fps = 0;
            const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), fps);
            // The entire line must be a number: "59.9" is taken, while "59.9fps" leaves the rate
            // unchanged.
            if (r.ec == std::errc() && r.ptr == digits.data() + digits.size())
                result.m_Fps = fps;
            continue;
        }
        if (line.size() >= 10 && EqualsNoCase(line.substr(0, 10), "// warning") && ContainsNoCase(line, "driver"))
        {
            // Once set, a flag stays set, and one line can set both.
            result.m_FilteringForced = result.m_FilteringForced || ContainsNoCase(line, "filter");
            result.m_AntialiasingForced = result.m_AntialiasingForced || ContainsNoCase(line, "alias");
        }
        else if (EqualsNoCase(line, "// Average Fps"))
            rateNext = true;
    }
    return result;
}

// The name serves in the log, in the result file's name and as a translation key. Level 6 means no
// preset. Rows 1 to 4 must stay ordered by the shader level they need (0, 1, 2, 3), because
// EndSeries picks a row from the card's level.
const CBenchDlg::CConfigRow CBenchDlg::kConfigs[kConfigCount] = {
    {"Current", 6}, {"Minimum", 1}, {"Low", 2}, {"Medium", 3}, {"VeryHigh", 5}, {"Automatic", 6},
};

CBenchDlg::CBenchDlg() : Dialog(kBenchDlgTemplate), m_BenchConfig(new CSystemConfig)
{
    // The dialog holds this reference until its destructor releases it.
    m_BenchConfig->AddRef();
    // Starting values for the rows after the first. Row 0 is launched without this record.
    m_BenchConfig->m_Display->m_Resolution = {800, 600};
    m_BenchConfig->m_Display->m_FullScreen = 1;
    m_BenchConfigPath = InFolder(kBenchConfigName);
    m_ReplayPath = InFolder("GameData\\Tracks\\Replays\\");
    m_ReplayPath.AppendNarrow(CClassicStringView(kReplayName));
    m_ListPath = InFolder(kListName);
}

CBenchDlg::~CBenchDlg()
{
    if (m_Game.IsOpen())
        m_Game.Terminate();
    m_BenchConfig->Release();
}

void CBenchDlg::DoDataExchange(DataExchange& dx)
{
    DDX_CBIndex(dx, IDC_BENCH_CONFIGS, m_Choice);
    DDX_Text(dx, IDC_BENCH_LOG, m_Log);
}

bool CBenchDlg::OnInitDialog()
{
    Dialog::OnInitDialog();
    SetWindowText(Tr(u"|DialogTitle|Bench"));
    static const CDialogText kTexts[] = {
        {IDOK, u"Run"}, {IDCANCEL, u"Cancel"}, {IDC_BENCH_CONFIGS_LABEL, u"Configurations to bench"}};
    SetDialogTexts(*this, kTexts);

    ComboBox configs = GetComboBox(IDC_BENCH_CONFIGS);
    configs.ResetContent();
    configs.AddString(Tr(u"|Config|Current"));
    configs.AddString(Tr(u"|Config|All"));
    configs.SetCurSel(0);
    // Kept equal to the combo's selection, since UpdateData(false) writes this member back into
    // it.
    m_Choice = 0;

    // The log's texts are not translated.
    m_ListExists = FileExists(m_ListPath);
    // A bench list takes precedence over the replay. The answer is kept in m_ListExists, which
    // later decides the command line and how results are read.
    if (m_ListExists || FileExists(m_ReplayPath))
    {
        AppendLog("Bench will be done with\r\n");
        AppendLog(ShownPath(m_ListExists ? m_ListPath : m_ReplayPath));
        AppendLog("\r\n");
        GetItem(IDOK).EnableWindow(true);
    }
    else
    {
        GetItem(IDOK).EnableWindow(false);
        AppendLog("Can't find \r\n\"");
        AppendLog(ShownPath(m_ListPath));
        AppendLog("\" or\r\n");
        AppendLog(ShownPath(m_ReplayPath));
        AppendLog("\"\r\n");
    }
    GetItem(IDCANCEL).EnableWindow(true);
    UpdateData(false);
    return true;
}

void CBenchDlg::AppendLog(const CClassicStringInt& text)
{
    m_Log.append(text.Text(), text.Length());
}

void CBenchDlg::AppendLog(const char* text)
{
    // Through unsigned char, so that a byte above 0x7F widens to 0x80..0xFF and is not
    // sign-extended.
    for (; *text; ++text)
        m_Log += char16_t(static_cast<unsigned char>(*text));
}

void CBenchDlg::ShowLog()
{
    UpdateData(false);
    // Scrolling by the full line count reaches the end of the log from wherever it stands.
    GetEdit(IDC_BENCH_LOG).LineScroll(GetEdit(IDC_BENCH_LOG).GetLineCount());
}

// The button has two roles: the first click starts the series and a later one closes the dialog.
// In between it is disabled until EndSeries enables it again.
void CBenchDlg::OnRun()
{
    UpdateData(true);
    if (m_Started)
    {
        EndDialog(IDOK);
        return;
    }
    m_Started = true;
    SetTimer(kTimerId, kTimerMs);
    GetItem(IDOK).SetWindowText(u"Ok");
    GetItem(IDOK).EnableWindow(false);
    GetItem(IDC_BENCH_CONFIGS).EnableWindow(false);
    // Entry 1 of the combo runs the whole table, entry 0 just the first row. No game starts here;
    // the first tick finds none open and launches it.
    m_Count = m_Choice == 1 ? kConfigCount : 1;
}

bool CBenchDlg::IsPresetSupported(int index) const
{
    const u32 level = kConfigs[index].m_Level;
    // The first test also keeps level 6 from indexing past the six table entries. VeryHigh, level
    // 5, needs shader level 3.
    return level >= 6 || GetGfxDeviceInfo().m_ShaderLevel >= kPresetShaderLevels[level];
}

void CBenchDlg::OnTimer(unsigned id)
{
    if (id != kTimerId)
        return;
    if (m_Game.IsOpen())
    {
        int code = 0;
        // Still running: look again at the next tick.
        if (!m_Game.TryGetExitCode(code))
            return;
        m_Game.Close();
        const bool success = code == 0;
        // Must come before m_Index moves on, as the rate is filed under the configuration that
        // just ended.
        ReadResult(success);
        // A game that exits with an error ends the series, because m_Index jumps to m_Count. One
        // that cannot be started costs only its own row, as StartNext shows.
        m_Index = success ? m_Index + 1 : m_Count;
        if (m_Index >= m_Count)
        {
            EndSeries();
            return;
        }
    }
    if (m_Index < m_Count)
        StartNext();
}

void CBenchDlg::StartNext()
{
    // Presets above the card's shader level are passed over without a log line.
    while (m_Index < m_Count && !IsPresetSupported(m_Index))
        ++m_Index;
    if (m_Index >= m_Count)
    {
        EndSeries();
        return;
    }
    const CConfigRow& row = kConfigs[m_Index];
    AppendLog("Benching with ");
    AppendLog(row.m_Name);
    AppendLog(" config...\r\n");
    ShowLog();

    CClassicString parameters(m_ListExists ? "/list_benchs=" : "/bench=");
    parameters.Append(CClassicStringView(m_ListExists ? kListName : kReplayName));
    // Row 0 gets no /config parameter. The other rows share one file, rewritten before each
    // launch.
    if (m_Index != 0)
    {
        parameters.Append(CClassicStringView(" /config="));
        parameters.Append(CClassicStringView(kBenchConfigName));
        CSystemConfigDisplay* display = m_BenchConfig->m_Display;
        // The record is reused from row to row, so both branches set the customize flag and do not
        // depend on what the previous row left.
        if (row.m_Level >= 6)
            display->SetCustomize(false);
        else
        {
            display->SetCustomize(true);
            display->SetPreset(row.m_Level);
        }
        CSystemArchiveKvn archive;
        archive.SaveNodToFile(m_BenchConfigPath, m_BenchConfig, nullptr, 0, kConfigLoadMode, true, false);
    }
    // For the row Low this is Bench_Low.txt. ReadResult looks for the same name, so it is kept in
    // a member.
    m_ResultName = CClassicString("Bench_");
    m_ResultName.Append(CClassicStringView(row.m_Name));
    m_ResultName.Append(CClassicStringView(".txt"));
    parameters.Append(CClassicStringView(" /out="));
    parameters.Append(m_ResultName);

    // A game that cannot start fails this configuration only.
    if (!GetFrontEndApp()->StartGame(parameters, false, &m_Game) || !m_Game.IsOpen())
    {
        m_Game.Close();
        ReadResult(false);
        // The timer keeps running, and with no game open the next tick starts the following row.
        if (++m_Index >= m_Count)
        {
            EndSeries();
            return;
        }
    }
    ShowLog();
}

// With a bench list only the end of the run is logged. For a single replay the result file is read
// and its rate kept.
void CBenchDlg::ReadResult(bool success)
{
    if (!success)
        AppendLog("fails\r\n");
    else if (m_ListExists)
        AppendLog("done \r\n");
    else
    {
        CClassicStringInt path = InFolder("GameData\\Bench\\");
        path.AppendNarrow(m_ResultName);
        bool found = FileExists(path);
        // The file may appear a little after the game has exited. With the check above, it is
        // looked for 100 times with 99 pauses of 5 ms, about half a second at least.
        for (int i = 1; i < kResultChecks && !found; ++i)
        {
            platform::SleepMs(kResultCheckMs);
            found = FileExists(path);
        }
        CBenchResult result;
        if (found)
        {
            std::ifstream in(NativePath(path), std::ios::binary);
            char data[kResultReadLimit];
            in.read(data, sizeof data);
            // A file shorter than the buffer makes read() fail, yet gcount() still gives the bytes
            // received.
            result = ParseBenchResult(data, std::size_t(in.gcount()));
        }
        AppendLog("done ");
        // Without a usable rate the entry in m_Fps stays as it was, and the log names only the
        // file.
        if (result.m_Fps > 0)
        {
            m_Fps[m_Index] = result.m_Fps;
            AppendLog((ShortNumber(result.m_Fps) + " fps").c_str());
        }
        AppendLog("(cf ");
        AppendLog(CClassicStringInt(m_ResultName.GetView()));
        AppendLog(")\r\n");
        if (!found)
        {
            // Said, so that a run without its result is not taken for a measure.
            AppendLog("Can't find ");
            AppendLog(ShownPath(path));
            AppendLog("\r\n");
        }
        if (result.m_FilteringForced)
            AppendLog("WARNING : Texture filtering has been forced by driver !!\r\n");
        if (result.m_AntialiasingForced)
            AppendLog("WARNING : Antialiasing has been forced by driver !!\r\n");
    }
    ShowLog();
}

void CBenchDlg::EndSeries()
{
    KillTimer(kTimerId);
    GetItem(IDOK).SetWindowText(u"Ok");
    GetItem(IDOK).EnableWindow(true);
    GetItem(IDCANCEL).EnableWindow(false);
    ShowLog();
    // Runs from a bench list record no rates, so there is nothing to sum up.
    if (m_ListExists)
        return;
    // Row of the highest preset for the card: shader level 0 gives row 1, Minimum, and level 3
    // gives row 4, VeryHigh. From level 5 on there is no such row and no message.
    const int rated = int(GetGfxDeviceInfo().m_ShaderLevel) + 1;
    if (rated >= kConfigCount)
        return;
    CClassicStringInt name(kConfigs[rated].m_Name);
    CClassicStringInt rate;
    rate.AssignUtf8(CClassicStringView(ShortNumber(m_Fps[rated]).c_str()));
    CClassicStringInt text;
    CClassicStringInt::Format2(text, Tr(u"Your graphic card supports \"%1\" settings at %2 fps."),
                               CClassicStringInt(Tr(name.Text())), rate);
    MessageBox(this, ToView(text), Tr(u"Bench result"), MB_OK);
}

// Ends a running game before the dialog closes. OnDestroy repeats these steps for a dialog that
// goes away by another route.
void CBenchDlg::OnCancel()
{
    if (m_Game.IsOpen())
        m_Game.Terminate();
    m_Game.Close();
    EndDialog(IDCANCEL);
}

void CBenchDlg::OnDestroy()
{
    KillTimer(kTimerId);
    // No game is left running behind a dialog that is gone.
    if (m_Game.IsOpen())
        m_Game.Terminate();
    m_Game.Close();
}
