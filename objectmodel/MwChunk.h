// Chunked archiving of nodes: the body of a node is a sequence of chunks, each its u32 id and
// what the owning class's ArchiveChunk writes, ended by 0xFACADE01:
//
//     id [0x534B4950 "PIKS", u32 size]  body     (the bracket only for framed chunks)
//     ...
//     0xFACADE01
//
// In text form the ids and the end marker are hexadecimal lines, marker and size decimal lines,
// and a framed body the bytes that the chunk produced in text form. A reader skips a framed chunk
// it does not know and stops, silently, at an unframed one; OnArchiveLoaded runs either way.
//
// Reading outside data: a chunk's size beyond what the stream holds, and a stream that ends
// inside a chunk word, fail the load (MwFailLoad) rather than spin on a stale id or use bytes that
// were never read. So do node references of the wrong class read through MwArchiveNodPtr.
#pragma once

#include "objectmodel/MwNod.h"
#include "utilities/ClassicArchive.h"

// Code of the CClassicBufferException by which the object model fails a load; the text is the
// archive's file name when it has one.
constexpr s32 kMwLoadFailed = 2;

// The one way to fail a load: a log line naming the file (when known) and the reason, then
// CClassicBufferException(kMwLoadFailed), which the top of Kvn loading and of network-message
// reading catch.
[[noreturn]] void MwFailLoad(CClassicArchive& archive, const char* reason);

// nod when it is null or of class classId (or derived from it); otherwise the load fails.
CMwNod* MwCheckNodClass(CClassicArchive& archive, CMwNod* nod, u32 classId);

// The reads under way on this thread: a node is being read from the start of its chunk loop to
// its end. A read session lasts from the start of an outermost read to its end; its number
// changes with each new one. Readers of trees ask these to refuse a node that would become its
// own descendant.
bool MwIsBeingRead(const CMwNod* nod);
u32 MwReadSession();

// Archives a typed child pointer through the archive's node references (ArchiveNodPtr). When
// reading, child is null until a node of class T (or derived from it) was read; a node of another
// class is refused and fails the load. No reference is added: an owner that keeps the child adds
// its own.
template <class T> void MwArchiveNodPtr(CClassicArchive& archive, T*& child)
{
    CMwNod* nod = child;
    if (!archive.m_IsWriting)
        child = nullptr;
    archive.ArchiveNodPtr(&nod);
    if (!archive.m_IsWriting)
        child = static_cast<T*>(MwCheckNodClass(archive, nod, T::kClassId));
}
