// CNetRateMeter: the bytes a transfer received over time, as a ring of samples that grows by
// doubling and is purged from its oldest end.
#pragma once

#include "utilities/ClassicTypes.h"

// Samples stay in time order from the head (oldest) to the tail; the total is the sum of the
// bytes of the samples held, wrapping at 2^32 like the counter it stands for.
class CNetRateMeter
{
public:
    struct CSample
    {
        u32 m_Bytes;
        u32 m_TimeMs;
    };

    explicit CNetRateMeter(u32 capacity = 0);
    virtual ~CNetRateMeter();
    CNetRateMeter(const CNetRateMeter&) = delete;
    CNetRateMeter& operator=(const CNetRateMeter&) = delete;

    // A full ring doubles (2 when it was empty), the samples copied in order to its front.
    void Add(u32 bytes, u32 timeMs);
    // Drops, from the oldest, every sample whose time is below timeMs.
    void Purge(u32 timeMs);

    u32 GetTotal() const { return m_Total; }
    u32 GetCount() const { return m_Count; }
    u32 GetCapacity() const { return m_Capacity; }
    const CSample& GetSample(u32 i) const;    // i = 0 is the oldest; i below GetCount()

private:
    CSample* m_Items = nullptr;
    u32 m_Capacity = 0;
    u32 m_Head = 0;                           // the oldest sample
    u32 m_Tail = 0;                           // where the next one goes
    u32 m_Count = 0;
    u32 m_Total = 0;
};

// The scheduler core's stored time, which stamps the samples and the transfers' deadlines (0
// without a core).
u32 NetStoredTimeMs();
