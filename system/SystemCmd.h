// The System engine's script classes: the instructions Assert and Exec, which hold expressions
// and do nothing when run, and the Class expressions LoadNod (an object read from a Kvn file
// below the root folder) and DuplicateNod (a copy of an object). Loaded or copied objects are
// held by the current invocation of the script's main block until it ends.
#pragma once

#include "script/MwCmdExpTyped.h"
#include "script/MwCmdScript.h"
#include "system/SystemClassIds.h"

// What Assert and Exec share: two child expressions (the second may be null), bound with the
// parent and given this; running does nothing and the children are not evaluated.
class CSystemCmdInstPair : public CMwCmdInst
{
public:
    CMwCmdExp* m_First = nullptr;         // one reference each
    CMwCmdExp* m_Second = nullptr;

    ~CSystemCmdInstPair() override { MwReleaseChildren(m_First, m_Second); }
    void Run() override {}
    void Bind(CMwCmdScript* parent) override { CMwCmdInst::Bind(parent); MwBindChildren(parent, m_First, m_Second); }
    void SetThis(CMwNod* nod) override { MwSetThisChildren(nod, m_First, m_Second); }
};

class CSystemCmdAssert : public CSystemCmdInstPair
{
    MW_DECLARE_CLASS(CSystemCmdAssert, CMwCmdInst, kSystemClassId_CSystemCmdAssert)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// Chunk 0x0B010000 (read only): the first child and the flag; 0x0B010001: both children and
// the flag.
class CSystemCmdExec : public CSystemCmdInstPair
{
    MW_DECLARE_CLASS(CSystemCmdExec, CMwCmdInst, kSystemClassId_CSystemCmdExec)
    MW_DECLARE_CHUNKS(CMwCmdInst)

    u32 m_Flag = 0;

    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

// What LoadNod and DuplicateNod share: a result that the current invocation holds, or, when
// the script runs outside one, the expression itself until its next run.
class CSystemCmdExpNodResult : public CMwCmdExpClass
{
public:
    ~CSystemCmdExpNodResult() override;

protected:
    void TakeResult(CMwNod* nod);         // nod carries one reference, handed over
    void DropResult();

private:
    CMwNod* m_Held = nullptr;
};

class CSystemCmdDuplicateNod : public CSystemCmdExpNodResult
{
    MW_DECLARE_CLASS(CSystemCmdDuplicateNod, CMwCmdExpClass, kSystemClassId_CSystemCmdDuplicateNod)
    MW_DECLARE_CHUNKS(CMwCmdExpClass)

    CMwCmdExpClass* m_Child = nullptr;    // one reference, bound with the parent and given this

    ~CSystemCmdDuplicateNod() override { MwReleaseChildren(m_Child); }
    // The child's value, copied through a Kvn image; a null value or a failed copy gives null
    // and a warning.
    void Run() override;
    void Bind(CMwCmdScript* parent) override { CMwCmdExpClass::Bind(parent); MwBindChildren(parent, m_Child); }
    void SetThis(CMwNod* nod) override { MwSetThisChildren(nod, m_Child); }
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;
};

class CSystemCmdLoadNod : public CSystemCmdExpNodResult
{
    MW_DECLARE_CLASS(CSystemCmdLoadNod, CMwCmdExpClass, kSystemClassId_CSystemCmdLoadNod)
    MW_DECLARE_CHUNKS(CMwCmdExpClass)

    CClassicString m_FileName;            // relative to the root folder

    // The file loaded (load mode 7) through the tree below the root folder. A name that could
    // leave it (absolute, with a drive, an empty, "." or ".." component) is not loaded; a failed
    // load warns with the name between double quotes.
    void Run() override;
    void ArchiveChunk(CClassicArchive& archive, u32 chunkId) override;

    static bool IsBelowRoot(const CClassicStringView& name);
};
