// CBlockVariable: one named, typed value of a block (a declared variable, a frame value, or the
// query record of a lookup).
//
// Each type keeps its value in storage of its own: the word (Bool 0 or 1, Integer, Float bits,
// Enum index), the node (Class, a dependant link), the text (String) or up to 12 floats (Vec2,
// Vec3, Iso4). A variable read or written as another type than its own (a view or an expression
// that does not match it) gives a meaningless value, never one storage read as another. Text and
// floats exist only once first written or accessed, as the archive's null values did.
#pragma once

#include "objectmodel/MwParam.h"
#include "script/MwCmdClassIds.h"
#include "script/MwNodLink.h"
#include "script/MwScriptArchive.h"

// Variable type codes (CBlockVariable::m_Type).
enum : u32
{
    kMwVarBool = 0,
    kMwVarInteger = 1,
    kMwVarFloat = 2,
    kMwVarString = 3,
    kMwVarClass = 4,
    kMwVarEnum = 5,
    kMwVarVec2 = 6,
    kMwVarVec3 = 7,
    kMwVarIso4 = 8,
    kMwVarNone = 9,                       // a fresh variable
};

constexpr u32 kMwChunkId_CBlockVariable = kMwClassId_CBlockVariable;

// Blocks hold their variables with one reference each and never move them, so pointers into a
// block's active variables (bound names, views) stay valid for the block's life.
class CBlockVariable : public CMwNod
{
    MW_DECLARE_CLASS(CBlockVariable, CMwNod, kMwClassId_CBlockVariable)
    MW_DECLARE_CHUNKS(CMwNod)

    CClassicString m_Name;
    u32 m_Assigned = 0;                   // set by every assignment
    u32 m_Persistent = 0;                 // archived: a Class value survives the discarding of its frame
    u32 m_Type = kMwVarNone;
    union
    {
        u32 m_Word;
        s32 m_Integer;
        float m_Float;
    };
    u32 m_Extra = 0;                      // Class: the declared class id; Enum: the enumeration's member id

    CBlockVariable() : m_Word(0) {}

    CMwNod* GetNod() const { return m_Nod.Get(); }
    void SetNod(CMwNod* nod) { m_Nod.Set(nod); } // the dependant link moves from the old node to nod

    const CClassicString* GetString() const { return m_HasString ? &m_String : nullptr; }
    CClassicString& MakeString();         // created empty on first use
    const float* GetFloats() const { return m_HasFloats ? m_Floats : nullptr; }
    float* MakeFloats();                  // 12 floats, created zero on first use
    Vec2& MakeVec2() { MakeFloats(); return m_Vec2; }
    Vec3& MakeVec3() { MakeFloats(); return m_Vec3; }
    Iso4& MakeIso4() { MakeFloats(); return m_Iso4; }
    void FreeString();
    void FreeFloats();
    static u32 FloatCount(u32 type);      // 2, 3 or 12 for Vec2, Vec3 and Iso4; else 0

    // Length first, then the bytes (names are short: no call for them).
    bool HasName(const CClassicStringView& name) const
    {
        const u32 length = m_Name.Length();
        if (length != name.m_Length)
            return false;
        const char* text = m_Name.Text();
        for (u32 i = 0; i < length; ++i)
            if (text[i] != name.m_Text[i])
                return false;
        return true;
    }

    // Copies name, flags and type, then the value by the new type; the extra of Class and Enum.
    void Assign(const CBlockVariable& source)
    {
        if (&source == this)
            return;
        if (!HasName(source.m_Name))
            m_Name = source.m_Name;
        AssignValue(source);
    }
    // The same but the name, which stays. Inline for the frame saves and loads of numbers.
    void AssignValue(const CBlockVariable& source)
    {
        if (TakesNumberOf(source))
            CopyNumber(source);
        else
            AssignOtherValue(source);
    }
    // Whether AssignValue from source is a number copied into a number of its type (which also
    // covers source being this variable): CopyNumber then does all of it.
    bool TakesNumberOf(const CBlockVariable& source) const
    {
        return source.m_Type <= kMwVarFloat && source.m_Type == m_Type && !m_Nod.Get();
    }
    void CopyNumber(const CBlockVariable& source)
    {
        m_Assigned = source.m_Assigned;
        m_Persistent = source.m_Persistent;
        m_Word = source.m_Word;
    }
    // The value into holder (numbers, words and nodes inline, floats inline); String points the
    // holder at text, which receives the variable's text. Values never created read as empty
    // text or zeros.
    void ReadValue(CMwCmdValueHolder* holder, CClassicString& text) const;
    // Unless persistent or named "this": a Class variable lets go of its node.
    void DropClassValue();

    // The form inside block chunks: name, persistent flag, type, and for Class and Enum the extra
    // (hexadecimal). The value is never archived.
    void ArchiveInline(CClassicArchive& archive);
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override; // name, persistent flag, type

private:
    void AssignOtherValue(const CBlockVariable& source); // AssignValue where CopyNumber is not all of it

    CMwNodLink m_Nod;                     // Class: not referenced, null once the node is gone
    CClassicString m_String;
    union
    {
        float m_Floats[12] = {};
        Vec2 m_Vec2;
        Vec3 m_Vec3;
        Iso4 m_Iso4;
    };
    bool m_HasString = false;
    bool m_HasFloats = false;
};
