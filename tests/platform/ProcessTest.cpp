/*
 * Starts a separate probe program through Process and checks what comes back from starting,
 * waiting, polling, terminating and destroying the object. The probe's first argument picks its
 * behaviour: exit with a given code, write a report of what it inherited, or hang. Report tests
 * read that file once the child has ended. Signal settings and the current folder belong to the
 * whole test process, so tests that change them put them back before checking the child's result.
 */
#include "platform/process/Process.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

using platform::Process;
using platform_test::FreshFolder;
using platform_test::ReadText;

namespace
{

const std::string kProbe = BRASK_PROCESS_PROBE;

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
// start it still goes on to WaitForExit.
int RunToEnd(const std::vector<std::string>& arguments)
{
    Process child;
    EXPECT_TRUE(child.Start(kProbe, arguments, ""));
    return child.WaitForExit();
}

} // namespace

TEST(Process, exit_codes_come_back_as_the_child_gave_them)
{
    // An exit status carries eight bits, so 255 is the largest code that can come back unchanged.
    for (int code : {0, 3, 255})
        EXPECT_EQ(RunToEnd({"exit", std::to_string(code)}), code) << code;
}

TEST(Process, polling_sees_a_running_child_then_its_exit_code)
{
    Process child;
    ASSERT_TRUE(child.Start(kProbe, {"exit", "7"}, ""));
    // -2 is neither the expected 7 nor the -1 of a child that never started, so a call that leaves
    // the code unwritten shows up.
    int code = -2;
    while (!child.TryGetExitCode(code))
        usleep(1000);
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(child.TryGetExitCode(code)); // stays readable after the reap
    EXPECT_EQ(code, 7);
}

TEST(Process, child_gets_arguments_unchanged_working_folder_and_only_the_standard_descriptors)
{
    std::string folder = FreshFolder("process_report");
    std::string report = folder + "/report.txt";

    // A descriptor opened without close-on-exec, as a careless library might, and two signal
    // settings that must not pass to the child.
    int leaked[2];
    // Both pipe ends would survive exec, so unless Start closes them in the child the report gains
    // extra fd lines.
    ASSERT_EQ(pipe(leaked), 0);
    struct sigaction ignore = {}, oldPipe;
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec and a blocked one stays blocked. The report can
    // say "default" and "open" only if both are reset for the child.
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1, oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &oldMask);

    Process child;
    // The space, the shell characters and the empty last argument would not survive a trip through
    // a shell. The results are only stored here, because a failing ASSERT would leave the test
    // before the settings below are restored.
    bool started = child.Start(kProbe, {"report", report, "two words", "$HOME;`id`", ""}, folder);
    int code = started ? child.WaitForExit() : -1;

    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    close(leaked[0]);
    close(leaked[1]);

    ASSERT_TRUE(started);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ReadText(report), "cwd=" + folder + "\n"
                                "arg=report\narg=" + report + "\narg=two words\narg=$HOME;`id`\narg=\n"
                                "fd=0\nfd=1\nfd=2\n"
                                "sigpipe=default\nsigusr1=open\n");
}

TEST(Process, relative_program_is_found_from_the_callers_folder_not_the_working_folder)
{
    std::string folder = FreshFolder("process_relative");
    std::string report = folder + "/report.txt";
    char* before = get_current_dir_name();
    std::string probeFolder = kProbe.substr(0, kProbe.rfind('/'));
    // From the probe's own folder its bare file name is a valid relative path, while the child's
    // working folder holds no such file. Resolving the name after changing to that folder would
    // fail.
    ASSERT_EQ(chdir(probeFolder.c_str()), 0);
    Process child;
    bool started = child.Start(kProbe.substr(kProbe.rfind('/') + 1), {"report", report}, folder);
    ASSERT_EQ(chdir(before), 0);
    free(before);
    ASSERT_TRUE(started);
    EXPECT_EQ(child.WaitForExit(), 0);
    // The 5 counts the four characters of "cwd=" and the newline.
    EXPECT_EQ(ReadText(report).substr(0, 5 + folder.size()), "cwd=" + folder + "\n");
}

TEST(Process, terminate_kills_and_reaps_a_hanging_child)
{
    Process child;
    ASSERT_TRUE(child.Start(kProbe, {"hang"}, ""));
    pid_t pid = child.Id();
    int code = -2;
    EXPECT_FALSE(child.TryGetExitCode(code));
    EXPECT_TRUE(child.Terminate());
    EXPECT_TRUE(child.TryGetExitCode(code));
    // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_TRUE(child.Terminate()); // already gone: still a success
    errno = 0;
    // Signal 0 only asks whether the process exists. A zombie still counts as existing, so ESRCH
    // shows that it was waited for.
    EXPECT_NE(kill(pid, 0), 0); // reaped, not left as a zombie
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, close_leaves_a_running_child_running)
{
    pid_t pid;
    {
        Process child;
        ASSERT_TRUE(child.Start(kProbe, {"hang"}, ""));
        pid = child.Id();
    }
    EXPECT_EQ(kill(pid, 0), 0);
    // The child outlived its Process object but is still a child of this test, which must kill and
    // reap it itself.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(Process, programs_that_cannot_run_fail_to_start)
{
    std::string folder = FreshFolder("process_failures");
    std::string notExecutable = folder + "/plain.txt";
    platform_test::WriteText(notExecutable, "#!/bin/sh\nexit 0\n");
    chmod(notExecutable.c_str(), 0644);

    // Each error is the errno value that Start hands back through its last parameter. The fourth
    // case has a runnable program, so its ENOENT comes from the working folder alone.
    struct Case
    {
        std::string program, workingFolder;
        int error;
    } cases[] = {
        {folder + "/missing", "", ENOENT},
        {notExecutable, "", EACCES},
        {folder, "", EACCES},                      // a folder
        {kProbe, folder + "/no-such-folder", ENOENT},
        {"", "", ENOENT},
    };
    for (const Case& c : cases)
    {
        Process child;
        int error = 0;
        EXPECT_FALSE(child.Start(c.program, {"exit", "0"}, c.workingFolder, &error)) << c.program;
        EXPECT_EQ(error, c.error) << c.program << " in '" << c.workingFolder << "'";
        EXPECT_FALSE(child.IsOpen());
        int code = 0;
        // A child that never started counts as finished with code -1, so a polling loop like the
        // one above would end.
        EXPECT_TRUE(child.TryGetExitCode(code));
        EXPECT_EQ(code, -1);
    }
}
