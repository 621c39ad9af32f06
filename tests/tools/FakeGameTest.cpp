#include "tools/fake-game/FakeGame.h"

#include "platform/process/Process.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Has to be declared by the program itself; the test that bypasses Process passes it to
// posix_spawn, so the child sees the variables set here.
extern char** environ;

namespace fs = std::filesystem;
using platform::Process;
using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::WriteText;

namespace
{

const char* const kAllVars[] = {
    fakegame::kExitVar,   fakegame::kHangVar,     fakegame::kDelayVar,       fakegame::kPerfRowVar,
    fakegame::kFpsVar,    fakegame::kWarnVar,     fakegame::kNoResultVar,    fakegame::kResultDelayVar,
    fakegame::kCopyConfigVar,
};

const char* const kHeader =
    "1\r\nVendor\tDevice\tGeom\tAniso1\tAniso2\tAniso4\tAniso8\tAniso16\tPArith11\tPTexD11\tPArith20\r\n";

// A game folder of its own per test, holding a copy of the stand-in under a game's name, with the
// stand-in's variables cleared and set per test.
class FakeGame : public testing::Test
{
protected:
    // The folder is made canonical because the log is compared with it as text, and a process sees
    // its working folder with links resolved. The copy throws if the target exists, so the scratch
    // folder has to be empty at this point.
    void SetUp() override
    {
        m_Folder = fs::canonical(platform_test::ScratchFolder()).string();
        m_Game = m_Folder + "/Brask";
        fs::copy_file(BRASK_FAKE_GAME, m_Game);
        for (const char* name : kAllVars)
            m_Env.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    }

    // The value stays for the rest of the test, and a later call with the same name overrides it.
    // Use a local ScopedEnv where a setting must end sooner.
    void Set(const char* name, const std::string& value)
    {
        m_Env.push_back(std::make_unique<ScopedEnv>(name, value));
    }

    int Run(const std::vector<std::string>& arguments)
    {
        Process game;
        EXPECT_TRUE(game.Start(m_Game, arguments, m_Folder));
        return game.WaitForExit();
    }

    // Gives the records of the whole test so far, since the runs share one log file that grows.
    std::vector<fakegame::Run> Log()
    {
        std::vector<fakegame::Run> runs;
        EXPECT_TRUE(fakegame::ReadLog(m_Folder + "/" + fakegame::kLogName, runs));
        return runs;
    }

    std::string Path(const std::string& relative) const { return m_Folder + "/" + relative; }

    // Every file and folder under the game folder, relative to it.
    std::set<std::string> Contents() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_Folder))
            names.insert(fs::relative(entry.path(), m_Folder).string());
        return names;
    }

    std::string m_Folder, m_Game;
    std::vector<std::unique_ptr<ScopedEnv>> m_Env;
};

// What the benchmark dialog takes from a result file: the first 4096 bytes split at runs of CR and
// LF; "// WARNING" lines naming the driver report "filter" or "alias"; the line after
// "// Average Fps" is the rate.
struct BenchReading
{
    bool hasRate = false;
    // Means something only when hasRate is true; a rate of 0 alone does not tell a missing value
    // from a real one.
    double rate = 0;
    bool filterForced = false, aliasForced = false;
};

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

BenchReading ReadLikeTheDialog(const std::string& file)
{
    BenchReading reading;
    std::string text = file.substr(0, 4096);
    std::vector<std::string> lines;
    // Each pass starts at a character that is no line end, so empty lines vanish: "a\r\n\r\nb"
    // gives two lines. The last line may lack its end; find_first_of then returns npos, and min
    // turns that into the size of the text.
    for (size_t start = text.find_first_not_of("\r\n"); start != std::string::npos;)
    {
        size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(Lower(text.substr(start, end - start)));
        start = text.find_first_not_of("\r\n", end);
    }
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        // The prefix has 10 characters and is compared in lower case, as the lines were lowered
        // above. "texture filtering" contains "filter" and "antialiasing" contains "alias"; the
        // flags are only ever added to, so several warnings can set both.
        if (line.compare(0, 10, "// warning") == 0 && line.find("driver") != std::string::npos)
        {
            reading.filterForced |= line.find("filter") != std::string::npos;
            reading.aliasForced |= line.find("alias") != std::string::npos;
        }
        // A marker on the last line has no rate after it, and without the second condition the
        // read would run past the end of the list.
        if (line == "// average fps" && i + 1 < lines.size())
        {
            reading.hasRate = true;
            reading.rate = std::stod(lines[i + 1]);
        }
    }
    return reading;
}

} // namespace

TEST_F(FakeGame, every_run_is_recorded_in_order_with_folder_program_arguments_and_descriptors)
{
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Run({"/bench=Bench.Replay.Kvn", "/config=Bench.SystemConfig.Kvn", "/out=Bench_Low.txt"}),
              fakegame::kExitFileError); // no settings file in the folder: still recorded
    // Each of these would break a log of plain text lines: the tab separates fields, the backslash
    // starts an escape, the line break would split the record, and the empty argument could get
    // lost.
    const std::vector<std::string> odd = {"two words", "tab\there", "back\\slash", "line\r\nbreak", ""};
    EXPECT_EQ(Run(odd), fakegame::kExitBadCommandLine);

    std::vector<fakegame::Run> runs = Log();
    // Asserted so that the loop below cannot index past the three expected argument lists.
    ASSERT_EQ(runs.size(), 3u);
    const std::vector<std::vector<std::string>> arguments = {
        {}, {"/bench=Bench.Replay.Kvn", "/config=Bench.SystemConfig.Kvn", "/out=Bench_Low.txt"}, odd};
    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_EQ(runs[i].folder, m_Folder);
        EXPECT_EQ(runs[i].program, m_Game);
        EXPECT_EQ(runs[i].arguments, arguments[i]);
        ASSERT_EQ(runs[i].descriptors.size(), 3u) << i; // the front end's children get 0, 1 and 2 only
        for (int fd = 0; fd < 3; ++fd)
            EXPECT_EQ(runs[i].descriptors[size_t(fd)].number, fd);
    }
    std::string text = ReadText(Path(fakegame::kLogName));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3); // escapes keep one line per run
}

TEST_F(FakeGame, a_descriptor_the_starter_leaked_is_recorded_with_its_target)
{
    // Started without the platform layer, which would close it (this test's own inherited
    // descriptors pass on too): what a careless start leaves open.
    std::string lock = Path("lock");
    WriteText(lock, "");
    // The actions are carried out in the child in the order they were added. Descriptor 7 is
    // opened on the lock file, then the working folder is changed so that the record lands where
    // Log looks for it. The call with the _np suffix is an extension and not portable.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 7, lock.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, m_Folder.c_str());
    char* argv[] = {m_Game.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, m_Game.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A raw status of 0 means both a normal end and exit code 0, so no macros are needed to take
    // it apart.
    EXPECT_EQ(status, 0);

    std::vector<fakegame::Run> runs = Log();
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<fakegame::Descriptor>& list = runs[0].descriptors;
    // Searched by number and not by position, because descriptors inherited from the test program
    // may stand in the list as well.
    auto seven = std::find_if(list.begin(), list.end(), [](const fakegame::Descriptor& d) { return d.number == 7; });
    ASSERT_NE(seven, list.end());
    EXPECT_EQ(seven->target, lock);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const fakegame::Descriptor& a, const fakegame::Descriptor& b) {
        return a.number < b.number;
    }));
}

TEST_F(FakeGame, exit_code_follows_FAKEGAME_EXIT_in_every_mode)
{
    // One of the command lines below names this file with /config, and without it that run would
    // end with the file error and not with the requested code.
    WriteText(Path("Bench.SystemConfig.Kvn"), "settings");
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"/bench"},
        {"/netport"},
        {"/bench=Bench.Replay.Kvn", "/out=Bench_Current.txt"},
        {"/list_benchs=BenchList.txt", "/config=Bench.SystemConfig.Kvn", "/out=Bench_Low.txt"},
    };
    // 255 is the largest code a process can hand to its parent through waitpid; the next test
    // shows that 256 is refused.
    for (const char* code : {"", "0", "3", "255"})
    {
        Set(fakegame::kExitVar, code);
        for (const std::vector<std::string>& line : lines)
            EXPECT_EQ(Run(line), std::atoi(code)) << code << " " << line.size();
    }
}

TEST_F(FakeGame, bad_settings_and_command_lines_fail_with_their_own_codes_and_are_still_recorded)
{
    struct Setting
    {
        const char* name;
        const char* value;
    } settings[] = {
        {fakegame::kExitVar, "256"},     {fakegame::kExitVar, "-1"},       {fakegame::kExitVar, "3x"},
        {fakegame::kHangVar, "yes"},     {fakegame::kDelayVar, "3600001"}, {fakegame::kWarnVar, "filter,aa"},
        {fakegame::kWarnVar, "filter,"}, {fakegame::kFpsVar, "60\r\n5"},   {fakegame::kPerfRowVar, "10de\n0322"},
        {fakegame::kNoResultVar, "2"},   {fakegame::kResultDelayVar, "-5"},
    };
    int runs = 0;
    for (const Setting& s : settings)
    {
        // Lives for one pass only, so each run has a single bad setting. /netport is a valid
        // command line, which leaves the setting as the sole cause of the failure.
        ScopedEnv bad(s.name, s.value);
        EXPECT_EQ(Run({"/netport"}), fakegame::kExitBadSetting) << s.name << "=" << s.value;
        ++runs;
    }

    // The options are compared with their case, the modes exclude each other, and a benchmark
    // needs exactly one /out. The last entry looks complete but arrives as a single argument,
    // because nothing splits it at the space.
    const std::vector<std::vector<std::string>> lines = {
        {"/play"},
        {"/bench", "/netport"},
        {"/netport", "/out=Bench_Low.txt"},
        {"/BENCH"},
        {"/bench=Bench.Replay.Kvn"},                                  // no result named
        {"/out=Bench_Low.txt"},                                       // nothing to run
        {"/config=Bench.SystemConfig.Kvn", "/out=Bench_Low.txt"},
        {"/bench=Bench.Replay.Kvn", "/list_benchs=BenchList.txt", "/out=Bench_Low.txt"},
        {"/bench=Bench.Replay.Kvn", "/out=Bench_Low.txt", "/out=Bench_Medium.txt"},
        {"/bench=Bench.Replay.Kvn", "/config=", "/out=Bench_Low.txt"},
        {"/bench=Bench.Replay.Kvn /out=Bench_Low.txt"},               // one argument, not two
    };
    for (const std::vector<std::string>& line : lines)
    {
        EXPECT_EQ(Run(line), fakegame::kExitBadCommandLine) << line[0];
        ++runs;
    }
    // 11 bad settings and 11 bad command lines make 22 records, so a refusal must not come before
    // the run is logged.
    EXPECT_EQ(Log().size(), size_t(runs));
    EXPECT_FALSE(fs::exists(Path("GameData"))); // refused runs write nothing
}

TEST_F(FakeGame, file_names_from_the_command_line_cannot_leave_their_folders)
{
    // The folder exists beforehand, so that a name such as "../Bench_Low.txt" would have a real
    // place to land and a missing folder cannot hide an escape.
    fs::create_directories(Path("GameData/Bench"));
    const std::set<std::string> before = Contents();
    // From GameData/Bench, three steps up lead to the parent of the game folder.
    // "../../../escaped.txt" and the absolute name therefore point to the same file, and one check
    // at the end covers both.
    const std::string absolute = fs::path(m_Folder).parent_path().string() + "/escaped.txt";
    const std::string names[] = {"..", ".", "../Bench_Low.txt", "../../../escaped.txt", "sub/Bench_Low.txt",
                                 "sub\\Bench_Low.txt", absolute, ""};
    for (const std::string& name : names)
    {
        const std::vector<std::vector<std::string>> lines = {
            {"/bench=Bench.Replay.Kvn", "/out=" + name},
            {"/bench=Bench.Replay.Kvn", "/config=" + name, "/out=Bench_Low.txt"},
            {"/bench=" + name, "/out=Bench_Low.txt"},
            {"/list_benchs=" + name, "/out=Bench_Low.txt"},
        };
        for (const std::vector<std::string>& line : lines)
            EXPECT_EQ(Run(line), fakegame::kExitBadCommandLine) << line[0] << " " << line[1];
    }
    std::set<std::string> after = Contents();
    // The log is the one file these runs may add; everything else must match the listing taken
    // before.
    after.erase(fakegame::kLogName);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(absolute));
}

TEST_F(FakeGame, a_link_planted_under_the_result_name_is_replaced_not_followed)
{
    std::string outside = Path("outside.txt");
    WriteText(outside, "keep me");
    fs::create_directories(Path("GameData/Bench"));
    fs::create_symlink(outside, Path("GameData/Bench/Bench_Low.txt"));

    EXPECT_EQ(Run({"/bench=Bench.Replay.Kvn", "/out=Bench_Low.txt"}), 0);
    EXPECT_EQ(ReadText(outside), "keep me");
    // symlink_status looks at the entry itself. A plain is_regular_file on the path would follow a
    // link and be true for outside.txt as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("GameData/Bench/Bench_Low.txt"))));
    EXPECT_TRUE(ReadLikeTheDialog(ReadText(Path("GameData/Bench/Bench_Low.txt"))).hasRate);
}

TEST_F(FakeGame, benchmark_writes_the_result_file_the_benchmark_dialog_reads)
{
    struct Case
    {
        const char* fps;                      // nullptr: unset
        const char* warn;
        std::string text;
        BenchReading reading;
    } cases[] = {
        {nullptr, nullptr, "// Bench results\r\n// Average Fps\r\n60.5\r\n", {true, 60.5, false, false}},
        {"1234", "filter", "// Bench results\r\n// WARNING : driver forced texture filtering\r\n"
                           "// Average Fps\r\n1234\r\n", {true, 1234, true, false}},
        {"0.25", "alias,filter", "// Bench results\r\n// WARNING : driver forced texture filtering\r\n"
                                 "// WARNING : driver forced antialiasing\r\n// Average Fps\r\n0.25\r\n",
         {true, 0.25, true, true}},
        {"", "", "// Bench results\r\n// Average Fps\r\n", {false, 0, false, false}}, // marker ends the file
    };
    const std::vector<std::vector<std::string>> lines = {
        {"/bench=Bench.Replay.Kvn", "/out=Bench_Current.txt"},
        {"/out=Bench_Current.txt", "/list_benchs=BenchList.txt"},   // any order
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so that the values of one case are gone before the next; a null
        // entry leaves the variable unset, as SetUp made it.
        std::unique_ptr<ScopedEnv> fps, warn;
        if (c.fps)
            fps = std::make_unique<ScopedEnv>(fakegame::kFpsVar, c.fps);
        if (c.warn)
            warn = std::make_unique<ScopedEnv>(fakegame::kWarnVar, c.warn);
        for (const std::vector<std::string>& line : lines)
        {
            ASSERT_EQ(Run(line), 0);          // replaces the file of the run before
            std::string text = ReadText(Path("GameData/Bench/Bench_Current.txt"));
            EXPECT_EQ(text, c.text) << c.text;
            BenchReading reading = ReadLikeTheDialog(text);
            EXPECT_EQ(reading.hasRate, c.reading.hasRate) << c.text;
            // An exact comparison of doubles works here because 60.5, 1234 and 0.25 have exact
            // binary forms.
            EXPECT_EQ(reading.rate, c.reading.rate) << c.text;
            EXPECT_EQ(reading.filterForced, c.reading.filterForced) << c.text;
            EXPECT_EQ(reading.aliasForced, c.reading.aliasForced) << c.text;
        }
    }
    // The full listing also shows that no temporary file stays behind after a result has been
    // replaced.
    EXPECT_EQ(Contents(), (std::set<std::string>{"Brask", "fakegame.log", "GameData", "GameData/Bench",
                                                 "GameData/Bench/Bench_Current.txt"}));
}

TEST_F(FakeGame, result_can_be_left_out_and_the_settings_it_was_given_kept)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 3 letters, 3 further bytes and the 9 characters of " settings" make 15. The copy must keep
    // them all.
    const std::string settings("KVN\0\x06\xff settings", 15);
    WriteText(Path("Bench.SystemConfig.Kvn"), settings);
    Set(fakegame::kCopyConfigVar, "1");

    EXPECT_EQ(Run({"/bench=Bench.Replay.Kvn", "/config=Bench.SystemConfig.Kvn", "/out=Bench_Low.txt"}), 0);
    // The name of the copy comes from /out, with .txt replaced by .config.Kvn.
    EXPECT_EQ(ReadText(Path("GameData/Bench/Bench_Low.config.Kvn")), settings);
    EXPECT_TRUE(fs::exists(Path("GameData/Bench/Bench_Low.txt")));

    // The current settings come without /config: nothing to keep.
    EXPECT_EQ(Run({"/bench=Bench.Replay.Kvn", "/out=Bench_Current.txt"}), 0);
    EXPECT_FALSE(fs::exists(Path("GameData/Bench/Bench_Current.config.Kvn")));

    Set(fakegame::kNoResultVar, "1");
    // The two variables are independent: the result is suppressed while the settings are still
    // copied.
    EXPECT_EQ(Run({"/bench=Bench.Replay.Kvn", "/config=Bench.SystemConfig.Kvn", "/out=Bench_Medium.txt"}), 0);
    EXPECT_FALSE(fs::exists(Path("GameData/Bench/Bench_Medium.txt")));
    EXPECT_TRUE(fs::exists(Path("GameData/Bench/Bench_Medium.config.Kvn")));

    // Settings named but missing: the run fails and writes nothing.
    fs::remove(Path("Bench.SystemConfig.Kvn"));
    // Results are switched on again, so that the missing Bench_High.txt is due to the failed run
    // and not to the variable.
    Set(fakegame::kNoResultVar, "0");
    EXPECT_EQ(Run({"/bench=Bench.Replay.Kvn", "/config=Bench.SystemConfig.Kvn", "/out=Bench_High.txt"}),
              fakegame::kExitFileError);
    EXPECT_FALSE(fs::exists(Path("GameData/Bench/Bench_High.txt")));
}

TEST_F(FakeGame, a_delayed_result_appears_only_after_the_game_has_ended)
{
    Set(fakegame::kResultDelayVar, "1");
    Set(fakegame::kHangVar, "1");
    Process game;
    ASSERT_TRUE(game.Start(m_Game, {"/bench=Bench.Replay.Kvn", "/out=Bench_Low.txt"}, m_Folder));
    const std::string result = Path("GameData/Bench/Bench_Low.txt");

    // The writer left behind waits for the game's end, however long the game runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(result));
    ASSERT_TRUE(game.Terminate());
    // Waits up to 1000 times 10 ms, about 10 s, and stops as soon as the name appears. The file is
    // read at once, so the test relies on it being complete by then.
    for (int i = 0; i < 1000 && !fs::exists(result); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ReadLikeTheDialog(ReadText(result)).hasRate);
}

TEST_F(FakeGame, hang_keeps_the_game_running_until_it_is_killed)
{
    Set(fakegame::kHangVar, "1");
    for (const std::vector<std::string>& line : {std::vector<std::string>{}, {"/bench"}})
    {
        Process game;
        ASSERT_TRUE(game.Start(m_Game, line, m_Folder));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int code = -1;
        EXPECT_FALSE(game.TryGetExitCode(code));
        EXPECT_TRUE(game.Terminate());
        EXPECT_TRUE(game.TryGetExitCode(code));
        // A process ended by a signal reports 128 plus the signal number, here 128 + 9 = 137.
        EXPECT_EQ(code, 128 + SIGKILL);
    }
    EXPECT_EQ(Log().size(), 2u); // recorded before hanging
}

TEST_F(FakeGame, delay_keeps_the_game_running_at_least_that_long)
{
    Set(fakegame::kDelayVar, "150");
    Set(fakegame::kExitVar, "5");
    // The steady clock cannot be set back during the test. Only a lower bound is checked, since a
    // busy machine may take longer.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"/netport"}), 5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(FakeGame, quick_bench_adds_the_row_where_the_sorted_search_reaches_it)
{
    // Table rows are ordered by vendor and device, read as hexadecimal numbers without regard to
    // case and with or without 0x. 10de 0322 therefore belongs after 10de 0100 and before 10DE
    // 0400.
    const std::string row = "10de 0322 50 1 2 3 4 5 6 7 8";
    struct Case
    {
        const char* name;
        const char* table;                    // nullptr: no table file
        std::string expected;
    } cases[] = {
        {"missing table", nullptr, std::string(kHeader) + row + "\r\n"},
        {"between rows, LF ends", "1\nVendor Device\n1002 5159 1\n10de 0100 2\n10DE 0400 3\n",
         "1\nVendor Device\n1002 5159 1\n10de 0100 2\n" + row + "\n10DE 0400 3\n"},
        {"before an equal row", "1\r\nh\r\n0x10de 0322 9\r\n", "1\r\nh\r\n" + row + "\r\n0x10de 0322 9\r\n"},
        {"last, no line end", "1\r\nh\r\n\r\n1002 5159 1", "1\r\nh\r\n\r\n1002 5159 1\r\n" + row + "\r\n"},
        {"before a row that ends the search", "1\nh\n1002 5159\nbroken\n8086 0001\n",
         "1\nh\n1002 5159\n" + row + "\nbroken\n8086 0001\n"},
        {"header only", "1\r\nh\r\n", "1\r\nh\r\n" + row + "\r\n"},
    };
    Set(fakegame::kPerfRowVar, row);
    for (const Case& c : cases)
    {
        fs::remove_all(Path("GameData"));
        if (c.table)
            WriteText(Path("GameData/GfxDevicePerfs.txt"), c.table);
        EXPECT_EQ(Run({"/bench"}), 0) << c.name;
        EXPECT_EQ(ReadText(Path("GameData/GfxDevicePerfs.txt")), c.expected) << c.name;
    }

    // Without a row, or for any other command line, the table stays as it is.
    const std::string table = "1\nVendor Device\n1002 5159 1\n";
    WriteText(Path("GameData/GfxDevicePerfs.txt"), table);
    // The row is still set during these two runs, so it is the command line that keeps the table
    // unchanged.
    EXPECT_EQ(Run({"/netport"}), 0);
    EXPECT_EQ(Run({}), 0);
    Set(fakegame::kPerfRowVar, "");
    EXPECT_EQ(Run({"/bench"}), 0);
    EXPECT_EQ(ReadText(Path("GameData/GfxDevicePerfs.txt")), table);
    fs::remove_all(Path("GameData"));
    EXPECT_EQ(Run({"/bench"}), 0);
    EXPECT_FALSE(fs::exists(Path("GameData")));
}

TEST(FakeGameLog, lines_that_are_no_run_record_are_refused)
{
    fakegame::Run run;
    // Fields are separated by real tabs, while a tab inside an argument is written as a backslash
    // and t. The arg field may repeat and may be empty, and a descriptor is split at its colon
    // into number and target.
    EXPECT_TRUE(fakegame::ParseRun("folder=/g\tprogram=/g/Brask\targ=\targ=a\\tb\tfd=0:/dev/null", run));
    EXPECT_EQ(run.arguments, (std::vector<std::string>{"", "a\tb"}));
    ASSERT_EQ(run.descriptors.size(), 1u);
    EXPECT_EQ(run.descriptors[0].target, "/dev/null");
    // Refused are records without folder or program, unknown or repeated fields, a field without
    // an equals sign, an unknown or unfinished escape, and a descriptor without a number or
    // target.
    for (const char* line : {"", "folder=/g", "program=/g/Brask", "folder=/g\tprogram=p\tother=1",
                             "folder=/g\tprogram=p\targ=\\x", "folder=/g\tprogram=p\targ=\\",
                             "folder=/g\tprogram=p\tfd=x:/dev/null", "folder=/g\tprogram=p\tfd=1",
                             "folder=/g\tprogram=p\tnoequals", "folder=/g\tfolder=/h\tprogram=p"})
        EXPECT_FALSE(fakegame::ParseRun(line, run)) << line;
}
