// Start-up and shutdown as a player meets them: the first start and the next one, a second
// instance, the title, Play and Exit, the settings file kept when it cannot be read or written.
#include "FrontEndTestSupport.h"

#include "platform/instance/Instance.h"
#include "platform/process/Process.h"
#include "system/SystemArchiveKvn.h"
#include "system/SystemConfigDisplay.h"

#include <linux/capability.h>
#include <sys/syscall.h>

#include <fstream>

using namespace frontend_test;

namespace
{

// Root ignores file modes: while this lives, the test thread has no right to override them, so a
// read-only file stays read-only for it as for any user.
class NoFileOverride
{
public:
    // Saves the thread's capabilities and clears three of them in a copy. If reading them fails,
    // m_Active stays false and nothing is changed, then or later.
    NoFileOverride()
    {
        // Version 3 of the interface splits the capability bits over two 32-bit records, which is
        // why the arrays here have two elements.
        m_Header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_Header, m_Saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_Saved[0], m_Saved[1]};
        // The first two let a thread ignore read and write modes; CAP_FOWNER lets it change the
        // mode of a file it does not own. With the last one left in place, the program could still
        // make the file writable. All three numbers are below 32, so they lie in the first record.
        const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        // Only the effective set is lowered. The permitted set keeps the bits, and without them
        // there the destructor could not raise them again.
        lowered[0].effective &= ~drop;
        m_Active = syscall(SYS_capset, &m_Header, lowered) == 0;
    }
    // Puts the saved sets back, but only if the constructor really lowered them.
    ~NoFileOverride()
    {
        if (m_Active)
            syscall(SYS_capset, &m_Header, m_Saved);
    }

private:
    // The zeroed pid means the calling thread, so other threads keep their rights.
    __user_cap_header_struct m_Header{};
    __user_cap_data_struct m_Saved[2]{};
    bool m_Active = false;
};

} // namespace

// Starts the application twice in the same folder. The first start has no settings and an unknown
// card, so it runs the bench, asks about the network and saves; the second must find both answers
// stored and start no further game.
TEST_F(FrontEndTest, a_first_start_asks_once_runs_the_quick_bench_and_writes_the_settings)
{
    // Replaces the table from SetUp with its heading alone, so the lookup of the card fails.
    WriteText(m_Game + "GameData/GfxDevicePerfs.txt", kPerfHead); // the card is not in the table
    ScopedEnv row(fakegame::kPerfRowVar, kPerfRow);                // the bench measures it
    SetRegistry("Version", "0.0.1.0");
    SetRegistry("Language", "en");
    {
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        driver.ExpectBox(u"Your video card performance has not been found.\r\nA quick bench will be run.",
                         u"Ostrel 1.0", MB_OK, IDOK, UiTestDriver::kNoOwner);
        // The answer is OK here, which leads to the "/netport" run checked below. RunOnce answers
        // Cancel and so leaves no game run behind.
        driver.ExpectBox(kNetworkQuestion, u"Ostrel 1.0", MB_OKCANCEL, IDOK, UiTestDriver::kNoOwner);
        driver.ExpectDialog(102, [](DialogDriver& d) {
            EXPECT_EQ(d.GetDialog().GetWindowText(), u"Ostrel 1.0 en");
            Inspect(d, "main_en");
            d.Click(IDCANCEL);
        });
        CFrontEndApp app;
        EXPECT_FALSE(Run(app));
        EXPECT_TRUE(app.m_IsConfigCreated);
    }
    std::vector<fakegame::Run> runs = GameRuns();
    ASSERT_EQ(runs.size(), 2u) << "the quick bench and the network test, and no game after Exit";
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"/bench"}));
    EXPECT_EQ(runs[1].arguments, (std::vector<std::string>{"/netport"}));
    // The logged folder has no closing slash while m_Game ends in one, so it is added before
    // comparing.
    EXPECT_EQ(runs[0].folder + "/", m_Game);
    ASSERT_TRUE(std::filesystem::exists(ConfigPath()));

    // The next start finds the card and the settings: nothing to ask.
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << "second start: " << m; });
    // The driver and the application of the first start ended with the block above, so the second
    // start meets neither of them.
    driver.ExpectDialog(102, [](DialogDriver& d) { d.PressEscape(); });
    CFrontEndApp again;
    Run(again);
    EXPECT_FALSE(again.m_IsConfigCreated);
    EXPECT_EQ(GameRuns().size(), 2u);
}

TEST_F(FrontEndTest, the_title_holds_the_installed_version_and_the_language)
{
    RunOnce();
    struct Case
    {
        const char* version; // nullptr: no value
        const char16_t* title;
    };
    const Case cases[] = {
        {"0.0.1.0", u"Ostrel 1.0 en"},
        {"0.", u"Ostrel  en"},
        {"1.0.3", u"Ostrel 1.0.3 en"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SetRegistry("Version", c.version);
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        std::u16string title;
        // The title is only read while the dialog is open and is compared after Run has returned.
        driver.ExpectDialog(102, [&](DialogDriver& d) {
            title = d.GetDialog().GetWindowText();
            d.PressEscape();
        });
        CFrontEndApp app;
        Run(app);
        EXPECT_EQ(title, c.title);
    }
    EXPECT_TRUE(GameRuns().empty()) << "Exit starts nothing";
}

// The test takes the instance lock itself and holds it while the application runs. Nothing is
// scripted, and RunOnce is left out so that a settings file found afterwards could only come from
// this start.
TEST_F(FrontEndTest, a_second_instance_ends_silently_and_writes_nothing)
{
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire("BraskMutexUnique"), platform::InstanceLockResult::Acquired);
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    CFrontEndApp app;
    EXPECT_FALSE(Run(app));
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_TRUE(driver.Dialogs().empty());
    EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
    EXPECT_TRUE(GameRuns().empty());
}

TEST_F(FrontEndTest, play_saves_and_starts_the_game_in_its_folder_with_nothing_inherited)
{
    RunOnce();
    std::filesystem::remove(ConfigPath());
    SetRegistry("Language", "en");
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    driver.ExpectBox(kNetworkQuestion, u"Ostrel", MB_OKCANCEL, IDCANCEL);
    driver.ExpectDialog(102, [&](DialogDriver& d) {
        // Start-up has already saved the settings when the dialog opens. Removing the file here
        // means that its presence after Run proves the save made by Play.
        std::filesystem::remove(ConfigPath()); // Play writes it again
        d.PressEnter();
    });
    CFrontEndApp app;
    Run(app);
    EXPECT_TRUE(std::filesystem::exists(ConfigPath()));
    std::vector<fakegame::Run> runs;
    // Looks every 5 ms, at most 2000 times, so it gives up after about 10 seconds and the check
    // below then fails instead of hanging.
    for (int i = 0; i < 2000 && runs.empty(); ++i) // Play does not wait for the game
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        runs = GameRuns();
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].arguments.empty());
    EXPECT_EQ(runs[0].folder + "/", m_Game);
    EXPECT_EQ(runs[0].program, m_Game + "Ostrel");
    // 0, 1 and 2 are the standard streams. A higher number would be a file of the front end left
    // open in the game.
    for (const fakegame::Descriptor& fd : runs[0].descriptors)
        EXPECT_LE(fd.number, 2) << "inherited: " << fd.target;
}

// Calls StartGame without running the application. When it waits, the result follows the exit
// code: 0 gives true and 3 gives false. When it does not wait, only the start itself counts.
TEST_F(FrontEndTest, the_game_starts_wait_for_its_end_and_tell_its_exit_code)
{
    CFrontEndApp app;
    app.m_Folder = CClassicString(m_Game.c_str());
    // InitInstance is not run here, so the folder is set by hand, with the backslashes that Run
    // also puts into the command line.
    for (char* c = app.m_Folder.Data(); *c; ++c)
        if (*c == '/')
            *c = '\\';
    {
        ScopedEnv code(fakegame::kExitVar, "0");
        EXPECT_TRUE(app.StartGame("/bench=Bench.Replay.Kvn /out=Bench_Low.txt", true));
    }
    {
        ScopedEnv code(fakegame::kExitVar, "3");
        EXPECT_FALSE(app.StartGame("/netport", true));
        platform::Process game;
        EXPECT_TRUE(app.StartGame("/netport", false, &game)) << "a start that does not wait succeeds at once";
        // Besides giving the code, this wait makes sure the third game has ended before the runs
        // are counted.
        EXPECT_EQ(game.WaitForExit(), 3);
    }
    std::vector<fakegame::Run> runs = GameRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"/bench=Bench.Replay.Kvn", "/out=Bench_Low.txt"}));
    // With the program file gone the start itself fails, so both ways of calling return false.
    std::filesystem::remove(m_Game + "Ostrel");
    EXPECT_FALSE(app.StartGame("", true));
    EXPECT_FALSE(app.StartGame("", false)) << "a missing game: false, and nothing shown";
}

// The same message is expected twice, once at start-up and once when Play saves again. Neither may
// stop the program: the dialog still opens and the game still starts.
TEST_F(FrontEndTest, a_settings_file_that_cannot_be_made_writable_is_told_and_start_up_goes_on)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give the settings file to another user";
    RunOnce();
    // Another user's read-only file, which this one may read but neither write nor change.
    ASSERT_EQ(chown(ConfigPath().c_str(), 65534, 65534), 0);
    // Read-only mode alone would not do, since the owner of a file may change its mode back. The
    // file therefore belongs to another user as well.
    ASSERT_EQ(chmod(ConfigPath().c_str(), 0444), 0);
    const std::u16string text = u"Can't write config settings to \n" + U16(ConfigPath()) +
                                u"\nPlease check that you're running the game where files can be write.";
    {
        // Lives only in this block, so the thread has its full rights back before the fixture
        // cleans up.
        NoFileOverride asAnyUser;
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        driver.ExpectBox(text, u"Error : Can't write config. file", MB_OK, IDOK, UiTestDriver::kNoOwner);
        driver.ExpectDialog(102, [](DialogDriver& d) { d.PressEnter(); }); // Play saves again
        driver.ExpectBox(text, u"Error : Can't write config. file", MB_OK, IDOK, UiTestDriver::kNoOwner);
        CFrontEndApp app;
        Run(app);
        EXPECT_FALSE(app.m_IsConfigCreated) << "the file was read";
    }
    std::vector<fakegame::Run> runs;
    for (int i = 0; i < 2000 && runs.empty(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        runs = GameRuns();
    }
    EXPECT_EQ(runs.size(), 1u) << "the game starts with the settings in memory";
}

// Each case stores bytes that are not usable settings: a file of another class, the first half of
// a good one, and plain text. The start must treat them like a missing file, ask the network
// question again and keep the exact bytes under ".bad".
TEST_F(FrontEndTest, an_unreadable_or_foreign_settings_file_is_kept_aside)
{
    RunOnce();
    const std::string good = ReadText(ConfigPath());
    // A whole, readable Kvn file of another class, written while the engines run.
    {
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        // The foreign file is written over the settings after start-up has dealt with them, and
        // Escape leaves the dialog without saving over it.
        driver.ExpectDialog(102, [&](DialogDriver& d) {
            CSystemConfigDisplay* display = new CSystemConfigDisplay;
            display->AddRef();
            CClassicStringInt path;
            GetFrontEndApp()->GetConfigPath(path);
            CSystemArchiveKvn archive;
            EXPECT_TRUE(archive.SaveNodToFile(path, display, nullptr, 0, 7, false, false));
            display->Release();
            d.PressEscape();
        });
        CFrontEndApp app;
        Run(app);
    }
    const std::string foreign = ReadText(ConfigPath());
    ASSERT_NE(foreign, good);
    const std::string cases[] = {foreign, good.substr(0, good.size() / 2), "not a settings file"};
    for (const std::string& bytes : cases)
    {
        WriteText(ConfigPath(), bytes);
        SetRegistry("Language", "en");
        UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
        driver.ExpectBox(kNetworkQuestion, u"Ostrel", MB_OKCANCEL, IDCANCEL);
        driver.ExpectDialog(102, [](DialogDriver& d) { d.PressEscape(); });
        CFrontEndApp app;
        Run(app);
        EXPECT_TRUE(app.m_IsConfigCreated);
        EXPECT_EQ(ReadText(ConfigPath() + ".bad"), bytes) << "what was stored is kept";
        EXPECT_TRUE(std::filesystem::exists(ConfigPath())) << "defaults saved in its place";
    }
}

TEST_F(FrontEndTest, without_a_display_adapter_object_it_says_so_and_starts_nothing)
{
    // The maker is shared by the whole process. It is set back right after the run, because Create
    // below and the tests that follow would otherwise get no adapter either.
    CFrontEndAdapter::SetMaker([]() -> std::unique_ptr<CFrontEndAdapter> { return nullptr; });
    UiTestDriver driver([](const std::string& m) { ADD_FAILURE() << m; });
    driver.ExpectBox(u"Could not find DirectX9", u"Ostrel", MB_OK, IDOK, UiTestDriver::kNoOwner);
    CFrontEndApp app;
    EXPECT_FALSE(Run(app));
    CFrontEndAdapter::SetMaker(nullptr);
    EXPECT_FALSE(std::filesystem::exists(ConfigPath()));

    // The machine's own adapter always exists, with modes even where sysfs lists none.
    std::unique_ptr<CFrontEndAdapter> adapter = CFrontEndAdapter::Create();
    ASSERT_TRUE(adapter);
    EXPECT_FALSE(adapter->GetModes().empty());
    for (const platform::DisplayMode& m : adapter->GetModes())
        EXPECT_TRUE(m.width >= 640 && m.height >= 480);
}
