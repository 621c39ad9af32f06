// The game stand-in: records how it was started, then plays the game's part in the front end's
// quick benchmark, network test and benchmark runs as its environment tells it (FakeGame.h).
#include "FakeGame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace fakegame;

constexpr long kMaxDelayMs = 3600 * 1000;
constexpr size_t kMaxFileBytes = 64 << 20;    // the table and the settings file are far smaller
constexpr const char* kDataFolder = "GameData";
constexpr const char* kBenchFolder = "Bench";
constexpr const char* kPerfTableName = "GfxDevicePerfs.txt";
constexpr const char* kPerfTableHead =
    "1\r\nVendor\tDevice\tGeom\tAniso1\tAniso2\tAniso4\tAniso8\tAniso16\tPArith11\tPTexD11\tPArith20\r\n";

// A failed run: the reason goes to stderr, the code to the caller.
struct Failure
{
    int code = 0;
    std::string reason;
};

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// ---- descriptors and the log ----

std::vector<Descriptor> ListDescriptors()
{
    std::vector<Descriptor> list;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return list;
    while (dirent* entry = readdir(folder))
    {
        int number = -1;
        const char* name = entry->d_name;
        auto [end, error] = std::from_chars(name, name + std::strlen(name), number);
        if (error != std::errc() || *end != '\0' || number == dirfd(folder))
            continue;
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + name;
        ssize_t length = readlink(link.c_str(), target, sizeof(target));
        list.push_back({number, length < 0 ? std::string("?") : std::string(target, size_t(length))});
    }
    closedir(folder);
    std::sort(list.begin(), list.end(),
              [](const Descriptor& a, const Descriptor& b) { return a.number < b.number; });
    return list;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// One write per line, so that runs that end at the same time do not mix their lines.
bool AppendToLog(const std::string& line, Failure& r_failure)
{
    int fd = open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteAll(fd, line);
    ok = (fd < 0 || close(fd) == 0) && ok;
    if (!ok)
        r_failure = {kExitFileError, ErrnoText(std::string("cannot append to ") + kLogName)};
    return ok;
}

// ---- settings from the environment ----

struct Settings
{
    int exitCode = 0;
    bool hang = false;
    long delayMs = 0;
    std::string perfRow;                      // empty: "/bench" adds nothing
    std::string fps = kDefaultFps;            // empty: the marker line ends the file
    bool warnFilter = false;
    bool warnAlias = false;
    bool noResult = false;
    long resultDelayMs = 0;
    bool copyConfig = false;
};

bool ParseNumber(const char* name, long low, long high, long& r_value, Failure& r_failure)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return true;
    long value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value < low || value > high)
    {
        r_failure = {kExitBadSetting, std::string(name) + " is not a number from " +
                                          std::to_string(low) + " to " + std::to_string(high)};
        return false;
    }
    r_value = value;
    return true;
}

bool ParseFlag(const char* name, bool& r_value, Failure& r_failure)
{
    long value = 0;
    if (!ParseNumber(name, 0, 1, value, r_failure))
        return false;
    r_value = value == 1;
    return true;
}

// A text that goes into a file as one line.
bool ParseLine(const char* name, std::string& r_value, Failure& r_failure)
{
    const char* text = std::getenv(name);
    if (!text)
        return true;
    if (std::strpbrk(text, "\r\n"))
    {
        r_failure = {kExitBadSetting, std::string(name) + " holds a line break"};
        return false;
    }
    r_value = text;
    return true;
}

bool ParseWarnings(Settings& r_settings, Failure& r_failure)
{
    const char* text = std::getenv(kWarnVar);
    if (!text || !*text)
        return true;
    for (std::string_view list = text;;)
    {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        if (item == "filter")
            r_settings.warnFilter = true;
        else if (item == "alias")
            r_settings.warnAlias = true;
        else
        {
            r_failure = {kExitBadSetting, std::string(kWarnVar) + " takes \"filter\" and \"alias\""};
            return false;
        }
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

bool ReadSettings(Settings& r_settings, Failure& r_failure)
{
    long exitCode = 0;
    if (!ParseNumber(kExitVar, 0, 255, exitCode, r_failure) ||
        !ParseFlag(kHangVar, r_settings.hang, r_failure) ||
        !ParseNumber(kDelayVar, 0, kMaxDelayMs, r_settings.delayMs, r_failure) ||
        !ParseLine(kPerfRowVar, r_settings.perfRow, r_failure) ||
        !ParseLine(kFpsVar, r_settings.fps, r_failure) ||
        !ParseWarnings(r_settings, r_failure) ||
        !ParseFlag(kNoResultVar, r_settings.noResult, r_failure) ||
        !ParseNumber(kResultDelayVar, 0, kMaxDelayMs, r_settings.resultDelayMs, r_failure) ||
        !ParseFlag(kCopyConfigVar, r_settings.copyConfig, r_failure))
        return false;
    r_settings.exitCode = int(exitCode);
    return true;
}

// ---- the command line ----

enum class Mode
{
    Play,
    QuickBench,
    NetworkTest,
    Benchmark,
};

struct CommandLine
{
    Mode mode = Mode::Play;
    std::string replay;                       // "/bench=": a replay file of the game
    std::string list;                         // "/list_benchs=": a benchmark list of the game
    std::string config;                       // "/config=": settings in the working folder
    std::string out;                          // "/out=": result file name under GameData/Bench/
};

// A name that stays in the folder it is looked up in.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& r_line, Failure& r_failure)
{
    r_failure.code = kExitBadCommandLine;
    if (arguments.size() == 1 && (arguments[0] == "/bench" || arguments[0] == "/netport"))
    {
        r_line.mode = arguments[0] == "/bench" ? Mode::QuickBench : Mode::NetworkTest;
        return true;
    }
    struct Option
    {
        std::string_view prefix;
        std::string* value;
    } options[] = {
        {"/bench=", &r_line.replay},
        {"/list_benchs=", &r_line.list},
        {"/config=", &r_line.config},
        {"/out=", &r_line.out},
    };
    for (const std::string& argument : arguments)
    {
        const Option* option = nullptr;
        for (const Option& candidate : options)
        {
            if (argument.compare(0, candidate.prefix.size(), candidate.prefix) == 0)
                option = &candidate;
        }
        if (!option)
        {
            r_failure.reason = "unknown option \"" + EscapeField(argument) + "\"";
            return false;
        }
        std::string_view value = std::string_view(argument).substr(option->prefix.size());
        if (!option->value->empty())
        {
            r_failure.reason = "option " + std::string(option->prefix) + " given twice";
            return false;
        }
        if (!IsPlainName(value))
        {
            r_failure.reason = "option " + std::string(option->prefix) + " needs a plain file name";
            return false;
        }
        *option->value = value;
    }
    if (arguments.empty())
        return true;
    if (r_line.replay.empty() == r_line.list.empty())
        r_failure.reason = "a benchmark takes one of /bench= and /list_benchs=";
    else if (r_line.out.empty())
        r_failure.reason = "a benchmark needs /out=";
    else
    {
        r_line.mode = Mode::Benchmark;
        return true;
    }
    return false;
}

// ---- files ----

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_Fd(fd) {}
    ~Fd()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_Fd; }

private:
    int m_Fd;
};

// The sub-folder `name` of `parent`, made when missing.
int OpenFolder(int parent, const char* name)
{
    if (mkdirat(parent, name, 0755) != 0 && errno != EEXIST)
        return -1;
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// False with errno set; a missing file reads as ENOENT.
bool ReadFile(int folder, const std::string& name, std::string& r_text)
{
    Fd fd(openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    r_text.clear();
    char buffer[65536];
    for (;;)
    {
        ssize_t count = read(fd.Get(), buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (r_text.size() + size_t(count) > kMaxFileBytes)
        {
            errno = EFBIG;
            return false;
        }
        r_text.append(buffer, size_t(count));
    }
}

// Writes a whole file under a temporary name and renames it into place, so that a reader sees the
// file either missing or complete, and a link planted under the name is replaced, not followed.
bool ReplaceFile(int folder, const std::string& name, const std::string& text)
{
    std::string temporary = "fakegame-" + std::to_string(getpid()) + ".tmp";
    int fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text);
    ok = close(fd) == 0 && ok;
    ok = ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    if (!ok)
    {
        int error = errno;
        unlinkat(folder, temporary.c_str(), 0);
        errno = error;
    }
    return ok;
}

void SleepMs(long ms)
{
    timespec left = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

// ---- the quick benchmark's table row ----

// Vendor and device ids at the start of a table row, as the front end reads them.
bool ParseRowIds(std::string_view row, unsigned long& r_vendor, unsigned long& r_device)
{
    unsigned long* ids[] = {&r_vendor, &r_device};
    for (unsigned long* id : ids)
    {
        size_t start = row.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return false;
        row.remove_prefix(start);
        if (row.size() > 1 && row[0] == '0' && (row[1] == 'x' || row[1] == 'X'))
            row.remove_prefix(2);
        auto [end, error] = std::from_chars(row.data(), row.data() + row.size(), *id, 16);
        if (error != std::errc() || (end != row.data() + row.size() && *end != ' ' && *end != '\t'))
            return false;
        row.remove_prefix(size_t(end - row.data()));
    }
    return true;
}

// The table with `row` added where the front end's sorted search reaches it: before the first row
// that does not sort below it or that has no ids (the search ends there).
std::string InsertPerfRow(const std::string& table, const std::string& row)
{
    if (table.empty())
        return kPerfTableHead + row + "\r\n";
    size_t firstLf = table.find('\n');
    const char* lineEnd = firstLf != std::string::npos && (firstLf == 0 || table[firstLf - 1] != '\r')
                              ? "\n" : "\r\n";
    unsigned long vendor = 0, device = 0;
    bool hasIds = ParseRowIds(row, vendor, device);

    size_t lines = 0;
    for (size_t start = table.find_first_not_of("\r\n"); hasIds && start != std::string::npos;)
    {
        size_t end = std::min(table.find_first_of("\r\n", start), table.size());
        if (++lines > 2)                      // after the version and the column names
        {
            unsigned long rowVendor = 0, rowDevice = 0;
            if (!ParseRowIds(std::string_view(table).substr(start, end - start), rowVendor, rowDevice) ||
                rowVendor > vendor || (rowVendor == vendor && rowDevice >= device))
                return table.substr(0, start) + row + lineEnd + table.substr(start);
        }
        start = table.find_first_not_of("\r\n", end);
    }
    bool ended = table.back() == '\n' || table.back() == '\r';
    return table + (ended ? "" : lineEnd) + row + lineEnd;
}

bool AddPerfRow(const std::string& row, Failure& r_failure)
{
    Fd data(OpenFolder(AT_FDCWD, kDataFolder));
    std::string table;
    if (data.Get() < 0 || (!ReadFile(data.Get(), kPerfTableName, table) && errno != ENOENT) ||
        !ReplaceFile(data.Get(), kPerfTableName, InsertPerfRow(table, row)))
    {
        r_failure = {kExitFileError, ErrnoText(std::string("cannot add to ") + kDataFolder + "/" + kPerfTableName)};
        return false;
    }
    return true;
}

// ---- the benchmark's result ----

// The form the front end's benchmark dialog reads: warnings naming what the driver forced, then
// the marker line and the average frame rate.
std::string ResultText(const Settings& settings)
{
    std::string text = "// Bench results\r\n";
    if (settings.warnFilter)
        text += "// WARNING : driver forced texture filtering\r\n";
    if (settings.warnAlias)
        text += "// WARNING : driver forced antialiasing\r\n";
    text += "// Average Fps\r\n";
    if (!settings.fps.empty())
        text += settings.fps + "\r\n";
    return text;
}

// Leaves a child behind that writes the result `delayMs` after this process has ended, the way a
// game whose file system lags would; the front end then waits for the file.
bool WriteResultLater(int bench, const std::string& name, const std::string& text, long delayMs)
{
    int ended[2];
    if (pipe2(ended, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0)
    {
        close(ended[0]);
        close(ended[1]);
        return false;
    }
    if (child > 0)
    {
        close(ended[0]);                      // the write end stays open until this process ends
        return true;
    }
    close(ended[1]);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && null >= 0; ++fd)
        dup2(null, fd);                       // keep nobody's output pipe open
    char byte;
    while (read(ended[0], &byte, 1) != 0 && errno == EINTR)
    {
    }
    SleepMs(delayMs);
    _exit(ReplaceFile(bench, name, text) ? 0 : 1);
}

std::string ConfigCopyName(const std::string& out)
{
    std::string base = out;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".txt") == 0)
        base.resize(base.size() - 4);
    return base + kConfigCopySuffix;
}

bool RunBenchmark(const CommandLine& line, const Settings& settings, Failure& r_failure)
{
    r_failure.code = kExitFileError;
    std::string config;
    if (!line.config.empty() && !ReadFile(AT_FDCWD, line.config, config))
    {
        r_failure.reason = ErrnoText("cannot read the settings " + line.config);
        return false;
    }
    Fd data(OpenFolder(AT_FDCWD, kDataFolder));
    Fd bench(data.Get() < 0 ? -1 : OpenFolder(data.Get(), kBenchFolder));
    if (bench.Get() < 0)
    {
        r_failure.reason = ErrnoText(std::string("cannot make ") + kDataFolder + "/" + kBenchFolder);
        return false;
    }
    if (settings.copyConfig && !line.config.empty() &&
        !ReplaceFile(bench.Get(), ConfigCopyName(line.out), config))
    {
        r_failure.reason = ErrnoText("cannot keep a copy of " + line.config);
        return false;
    }
    if (settings.noResult)
        return true;
    std::string text = ResultText(settings);
    bool ok = settings.resultDelayMs > 0 ? WriteResultLater(bench.Get(), line.out, text, settings.resultDelayMs)
                                         : ReplaceFile(bench.Get(), line.out, text);
    if (!ok)
        r_failure.reason = ErrnoText("cannot write the result " + line.out);
    return ok;
}

int Fail(const Failure& failure)
{
    std::fprintf(stderr, "fake-game: %s\n", failure.reason.c_str());
    return failure.code;
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    run.descriptors = ListDescriptors();      // before this program opens anything itself
    std::error_code ignored;
    run.folder = std::filesystem::current_path(ignored).string();
    run.program = argc > 0 ? argv[0] : "";
    for (int i = 1; i < argc; ++i)
        run.arguments.push_back(argv[i]);

    Failure failure;
    if (!AppendToLog(FormatRun(run) + "\n", failure))
        return Fail(failure);
    Settings settings;
    CommandLine line;
    if (!ReadSettings(settings, failure) || !ParseCommandLine(run.arguments, line, failure))
        return Fail(failure);
    if (line.mode == Mode::QuickBench && !settings.perfRow.empty() && !AddPerfRow(settings.perfRow, failure))
        return Fail(failure);
    if (line.mode == Mode::Benchmark && !RunBenchmark(line, settings, failure))
        return Fail(failure);

    SleepMs(settings.delayMs);
    while (settings.hang)
        pause();                              // until a signal ends the process
    return settings.exitCode;
}
