// Function expressions: the built-in number functions, and the call of a script function through
// an argument list, which every Function expression holds.
#pragma once

#include "script/MwCmdBlock.h"
#include "script/MwCmdExpOperator.h"

constexpr u32 kMwChunkId_CMwCmdExpNumFunction = kMwClassId_CMwCmdExpNumFunction;

// The call of a script function: the function, a CMwCmdBlockFunction (not referenced: a link that
// reads null once it is gone), and the argument expressions (one reference each, entries may be
// null). Not a registered class: it lives inside its Function expression and is archived in its
// chunk.
class CMwCmdArgList
{
public:
    explicit CMwCmdArgList(CMwCmdScript* owner) : m_Owner(owner) {}
    ~CMwCmdArgList();
    CMwCmdArgList(const CMwCmdArgList&) = delete;
    CMwCmdArgList& operator=(const CMwCmdArgList&) = delete;

    CFastArray<CMwCmdExp*> m_Args;

    CMwCmdScript* GetOwner() const { return m_Owner; }
    CMwCmdBlock* GetFunction() const { return m_Function.Get(); }
    // Building: function must be a CMwCmdBlockFunction (else none is kept); exp gets one reference.
    void SetFunction(CMwCmdBlock* function);
    void AddArg(CMwCmdExp* exp)
    {
        MwAddChild(m_Args, exp);
        m_PlainArgs = false;
    }

    // Each argument with parent; notes whether every argument is a plain number tree
    // (MwArePlainNums).
    void Bind(CMwCmdScript* parent);
    void SetThis(CMwNod* nod);            // to each argument
    // Runs every argument and calls the function with them: the result pointer of the function's
    // return expression, or null when no function ran or its return value is not of type
    // expType (an expression type code).
    const void* Call(u32 expType);
    // u32 0 (read non-zero: nothing else follows, the list is emptied), the function (a node
    // reference of class CMwCmdBlockFunction), u32 count and the arguments.
    void Archive(CClassicArchive& archive);

private:
    CMwCmdScript* m_Owner;
    TMwNodLink<CMwCmdBlock> m_Function;
    bool m_PlainArgs = false;
};

// Function code 0 to 10 with an operand: the operand's number as a float, then kind 1 and the
// function of it in double, rounded to float (10: rounding, halves away from zero, an integer of
// kind 0; any other code leaves the word). Code 11 without an operand: the script function's
// result word, when the archived kind is 0 or 1. Chunks: the kind only; then the operand, the
// code and, for code 11 only, the argument list.
class CMwCmdExpNumFunction
    : public TMwCmdExpUnary<CMwCmdExpNum, CMwCmdExpNum, kMwChunkId_CMwCmdExpNumFunction>
{
    MW_DECLARE_CLASS(CMwCmdExpNumFunction, CMwCmdExpNum, kMwClassId_CMwCmdExpNumFunction)
    MW_DECLARE_CHUNKS(CMwCmdExpNum)

    // ORDER FUNCTION CODE: s_Functions in MwCmdExpFunction.cpp has one row per code up to kRound.
    enum : u32
    {
        kAbs = 0,
        kSqrt = 1,
        kCos = 2,                         // radians
        kSin = 3,
        kTan = 4,
        kAcos = 5,
        kAsin = 6,
        kAtan = 7,
        kExp = 8,
        kLog = 9,                         // natural
        kRound = 10,
        kCall = 11,                       // a script function, through the argument list
    };

    CMwCmdExpNumFunction() : m_Args(this) {}

    CMwCmdArgList m_Args;
    u32 m_Code = kCall;

    void Run() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

protected:
    void BindOperands(CMwCmdScript* parent) override; // the operand when present, else the arguments
    void SetThisOperands(CMwNod* nod) override;       // likewise
};
