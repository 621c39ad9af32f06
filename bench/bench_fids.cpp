// Rescanning a folder of 10 000 files into the file-id tree, against a raw readdir + fstatat
// loop over the same folder that keeps each name and size:
//   first refresh   a folder node that knows nothing yet: every file gets a fid and its disk
//                   information (read-only state, size) is read
//   known refresh   the same folder again: the listing is merged with the sorted leaves, no
//                   file is read again
#include "bench/BenchMain.h"
#include "platform/fs/Path.h"
#include "system/SystemFidFactory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int kFiles = 10000;

// A game folder made once in the temporary folder, removed at exit.
class CBenchFolder
{
public:
    CBenchFolder()
    {
        m_Top = (std::filesystem::temp_directory_path() / ("brask_bench_fids." + std::to_string(getpid()))).string();
        m_Folder = m_Top + "/GameData";
        std::filesystem::create_directories(m_Folder);
        for (int i = 0; i < kFiles; ++i)
        {
            char name[64];
            std::snprintf(name, sizeof name, "/Item%05d.%s", (i * 7919) % kFiles, i % 3 ? "Texture.Kvn" : "txt");
            std::ofstream(m_Folder + name) << std::string(size_t(i % 97), 'x');
        }
    }
    ~CBenchFolder() { std::filesystem::remove_all(m_Top); }

    const std::string& Native() const { return m_Folder; }
    CClassicStringInt Engine(const char* tail) const
    {
        const std::u16string units = platform::ToEngineForm(m_Top) + std::u16string(tail, tail + std::char_traits<char>::length(tail));
        return CClassicStringInt(CClassicStringIntView(units.data(), u32(units.size())));
    }

private:
    std::string m_Top;
    std::string m_Folder;
};

const CBenchFolder& Folder()
{
    static const CBenchFolder folder;
    return folder;
}

CSystemFidFactory* NewFactory()
{
    return new CSystemFidFactory(Folder().Engine("\\GameData\\Dummy"), Folder().Engine("\\Resource\\Media"));
}

void Ours_FirstRefresh(benchmark::State& state)
{
    CSystemFids::SetSizeBookkeeping(true);
    CSystemFidFactory* factory = NewFactory();
    CSystemFids* root = factory->GetRootFolder();
    for (auto _ : state)
    {
        root->Refresh(false);
        state.PauseTiming();
        if (root->GetLeafCount() != u32(kFiles))
            state.SkipWithError("wrong leaf count");
        root->ClearTree();
        state.ResumeTiming();
    }
    delete factory;
}

void Ours_KnownRefresh(benchmark::State& state)
{
    CSystemFids::SetSizeBookkeeping(true);
    CSystemFidFactory* factory = NewFactory();
    CSystemFids* root = factory->GetRootFolder();
    root->Refresh(false);
    for (auto _ : state)
        root->Refresh(false);
    if (root->GetLeafCount() != u32(kFiles))
        state.SkipWithError("wrong leaf count");
    delete factory;
}

struct CEntry
{
    std::string m_Name;
    off_t m_Size;
    bool m_ReadOnly;
};

void Posix_ReaddirFstatat(benchmark::State& state)
{
    std::vector<CEntry> entries;
    for (auto _ : state)
    {
        entries.clear();
        DIR* dir = opendir(Folder().Native().c_str());
        const int fd = dirfd(dir);
        while (const dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            struct stat info;
            if (fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
                entries.push_back(CEntry{entry->d_name, info.st_size, !(info.st_mode & S_IWUSR)});
        }
        closedir(dir);
        benchmark::DoNotOptimize(entries.data());
    }
    if (entries.size() != size_t(kFiles))
        state.SkipWithError("wrong entry count");
}

BENCHMARK(Ours_FirstRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_KnownRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(Posix_ReaddirFstatat)->Unit(benchmark::kMillisecond);

const BenchPair kPairs[] = {
    {"Ours_FirstRefresh", "Posix_ReaddirFstatat", "10 000 files, first refresh vs readdir+fstatat", 0.33},
    {"Ours_KnownRefresh", "Posix_ReaddirFstatat", "10 000 files, known refresh vs readdir+fstatat", 0.33},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
