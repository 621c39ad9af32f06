/*
 * Wraps one file descriptor with looping reads and writes, error recording and a replace-on-close
 * write. Open and OpenSafeWrite's look at the target go through OpenDescriptor, which admits
 * regular files only, while OpenTemp creates a file of its own. In a safe write m_Fd refers to the
 * temporary file, m_Path names the target and a non-empty m_TempPath tells Close to flush and
 * rename. Close and Discard differ in whether that name is still set when the descriptor is
 * closed. Failures copy errno into m_Error, which a later success does not reset.
 */
#include "platform/fs/File.h"

#include "platform/fs/AsyncIo.h"
#include "platform/fs/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform
{

File::~File() { Close(); }

bool File::Fail()
{
    m_Error = errno;
    return false;
}

// Opens without blocking on a pipe, keeps only regular files, then clears O_NONBLOCK.
bool File::OpenDescriptor(const std::string& path, int flags, unsigned mode)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return Fail();
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode))
    {
        // A successful fstat gives no error for a wrong file type, so one is chosen here. Fail
        // must save it before close, which may change errno.
        if (known)
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        Fail();
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_Fd = fd;
    return true;
}

bool File::Open(const std::string& path, Mode mode)
{
    Close();
    m_Path = path;
    int flags = O_RDONLY;
    if (mode == ForWrite)
        flags = O_WRONLY | O_CREAT;
    else if (mode == ForWriteTruncate)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!OpenDescriptor(path, flags, 0666))
        return false;
    posix_fadvise(m_Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool File::OpenTemp(const std::string& folder, const char* prefix)
{
    Close();
    std::string pattern = folder;
    if (pattern.empty())
        pattern = ".";
    if (pattern.back() != '/')
        pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX.tmp";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The 4 is the length of ".tmp", which follows the six X's. The call overwrites the X's in
    // place, hence the writable, terminated copy of the pattern.
    const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
    m_Path = name.data();
    if (fd < 0)
        return Fail();
    m_Fd = fd;
    return true;
}

namespace
{

// The process's file-creation mask, read without changing it (another thread may create files).
mode_t CurrentUmask()
{
    if (FILE* status = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask);
    }
    // Reached when /proc gives no mask. umask can report the old value only by setting a new one,
    // so the old one is put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

} // namespace

bool File::OpenSafeWrite(const std::string& target, unsigned newFileMode)
{
    Close();
    m_Path = target;
    // The target is only looked at: a write that fails must not leave a file where there was none.
    struct stat info;
    bool exists = false;
    // Opening for writing without O_CREAT proves that an existing target is a writable regular
    // file. ENOENT is the one failure that lets the safe write go on.
    if (OpenDescriptor(target, O_WRONLY, 0))
    {
        exists = fstat(m_Fd, &info) == 0;
        if (!exists)
            Fail();
        close(m_Fd);
        m_Fd = -1;
        if (!exists)
            return false;
    }
    else if (m_Error != ENOENT)
        return false;
    // fchmod ignores the umask, so it is taken off here for a new file: 0666 under umask 022 gives
    // 0644. An existing target's mode is used as it is.
    const mode_t mode = exists ? info.st_mode & 07777 : mode_t(newFileMode) & ~CurrentUmask() & 07777;

    if (!OpenTemp(FolderOfPath(target), "Pqt"))
    {
        m_Path = target;
        return false;
    }
    // OpenTemp left the temporary name in m_Path. Moving it to m_TempPath is what makes
    // HasTempFile true and Close rename.
    m_TempPath = m_Path;
    m_Path = target;
    if (fchmod(m_Fd, mode) != 0)
    {
        Fail();
        close(m_Fd);
        m_Fd = -1;
        unlink(m_TempPath.c_str());
        m_TempPath.clear();
        return false;
    }
    if (exists && geteuid() == 0 && (info.st_uid != geteuid() || info.st_gid != getegid()))
        (void)!fchown(m_Fd, info.st_uid, info.st_gid); // keep the target's owner when root saves it
    return true;
}

bool File::Close()
{
    if (m_Fd < 0)
        return true;
    // Must come before the descriptor is closed: queued requests point at this File, and the
    // system may give the same descriptor number to another file.
    CancelAsyncIo(*this);
    bool ok = true;
    // Flushed before the rename, so the target's name does not pass to content that may not have
    // reached the disk. A failed flush or close also prevents the rename.
    if (HasTempFile() && fsync(m_Fd) != 0)
        ok = Fail();
    if (close(m_Fd) != 0)
        ok = Fail();
    m_Fd = -1;
    if (HasTempFile())
    {
        if (ok && rename(m_TempPath.c_str(), m_Path.c_str()) != 0)
            ok = Fail();
        m_TempPath.clear();
    }
    return ok;
}

void File::Discard()
{
    if (HasTempFile())
    {
        unlink(m_TempPath.c_str());
        // With the name cleared, the Close below sees no temporary file and neither flushes nor
        // renames.
        m_TempPath.clear();
    }
    Close();
}

size_t File::Read(void* destination, size_t n)
{
    char* out = static_cast<char*>(destination);
    size_t done = 0;
    while (done < n)
    {
        const ssize_t got = read(m_Fd, out + done, std::min<size_t>(n - done, SSIZE_MAX));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail();
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t File::Write(const void* source, size_t n)
{
    const char* in = static_cast<const char*>(source);
    size_t done = 0;
    while (done < n)
    {
        const ssize_t put = write(m_Fd, in + done, std::min<size_t>(n - done, SSIZE_MAX));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            // A write that moves nothing sets no errno, so EIO stands in and LastError does not
            // report an old value.
            if (put == 0)
                errno = EIO;
            Fail();
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

bool File::SetPosition(std::uint64_t offset)
{
    // A larger offset would turn negative in the cast to off_t.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
    {
        errno = EINVAL;
        return Fail();
    }
    return lseek(m_Fd, static_cast<off_t>(offset), SEEK_SET) >= 0 || Fail();
}

bool File::GetPosition(std::uint64_t& offset) const
{
    const off_t at = lseek(m_Fd, 0, SEEK_CUR);
    if (at < 0)
    {
        m_Error = errno;
        return false;
    }
    offset = static_cast<std::uint64_t>(at);
    return true;
}

bool File::GetSize(std::uint64_t& size) const
{
    struct stat info;
    if (fstat(m_Fd, &info) != 0)
    {
        m_Error = errno;
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool File::SetMode(unsigned mode) { return fchmod(m_Fd, mode & 07777) == 0 || Fail(); }

bool File::Sync() { return fsync(m_Fd) == 0 || Fail(); }

} // namespace platform
