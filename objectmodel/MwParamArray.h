// The 42 array handlers: one per element type (the fourteen with array codes) and container
// kind, made by one template over the element operations of MwParamElem.h and a container policy
// per kind. A handler selects an element by the path's index or name entry and hands it to the
// element operation of its type, so that an element behaves exactly like a single value; with
// the path ending at the member it works on the whole list:
//
//              GetValue          SetValue   AddValue                     SubValue (u32 index)
//     kind A   the container     nothing    storage of exactly count+1   storage of exactly count-1
//     kind B   the container     nothing    Reserve(count+1): 1.5 rule   tail moves down, capacity kept
//     kind C   the container     nothing    nothing                      nothing
//
// Node elements are plain pointers: no handler takes or drops a reference. A list whose nodes
// must stay alive fills it in its owner's code, or routes ParamAdd and ParamSub to its own
// VirtualParamAdd and VirtualParamSub (CMwRefBuffer's Nods).
//
// The handlers have no record of their own: they report CMwParam's. A pointer GetValue hands out
// into a list is valid until the next append or removal on it.
#pragma once

#include "objectmodel/MwParamElem.h"

#include <type_traits>
#include <utility>

/*
================
Container policies
================
*/

// Moves the elements after index down by one place; the last slot keeps what it held.
template <class T> void MwShiftDown(T* items, u32 count, u32 index)
{
    for (u32 i = index + 1; i < count; ++i)
        items[i - 1] = std::move(items[i]);
}

template <class T, EMwKind K> struct TMwKind;

// CFastArray: storage of exactly count elements, replaced by every append and removal. Reached
// through its fields rather than as a CFastArray: a Class list is a CFastArray of some node
// class's pointers, which the handler reads as pointers to CMwNod, and a CFastArray has a
// virtual table, whose type would not match. The layouts agree for every item type.
template <class T> struct TMwKind<T, kMwKindA>
{
    typedef CFastArray<T> C;
    struct CFields
    {
        void* m_VirtualTable;
        u32 m_Count;
        T* m_Items;
    };
    static_assert(sizeof(CFields) == sizeof(C), "the fields of a CFastArray");
    static constexpr bool kResizable = true;

    static CFields& Fields(C& c) { return *reinterpret_cast<CFields*>(&c); }
    static u32 Count(const C& c) { return reinterpret_cast<const CFields&>(c).m_Count; }
    static T* Items(C& c) { return Fields(c).m_Items; }
    static void Append(C& c, T&& v)
    {
        CFields& f = Fields(c);
        f.m_Items = TClassicArrayStorage<T>::Resize(f.m_Items, f.m_Count, f.m_Count + 1, true);
        f.m_Items[f.m_Count++] = std::move(v);
    }
    static void RemoveAt(C& c, u32 index) // the last element gone frees the storage
    {
        CFields& f = Fields(c);
        MwShiftDown(f.m_Items, f.m_Count, index);
        f.m_Items = TClassicArrayStorage<T>::Resize(f.m_Items, f.m_Count - 1, f.m_Count - 1, true);
        --f.m_Count;
    }
};

// CFastBuffer: grows by the one-and-a-half rule, never shrinks.
template <class T> struct TMwKind<T, kMwKindB>
{
    typedef CFastBuffer<T> C;
    static constexpr bool kResizable = true;
    static u32 Count(const C& c) { return c.m_Count; }
    static T* Items(C& c) { return c.m_Items; }
    static void Append(C& c, T&& v)
    {
        c.Reserve(c.m_Count + 1);
        c.m_Items[c.m_Count++] = std::move(v);
    }
    static void RemoveAt(C& c, u32 index)
    {
        MwShiftDown(c.m_Items, c.m_Count, index);
        --c.m_Count;
    }
};

// CFastSegmentedBuffer: its segments belong to the owner, so member access keeps the count.
template <class T> struct TMwKind<T, kMwKindC>
{
    typedef CFastSegmentedBuffer<T> C;
    static constexpr bool kResizable = false;
    static u32 Count(const C& c) { return c.m_Items.m_Count; }
    static T* Items(C& c) { return c.m_Items.m_Items; }
};

/*
================
Steps shared by the list handlers (CMwParamRefBuffer too)
================
*/

// The element that the entry at the cursor selects, consumed: an index entry, or a name entry
// matching the identifier of one of nodes (null for lists of other elements, where no name
// matches). 0, or 2 when the entry selects none of the count elements.
u32 MwSelectElement(CMwMemberPath* path, CMwNod* const* nodes, u32 count, u32* index);

// The nodes and count of the list that a whole-list read put in held; nodes null when the list
// holds no nodes.
typedef void (*MwListElements)(const CMwCmdValueHolder& held, CMwNod* const** nodes, u32* count);

// GetSubNod of a list member: consumes the member's descriptor, reads the list from owner
// through a one-entry path (its code returned when not 0), selects the element and answers its
// node, when the list holds nodes; a null node with entries left gives 2.
u32 MwListSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out, MwListElements elements);

// EnumerateSubPaths of a list member: one index path per element of the list that base reads
// from owner, from first on.
void MwEnumerateElements(const CMwParam* handler, CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch,
                         void* target, MwSubPathCallback callback, void* userData, u32 first);

// What every list handler answers the same: no text form (FromText only narrows the text into
// the shared scratch text), category (1, 2).
class CMwParamList : public CMwParam
{
public:
    u32 FromText(CMwCmdValueHolder* out, const CClassicStringInt& text, const CMwMemberInfo* desc,
                 const u32* options) const override;
    void GetCategory(u32* a, u32* b) const override;
};

/*
================
The array handler of element type E and kind K
================
*/

template <class E, EMwKind K> class TMwParamArray : public CMwParamList
{
public:
    typedef typename E::T T;
    typedef TMwKind<T, K> Kind;
    typedef typename Kind::C C;
    static constexpr bool kNodes = std::is_same<T, CMwNod*>::value;

    bool IsArrayA() const override { return K == kMwKindA; }
    bool IsArrayB() const override { return K == kMwKindB; }
    bool IsArrayC() const override { return K == kMwKindC; }
    u32 GetElementCount(const CMwCmdValueHolder* holder) const override
    {
        return holder && holder->m_Value ? Kind::Count(*static_cast<const C*>(holder->m_Value)) : 0;
    }

    u32 GetValue(void* value, CMwMemberPath* path, CMwCmdValueHolder* out) const override
    {
        C& c = *static_cast<C*>(value);
        if (path->AtEnd())
        {
            out->m_Value = &c;
            return 0;
        }
        T* element;
        const u32 result = Select(c, path, element);
        return result ? result : E::Get(*element, path, out);
    }
    u32 SetValue(void* value, CMwMemberPath* path, const void* in) const override
    {
        if (path->AtEnd())
            return 0; // a list is never replaced as a whole
        T* element;
        const u32 result = Select(*static_cast<C*>(value), path, element);
        return result ? result : E::Set(*element, path, in);
    }
    u32 AddValue(void* value, CMwMemberPath* path, const void* in) const override
    {
        C& c = *static_cast<C*>(value);
        if (path->AtEnd())
        {
            if constexpr (Kind::kResizable)
            {
                if (!in && !kNodes)
                    return 2;
                Kind::Append(c, E::Load(in)); // a copy first: in may be one of the list's own
            }
            return 0;
        }
        T* element;
        const u32 result = Select(c, path, element);
        return result ? result : E::Add(*element, path, in);
    }
    u32 SubValue(void* value, CMwMemberPath* path, const void* in) const override
    {
        C& c = *static_cast<C*>(value);
        if (path->AtEnd())
        {
            if constexpr (Kind::kResizable)
            {
                if (!in || *static_cast<const u32*>(in) >= Kind::Count(c))
                    return 2;
                Kind::RemoveAt(c, *static_cast<const u32*>(in));
            }
            return 0;
        }
        T* element;
        const u32 result = Select(c, path, element);
        return result ? result : E::Sub(*element, path, in);
    }
    u32 GetSubNod(CMwNod* owner, CMwMemberPath* path, CMwNod** out) const override
    {
        return MwListSubNod(owner, path, out, &Elements);
    }
    void EnumerateSubPaths(CMwNod* owner, const CMwMemberPath* base, CMwMemberPath* scratch, void* target,
                           MwSubPathCallback callback, void* userData, u32 first) const override
    {
        MwEnumerateElements(this, owner, base, scratch, target, callback, userData, first);
    }

private:
    static CMwNod* const* Nodes(C& c)
    {
        if constexpr (kNodes)
            return Kind::Items(c);
        else
            return nullptr;
    }
    static u32 Select(C& c, CMwMemberPath* path, T*& element)
    {
        u32 index = 0;
        const u32 result = MwSelectElement(path, Nodes(c), Kind::Count(c), &index);
        element = Kind::Items(c) + index;
        return result;
    }
    static void Elements(const CMwCmdValueHolder& held, CMwNod* const** nodes, u32* count)
    {
        C& c = *static_cast<C*>(held.m_Value);
        *nodes = Nodes(c);
        *count = Kind::Count(c);
    }
};
