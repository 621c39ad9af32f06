// A 10 MB binary, plain Kvn file of 250 000 small objects held by one list: loaded (read whole,
// parsed, every object made by class id and filled) against one read() of the same file, and
// saved (built in memory, written and flushed through a temporary file) against one write() and
// fsync() of as many bytes.
#include "bench/BenchMain.h"
#include "bench/BenchFiles.h"

#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"
#include "script/MwScriptClasses.h"
#include "system/SystemClassIds.h"
#include "platform/fs/Path.h"
#include "system/SystemArchiveKvn.h"
#include "utilities/ClassicArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Builds one large object graph and times moving it between memory and disk, with bare system
// calls on the same number of bytes as the yardstick. The CBenchKvn constructor registers the
// classes, fills a list with leaves and saves it. Loads then read that file back, and saves write
// the same in-memory list again. Every benchmark reaches this shared state through Bench() before
// its loop starts, so the setup is never timed. Both node classes archive themselves through
// ArchiveChunk, which serves reading and writing alike.
constexpr u32 kLeafCount = 250000;

// A number and a name.
class CBenchKvnLeaf : public CMwNod
{
    MW_DECLARE_CLASS(CBenchKvnLeaf, CMwNod, 0x31101000)
    u32 m_Value = 0;
    CClassicStringInt m_Name;
    u32 GetChunkCount() const override { return 1; }
    u32 GetChunkId(u32) const override { return 0x31101000; }
    // The class's own chunk gets its own flags; other ids are passed to the base class, as in
    // ArchiveChunk.
    u32 GetChunkFlags(u32 chunkId) const override { return chunkId == 0x31101000 ? 0x03 : CMwNod::GetChunkFlags(chunkId); }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        if (chunkId != 0x31101000)
            return CMwNod::ArchiveChunk(archive, chunkId);
        // The same two calls read and write, so their order is the file layout: the number first,
        // then the name.
        archive.ArchiveU32s(&m_Value);
        archive.ArchiveStringsInt(&m_Name);
    }
};

// A counted list of referenced leaves.
class CBenchKvnList : public CMwNod
{
    MW_DECLARE_CLASS(CBenchKvnList, CMwNod, 0x31102000)
    std::vector<CMwNod*> m_Items;
    // Gives back the one reference per item that was taken when the list was built or read.
    ~CBenchKvnList() override
    {
        for (CMwNod* item : m_Items)
            item->Release();
    }
    u32 GetChunkCount() const override { return 1; }
    u32 GetChunkId(u32) const override { return 0x31102000; }
    u32 GetChunkFlags(u32 chunkId) const override { return chunkId == 0x31102000 ? 0x03 : CMwNod::GetChunkFlags(chunkId); }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override
    {
        if (chunkId != 0x31102000)
            return CMwNod::ArchiveChunk(archive, chunkId);
        // The count goes before the items. On writing it is the list's size; on reading the
        // archive replaces it.
        u32 count = u32(m_Items.size());
        archive.ArchiveU32s(&count);
        // Limits what a file can make the list allocate: a count of 1 048 576 or more gives an
        // empty list, while the 250 000 used here fits. The slots start as null because the loop
        // below passes their value to the archive.
        if (!archive.m_IsWriting)
            m_Items.assign(count < (1u << 20) ? count : 0, nullptr);
        for (CMwNod*& item : m_Items)
        {
            CMwNod* read = item;
            archive.ArchiveNodPtr(&read);
            // Only reading takes a reference, as on writing the list already owns its items. The
            // assignment inside the condition stores the pointer first, so a null result is kept
            // as null without AddRef.
            if (!archive.m_IsWriting && (item = read))
                item->AddRef();
        }
    }
};

} // namespace

MW_DEFINE_CLASS(CBenchKvnLeaf, kMwFactory, nullptr);
MW_DEFINE_CLASS(CBenchKvnList, kMwFactory, nullptr);

namespace
{

// The registry, the list and its file, made once; the folder is removed at exit.
class CBenchKvn : public CBenchKvnFile
{
public:
    CBenchKvn() : CBenchKvnFile("brask_bench_kvn", "List.Bench.Kvn")
    {
        static CMwClassInfo* const s_Records[] = {&CBenchKvnLeaf::s_ClassInfo, &CBenchKvnList::s_ClassInfo};
        // The name table and all classes come first and the registry is linked after the last
        // registration, because loading makes each object by its class id.
        CreateNodIdTable();
        RegisterFoundationClasses();
        RegisterScriptClasses();
        RegisterSystemClasses();
        MwRegisterClasses(s_Records);
        LinkClassRegistry();
        m_List = new CBenchKvnList;
        for (u32 i = 0; i < kLeafCount; ++i)
        {
            CBenchKvnLeaf* leaf = new CBenchKvnLeaf;
            // Each leaf differs in number and name; the last one holds 249999 and "leaf number
            // 249999".
            leaf->m_Value = i;
            leaf->m_Name = CClassicStringInt(("leaf number " + std::to_string(i)).c_str());
            // This is the list's reference, which ~CBenchKvnList releases.
            leaf->AddRef();
            m_List->m_Items.push_back(leaf);
        }
        // Saved only after the last leaf is in, so that the file and its size cover the whole
        // list.
        Save(m_List);
        // One more than the leaves, for the list itself: 250 001 objects.
        std::printf("Kvn file of %zu bytes, %u objects\n", m_Size, kLeafCount + 1);
    }

    CBenchKvnList* m_List;
};

const CBenchKvn& Bench()
{
    // Built on the first call and shared from then on, whichever benchmark happens to run first.
    static const CBenchKvn bench;
    return bench;
}

void Kvn_Load(benchmark::State& state)
{
    const CBenchKvn& bench = Bench();
    bench.LoadLoop(state);
    state.SetBytesProcessed(s64(state.iterations()) * s64(bench.m_Size));
}

void Posix_Read(benchmark::State& state)
{
    const CBenchKvn& bench = Bench();
    BenchPosixReadLoop(state, bench.m_Native, bench.m_Size);
    state.SetBytesProcessed(s64(state.iterations()) * s64(bench.m_Size));
}

void Kvn_Save(benchmark::State& state)
{
    const CBenchKvn& bench = Bench();
    for (auto _ : state)
    {
        // A new archive for each turn, so that no state is carried from one save to the next.
        CSystemArchiveKvn archive;
        // A failed save marks the run as an error, so its time does not pass for a result.
        if (!archive.SaveNodToFile(bench.m_Path, bench.m_List, nullptr, 0, kKvnLoadFull, false, false))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(s64(state.iterations()) * s64(bench.m_Size));
}

void Posix_Write(benchmark::State& state)
{
    const CBenchKvn& bench = Bench();
    BenchPosixWriteLoop(state, bench.m_Folder, bench.m_Size);
    state.SetBytesProcessed(s64(state.iterations()) * s64(bench.m_Size));
}

BENCHMARK(Kvn_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(Posix_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(Kvn_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(Posix_Write)->Unit(benchmark::kMillisecond);

// The first two strings must match the names of registered benchmarks, here the function names.
const BenchPair kPairs[] = {
    {"Kvn_Load", "Posix_Read", "10 MB Kvn load vs one read()", 0},
    {"Kvn_Save", "Posix_Write", "10 MB Kvn save vs write() and fsync()", 0},
};

} // namespace

BRASK_BENCH_MAIN(kPairs)
