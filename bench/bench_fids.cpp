// Rescanning a folder of 10 000 files into the file-id tree, against a raw readdir + fstatat
// loop over the same folder that keeps each name and size:
//   first refresh   a folder node that knows nothing yet: every file gets a fid and its disk
//                   information (read-only state, size) is read
//   known refresh   the same folder again: the listing is merged with the sorted leaves, no
//                   file is read again
#include "bench/BenchFolder.h"
#include "bench/BenchMain.h"
#include "system/SystemFidFactory.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int kFiles = 10000;

const CBenchFolder& Folder()
{
    static const CBenchFolder folder("fids", "/GameData", kFiles, [](int i) {
        char name[64];
        std::snprintf(name, sizeof name, "/GameData/Item%05d.%s", (i * 7919) % kFiles, i % 3 ? "Texture.Kvn" : "txt");
        return std::string(name);
    });
    return folder;
}

CSystemFidFactory* NewFactory()
{
    return new CSystemFidFactory(Folder().Engine("/GameData/Dummy"), Folder().Engine("/Resource/Media"));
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

void Posix_ReaddirFstatat(benchmark::State& state)
{
    BenchListFolderLoop(state, Folder().Native(), size_t(kFiles));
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
