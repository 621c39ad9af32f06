// Element operations: what one value of an element type does under member access. The
// single-value handler of a type calls them on the member's value; the array handlers of the type
// select an element and call the same ones, so an element behaves exactly like a single value of
// its type.
//
// Every element type E (CMwElemReal, CMwElemVec3, ... ; TMwElemOf<code> finds it by code) gives:
//     typedef ... T;                        the storage (TMwStorage of its code)
//     kCode, kComponents, kHasLength        its code; struct components; component -1 is the length
//     kCanFromText, kCanToText
//     static u32 Get(T& v, CMwMemberPath* path, CMwCmdValueHolder* out);
//     static u32 Set(T& v, CMwMemberPath* path, const void* in);
//     static u32 Add(T& v, CMwMemberPath* path, const void* in);
//     static u32 Sub(T& v, CMwMemberPath* path, const void* in);
//     static T Load(const void* in);        a copy of an operand, taken before a list reallocates
//     static void Zero(CMwCmdValueHolder* out); the value a parameter of the type reads as
// and, where kCanFromText / kCanToText:
//     static u32 FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo* desc,
//                         const u32* options);
//     static u32 ToText(CClassicStringInt& text, const T& v, const CMwMemberInfo* desc, const u32* options);
//
// The path's cursor is on the entry that follows the element (or member) itself: below 0 the
// operation is on the whole value; otherwise structs take a component index from it and Class
// elements hand the rest of the path to the node they hold. in points to a T, except for a
// component (one float) and for Class (the node itself).
#pragma once

#include "objectmodel/MwMemberPath.h"
#include "objectmodel/MwParam.h"

#include <cmath>

/*
================
Combination rules of Add and Sub on whole values
================
*/

struct CMwOpsOrAnd                        // Bool: Add sets, Sub clears
{
    static void Add(u32& v, u32 in) { v |= in; }
    static void Sub(u32& v, u32 in) { v &= in; }
};

struct CMwOpsWrap                         // 32-bit integers, wrapping
{
    static void Add(u32& v, u32 in) { v += in; }
    static void Sub(u32& v, u32 in) { v -= in; }
    static void Add(s32& v, s32 in) { v = s32(u32(v) + u32(in)); }
    static void Sub(s32& v, s32 in) { v = s32(u32(v) - u32(in)); }
};

struct CMwOpsFloat
{
    static void Add(float& v, float in) { v += in; }
    static void Sub(float& v, float in) { v -= in; }
};

struct CMwOpsText                         // strings: Add appends, Sub does nothing
{
    template <class S> static void Add(S& v, const S& in) { v.Append(in); }
    template <class S> static void Sub(S&, const S&) {}
};

template <u32 N> struct TMwOpsComponents  // vectors and colours, component by component
{
    template <class T> static void Add(T& v, const T& in)
    {
        float* a = reinterpret_cast<float*>(&v);
        const float* b = reinterpret_cast<const float*>(&in);
        for (u32 i = 0; i < N; ++i)
            a[i] += b[i];
    }
    template <class T> static void Sub(T& v, const T& in)
    {
        float* a = reinterpret_cast<float*>(&v);
        const float* b = reinterpret_cast<const float*>(&in);
        for (u32 i = 0; i < N; ++i)
            a[i] -= b[i];
    }
};

struct CMwOpsTransform                    // Iso3, Iso4: this, then the operand (Sub: its inverse)
{
    template <class T> static void Add(T& v, const T& in) { v.Mult(in); }
    template <class T> static void Sub(T& v, const T& in) { v.MultInverse(in); }
};

// Quat: Add composes with the operand (this x operand); Sub with its inverse, so that Sub undoes
// Add as for the transforms. The inverse is the conjugate over the squared norm (the conjugate
// itself for the unit quaternions of rotations); a zero operand gives zero.
struct CMwOpsQuat
{
    static void Add(Quat& v, const Quat& in) { v.Mult(in); }
    static void Sub(Quat& v, const Quat& in)
    {
        const float n = in.w * in.w + in.x * in.x + in.y * in.y + in.z * in.z;
        const float s = n > 0.0f ? 1.0f / n : 0.0f;
        v.Mult(Quat(in.w * s, -in.x * s, -in.y * s, -in.z * s));
    }
};

/*
================
Families
================
*/

// A value without parts (numbers, booleans, enumerations, strings): only the whole value. An
// entry left under the cursor (a path from outside that goes on past a plain value) gives 2:
// the caller's operand was made for what the path's end describes, not for this value.
template <class TT, class Ops> struct TMwElemPlain
{
    typedef TT T;
    static constexpr u32 kComponents = 0;
    static constexpr bool kHasLength = false;

    static u32 Get(T& v, CMwMemberPath* path, CMwCmdValueHolder* out)
    {
        if (!path->AtEnd())
            return 2;
        out->m_Value = &v;
        return 0;
    }
    static u32 Set(T& v, CMwMemberPath* path, const void* in)
    {
        if (!path->AtEnd())
            return 2;
        v = *static_cast<const T*>(in); // strings assign, which allows their own text
        return 0;
    }
    static u32 Add(T& v, CMwMemberPath* path, const void* in)
    {
        if (!path->AtEnd())
            return 2;
        Ops::Add(v, *static_cast<const T*>(in));
        return 0;
    }
    static u32 Sub(T& v, CMwMemberPath* path, const void* in)
    {
        if (!path->AtEnd())
            return 2;
        Ops::Sub(v, *static_cast<const T*>(in));
        return 0;
    }
    static T Load(const void* in) { return *static_cast<const T*>(in); }
    static void Zero(CMwCmdValueHolder* out) { out->SetInline(T()); }
};

// A run of N floats addressed by component index; with kLength, component -1 reads the
// Euclidean length (into the holder's inline storage). A component index outside the struct
// gives 2 and changes nothing.
template <class TT, u32 N, bool kLength, class Ops> struct TMwElemStruct
{
    typedef TT T;
    static constexpr u32 kComponents = N;
    static constexpr bool kHasLength = kLength;
    static constexpr bool kCanFromText = false;
    static constexpr bool kCanToText = false;
    static_assert(sizeof(T) == N * sizeof(float), "a struct is a run of its components");

    static float* Components(T& v) { return reinterpret_cast<float*>(&v); }
    static float Length(T& v)
    {
        float sum = 0.0f;
        for (u32 i = 0; i < N; ++i)
            sum += Components(v)[i] * Components(v)[i];
        return std::sqrt(sum);
    }
    // The component the entry at the cursor selects, consumed; null when it selects none.
    static float* TakeComponent(T& v, CMwMemberPath* path)
    {
        u32 k;
        return path->TakeIndex(k) && k < N ? Components(v) + k : nullptr;
    }

    static u32 Get(T& v, CMwMemberPath* path, CMwCmdValueHolder* out)
    {
        if (path->AtEnd())
        {
            out->m_Value = &v;
            return 0;
        }
        u32 k;
        if (!path->TakeIndex(k))
            return 2;
        if (kLength && k == CMwMemberPath::kLengthIndex)
            out->SetInline(Length(v));
        else if (k < N)
            out->m_Value = Components(v) + k;
        else
            return 2;
        return 0;
    }
    // The whole value goes to whole (v, operand), one component to part (float, operand float).
    template <class FWhole, class FPart>
    static u32 Apply(T& v, CMwMemberPath* path, const void* in, FWhole whole, FPart part)
    {
        if (path->AtEnd())
            whole(v, *static_cast<const T*>(in));
        else if (float* c = TakeComponent(v, path))
            part(*c, *static_cast<const float*>(in));
        else
            return 2;
        return 0;
    }
    static u32 Set(T& v, CMwMemberPath* path, const void* in)
    {
        return Apply(v, path, in, [](T& a, const T& b) { a = b; }, [](float& a, float b) { a = b; });
    }
    static u32 Add(T& v, CMwMemberPath* path, const void* in)
    {
        return Apply(v, path, in, [](T& a, const T& b) { Ops::Add(a, b); }, [](float& a, float b) { a += b; });
    }
    static u32 Sub(T& v, CMwMemberPath* path, const void* in)
    {
        return Apply(v, path, in, [](T& a, const T& b) { Ops::Sub(a, b); }, [](float& a, float b) { a -= b; });
    }
    static T Load(const void* in) { return *static_cast<const T*>(in); }
    static void Zero(CMwCmdValueHolder* out) { out->SetInline(T()); }
};

/*
================
The element types
================
*/

// The text declarations every text-convertible element type shares.
#define MW_ELEM_TEXT(m_from, m_to)                                                                                   \
    static constexpr bool kCanFromText = m_from;                                                                    \
    static constexpr bool kCanToText = m_to;                                                                        \
    static u32 FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo* desc,          \
                        const u32* options);                                                                        \
    static u32 ToText(CClassicStringInt& text, const T& v, const CMwMemberInfo* desc, const u32* options)

struct CMwElemBool : TMwElemPlain<u32, CMwOpsOrAnd>
{
    static constexpr u32 kCode = kMwTypeBool;
    MW_ELEM_TEXT(true, true);             // "True" / "False"; true from '1', 'T', 't', 'O', 'o' (not "off")
};

struct CMwElemInteger : TMwElemPlain<s32, CMwOpsWrap>
{
    static constexpr u32 kCode = kMwTypeInteger;
    MW_ELEM_TEXT(true, true);             // decimal as atoi reads it; "%d", grouped, blank-padded
};

struct CMwElemNatural : TMwElemPlain<u32, CMwOpsWrap>
{
    static constexpr u32 kCode = kMwTypeNatural;
    MW_ELEM_TEXT(true, true);             // unsigned decimal, or "0x%X"; grouped, padded with ' ' or '0'
};

struct CMwElemReal : TMwElemPlain<float, CMwOpsFloat>
{
    static constexpr u32 kCode = kMwTypeReal;
    MW_ELEM_TEXT(true, true);             // "%.3g"
};

// Values are not compared with the value count, except to name them.
struct CMwElemEnum : TMwElemPlain<u32, CMwOpsWrap>
{
    static constexpr u32 kCode = kMwTypeEnum;
    MW_ELEM_TEXT(false, true);            // the value's name from the descriptor
};

struct CMwElemString : TMwElemPlain<CClassicString, CMwOpsText>
{
    static constexpr u32 kCode = kMwTypeString;
    MW_ELEM_TEXT(true, true);             // 8-bit: wide units 128 and above become '_'
    static void Zero(CMwCmdValueHolder* out);
};

struct CMwElemStringInt : TMwElemPlain<CClassicStringInt, CMwOpsText>
{
    static constexpr u32 kCode = kMwTypeStringInt;
    MW_ELEM_TEXT(true, true);
    static void Zero(CMwCmdValueHolder* out);
};

#undef MW_ELEM_TEXT

struct CMwElemVec2 : TMwElemStruct<Vec2, 2, true, TMwOpsComponents<2>>
{
    static constexpr u32 kCode = kMwTypeVec2;
};
struct CMwElemVec3 : TMwElemStruct<Vec3, 3, true, TMwOpsComponents<3>>
{
    static constexpr u32 kCode = kMwTypeVec3;
};
struct CMwElemVec4 : TMwElemStruct<Vec4, 4, true, TMwOpsComponents<4>>
{
    static constexpr u32 kCode = kMwTypeVec4;
};
struct CMwElemColor : TMwElemStruct<ColorRgb, 3, false, TMwOpsComponents<3>>
{
    static constexpr u32 kCode = kMwTypeColor;
};
struct CMwElemIso3 : TMwElemStruct<Iso3, 6, false, CMwOpsTransform>
{
    static constexpr u32 kCode = kMwTypeIso3;
};
struct CMwElemIso4 : TMwElemStruct<Iso4, 12, false, CMwOpsTransform>
{
    static constexpr u32 kCode = kMwTypeIso4;
    static void Zero(CMwCmdValueHolder* out)  // the identity
    {
        out->SetInline(Iso4())->SetIdentity();
    }
};
struct CMwElemQuat : TMwElemStruct<Quat, 4, false, CMwOpsQuat>
{
    static constexpr u32 kCode = kMwTypeQuat;
};

// A node reference. Whole: Get gives the node itself, Set stores the pointer (no reference is
// taken or dropped), Add and Sub leave it. With entries left the rest of the path goes to the
// node (ParamGet, ParamSet, ParamAdd, ParamSub); a null node then gives 2.
struct CMwElemClass
{
    typedef CMwNod* T;
    static constexpr u32 kCode = kMwTypeClass;
    static constexpr u32 kComponents = 0;
    static constexpr bool kHasLength = false;
    static constexpr bool kCanFromText = false;
    static constexpr bool kCanToText = false;

    static u32 Get(T& v, CMwMemberPath* path, CMwCmdValueHolder* out)
    {
        if (!path->AtEnd())
            return v ? v->ParamGet(path, out) : 2;
        out->m_Value = v;
        return 0;
    }
    static u32 Set(T& v, CMwMemberPath* path, const void* in)
    {
        if (!path->AtEnd())
            return v ? v->ParamSet(path, in) : 2;
        v = Load(in);
        return 0;
    }
    static u32 Add(T& v, CMwMemberPath* path, const void* in) { return path->AtEnd() ? 0 : v ? v->ParamAdd(path, in) : 2; }
    static u32 Sub(T& v, CMwMemberPath* path, const void* in) { return path->AtEnd() ? 0 : v ? v->ParamSub(path, in) : 2; }
    static T Load(const void* in) { return static_cast<CMwNod*>(const_cast<void*>(in)); }
    static void Zero(CMwCmdValueHolder* out) { out->m_Value = nullptr; }
};

// The element type of a code: TMwElemOf<kMwTypeReal>::Type is CMwElemReal.
template <u32 kCode> struct TMwElemOf;
#define MW_ELEM_OF(m_elem)                                                                                           \
    template <> struct TMwElemOf<m_elem::kCode>                                                                     \
    {                                                                                                               \
        typedef m_elem Type;                                                                                        \
    }
MW_ELEM_OF(CMwElemBool);
MW_ELEM_OF(CMwElemClass);
MW_ELEM_OF(CMwElemColor);
MW_ELEM_OF(CMwElemEnum);
MW_ELEM_OF(CMwElemInteger);
MW_ELEM_OF(CMwElemIso4);
MW_ELEM_OF(CMwElemIso3);
MW_ELEM_OF(CMwElemNatural);
MW_ELEM_OF(CMwElemReal);
MW_ELEM_OF(CMwElemString);
MW_ELEM_OF(CMwElemStringInt);
MW_ELEM_OF(CMwElemVec2);
MW_ELEM_OF(CMwElemVec3);
MW_ELEM_OF(CMwElemVec4);
MW_ELEM_OF(CMwElemQuat);
#undef MW_ELEM_OF
