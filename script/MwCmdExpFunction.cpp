/*
 * Evaluates built-in number functions and calls of script functions for the expression
 * interpreter. An expression with an operand runs it and applies a row of the function table or
 * the rounding helper. Without an operand, the argument list runs its arguments, calls the linked
 * function and hands back a pointer to the result word, which is copied at once. Bind has to
 * follow any change of the arguments, since it is what sets the plain flag that Call uses.
 */
#include "script/MwCmdExpFunction.h"

#include "script/MwCmdExpNumRun.h"
#include "script/MwCmdProcedure.h"

#include <cmath>
#include <cstring>

MW_DEFINE_CLASS(CMwCmdExpNumFunction, kMwFactory, nullptr);
MW_DEFINE_CHUNKS(CMwCmdExpNumFunction, {kMwChunkId_CMwCmdExpNumFunction, kMwChunkReadWrite})

/*
================
CMwCmdArgList
================
*/

CMwCmdArgList::~CMwCmdArgList()
{
    MwReleaseList(m_Args);
}

void CMwCmdArgList::SetFunction(CMwCmdBlock* function)
{
    m_Function.Set(function && function->IsKindOf(kMwClassId_CMwCmdBlockFunction) ? function : nullptr);
}

void CMwCmdArgList::Bind(CMwCmdScript* parent)
{
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        CMwCmdScript::BindChild(m_Args[i], parent);
    // Taken after the loop because the plain heights of the arguments are set by their own Bind.
    m_PlainArgs = MwArePlainNums(m_Args.m_Items, m_Args.m_Count);
}

void CMwCmdArgList::SetThis(CMwNod* nod)
{
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        CMwCmdScript::SetThisChild(m_Args[i], nod);
}

const void* CMwCmdArgList::Call(u32 expType)
{
    // The arguments run in list order before the function is looked at, so their effects happen
    // even when the link is empty.
    for (u32 i = 0; i < m_Args.m_Count; ++i)
        MwRunExp(m_Args[i]);
    CMwCmdBlockFunction* function = static_cast<CMwCmdBlockFunction*>(m_Function.Get());
    // Plain arguments, not deep enough for any run of them to be refused, need no further runs.
    const bool plain = m_PlainArgs && CMwCmdScript::GetRunDepth() + CMwCmdExpNum::kPlainMaxHeight <= CMwCmdScript::kMaxNesting;
    if (!function || !function->Call(m_Args, m_Owner, plain))
        return nullptr;
    CMwCmdExp* result = function->m_ReturnExp;
    if (!result || result->m_ExpType != expType)
        return nullptr;
    // A number's GetResultPtr is final, so the cast lets it be called directly.
    return expType == kMwExpNum ? static_cast<CMwCmdExpNum*>(result)->GetResultPtr() : result->GetResultPtr();
}

void CMwCmdArgList::Archive(CClassicArchive& archive)
{
    u32 form = 0;
    archive.ArchiveU32s(&form);
    if (!archive.m_IsWriting)
    {
        // Reading replaces the old state: without the release, the arguments read would join the
        // existing ones, and the early return below would not leave an empty list.
        m_Function.Set(nullptr);
        MwReleaseList(m_Args);
        m_PlainArgs = false;
        if (form != 0)
            return;
    }
    CMwNod* function = m_Function.Get();
    archive.ArchiveNodPtr(&function);
    // Call casts the link to CMwCmdBlockFunction without a test of its own, so the class is
    // checked here, as it is in SetFunction.
    if (!archive.m_IsWriting)
        m_Function.Set(static_cast<CMwCmdBlock*>(MwCheckNodClass(archive, function, kMwClassId_CMwCmdBlockFunction)));
    MwArchiveChildList(archive, m_Args, "arguments");
}

/*
================
CMwCmdExpNumFunction
================
*/

namespace
{

typedef double (*MwNumFunction)(double);

// ORDER FUNCTION CODE
const MwNumFunction s_Functions[] = {
    [](double x) { return std::fabs(x); }, [](double x) { return std::sqrt(x); }, [](double x) { return std::cos(x); },
    [](double x) { return std::sin(x); },  [](double x) { return std::tan(x); },  [](double x) { return std::acos(x); },
    [](double x) { return std::asin(x); }, [](double x) { return std::atan(x); }, [](double x) { return std::exp(x); },
    [](double x) { return std::log(x); },
};
static_assert(sizeof s_Functions / sizeof s_Functions[0] == CMwCmdExpNumFunction::kRound, "one row per function code");

// The integer part of |x| + 0.5, negated for a negative x, in double: 0.49999997f rounds to 0.
// The result is a whole float (every float from 2^23 on is one), so it converts exactly.
s32 Round(float x)
{
    // For -2.5 this gives trunc(3.0) = 3, negated below to -3; 2.4 gives trunc(2.9) = 2.
    double r = std::trunc(std::fabs(double(x)) + 0.5);
    if (x < 0.0f)
        r = -r;
    // NaN and results outside the s32 range, such as 3e9, come back as -2^31.
    return MwScriptFloatToInt(float(r));
}

} // namespace

void CMwCmdExpNumFunction::Run()
{
    if (!m_Operand)
    {
        if (m_Code != kCall)
            return;
        const void* result = m_Args.Call(kMwExpNum);
        // A null result keeps the word of the previous run.
        if (result && (m_Kind == kMwNumInteger || m_Kind == kMwNumFloat))
            std::memcpy(&m_Word, result, sizeof m_Word);
        return;
    }
    RunChild(m_Operand);
    // An integer operand is converted too, so 16777217 arrives as 16777216.
    const float x = m_Operand->GetFloat();
    m_Kind = kMwNumFloat;
    // This bound also keeps the archived code inside the table. Code 1 on integer 2 stores
    // sqrt(2.0), about 1.41421, with kind 1.
    if (m_Code < kRound)
        m_Float = float(s_Functions[m_Code](double(x)));
    else if (m_Code == kRound)
    {
        m_Kind = kMwNumInteger;
        m_Integer = Round(x);
    }
}

void CMwCmdExpNumFunction::BindOperands(CMwCmdScript* parent)
{
    if (m_Operand)
        MwBindChildren(parent, m_Operand);
    else
        m_Args.Bind(parent);
}

void CMwCmdExpNumFunction::SetThisOperands(CMwNod* nod)
{
    if (m_Operand)
        MwSetThisChildren(nod, m_Operand);
    else
        m_Args.SetThis(nod);
}

void CMwCmdExpNumFunction::ArchiveChunk(CClassicArchive& archive, u32 chunkId)
{
    if (chunkId != kMwChunkId_CMwCmdExpNumFunction)
    {
        TMwCmdExpUnary::ArchiveChunk(archive, chunkId);
        return;
    }
    ArchiveOperands(archive);
    // The code goes before the list because a reader needs it to know whether a list follows.
    archive.ArchiveU32s(&m_Code);
    if (m_Code == kCall)
        m_Args.Archive(archive);
}
