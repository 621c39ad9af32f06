// Member access: reading and writing a float member through a pre-resolved member path and
// through a text path, against reading and writing the field directly.
#include "BenchMain.h"

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwNodId.h"
#include "objectmodel/MwParam.h"

namespace
{

// Compares three ways to reach one float: the plain field, a member path parsed once before the
// loop, and a path parsed from text on every turn. This small class describes its two fields to
// the object model, and each benchmark works on a CBenchTree of two such nodes. The benchmark
// argument picks the path, 0 for "Speed" on the first node and 1 for "Next.Speed" on the second.
// SetParamFromString goes further and takes the value as text as well.
class CBenchReflect : public CMwNod
{
    MW_DECLARE_CLASS(CBenchReflect, CMwNod, 0x2D001000)
    float m_Speed = 0.0f;
    CBenchReflect* m_Next = nullptr;
};

// The names given here are the ones the path texts use, so a renamed member needs its paths
// changed too. Each member has its own id, the first equal to the class id and the second one
// higher.
CMwMemberInfo s_Speed = MwReal(MW_FIELD(CBenchReflect, m_Speed), 0x2D001000, "Speed", "Speed", kMwAccessReadWrite);
CMwMemberInfo s_Next = MwClass(MW_FIELD(CBenchReflect, m_Next), 0x2D001001, "Next", "Next", kMwAccessReadWrite);
CMwMemberInfo* const s_Members[] = {&s_Speed, &s_Next};

} // namespace

MW_DEFINE_CLASS(CBenchReflect, kMwFactory, s_Members);

namespace
{

struct CBenchTree
{
    CBenchReflect nod, next;
    // The link is a plain pointer into the same struct, valid as long as the tree lives. A copied
    // tree would still point at the node of the old one. The second node's m_Next stays null.
    CBenchTree() { nod.m_Next = &next; }
};

void Direct_Read(benchmark::State& state)
{
    CBenchTree tree;
    CBenchReflect* nod = &tree.nod;
    for (auto _ : state)
    {
        // Makes the compiler treat the pointer as possibly changed, so the field is loaded again
        // on each turn and not once before the loop.
        benchmark::DoNotOptimize(nod);
        float v = nod->m_Speed;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(Direct_Read);

void Direct_Write(benchmark::State& state)
{
    CBenchTree tree;
    CBenchReflect* nod = &tree.nod;
    float v = 0.25f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(nod);
        benchmark::DoNotOptimize(v);
        nod->m_Speed = v;
        // Forces the store to really happen; without it the repeated writes of one value could be
        // merged.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Direct_Write);

void Path_Read(benchmark::State& state)
{
    CBenchTree tree;
    CMwMemberPath path;
    // Parsed outside the loop, so only the walk along the path and the access are timed.
    path.ParsePathText(0xFFFFFFFF, &tree.nod, CClassicString(state.range(0) ? "Next.Speed" : "Speed"));
    CMwCmdValueHolder held;
    for (auto _ : state)
    {
        // The path keeps a cursor, which has to go back to the start before the same path is used
        // again.
        path.ResetCursor();
        tree.nod.ParamGet(&path, &held);
        benchmark::DoNotOptimize(held.As<float>());
    }
}
BENCHMARK(Path_Read)->Arg(0)->Arg(1);

void Path_Write(benchmark::State& state)
{
    CBenchTree tree;
    CMwMemberPath path;
    path.ParsePathText(0xFFFFFFFF, &tree.nod, CClassicString(state.range(0) ? "Next.Speed" : "Speed"));
    const float v = 0.25f;
    for (auto _ : state)
    {
        path.ResetCursor();
        // The value is passed by address, so v must have the type of the member, float.
        tree.nod.ParamSet(&path, &v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Path_Write)->Arg(0)->Arg(1);

void TextPath_Read(benchmark::State& state)
{
    CBenchTree tree;
    // The string is made once, so its construction is not part of the cost.
    const CClassicString text(state.range(0) ? "Next.Speed" : "Speed");
    CMwCmdValueHolder held;
    for (auto _ : state)
    {
        // A new path each turn puts parsing inside the timing; being new, it needs no ResetCursor.
        CMwMemberPath path;
        path.ParsePathText(0xFFFFFFFF, &tree.nod, text);
        tree.nod.ParamGet(&path, &held);
        benchmark::DoNotOptimize(held.As<float>());
    }
}
BENCHMARK(TextPath_Read)->Arg(0)->Arg(1);

void TextPath_Write(benchmark::State& state)
{
    CBenchTree tree;
    const CClassicString text(state.range(0) ? "Next.Speed" : "Speed");
    const float v = 0.25f;
    for (auto _ : state)
    {
        CMwMemberPath path;
        path.ParsePathText(0xFFFFFFFF, &tree.nod, text);
        tree.nod.ParamSet(&path, &v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(TextPath_Write)->Arg(0)->Arg(1);

// Path and value both as text.
void SetParamFromString_Write(benchmark::State& state)
{
    CBenchTree tree;
    const CClassicString text("Speed");
    // The value is text too, so turning "0.25" into a float is timed along with finding the
    // member.
    const CClassicStringInt value(u"0.25");
    for (auto _ : state)
    {
        tree.nod.SetParamFromString(text, value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SetParamFromString_Write);

// The "/0" and "/1" endings come from Arg. One-step and two-step paths are both set against the
// same direct access.
const BenchPair kPairs[] = {
    {"Path_Read/0", "Direct_Read", "read float, pre-resolved path", 0},
    {"Path_Write/0", "Direct_Write", "write float, pre-resolved path", 0},
    {"Path_Read/1", "Direct_Read", "read float, pre-resolved 2-step path", 0},
    {"Path_Write/1", "Direct_Write", "write float, pre-resolved 2-step path", 0},
    {"TextPath_Read/0", "Direct_Read", "read float, text path", 0},
    {"TextPath_Write/0", "Direct_Write", "write float, text path", 0},
    {"TextPath_Read/1", "Direct_Read", "read float, 2-step text path", 0},
    {"TextPath_Write/1", "Direct_Write", "write float, 2-step text path", 0},
    {"SetParamFromString_Write", "Direct_Write", "write float, SetParamFromString", 0},
};

} // namespace

int main(int argc, char** argv)
{
    CreateNodIdTable();
    RegisterFoundationClasses();
    // The local class has to be registered before LinkClassRegistry, like the foundation classes.
    CMwClassInfo* const records[] = {&CBenchReflect::s_ClassInfo};
    MwRegisterClasses(records);
    LinkClassRegistry();
    // The result is kept so that the name table can be destroyed after the last benchmark and
    // before returning.
    const int result = BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
    DestroyNodIdTable();
    return result;
}
