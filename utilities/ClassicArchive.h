// The serialisation archive: typed values read or written over a CClassicBuffer, in binary form
// (raw little-endian values) or text form (one value per line, hand-editable). Every Archive*
// call writes when the writing flag is set and reads otherwise, so a class stores and loads its
// state with one routine.
//
//   value        binary (per value)               text line ("\r\n" ends every line)
//   u8, u16      1 or 2 bytes                     decimal, or lower-case hex with the hex flag
//   u32, s32     4 bytes                          decimal ("-5" for s32), or hex of the bits
//   hex u32      4 bytes                          lower-case hex ("b005000")
//   float        4 bytes IEEE single              "%f" of the value as double ("0.100000")
//   bool (s32)   4 bytes, the s32 as it is        "True" for non-zero, "False"; read: starts with 'T'
//   8-bit text   u32 length, the bytes            the bytes, '|' as "||", a CR LF inside as "|" CR LF
//   wide text    8-bit text of ToUtf8Marked       the same; read back with AssignNarrow
//   raw bytes    the bytes                        the same bytes
//
// A text line is read byte by byte: '|' makes the next byte literal, and '|' CR ends the line as
// continued (the LF after it is skipped); an LF after a stored CR ends it (the CR is dropped); a
// bare LF is data. A line may be of any length, and the end of the stream ends it. Number text
// never follows the process locale. A text line that holds no number leaves the value as it was;
// numbers beyond the width keep their low bits, as a C scanf would ("300" read as u8 gives 44).
//
// Hostile input: a binary string length beyond what a seekable stream still holds throws
// CClassicBufferException (code 0) before anything is allocated; on other streams the text grows
// only as its bytes arrive. Reads past the end of a memory buffer throw from the buffer; the
// archive catches nothing.
//
// Not reentrant: the line buffer and the 8-bit scratch string of the wide forms are process-wide,
// and one archive operation runs at a time, on the main thread.
#pragma once

#include "utilities/ClassicBuffer.h"
#include "utilities/ClassicString.h"

class CClassicArchive;
class CMwNod;     // object model
class CSystemFid; // System engine's file-id tree

// Run when an archive that holds identifier back-references closes (see m_NeedsCloseHook).
typedef void (*ClassicArchiveCloseHook)(CClassicArchive* archive);

// An archive owns the stream attached to it (deleted with the archive unless detached first).
// Made by its owner (chunk framing, the Kvn archive, network messages), given a stream and
// flags, used for one pass in one direction, destroyed.
class CClassicArchive
{
public:
    CClassicArchive() = default;
    CClassicArchive(const CClassicArchive&) = delete;
    CClassicArchive& operator=(const CClassicArchive&) = delete;

    // ORDER of the original interface: derived archives (the Kvn archive) rely on this sequence.
    // The destructor runs the close hook when m_NeedsCloseHook is set and a hook is installed,
    // then deletes the attached stream.
    virtual ~CClassicArchive();
    virtual void ArchiveNodPtr(CMwNod** nod);             // an object reference; nothing here
    virtual void ArchiveFidPtr(CSystemFid** fid);         // a file-id reference; nothing here
    virtual bool GetFileName(CClassicStringInt& out) const; // the file read or written; false here

    // Streams. SetStream takes ownership; whoever attached a stream before must have detached
    // it. DetachStream runs the close hook first when runHook and m_NeedsCloseHook are set and a
    // hook is installed, then hands the stream back (null when none) and forgets it. Chunk
    // framing swaps streams with DetachStream(false).
    void SetStream(CClassicBuffer* stream);
    CClassicBuffer* DetachStream(bool runHook);
    CClassicBuffer* GetStream() const { return m_Stream; }

    // The close hook, one for the process, installed and removed by the identifier name table;
    // null when absent.
    static void SetCloseHook(ClassicArchiveCloseHook hook);
    static ClassicArchiveCloseHook GetCloseHook();

    // Direction-dispatching value operations: count values from the first one. The hex flag
    // only changes the text form. Bools are s32 in memory (u32 overloads for members stored so).
    void ArchiveU8s(u8* values, u32 count = 1, bool hex = false);
    void ArchiveU16s(u16* values, u32 count = 1, bool hex = false);
    void ArchiveU32s(u32* values, u32 count = 1, bool hex = false);
    void ArchiveS32s(s32* values, u32 count = 1, bool hex = false);
    void ArchiveHexU32s(u32* values, u32 count = 1);
    void ArchiveFloats(float* values, u32 count = 1);
    void ArchiveBools(s32* values, u32 count = 1);
    void ArchiveBools(u32* values, u32 count = 1) { ArchiveBools(reinterpret_cast<s32*>(values), count); }
    void ArchiveStrings(CClassicString* strings, u32 count = 1);
    void ArchiveStringsInt(CClassicStringInt* strings, u32 count = 1);
    void ArchiveRaw(void* bytes, u32 byteCount);

    // The same, one direction each; called directly where the direction is fixed (Kvn header).
    void WriteU8s(const u8* values, u32 count = 1, bool hex = false);
    void ReadU8s(u8* values, u32 count = 1, bool hex = false);
    void WriteU16s(const u16* values, u32 count = 1, bool hex = false);
    void ReadU16s(u16* values, u32 count = 1, bool hex = false);
    void WriteU32s(const u32* values, u32 count = 1, bool hex = false);
    void ReadU32s(u32* values, u32 count = 1, bool hex = false);
    void WriteS32s(const s32* values, u32 count = 1, bool hex = false);
    void ReadS32s(s32* values, u32 count = 1, bool hex = false);
    void WriteHexU32s(const u32* values, u32 count = 1) { WriteU32s(values, count, true); }
    void ReadHexU32s(u32* values, u32 count = 1) { ReadU32s(values, count, true); }
    void WriteFloats(const float* values, u32 count = 1);
    void ReadFloats(float* values, u32 count = 1);
    void WriteBools(const s32* values, u32 count = 1);
    void ReadBools(s32* values, u32 count = 1);
    void WriteBools(const u32* values, u32 count = 1) { WriteBools(reinterpret_cast<const s32*>(values), count); }
    void ReadBools(u32* values, u32 count = 1) { ReadBools(reinterpret_cast<s32*>(values), count); }
    void WriteStrings(const CClassicString* strings, u32 count = 1);
    void ReadStrings(CClassicString* strings, u32 count = 1);
    void WriteStringsInt(const CClassicStringInt* strings, u32 count = 1);
    void ReadStringsInt(CClassicStringInt* strings, u32 count = 1);
    void WriteRaw(const void* bytes, u32 byteCount);
    void ReadRaw(void* bytes, u32 byteCount);

    // Text lines through the process-wide line buffer. ReadLine reads one line into it (zero-
    // terminated) and is true when the line ended with the continuation mark; WriteLine appends
    // "\r\n" to what the buffer holds and writes it in one call.
    bool ReadLine();
    void WriteLine();
    static CClassicString& GetLineBuffer();

    // Set by the owner before use; all 0 from construction.
    u32 m_IsWriting = 0;        // non-zero: the Archive* calls write
    u32 m_IsText = 0;           // non-zero: text form
    u32 m_ModeFlag = 0;         // chunk-set selector of the chunk loop; a Kvn header stores 'R' set, 'E' clear
    u32 m_IsBodyCompressed = 0; // used by the Kvn archive
    // Set by the identifier encoding when this archive holds identifier back-references; the
    // close hook then frees m_CloseHookData (the archive's identifier list), nulls it and
    // clears this flag.
    u32 m_NeedsCloseHook = 0;
    void* m_CloseHookData = nullptr; // owned by the close hook's installer

private:
    CClassicBuffer* m_Stream = nullptr;

    void WriteBytes(const void* bytes, u64 n);
    void ReadBytes(void* bytes, u64 n);
    bool NextLineByte(char& c);
    void ReadBinaryString(CClassicString& string);
    void WriteTextString(const CClassicString& string);
    void ReadTextString(CClassicString& string);
    template <class T> void WriteIntegers(const T* values, u32 count, bool hex);
    template <class T> void ReadIntegers(T* values, u32 count, bool hex);
};
