/*
 * Answers questions about files and folders by path and lists, creates, copies, moves and deletes
 * them. Listings filter directory entries through a case-folding wildcard matcher, then sort the
 * names. CopyFile fills a temporary file in the target's folder and renames it into place as its
 * last step. MoveFile tries a plain rename and falls back on CopyFile when the two paths lie on
 * different file systems. Both use RenameNoReplace when an existing target must survive.
 */
#include "platform/fs/FileSystem.h"

#include "platform/base/Text.h"
#include "platform/fs/Directory.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform
{

bool FileExists(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link to nothing does not exist here, while a pipe or device does.
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSize(const std::string& path, std::uint64_t& size)
{
    // Opening it through File refuses anything but a readable regular file, which a plain stat
    // would not.
    File file;
    if (!file.Open(path, File::ForRead))
        return false;
    return file.GetSize(size);
}

CreateFolderResult CreateFolderChain(const std::string& path, unsigned mode)
{
    if (path.empty())
    {
        errno = ENOENT;
        return FolderFailed;
    }
    size_t i = 0;
    while (i < path.size() && path[i] == '/')
        ++i;
    bool existed = true; // "/" alone
    while (i < path.size())
    {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        // Only the last component decides the result: for "a/b" with "a" present, the first mkdir
        // sets existed and the second clears it, giving FolderCreated.
        if (mkdir(path.substr(0, end).c_str(), mode) == 0)
            existed = false;
        else if (errno == EEXIST)
            existed = true;
        else
            return FolderFailed;
        i = end;
        while (i < path.size() && path[i] == '/')
            ++i;
    }
    // EEXIST is also what mkdir says when a file has that name, so the last component is checked
    // to be a folder.
    if (existed && !FolderExists(path))
    {
        errno = ENOTDIR; // a file of that name is no folder
        return FolderFailed;
    }
    return existed ? FolderExisted : FolderCreated;
}

static std::u32string FoldedCodePoints(std::string_view text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();)
        out.push_back(FoldCase(DecodeUtf8(text, i)));
    return out;
}

// Classic '*' backtracking: on a mismatch, retry from the last star one character further.
static bool MatchFolded(const std::u32string& name, const std::u32string& pattern)
{
    size_t n = 0;
    size_t p = 0;
    size_t star = std::u32string::npos;
    size_t resume = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n]))
            ++n, ++p;
        else if (p < pattern.size() && pattern[p] == U'*')
            star = p++, resume = n;
        else if (star != std::u32string::npos)
            p = star + 1, n = ++resume;
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    if (pattern == "*" || pattern == "*.*") // every name, without folding it
        return true;
    const std::u32string folded = FoldedCodePoints(name);
    if (MatchFolded(folded, FoldedCodePoints(pattern)))
        return true;
    // Lets "readme.*" match "readme": the whole pattern needs a dot, so it is tried again with its
    // last two characters removed.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           MatchFolded(folded, FoldedCodePoints(pattern.substr(0, pattern.size() - 2)));
}

static bool ListEntries(const std::string& folder, std::string_view pattern, bool folders,
                        std::vector<std::string>& names)
{
    names.clear();
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    const bool read = ForEachEntry(folder, [&](const std::string& name, unsigned char type) {
        if (name.find('\\') != std::string::npos || !MatchesWildcard(name, pattern))
            return;
        bool isFolder = type == DT_DIR;
        bool isFile = type == DT_REG;
        // stat follows a link to its target's type; a link to nothing is skipped. The prefix is
        // empty for the current folder, which ForEachEntry opens as ".".
        if (type != DT_DIR && type != DT_REG) // links and file systems without types
        {
            struct stat info;
            if (stat((prefix + name).c_str(), &info) != 0)
                return;
            isFolder = S_ISDIR(info.st_mode);
            isFile = S_ISREG(info.st_mode);
        }
        if (folders ? isFolder : isFile)
            names.push_back(name);
    });
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return read;
}

bool ListFiles(const std::string& folder, std::string_view pattern, std::vector<std::string>& names)
{
    return ListEntries(folder, pattern, false, names);
}

bool ListSubFolders(const std::string& folder, std::string_view pattern, std::vector<std::string>& names)
{
    return ListEntries(folder, pattern, true, names);
}

bool GetPathInfo(const std::string& path, PathInfo& info)
{
    info = PathInfo();
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return false;
    info.exists = true;
    info.isFolder = S_ISDIR(status.st_mode);
    info.readOnly = !(status.st_mode & S_IWUSR);
    info.size = info.isFolder ? 0 : std::uint64_t(status.st_size);
    return true;
}

bool IsReadOnly(const std::string& path, bool* existsAsFile)
{
    PathInfo info;
    // The result can be ignored: a failed call leaves info cleared, so a missing path is neither a
    // file nor read-only.
    GetPathInfo(path, info);
    if (existsAsFile)
        *existsAsFile = info.exists && !info.isFolder;
    return info.readOnly;
}

bool ClearReadOnly(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    return chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool RemoveFile(const std::string& path)
{
    struct stat info;
    // lstat judges a link itself, so a link to a folder or to a read-only file can be deleted.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
    {
        errno = EISDIR;
        return false;
    }
    // unlink looks at the folder's permissions, not the file's, so the read-only rule has to be
    // enforced here.
    if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
    {
        errno = EACCES;
        return false;
    }
    return unlink(path.c_str()) == 0;
}

// rename that refuses an existing target; a hard link stands in where the file system lacks
// the flag.
static bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // link fails with EEXIST when the target exists, which keeps the no-replace promise. Both
    // names exist until the unlink.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

bool CopyFile(const std::string& from, const std::string& to, bool replace)
{
    File source;
    if (!source.Open(from, File::ForRead))
        return false;
    struct stat info;
    if (fstat(source.Descriptor(), &info) != 0)
        return false;
    // Saves copying in vain; a target that appears during the copy is still refused by
    // RenameNoReplace.
    if (!replace && access(to.c_str(), F_OK) == 0)
    {
        errno = EEXIST;
        return false;
    }
    File copy;
    // The target's own folder keeps the final rename within one file system.
    if (!copy.OpenTemp(FolderOfPath(to), "Pqt"))
        return false;
    const std::string temp = copy.Path();
    bool ok = true;
    char buffer[65536];
    for (;;)
    {
        const size_t got = source.Read(buffer, sizeof buffer);
        // Read returns a short count both at the end and on an error; LastError, zero in a new
        // File, tells them apart.
        if (source.LastError() != 0)
        {
            errno = source.LastError();
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (copy.Write(buffer, got) != got)
        {
            ok = false;
            break;
        }
    }
    // OpenTemp made the file with mode 0600 and set no TempPath, so Close will not flush or rename
    // it. The mode, the flush and the rename are therefore done here.
    ok = ok && copy.SetMode(info.st_mode) && copy.Sync();
    ok = copy.Close() && ok;
    if (ok)
        ok = replace ? rename(temp.c_str(), to.c_str()) == 0 : RenameNoReplace(temp, to);
    if (!ok)
    {
        // unlink may overwrite the errno that tells the caller why the copy failed.
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace)
{
    const bool moved = replace ? rename(from.c_str(), to.c_str()) == 0 : RenameNoReplace(from, to);
    if (moved || errno != EXDEV)
        return moved;
    if (!CopyFile(from, to, replace))
        return false;
    // The source goes last, so a failed copy leaves it in place.
    unlink(from.c_str());
    return true;
}

} // namespace platform
