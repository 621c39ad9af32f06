// Files and folders by native path: existence, size, folder chains, listings with Windows
// wildcards, the read-only attribute, deleting, moving and copying. Failures return false (or
// FolderFailed) with errno telling why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

bool FileExists(const std::string& path);   // exists and is not a folder
bool FolderExists(const std::string& path); // a trailing '/' makes no difference

// Size of a regular file that can be opened for reading.
bool FileSize(const std::string& path, std::uint64_t& size);

enum CreateFolderResult
{
    FolderCreated = 0, // the last folder of the chain was made
    FolderExisted = 1,
    FolderFailed = 2, // also when the path, or a folder on it, is a file
};

// Makes every missing folder of the path, outermost first, with the mode (less the umask).
// Repeated '/' count as one; a leading '/' stays with the first component.
CreateFolderResult CreateFolderChain(const std::string& path, unsigned mode = 0777);

// Windows wildcard match without regard to case (ASCII and Latin-1 folded): '*' any run, '?'
// exactly one character, and a pattern ending in ".*" also matches without that extension
// ("*.*" matches every name).
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// Names (not paths) in folder matching the pattern, sorted by bytes: regular files (also behind
// symbolic links) for ListFiles, folders for ListSubFolders. Names holding '\', which the
// engine's path form cannot carry, are left out. False when the folder cannot be read.
bool ListFiles(const std::string& folder, std::string_view pattern, std::vector<std::string>& names);
bool ListSubFolders(const std::string& folder, std::string_view pattern, std::vector<std::string>& names);

// What one stat of a path tells: whether it exists, is a folder, is read-only (as IsReadOnly
// says) and, for a file, its size. False, with info all clear, when the path does not exist.
struct PathInfo
{
    bool exists = false;
    bool isFolder = false;
    bool readOnly = false;
    std::uint64_t size = 0;   // 0 for folders
};
bool GetPathInfo(const std::string& path, PathInfo& info);

// Read-only is the owner's write bit clear (not access(), which calls everything writable for
// root). A missing path is not read-only; existsAsFile tells whether it exists and is no folder.
bool IsReadOnly(const std::string& path, bool* existsAsFile = nullptr);
bool ClearReadOnly(const std::string& path); // sets the owner's write bit, keeps the others

// Deletes a file. Like the Windows file system, refuses a read-only file (EACCES): clear the
// attribute first to delete it anyway. Folders are refused.
bool RemoveFile(const std::string& path);

// Renames from onto to. Without replace an existing target is refused (EEXIST) and both files
// stay; with replace the target is swapped atomically. Across file systems the file is copied
// beside the target first, then the source deleted.
bool MoveFile(const std::string& from, const std::string& to, bool replace);

// Copies a regular file's content and mode through a temporary file beside the target, so a
// reader sees the old or the new target, never half of it. Without replace an existing target
// is refused (EEXIST).
bool CopyFile(const std::string& from, const std::string& to, bool replace);

} // namespace platform
