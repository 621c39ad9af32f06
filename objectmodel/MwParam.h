// The type-handler interface: one stateless handler object per type code reads, writes, adds to
// and subtracts from a member's value, converts it to and from text, counts its components or
// elements and enumerates the paths below it. Member access (MwMemberPath.h) walks a path and
// hands each value to the handler of its descriptor.
//
// The path cursor convention of every value operation: a path stores its entries last step
// first and consumes them counting down. Member access consumes the member's own descriptor
// entry and calls the handler with the value's address; a handler that needs a sub-entry (a
// component index, an element index or name) takes the entry at the cursor; a cursor below 0
// means the whole value.
//
// The type table (g_MwTypes, in type-code order) gives, per code, the handler and what member
// paths do after a member of that type. Element operations shared by a single-value handler and
// its array handlers are in MwParamElem.h; the handler classes in MwParamScalar.h.
#pragma once

#include "objectmodel/MwNod.h"

#include <new>
#include <type_traits>

class CMwMemberPath;

// The result of a read: a pointer to the value (into the node, or for a Class value the node
// itself), plus inline storage for a value computed on the fly (a vector's length, a parsed
// number, a parameter's zero). The pointer stays valid until the value's owner changes it.
struct CMwCmdValueHolder
{
    void* m_Value = nullptr;
    alignas(8) unsigned char m_Inline[64];

    // Stores v inline and points at it.
    template <class T> T* SetInline(const T& v)
    {
        static_assert(sizeof(T) <= sizeof m_Inline && std::is_trivially_copyable<T>::value, "inline values are small and plain");
        T* stored = new (m_Inline) T(v);
        m_Value = stored;
        return stored;
    }
    template <class T> T& As() const { return *static_cast<T*>(m_Value); }
    CMwNod* GetNod() const { return static_cast<CMwNod*>(m_Value); } // a Class value
};

// Text conversion options: a u32 flag word, then presentation values the handlers do not read.
enum : u32
{
    kMwTextGroup = 0x0008,                // digits in threes (hex: fours) separated by blanks
    kMwTextZeroFill = 0x0010,             // naturals fill the width with '0' instead of blanks
    kMwTextWidthShift = 5,                // bits 5-12: minimum width
    kMwTextWidthMask = 0xFF,
    kMwTextHex = 0x2000,                  // naturals in hexadecimal, "0x" first
    kMwTextOptionsFromString = 12,        // what SetParamFromString passes
};

// Called once per sub-path by EnumerateSubPaths; false stops the walk.
typedef bool (*MwSubPathCallback)(void* target, CMwMemberPath* path, void* userData);

// Base of every handler; its defaults are those of a type without value. Handlers hold no
// state: every operation works on the value address and path it is given.
class CMwParam : public CMwNod
{
    MW_DECLARE_CLASS(CMwParam, CMwNod, kMwClassId_CMwParam)

    virtual bool IsArrayA() const;
    virtual bool IsArrayB() const;
    virtual bool IsArrayC() const;
    virtual bool IsRefBuffer() const;
    // Element count of the container a whole-list GetValue put in holder; 0 here.
    virtual u32 GetElementCount(const CMwCmdValueHolder* holder) const;
    virtual bool IsStruct() const;
    virtual u32 GetComponentCount() const;

    // Value operations (result codes: 0 success, 2 not found or out of range, others passed up
    // from nested member access). in points to a value of the member's type, except for Class
    // values, where it is the node itself, and for one component, where it is one float.
    virtual u32 GetValue(void* value, CMwMemberPath* path, CMwCmdValueHolder* out) const;
    virtual u32 SetValue(void* value, CMwMemberPath* path, const void* in) const;
    virtual u32 AddValue(void* value, CMwMemberPath* path, const void* in) const;
    virtual u32 SubValue(void* value, CMwMemberPath* path, const void* in) const;
    // The node the path's current entry (the member's descriptor) leads to, for walking a path;
    // *out = null and 0 here.
    virtual u32 GetSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out) const;

    virtual bool CanToText() const;
    virtual bool CanFromText() const;
    // Parses text into holder out (numbers inline; String in the shared scratch text; StringInt
    // pointing at text itself). Callers test CanFromText first; here nothing is produced.
    virtual u32 FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo* desc,
                         const u32* options) const;
    // Formats a value. Here the shared scratch text comes back unchanged (callers test
    // CanToText first).
    virtual u32 ToText(CClassicStringInt& text, const void* value, const CMwMemberInfo* desc, const u32* options) const;
    // Two small numbers per family, read by no caller: (3, 4) values, (2, 2) Class, (1, 2) lists.
    virtual void GetCategory(u32* a, u32* b) const;
    // One path per sub-item of the member that base addresses from owner, from index first on.
    virtual void EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                                   MwSubPathCallback callback, void* userData, u32 first) const;
};

// The handler layer's shared 8-bit scratch text: String FromText leaves its result there, and
// IdName is read into it. Valid until the next conversion; main thread only.
CClassicString& MwParamScratchText();

// Enumerates count - first sub-paths of base: scratch becomes base with one spare entry in
// front (the last step), which takes the index entries first ... count - 1 in turn.
void MwEnumerateIndexPaths(const CMwMemberPath* base, CMwMemberPath* scratch, u32 first, u32 count, void* target,
                           MwSubPathCallback callback, void* userData);

/*
================
The type table
================
*/

// How a member path goes on after a member of a type (ResolvePathTokens).
enum EMwPathRole : u8
{
    kMwPathEnd,                           // a value without parts: the path ends here
    kMwPathNode,                          // a node reference: the next token names a member of the node
    kMwPathStruct,                        // one more token may name a component
    kMwPathList,                          // the next token selects an element (or is count, add, remove)
    kMwPathStop,                          // no text path reaches below or past it (RefBuffer, Vec4 arrays)
};

typedef void (*MwZeroValue)(CMwCmdValueHolder* out); // a Proc parameter's value before any call

struct CMwTypeInfo
{
    u32 m_Code;                           // the row's own code: the table is checked against it
    const char* m_Name;
    CMwParam* m_Handler;                  // null until a handler exists for the code
    u32 m_ElementType;                    // arrays: the elements' code; single values: the code itself
    EMwKind m_Kind;
    EMwPathRole m_PathRole;
    bool m_HasStorage;                    // false: Action and Proc, which have no value in the node
    bool m_HasLength;                     // Vec2, Vec3, Vec4: component -1 is the length
    MwZeroValue m_Zero;                   // null: a parameter of this type reads as null
};

extern const CMwTypeInfo g_MwTypes[kMwTypeCodeCount];

// A code out of range (only an unchecked descriptor has one) reads as RefBuffer's row, which no
// path passes and whose handler takes nothing.
inline const CMwTypeInfo& MwTypeInfo(u32 code) { return g_MwTypes[code < kMwTypeCodeCount ? code : kMwTypeRefBuffer]; }

// The handler bound to Class descriptors whose counted word is set: it moves a reference from the
// node it held to the node it stores.
CMwParam* MwCountedClassHandler();

// Lists the handler classes' records (RegisterFoundationClasses calls it).
void MwRegisterParamClasses();
u32 MwParamClassCount();                  // records it lists
