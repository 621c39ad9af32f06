// Node identifiers and the name table.
//
// A CMwNodId is one u32:
//     0x00000000-0x3FFFFFFF  a number, text "Id%d"
//     0x40000000-0x7FFFFFFF  a name of kind 1 (made by SetIdName and member paths)
//     0x80000000-0xBFFFFFFF  a name of kind 2 (read back from archives that stored it)
//     0xC0000000-0xFFFFFFFF  unassigned, text "Unassigned"
// A name's low 30 bits are its handle in the name table: sub-table << 16 | slot. Handles are
// valid for the whole run but not across runs, so archives store names as text.
#pragma once

#include "utilities/ClassicArray.h"
#include "utilities/ClassicString.h"

class CClassicArchive;

// Interned names. 32 sub-tables of 10 007 slots (NextHashPrime(7500)) are probed by double
// hashing of HashElf, at most 5 slots each, and made on demand; a slot holds the index of a
// name, or kFreeSlot. Names live in blocks that never move, so a name's text stays where it is
// for the table's life while more names arrive.
class CMwNodIdTable
{
public:
    static constexpr u32 kSlotCount = 10007;
    static constexpr u32 kSubTableCount = 32;
    static constexpr u32 kProbesPerSubTable = 5;
    static constexpr u32 kFreeSlot = 0xFFFFFFFF;
    static constexpr u32 kFull = 0xFFFFFFFF; // IdFromName's failure; or'ed with kind bits it stays unassigned
    static constexpr u32 kFirstBlockSize = 150000; // bytes of names before a second block is needed

    CMwNodIdTable();
    ~CMwNodIdTable();
    CMwNodIdTable(const CMwNodIdTable&) = delete;
    CMwNodIdTable& operator=(const CMwNodIdTable&) = delete;

    // The global table, made on first use (CreateNodIdTable makes it at start-up).
    static CMwNodIdTable& Get();

    // The handle of name (case-sensitive, byte for byte), adding it when new; kFull, logged,
    // when every sub-table is crowded where the name would go.
    u32 IdFromName(const char* name);
    // The text of a handle, or null when it names nothing.
    const char* GetNameChars(u32 handle) const;
    u32 GetSubTableCount() const { return m_SubTableCount; }
    u32 GetNameCount() const { return m_Names.m_Count; }

private:
    const char* Store(const char* name, u32 length); // copies name and its zero into a block

    u32* m_SubTables[kSubTableCount] = {};
    u32 m_SubTableCount = 0;
    CFastBuffer<const char*> m_Names;     // by name index
    CFastBuffer<char*> m_Blocks;          // owned
    char* m_BlockFree = nullptr;          // next free byte of the last block
    u32 m_BlockLeft = 0;
    u32 m_PoolCapacity = 0;               // bytes of all blocks
};

void CreateNodIdTable();                  // start-up, before the class registry is linked
void DestroyNodIdTable();                 // shutdown

class CMwNodId
{
public:
    enum : u32
    {
        kUnassigned = 0xFFFFFFFF,
        kKindMask = 0xC0000000,
        kKindName1 = 0x40000000,
        kKindName2 = 0x80000000,
        kHandleMask = 0x3FFFFFFF,
    };

    u32 m_Value = kUnassigned;

    constexpr CMwNodId() = default;
    constexpr explicit CMwNodId(u32 value) : m_Value(value) {}

    bool IsNumber() const { return m_Value < kKindName1; }
    bool IsName() const { return (m_Value & kKindMask) == kKindName1 || (m_Value & kKindMask) == kKindName2; }
    bool IsUnassigned() const { return (m_Value & kKindMask) == kKindMask; }
    bool operator==(const CMwNodId& other) const { return m_Value == other.m_Value; }
    bool operator!=(const CMwNodId& other) const { return m_Value != other.m_Value; }

    const char* GetNameChars() const;     // the name, or null for numbers and unassigned
    void GetText(CClassicString& out) const; // "Id%d", the name, or "Unassigned"
    CClassicString GetName() const;
};

CMwNodId NameIdFromNumber(u32 n);         // n as is
CMwNodId NameIdFromString(const char* text); // a kind-1 name; unassigned when the table is full
