/*
 * Checks that ShellOpen and ShellShowFolder hand the opener one absolute path, and that a missing
 * target or opener comes back as a result code. The fixture writes a small script as the opener
 * and names it through SetShellOpener; the script learns from $SHELL_RECORD where to write its
 * arguments. A test calls the service, then Recorded() waits for that record, splits it and
 * deletes it. The calls that should start nothing are checked by the absence of a record or of
 * child processes.
 */
#include "platform/shell/Shell.h"

#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace platform;
using platform_test::ReadText;
using platform_test::ScopedEnv;
using platform_test::ScratchFolder;
using platform_test::WriteText;

namespace
{

// A stand-in for the desktop's opener that writes its arguments, each ended by a zero byte,
// to $SHELL_RECORD (through a temporary name, so the file appears complete; /bin/mv because
// one test narrows $PATH).
class ShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = ScratchFolder();
        m_Record = m_Root + "/record";
        m_Opener = m_Root + "/opener";
        WriteText(m_Opener,
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\000' \"$a\"; done > \"$SHELL_RECORD.part\"\n"
                  "/bin/mv \"$SHELL_RECORD.part\" \"$SHELL_RECORD\"\n");
        ASSERT_EQ(chmod(m_Opener.c_str(), 0755), 0);
        setenv("SHELL_RECORD", m_Record.c_str(), 1);
        SetShellOpener(m_Opener);
    }
    void TearDown() override
    {
        // An empty name drops the setter's choice, so the environment variable counts again.
        SetShellOpener("");
        unsetenv("SHELL_RECORD");
    }

    // The arguments the opener got; the opener runs detached, so this waits for its record.
    std::vector<std::string> Recorded()
    {
        // 2000 rounds of 10 ms: an opener that never writes costs about 20 s instead of hanging
        // the test.
        for (int i = 0; i < 2000 && !FileExists(m_Record); ++i)
            SleepMs(10);
        const std::string raw = ReadText(m_Record);
        std::vector<std::string> arguments;
        size_t start = 0;
        // Each argument ends at a zero byte, so "a\0b\0" gives "a" and "b".
        for (size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(raw.substr(start, end - start));
        // Removed so that the next wait in the same test cannot take this record for a new one.
        RemoveFile(m_Record);
        return arguments;
    }

    std::string m_Root;
    std::string m_Record;
    std::string m_Opener;
};

bool HasChildren()
{
    // waitpid fails with ECHILD only when the process has no child at all. A result of 0 means one
    // is still running, a positive one that a finished child had not been reaped.
    return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

} // namespace

TEST_F(ShellTest, hostile_names_reach_the_opener_as_one_argument)
{
    const std::string name = m_Root + "/it's a \"page\"; $(touch pwned) `touch pwned` & |.html";
    WriteText(name, "<html/>");
    ASSERT_EQ(ShellOpen(name), ShellOk);
    EXPECT_EQ(Recorded(), std::vector<std::string>{name});
    EXPECT_FALSE(HasChildren()); // the helper child is reaped, the opener is not ours
    // touch would create the file in the current folder of the process that ran it, hence both
    // places are checked.
    EXPECT_FALSE(FileExists(m_Root + "/pwned"));
    EXPECT_FALSE(FileExists("pwned"));
}

TEST_F(ShellTest, relative_names_are_made_absolute_so_none_passes_for_an_option)
{
    WriteText(m_Root + "/--help", "x");
    std::string saved;
    ASSERT_TRUE(CurrentFolder(saved));
    ASSERT_TRUE(SetCurrentFolder(m_Root));
    const ShellResult result = ShellOpen("--help");
    // Restored before the result is asserted: a failed ASSERT_EQ leaves the test at once, and
    // later tests would run in the scratch folder.
    SetCurrentFolder(saved);
    ASSERT_EQ(result, ShellOk);
    EXPECT_EQ(Recorded(), std::vector<std::string>{m_Root + "/--help"});
}

TEST_F(ShellTest, folders_are_shown_and_missing_targets_are_reported_without_starting_anything)
{
    ASSERT_EQ(ShellShowFolder(m_Root), ShellOk);
    EXPECT_EQ(Recorded(), std::vector<std::string>{m_Root});

    WriteText(m_Root + "/file.txt", "x");
    EXPECT_EQ(ShellOpen(m_Root + "/TechnicalFaq_de.html"), ShellFileNotFound);
    EXPECT_EQ(ShellOpen(m_Root + "/missing/TechnicalFaq_de.html"), ShellPathNotFound);
    EXPECT_EQ(ShellOpen(""), ShellFileNotFound);
    EXPECT_EQ(ShellShowFolder(m_Root + "/missing"), ShellPathNotFound);
    EXPECT_EQ(ShellShowFolder(m_Root + "/file.txt"), ShellPathNotFound);
    EXPECT_FALSE(FileExists(m_Record));
}

TEST_F(ShellTest, opener_comes_from_the_setter_the_variable_or_reports_its_absence)
{
    const std::string page = m_Root + "/page.html";
    WriteText(page, "x");

    SetShellOpener("");
    {
        ScopedEnv variable(kShellOpenerVariable, m_Opener.c_str());
        ASSERT_EQ(ShellOpen(page), ShellOk);
        EXPECT_EQ(Recorded(), std::vector<std::string>{page});
    }
    {
        // A bare name is looked up in $PATH.
        ScopedEnv variable(kShellOpenerVariable, "opener");
        // The first entry does not exist, so the search has to go on to the second, where the
        // fixture's script lies.
        ScopedEnv path("PATH", ("/nonexistent:" + m_Root).c_str());
        ASSERT_EQ(ShellOpen(page), ShellOk);
        EXPECT_EQ(Recorded(), std::vector<std::string>{page});
    }
    {
        ScopedEnv variable(kShellOpenerVariable, "no-such-opener");
        EXPECT_EQ(ShellOpen(page), ShellNoOpener);
    }
    SetShellOpener(page); // not executable
    EXPECT_EQ(ShellOpen(page), ShellNoOpener);

    // An opener that cannot be executed is reported at once, not by a vanished child.
    const std::string broken = m_Root + "/broken";
    // The file is executable and so passes as an opener, but its interpreter is missing: only the
    // attempt to execute it fails, with ENOENT.
    WriteText(broken, "#!/nonexistent/interpreter\n");
    ASSERT_EQ(chmod(broken.c_str(), 0755), 0);
    SetShellOpener(broken);
    errno = 0;
    EXPECT_EQ(ShellOpen(page), ShellStartFailed);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(HasChildren());
}
