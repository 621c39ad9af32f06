// A folder of many small files for the benchmarks that list folders, made once in the temporary
// folder and removed at exit, and the plain readdir + fstatat pass they are compared against.
#pragma once

#include "bench/BenchFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class CBenchFolder
{
public:
    // count files named by name(i) (a path below the top, starting with '/'), i % 97 bytes each.
    template <class Name> CBenchFolder(const char* tag, const std::string& folder, int count, Name name)
    {
        m_Top = (std::filesystem::temp_directory_path() / (std::string("brask_bench_") + tag + "." + std::to_string(getpid()))).string();
        m_Folder = m_Top + folder;
        std::filesystem::create_directories(m_Folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(m_Top + name(i)) << std::string(size_t(i % 97), 'x');
    }
    ~CBenchFolder() { std::filesystem::remove_all(m_Top); }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    const std::string& Native() const { return m_Folder; }
    CClassicStringInt Engine(const char* tail) const { return BenchEnginePath(m_Top + tail); }

private:
    std::string m_Top;
    std::string m_Folder;
};

struct CBenchEntry
{
    std::string m_Name;
    off_t m_Size;
    bool m_ReadOnly;
};

// What one listing of a folder learns: each file's name, size and read-only state.
inline void BenchListFolder(const std::string& folder, std::vector<CBenchEntry>& entries)
{
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
            entries.push_back(CBenchEntry{entry->d_name, info.st_size, !(info.st_mode & S_IWUSR)});
    }
    closedir(dir);
}

// The reference of the benchmarks that list a folder of count files: one listing per iteration.
inline void BenchListFolderLoop(benchmark::State& state, const std::string& folder, size_t count)
{
    std::vector<CBenchEntry> entries;
    for (auto _ : state)
    {
        BenchListFolder(folder, entries);
        benchmark::DoNotOptimize(entries.data());
    }
    if (entries.size() != count)
        state.SkipWithError("wrong entry count");
}
