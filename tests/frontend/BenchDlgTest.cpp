// The benchmark dialog with the game stand-in: the series and their command lines, the settings
// files of the runs, the log and the result box, the failures, Cancel; the result files' reader.
#include "FrontEndTestSupport.h"

#include "frontend/BenchDlg.h"
#include "frontend/res/Resource.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemConfig.h"
#include "system/SystemConfigDisplay.h"
#include "system/SystemHost.h"

#include <signal.h>

#include <cerrno>
#include <functional>

using namespace frontend_test;

namespace
{

// Fixture for the benchmark tests. SetUp supplies the one replay a series needs, InBench leads the
// front end to the dialog, and RunSeries drives a whole series from start to end.
class BenchDialogTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        // The base class prepares the game folder first, since the paths below are built on
        // m_Game.
        FrontEndTest::SetUp();
        RunOnce();
        std::filesystem::create_directories(m_Game + "GameData/Tracks/Replays");
        // An empty replay is enough: the dialog only needs to find the file, and without it or a
        // bench list its Ok button stays disabled.
        WriteText(m_Game + "GameData/Tracks/Replays/Bench.Replay.Kvn", "");
    }

    // The front end up to the benchmark dialog (main, configuration, Bench) for a card of that
    // shader level; after() runs in the configuration dialog once the benchmark closed.
    void InBench(UiTestDriver& driver, u16 shaderLevel, std::function<void(DialogDriver&, CBenchDlg&)> step,
                 std::function<void()> after = {})
    {
        // The dialogs are announced in the order they open, outermost first, and all before Run,
        // because the steps act while the application is running.
        driver.ExpectDialog(IDD_MAIN, [](DialogDriver& d) {
            d.Click(IDC_MAIN_CONFIG);
            d.PressEscape();
        });
        driver.ExpectDialog(IDD_CONFIG, [shaderLevel, after](DialogDriver& d) {
            // The level is set before the benchmark dialog opens, since it decides which presets
            // the series includes: level 0 gives only Minimum, level 3 goes up to VeryHigh.
            GetGfxDeviceInfo().m_ShaderLevel = shaderLevel;
            d.Click(IDC_CONFIG_BENCH);
            if (after)
                after();
            // Cancelling here returns control to the main dialog, whose own step then goes on to
            // Escape and lets Run finish.
            d.Click(IDCANCEL);
        });
        driver.ExpectDialog(IDD_BENCH, [step](DialogDriver& d) { step(d, *d.As<CBenchDlg>()); });
        CFrontEndApp app;
        Run(app);
    }

    // Runs the series chosen and waits for its end.
    static void RunSeries(DialogDriver& d, int choice)
    {
        // Choice 0 runs the current settings alone; choice 1 runs them and then the presets the
        // card supports, with Automatic last.
        d.Select(IDC_BENCH_CONFIGS, choice);
        d.Click(IDOK);
        // The click only starts the series. Ok is disabled while it runs, so its return to the
        // enabled state marks the end.
        EXPECT_FALSE(d.GetDialog().GetItem(IDOK).IsWindowEnabled());
        d.WaitUntil([&d] { return d.GetDialog().GetItem(IDOK).IsWindowEnabled(); }, "the end of the series");
        EXPECT_EQ(d.GetDialog().GetItem(IDOK).GetWindowText(), u"Ok");
        // After the end there is nothing left to cancel, so Ok is the way out that the callers
        // use.
        EXPECT_FALSE(d.GetDialog().GetItem(IDCANCEL).IsWindowEnabled());
    }

    std::string Replay() const { return m_Game + "GameData/Tracks/Replays/Bench.Replay.Kvn"; }

    // Builds the exact text of the result box. The rate is passed as text because the box shows
    // "60.5" with its decimal but a plain "0".
    static std::u16string RatedBox(const char16_t* name, const char16_t* fps)
    {
        return std::u16string(u"Your graphic card supports \"") + name + u"\" settings at " + fps + u" fps.";
    }
};

// Expected command line of one run, in the order the game receives it. BenchArguments("Low", true)
// gives /bench=Bench.Replay.Kvn, /config=Bench.SystemConfig.Kvn and /out=Bench_Low.txt. The
// settings file has the same name in every run; only the output name differs.
std::vector<std::string> BenchArguments(const char* name, bool config, const char* source = "/bench=Bench.Replay.Kvn")
{
    std::vector<std::string> arguments = {source};
    if (config)
        arguments.push_back("/config=Bench.SystemConfig.Kvn");
    arguments.push_back(std::string("/out=Bench_") + name + ".txt");
    return arguments;
}

} // namespace

TEST(BenchResult, the_rate_and_the_drivers_overrides_are_read_from_the_first_4096_bytes)
{
    struct Case
    {
        std::string text;
        float fps;
        bool filter, alias;
    };
    // The rate is the first non-blank line after the "Average Fps" heading, in any letter case,
    // and spaces inside it are dropped, so " 1 234.5 " reads as 1234.5. A warning counts only if
    // it also names the driver. In the long case the heading starts at byte 4092, so only four of
    // its characters fall within the 4096 bytes read and the rate stays 0.
    const Case cases[] = {
        {"// Bench results\r\n// Average Fps\r\n60.5\r\n", 60.5f, false, false},
        {"// average FPS\n\n\r\n 1 234.5 \r\n", 1234.5f, false, false},
        {"// Average Fps\r\n", 0, false, false},
        {"// Average Fps\r\nfast\r\n", 0, false, false},
        {"// WARNING: Driver forced texture Filtering\r\n// warning driver ALIAS\r\n", 0, true, true},
        {"// WARNING: filter and alias, no culprit named\r\n//WARNING driver filter\r\n", 0, false, false},
        {std::string(4090, ' ') + "\r\n// Average Fps\r\n60\r\n", 0, false, false},
        {"", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        // The size is passed along with the pointer, so the empty case is a length of zero.
        const CBenchResult result = ParseBenchResult(c.text.data(), c.text.size());
        EXPECT_FLOAT_EQ(result.m_Fps, c.fps);
        EXPECT_EQ(result.m_FilteringForced, c.filter);
        EXPECT_EQ(result.m_AntialiasingForced, c.alias);
    }
}

TEST_F(BenchDialogTest, a_series_runs_the_supported_presets_with_their_settings_files)
{
    // Each run reuses the same settings file name, so the game is told to keep a copy per run; the
    // copies are examined once the dialog has closed.
    ScopedEnv copy(fakegame::kCopyConfigVar, "1");
    struct Case
    {
        u16 shaderLevel;
        std::vector<const char*> run;
        const char16_t* rated;
    };
    // Every run scores the same 60.5, and the box is expected to name the highest preset that ran,
    // not Automatic, although that one runs last.
    const Case cases[] = {
        {0, {"Current", "Minimum", "Automatic"}, u"Minimum"},
        {3, {"Current", "Minimum", "Low", "Medium", "VeryHigh", "Automatic"}, u"VeryHigh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shaderLevel);
        // The log of runs is cleared so that GameRuns below counts this case alone: three runs at
        // level 0, six at level 3.
        std::filesystem::remove(m_Game + fakegame::kLogName);
        const std::string game = m_Game;
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        driver.ExpectBox(RatedBox(c.rated, u"60.5"), u"Bench result", MB_OK, IDOK, IDD_BENCH);
        InBench(
            driver, c.shaderLevel,
            [&c, this](DialogDriver& d, CBenchDlg& dlg) {
                RunSeries(d, 1);
                std::u16string log = u"Bench will be done with\r\n" + U16(Replay()) + u"\r\n";
                for (const char* name : c.run)
                    log += u"Benching with " + U16(name) + u" config...\r\ndone 60.5 fps(cf Bench_" + U16(name) +
                           u".txt)\r\n";
                // The text is compared both in the member and in the control, so a log that is
                // built but not shown would fail.
                EXPECT_EQ(dlg.m_Log, log);
                EXPECT_EQ(dlg.GetItem(IDC_BENCH_LOG).GetWindowText(), log);
                if (c.shaderLevel == 3)
                    Inspect(d, "bench_series_en");
                d.Click(IDOK);
            },
            [&c, game] {
                // The settings each run was given: the preset of its level, or the automatic choice.
                for (const char* name : c.run)
                {
                    const std::string copy = game + "GameData/Bench/Bench_" + name + fakegame::kConfigCopySuffix;
                    if (std::string(name) == "Current")
                    {
                        // The current settings are run without a /config argument, so no copy may
                        // exist for that run.
                        EXPECT_FALSE(std::filesystem::exists(copy));
                        continue;
                    }
                    CMwNod* nod = nullptr;
                    CSystemArchiveKvn archive;
                    archive.LoadNodFromFile(CClassicStringInt(U16(copy).c_str()), &nod, nullptr, 7, false);
                    ASSERT_TRUE(nod && nod->IsKindOf(kSystemClassId_CSystemConfig)) << name;
                    const CSystemConfigDisplay& display = *static_cast<CSystemConfig*>(nod)->m_Display;
                    // Size and full screen are the same in every settings file, Automatic
                    // included, so the runs differ by their preset and not by their resolution.
                    EXPECT_EQ(display.m_Resolution.m_Width, 800u);
                    EXPECT_EQ(display.m_Resolution.m_Height, 600u);
                    EXPECT_EQ(display.m_FullScreen, 1u);
                    const std::string automatic = "Automatic";
                    // Automatic leaves m_Customize at 0, while a named preset sets it to 1
                    // together with its level in m_Preset.
                    EXPECT_EQ(display.m_Customize, automatic == name ? 0u : 1u) << name;
                    // The two arrays run in parallel. The loop covers indexes 1 to 4 only, since
                    // Current has no file and the level of Automatic is not checked; VeryHigh is
                    // 5, not 4.
                    const u32 levels[] = {0, 1, 2, 3, 5, 6};
                    const char* names[] = {"Current", "Minimum", "Low", "Medium", "VeryHigh", "Automatic"};
                    for (int i = 1; i < 5; ++i)
                    {
                        if (std::string(names[i]) == name)
                        {
                            EXPECT_EQ(display.m_Preset, levels[i]) << name;
                        }
                    }
                    // Gives back the reference to the loaded object before the next file is read.
                    nod->Release();
                }
            });
        std::vector<fakegame::Run> runs = GameRuns();
        // Asserted rather than expected, because the loop below indexes c.run by the number of
        // runs.
        ASSERT_EQ(runs.size(), c.run.size());
        for (size_t i = 0; i < runs.size(); ++i)
        {
            // Run 0 is always Current, the one run without a settings file.
            EXPECT_EQ(runs[i].arguments, BenchArguments(c.run[i], i != 0)) << c.run[i];
            EXPECT_EQ(runs[i].folder + "/", m_Game);
        }
    }
}

TEST_F(BenchDialogTest, a_failed_run_ends_the_series_with_ok_enabled_and_the_failure_logged)
{
    struct Case
    {
        const char* name;
        const char* exitCode;
        bool noResult, noGame;
        int choice;
        std::u16string tail; // the log after its first two lines
    };
    const std::u16string result = U16(m_Game) + u"GameData/Bench/Bench_Current.txt";
    // An exit code of 3 stops the series at its first run, even with choice 1. A game that is
    // absent fails for each configuration in turn, through to Automatic. A clean exit without a
    // result file logs "done" with no rate, then the path that was not found.
    const Case cases[] = {
        {"exit code", "3", false, false, 1, u"Benching with Current config...\r\nfails\r\n"},
        {"no game, current", "0", false, true, 0, u"Benching with Current config...\r\nfails\r\n"},
        {"no game, all", "0", false, true, 1,
         u"Benching with Current config...\r\nfails\r\nBenching with Minimum config...\r\nfails\r\n"
         u"Benching with Automatic config...\r\nfails\r\n"},
        {"no result", "0", true, false, 0,
         u"Benching with Current config...\r\ndone (cf Bench_Current.txt)\r\nCan't find " + result + u"\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedEnv exitCode(fakegame::kExitVar, c.exitCode);
        ScopedEnv noResult(fakegame::kNoResultVar, c.noResult ? "1" : "0");
        // Result files of an earlier case are removed, or the "no result" case could read one of
        // them.
        std::filesystem::remove_all(m_Game + "GameData/Bench");
        const std::string game = m_Game + g_EditionId;
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        // The box appears even when nothing was measured, and then names Minimum at 0 fps.
        driver.ExpectBox(RatedBox(u"Minimum", u"0"), u"Bench result", MB_OK, IDOK, IDD_BENCH);
        InBench(driver, 0, [&](DialogDriver& d, CBenchDlg& dlg) {
            // The game is moved away only once the dialog is open, and moved back before it
            // closes, so the next case finds it in place.
            if (c.noGame)
                std::filesystem::rename(game, game + ".gone");
            RunSeries(d, c.choice);
            EXPECT_EQ(dlg.m_Log, u"Bench will be done with\r\n" + U16(Replay()) + u"\r\n" + c.tail);
            if (c.noGame)
                std::filesystem::rename(game + ".gone", game);
            d.Click(IDOK);
        });
        // Dialogs are recorded as they end, so the innermost one, the benchmark, is entry 0.
        EXPECT_EQ(driver.Dialogs().at(0).result, IDOK);
    }
}

TEST_F(BenchDialogTest, cancel_ends_the_running_game)
{
    ScopedEnv hang(fakegame::kHangVar, "1");
    pid_t pid = 0;
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InBench(driver, 0, [&pid](DialogDriver& d, CBenchDlg& dlg) {
        d.Click(IDOK);
        // The process is not necessarily open when the click returns, so its id is read only after
        // the wait.
        d.WaitUntil([&dlg] { return dlg.m_Game.IsOpen(); }, "the game");
        pid = dlg.m_Game.Id();
        d.Click(IDCANCEL);
    });
    // Needed before the next check: kill with pid 0 would address the test's own process group and
    // succeed.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only tests existence. A killed process that nobody has waited
    // for would still count as existing.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "killed and reaped";
    EXPECT_EQ(driver.Dialogs().at(0).templateId, IDD_BENCH);
    EXPECT_EQ(driver.Dialogs().at(0).result, IDCANCEL);
}

TEST_F(BenchDialogTest, with_the_list_the_game_runs_it_and_no_result_is_read)
{
    // The replay from SetUp is still there, so this also shows that the list takes precedence over
    // it.
    WriteText(m_Game + "BenchList.txt", "");
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InBench(driver, 0, [this](DialogDriver& d, CBenchDlg& dlg) {
        RunSeries(d, 0);
        EXPECT_EQ(dlg.m_Log, u"Bench will be done with\r\n" + U16(m_Game) +
                                 u"BenchList.txt\r\nBenching with Current config...\r\ndone \r\n");
        d.Click(IDOK);
    });
    std::vector<fakegame::Run> runs = GameRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The list argument takes the place of /bench, while /out is passed as for a replay.
    EXPECT_EQ(runs[0].arguments, BenchArguments("Current", false, "/list_benchs=BenchList.txt"));
}

TEST_F(BenchDialogTest, without_replay_or_list_nothing_can_run)
{
    // Removed before the front end starts, as the dialog looks for its files when it opens.
    std::filesystem::remove(Replay());
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    InBench(driver, 0, [this](DialogDriver& d, CBenchDlg& dlg) {
        EXPECT_FALSE(dlg.GetItem(IDOK).IsWindowEnabled());
        EXPECT_EQ(dlg.m_Log, u"Can't find \r\n\"" + U16(m_Game) + u"BenchList.txt\" or\r\n" + U16(Replay()) + u"\"\r\n");
        d.PressEscape();
    });
}
