// The name table against std::unordered_map<std::string, u32>, and creating and releasing a node
// by class id against new and delete of the same class.
//
// Interning is measured with hits (every name already present, looked up in an order unrelated
// to insertion) and misses (every name new, into a fresh table or map; making and freeing them is
// not timed). The large case is the most names the table holds: its 32 sub-tables of 10 007
// slots, probed 5 slots each, turn away the first name at about 312 000 random names, so a
// million names cannot be interned at all. The map gets std::string keys made in advance and is
// reserved to the count; the table gets the same texts as C strings.
#include "bench/BenchMain.h"
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwNod.h"
#include "objectmodel/MwNodId.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr u32 kSmall = 10000;
constexpr u32 kLarge = 300000;

// Distinct identifier-like names of 6 to 16 characters, and an order to look them up in.
struct NameSet
{
    std::vector<std::string> m_Names;
    std::vector<u32> m_Order;

    explicit NameSet(u32 count)
    {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        std::mt19937 random(count);
        std::unordered_map<std::string, u32> seen;
        while (m_Names.size() < count)
        {
            std::string name(6 + random() % 11, ' ');
            for (char& c : name)
                c = kChars[random() % (sizeof kChars - 1)];
            if (seen.emplace(name, 0).second)
                m_Names.push_back(name);
        }
        for (u32 i = 0; i < count; ++i)
            m_Order.push_back(i);
        std::shuffle(m_Order.begin(), m_Order.end(), random);
    }
};

const NameSet& Names(u32 count)
{
    static const NameSet small(kSmall), large(kLarge);
    return count == kSmall ? small : large;
}

void Finish(benchmark::State& state, u32 count)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

void Ours_InternHits(benchmark::State& state, u32 count)
{
    const NameSet& set = Names(count);
    CMwNodIdTable table;
    for (const std::string& name : set.m_Names)
        table.IdFromName(name.c_str());
    for (auto _ : state)
        for (u32 i : set.m_Order)
            benchmark::DoNotOptimize(table.IdFromName(set.m_Names[i].c_str()));
    Finish(state, count);
}

void Map_FindHits(benchmark::State& state, u32 count)
{
    const NameSet& set = Names(count);
    std::unordered_map<std::string, u32> map;
    map.reserve(count);
    for (u32 i = 0; i < count; ++i)
        map.emplace(set.m_Names[i], i);
    for (auto _ : state)
        for (u32 i : set.m_Order)
            benchmark::DoNotOptimize(map.find(set.m_Names[i])->second);
    Finish(state, count);
}

void Ours_InternMisses(benchmark::State& state, u32 count)
{
    const NameSet& set = Names(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto table = std::make_unique<CMwNodIdTable>();
        state.ResumeTiming();
        for (u32 i : set.m_Order)
            benchmark::DoNotOptimize(table->IdFromName(set.m_Names[i].c_str()));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    Finish(state, count);
}

void Map_EmplaceMisses(benchmark::State& state, u32 count)
{
    const NameSet& set = Names(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto map = std::make_unique<std::unordered_map<std::string, u32>>();
        map->reserve(count);
        state.ResumeTiming();
        for (u32 i : set.m_Order)
            benchmark::DoNotOptimize(map->emplace(set.m_Names[i], i).first->second);
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    Finish(state, count);
}

BENCHMARK_CAPTURE(Ours_InternHits, 10k, kSmall);
BENCHMARK_CAPTURE(Map_FindHits, 10k, kSmall);
BENCHMARK_CAPTURE(Ours_InternHits, 300k, kLarge);
BENCHMARK_CAPTURE(Map_FindHits, 300k, kLarge);
BENCHMARK_CAPTURE(Ours_InternMisses, 10k, kSmall);
BENCHMARK_CAPTURE(Map_EmplaceMisses, 10k, kSmall);
BENCHMARK_CAPTURE(Ours_InternMisses, 300k, kLarge);
BENCHMARK_CAPTURE(Map_EmplaceMisses, 300k, kLarge);

void Ours_CreateReleaseById(benchmark::State& state)
{
    for (auto _ : state)
    {
        CMwNod* nod = CreateNodByClassId(kMwClassId_CMwNod);
        benchmark::DoNotOptimize(nod);
        nod->AddRef();
        nod->Release();
    }
}

void NewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        CMwNod* nod = new CMwNod;
        benchmark::DoNotOptimize(nod);
        delete nod;
    }
}

BENCHMARK(Ours_CreateReleaseById);
BENCHMARK(NewDelete);

const BenchPair kPairs[] = {
    {"Ours_InternHits/10k", "Map_FindHits/10k", "IdFromName hits, 10 000 names, vs map find", 0.67},
    {"Ours_InternHits/300k", "Map_FindHits/300k", "IdFromName hits, 300 000 names, vs map find", 0.67},
    {"Ours_InternMisses/10k", "Map_EmplaceMisses/10k", "IdFromName new names, 10 000, vs map emplace", 0.67},
    {"Ours_InternMisses/300k", "Map_EmplaceMisses/300k", "IdFromName new names, 300 000, vs map emplace", 0.67},
    {"Ours_CreateReleaseById", "NewDelete", "CreateNodByClassId + AddRef + Release vs new/delete", 0},
};

} // namespace

int main(int argc, char** argv)
{
    RegisterFoundationClasses();
    LinkClassRegistry();
    return BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
}
