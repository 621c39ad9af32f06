// Binary archive write and read of a 1 MiB u32 array against a bare memcpy of the same bytes.
//
// The archive writes into a memory buffer that keeps its block from one iteration to the next
// (as a pooled buffer does), and reads back into a preallocated array, so both sides move the
// same 1 MiB between two warm blocks; what remains is the archive's and the buffer's own cost.
#include "bench/BenchMain.h"
#include "utilities/ClassicArchive.h"

#include <cstring>
#include <vector>

namespace
{

const u32 kCount = (1u << 20) / sizeof(u32);

std::vector<u32>& Values()
{
    static std::vector<u32> values = [] {
        std::vector<u32> v(kCount);
        for (u32 i = 0; i < kCount; ++i)
            v[i] = i * 2654435761u;
        return v;
    }();
    return values;
}

void Bytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount * sizeof(u32)));
}

void Ours_ArchiveWrite(benchmark::State& state)
{
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer();
    buffer->Reserve(kCount * sizeof(u32));
    CClassicArchive archive;
    archive.SetStream(buffer);
    archive.m_IsWriting = 1;
    for (auto _ : state)
    {
        buffer->Clear();
        archive.ArchiveU32s(Values().data(), kCount);
        benchmark::DoNotOptimize(buffer->GetData());
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void Ours_ArchiveRead(benchmark::State& state)
{
    CClassicMemoryBuffer* buffer = new CClassicMemoryBuffer();
    buffer->Write(Values().data(), kCount * sizeof(u32));
    CClassicArchive archive;
    archive.SetStream(buffer);
    std::vector<u32> out(kCount);
    for (auto _ : state)
    {
        buffer->Rewind();
        archive.ArchiveU32s(out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void Ref_memcpy(benchmark::State& state)
{
    std::vector<u32> out(kCount);
    for (auto _ : state)
    {
        std::memcpy(out.data(), Values().data(), kCount * sizeof(u32));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

BENCHMARK(Ours_ArchiveWrite)->Name("Ours_ArchiveWrite/1MiB");
BENCHMARK(Ours_ArchiveRead)->Name("Ours_ArchiveRead/1MiB");
BENCHMARK(Ref_memcpy)->Name("memcpy/1MiB");

const BenchPair kPairs[] = {
    {"Ours_ArchiveWrite/1MiB", "memcpy/1MiB", "binary archive write, 1 MiB u32, vs memcpy", 0},
    {"Ours_ArchiveRead/1MiB", "memcpy/1MiB", "binary archive read, 1 MiB u32, vs memcpy", 0},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
