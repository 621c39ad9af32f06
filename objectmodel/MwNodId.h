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

// Interned names. A name's handle is where double hashing of HashElf first finds a free slot:
// 32 sub-tables of 10 007 slots (NextHashPrime(7500)), made on demand, at most 5 probes each,
// the next sub-table going on from where the last probe stopped. A slot holds the index of a
// name, or kFreeSlot. Names are never removed, so the first free slot of a name's sequence is
// also where probing would find it again: an index of the names present (a faster hash, linear
// probing) answers them in a probe or two, and a new name skips the sub-tables that are full.
// Texts live in blocks that never move, so a name's text stays where it is for the table's life.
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

    // The global table, made on first use (CreateNodIdTable makes it at start-up); making it
    // installs the archive close hook that frees archives' identifier lists.
    static CMwNodIdTable& Get();

    // The handle of name (case-sensitive, byte for byte), adding it when new; kFull, logged,
    // when every sub-table is crowded where the name would go.
    u32 IdFromName(const char* name);
    // The text of a handle, or null when it names nothing.
    const char* GetNameChars(u32 handle) const;
    u32 GetSubTableCount() const { return m_SubTableCount; }
    u32 GetNameCount() const { return m_Names.m_Count; }

private:
    struct CIndexEntry
    {
        const char* m_Text;               // null: a free entry
        u32 m_Hash;
        u32 m_Handle;
    };

    u32 TakeFreeSlot(u32 hash);           // the new name's handle (its slot still free), or kFull
    const char* Store(const char* name, u32 length); // copies name and its zero into a block
    void GrowIndex();

    u32* m_SubTables[kSubTableCount] = {};
    u32 m_SubTableUsed[kSubTableCount] = {}; // taken slots per sub-table
    u32 m_SubTableCount = 0;
    CIndexEntry* m_Index = nullptr;       // open addressing, linear probing, a power of two long
    u32 m_IndexShift = 0;                 // 32 - log2 of its length
    CFastBuffer<const char*> m_Names;     // by name index
    CFastBuffer<char*> m_Blocks;          // owned
    char* m_BlockFree = nullptr;          // next free byte of the last block
    u32 m_BlockLeft = 0;
    u32 m_PoolCapacity = 0;               // bytes of all blocks
};

void CreateNodIdTable();                  // start-up, before the class registry is linked
void DestroyNodIdTable();                 // shutdown; also removes the archive close hook

// Archived identifiers, encoding version 3 (the only one written). The first identifier archived
// through an archive makes its identifier list and reads or writes the version word. Numbers and
// unassigned identifiers are their word; a name is its kind bits | (1-based position in the
// list) when already archived, else its kind bits alone followed by the name as an 8-bit string.
// In text form every word is a hexadecimal line. Versions 1 and 2 (older files) are read too.
//
// The list is shared by every chunk of the archive, framed ones included: a reader that skips a
// framed chunk loses track of names first seen inside it, so no framed chunk may hold identifiers.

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

    // Reads or writes this identifier (encoding above). False, logged, when a back-reference
    // points past the list (the identifier is then unassigned) or a version-1 number is out of
    // range; a version word other than 1, 2 and 3 reads nothing and keeps the value.
    bool Archive(CClassicArchive& archive);
};

CMwNodId NameIdFromNumber(u32 n);         // n as is
CMwNodId NameIdFromString(const char* text); // a kind-1 name; unassigned when the table is full
