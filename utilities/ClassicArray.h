// The engine's two array templates over an item type.
//
// CFastBuffer {count, items, capacity}: growable, with spare capacity; Reserve grows to the need
// or to one and a half times the capacity, whichever is larger (1, 2, 3, 4, 6, 9, 13, 19, 28...).
// CFastArray {vtable, count, items}: storage of exactly count items, reallocated on every resize.
// CFastSegmentedBuffer {segments, items}: one CFastBuffer of items divided into consecutive
// segments {first, count}; its owner moves items between segments.
//
// Storage by item kind: trivially copyable items (bytes, numbers, pointers, plain structs) live
// in a plain heap array, reallocated and copied bytewise (the new items of a CFastArray zeroed,
// the spare slots of a CFastBuffer left as they are); other items (strings, named strings) in a
// new[] block where every slot is constructed empty, moved one by one on growth.
// An array owns its storage and its items and cannot be copied. Indices are checked in debug
// builds only: callers keep them below count (below capacity for a CFastBuffer being filled).
#pragma once

#include "utilities/ClassicString.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T> struct TClassicArrayStorage
{
    static constexpr bool kPlain = std::is_trivially_copyable<T>::value;

    // Storage for n items holding the first `keep` of items, which it takes over (plain items
    // may stay in place). Plain slots beyond keep are zeroed when asked, constructed ones empty.
    static T* Resize(T* items, u32 keep, u32 n, bool zeroNew)
    {
        if constexpr (kPlain)
        {
            if (!n)
            {
                std::free(items);
                return nullptr;
            }
            T* fresh = static_cast<T*>(std::realloc(static_cast<void*>(items), size_t(n) * sizeof(T)));
            if (!fresh)
                throw std::bad_alloc();
            if (zeroNew && n > keep)
                std::memset(static_cast<void*>(fresh + keep), 0, size_t(n - keep) * sizeof(T));
            return fresh;
        }
        else
        {
            T* fresh = n ? new T[n] : nullptr;
            for (u32 i = 0; i < keep; ++i)
                fresh[i] = std::move(items[i]);
            delete[] items;
            return fresh;
        }
    }
    static void Release(T* items)
    {
        if constexpr (kPlain)
            std::free(static_cast<void*>(items));
        else
            delete[] items;
    }
};

// Growable array with spare capacity. Adding is Reserve(count + 1), storing at index count and
// incrementing count (Add does that).
template <class T> class CFastBuffer
{
public:
    u32 m_Count = 0;
    T* m_Items = nullptr;
    u32 m_Capacity = 0;

    CFastBuffer() = default;
    ~CFastBuffer() { TClassicArrayStorage<T>::Release(m_Items); }
    CFastBuffer(const CFastBuffer&) = delete;
    CFastBuffer& operator=(const CFastBuffer&) = delete;

    u32 GetCount() const { return m_Count; }
    T& operator[](u32 i) { assert(i < m_Capacity); return m_Items[i]; }
    const T& operator[](u32 i) const { assert(i < m_Capacity); return m_Items[i]; }

    void Reserve(u32 n);                  // capacity >= n; the count is unchanged
    static u32 GrownCapacity(u32 capacity, u32 n); // what Reserve(n) gives from capacity
    void Add(const T& item);              // item may be one of this buffer's own
    void Free();                          // destroys items and storage; count and capacity 0
};

// Array of exactly count items.
template <class T> class CFastArray
{
public:
    u32 m_Count = 0;
    T* m_Items = nullptr;

    CFastArray() = default;
    virtual ~CFastArray() { Clear(); }
    CFastArray(const CFastArray&) = delete;
    CFastArray& operator=(const CFastArray&) = delete;

    u32 GetCount() const { return m_Count; }
    T& operator[](u32 i) { assert(i < m_Count); return m_Items[i]; }
    const T& operator[](u32 i) const { assert(i < m_Count); return m_Items[i]; }

    void GrowBy(u32 n);                   // count + n items, the old ones kept in front
    void ShrinkBy(u32 n);                 // count - n items, the first ones kept
    void SetCount(u32 n);                 // grows or shrinks to n; 0 frees the storage
    void Clear();                         // destroys items and storage; count 0

private:
    void Resize(u32 n);
};

// One item list cut into segments that cover it in order without gaps: segment i holds the
// items first ... first + count - 1, and segment i + 1 begins where it ends. The owner keeps the
// segments consistent; generic code (member access) sees only the items.
template <class T> class CFastSegmentedBuffer
{
public:
    struct CSegment
    {
        u32 m_First;
        u32 m_Count;
    };

    CFastBuffer<CSegment> m_Segments;
    CFastBuffer<T> m_Items;

    u32 GetCount() const { return m_Items.m_Count; }
    u32 GetSegmentCount() const { return m_Segments.m_Count; }
    // Grows to n segments (capacity by the one-and-a-half rule); the new ones are empty, at the
    // end of the items. A smaller n changes nothing.
    void SetSegmentCount(u32 n);
};

// Item of the (name, value) parameter lists of HTTP requests.
struct CClassicNamedString
{
    const char* m_Name = nullptr;         // not owned, usually a literal
    CClassicString m_Value;
};

// Exact-size array of 8-bit strings (language codes, lists handed between front end and engine).
class CClassicStringArray : public CFastArray<CClassicString>
{
public:
    void Grow(u32 n) { GrowBy(n); }
    void Shrink(u32 n) { ShrinkBy(n); }
};

/*
================
CFastBuffer
================
*/

template <class T> u32 CFastBuffer<T>::GrownCapacity(u32 capacity, u32 n)
{
    const u64 c = capacity; // c + c / 2 overflows 32 bits from 0xAAAAAAAB
    if (n <= c)
        return capacity;
    const u64 grown = n - c > c / 2 ? n : c + c / 2;
    return grown > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(grown);
}

template <class T> void CFastBuffer<T>::Reserve(u32 n)
{
    if (n <= m_Capacity)
        return;
    const u32 capacity = GrownCapacity(m_Capacity, n);
    m_Items = TClassicArrayStorage<T>::Resize(m_Items, m_Count, capacity, false);
    m_Capacity = capacity;
}

template <class T> void CFastBuffer<T>::Add(const T& item)
{
    if (m_Count < m_Capacity)
    {
        m_Items[m_Count++] = item;
        return;
    }
    T copy(item); // item may be one of ours, which the growth moves away
    Reserve(m_Count + 1);
    m_Items[m_Count++] = std::move(copy);
}

template <class T> void CFastBuffer<T>::Free()
{
    TClassicArrayStorage<T>::Release(m_Items);
    m_Items = nullptr;
    m_Count = m_Capacity = 0;
}

/*
================
CFastArray
================
*/

template <class T> void CFastArray<T>::Resize(u32 n)
{
    m_Items = TClassicArrayStorage<T>::Resize(m_Items, n < m_Count ? n : m_Count, n, true);
    m_Count = n;
}

template <class T> void CFastArray<T>::GrowBy(u32 n)
{
    assert(u64(m_Count) + n <= 0xFFFFFFFFull);
    if (n)
        Resize(m_Count + n);
}

template <class T> void CFastArray<T>::ShrinkBy(u32 n)
{
    Resize(n < m_Count ? m_Count - n : 0);
}

template <class T> void CFastArray<T>::SetCount(u32 n)
{
    if (n == m_Count)
        return;
    if (n == 0)
        Clear();
    else if (n > m_Count)
        GrowBy(n - m_Count);
    else
        ShrinkBy(m_Count - n);
}

template <class T> void CFastArray<T>::Clear()
{
    TClassicArrayStorage<T>::Release(m_Items);
    m_Items = nullptr;
    m_Count = 0;
}

/*
================
CFastSegmentedBuffer
================
*/

template <class T> void CFastSegmentedBuffer<T>::SetSegmentCount(u32 n)
{
    if (n <= m_Segments.m_Count)
        return;
    m_Segments.Reserve(n);
    while (m_Segments.m_Count < n)
        m_Segments.m_Items[m_Segments.m_Count++] = CSegment{m_Items.m_Count, 0};
}
