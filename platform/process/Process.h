// Child processes: the stand-in for starting a program through the shell, polling its exit code
// and terminating it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform
{

// One started child process, owned by this object until it is closed. The program is run directly
// (no shell, no search of $PATH) with the caller's environment, a clean signal mask and default
// signal dispositions; it inherits only the descriptors 0, 1 and 2.
// An ended child is reaped by the first poll that sees it end; its exit code stays readable.
class Process
{
public:
    Process() = default;
    ~Process();                                  // Close()
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts `program` with `arguments` as argv[1...] (argv[0] is `program`) in `workingFolder`
    // (empty: the caller's current folder). A relative `program` is taken from the caller's
    // current folder, not from `workingFolder`. Closes any process held before. False with
    // `r_error` (an errno value) when given, when the program could not be run: missing, not
    // executable, bad working folder.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder, int* r_error = nullptr);

    bool IsOpen() const { return m_Pid > 0; }
    pid_t Id() const { return m_Pid; }           // 0 when none is held

    // False while the child runs. Once it has ended: true with its exit status (0 to 255), or 128
    // plus the signal number when a signal ended it. Without a process: true with code -1.
    bool TryGetExitCode(int& r_code);
    int WaitForExit();                           // blocks until the child ends; its exit code as above

    // Ends a running child at once (SIGKILL) and reaps it. True when the child is gone, whether it
    // was killed or had ended already; its exit code then reads as 128 + 9 or as it ended.
    bool Terminate();

    // Lets the object go: an ended child is reaped; a running one goes on running on its own
    // (nobody reaps it once it ends, as with the front end's Play start, which then exits).
    void Close();

private:
    bool Reap(int options);                      // waitpid; true once the exit code is known

    pid_t m_Pid = 0;
    bool m_Ended = false;
    int m_ExitCode = -1;
};

} // namespace platform
