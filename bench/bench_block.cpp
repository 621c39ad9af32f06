// Compressed block write and read against bare lzo1x_1_compress / lzo1x_decompress_safe on the
// same data: 1 MiB and 4 KiB of text-like bytes, 1 MiB of random bytes. Our write goes into a
// memory stream that is cleared each time, our read takes its result from the pool and hands it
// back; the bare calls work between preallocated blocks.
#include "bench/BenchMain.h"
#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicCompress.h"

#include <lzo/lzo1x.h>

#include <random>
#include <vector>

namespace
{

// Measures block compression and decompression on three inputs, each of our calls paired with the
// bare LZO call on the same bytes. A Data value picks the input, which Raw builds once and every
// benchmark shares. Buffers, packed input for the readers and library setup are prepared before
// the timed loops. Throughput counts raw bytes on both sides, also when reading, so the figures do
// not depend on how well the data packs.
enum Data
{
    kText1MiB,
    kText4KiB,
    kRandom1MiB,
};

// Words drawn at random from a small vocabulary, as settings and script text are.
std::vector<u8> MakeText(size_t count)
{
    static const char* const kWords[] = {"Display", "Audio", "Antialiasing", "=", "1", "0", "true",
                                         "false", "\r\n", " ", "Resolution", "800x600", "|", "Quality"};
    // The fixed seed gives the same text in every run, so the compressor meets the same matches
    // each time.
    std::mt19937 random(11);
    std::vector<u8> bytes;
    // The inner loop checks the count as well, so the last word is cut where needed and the size
    // is exact: with 3 bytes left, "Resolution" adds just "Res".
    while (bytes.size() < count)
        for (const char* w = kWords[random() % (sizeof kWords / sizeof kWords[0])]; *w && bytes.size() < count; ++w)
            bytes.push_back(u8(*w));
    return bytes;
}

// The first call builds all three inputs, whichever is asked for. The benchmarks make that call
// before their timed loop, and the references stay valid until the program exits.
const std::vector<u8>& Raw(Data which)
{
    static const std::vector<u8> text1 = MakeText(1u << 20), text4 = MakeText(4096), random = [] {
        std::vector<u8> bytes(1u << 20);
        std::mt19937 r(42);
        for (u8& b : bytes)
            b = u8(r());
        return bytes;
    }();
    return which == kText1MiB ? text1 : which == kText4KiB ? text4 : random;
}

void Fill(CClassicMemoryBuffer& buffer, const std::vector<u8>& bytes)
{
    buffer.Clear();
    buffer.Write(bytes.data(), u32(bytes.size()));
}

// Scratch space that lzo1x_1_compress overwrites on each call, so nothing carries over between
// calls. Both Lzo benchmarks share it, which works because they run one after the other on one
// thread.
alignas(64) unsigned char g_WorkMemory[LZO1X_1_MEM_COMPRESS];

void Ours_BlockWrite(benchmark::State& state, Data which)
{
    CClassicMemoryBuffer source, stream;
    Fill(source, Raw(which));
    for (auto _ : state)
    {
        // Without this the stream would grow by one block per iteration, and the time would
        // include that growth.
        stream.Clear();
        CClassicBuffer::WriteCompressedBlock(stream, source);
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(Raw(which).size()));
}

void Lzo_Compress(benchmark::State& state, Data which)
{
    const std::vector<u8>& raw = Raw(which);
    // Data that does not compress comes out longer than it went in, and lzo1x_1_compress does not
    // check the room it has, so the output needs the worst-case size rather than the raw one.
    std::vector<u8> out(ClassicLzoWorstCase(raw.size()));
    lzo_init();
    for (auto _ : state)
    {
        lzo_uint length = 0;
        lzo1x_1_compress(raw.data(), raw.size(), out.data(), &length, g_WorkMemory);
        benchmark::DoNotOptimize(length);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(raw.size()));
}

void Ours_BlockRead(benchmark::State& state, Data which)
{
    CClassicMemoryBuffer source, stream;
    Fill(source, Raw(which));
    CClassicBuffer::WriteCompressedBlock(stream, source);
    for (auto _ : state)
    {
        // Each read leaves the stream past the block, so the next one must start again from the
        // front.
        stream.Rewind();
        CClassicMemoryBuffer* result = CClassicBuffer::ReadCompressedBlock(stream);
        benchmark::DoNotOptimize(result);
        // Done inside the timed loop, so the hand-back counts as part of our read and results do
        // not pile up.
        ReturnPooledBuffer(&result);
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(Raw(which).size()));
}

void Lzo_Decompress(benchmark::State& state, Data which)
{
    const std::vector<u8>& raw = Raw(which);
    std::vector<u8> packed(ClassicLzoWorstCase(raw.size())), out(raw.size());
    lzo_uint m = 0;
    lzo_init();
    lzo1x_1_compress(raw.data(), raw.size(), packed.data(), &m, g_WorkMemory);
    for (auto _ : state)
    {
        // Goes in as the room in out and comes back as the bytes written, so it is set again
        // before each call.
        lzo_uint length = out.size();
        benchmark::DoNotOptimize(lzo1x_decompress_safe(packed.data(), m, out.data(), &length, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(raw.size()));
}

// BENCHMARK_CAPTURE joins function and case with a slash, as in Ours_BlockWrite/text1MiB. The
// names in kPairs must match this exactly, as a pair whose name is not found is left out of the
// table.
#define BENCH_DATA(fn)                           \
    BENCHMARK_CAPTURE(fn, text1MiB, kText1MiB);  \
    BENCHMARK_CAPTURE(fn, text4KiB, kText4KiB);  \
    BENCHMARK_CAPTURE(fn, random1MiB, kRandom1MiB)

BENCH_DATA(Ours_BlockWrite);
BENCH_DATA(Lzo_Compress);
BENCH_DATA(Ours_BlockRead);
BENCH_DATA(Lzo_Decompress);

const BenchPair kPairs[] = {
    {"Ours_BlockWrite/text1MiB", "Lzo_Compress/text1MiB", "block write, 1 MiB text, vs lzo1x_1_compress", 0.9},
    {"Ours_BlockWrite/text4KiB", "Lzo_Compress/text4KiB", "block write, 4 KiB text, vs lzo1x_1_compress", 0.9},
    {"Ours_BlockWrite/random1MiB", "Lzo_Compress/random1MiB", "block write, 1 MiB random, vs lzo1x_1_compress", 0.9},
    {"Ours_BlockRead/text1MiB", "Lzo_Decompress/text1MiB", "block read, 1 MiB text, vs decompress_safe", 0.9},
    {"Ours_BlockRead/text4KiB", "Lzo_Decompress/text4KiB", "block read, 4 KiB text, vs decompress_safe", 0.9},
    {"Ours_BlockRead/random1MiB", "Lzo_Decompress/random1MiB", "block read, 1 MiB random, vs decompress_safe", 0.9},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
