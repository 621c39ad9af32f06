// The chunk lists of the config classes: CMwNod's chunk first, then a run of ids first + n, each
// framed, whose flags a table of the class gives (written, read only, or 0 for one never written
// that reads nothing).
#pragma once

#include "objectmodel/MwClassIds.h"
#include "objectmodel/MwNod.h"

#include <cstddef>

const u32 kConfigChunkWritten = kMwChunkKnown | kMwChunkWritten | kMwChunkFramed;
const u32 kConfigChunkReadOnly = kMwChunkKnown | kMwChunkFramed;

template <size_t N> struct CConfigChunkRun
{
    u32 m_First;
    const u32 (&m_Flags)[N];              // flags of first + n

    u32 GetCount() const { return 1 + u32(N); }
    u32 GetId(u32 index) const { return index == 0 ? kMwChunkId_CMwNod : m_First + index - 1; }
    bool Holds(u32 chunkId) const { return chunkId >= m_First && chunkId - m_First < N; }
    u32 GetFlags(u32 chunkId) const { return m_Flags[chunkId - m_First]; }  // for an id it holds
};

template <size_t N> CConfigChunkRun<N> MakeConfigChunkRun(u32 first, const u32 (&flags)[N])
{
    return CConfigChunkRun<N>{first, flags};
}
