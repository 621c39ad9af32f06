// One buffer pass over 10 000 fast-call commands against a plain loop calling the same function
// pointers on the same owners: what the pass adds is the copy of its segment and a virtual Run
// per command.
#include "BenchMain.h"

#include "objectmodel/MwCmdBuffer.h"
#include "objectmodel/MwNodId.h"

#include <vector>

namespace
{

// Compares calling 10 000 methods through a plain array of pointers with running them as commands
// installed in a buffer. Each benchmark has its own owners, whose counters show afterwards whether
// every call took place. Creating, installing and removing the commands stays outside the timed
// loop.
constexpr u32 kCommands = 10000;

class CBenchOwner : public CMwNod
{
public:
    u32 m_Ticks = 0;
    void Tick() { ++m_Ticks; }
};

struct CBenchOwners
{
    // Made at full size and never resized, so the owner pointers kept by the calls and commands
    // stay valid.
    std::vector<CBenchOwner> m_Owners{kCommands};
    u32 Ticks() const
    {
        u32 sum = 0;
        for (const CBenchOwner& owner : m_Owners)
            sum += owner.m_Ticks;
        return sum;
    }
};

void Plain_Loop(benchmark::State& state)
{
    CBenchOwners owners;
    struct CCall
    {
        CMwNod* m_Owner;
        MwFastCallMethod m_Method;
    };
    std::vector<CCall> calls;
    for (CBenchOwner& owner : owners.m_Owners)
        calls.push_back({&owner, &MwFastCallThunk<&CBenchOwner::Tick>});
    for (auto _ : state)
    {
        for (const CCall& call : calls)
            call.m_Method(call.m_Owner);
        benchmark::ClobberMemory();
    }
    // Both sides wrap at 32 bits, so the check holds on long runs: 500 000 iterations make 5 000
    // 000 000 calls, and both sides give 705 032 704.
    if (owners.Ticks() != u32(state.iterations()) * kCommands)
        state.SkipWithError("not every call ran");
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(Plain_Loop);

void Buffer_Pass(benchmark::State& state)
{
    CBenchOwners owners;
    CMwCmdBuffer* buffer = new CMwCmdBuffer;
    buffer->AddRef();
    std::vector<CMwCmdFastCall*> calls;
    for (CBenchOwner& owner : owners.m_Owners)
    {
        CMwCmdFastCall* call = MwNewFastCall<&CBenchOwner::Tick>(&owner);
        // This reference keeps the command alive for the cleanup below, where Release gives it
        // back.
        call->AddRef();
        call->SetBuffer(buffer);
        call->Install();
        calls.push_back(call);
    }
    for (auto _ : state)
    {
        buffer->RunSegment(0);
        benchmark::ClobberMemory();
    }
    if (owners.Ticks() != u32(state.iterations()) * kCommands)
        state.SkipWithError("not every command ran");
    state.SetItemsProcessed(state.iterations() * kCommands);
    for (CMwCmdFastCall* call : calls)
    {
        // Commands leave the buffer while it and their owners still exist; the buffer's own
        // reference goes last.
        call->Uninstall();
        call->Release();
    }
    buffer->Release();
}
BENCHMARK(Buffer_Pass);

const BenchPair kPairs[] = {
    {"Buffer_Pass", "Plain_Loop", "10 000 fast calls, one buffer pass", 0.5},
};

} // namespace

int main(int argc, char** argv)
{
    CreateNodIdTable();
    // CBenchOwner declares no class record of its own, so there is nothing further to register
    // before linking.
    RegisterFoundationClasses();
    LinkClassRegistry();
    const int result = BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
    DestroyNodIdTable();
    return result;
}
