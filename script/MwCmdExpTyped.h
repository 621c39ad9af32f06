// The typed bases of Bool, Enum, String, Vec2, Vec3 and Iso4 expressions (Num is in
// MwCmdExpNum.h, Class in MwCmdScript.h), and what every expression that derives from a typed base
// shares: its owned children and the form of its base chunk.
//
// A typed base holds its value in fields of its own and compares, copies, prints and archives
// it. Ident, Param and operator expressions derive from a typed base and compute the value in Run.
// Each typed base has one chunk, whose id is its class id: a literal writes its value there
// (Vec2, Vec3 and Iso4: their component expressions); an expression that computes its value
// writes it through MwArchiveComputedBase, empty except for the kind of a Num, the filter of a
// Class and the value and descriptor of an Enum.
#pragma once

#include "script/MwCmdExpNum.h"

#include <cstring>

constexpr u32 kMwChunkId_CMwCmdExpBool = kMwClassId_CMwCmdExpBool;
constexpr u32 kMwChunkId_CMwCmdExpEnum = kMwClassId_CMwCmdExpEnum;
constexpr u32 kMwChunkId_CMwCmdExpIso4 = kMwClassId_CMwCmdExpIso4;
constexpr u32 kMwChunkId_CMwCmdExpString = kMwClassId_CMwCmdExpString;
constexpr u32 kMwChunkId_CMwCmdExpVec2 = kMwClassId_CMwCmdExpVec2;
constexpr u32 kMwChunkId_CMwCmdExpVec3 = kMwClassId_CMwCmdExpVec3;

constexpr u32 kMwMemberId_CMwCmdExpBool_Bool = kMwClassId_CMwCmdExpBool;
constexpr u32 kMwMemberId_CMwCmdExpString_String = kMwClassId_CMwCmdExpString;
constexpr u32 kMwMemberId_CMwCmdExpVec2_Exp1 = kMwClassId_CMwCmdExpVec2;
constexpr u32 kMwMemberId_CMwCmdExpVec2_Exp2 = kMwClassId_CMwCmdExpVec2 | 1;
constexpr u32 kMwMemberId_CMwCmdExpVec3_Exp1 = kMwClassId_CMwCmdExpVec3;
constexpr u32 kMwMemberId_CMwCmdExpVec3_Exp2 = kMwClassId_CMwCmdExpVec3 | 1;
constexpr u32 kMwMemberId_CMwCmdExpVec3_Exp3 = kMwClassId_CMwCmdExpVec3 | 2;

// exp as an expression of class T (a typed base), or null for another type or none.
template <class T> T* MwExpOf(CMwCmdExp* exp)
{
    return exp && exp->IsKindOf(T::kClassId) ? static_cast<T*>(exp) : nullptr;
}

/*
================
Owned children of expressions
================
*/

// Children are counted references, each null or of its field's class (reading checks it); they
// are bound, given this, archived and released in field order.
template <class T> void MwReleaseChild(T*& child)
{
    if (T* old = child)
    {
        child = nullptr;
        old->Release();
    }
}
template <class... T> void MwReleaseChildren(T*&... children) { (MwReleaseChild(children), ...); }
template <class... T> void MwBindChildren(CMwCmdScript* parent, T*... children)
{
    (CMwCmdScript::BindChild(children, parent), ...);
}
template <class... T> void MwSetThisChildren(CMwNod* nod, T*... children)
{
    (CMwCmdScript::SetThisChild(children, nod), ...);
}
template <class... T> void MwArchiveChildren(CClassicArchive& archive, T*&... children)
{
    (MwArchiveChild(archive, children), ...);
}
// Building, in place of reading: child takes one reference to exp (null: none), the old child
// released.
template <class T> void MwSetChild(T*& child, T* exp)
{
    if (exp)
        exp->AddRef();
    MwReleaseChild(child);
    child = exp;
}

/*
================
Plain values
================
*/

// The value operations of a typed base whose value is one plain T (a word, floats), m_Value.
template <class T> class TMwCmdExpPlain : public CMwCmdExp
{
public:
    T m_Value = T();

    void* GetValuePtr() override { return &m_Value; }
    void SetValue(const void* value) override // nothing from null
    {
        if (value)
            std::memcpy(static_cast<void*>(&m_Value), value, sizeof m_Value);
    }
    void GetValue(CMwCmdValueHolder* holder) override { holder->SetInline(m_Value); }
};

/*
================
Bool
================
*/

// The value, a word 0 or 1, is member Bool.
class CMwCmdExpBool : public TMwCmdExpPlain<u32>
{
    MW_DECLARE_CLASS(CMwCmdExpBool, CMwCmdExp, kMwClassId_CMwCmdExpBool)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    // Which ordering comparison of numbers the expression is, found at Bind (MwCmdExpBoolOp.h),
    // so that MwRunBool can compare two integers without a virtual call; none for the rest.
    enum ERelation : u8
    {
        kRelationNone,
        kRelationGreater,
        kRelationGreaterEqual,
        kRelationLess,
        kRelationLessEqual,
    };
    u8 m_Relation = kRelationNone;

    CMwCmdExpBool() { m_ExpType = kMwExpBool; }

    bool IsEqual(CMwCmdExp* other) override; // equal words
    void ToString(CClassicString& out) override; // "True" when not 0, else "False"
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the value (archive Bool)
};

/*
================
Enum
================
*/

// The value is an index into the value names of an enumeration member's descriptor, which the
// chunk names by member id (0 for none).
class CMwCmdExpEnum : public TMwCmdExpPlain<u32>
{
    MW_DECLARE_CLASS(CMwCmdExpEnum, CMwCmdExp, kMwClassId_CMwCmdExpEnum)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    const CMwMemberInfo* m_Enum = nullptr; // static descriptor; null: no enumeration

    CMwCmdExpEnum() { m_ExpType = kMwExpEnum; }

    bool IsEqual(CMwCmdExp* other) override; // equal indexes, whatever the descriptors
    void ToString(CClassicString& out) override; // the value name; empty without one
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // u32 value, u32 member id
};

/*
================
String
================
*/

class CMwCmdExpString : public CMwCmdExp
{
    MW_DECLARE_CLASS(CMwCmdExpString, CMwCmdExp, kMwClassId_CMwCmdExpString)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    CClassicString m_Value;               // member String
    CClassicString m_HolderText;          // the copy GetValue hands to a holder

    CMwCmdExpString() { m_ExpType = kMwExpString; }

    bool IsEqual(CMwCmdExp* other) override; // same bytes, case-sensitive
    void* GetValuePtr() override;         // the CClassicString
    void SetValue(const void* value) override; // value: a CClassicString
    void GetValue(CMwCmdValueHolder* holder) override; // points the holder at m_HolderText
    void ToString(CClassicString& out) override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the value
};

/*
================
Vec2, Vec3
================
*/

// Vector equality: the squared distance, computed in double, below the square of 0.00001
// (that product taken in float).
bool MwVectorsEqual(const float* a, const float* b, u32 n);

// A literal is built from its Num components (converted to floats when run); Ident, Param and
// operator expressions leave them null.
class CMwCmdExpVec2 : public TMwCmdExpPlain<Vec2>
{
    MW_DECLARE_CLASS(CMwCmdExpVec2, CMwCmdExp, kMwClassId_CMwCmdExpVec2)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    CMwCmdExpNum* m_Exp1 = nullptr;       // members Exp1, Exp2
    CMwCmdExpNum* m_Exp2 = nullptr;

    CMwCmdExpVec2() { m_ExpType = kMwExpVec2; }
    ~CMwCmdExpVec2() override;

    void Run() override;                  // with every component present
    void Bind(CMwCmdScript* parent) override; // the components, when Exp1 is present
    void SetThis(CMwNod* nod) override;   // likewise
    bool IsEqual(CMwCmdExp* other) override; // MwVectorsEqual
    void ToString(CClassicString& out) override; // "[" the components' texts, ",", "]": [,] without
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the two components
};

class CMwCmdExpVec3 : public TMwCmdExpPlain<Vec3>
{
    MW_DECLARE_CLASS(CMwCmdExpVec3, CMwCmdExp, kMwClassId_CMwCmdExpVec3)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    CMwCmdExpNum* m_Exp1 = nullptr;       // members Exp1, Exp2, Exp3
    CMwCmdExpNum* m_Exp2 = nullptr;
    CMwCmdExpNum* m_Exp3 = nullptr;

    CMwCmdExpVec3() { m_ExpType = kMwExpVec3; }
    ~CMwCmdExpVec3() override;

    void Run() override;
    void Bind(CMwCmdScript* parent) override;
    void SetThis(CMwNod* nod) override;
    bool IsEqual(CMwCmdExp* other) override;
    void ToString(CClassicString& out) override; // [,,] without components
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the three components
};

/*
================
Iso4
================
*/

// A literal is built from four Vec3 components: the X, Y and Z axes become the rotation's
// columns, the fourth the translation. The value holds the rotation row by row, then the
// translation: 12 floats. A transform is never equal to anything, and has no text.
class CMwCmdExpIso4 : public TMwCmdExpPlain<Iso4>
{
    MW_DECLARE_CLASS(CMwCmdExpIso4, CMwCmdExp, kMwClassId_CMwCmdExpIso4)
    MW_DECLARE_CHUNKS(CMwCmdExp)

    CMwCmdExpVec3* m_ExpX = nullptr;
    CMwCmdExpVec3* m_ExpY = nullptr;
    CMwCmdExpVec3* m_ExpZ = nullptr;
    CMwCmdExpVec3* m_ExpT = nullptr;      // translation

    CMwCmdExpIso4() { m_ExpType = kMwExpIso4; }
    ~CMwCmdExpIso4() override;

    void Run() override;                  // with every component present
    void Bind(CMwCmdScript* parent) override; // each present component
    void SetThis(CMwNod* nod) override;
    bool IsEqual(CMwCmdExp* other) override; // false
    void ToString(CClassicString& out) override; // out untouched; logs "Iso4 not converted in string"
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // the four components
};

static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(Vec3) == 3 * sizeof(float) &&
                  sizeof(Iso4) == 12 * sizeof(float),
              "vector and transform values are plain floats");

/*
================
Base chunks of expressions that compute their value
================
*/

// The typed base chunk (id: the base's class id) as a computing expression writes and reads it.
inline void MwArchiveComputedBase(CClassicArchive&, CMwCmdExpBool&) {}
inline void MwArchiveComputedBase(CClassicArchive&, CMwCmdExpString&) {}
inline void MwArchiveComputedBase(CClassicArchive&, CMwCmdExpVec2&) {}
inline void MwArchiveComputedBase(CClassicArchive&, CMwCmdExpVec3&) {}
inline void MwArchiveComputedBase(CClassicArchive&, CMwCmdExpIso4&) {}
inline void MwArchiveComputedBase(CClassicArchive& archive, CMwCmdExpNum& exp) { exp.ArchiveNum(archive, false); }
inline void MwArchiveComputedBase(CClassicArchive& archive, CMwCmdExpClass& exp)
{
    exp.CMwCmdExpClass::ArchiveChunk(archive, kMwChunkId_CMwCmdExpClass);
}
inline void MwArchiveComputedBase(CClassicArchive& archive, CMwCmdExpEnum& exp)
{
    exp.CMwCmdExpEnum::ArchiveChunk(archive, kMwChunkId_CMwCmdExpEnum);
}
