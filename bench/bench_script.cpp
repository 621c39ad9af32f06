// The script interpreter against Lua 5.4 running the same programs, both prepared once outside
// the timing (our tree built and bound, Lua's chunk compiled) and their results checked:
//   While:  i := 0; while i < N { i := i + 1 }, N = 10 million
//   Fib:    a recursive function fib(27) = 196418, called from the main block
#include "bench/BenchMain.h"
#include "objectmodel/MwClassInfo.h"
#include "objectmodel/MwEngine.h"
#include "objectmodel/MwNodId.h"
#include "script/MwCmdAffect.h"
#include "script/MwCmdBlockMain.h"
#include "script/MwCmdControl.h"
#include "script/MwCmdExpBoolOp.h"
#include "script/MwCmdExpIdent.h"
#include "script/MwCmdExpNumOp.h"
#include "script/MwCmdProcedure.h"
#include "script/MwScriptClasses.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace
{

// Runs two small programs in the script interpreter and in Lua and checks every result. The script
// programs are not parsed from text: short helpers make expression and command nodes, WhileScript
// and FibScript join them into a main block, and Bound prepares that block for running. RunScript
// and RunLua then repeat the finished program and compare its result with the expected constant.
// The limits also stand as plain numbers inside the Lua sources, so a change to these constants
// must be made there too.
constexpr s32 kWhileTurns = 10000000;
constexpr s32 kFibN = 27;
constexpr s32 kFibValue = 196418;

CMwCmdExpNum* Num(s32 value)
{
    CMwCmdExpNum* num = new CMwCmdExpNum;
    num->m_Integer = value;
    return num;
}

// Holds only a name; the tree must go through Bound before it can run.
CMwCmdExpNumIdent* Ident(const char* name)
{
    CMwCmdExpNumIdent* exp = new CMwCmdExpNumIdent;
    exp->m_Ident.m_Name = name;
    return exp;
}

// The operands keep their order, which matters for T = CMwCmdExpSub: Op(n, 1) is n - 1.
template <class T> T* Op(CMwCmdExpNum* a, CMwCmdExpNum* b)
{
    T* exp = new T;
    exp->SetOperands(a, b);
    return exp;
}

CMwCmdAffectIdentNum* Set(const char* name, CMwCmdExp* value)
{
    CMwCmdAffectIdentNum* affect = new CMwCmdAffectIdentNum;
    affect->m_Ident.m_Name = name;
    affect->SetValueExp(value);
    return affect;
}

// Takes the function by pointer, so a function still being built can already contain calls to
// itself.
CMwCmdExpNumFunction* CallOf(CMwCmdBlock* function, CMwCmdExp* arg)
{
    CMwCmdExpNumFunction* exp = new CMwCmdExpNumFunction;
    exp->m_Args.SetFunction(function);
    exp->m_Args.AddArg(arg);
    return exp;
}

CMwCmdReturn* Return(CMwCmdExp* value)
{
    CMwCmdReturn* inst = new CMwCmdReturn;
    MwSetChild(inst->m_Value, value);
    return inst;
}

// The main block with one reference, bound, with declared variable "r" for the result.
CMwCmdBlockMain* Bound(CMwCmdBlockMain* main)
{
    main->AddRef();
    // The variable is declared before binding, since the tree refers to "r" by name.
    main->DeclareVariable("r", kMwVarInteger);
    main->ResetVariables();
    CMwCmdScript::BindChild(main, nullptr);
    return main;
}

CMwCmdBlockMain* WhileScript()
{
    CMwCmdBlockMain* main = new CMwCmdBlockMain;
    // The block is run many times, so "r" must go back to 0 at the start of each run.
    main->AddCmd(Set("r", Num(0)));
    CMwCmdWhile* loop = new CMwCmdWhile;
    // A strict less-than: the body runs for r = 0 to 9 999 999 and leaves r at 10 000 000, the
    // expected result. The cast gives the condition as the boolean base class.
    MwSetChild(loop->m_Condition, static_cast<CMwCmdExpBool*>(Op<CMwCmdExpInf>(Ident("r"), Num(kWhileTurns))));
    CMwCmdBlock* body = new CMwCmdBlock;
    body->AddCmd(Set("r", Op<CMwCmdExpAdd>(Ident("r"), Num(1))));
    loop->SetBody(body);
    main->AddCmd(loop);
    return Bound(main);
}

CMwCmdBlockMain* FibScript()
{
    CMwCmdBlockFunction* fib = new CMwCmdBlockFunction;
    // Each call needs its own "n": after fib(n - 1) returns, the caller still uses its "n" to
    // compute fib(n - 2).
    fib->AddFrameVariable("n", kMwVarInteger);
    fib->ResetVariables();
    // The parameter is an assignment to "n" with no value expression of its own; the call supplies
    // the argument.
    CMwCmdAffectIdentNum* param = new CMwCmdAffectIdentNum;
    param->m_Ident.m_Name = "n";
    fib->AddParam(param);
    CMwCmdIf* small = new CMwCmdIf;
    // Ends the recursion: below 2 the function returns n itself, so fib(0) = 0, fib(1) = 1 and
    // fib(2) = 1 + 0 = 1.
    MwSetChild(small->m_Condition, static_cast<CMwCmdExpBool*>(Op<CMwCmdExpInf>(Ident("n"), Num(2))));
    CMwCmdBlock* then = new CMwCmdBlock;
    then->AddCmd(Return(Ident("n")));
    MwSetChild(small->m_IfBlock, then);
    fib->AddCmd(small);
    fib->AddCmd(Return(Op<CMwCmdExpAdd>(CallOf(fib, Op<CMwCmdExpSub>(Ident("n"), Num(1))),
                                        CallOf(fib, Op<CMwCmdExpSub>(Ident("n"), Num(2))))));
    CMwCmdBlockMain* main = new CMwCmdBlockMain;
    // The main block is given the function as well as the call to it.
    main->AddProcedure(fib);
    main->AddCmd(Set("r", CallOf(fib, Num(kFibN))));
    return Bound(main);
}

void RunScript(benchmark::State& state, CMwCmdBlockMain* (*make)(), s32 expected)
{
    CMwCmdBlockMain* main = make();
    CMwNod self;
    // The node lives on the stack, so it holds a reference of its own to keep a paired AddRef and
    // Release from deleting it.
    self.AddRef();
    for (auto _ : state)
    {
        main->RunWithNod(&self);
        // The check is inside the timing, but it is one lookup per run against millions of steps.
        if (main->FindOwnVariable("r")->m_Integer != expected)
            state.SkipWithError("wrong result");
    }
    // Gives back the reference taken in Bound.
    main->Release();
}

void Ours_While(benchmark::State& state) { RunScript(state, &WhileScript, kWhileTurns); }
void Ours_Fib(benchmark::State& state) { RunScript(state, &FibScript, kFibValue); }

void RunLua(benchmark::State& state, const char* source, s32 expected)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, source) != LUA_OK)
    {
        state.SkipWithError("Lua chunk does not compile");
        lua_close(lua);
        return;
    }
    for (auto _ : state)
    {
        // lua_pcall removes the function it calls, so a copy is pushed and the compiled chunk
        // stays for the next turn.
        lua_pushvalue(lua, -1);
        if (lua_pcall(lua, 0, 1, 0) != LUA_OK || lua_tointeger(lua, -1) != expected)
            state.SkipWithError("wrong Lua result");
        // A successful call leaves one result and a failed one leaves one error message, so one
        // pop restores the stack in both cases.
        lua_pop(lua, 1);
    }
    lua_close(lua);
}

void Lua_While(benchmark::State& state)
{
    RunLua(state, "local i = 0 while i < 10000000 do i = i + 1 end return i", kWhileTurns);
}

void Lua_Fib(benchmark::State& state)
{
    RunLua(state,
           "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)",
           kFibValue);
}

// Five repetitions of each, the fastest counted (BenchMain.h).
BENCHMARK(Ours_While)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(Lua_While)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(Ours_Fib)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(Lua_Fib)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// Iterations and Repetitions become part of a benchmark's name, so changing either count above
// means changing these strings.
const BenchPair kPairs[] = {
    {"Ours_While/iterations:3/repeats:5", "Lua_While/iterations:3/repeats:5", "While, 10 M turns (add, compare)", 0.33},
    {"Ours_Fib/iterations:3/repeats:5", "Lua_Fib/iterations:3/repeats:5", "recursive fib(27) through a function", 0.33},
};

} // namespace

int main(int argc, char** argv)
{
    // The table and both sets of classes must be ready before linking, and linking before any
    // script is built.
    CreateNodIdTable();
    RegisterFoundationClasses();
    RegisterScriptClasses();
    LinkClassRegistry();
    const int result = BenchRunAndCompare(argc, argv, kPairs, sizeof kPairs / sizeof kPairs[0]);
    DestroyNodIdTable();
    return result;
}
