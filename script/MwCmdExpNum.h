// The Num typed base: a number is the pair {kind, word}, kind 0 an s32 and kind 1 a float. Index
// expressions of member access, loop bounds, times and the number operators read it.
#pragma once

#include "script/MwCmdScript.h"

#include <cstring>

enum : u32
{
    kMwNumInteger = 0,
    kMwNumFloat = 1,
};

constexpr u32 kMwMemberId_CMwCmdExpNum_Type = kMwClassId_CMwCmdExpNum;
constexpr u32 kMwChunkId_CMwCmdExpNum = kMwClassId_CMwCmdExpNum;

// The operands of a number operator or comparison after promotion: two integers when the left
// one is an integer and the right one no float, two doubles (an integer converted) when either
// is a float, and nothing when the left one's kind is neither 0 nor 1.
struct CMwNumOperands
{
    enum EMode : u32
    {
        kNone,
        kIntegers,
        kFloats,
    };

    EMode m_Mode = kNone;
    s32 m_Integers[2] = {};
    double m_Floats[2] = {};
};

// Inline: every number operator and comparison runs it.
inline CMwNumOperands MwPromoteNums(u32 kind1, u32 word1, u32 kind2, u32 word2)
{
    CMwNumOperands operands;
    s32 integers[2];
    float floats[2];
    std::memcpy(&integers[0], &word1, sizeof word1);
    std::memcpy(&integers[1], &word2, sizeof word2);
    std::memcpy(&floats[0], &word1, sizeof word1);
    std::memcpy(&floats[1], &word2, sizeof word2);
    if (kind1 == kMwNumInteger && kind2 != kMwNumFloat)
    {
        operands.m_Mode = CMwNumOperands::kIntegers;
        operands.m_Integers[0] = integers[0];
        operands.m_Integers[1] = integers[1];
    }
    else if (kind1 == kMwNumInteger || kind1 == kMwNumFloat)
    {
        operands.m_Mode = CMwNumOperands::kFloats;
        operands.m_Floats[0] = kind1 == kMwNumFloat ? double(floats[0]) : double(integers[0]);
        operands.m_Floats[1] = kind2 == kMwNumFloat ? double(floats[1]) : double(integers[1]);
    }
    return operands;
}

// Toward zero, defined for every float: NaN and values outside the s32 range give -2^31, as the
// x86 conversion does. Every float-to-integer conversion of the interpreter goes through it.
s32 MwScriptFloatToInt(float value);

class CMwCmdExpNum : public CMwCmdExp
{
    MW_DECLARE_CLASS(CMwCmdExpNum, CMwCmdExp, kMwClassId_CMwCmdExpNum)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    // How MwRunNum runs a number tree without virtual calls (MwCmdExpNumRun.h), picked at Bind;
    // an operator's shape also combines two integers when it is not plain.
    enum EShape : u8
    {
        kShapeVirtual,                    // its own Run
        kShapeConstant,                   // nothing to run
        kShapeIdent,                      // a variable read
        kShapeAdd,
        kShapeSub,
        kShapeMult,
    };
    static constexpr u8 kPlainMaxHeight = 8; // deeper trees run node by node

    u32 m_Kind = kMwNumInteger;           // archived with the expression; SetValue leaves it
    union
    {
        s32 m_Integer;
        float m_Float;
        u32 m_Word;
    };
    // Constants, number variables and sums, differences and products of them form plain trees:
    // they log nothing and write nothing but their nodes' own results. m_PlainHeight is the
    // number of nodes on the longest path down of a plain tree, 0 when the tree is not plain.
    u8 m_Shape = kShapeVirtual;
    u8 m_PlainHeight = 0;

    CMwCmdExpNum() : m_Integer(0) { m_ExpType = kMwExpNum; }

    // Kind 0: the integer; any other: the word's float truncated.
    s32 GetInteger() const { return m_Kind == kMwNumInteger ? m_Integer : MwScriptFloatToInt(m_Float); }
    // Kind 0: the integer converted; any other: the word as a float.
    float GetFloat() const { return m_Kind == kMwNumInteger ? float(m_Integer) : m_Float; }

    bool IsEqual(CMwCmdExp* other) override; // same kind, and equal integers or equal floats
    // The word, for every number expression (final: callers that know a number read it directly).
    void* GetValuePtr() final { return &m_Word; }
    void* GetResultPtr() final { return &m_Word; }
    void SetValue(const void* value) override; // the word; the kind stays
    void GetValue(CMwCmdValueHolder* holder) override;
    void ToString(CClassicString& out) override; // "%d" for kind 0, else "%.3g"
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
    void Bind(CMwCmdScript* parent) override; // a literal of this class is a plain constant

    // Chunk 0x01046000: u32 kind, then, with withWord, the word (s32 for kind 0, float for kind
    // 1, nothing for another kind). Subclasses whose chunk holds the kind only pass false.
    void ArchiveNum(CClassicArchive& archive, bool withWord);
};
