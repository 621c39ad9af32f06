// Whole-file and full-length descriptor I/O for the small files of the platform layer (profile,
// sysfs entries, key), every descriptor close-on-exec.
#pragma once

#include <cstddef>
#include <string>

namespace platform
{

// The whole file at `path` when it holds at most `maxSize` bytes. False with `r_error` (an errno
// value, EFBIG when larger) when given, otherwise.
bool ReadSmallFile(const std::string& path, size_t maxSize, std::string& r_text, int* r_error = nullptr);

// Exactly `size` bytes, retrying after signals and short transfers; false at end of file or error.
bool ReadFully(int fd, void* buffer, size_t size);
bool WriteFully(int fd, const void* buffer, size_t size);

// Moves a file that can't be used any more out of the way without losing it: it takes the first
// free name of "<path>.unusable", "<path>.unusable.2" ... (never replacing a file) and `path` is
// then free. False when no such name could be taken; `r_aside` is the name it now has.
bool SetFileAside(const std::string& path, std::string& r_aside);

} // namespace platform
