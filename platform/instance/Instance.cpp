/*
 * Takes a non-blocking exclusive flock on a per-name file, so a second holder learns at once that
 * the first one is there. Acquire drops any old lock, checks the name, asks LockFolder for a
 * directory, then opens and locks the file; m_Fd is set only when all of that worked. Release and
 * the destructor close that descriptor.
 */
#include "platform/instance/Instance.h"

#include "platform/base/PrivateFolder.h"
#include "platform/base/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform
{

static bool SetError(std::string* r_error, const std::string& text)
{
    if (r_error)
        *r_error = text;
    return false;
}

std::string InstanceLock::LockFolder(std::string* r_error)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return runtime;
    std::string cache = CacheHome();
    if (cache.empty())
    {
        SetError(r_error, "no runtime folder and no home folder");
        return std::string();
    }
    std::string folder = cache + "/brask";
    if (!MakePrivateFolder(folder, r_error))
        return std::string();
    return folder;
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLockResult InstanceLock::Acquire(const std::string& name, std::string* r_error)
{
    Release();
    // The name becomes part of a path: a separator or dot entry would lead out of the folder, and
    // an embedded NUL would cut the path short at c_str().
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
    {
        SetError(r_error, "bad lock name");
        return InstanceLockResult::Failed;
    }
    std::string folder = LockFolder(r_error);
    if (folder.empty())
        return InstanceLockResult::Failed;

    std::string path = folder + "/" + name + ".lock";
    int fd;
    do
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        SetError(r_error, path + ": " + std::strerror(errno));
        return InstanceLockResult::Failed;
    }
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        // close may change errno, so the flock error is saved first. EWOULDBLOCK means that
        // another open of the file has the lock, even one in this same process.
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            return InstanceLockResult::AlreadyHeld;
        SetError(r_error, path + ": " + std::strerror(error));
        return InstanceLockResult::Failed;
    }
    m_Fd = fd;
    return InstanceLockResult::Acquired;
}

void InstanceLock::Release()
{
    if (m_Fd >= 0)
        close(m_Fd); // closing the only descriptor of the open file drops the lock
    m_Fd = -1;
}

} // namespace platform
