/*
 * Creates a folder path one component at a time, then examines the last component and closes it to
 * other users. The checks follow the creation, so a folder that already existed passes the same
 * tests as a new one.
 */
#include "platform/base/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform
{

static bool Fail(std::string* r_error, const std::string& path, const char* what, int error)
{
    if (r_error)
    {
        *r_error = path + ": " + what;
        if (error)
            *r_error += std::string(": ") + std::strerror(error);
    }
    return false;
}

bool MakePrivateFolder(const std::string& folder, std::string* r_error)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back(); // "x/" would make lstat follow a link
    if (path.empty() || path[0] != '/')
        return Fail(r_error, path, "not an absolute path", 0);

    // Create each missing component; existing ones above the last are taken as they are.
    for (size_t end = path.find('/', 1); ; end = path.find('/', end + 1))
    {
        std::string part = path.substr(0, end);
        // The '/' test skips the root and doubled slashes: "/a//b" tries "/a", then "/a//b".
        // EEXIST says only that something has the name; lstat below settles what the last one is.
        if (!part.empty() && part.back() != '/' && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(r_error, part, "cannot create folder", errno);
        if (end == std::string::npos)
            break;
    }

    struct stat info;
    // lstat describes a link itself, so a link to a folder fails the next test.
    if (lstat(path.c_str(), &info) != 0)
        return Fail(r_error, path, "cannot read folder", errno);
    if (!S_ISDIR(info.st_mode))
        return Fail(r_error, path, "not a folder", 0);
    if (info.st_uid != geteuid())
        return Fail(r_error, path, "folder belongs to another user", 0);
    // Mode 0750 has group bits set and becomes 0700.
    if ((info.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return Fail(r_error, path, "cannot make folder private", errno);
    return true;
}

} // namespace platform
