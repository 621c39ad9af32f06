// What the game stand-in offers the tests that start it: the environment variables that steer a
// run, and the record of every run that it appends to its log. Header only, shared by the program
// and by the tests that read its log.
//
// A run first appends its record to the log, then does what its command line asks:
//   (none)        play
//   /bench        quick benchmark: adds FAKEGAME_PERF_ROW to GameData/GfxDevicePerfs.txt, before
//                 the first row that does not sort below it (a missing table is made with its head)
//   /netport      network test
//   /bench=<replay> or /list_benchs=<list>, /out=<result> and optionally /config=<settings>
//                 (in any order) benchmark: reads <settings> from the working folder, writes
//                 GameData/Bench/<result> (warning lines, "// Average Fps", the rate)
// and then keeps running for FAKEGAME_DELAY_MS, or until killed with FAKEGAME_HANG, and exits with
// FAKEGAME_EXIT. Names on the command line are plain file names: "", ".", ".." and any '/' or '\\'
// are refused. Files are replaced through a temporary name, so a reader finds them whole.
//
// Log: one line per run in "fakegame.log" of the working folder, tab-separated "key=value" fields:
//   folder=<working folder>  program=<argv[0]>  arg=<argv[1]> ...  fd=<n>:<link target> ...
// Descriptors are those open when the program started, in ascending order. In values, '\\', tab,
// CR and LF are written as \\, \t, \r and \n, so a field never holds a separator.
#pragma once

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fakegame
{

// Environment variables, read by every run whatever its command line. Numbers are decimal; a flag
// is "1" (on) or "0" (off); a number or flag unset or empty has its default. A value that does not
// parse makes the run fail with kExitBadSetting.
inline constexpr const char* kExitVar = "FAKEGAME_EXIT";            // exit code 0..255, default 0
inline constexpr const char* kHangVar = "FAKEGAME_HANG";            // flag: sleep until killed
inline constexpr const char* kDelayVar = "FAKEGAME_DELAY_MS";       // keep running this long first
inline constexpr const char* kPerfRowVar = "FAKEGAME_PERF_ROW";     // row that "/bench" adds, one line
inline constexpr const char* kFpsVar = "FAKEGAME_FPS";              // rate line, default "60.5"; "": none
inline constexpr const char* kWarnVar = "FAKEGAME_WARN";            // "filter", "alias" or both, ','
inline constexpr const char* kNoResultVar = "FAKEGAME_NO_RESULT";   // flag: write no result file
inline constexpr const char* kResultDelayVar = "FAKEGAME_RESULT_DELAY_MS"; // result appears after exit
inline constexpr const char* kCopyConfigVar = "FAKEGAME_COPY_CONFIG";      // flag: keep the /config file

inline constexpr const char* kLogName = "fakegame.log";
inline constexpr const char* kDefaultFps = "60.5";

// Exit codes of runs that could not do what was asked (otherwise the code is FAKEGAME_EXIT's).
inline constexpr int kExitBadCommandLine = 2; // unknown option, bad combination, unsafe file name
inline constexpr int kExitBadSetting = 3;     // an environment variable that does not parse
inline constexpr int kExitFileError = 4;      // a file could not be read or written

// The copy of the /config file: the result name without ".txt", then this.
inline constexpr const char* kConfigCopySuffix = ".config.Kvn";

struct Descriptor
{
    int number = -1;
    std::string target;                       // readlink of /proc/self/fd/<n>
};

struct Run
{
    std::string folder;
    std::string program;
    std::vector<std::string> arguments;       // argv[1] onwards
    std::vector<Descriptor> descriptors;
};

inline std::string EscapeField(std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// False on an escape that EscapeField does not write.
inline bool UnescapeField(std::string_view text, std::string& r_out)
{
    r_out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            r_out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\': r_out += '\\'; break;
        case 't': r_out += '\t'; break;
        case 'r': r_out += '\r'; break;
        case 'n': r_out += '\n'; break;
        default: return false;
        }
    }
    return true;
}

// The log line of a run, without its line end.
inline std::string FormatRun(const Run& run)
{
    std::string line = "folder=" + EscapeField(run.folder) + "\tprogram=" + EscapeField(run.program);
    for (const std::string& argument : run.arguments)
        line += "\targ=" + EscapeField(argument);
    for (const Descriptor& d : run.descriptors)
        line += "\tfd=" + std::to_string(d.number) + ":" + EscapeField(d.target);
    return line;
}

inline bool ParseRun(std::string_view line, Run& r_run)
{
    r_run = Run();
    bool hasFolder = false, hasProgram = false;
    for (size_t start = 0; start <= line.size();)
    {
        size_t end = line.find('\t', start);
        if (end == std::string_view::npos)
            end = line.size();
        std::string_view field = line.substr(start, end - start);
        start = end + 1;

        size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            return false;
        std::string_view key = field.substr(0, equals);
        std::string value;
        if (!UnescapeField(field.substr(equals + 1), value))
            return false;
        if (key == "folder" && !hasFolder)
            r_run.folder = value, hasFolder = true;
        else if (key == "program" && !hasProgram)
            r_run.program = value, hasProgram = true;
        else if (key == "arg")
            r_run.arguments.push_back(value);
        else if (key == "fd")
        {
            Descriptor d;
            size_t colon = value.find(':');
            if (colon == std::string::npos)
                return false;
            auto [rest, error] = std::from_chars(value.data(), value.data() + colon, d.number);
            if (error != std::errc() || rest != value.data() + colon || d.number < 0)
                return false;
            d.target = value.substr(colon + 1);
            r_run.descriptors.push_back(d);
        }
        else
            return false;
    }
    return hasFolder && hasProgram;
}

// Every run recorded in the log at `path`, oldest first; false when the file cannot be read or a
// line is not a run record.
inline bool ReadLog(const std::string& path, std::vector<Run>& r_runs)
{
    r_runs.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
    {
        Run run;
        if (!ParseRun(line, run))
            return false;
        r_runs.push_back(run);
    }
    return true;
}

} // namespace fakegame
