// Reading a page-cached file through CSystemFileBuffer: in 4-byte pieces, as an archive reads
// values, and whole through ReadWholeFile, against one read() of the whole file into a buffer
// ready for it; and the 4-byte pieces against the same pieces read one system call each, as the
// stream would without its read-ahead block.
#include "bench/BenchMain.h"
#include "bench/BenchFiles.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "system/SystemFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

enum Size
{
    k16MiB,
    k1MiB,
};

// Files made once in the temporary folder, removed at exit.
class CBenchFiles
{
public:
    CBenchFiles()
    {
        const std::string folder = (std::filesystem::temp_directory_path() / ("brask_bench_sysfile." + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        m_Folder = folder;
        for (size_t size : {size_t(16) << 20, size_t(1) << 20})
        {
            const std::string path = folder + "/" + std::to_string(size) + ".bin";
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i)
                bytes[i] = char(i * 2654435761u >> 13);
            std::ofstream(path, std::ios::binary) << bytes;
            m_Paths.push_back(path);
        }
    }
    ~CBenchFiles() { std::filesystem::remove_all(m_Folder); }

    const std::string& Native(Size size) const { return m_Paths[size]; }
    CClassicStringInt Engine(Size size) const
    {
        const std::u16string units = platform::ToEngineForm(m_Paths[size]);
        return CClassicStringInt(CClassicStringIntView(units.data(), u32(units.size())));
    }
    size_t Bytes(Size size) const { return size == k16MiB ? size_t(16) << 20 : size_t(1) << 20; }

private:
    std::string m_Folder;
    std::vector<std::string> m_Paths;
};

const CBenchFiles& Files()
{
    static const CBenchFiles files;
    return files;
}

bool OpenForRead(CSystemFileBuffer& file, Size size) { return file.Open(Files().Engine(size), false, false, false, false); }
bool OpenForRead(platform::File& file, Size size) { return file.Open(Files().Native(size), platform::File::ForRead); }

// The file read to its end in 4-byte values, through a stream of type TFile.
template <class TFile> void Pieces(benchmark::State& state, Size size)
{
    u32 sum = 0;
    for (auto _ : state)
    {
        TFile file;
        OpenForRead(file, size);
        u32 value;
        while (file.Read(&value, 4) == 4)
            sum += value;
        file.Close();
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(s64(state.iterations()) * s64(Files().Bytes(size)));
}

void Ours_Pieces(benchmark::State& state, Size size) { Pieces<CSystemFileBuffer>(state, size); }
void Unbuffered_Pieces(benchmark::State& state, Size size) { Pieces<platform::File>(state, size); }

void Ours_Whole(benchmark::State& state, Size size)
{
    CClassicMemoryBuffer memory;
    for (auto _ : state)
    {
        CSystemFileBuffer file;
        OpenForRead(file, size);
        file.ReadWholeFile(memory);
        file.Close();
        benchmark::DoNotOptimize(memory.GetData());
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(Files().Bytes(size)));
}

void Posix_ReadWhole(benchmark::State& state, Size size)
{
    const std::string& path = Files().Native(size);
    BenchPosixReadLoop(state, path, Files().Bytes(size));
    state.SetBytesProcessed(s64(state.iterations()) * s64(Files().Bytes(size)));
}

BENCHMARK_CAPTURE(Ours_Pieces, 16MiB, k16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours_Whole, 16MiB, k16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Posix_ReadWhole, 16MiB, k16MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours_Pieces, 1MiB, k1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Unbuffered_Pieces, 1MiB, k1MiB)->Unit(benchmark::kMillisecond);

const BenchPair kPairs[] = {
    {"Ours_Pieces/16MiB", "Posix_ReadWhole/16MiB", "16 MiB in 4-byte reads vs one read()", 0.03},
    {"Ours_Whole/16MiB", "Posix_ReadWhole/16MiB", "16 MiB ReadWholeFile vs one read()", 0.8},
    {"Ours_Pieces/1MiB", "Unbuffered_Pieces/1MiB", "1 MiB in 4-byte reads vs a call each", 10.0},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
