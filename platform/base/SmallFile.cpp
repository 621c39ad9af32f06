/*
 * Reads small files whole, moves exact byte counts through descriptors, and renames unusable files
 * without overwriting others. Calls interrupted by a signal are repeated, while other errors end
 * the operation.
 */
#include "platform/base/SmallFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform
{

bool ReadSmallFile(const std::string& path, size_t maxSize, std::string& r_text, int* r_error)
{
    r_text.clear();
    int error = 0;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        error = errno;
    char buffer[4096];
    while (fd >= 0 && !error)
    {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The limit applies to the bytes that really arrive, not to a size reported beforehand.
        // Exactly maxSize bytes still pass.
        if (got < 0)
            error = errno;
        else if (got == 0)
            break;
        else if (r_text.size() + static_cast<size_t>(got) > maxSize)
            error = EFBIG;
        else
            r_text.append(buffer, static_cast<size_t>(got));
    }
    if (fd >= 0)
        close(fd);
    // Drops what was read before the error, so a caller never sees part of a file.
    if (error)
        r_text.clear();
    if (r_error)
        *r_error = error;
    return !error;
}

// read or write until `size` bytes went through.
template <class Byte, class Call>
static bool TransferFully(int fd, Byte* at, size_t size, Call call)
{
    while (size > 0)
    {
        ssize_t done = call(fd, at, size);
        if (done < 0 && errno == EINTR)
            continue;
        // Zero counts as failure, since at end of file read would return it forever.
        if (done <= 0)
            return false;
        at += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadFully(int fd, void* buffer, size_t size)
{
    return TransferFully(fd, static_cast<char*>(buffer), size, read);
}

bool WriteFully(int fd, const void* buffer, size_t size)
{
    return TransferFully(fd, static_cast<const char*>(buffer), size, write);
}

bool SetFileAside(const std::string& path, std::string& r_aside)
{
    for (int n = 1; n <= 100; ++n)
    {
        r_aside = path + ".unusable" + (n == 1 ? std::string() : "." + std::to_string(n));
        // link fails with EEXIST on a taken name, where rename would replace that file. ENOENT
        // from unlink means the old name is already gone, which is the result wanted.
        if (link(path.c_str(), r_aside.c_str()) == 0)
            return unlink(path.c_str()) == 0 || errno == ENOENT;
        if (errno != EEXIST)
            break;
    }
    r_aside.clear();
    return false;
}

} // namespace platform
