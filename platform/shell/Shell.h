// Handing a document or a folder to the desktop, as the Windows shell's "open" and "explore" do.
// The opener is the program given to SetShellOpener, else $BRASK_SHELL_OPENER, else "xdg-open"
// (looked up in $PATH). It gets the absolute native path as its one argument, through an argument
// vector, never a shell, and runs detached: nobody waits for it and it leaves no zombie.
#pragma once

#include <string>

namespace platform
{

enum ShellResult
{
    ShellOk = 0,
    ShellFileNotFound = 2, // numbered as the Windows shell's errors, which callers report
    ShellPathNotFound = 3,
    ShellNoOpener = 31,    // the opener program is missing or not executable
    ShellStartFailed = 32, // it could not be started (errno set)
};

constexpr const char* kShellOpenerVariable = "BRASK_SHELL_OPENER";

// The opener program, a name looked up in $PATH or a path; empty goes back to the default.
void SetShellOpener(const std::string& program);

// Opens an existing file (or folder) with the desktop's handler for it. A missing file in an
// existing folder is ShellFileNotFound, a missing folder ShellPathNotFound.
ShellResult ShellOpen(const std::string& path);

// Shows an existing folder in the file manager; anything else is ShellPathNotFound.
ShellResult ShellShowFolder(const std::string& folder);

} // namespace platform
