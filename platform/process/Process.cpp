/*
 * Runs one child at a time through posix_spawn and follows it with waitpid. Start lets go of the
 * old child, makes the path absolute, has SpawnSetup build the signal and descriptor setup, then
 * spawns. Polling, waiting, killing and closing all go through Reap, which records the end in
 * m_Ended and m_ExitCode, so that a pid already reaped, which the system may reuse, isn't waited
 * for again.
 */
#include "platform/process/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace platform
{

namespace
{

// The spawn attributes and file actions, released on every path out of Start.
struct SpawnSetup
{
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    bool haveAttributes = false;
    bool haveActions = false;

    ~SpawnSetup()
    {
        if (haveActions)
            posix_spawn_file_actions_destroy(&actions);
        if (haveAttributes)
            posix_spawnattr_destroy(&attributes);
    }

    // Returns 0 or an errno value. Each flag is set right after its init succeeds, so the
    // destructor frees exactly what was set up even when a later step fails.
    int Prepare(const std::string& workingFolder)
    {
        int error = posix_spawnattr_init(&attributes);
        if (error)
            return error;
        haveAttributes = true;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // Blocked and ignored signals would otherwise pass through exec to the child. The two sets
        // take effect only because the flags are set as well.
        if ((error = posix_spawnattr_setsigmask(&attributes, &none)) ||
            (error = posix_spawnattr_setsigdefault(&attributes, &all)) ||
            (error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)))
            return error;

        if ((error = posix_spawn_file_actions_init(&actions)))
            return error;
        haveActions = true;
        // Every descriptor of ours is close-on-exec already; this also covers those that a
        // library opened without the flag, so the child never holds the instance lock or a socket.
        if ((error = posix_spawn_file_actions_addclosefrom_np(&actions, 3)))
            return error;
        if (!workingFolder.empty() &&
            (error = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str())))
            return error;
        return 0;
    }
};

// An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

Process::~Process() { Close(); }

// The exchange leaves the other object with pid 0, so just one object waits for or kills the
// child.
Process::Process(Process&& other) noexcept
    : m_Pid(std::exchange(other.m_Pid, 0)), m_Ended(other.m_Ended), m_ExitCode(other.m_ExitCode)
{
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_Pid = std::exchange(other.m_Pid, 0);
        m_Ended = other.m_Ended;
        m_ExitCode = other.m_ExitCode;
    }
    return *this;
}

bool Process::Start(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingFolder, int* r_error)
{
    Close();
    int error = 0;
    std::string path = program;
    if (!path.empty() && path[0] != '/')
    {
        // The child changes folder before exec, which would move a relative path with it.
        char* current = get_current_dir_name();
        if (!current)
            error = errno;
        else
        {
            path = std::string(current) + "/" + path;
            std::free(current);
        }
    }
    if (path.empty())
        error = ENOENT;

    // The array points into `path` and `arguments`, which both outlive the spawn; the two extra
    // places are for the program and the closing null.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t pid = 0;
    if (!error)
        error = setup.Prepare(workingFolder);
    // glibc reports a failed chdir or exec here, so a missing program never looks started.
    if (!error)
        error = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (r_error)
        *r_error = error;
    if (error)
        return false;
    m_Pid = pid;
    m_Ended = false;
    m_ExitCode = -1;
    return true;
}

bool Process::Reap(int options)
{
    // With pid 0, waitpid would wait for any child of the process group.
    if (m_Pid <= 0)
        return true;
    if (m_Ended)
        return true;
    int status = 0;
    pid_t result;
    do
        result = waitpid(m_Pid, &status, options);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return false; // still running
    m_Ended = true;
    m_ExitCode = result == m_Pid ? ExitCodeOf(status) : -1; // -1: someone else reaped it
    return true;
}

bool Process::TryGetExitCode(int& r_code)
{
    if (!Reap(WNOHANG))
        return false;
    r_code = m_Pid > 0 ? m_ExitCode : -1;
    return true;
}

int Process::WaitForExit()
{
    Reap(0);
    return m_Pid > 0 ? m_ExitCode : -1;
}

bool Process::Terminate()
{
    if (m_Pid <= 0)
        return false;
    // A child that has ended keeps its own exit code, and its reaped pid gets no signal.
    if (Reap(WNOHANG))
        return true;
    if (kill(m_Pid, SIGKILL) != 0 && errno != ESRCH)
        return false;
    Reap(0);
    return true;
}

void Process::Close()
{
    // WNOHANG keeps Close, and with it Start and the destructor, from blocking on a child that
    // still runs.
    if (m_Pid > 0)
        Reap(WNOHANG);
    m_Pid = 0;
    m_Ended = false;
    m_ExitCode = -1;
}

} // namespace platform
