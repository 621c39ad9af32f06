/*
 * Translates between the engine's UTF-16 backslash paths and native UTF-8 paths, and reports the
 * program's path, command line and current folder. ToNativePath first changes the form, then lets
 * ResolveCase look for the spelling that exists on disk. ResolveCase walks the path from the left
 * and searches a folder only where the exact name is missing. CommandLine rebuilds a single quoted
 * line from the separate arguments the system keeps. Paths of unknown length are read into buffers
 * that double until they fit.
 */
#include "platform/fs/Path.h"

#include "platform/base/Text.h"
#include "platform/fs/Directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform
{

bool ToNativeForm(std::u16string_view enginePath, std::string& native)
{
    native.clear();
    // Drive paths such as "C:\x" have no native counterpart and are refused; native has already
    // been cleared, so it is empty on failure.
    if (enginePath.size() >= 2 && enginePath[1] == u':' &&
        ((enginePath[0] >= u'A' && enginePath[0] <= u'Z') ||
         (enginePath[0] >= u'a' && enginePath[0] <= u'z')))
        return false;
    if (enginePath.find(u'\0') != std::u16string_view::npos)
        return false; // the system would stop at it and name another file
    std::u16string text(enginePath);
    for (char16_t& unit : text)
        if (unit == u'\\')
            unit = u'/';
    native = Utf16ToUtf8(text);
    return true;
}

std::u16string ToEngineForm(std::string_view native)
{
    std::u16string text = Utf8ToUtf16(native);
    for (char16_t& unit : text)
        if (unit == u'/')
            unit = u'\\';
    return text;
}

// The entry of folder that equals name after folding, empty when none does.
static std::string FindNoCase(const std::string& folder, const std::string& name)
{
    std::string best;
    ForEachEntry(folder, [&](const std::string& entry, unsigned char) {
        // When several entries match, the smallest in byte order wins, whatever order the folder
        // lists them in: "DATA" is chosen over "Data" for "data".
        if (EqualsNoCase(entry, name) && (best.empty() || entry < best))
            best = entry;
    });
    return best;
}

std::string ResolveCase(const std::string& native)
{
    struct stat info;
    // A path that exists as spelled is returned untouched, without reading a folder. So is one
    // whose lookup failed for a reason other than a missing name or a non-folder on the way.
    if (native.empty() || lstat(native.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return native;

    std::string resolved;
    size_t i = 0;
    if (native[0] == '/')
    {
        resolved = "/";
        while (i < native.size() && native[i] == '/')
            ++i;
    }
    while (i < native.size())
    {
        const size_t start = i;
        size_t end = native.find('/', i);
        if (end == std::string::npos)
            end = native.size();
        const std::string part = native.substr(start, end - start);
        i = end;
        while (i < native.size() && native[i] == '/')
            ++i;

        std::string candidate = resolved + part;
        if (part != "." && part != ".." && lstat(candidate.c_str(), &info) != 0)
        {
            const std::string match = errno == ENOENT ? FindNoCase(resolved, part) : std::string();
            // The rest keeps its spelling, so a file yet to be created lands in the existing
            // folder: with only "Data" on disk, "data/New/a.txt" becomes "Data/New/a.txt".
            if (match.empty())
                return resolved + native.substr(start);
            candidate = resolved + match;
        }
        resolved = candidate;
        // Runs of '/' shrink to one, and a trailing '/' is kept.
        if (end < native.size())
            resolved += '/';
    }
    return resolved;
}

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/a" gives "/", as cutting at the slash would leave an empty path; "x/a" gives "x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ToNativePath(std::u16string_view enginePath, std::string& native)
{
    if (!ToNativeForm(enginePath, native))
        return false;
    native = ResolveCase(native);
    return true;
}

bool ProgramPath(std::string& path)
{
    std::vector<char> buffer(256);
    for (;;)
    {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
        {
            path.clear();
            return false;
        }
        // readlink cuts a long path silently and adds no terminator. A completely filled buffer
        // may hold a cut path, so 256 bytes in 256 means another try with 512.
        if (static_cast<size_t>(length) < buffer.size())
        {
            path.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// One argument as the Windows runtime splits it back: quoted when it is empty or holds a blank,
// tab or quote; backslashes are doubled only where a quote follows them.
static void AppendQuoted(std::u16string& line, const std::u16string& argument)
{
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos)
    {
        line += argument;
        return;
    }
    line += u'"';
    size_t backslashes = 0;
    for (char16_t unit : argument)
    {
        if (unit == u'\\')
        {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two for itself and one to escape the quote.
        // Before any other character the count is unchanged.
        if (unit == u'"')
            line.append(backslashes * 2 + 1, u'\\');
        else
            line.append(backslashes, u'\\');
        backslashes = 0;
        line += unit;
    }
    // The closing quote follows these, so they are doubled; otherwise the last one would escape
    // it.
    line.append(backslashes * 2, u'\\');
    line += u'"';
}

std::u16string CommandLine()
{
    std::string program;
    ProgramPath(program);
    std::u16string line = u"\"" + ToEngineForm(program) + u"\"";

    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return line;
    std::string raw;
    char chunk[4096];
    for (;;)
    {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        raw.append(chunk, static_cast<size_t>(got));
    }
    close(fd);

    size_t start = raw.find('\0'); // argv[0] is replaced by the program's path
    // A NUL ends each argument, so the loop stops when start is the final byte. Two NULs in a row
    // enclose an empty argument, which AppendQuoted writes as a pair of quotes.
    while (start != std::string::npos && start + 1 < raw.size())
    {
        const size_t end = raw.find('\0', start + 1);
        const size_t stop = end == std::string::npos ? raw.size() : end;
        line += u' ';
        AppendQuoted(line, Utf8ToUtf16(std::string_view(raw).substr(start + 1, stop - start - 1)));
        start = end;
    }
    return line;
}

bool CurrentFolder(std::string& folder)
{
    std::vector<char> buffer(512);
    while (!getcwd(buffer.data(), buffer.size()))
    {
        // ERANGE means only that the buffer is too small; other errors, such as a deleted current
        // folder, would not go away with a larger one.
        if (errno != ERANGE)
        {
            folder.clear();
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    folder = buffer.data();
    return true;
}

bool SetCurrentFolder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

} // namespace platform
