// A test archive over a memory buffer whose node references have the shape of a Kvn body, so
// that chunked nodes with children round-trip before the Kvn format exists. Test suites of later
// folders include it as "tests/objectmodel/MwTestArchive.h".
//
// A reference is the node's u32 index among the nodes met so far (0xFFFFFFFF for null); at the
// first occurrence the index is followed by the node's class id (hexadecimal) and its chunk loop.
// Reading creates each new node by class id; an index past the next new one, or a class id
// without a factory, fails the load. Entry 0 is the main node (WriteMain, ReadMain), which stays
// the caller's. The archive holds one reference to each other node it met until it is destroyed;
// an owner that keeps a node adds its own.
#pragma once

#include "objectmodel/MwChunk.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicBuffer.h"

#include <string>

class CMwTestArchive : public CClassicArchive
{
public:
    // Over a fresh stream for writing, or over the given bytes for reading.
    explicit CMwTestArchive(bool text = false, bool modeFlag = false)
    {
        m_IsWriting = 1;
        m_IsText = text;
        m_ModeFlag = modeFlag;
        SetStream(new CClassicMemoryBuffer);
    }
    CMwTestArchive(const std::string& bytes, bool text = false, bool modeFlag = false)
    {
        m_IsText = text;
        m_ModeFlag = modeFlag;
        CClassicMemoryBuffer* stream = new CClassicMemoryBuffer;
        stream->Write(bytes.data(), u32(bytes.size()));
        stream->Rewind();
        SetStream(stream);
    }
    ~CMwTestArchive() override
    {
        for (u32 i = m_FirstHeld; i < m_Nods.m_Count; ++i)
            m_Nods[i]->Release();
    }

    std::string Bytes() const
    {
        const CClassicMemoryBuffer* stream = static_cast<const CClassicMemoryBuffer*>(GetStream());
        return std::string(reinterpret_cast<const char*>(stream->GetData()), stream->GetSize());
    }
    u32 Position() const { return GetStream()->GetPosition(); }

    // Entry 0 and its chunk loop, in the archive's direction.
    void WriteMain(CMwNod* main) { ArchiveMain(main); }
    void ReadMain(CMwNod* main) { ArchiveMain(main); }

    void ArchiveNodPtr(CMwNod** nod) override
    {
        u32 index = 0xFFFFFFFF;
        if (m_IsWriting)
        {
            if (!*nod)
            {
                WriteU32s(&index);
                return;
            }
            for (index = 0; index < m_Nods.m_Count && m_Nods[index] != *nod; ++index)
            {
            }
            WriteU32s(&index);
            if (index < m_Nods.m_Count)
                return;                   // met before: the index alone
            Hold(*nod);
            u32 classId = (*nod)->GetClassId();
            WriteHexU32s(&classId);
            Replace(index, (*nod)->Archive(*this));
            *nod = m_Nods[index];
            return;
        }
        ReadU32s(&index);
        *nod = nullptr;
        if (index == 0xFFFFFFFF)
            return;
        if (index < m_Nods.m_Count)
        {
            *nod = m_Nods[index];
            return;
        }
        if (index > m_Nods.m_Count)
            MwFailLoad(*this, "node index past the nodes read");
        u32 classId = 0;
        ReadHexU32s(&classId);
        CMwNod* created = CreateNodByClassId(classId);
        if (!created)
            MwFailLoad(*this, "no class to create");
        Hold(created);
        Replace(index, created->Archive(*this));
        *nod = m_Nods[index];
    }

    CFastBuffer<CMwNod*> m_Nods;          // by index, each held once from m_FirstHeld on
    u32 m_FirstHeld = 0;

private:
    void ArchiveMain(CMwNod* main)
    {
        m_Nods.Add(main);
        m_FirstHeld = 1;
        main->Archive(*this);
    }
    void Hold(CMwNod* nod)
    {
        nod->AddRef();
        m_Nods.Add(nod);
    }
    // A chunk loop that answered another node hands it this entry.
    void Replace(u32 index, CMwNod* replacement)
    {
        if (!replacement || replacement == m_Nods[index] || index < m_FirstHeld)
            return;
        replacement->AddRef();
        m_Nods[index]->Release();
        m_Nods[index] = replacement;
    }
};
