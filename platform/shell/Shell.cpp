#include "platform/shell/Shell.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform
{

static std::string& OpenerSetting()
{
    static std::string program;
    return program;
}

void SetShellOpener(const std::string& program) { OpenerSetting() = program; }

static bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The opener's path: as given when it holds a '/', else the first executable of that name in $PATH.
static bool FindOpener(std::string& path)
{
    std::string name = OpenerSetting();
    if (name.empty())
    {
        const char* variable = std::getenv(kShellOpenerVariable);
        name = variable && variable[0] ? variable : "xdg-open";
    }
    if (name.find('/') != std::string::npos)
    {
        path = name;
        return IsExecutableFile(path);
    }
    const char* variable = std::getenv("PATH");
    const std::string folders = variable && variable[0] ? variable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;)
    {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        path = (folder.empty() ? "." : folder) + "/" + name;
        if (IsExecutableFile(path))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// Runs program with one argument in a grandchild: the child forks it and ends at once, so the
// grandchild belongs to init and nobody has to reap it. A close-on-exec pipe carries back the
// errno of a failed exec, and stays silent (closes) once the exec succeeded.
static ShellResult StartDetached(const std::string& program, const std::string& argument)
{
    // Made before the fork: the children may only make async-signal-safe calls.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return ShellStartFailed;
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t child = fork();
    if (child == 0)
    {
        const pid_t grandchild = fork();
        if (grandchild != 0)
        {
            if (grandchild < 0)
            {
                const int error = errno;
                (void)!write(report[1], &error, sizeof error);
            }
            _exit(0);
        }
        setsid(); // out of the front end's terminal session
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal = 1; signal < NSIG; ++signal) // ignored signals would stay ignored across exec
        {
            struct sigaction action;
            if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            {
                action.sa_handler = SIG_DFL;
                sigaction(signal, &action, nullptr);
            }
        }
        if (nothing >= 0)
            dup2(nothing, STDIN_FILENO);
        execve(argv[0], argv.data(), environ);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    const int forkError = errno;
    close(report[1]);
    if (nothing >= 0)
        close(nothing);
    if (child < 0)
    {
        close(report[0]);
        errno = forkError;
        return ShellStartFailed;
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error))
    {
        errno = error;
        return ShellStartFailed;
    }
    return ShellOk;
}

// Absolute, so that no name can pass for one of the opener's options.
static std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string folder;
    CurrentFolder(folder);
    return folder == "/" ? "/" + path : folder + "/" + path;
}

static ShellResult Hand(const std::string& path)
{
    std::string opener;
    if (!FindOpener(opener))
        return ShellNoOpener;
    return StartDetached(opener, path);
}

ShellResult ShellOpen(const std::string& path)
{
    if (path.empty())
        return ShellFileNotFound;
    const std::string absolute = Absolute(path);
    struct stat info;
    if (stat(absolute.c_str(), &info) != 0)
        return FolderExists(FolderOfPath(absolute)) ? ShellFileNotFound : ShellPathNotFound;
    return Hand(absolute);
}

ShellResult ShellShowFolder(const std::string& folder)
{
    if (!FolderExists(folder))
        return ShellPathNotFound;
    return Hand(Absolute(folder));
}

} // namespace platform
