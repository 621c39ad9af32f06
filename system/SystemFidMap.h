// The numbering map of the Kvn reference tables: node or fid -> pointer-sized number. The Kvn
// writer marks the folders on the paths of an archive's references, copies that part of the tree,
// numbers the copy in pre-order and writes it; the reader numbers the tree it read and merges it
// into the live one (the tree operations are CSystemFids members, SystemFids.h).
//
// Open addressing with linear probing: a prime capacity from NextHashPrime, NextHashPrime(50)
// first, rehashed to NextHashPrime(2 * count + 2) when the count passes three quarters of the
// capacity; removal shifts the entries of its run back, so no tombstones. Keys are compared as
// addresses only, never followed.
//
// The process-wide map (SystemFidMap) forgets a node or fid when it is destroyed.
#pragma once

#include "utilities/ClassicTypes.h"

#include <cstdint>

class CMwNod;

class CSystemFidMap
{
public:
    CSystemFidMap() = default;
    ~CSystemFidMap();
    CSystemFidMap(const CSystemFidMap&) = delete;
    CSystemFidMap& operator=(const CSystemFidMap&) = delete;

    uintptr_t Get(const CMwNod* key) const; // 0 when absent
    void Set(const CMwNod* key, uintptr_t value); // 0 removes
    uintptr_t Increment(const CMwNod* key); // the number + 1, stored and returned
    u32 GetCount() const { return m_Count; }
    u32 GetCapacity() const { return m_Capacity; }
    void Clear();                         // every entry; the storage goes

private:
    struct CEntry
    {
        const CMwNod* m_Key;              // null: free
        uintptr_t m_Value;
    };

    u32 Home(const CMwNod* key) const;
    u32 Find(const CMwNod* key) const;    // slot of key, or m_Capacity
    void Remove(u32 slot);
    void Rehash(u32 capacity);

    CEntry* m_Entries = nullptr;
    u32 m_Capacity = 0;
    u32 m_Count = 0;
};

// The process-wide map, made on first use and never destroyed (nodes die until the very end).
CSystemFidMap& SystemFidMap();
// Forgets key in the process-wide map when the map exists; what dying nodes and fids call.
void SystemFidMapForget(const CMwNod* key);
