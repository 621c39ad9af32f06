// Lists through their handler: appending 1 000 000 Naturals to an empty kind-B list through the
// handler and through member access with a pre-resolved path, against std::vector::push_back.
#include "BenchMain.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNodId.h"
#include "objectmodel/MwParam.h"

#include <vector>

namespace
{

// Times three ways of filling a list with the same million numbers, each iteration starting from
// an empty list so that its growth is part of the time. Handler_Append calls the type's handler on
// a bare buffer, while ParamAdd_Append reaches the list as a member of a CBenchList through a
// parsed path. That path is looked up by class id, so main registers and links the class before it
// runs the benchmarks.
constexpr u32 kAppends = 1000000;

class CBenchList : public CMwNod
{
    MW_DECLARE_CLASS(CBenchList, CMwNod, 0x2D002000)
    CFastBuffer<u32> m_Files;
};

CMwMemberInfo s_Files = MwArray<kMwTypeNatural>(MW_FIELD(CBenchList, m_Files), 0x2D002000, "Files", "Files",
                                                kMwAccessReadWrite, "File", 0xF);
CMwMemberInfo* const s_Members[] = {&s_Files};

} // namespace

MW_DEFINE_CLASS(CBenchList, kMwFactory, s_Members);

namespace
{

void Vector_PushBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<u32> list;
        for (u32 i = 0; i < kAppends; ++i)
            list.push_back(i);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(Vector_PushBack)->Unit(benchmark::kMillisecond);

void Handler_Append(benchmark::State& state)
{
    const CMwParam* handler = g_MwTypes[kMwTypeNatural + kMwKindB].m_Handler;
    CMwMemberPath whole; // the path ends at the list
    // One reset serves the whole run here, whereas ParamAdd_Append resets its cursor before each
    // append.
    whole.ResetCursor();
    for (auto _ : state)
    {
        CFastBuffer<u32> list;
        for (u32 i = 0; i < kAppends; ++i)
            handler->AddValue(&list, &whole, &i);
        benchmark::DoNotOptimize(list.m_Items);
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(Handler_Append)->Unit(benchmark::kMillisecond);

void ParamAdd_Append(benchmark::State& state)
{
    CMwMemberPath path;
    // The text is parsed once, ahead of the loop, so that the figure holds the member access
    // without the name lookup.
    path.ParsePathText(CBenchList::kClassId, nullptr, CClassicString("Files"));
    for (auto _ : state)
    {
        CBenchList nod;
        for (u32 i = 0; i < kAppends; ++i)
        {
            path.ResetCursor();
            nod.ParamAdd(&path, &i);
        }
        benchmark::DoNotOptimize(nod.m_Files.m_Items);
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(ParamAdd_Append)->Unit(benchmark::kMillisecond);

// A target of 0.5 lets the handler take twice the vector's time: 4 ms against 2 ms gives 2 / 4 =
// 0.5 and still passes.
const BenchPair kPairs[] = {
    {"Handler_Append", "Vector_PushBack", "1e6 appends to a kind-B list, handler", 0.5},
    {"ParamAdd_Append", "Vector_PushBack", "1e6 appends to a kind-B list, ParamAdd", 0},
};

} // namespace

int main(int argc, char** argv)
{
    CreateNodIdTable();
    RegisterFoundationClasses();
    CMwClassInfo* const records[] = {&CBenchList::s_ClassInfo};
    // The list's own record has to be in the registry before LinkClassRegistry runs, which is why
    // this program has its own main.
    MwRegisterClasses(records);
    LinkClassRegistry();
    const int result = BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
    DestroyNodIdTable();
    return result;
}
