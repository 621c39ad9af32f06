// Paths at the OS boundary. Inside the engine a path is UTF-16 with '\' separators and folders
// end in '\'; a Linux absolute path has an empty drive ("/home/u/game/" is "\home\u\game\").
// Only a letter and ':' at the start is a drive, and a drive has no native counterpart.
// Native paths are UTF-8 with '/'. Names on disk may differ in case from the names the engine's
// data uses, so the conversion that opens files resolves each missing component by folding case.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

// '\' to '/' and UTF-16 to UTF-8, without touching the disk. False for a path with a drive
// ("C:\x", "c:x") or a zero unit, neither of which can name a native file.
bool ToNativeForm(std::u16string_view enginePath, std::string& native);

// UTF-8 to UTF-16 (undecodable bytes kept as U+DC80..U+DCFF) and '/' to '\'.
std::u16string ToEngineForm(std::string_view native);

// The native path itself when it exists; otherwise, from the root (or the current folder) down,
// each component that does not exist as written is replaced by the entry of its folder that
// equals it after case folding (the first in byte order when several do). From the first
// component that matches nothing, the rest stays as given, so a new file gets the case the
// caller wrote and an existing case variant is reused rather than twinned.
std::string ResolveCase(const std::string& native);

// The folder part of a native path: "." when it holds no '/', "/" for a name at the root.
std::string FolderOfPath(const std::string& path);

// ToNativeForm, then ResolveCase: the native path of an engine path, for opening or creating.
bool ToNativePath(std::u16string_view enginePath, std::string& native);

// The program's own executable, absolute, from /proc/self/exe. False (errno set) on failure.
bool ProgramPath(std::string& path);

// The process command line in the engine's form: the program's path in double quotes, then
// each argument after a blank, quoted as the Windows runtime would split it back.
std::u16string CommandLine();

// The current folder, however long, without a trailing '/' (except for "/" itself).
bool CurrentFolder(std::string& folder);
bool SetCurrentFolder(const std::string& folder);

} // namespace platform
