/*
 * Finds the per-user folders from the environment, falling back on a path below the home folder.
 * The three named functions differ only in the variable and the relative path they give to
 * UserFolder. The lookup is repeated on each call, as no result is kept.
 */
#include "platform/base/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform
{

static std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // No usable $HOME: the account's entry in the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

static std::string WithoutTrailingSlash(std::string path)
{
    // The size test keeps the root "/" whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string UserFolder(const char* envName, const char* homeRelative)
{
    const char* value = std::getenv(envName);
    if (value && value[0] == '/') // relative values are invalid and ignored
        return WithoutTrailingSlash(value);
    std::string home = HomeFolder();
    // Without this the result would be a folder under the root, such as "/.config".
    if (home.empty())
        return home;
    return WithoutTrailingSlash(home) + "/" + homeRelative;
}

std::string ConfigHome() { return UserFolder("XDG_CONFIG_HOME", ".config"); }
std::string DataHome() { return UserFolder("XDG_DATA_HOME", ".local/share"); }
std::string CacheHome() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

} // namespace platform
