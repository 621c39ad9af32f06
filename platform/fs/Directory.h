// Walking the names of one folder (private to platform/fs).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace platform
{

// Calls visit(name, d_type) for every entry but "." and ".."; false (errno set) when the
// folder cannot be opened. An empty folder path means the current folder.
template <class Visit>
bool ForEachEntry(const std::string& folder, Visit visit)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            visit(name, entry->d_type);
    }
    closedir(dir);
    return true;
}

} // namespace platform
