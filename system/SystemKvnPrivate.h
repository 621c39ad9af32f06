// Private to the Kvn archive's sources.
#pragma once

#include "system/SystemArchiveKvn.h"

// A new fid of the kind, from the fid factory when there is one (count 0).
CSystemFid* KvnNewFidOfKind(u32 kind);

// Puts another stream in place of the attached one until it goes out of scope, also when a read
// throws; a pooled stream goes back to the pool then.
class CSystemArchiveKvn::CStreamSwap
{
public:
    explicit CStreamSwap(CSystemArchiveKvn& archive) : m_Archive(archive) {}
    ~CStreamSwap()
    {
        if (!m_Active)
            return;
        m_Archive.DetachStream(false);
        m_Archive.SetStream(m_Own);
        if (m_Pooled)
            ReturnPooledBuffer(&m_Pooled);
    }
    CStreamSwap(const CStreamSwap&) = delete;
    CStreamSwap& operator=(const CStreamSwap&) = delete;

    void Use(CClassicMemoryBuffer* stream, bool pooled)
    {
        m_Own = m_Archive.DetachStream(false);
        m_Archive.SetStream(stream);
        m_Active = true;
        if (pooled)
            m_Pooled = stream;
    }

private:
    CSystemArchiveKvn& m_Archive;
    CClassicBuffer* m_Own = nullptr;
    CClassicMemoryBuffer* m_Pooled = nullptr;
    bool m_Active = false;
};
